// The command-line export views of the overview and of one user's days, built from the windows' query classes.
#include "viewer/overview/overview_export_views.h"

#include "viewer/overview/overview_queries.h"

std::vector<TExportView> OverviewExportViews()
{
    return {
        {QStringLiteral("overview"), QStringLiteral("the dates' totals beside the dates before, traffic over time, the top five users, services and destinations"),
         kExportDates | kExportMode,
         [](const TExportRequest& r) { return std::make_unique<TOverviewQuery>(TOverviewRequest{r.From, r.To, r.Mode}); }},
        {QStringLiteral("user-days"), QStringLiteral("one user's traffic day by day"), kExportDates | kExportMode | kExportUser,
         [](const TExportRequest& r) {
             return std::make_unique<TTrafficSeriesQuery>(r.From, r.To, r.Mode, TSeriesUnit::Day,
                                                          TViewUser{ViewText(r.UserIp), ViewText(r.UserMac)});
         }},
    };
}
