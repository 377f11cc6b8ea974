// The command-line export views of the per-user statistics, built from the windows' query classes.
#include "viewer/user/user_export_views.h"

#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_interval_report.h"
#include "viewer/user/user_queries.h"

namespace {

TUserDetailRequest DetailRequest(const TExportRequest& request)
{
    // --page counts from 1 and the request's Page counts from 0, so page 1 becomes 0. A page of 0
    // or below becomes negative, which TUserPageQuery::View clamps to the first page. The cast
    // comes before the subtraction, so the minus one is done in 64 bits.
    return {request.From, request.To, request.UserIp, request.UserMac, request.Mode, static_cast<int64_t>(request.Page) - 1};
}

}

std::vector<TExportView> UserExportViews()
{
    // Each entry pairs a view name and its description with the kExport bits it uses and a factory
    // that builds the query from the parsed request. users and user-report build the same
    // TUsersQuery from the same dates and mode.
    return {
        {QStringLiteral("users"), QStringLiteral("every user's traffic over the dates"), kExportDates | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TUsersQuery>(TUsersRequest{r.From, r.To, r.Mode}); }},
        {QStringLiteral("user-dests"), QStringLiteral("one user's destinations, ten to a page"),
         kExportDates | kExportMode | kExportUser | kExportPage,
         [](const TExportRequest& r) { return std::make_unique<TUserDestsQuery>(DetailRequest(r)); }},
        {QStringLiteral("user-services"), QStringLiteral("one user's services, ten to a page"),
         kExportDates | kExportMode | kExportUser | kExportPage,
         [](const TExportRequest& r) { return std::make_unique<TUserServicesQuery>(DetailRequest(r)); }},
        UserIntervalReportView(),
    };
}
