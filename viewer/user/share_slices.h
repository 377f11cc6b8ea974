// The pie of one drill-down page: each row's share of the user's whole total.
#pragma once

#include "viewer/query/pie_slices.h"
#include "viewer/query/statistics_table.h"

#include <cstdint>
#include <vector>

// The pie of a page: one slice per row, in row order (rows with the same label stay apart), each
// the row's volume as a percentage of the user's whole total, so the page's slices need not add
// up to 100 %. Rows worth nothing, and every row when the total is 0, have no slice.
std::vector<TPieSlice> ShareSlices(const TStatisticsTable& page, const QString& labelField, int64_t total);
// A share as the drill-down pies mark it: up to two decimals, no trailing zeros ("12.35 %", "5 %").
QString ShareText(const TPieSlice& slice);
