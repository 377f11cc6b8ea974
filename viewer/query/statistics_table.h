// The rows a statistics query returns: named fields (some calculated), the visible column list, totals.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

// How a visible column shows its raw value.
enum class TColumnFormat {
    Text,          // as stored
    Count,         // whole number with thousands separators ("#,##0")
    TwoDecimals,   // number with two decimals and thousands separators ("#,##0.00")
};

// One entry of a window's column list: the field, the display width in characters, the title.
// Characters of an address column: the longest IPv6 address text (RFC 5952) fits.
constexpr int kAddressColumnWidth = 39;

struct TStatisticsColumn {
    QString Field;
    int Width = 10;
    QString Title;
    TColumnFormat Format = TColumnFormat::Text;
};

class TStatisticsTable {
public:
    TStatisticsTable() = default;
    TStatisticsTable(QStringList fields, std::vector<bool> calculated, std::vector<TStatisticsColumn> columns);

    const QStringList& Fields() const { return fields_; }
    // -1 for a name that is not a field; the first of two fields of one name.
    int FieldIndex(const QString& name) const { return index_.value(name, -1); }
    // Calculated fields are filled by the query's own code per row, not by the statement.
    bool IsCalculated(int field) const;
    const std::vector<TStatisticsColumn>& Columns() const { return columns_; }

    std::size_t RowCount() const { return rows_.size(); }
    const QVariantList& Row(std::size_t row) const { return rows_[row]; }
    // The raw value of a field, or an invalid value when the row or field does not exist.
    QVariant Value(std::size_t row, const QString& field) const;
    QVariant Value(std::size_t row, int field) const;

    // The sum of a whole-number field over every row; an empty table totals 0.
    int64_t Total(const QString& field) const;

    void AddRow(QVariantList values) { rows_.push_back(std::move(values)); }
    std::vector<QVariantList>& Rows() { return rows_; }

private:
    QStringList fields_;
    // Every calculated field of every row is looked up by name: a hash rather than a walk along the list.
    QHash<QString, int> index_;
    std::vector<bool> calculated_;
    std::vector<TStatisticsColumn> columns_;
    std::vector<QVariantList> rows_;
};

// One row while its calculated fields are being filled.
class TStatisticsRow {
public:
    TStatisticsRow(const TStatisticsTable& table, QVariantList& values) : table_(table), values_(values) {}

    QVariant Value(const QString& field) const;
    QString Text(const QString& field) const { return Value(field).toString(); }
    // A whole number; empty (a sum over nothing) and anything that is not a number read 0.
    int64_t Integer(const QString& field) const { return Value(field).toLongLong(); }
    void Set(const QString& field, QVariant value);

private:
    const TStatisticsTable& table_;
    QVariantList& values_;
};
