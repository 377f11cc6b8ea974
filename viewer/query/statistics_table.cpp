// The rows a statistics query returns: named fields (some calculated), the visible column list, totals.
#include "viewer/query/statistics_table.h"

TStatisticsTable::TStatisticsTable(QStringList fields, std::vector<bool> calculated, std::vector<TStatisticsColumn> columns)
    : fields_(std::move(fields)), calculated_(std::move(calculated)), columns_(std::move(columns))
{
    // Pads the flags with false up to one per field, or cuts extra flags off, so that a field
    // given no flag is one the statement fills.
    calculated_.resize(fields_.size(), false);
    // The contains() check keeps the first index of a repeated name, because a later insert would
    // overwrite it with the later field.
    for (int field = 0; field < fields_.size(); ++field)
        if (!index_.contains(fields_[field])) index_.insert(fields_[field], field);
}

bool TStatisticsTable::IsCalculated(int field) const
{
    return field >= 0 && static_cast<std::size_t>(field) < calculated_.size() && calculated_[field];
}

QVariant TStatisticsTable::Value(std::size_t row, int field) const
{
    // A row shorter than the field list reads an invalid value for its missing fields, the same as
    // an unknown row or field.
    if (row >= rows_.size() || field < 0 || field >= rows_[row].size()) return {};
    return rows_[row][field];
}

QVariant TStatisticsTable::Value(std::size_t row, const QString& field) const
{
    // An unknown name becomes -1, which the index overload turns into an invalid value.
    return Value(row, FieldIndex(field));
}

int64_t TStatisticsTable::Total(const QString& field) const
{
    const int index = FieldIndex(field);
    int64_t total = 0;
    // An unknown field makes every value invalid, so the total is 0. Values that are not numbers
    // add 0: rows of 5, "x" and 7 total 12.
    for (std::size_t row = 0; row < rows_.size(); ++row) total += Value(row, index).toLongLong();
    return total;
}

QVariant TStatisticsRow::Value(const QString& field) const
{
    const int index = table_.FieldIndex(field);
    return index >= 0 && index < values_.size() ? values_[index] : QVariant();
}

void TStatisticsRow::Set(const QString& field, QVariant value)
{
    const int index = table_.FieldIndex(field);
    // A name that is not a field, or lies past this row's values, is ignored and nothing is set.
    if (index >= 0 && index < values_.size()) values_[index] = std::move(value);
}
