// Table model of a statistics grid: formatted text for display, the raw value under RawValueRole,
// the title-click sort that stays with the data set across re-runs, a sort by any column that
// lasts until the next rows, and a filter on the text columns.
#include "viewer/query/statistics_model.h"

#include "capture/ip_address.h"
#include "viewer/query/pie_slices.h"
#include "viewer/query/statistics_query.h"
#include "viewer/query/value_format.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

bool IsNumber(const QVariant& value)
{
    // A narrower set than the export's number test: Short, Float and the like are not numbers
    // here, so they compare as text in Less.
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Numbers compare as numbers; everything else as text.
bool Less(const QVariant& left, const QVariant& right)
{
    // Both sides must be numbers; a number against a text compares as text, so 10 sorts before
    // "9".
    if (IsNumber(left) && IsNumber(right)) return left.toDouble() < right.toDouble();
    return left.toString() < right.toString();
}

// An address text as a key that orders addresses numerically within each family, IPv4 before
// IPv6 ("192.168.0.9" before "192.168.0.10", "2001:db8::9" before "2001:db8::10"); nothing for a
// text that is not an address.
std::optional<std::array<uint8_t, 17>> AddressKey(const QVariant& value)
{
    const QByteArray text = value.toString().toLatin1();
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    std::array<uint8_t, 17> key{};
    if (const auto ipv4 = TextToIpv4Octets(view)) {
        std::copy(ipv4->begin(), ipv4->end(), key.begin() + 1);
        return key;
    }
    if (const auto ipv6 = TextToIpv6(view)) {
        key[0] = 1;
        std::copy(ipv6->begin(), ipv6->end(), key.begin() + 1);
        return key;
    }
    return std::nullopt;
}
}

void TStatisticsModel::SetTable(TStatisticsTable table)
{
    beginResetModel();
    table_ = std::move(table);
    // The copy is taken before any sort, so ResetOrder can put the rows back in the order the
    // query gave.
    queryOrder_ = table_.Rows();
    // Only the column sort ends here; sortField_ and sortDirection_ stay, so ApplySort sorts the
    // new rows by the clicked field again.
    columnSort_.reset();
    sortedColumn_ = -1;
    // The total is taken over every row, not only the filtered ones, and stays 0 when the result
    // has no volume field, which leaves the share out of the tooltip.
    volumeTotal_ = table_.FieldIndex(TStatisticsQuery::kVolumeField) >= 0 ? table_.Total(TStatisticsQuery::kVolumeField) : 0;
    // The sort comes before the filter because visible_ holds indices into table_'s rows, and
    // reordering them would make those indices point at other rows.
    ApplySort();
    ApplyFilter();
    endResetModel();
}

bool TStatisticsModel::TitleClicked(int column)
{
    const int field = FieldOfColumn(column);
    if (field < 0 || table_.IsCalculated(field)) return false;
    beginResetModel();
    sortField_ = table_.Fields()[field];
    sortDirection_ = sortDirection_ == TSortDirection::Descending ? TSortDirection::Ascending : TSortDirection::Descending;
    // Clearing the column sort makes ShownSort report the title sort from here on.
    columnSort_.reset();
    ApplySort();
    ApplyFilter();
    endResetModel();
    return true;
}

bool TStatisticsModel::SortColumn(int column)
{
    const int field = FieldOfColumn(column);
    if (field < 0) return false;
    // Numbers read best largest first, names from A.
    bool numbers = false;
    // The kind of a column is taken from its first row with a valid value; with no rows, or no
    // valid value, it counts as text and starts ascending.
    for (const QVariantList& row : table_.Rows()) {
        if (row.value(field).isValid()) {
            numbers = IsNumber(row.value(field));
            break;
        }
    }
    const Qt::SortOrder first = numbers ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Only a second call on the same column while a column sort is shown flips the order; another
    // column, or a call after a title click or SetTable, starts over with the first order.
    const Qt::SortOrder order = columnSort_ && sortedColumn_ == column
                                    ? (*columnSort_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
                                    : first;
    beginResetModel();
    columnSort_ = order;
    sortedColumn_ = column;
    // This sorts the rows as they stand and leaves sortField_ alone, so the next SetTable brings
    // the title sort back.
    SortRows(field, order == Qt::DescendingOrder);
    ApplyFilter();
    endResetModel();
    return true;
}

std::optional<TStatisticsModel::TShownSort> TStatisticsModel::ShownSort() const
{
    if (columnSort_) return TShownSort{sortedColumn_, *columnSort_};
    if (sortDirection_ == TSortDirection::None) return std::nullopt;
    // A title sort on a field with no visible column reports nothing, even though the rows are
    // sorted.
    for (std::size_t i = 0; i < table_.Columns().size(); ++i) {
        if (table_.Columns()[i].Field == sortField_)
            return TShownSort{static_cast<int>(i), sortDirection_ == TSortDirection::Descending ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    return std::nullopt;
}

void TStatisticsModel::ResetOrder()
{
    beginResetModel();
    table_.Rows() = queryOrder_;
    sortField_.clear();
    sortDirection_ = TSortDirection::None;
    columnSort_.reset();
    sortedColumn_ = -1;
    ApplyFilter();
    endResetModel();
}

void TStatisticsModel::ApplySort()
{
    const int field = table_.FieldIndex(sortField_);
    // A field missing from the new table leaves the rows in query order but keeps sortField_, so a
    // later table that has the field sorts by it again.
    if (field < 0 || sortDirection_ == TSortDirection::None) return;
    SortRows(field, sortDirection_ == TSortDirection::Descending);
}

void TStatisticsModel::SortRows(int field, bool descending)
{
    std::vector<QVariantList>& rows = table_.Rows();
    // A column whose every value is an address sorts by address, each row's key made once.
    std::vector<std::array<uint8_t, 17>> addresses;
    addresses.reserve(rows.size());
    for (const QVariantList& row : rows) {
        const QVariant value = row.value(field);
        // Numbers are never read as address text. The scan stops at the first value that is not an
        // address, and then the size check below sends the column to the general sort.
        const auto key = IsNumber(value) ? std::nullopt : AddressKey(value);
        if (!key) break;
        addresses.push_back(*key);
    }
    if (!rows.empty() && addresses.size() == rows.size()) {
        std::vector<std::size_t> order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorting indices lets each row's key be made once instead of at every comparison; the
        // sort is stable, so equal addresses keep their earlier order in either direction.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return descending ? addresses[b] < addresses[a] : addresses[a] < addresses[b];
        });
        std::vector<QVariantList> sorted;
        sorted.reserve(rows.size());
        for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
        rows.swap(sorted);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        // Descending swaps the arguments rather than negating Less, so equal values still keep
        // their earlier order.
        return descending ? Less(b.value(field), a.value(field)) : Less(a.value(field), b.value(field));
    });
}

