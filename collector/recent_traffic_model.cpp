// The recent-traffic table model.
#include "collector/recent_traffic_model.h"

#include "common/display_text.h"

#include <QCoreApplication>

void TRecentTrafficModel::SetRows(std::vector<TRecentTrafficRow> rows)
{
    // A full reset is used because the whole vector is replaced, so views drop every cached index.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TRecentTrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TRecentTrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString TRecentTrafficModel::GroupedNumber(int64_t value)
{
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // The sign is removed so only digits are grouped, then put back: -1234 gives "-1,234".
    if (negative) digits.erase(0, 1);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a group of three counted from the right. The
        // i > 0 test keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return QString::fromStdString((negative ? "-" : "") + grouped);
}

QVariant TRecentTrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
    const TRecentTrafficRow& row = rows_[static_cast<std::size_t>(index.row())];
    // This role returns the raw count rather than the comma-grouped display text.
    if (role == kValueRole && index.column() == 5) return static_cast<qlonglong>(row.Row.u_sendlen);
    if (role == Qt::TextAlignmentRole && index.column() == 5) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return QString::fromStdString(row.Row.u_date);
    case 1: return QString::fromStdString(row.Row.u_localip);
    case 2: return QString::fromStdString(row.Row.u_remoteip);
    case 3: return QString::fromStdString(row.u_stype);
    case 4: return DisplayText(QString::fromStdString(row.u_sname));
    case 5: return GroupedNumber(row.Row.u_sendlen);
    case 6: return QString::fromStdString(row.Row.u_firsttime);
    default: return {};
    }
}

QVariant TRecentTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kCaptions[kColumnCount] = {
        QT_TRANSLATE_NOOP("TRecentTrafficModel", "日期"),   QT_TRANSLATE_NOOP("TRecentTrafficModel", "來源IP"),
        QT_TRANSLATE_NOOP("TRecentTrafficModel", "目地IP"), QT_TRANSLATE_NOOP("TRecentTrafficModel", "TYPE"),
        QT_TRANSLATE_NOOP("TRecentTrafficModel", "SERVICE"), QT_TRANSLATE_NOOP("TRecentTrafficModel", "流量"),
        QT_TRANSLATE_NOOP("TRecentTrafficModel", "時間")};
    // The captions are marked with QT_TRANSLATE_NOOP so the translation file lists them, then
    // translated here in the same context. A section outside the seven columns gets an empty
    // value.
    return section >= 0 && section < kColumnCount ? QCoreApplication::translate("TRecentTrafficModel", kCaptions[section]) : QVariant();
}
