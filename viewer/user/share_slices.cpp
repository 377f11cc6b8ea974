// The pie of one drill-down page: each row's share of the user's whole total.
#include "viewer/user/share_slices.h"

#include "viewer/query/statistics_query.h"

#include <QLocale>

std::vector<TPieSlice> ShareSlices(const TStatisticsTable& page, const QString& labelField, int64_t total)
{
    std::vector<TPieSlice> slices;
    if (total <= 0) return slices;
    const auto share = [total](int64_t value) { return 100.0 * static_cast<double>(value) / static_cast<double>(total); };
    int64_t shown = 0;
    for (std::size_t row = 0; row < page.RowCount(); ++row) {
        const int64_t value = page.Value(row, TStatisticsQuery::kVolumeField).toLongLong();
        if (value <= 0) continue;
        slices.push_back({page.Value(row, labelField).toString(), value, share(value)});
        shown += value;
    }
    if (const int64_t rest = total - shown; rest > 0) slices.push_back({OtherSliceLabel(), rest, share(rest)});
    return slices;
}

QString ShareText(const TPieSlice& slice)
{
    QString number = QLocale::system().toString(slice.Percent, 'f', 2);
    const QString point = QLocale::system().decimalPoint();
    if (number.contains(point)) {
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(point)) number.chop(point.size());
    }
    return number + QStringLiteral(" %");
}
