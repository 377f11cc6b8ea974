// trafview: the viewer's entry: the main window, or a command-line export of one view.
#include "common/qt_translations.h"
#include "viewer/export_catalog.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/viewer_fonts.h"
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

int Usage(const QString& line)
{
    std::cerr << "trafview: " << line.toStdString() << "\n" << QCoreApplication::translate("CommandLine", "Try trafview --help.").toStdString() << std::endl;
    return kExportUsage;
}

}

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // --lang chooses the language of the windows, the exports' column titles and the messages
    // wherever it stands; without it the user's interface languages choose.
    const TLanguageOption languageOption = TakeLanguageOption(arguments);
    if (!languageOption.Language && !languageOption.Error.isEmpty()) return Usage(languageOption.Error);
    const QString language = languageOption.Language.value_or(SystemInterfaceLanguage());
    const auto speak = [&language](QCoreApplication& application) {
        if (!InstallInterfaceLanguage(application, language, InstalledTranslations(QStringLiteral("trafview"))))
            std::cerr << "trafview: the translation traf_" << language.toStdString() << ".qm is not installed; texts stay in Chinese" << std::endl;
    };

    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        QCoreApplication application(argc, argv);
        speak(application);
        std::cout << HelpText(ExportViews());
        return 0;
    }
    if (arguments.contains(QLatin1String("--export"))) {
        // No display needed: the export runs on the core alone; a report's pages need fonts,
        // which the offscreen platform provides without a display.
        if (ExportWantsReport(arguments)) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
            speak(application);
            return RunExport(arguments, ExportViews(), std::cout, std::cerr, &ExportReport);
        }
        QCoreApplication application(argc, argv);
        speak(application);
        return RunExport(arguments, ExportViews(), std::cout, std::cerr);
    }

    std::string database = TTrafficStore::kDefaultFileName;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--db") && i + 1 < arguments.size()) database = arguments[++i].toStdString();
        else if (arguments[i] == QLatin1String("--db")) return Usage(QCoreApplication::translate("CommandLine", "--db needs a file name"));
        else return Usage(QCoreApplication::translate("CommandLine", "unknown argument %1").arg(arguments[i]));
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trafview"));
    speak(application);
    UseViewerFonts(language);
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
    OpenStartWindows(main);
    return QApplication::exec();
}
