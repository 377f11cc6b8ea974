// Which summary table answers a view: the smallest whose keys hold every column the view reads.
#pragma once

#include "storage/summaries/summary_layouts.h"
#include "storage/views/traffic_view.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

struct TViewPlan {
    std::optional<TSummaryTable> Table;
    // The table's weeks and months may answer the view's range (its keys hold no day, so a
    // span's rows, dated by its first day, group as the days would).
    bool Spans = false;
    std::string Refusal;   // why no table answers, when none does
};

// How a view was read: through which summary table and whether through its spans, or why from
// ov_traffic alone.
struct TViewReading {
    std::optional<TSummaryTable> Table;
    bool Spans = false;
    std::string Refusal;   // empty when read through a table
};

// The columns of ov_traffic the view groups by or filters on, besides u_date and u_dir;
// u_firsttime for the hour.
std::set<std::string> ColumnsRead(const TTrafficView& view);
// The u_dir values of the rows the view keeps; empty for every row.
std::vector<std::string> DirectionsKept(const TTrafficView& view);
// Among the summary layouts that keep every column the view reads and every direction it keeps,
// the one with the fewest keys: the fewest rows to read and group.
TViewPlan PlanView(const TTrafficView& view);
