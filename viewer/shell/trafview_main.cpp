// trafview: the viewer's entry: the main window, or a command-line export of one view.
#include "viewer/daily_service/daily_service_reports.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/service_window.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/shell/export_view.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/report_export.h"
#include "viewer/shell/service_names_query.h"
#include "viewer/user/user_export_views.h"
#include "viewer/user/user_interval_report.h"
#include "viewer/user/user_time_dest_query.h"
#include "viewer/user/user_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <iostream>
#include <memory>
#include <vector>

namespace {

// Every view the command line exports, one line each, built from the query class its window runs.
std::vector<TExportView> ExportViews()
{
    // Each entry holds a name, a description, the options it needs as flags, and a factory that
    // builds its query from the parsed request.
    std::vector<TExportView> views = {
        {QStringLiteral("service-names"), QStringLiteral("the service names table (ov_service)"), 0,
         [](const TExportRequest&) { return std::make_unique<TServiceNamesQuery>(); }},
        {QStringLiteral("user-day"), QStringLiteral("every user's traffic on one day"), kExportDay | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TUserDayQuery>(r.From, r.Mode); }},
        {QStringLiteral("user-hours"), QStringLiteral("one user's day hour by hour"), kExportDay | kExportMode | kExportUser,
         [](const TExportRequest& r) { return std::make_unique<TUserHoursQuery>(r.From, r.UserIp, r.UserMac, r.Mode); }},
        {QStringLiteral("user-hour-dests"), QStringLiteral("one user's counterparts in one hour"), kExportDay | kExportMode | kExportUser | kExportHour,
         [](const TExportRequest& r) {
             // The hour arrives as a number and is turned into a label by
             // TUserHoursQuery::HourLabel before it goes into the request.
             return std::make_unique<TUserTimeDestQuery>(TUserTimeDestQuery::TRequest{
                 r.From, TUserHoursQuery::HourLabel(r.Hour), r.UserIp, r.UserMac, r.Mode, false});
         }},
        {QStringLiteral("services"), QStringLiteral("traffic per service with its share of the total"), kExportDates | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TServiceTrafficQuery>(TServiceRequest{r.From, r.To, r.Mode}); }},
    };
    // Views built by other modules are moved in after the ones listed here.
    for (TExportView& view : UserExportViews()) views.push_back(std::move(view));
    views.push_back(UserIntervalReportView());
    for (TExportView& view : DailyServiceReportViews()) views.push_back(std::move(view));
    return views;
}

// Every statistics window the menu opens, one line each; items without a line stay disabled.
void RegisterWindows(Tfmmain& main)
{
    // Each window class is registered under the key of the menu item that opens it.
    main.RegisterWindow<Tfminsideinuser>("N2");
    main.RegisterWindow<Tfminsideuserdialy>("N3");
    main.RegisterWindow<Tfminsideinservice>("N5");
}

int Usage(const std::string& line)
{
    // Usage errors go to standard error with a pointer to the help, and exit with kExportUsage.
    std::cerr << "trafview: " << line << "\n" << "Try trafview --help." << std::endl;
    return kExportUsage;
}

}

int main(int argc, char* argv[])
{
    QStringList arguments;
    // argv[0] is skipped, and the arguments are decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const std::vector<TExportView> views = ExportViews();

    // Help is checked first, so it wins even next to --export or an unknown argument.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::cout << HelpText(views);
        return 0;
    }
    if (arguments.contains(QLatin1String("--export"))) {
        // No display needed: the export runs on the core alone; a report's pages need fonts,
        // which the offscreen platform provides without a display.
        if (ExportWantsReport(arguments)) {
            // Offscreen is chosen only when no platform is set already. It must be set before the
            // QGuiApplication is built, because construction reads it.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
            // Only this path hands RunExport the report renderer; the core-only path below passes
            // none.
            return RunExport(arguments, views, std::cout, std::cerr, &ExportReport);
        }
        QCoreApplication application(argc, argv);
        return RunExport(arguments, views, std::cout, std::cerr);
    }

    // Outside export mode, the only accepted argument is --db followed by a file name; anything
    // else ends in a usage error.
    std::string database = TTrafficDatabase::kDefaultFileName;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A --db with nothing after it fails the bounds check and reaches the next branch.
        if (arguments[i] == QLatin1String("--db") && i + 1 < arguments.size()) database = arguments[++i].toStdString();
        else if (arguments[i] == QLatin1String("--db")) return Usage("--db needs a file name");
        else return Usage("unknown argument " + arguments[i].toStdString());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trafview"));
    Tfmmain main(database);
    RegisterWindows(main);
    // Without a window manager (a bare X server) the maximized state alone leaves the default size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
    // The geometry set just before this gives the window the screen's available size even where
    // maximizing alone has no effect.
    main.showMaximized();
    return QApplication::exec();
}
