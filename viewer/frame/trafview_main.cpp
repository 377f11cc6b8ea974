// trafview: the viewer's entry: the main window, or a command-line export of one view.
#include "common/qt_translations.h"
#include "viewer/export_catalog.h"
#include "viewer/frame/main_window.h"
#include "viewer/report/report_export.h"
#include "viewer/window_catalog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <iostream>
#include <memory>
#include <vector>

namespace {

int Usage(const std::string& line)
{
    std::cerr << "trafview: " << line << "\n" << "Try trafview --help." << std::endl;
    return kExportUsage;
}

}

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const std::vector<TExportView> views = ExportViews();

    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::cout << HelpText(views);
        return 0;
    }
    if (arguments.contains(QLatin1String("--export"))) {
        // No display needed: the export runs on the core alone; a report's pages need fonts,
        // which the offscreen platform provides without a display.
        if (ExportWantsReport(arguments)) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
            return RunExport(arguments, views, std::cout, std::cerr, &ExportReport);
        }
        QCoreApplication application(argc, argv);
        return RunExport(arguments, views, std::cout, std::cerr);
    }

    std::string database = TTrafficDatabase::kDefaultFileName;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--db") && i + 1 < arguments.size()) database = arguments[++i].toStdString();
        else if (arguments[i] == QLatin1String("--db")) return Usage("--db needs a file name");
        else return Usage("unknown argument " + arguments[i].toStdString());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trafview"));
    InstallQtTranslations(application);
    Tfmmain main(database);
    // The user's own settings remember the windows between runs.
    main.UseMemory(TWindowMemory::UserSettings());
    RegisterWindows(main);
    if (main.Memory()->MainGeometry().isEmpty()) {
        // Without a window manager (a bare X server) the maximized state alone leaves the default size.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
        main.showMaximized();
    } else {
        main.show();
    }
    main.RestoreLayout();
    return QApplication::exec();
}
