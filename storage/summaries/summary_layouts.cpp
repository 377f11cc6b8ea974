// The daily summaries' layouts and the names derived from them.
#include "storage/summaries/summary_layouts.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string_view>

// Searches kSummaryLayouts in order and returns the first entry for the table; a value with no
// entry throws std::logic_error rather than returning a reference to nothing.
const TSummaryLayout& SummaryLayout(TSummaryTable table)
{
    for (const TSummaryLayout& layout : kSummaryLayouts)
        if (layout.Table == table) return layout;
    throw std::logic_error("unknown summary table");
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string joined;
    // The separator goes in front of a part only once something has been joined, so {"a", "b"}
    // gives "a, b" and an empty list gives an empty string.
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

std::vector<std::string> KeysOf(const TSummaryLayout& layout)
{
    std::vector<std::string> keys;
    std::string_view rest = layout.Keys;
    // Splits the comma-separated Keys and drops the spaces before each name, so "u_localip,
    // u_lmac" gives {"u_localip", "u_lmac"}; an empty Keys gives no key.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view key = rest.substr(0, comma);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        keys.emplace_back(key);
        // With no comma left, the last key has been taken and an empty rest ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return keys;
}

std::vector<std::string> GroupColumnsOf(const TSummaryLayout& layout)
{
    std::vector<std::string> columns{"u_date", "u_dir"};
    for (std::string& key : KeysOf(layout)) columns.push_back(std::move(key));
    return columns;
}

std::vector<int> PrimaryKeyOrder(const TSummaryLayout& layout)
{
    std::vector<int> order(GroupColumnsOf(layout).size());
    std::iota(order.begin(), order.end(), 0);
    // Moves positions 2 and 3 to the front: for ov_sum_local_peer, 0,1,2,3,4 becomes 2,3,0,1,4,
    // that is u_localip, u_lmac, u_date, u_dir, u_remoteip.
    if (layout.UserFirst) std::rotate(order.begin(), order.begin() + 2, order.begin() + 4);
    return order;
}

std::string PrimaryKeyOf(const TSummaryLayout& layout)
{
    const std::vector<std::string> columns = GroupColumnsOf(layout);
    std::vector<std::string> key;
    for (int position : PrimaryKeyOrder(layout)) key.push_back(columns[static_cast<std::size_t>(position)]);
    return Join(key);
}

std::string SpanTableOf(const TSummaryLayout& layout)
{
    return std::string(layout.Name) + "_span";
}

std::vector<std::string> SpanKeyOf(const TSummaryLayout& layout)
{
    // The span's first day stands in for u_date, so the grouping columns follow without it.
    std::vector<std::string> key{"u_date", "u_last", "u_with_inout"};
    for (std::string& column : GroupColumnsOf(layout))
        if (column != "u_date") key.push_back(std::move(column));
    return key;
}

std::string SpanPrimaryKeyOf(const TSummaryLayout& layout)
{
    std::vector<std::string> key = SpanKeyOf(layout);
    // u_date, u_last, u_with_inout, u_dir, then the keys: the user's two columns go first.
    if (layout.UserFirst) std::rotate(key.begin(), key.begin() + 4, key.begin() + 6);
    // For ov_sum_local_peer this gives u_localip, u_lmac, u_date, u_last, u_with_inout, u_dir,
    // u_remoteip.
    return Join(key);
}

std::vector<std::string> KeptDirections(const TSummaryLayout& layout)
{
    std::vector<std::string> kept;
    std::string_view rest = layout.Directions;
    while (true) {
        // Takes the text between each pair of single quotes, so "'out','inout'" gives {"out",
        // "inout"} and "" gives an empty list, meaning every direction.
        const std::size_t open = rest.find('\'');
        if (open == std::string_view::npos) break;
        const std::size_t close = rest.find('\'', open + 1);
        kept.emplace_back(rest.substr(open + 1, close - open - 1));
        rest = rest.substr(close + 1);
    }
    return kept;
}

std::vector<std::string> SummaryTableNames()
{
    std::vector<std::string> names;
    for (const TSummaryLayout& layout : kSummaryLayouts) names.emplace_back(layout.Name);
    // Daily tables first, then their span tables in the same layout order, then the span list,
    // state and stale tables.
    for (const TSummaryLayout& layout : kSummaryLayouts) names.push_back(SpanTableOf(layout));
    names.emplace_back(kSummarySpanListTable);
    names.emplace_back(kSummaryStateTable);
    names.emplace_back(kSummaryStaleTable);
    return names;
}

std::string KeySourcesOf(const TSummaryLayout& layout, const std::string& alias)
{
    // Without an alias the columns are named bare.
    const std::string prefix = alias.empty() ? std::string() : alias + ".";
    std::vector<std::string> sources;
    for (const std::string& key : KeysOf(layout)) {
        std::string source;
        if (key == "u_hour")
            source.append("coalesce(substr(").append(prefix).append("u_firsttime, 1, 2), '").append(kNoHour).append("') as u_hour");
        else
            source.append(prefix).append(key);
        sources.push_back(std::move(source));
    }
    return Join(sources);
}

int KeyColumnWidth(const std::string& column)
{
    if (column == "u_hour") return 4;   // two characters, or kNoHour
    if (column == "u_date" || column == "u_last") return 10;
    if (column == "u_dir" || column == "u_type" || column == "u_service") return 5;
    if (column == "u_lmac" || column == "u_rhost") return 17;
    return 45;   // addresses
}

double TSummaryProgress::Percent() const
{
    // An empty table (First and Last both 0) or a watermark at the last row counts as done.
    // Otherwise rows are counted inclusively: First 1, Last 100, Covered 49 gives 100 × 49 / 100 =
    // 49.
    if (Last <= First || Covered >= Last) return 100.0;
    if (Covered < First) return 0.0;
    return 100.0 * static_cast<double>(Covered - First + 1) / static_cast<double>(Last - First + 1);
}
