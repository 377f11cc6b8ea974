// Table model of a statistics grid: formatted text for display, the raw value under RawValueRole,
// and the title-click sort that stays with the data set across re-runs.
#include "viewer/query/statistics_model.h"

#include "viewer/query/value_format.h"

#include <algorithm>

namespace {

bool IsNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Numbers compare as numbers; everything else as text, so addresses sort as the stored text
// ('192.168.0.10' before '192.168.0.9').
bool Less(const QVariant& left, const QVariant& right)
{
    if (IsNumber(left) && IsNumber(right)) return left.toDouble() < right.toDouble();
    return left.toString() < right.toString();
}

}

void TStatisticsModel::SetTable(TStatisticsTable table)
{
    beginResetModel();
    table_ = std::move(table);
    ApplySort();
    endResetModel();
}

bool TStatisticsModel::TitleClicked(int column)
{
    const int field = FieldOfColumn(column);
    if (field < 0 || table_.IsCalculated(field)) return false;
    beginResetModel();
    sortField_ = table_.Fields()[field];
    sortDirection_ = sortDirection_ == TSortDirection::Descending ? TSortDirection::Ascending : TSortDirection::Descending;
    ApplySort();
    endResetModel();
    return true;
}

void TStatisticsModel::ApplySort()
{
    const int field = table_.FieldIndex(sortField_);
    if (field < 0 || sortDirection_ == TSortDirection::None) return;
    std::vector<QVariantList>& rows = table_.Rows();
    const bool descending = sortDirection_ == TSortDirection::Descending;
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        return descending ? Less(b.value(field), a.value(field)) : Less(a.value(field), b.value(field));
    });
}

int TStatisticsModel::FieldOfColumn(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= table_.Columns().size()) return -1;
    return table_.FieldIndex(table_.Columns()[column].Field);
}

int TStatisticsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.RowCount());
}

int TStatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.Columns().size());
}

QVariant TStatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= table_.RowCount() ||
        index.column() < 0 || static_cast<std::size_t>(index.column()) >= table_.Columns().size())
        return {};
    const TStatisticsColumn& column = table_.Columns()[index.column()];
    const QVariant value = table_.Value(index.row(), column.Field);
    switch (role) {
    case RawValueRole:
        return value;
    case Qt::DisplayRole:
        switch (column.Format) {
        case TColumnFormat::Count: return FormatCount(value.toLongLong());
        case TColumnFormat::TwoDecimals: return FormatDecimals(value.toDouble(), 2);
        case TColumnFormat::Text: break;
        }
        return value.toString();
    case Qt::TextAlignmentRole:
        return column.Format == TColumnFormat::Text ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant() : QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || static_cast<std::size_t>(section) >= table_.Columns().size()) return {};
    if (role == Qt::DisplayRole) return table_.Columns()[section].Title;
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
