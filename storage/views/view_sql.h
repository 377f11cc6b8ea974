// A view's statement in an engine's SQL: on ov_traffic, or on the summary table (and its spans)
// that answers it, with ov_traffic's rows for what the sums do not hold.
#pragma once

#include "storage/summaries/summary_layouts.h"
#include "storage/views/traffic_view.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class TSqlDialect;

// A statement with its values, bound to ?1, ?2, ... in order.
struct TBoundSql {
    std::string Sql;
    std::vector<std::variant<std::string, int64_t>> Values;
};

// Where the view's rows come from. Without a layout, ov_traffic. With one, that table's sums for
// the days they hold and ov_traffic's own rows for the rest: the rows past the watermark (when
// RowsPast) and the days listed in ov_sum_stale (when ListedDays). The status read in the same
// transaction must have found them absent for a part to be left out. With spans (SpansWithin for
// the view's days), those are read from the span table and only the days around them from the
// daily sums.
struct TViewSource {
    const TSummaryLayout* Layout = nullptr;
    bool ListedDays = true;
    bool RowsPast = true;
    const TSummarySpans* Spans = nullptr;
};

// The view's statement. Its columns are the keys' and the sums' names in order (or "counted"
// alone for CountGroups).
TBoundSql CompileView(const TTrafficView& view, const TSqlDialect& dialect, const TViewSource& source = {});
