// Table model of a statistics grid: formatted text for display, the raw value under RawValueRole,
// and the title-click sort that stays with the data set across re-runs.
#pragma once

#include "viewer/query/statistics_table.h"

#include <QAbstractTableModel>

class TStatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The unformatted value (64-bit integer, address text) for sorting, charts and export.
    static constexpr int RawValueRole = Qt::UserRole;

    enum class TSortDirection { None, Ascending, Descending };

    explicit TStatisticsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // New rows from a run of the query; they come sorted by the clicked field, if any.
    void SetTable(TStatisticsTable table);
    const TStatisticsTable& Table() const { return table_; }

    // A click on a column title. Calculated columns do nothing. Otherwise the one direction
    // state of the data set alternates: descending first (and after ascending or none),
    // ascending after descending, whichever column was clicked before. Returns whether it sorted.
    bool TitleClicked(int column);
    QString SortField() const { return sortField_; }
    TSortDirection SortDirection() const { return sortDirection_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void ApplySort();
    int FieldOfColumn(int column) const;

    TStatisticsTable table_;
    QString sortField_;
    TSortDirection sortDirection_ = TSortDirection::None;
};
