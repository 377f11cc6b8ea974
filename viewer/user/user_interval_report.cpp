// The printed user interval report: its page layout and command-line view, without widgets.
#include "viewer/user/user_interval_report.h"

#include "viewer/export/grid_export.h"
#include "viewer/query/traffic_dates.h"
#include "viewer/user/user_queries.h"

#include <QCoreApplication>

TReportLayout UserIntervalReportLayout(const QString& start, const QString& end, TTrafficMode mode)
{
    TReportLayout layout;
    // The title and the two date strings are translated in the "UserIntervalReport" context, so
    // they follow the application's translation, not the window's.
    layout.Title = QCoreApplication::translate("UserIntervalReport", "使用者統計");
    layout.DateLabel = QCoreApplication::translate("UserIntervalReport", "統計日期區間:");
    layout.DateCaption = ReportDateCaption(start, end, mode);
    // The file stem is built from "user-report", the two dates and the mode word, the same name
    // the command-line view carries.
    layout.FileName = ExportBaseName(QStringLiteral("user-report"), start, end, ModeWord(mode));
    // Numbers end under the right edge of their title; the computer name may run up to the volume.
    layout.Columns = {
        {QStringLiteral("u_localip"), QStringLiteral("IP"), 6.4, 2.1, 32.0},
        {QStringLiteral("u_lmac"), QStringLiteral("MAC"), 32.8, 32.8, 65.0},
        {QStringLiteral("lhost"), QCoreApplication::translate("UserIntervalReport", "電腦名稱"), 66.7, 65.6, 112.0},
        {TStatisticsQuery::kVolumeField, QCoreApplication::translate("UserIntervalReport", "流量"), 116.4, 92.0, 124.4, TColumnFormat::Count},
        {TStatisticsQuery::kPacketField, QCoreApplication::translate("UserIntervalReport", "封包"), 156.6, 126.0, 165.1, TColumnFormat::Count},
    };
    return layout;
}

TExportView UserIntervalReportView()
{
    // The same TUsersQuery and the same UserIntervalReportLayout that the window's print button
    // uses. A pdf export therefore lays out the same pages as the preview. The second factory
    // gives the layout, the first the rows.
    return {QStringLiteral("user-report"), QStringLiteral("the printed user report (pdf: its pages)"), kExportDates | kExportMode,
            [](const TExportRequest& r) { return std::make_unique<TUsersQuery>(TUsersRequest{r.From, r.To, r.Mode}); },
            [](const TExportRequest& r) { return UserIntervalReportLayout(r.From, r.To, r.Mode); }};
}
