// The pie of one drill-down page: each row's share of the user's whole total.
#pragma once

#include "viewer/query/pie_slices.h"
#include "viewer/query/statistics_table.h"

#include <QCoreApplication>

#include <cstdint>
#include <vector>

// The pie of a page: one slice per row, in row order (rows with the same label stay apart), each
// named as SliceLabels names it and worth the row's volume as a percentage of the user's whole
// total, then one slice "其他" (OtherSliceLabel, marked Other) of the rest of that total, so the whole circle is the user's total. Rows worth nothing, a rest
// of nothing, and everything when the total is 0, have no slice.
std::vector<TPieSlice> ShareSlices(const TStatisticsTable& page, const TSliceNaming& naming, int64_t total);

inline QString OtherSliceLabel()
{
    return QCoreApplication::translate("ShareSlices", "其他");
}
