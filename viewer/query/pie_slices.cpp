// The slices of a statistics pie: one per distinct label, the volumes of rows sharing it summed.
#include "viewer/query/pie_slices.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <optional>

// Works in two passes, because whether a row needs its qualifier depends on every row. The first
// pass takes each row's name, trimmed, or the untrimmed fallback when the name is blank, and
// gathers the qualifiers met under it. The second pass adds a qualifier wherever a name has more
// than one. For example, "HTTPS" under TCP and UDP gives "HTTPS (TCP)" and "HTTPS (UDP)", while
// "DNS" under UDP alone stays "DNS".
std::vector<QString> SliceLabels(const TStatisticsTable& table, const TSliceNaming& naming)
{
    std::vector<QString> names;
    names.reserve(table.RowCount());
    // The qualifiers met under each name: a name with two of them needs its qualifier.
    QHash<QString, QSet<QString>> qualifiers;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        QString name = table.Value(row, naming.NameField).toString().trimmed();
        if (name.isEmpty() && !naming.FallbackField.isEmpty()) name = table.Value(row, naming.FallbackField).toString();
        if (!naming.QualifierField.isEmpty()) qualifiers[name].insert(table.Value(row, naming.QualifierField).toString());
        names.push_back(std::move(name));
    }
    if (naming.QualifierField.isEmpty()) return names;
    for (std::size_t row = 0; row < names.size(); ++row) {
        const QString qualifier = table.Value(row, naming.QualifierField).toString().trimmed();
        // A row whose own qualifier is blank keeps the bare name, even when its fellows under that
        // name are qualified.
        if (qualifiers.value(names[row]).size() > 1 && !qualifier.isEmpty()) names[row] += QStringLiteral(" (") + qualifier + QLatin1Char(')');
    }
    return names;
}

// Rows with equal labels fold into the slice created at the label's first row. For example, A 30,
// B 10, A 20 gives A 50 and B 10, with a total of 60, so A is 83.33 %.
std::vector<TPieSlice> PieSlices(const TStatisticsTable& table, const TSliceNaming& naming, const QString& valueField)
{
    std::vector<TPieSlice> slices;
    QHash<QString, std::size_t> position;
    int64_t total = 0;
    const std::vector<QString> labels = SliceLabels(table, naming);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const QString& label = labels[row];
        const int64_t value = table.Value(row, valueField).toLongLong();
        total += value;
        const auto found = position.constFind(label);
        if (found == position.constEnd()) {
            position.insert(label, slices.size());
            slices.push_back({label, value, 0.0, false});
        } else {
            slices[*found].Value += value;
        }
    }
    // Dropping happens only after summing, so a label goes only when its summed value is zero or
    // less. The total still counts every row.
    std::erase_if(slices, [](const TPieSlice& slice) { return slice.Value <= 0; });
    // When the total is 0 there is nothing to divide by, so each percent is 0.
    for (TPieSlice& slice : slices) slice.Percent = total > 0 ? 100.0 * static_cast<double>(slice.Value) / static_cast<double>(total) : 0.0;
    return slices;
}

QString PercentText(double percent)
{
    return QLocale::system().toString(percent, 'f', 2) + QStringLiteral(" %");
}

// A slice's width is percent × 3.6 degrees, and its middle lies at half that width past its start.
// With 50, 3, 2, 45 %, smallest 1 and spacing 15, the middles fall at 90, 185.4, 194.4 and 279.
// Slice 2 is skipped because it is only 9° after 185.4; the rest are marked.
std::vector<bool> MarkedSlices(const std::vector<TPieSlice>& slices, double smallest, double spacing)
{
    std::vector<bool> marked(slices.size(), false);
    double start = 0.0;   // degrees from the pie's first edge
    std::optional<double> first, last;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const double width = slices[i].Percent * 3.6;
        const double middle = start + width / 2;
        start += width;
        // The start has already advanced, so a skipped slice still moves the slices after it.
        if (slices[i].Percent < smallest) continue;
        if (last && middle - *last < spacing) continue;
        if (first && *first + 360.0 - middle < spacing) continue;
        marked[i] = true;
        if (!first) first = middle;
        last = middle;
    }
    return marked;
}
