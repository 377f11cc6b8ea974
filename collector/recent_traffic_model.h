// The recent-traffic rows as a table: date, source, destination, type, service, traffic, time.
#pragma once

#include "collector/recent_traffic.h"

#include <QAbstractTableModel>

#include <vector>

class TRecentTrafficModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 7;
    // The traffic volume as a number, beside its "#,##0" text.
    static constexpr int kValueRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<TRecentTrafficRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "#,##0": thousands separated by commas.
    static QString GroupedNumber(int64_t value);

private:
    std::vector<TRecentTrafficRow> rows_;
};
