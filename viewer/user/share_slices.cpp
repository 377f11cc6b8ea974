// The pie of one drill-down page: each row's share of the user's whole total.
#include "viewer/user/share_slices.h"

#include "viewer/query/statistics_query.h"

#include <QLocale>

std::vector<TPieSlice> ShareSlices(const TStatisticsTable& page, const TSliceNaming& naming, int64_t total)
{
    std::vector<TPieSlice> slices;
    // With a total of 0 or less no share can be computed, so the page gets no slices at all, not
    // even a rest slice.
    if (total <= 0) return slices;
    const auto share = [total](int64_t value) { return 100.0 * static_cast<double>(value) / static_cast<double>(total); };
    int64_t shown = 0;
    const std::vector<QString> labels = SliceLabels(page, naming);
    for (std::size_t row = 0; row < page.RowCount(); ++row) {
        const int64_t value = page.Value(row, TStatisticsQuery::kVolumeField).toLongLong();
        if (value <= 0) continue;
        slices.push_back({labels[row], value, share(value), false});
        shown += value;
    }
    // Total 1000 with rows of 400 and 350 gives shown = 750, so a rest slice of 250 at 25.0; when
    // the rows reach or pass the total, no rest slice is added.
    if (const int64_t rest = total - shown; rest > 0) slices.push_back({OtherSliceLabel(), rest, share(rest), true});
    return slices;
}
