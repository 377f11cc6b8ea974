// The live log's table model: seven text columns, newest row on top, the newest 5,000 kept.
#pragma once

#include "collector/packet_log.h"

#include <QAbstractTableModel>

#include <deque>
#include <vector>

class TPacketLogModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 7;
    static constexpr std::size_t kDefaultCapacity = 5000;

    explicit TPacketLogModel(QObject* parent = nullptr, std::size_t capacity = kDefaultCapacity);

    // Adds a batch, oldest first, as the engine's ring hands it over: the newest ends on top.
    // Past the capacity the oldest rows go, so that a window left open for months keeps a
    // bounded log.
    void AddLines(std::vector<TPacketLogLine> lines);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The captions and widths in pixels of the columns.
    static QString Caption(int column);
    static int ColumnWidth(int column);

private:
    std::size_t capacity_;
    std::deque<TPacketLogLine> rows_;   // newest first
};
