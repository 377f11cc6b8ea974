// Which summary table answers a view: the smallest whose keys hold every column the view reads.
#include "storage/views/view_plan.h"

#include <algorithm>

std::set<std::string> ColumnsRead(const TTrafficView& view)
{
    std::set<std::string> columns;
    const auto add = [&](TViewField field) {
        // u_date is never added, so a Day key rules out no layout. The hour maps to the summaries'
        // u_hour column.
        if (field == TViewField::Hour) columns.insert("u_hour");
        else if (field != TViewField::Day) columns.insert(ColumnOf(field, view.Mode));
    };
    for (const TViewKey& key : view.Keys) add(key.Field);
    if (view.User) {
        add(TViewField::UserIp);
        add(TViewField::UserMac);
    }
    // A filter on the hour's first characters is one on u_hour; a longer one (minutes) is not.
    if (view.Hour) columns.insert(view.Hour->size() <= 2 ? "u_hour" : "u_firsttime");
    return columns;
}

std::vector<std::string> DirectionsKept(const TTrafficView& view)
{
    // LanOnly overrides the mode: only inout rows are kept, whichever mode is set.
    if (view.LanOnly) return {"inout"};
    if (!view.Mode) return {};
    return {*view.Mode == TTrafficMode::Send ? "out" : "in", "inout"};
}

TViewPlan PlanView(const TTrafficView& view)
{
    const std::set<std::string> columns = ColumnsRead(view);
    const std::vector<std::string> directions = DirectionsKept(view);
    const TSummaryLayout* best = nullptr;
    std::size_t bestKeys = 0;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const std::vector<std::string> keys = KeysOf(layout);
        const bool holdsColumns = std::all_of(columns.begin(), columns.end(), [&](const std::string& column) {
            return std::find(keys.begin(), keys.end(), column) != keys.end();
        });
        const std::vector<std::string> kept = KeptDirections(layout);
        // A layout that keeps no directions holds them all. One that keeps some answers only views
        // whose directions are all among them, never a modeless view, whose empty list means every
        // row.
        const bool holdsDirections =
            kept.empty() || (!directions.empty() && std::all_of(directions.begin(), directions.end(), [&](const std::string& direction) {
                return std::find(kept.begin(), kept.end(), direction) != kept.end();
            }));
        if (!holdsColumns || !holdsDirections) continue;
        // Only strictly fewer keys replaces the choice, so on a tie the earlier layout in
        // kSummaryLayouts stays. With a 3-key and a 5-key layout both fitting, the 3-key one wins.
        if (best == nullptr || keys.size() < bestKeys) {
            best = &layout;
            bestKeys = keys.size();
        }
    }
    TViewPlan plan;
    if (best == nullptr) {
        // Hour filters or keys are named as the cause when present; otherwise the columns or
        // directions are.
        plan.Refusal = columns.contains("u_firsttime") || columns.contains("u_hour")
                           ? "the view reads u_firsttime, which no summary keeps with its other columns"
                           : "no summary keeps the columns and directions the view reads";
        return plan;
    }
    plan.Table = best->Table;
    // Spans are allowed only without a Day key, since span rows carry their first day as u_date
    // and would break a per-day grouping.
    const bool byDay = std::any_of(view.Keys.begin(), view.Keys.end(), [](const TViewKey& key) { return key.Field == TViewField::Day; });
    plan.Spans = !byDay;
    return plan;
}
