// Every view trafview exports from the command line: the views each statistics folder declares,
// joined in one list (report views print through their report).
#include "viewer/export_catalog.h"

#include "viewer/daily_service/daily_service_export_views.h"
#include "viewer/overview/overview_export_views.h"
#include "viewer/rankings/top_export_views.h"
#include "viewer/user/user_export_views.h"

std::vector<TExportView> ExportViews()
{
    std::vector<TExportView> views;
    for (auto folder : {&RankingExportViews, &UserExportViews, &DailyServiceExportViews, &OverviewExportViews})
        for (TExportView& view : folder()) views.push_back(std::move(view));
    return views;
}
