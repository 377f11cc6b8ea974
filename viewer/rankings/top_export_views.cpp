// The command-line export views of the rankings, built from the windows' query classes.
#include "viewer/rankings/top_export_views.h"

#include "viewer/rankings/top_queries.h"

namespace {

TTopRequest TopRequest(const TExportRequest& request)
{
    // Copies the export's range, --top count and mode in TTopRequest's field order: Start, End,
    // Count, Mode.
    return {request.From, request.To, request.Top, request.Mode};
}

// The option flags these views accept: the date range, --mode and --top.
constexpr unsigned kTopOptions = kExportDates | kExportMode | kExportTop;

}

std::vector<TExportView> RankingExportViews()
{
    // Each entry gives the view's name, its description, its options and a factory. The factory
    // builds the same query class the ranking window runs, so an export gives the rows that window
    // shows.
    return {
        {QStringLiteral("top-users"), QStringLiteral("Top User: local hosts by traffic"), kTopOptions,
         [](const TExportRequest& r) { return std::make_unique<TTopUserQuery>(TopRequest(r)); }},
        {QStringLiteral("top-services"), QStringLiteral("Top Service: services by traffic"), kTopOptions,
         [](const TExportRequest& r) { return std::make_unique<TTopServiceQuery>(TopRequest(r)); }},
        {QStringLiteral("top-dests"), QStringLiteral("Top Dest: the other side of the traffic"), kTopOptions,
         [](const TExportRequest& r) { return std::make_unique<TTopDestQuery>(TopRequest(r)); }},
    };
}
