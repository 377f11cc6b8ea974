// The live log's table model.
#include "collector/packet_log_model.h"

#include <algorithm>

#include <QCoreApplication>

TPacketLogModel::TPacketLogModel(QObject* parent, std::size_t capacity)
    : QAbstractTableModel(parent), capacity_(std::max<std::size_t>(capacity, 1))
{
}

void TPacketLogModel::AddPackets(const TPacketLogBatch& batch, bool fullData)
{
    if (batch.empty()) return;
    fullData_ = fullData;
    // Only the newest `capacity_` of the batch can stay.
    const std::size_t kept = std::min(batch.size(), capacity_);
    const std::size_t overflow = count_ + kept > capacity_ ? count_ + kept - capacity_ : 0;
    if (overflow > 0) {
        // The oldest rows are the last ones; their slots are the next to be refilled.
        beginRemoveRows({}, static_cast<int>(count_ - overflow), static_cast<int>(count_) - 1);
        count_ -= overflow;
        endRemoveRows();
    }
    if (ring_.size() < capacity_) ring_.resize(capacity_);
    beginInsertRows({}, 0, static_cast<int>(kept) - 1);
    for (std::size_t i = batch.size() - kept; i < batch.size(); ++i) {
        newest_ = (newest_ + 1) % capacity_;
        const TPacketInfo& packet = batch[i];
        CopyLogEntry(ring_[newest_], packet, packet.Payload.size());
        ++count_;
    }
    endInsertRows();
}

void TPacketLogModel::Clear()
{
    beginResetModel();
    count_ = 0;
    endResetModel();
}

void TPacketLogModel::SetShowPayloads(bool show)
{
    if (show == showPayloads_) return;
    showPayloads_ = show;
    if (count_ > 0) emit dataChanged(index(0, kDataColumn), index(static_cast<int>(count_) - 1, kDataColumn));
}

const TPacketInfo& TPacketLogModel::Row(std::size_t row) const
{
    return ring_[(newest_ + capacity_ - row) % capacity_];
}

int TPacketLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

int TPacketLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TPacketLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(count_))
        return {};
    const TPayloadView view = !showPayloads_ ? TPayloadView::Hidden : fullData_ ? TPayloadView::Whole : TPayloadView::Cut;
    const std::string text = LogColumnText(Row(static_cast<std::size_t>(index.row())), index.column(), view);
    // Payload bytes are shown one character per byte (Latin-1), as the log has always read them.
    if (index.column() == kDataColumn) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromStdString(text);
}

QVariant TPacketLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return Caption(section);
}

QString TPacketLogModel::Caption(int column)
{
    switch (column) {
    case 0: return QCoreApplication::translate("TPacketLogModel", "時間");
    case 1: return QCoreApplication::translate("TPacketLogModel", "Type");
    case 2: return QCoreApplication::translate("TPacketLogModel", "來源IP:Port");
    case 3: return QCoreApplication::translate("TPacketLogModel", "目地IP:Port");
    case 4: return QCoreApplication::translate("TPacketLogModel", "服務名稱");
    case 5: return QCoreApplication::translate("TPacketLogModel", "Data長度");
    case 6: return QCoreApplication::translate("TPacketLogModel", "Data");
    default: return {};
    }
}

int TPacketLogModel::ColumnWidth(int column)
{
    // The service column fits the longest names the log shows ("echo_reply", "neighbor-solicit");
    // the address columns a usual IPv6 address in brackets with its port (the longest ones elide;
    // wider columns would push the service off a 1024-pixel screen).
    static constexpr int kWidths[kColumnCount] = {100, 55, 230, 230, 120, 100, 400};
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}
