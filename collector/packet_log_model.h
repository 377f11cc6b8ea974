// The live log's table model: seven text columns, newest row on top, the newest 5,000 kept.
#pragma once

#include "collector/packet_log.h"

#include <QAbstractTableModel>

#include <vector>

// Keeps the packets, not their texts: a row is formatted when a view asks for it, which it does
// for the rows on screen only. The rows live in a ring whose slots are refilled in place, so that
// taking a batch allocates and frees nothing once the ring is full.
class TPacketLogModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 7;
    static constexpr int kDataColumn = 6;   // the payload, or a segment's flags
    static constexpr std::size_t kDefaultCapacity = 5000;

    explicit TPacketLogModel(QObject* parent = nullptr, std::size_t capacity = kDefaultCapacity);

    // Adds a batch, oldest first, as the engine's queue hands it over: the newest ends on top.
    // Past the capacity the oldest rows go, so that a window left open for months keeps a
    // bounded log. fullData: the payloads were kept whole (else cut to what the log shows).
    void AddPackets(const TPacketLogBatch& batch, bool fullData);
    void Clear();

    // Payloads are hidden until asked for; the choice applies to the rows already there too.
    bool ShowsPayloads() const { return showPayloads_; }
    void SetShowPayloads(bool show);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The captions and widths in pixels of the columns.
    static QString Caption(int column);
    static int ColumnWidth(int column);

private:
    const TPacketInfo& Row(std::size_t row) const;   // 0: the newest

    std::size_t capacity_;
    std::vector<TPacketInfo> ring_;   // grows to capacity_, then its slots are reused
    std::size_t newest_ = 0;          // slot of row 0
    std::size_t count_ = 0;
    bool fullData_ = false;
    bool showPayloads_ = false;
};
