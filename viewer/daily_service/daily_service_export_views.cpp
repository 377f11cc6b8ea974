// The command-line export views of the daily and service statistics, built from the windows' query classes.
#include "viewer/daily_service/daily_service_export_views.h"

#include "viewer/daily_service/daily_service_reports.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/query/service_names_query.h"
#include "viewer/user/user_time_dest_query.h"

// Five views of its own come first, then the two report views. Each view's flags say which request
// fields it reads: service-names needs none, and user-hour-dests needs the day, mode, user and
// hour.
std::vector<TExportView> DailyServiceExportViews()
{
    std::vector<TExportView> views = {
        {QStringLiteral("service-names"), QStringLiteral("the service names table (ov_service)"), 0,
         [](const TExportRequest&) { return std::make_unique<TServiceNamesQuery>(); }},
        {QStringLiteral("user-day"), QStringLiteral("every user's traffic on one day"), kExportDay | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TUserDayQuery>(r.From, r.Mode); }},
        {QStringLiteral("user-hours"), QStringLiteral("one user's day hour by hour"), kExportDay | kExportMode | kExportUser,
         [](const TExportRequest& r) { return std::make_unique<TUserHoursQuery>(r.From, r.UserIp, r.UserMac, r.Mode); }},
        {QStringLiteral("user-hour-dests"), QStringLiteral("one user's counterparts in one hour"), kExportDay | kExportMode | kExportUser | kExportHour,
         [](const TExportRequest& r) {
             // The hour number from the request becomes the label form the query takes through
             // HourLabel.
             return std::make_unique<TUserTimeDestQuery>(TUserTimeDestQuery::TRequest{
                 r.From, TUserHoursQuery::HourLabel(r.Hour), r.UserIp, r.UserMac, r.Mode, false});
         }},
        {QStringLiteral("services"), QStringLiteral("traffic per service with its share of the total"), kExportDates | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TServiceTrafficQuery>(TServiceRequest{r.From, r.To, r.Mode}); }},
    };
    // The report views are moved out of the temporary vector and appended after the others.
    for (TExportView& view : DailyServiceReportViews()) views.push_back(std::move(view));
    return views;
}