void TStatisticsModel::SetVolumeUnits(bool units)
{
    if (units == volumeUnits_) return;
    volumeUnits_ = units;
    // Only the text and tooltips change, not the rows, so a data change is signalled instead of a
    // reset; with no rows there is no valid corner index to give.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

void TStatisticsModel::SetFilter(const QString& text)
{
    if (text == filter_) return;
    beginResetModel();
    filter_ = text;
    ApplyFilter();
    endResetModel();
}

void TStatisticsModel::ApplyFilter()
{
    visible_.clear();
    // The filter is trimmed, so a text of spaces only shows every row.
    const QString wanted = filter_.trimmed();
    std::vector<int> textFields;
    for (const TStatisticsColumn& column : table_.Columns())
        if (column.Format == TColumnFormat::Text) textFields.push_back(table_.FieldIndex(column.Field));
    for (std::size_t row = 0; row < table_.RowCount(); ++row) {
        // Only Text-format columns are searched, so a filter of digits never matches a count or a
        // volume.
        const bool shown = wanted.isEmpty() || std::any_of(textFields.begin(), textFields.end(), [&](int field) {
                               return table_.Value(row, field).toString().contains(wanted, Qt::CaseInsensitive);
                           });
        if (shown) visible_.push_back(row);
    }
}

std::size_t TStatisticsModel::TableRow(int row) const
{
    // A row outside the model maps to RowCount(), one past the table's last row, which callers can
    // read as no row.
    return row >= 0 && static_cast<std::size_t>(row) < visible_.size() ? visible_[row] : table_.RowCount();
}

int TStatisticsModel::FieldOfColumn(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= table_.Columns().size()) return -1;
    return table_.FieldIndex(table_.Columns()[column].Field);
}

int TStatisticsModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: an item has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

int TStatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.Columns().size());
}

QVariant TStatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= visible_.size() ||
        index.column() < 0 || static_cast<std::size_t>(index.column()) >= table_.Columns().size())
        return {};
    const TStatisticsColumn& column = table_.Columns()[index.column()];
    const QVariant value = table_.Value(visible_[index.row()], column.Field);
    switch (role) {
    case RawValueRole:
        return value;
    case Qt::DisplayRole:
        // The unit form applies only to the volume column and is checked before the column's
        // format.
        if (column.Field == TStatisticsQuery::kVolumeField && volumeUnits_) return VolumeUnitsText(value.toLongLong());
        switch (column.Format) {
        case TColumnFormat::Count: return FormatCount(value.toLongLong());
        case TColumnFormat::TwoDecimals: return FormatDecimals(value.toDouble(), 2);
        case TColumnFormat::Text: break;
        }
        return DisplayText(value.toString());
    case Qt::ToolTipRole:
        if (column.Format == TColumnFormat::Text) return value.toString().isEmpty() ? QVariant() : QVariant(DisplayText(value.toString()));
        if (column.Field == TStatisticsQuery::kVolumeField) {
            QString tip = volumeUnits_ ? FormatCount(value.toLongLong()) : VolumeUnitsText(value.toLongLong());
            // The share is the cell's part of the total in percent, e.g. 250 of 1000 gives 25; it
            // is left out while the total is 0.
            if (volumeTotal_ > 0)
                tip += QStringLiteral("  (") + PercentText(100.0 * static_cast<double>(value.toLongLong()) / static_cast<double>(volumeTotal_)) +
                       QLatin1Char(')');
            return tip;
        }
        return {};
    case Qt::TextAlignmentRole:
        return column.Format == TColumnFormat::Text ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header shows no row numbers; its other roles keep the default.
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant() : QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || static_cast<std::size_t>(section) >= table_.Columns().size()) return {};
    if (role == Qt::DisplayRole) return table_.Columns()[section].Title;
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
