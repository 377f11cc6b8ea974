// Table model of a statistics grid: formatted text for display, the raw value under RawValueRole,
// the title-click sort that stays with the data set across re-runs, a sort by any column that
// lasts until the next rows, and a filter on the text columns.
#pragma once

#include "viewer/query/statistics_table.h"

#include <QAbstractTableModel>

#include <optional>

class TStatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The unformatted value (64-bit integer, address text) for sorting, charts and export.
    static constexpr int RawValueRole = Qt::UserRole;

    enum class TSortDirection { None, Ascending, Descending };

    explicit TStatisticsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // New rows from a run of the query; they come sorted by the clicked field, if any. A sort by
    // SortColumn ends here: the rows come in the query's own order.
    void SetTable(TStatisticsTable table);
    // Every row the query gave, in the order shown (filtered out rows included).
    const TStatisticsTable& Table() const { return table_; }

    // A click on a column title. Calculated columns do nothing. Otherwise the one direction
    // state of the data set alternates: descending first (and after ascending or none),
    // ascending after descending, whichever column was clicked before. Returns whether it sorted.
    bool TitleClicked(int column);
    QString SortField() const { return sortField_; }
    TSortDirection SortDirection() const { return sortDirection_; }

    // Sorts by any visible column, numbers as numbers: numbers first descending, text first
    // ascending, and the other way at a second call on the same column. Lasts until the next
    // SetTable or ResetOrder. Returns false for a column that does not exist.
    bool SortColumn(int column);
    // The column and order of the sort shown, if the rows are sorted (by either kind of sort).
    struct TShownSort {
        int Column = -1;
        Qt::SortOrder Order = Qt::AscendingOrder;
    };
    std::optional<TShownSort> ShownSort() const;
    // Back to the order the query gave, with no title sort kept.
    void ResetOrder();

    // Shows only the rows one of whose text columns holds the text (any case); empty shows all.
    void SetFilter(const QString& text);
    QString Filter() const { return filter_; }
    // The row of Table() a row of the model shows.
    std::size_t TableRow(int row) const;

    // How the byte volumes show: the exact count ("#,##0", the default) or with a K, M, G or T
    // unit (FormatVolume); the other form is the cell's tooltip. Sorting and export use the raw value.
    void SetVolumeUnits(bool units);
    bool VolumeUnits() const { return volumeUnits_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: counts with separators, volumes as SetVolumeUnits chose. Tooltip: a text cell's
    // whole text; a volume cell's other form and its share of the column's total.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void ApplySort();
    void SortRows(int field, bool descending);
    void ApplyFilter();
    int FieldOfColumn(int column) const;

    TStatisticsTable table_;
    std::vector<QVariantList> queryOrder_;   // the rows as the query gave them
    std::vector<std::size_t> visible_;       // rows of table_ that pass the filter, in order
    QString filter_;
    QString sortField_;
    TSortDirection sortDirection_ = TSortDirection::None;
    int sortedColumn_ = -1;                  // the column of the last sort shown
    std::optional<Qt::SortOrder> columnSort_;   // set while a SortColumn sort is shown
    int64_t volumeTotal_ = 0;
    bool volumeUnits_ = false;
};
