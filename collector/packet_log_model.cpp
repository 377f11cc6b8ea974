// The live log's table model.
#include "collector/packet_log_model.h"

#include <algorithm>

namespace {

// Payload bytes are shown one character per byte (Latin-1), as the log has always read them.
QString ShownText(const std::string& text, bool bytes)
{
    return bytes ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : QString::fromStdString(text);
}

} // namespace

TPacketLogModel::TPacketLogModel(QObject* parent, std::size_t capacity)
    : QAbstractTableModel(parent), capacity_(std::max<std::size_t>(capacity, 1))
{
}

void TPacketLogModel::AddLines(std::vector<TPacketLogLine> lines)
{
    if (lines.empty()) return;
    // Only the newest `capacity_` of the batch can stay.
    const std::size_t kept = std::min(lines.size(), capacity_);
    const std::size_t overflow = rows_.size() + kept > capacity_ ? rows_.size() + kept - capacity_ : 0;
    if (overflow > 0) {
        const int first = static_cast<int>(rows_.size() - overflow);
        beginRemoveRows({}, first, static_cast<int>(rows_.size()) - 1);
        rows_.erase(rows_.end() - static_cast<std::ptrdiff_t>(overflow), rows_.end());
        endRemoveRows();
    }
    beginInsertRows({}, 0, static_cast<int>(kept) - 1);
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(kept); line != lines.end(); ++line)
        rows_.push_front(std::move(*line));
    endInsertRows();
}

void TPacketLogModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int TPacketLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TPacketLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TPacketLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        index.row() >= static_cast<int>(rows_.size()))
        return {};
    const TPacketLogLine& line = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0: return ShownText(line.Time, false);
    case 1: return ShownText(line.Type, false);
    case 2: return ShownText(line.Source, false);
    case 3: return ShownText(line.Destination, false);
    case 4: return ShownText(line.Service, false);
    case 5: return ShownText(line.DataLength, false);
    case 6: return ShownText(line.Data, true);
    default: return {};
    }
}

QVariant TPacketLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return Caption(section);
}

QString TPacketLogModel::Caption(int column)
{
    switch (column) {
    case 0: return QStringLiteral("時間");
    case 1: return QStringLiteral("Type");
    case 2: return QStringLiteral("來源IP:Port");
    case 3: return QStringLiteral("目地IP:Port");
    case 4: return QStringLiteral("服務名稱");
    case 5: return QStringLiteral("Data長度");
    case 6: return QStringLiteral("Data");
    default: return {};
    }
}

int TPacketLogModel::ColumnWidth(int column)
{
    static constexpr int kWidths[kColumnCount] = {100, 50, 150, 150, 70, 100, 400};
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}
