// The slices of a statistics pie: one per distinct label, the volumes of rows sharing it summed.
#include "viewer/query/pie_slices.h"

#include <QHash>
#include <QLocale>

std::vector<TPieSlice> PieSlices(const TStatisticsTable& table, const QString& labelField, const QString& valueField)
{
    std::vector<TPieSlice> slices;
    QHash<QString, std::size_t> position;
    int64_t total = 0;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const QString label = table.Value(row, labelField).toString();
        const int64_t value = table.Value(row, valueField).toLongLong();
        total += value;
        const auto found = position.constFind(label);
        if (found == position.constEnd()) {
            position.insert(label, slices.size());
            slices.push_back({label, value, 0.0});
        } else {
            slices[*found].Value += value;
        }
    }
    std::erase_if(slices, [](const TPieSlice& slice) { return slice.Value <= 0; });
    for (TPieSlice& slice : slices) slice.Percent = total > 0 ? 100.0 * static_cast<double>(slice.Value) / static_cast<double>(total) : 0.0;
    return slices;
}

QString PercentText(double percent)
{
    return QLocale::system().toString(percent, 'f', 1) + QLatin1Char('%');
}
