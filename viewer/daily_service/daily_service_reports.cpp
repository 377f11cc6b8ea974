// The printed daily and service reports: their page layouts and command-line views, without widgets.
#include "viewer/daily_service/daily_service_reports.h"

#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/export/grid_export.h"
#include "viewer/query/traffic_dates.h"

#include <QCoreApplication>

// The volume and packet columns use the Count format. The file name is built from "day-report",
// the date, an empty end and the mode word. Only this layout sets TitlePoints and DateLeft; the
// service layout leaves them at their defaults.
TReportLayout UserDayReportLayout(const QString& date, TTrafficMode mode)
{
    TReportLayout layout;
    // The context "DailyServiceReports" and the Chinese text together are the key an English
    // translation is looked up by, so changing either one needs a new translation.
    layout.Title = QCoreApplication::translate("DailyServiceReports", "使用者每日流量統計");
    layout.TitlePoints = 14;
    layout.DateLabel = QCoreApplication::translate("DailyServiceReports", "統計日期:");
    layout.DateLeft = 27.4;
    // The empty end gives a single-day caption.
    layout.DateCaption = ReportDateCaption(date, QString(), mode);
    layout.FileName = ExportBaseName(QStringLiteral("day-report"), date, QString(), ModeWord(mode));
    // The IP and MAC headings are plain literals and stay the same in every language.
    layout.Columns = {
        {QStringLiteral("u_localip"), QStringLiteral("IP"), 6.4, 2.1, 32.0},
        {QStringLiteral("u_lmac"), QStringLiteral("MAC"), 32.8, 32.8, 65.0},
        {QStringLiteral("lhost"), QCoreApplication::translate("DailyServiceReports", "電腦名稱"), 66.7, 65.6, 112.0},
        {TStatisticsQuery::kVolumeField, QCoreApplication::translate("DailyServiceReports", "流量"), 116.4, 92.0, 124.4, TColumnFormat::Count},
        {TStatisticsQuery::kPacketField, QCoreApplication::translate("DailyServiceReports", "封包"), 156.6, 126.0, 165.1, TColumnFormat::Count},
    };
    return layout;
}

TReportLayout ServiceReportLayout(const QString& start, const QString& end, TTrafficMode mode)
{
    TReportLayout layout;
    layout.Title = QCoreApplication::translate("DailyServiceReports", "服務統計");
    layout.DateLabel = QCoreApplication::translate("DailyServiceReports", "統計日期區間:");
    layout.DateCaption = ReportDateCaption(start, end, mode);
    layout.FileName = ExportBaseName(QStringLiteral("service-report"), start, end, ModeWord(mode));
    // Its percent column shows two decimals. Its field names must match the fields
    // TServiceTrafficQuery fills, or the column stays empty.
    layout.Columns = {
        {QStringLiteral("u_stype"), QStringLiteral("TYPE"), 6.4, 2.1, 30.0},
        {QStringLiteral("u_sname"), QCoreApplication::translate("DailyServiceReports", "服務名稱"), 32.8, 32.8, 98.0},
        {TStatisticsQuery::kVolumeField, QCoreApplication::translate("DailyServiceReports", "流量"), 102.4, 73.0, 110.0, TColumnFormat::Count},
        {TStatisticsQuery::kPacketField, QCoreApplication::translate("DailyServiceReports", "封包"), 137.4, 112.0, 145.0, TColumnFormat::Count},
        {TServiceTrafficQuery::kPercentField, QCoreApplication::translate("DailyServiceReports", "流量百分比"), 166.4, 147.0, 185.0, TColumnFormat::TwoDecimals},
    };
    return layout;
}

// Each view pairs a query factory with a layout factory built from the same request fields, so the
// rows and the pages describe the same day or interval. day-report reads only From, and
// service-report reads From and To.
std::vector<TExportView> DailyServiceReportViews()
{
    return {
        {QStringLiteral("day-report"), QStringLiteral("the printed daily report (pdf: its pages)"), kExportDay | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TUserDayQuery>(r.From, r.Mode); },
         [](const TExportRequest& r) { return UserDayReportLayout(r.From, r.Mode); }},
        {QStringLiteral("service-report"), QStringLiteral("the printed service report (pdf: its pages)"), kExportDates | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TServiceTrafficQuery>(TServiceRequest{r.From, r.To, r.Mode}); },
         [](const TExportRequest& r) { return ServiceReportLayout(r.From, r.To, r.Mode); }},
    };
}
