// The user daily window's queries: every user's traffic on one day, and one user's day hour by hour.
#include "viewer/daily_service/user_daily_queries.h"

#include "viewer/query/traffic_dates.h"
#include "viewer/query/value_format.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Name of the host-name column, which is not read from the store: CalculatedFields lists it and
// CalcFields fills it for each row.
const QString kHostField = QStringLiteral("lhost");

}

TTrafficView TUserDayQuery::View() const
{
    TTrafficView view;
    view.Keys = {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}};
    view.Sums = VolumeSums();
    view.Mode = mode_;
    // First and Last are the same day, so the view covers that single date.
    view.First = view.Last = ViewText(date_);
    return view;
}

std::vector<TStatisticsColumn> TUserDayQuery::Columns() const
{
    return {{QStringLiteral("u_localip"), kAddressColumnWidth, QStringLiteral("IP")},
            {QStringLiteral("u_lmac"), 17, QStringLiteral("MAC")},
            {kHostField, 18, QCoreApplication::translate("UserDailyQueries", "電腦名稱")},
            VolumeColumn(19),
            PacketColumn(14)};
}

QStringList TUserDayQuery::CalculatedFields() const
{
    return {kHostField};
}

void TUserDayQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // The host name is looked up by both the row's address and its hardware address, in the run's
    // host register.
    row.Set(kHostField, run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac"))));
}

TTrafficView TUserHoursQuery::View() const
{
    TTrafficView view;
    view.Keys = {{TViewField::Hour, kHourField.toStdString()}};
    // The hour's bytes come back under the name sendlen; CalcFields, CompleteRows and the zero
    // rows all use that name, whatever mode_ is.
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    view.Mode = mode_;
    view.First = view.Last = ViewText(date_);
    view.User = TViewUser{ViewText(ip_), ViewText(mac_)};
    // Rows come in key order, but CompleteRows rebuilds the order itself from the labels, so
    // nothing below depends on it.
    view.Order = TViewOrder::Keys;
    return view;
}

std::vector<TStatisticsColumn> TUserHoursQuery::Columns() const
{
    return {{kHourField, 4, QCoreApplication::translate("UserDailyQueries", "時段")},
            {kHourVolumeField, 10, QCoreApplication::translate("UserDailyQueries", "流量")},
            VolumeColumn(14, QCoreApplication::translate("UserDailyQueries", "位元組"))};
}

QStringList TUserHoursQuery::CalculatedFields() const
{
    return {kHourVolumeField};
}

void TUserHoursQuery::CalcFields(TStatisticsRow& row, TQueryRun& /*run*/) const
{
    // The short volume text of the hour table, taken from the hour's byte count.
    row.Set(kHourVolumeField, FormatVolume(row.Integer(QStringLiteral("sendlen"))));
}

std::string TUserHoursQuery::CompleteRows(TStatisticsTable& table, TTrafficStore& /*database*/) const
{
    std::vector<QVariantList>& rows = table.Rows();
    // A user without traffic that day keeps no rows at all, instead of a day of zero hours.
    if (rows.empty()) return {};
    // Each hour is found by its label, so a stored time that is not "hh:nn:ss" (its first two
    // characters no hour) is left out instead of pushing the later hours out of step.
    const int hourField = table.FieldIndex(kHourField);
    QHash<QString, std::size_t> byLabel;
    // insert replaces an earlier entry, so when two rows share a label only the later one is kept.
    for (std::size_t i = 0; i < rows.size(); ++i) byLabel.insert(rows[i].value(hourField).toString(), i);

    const int width = static_cast<int>(table.Fields().size());
    std::vector<QVariantList> hours;
    // For a today queried at 14:30 this is 14, giving rows "00" to "14"; any other day gives "00"
    // to "23".
    const int last = LastHour(date_, now_);
    for (int hour = 0; hour <= last; ++hour) {
        const QString label = HourLabel(hour);
        if (const auto found = byLabel.constFind(label); found != byLabel.constEnd()) {
            // A stored row is moved over as it is; rows whose label is no hour from 0 to the last
            // hour are dropped when rows is replaced below.
            hours.push_back(std::move(rows[*found]));
            continue;
        }
        QVariantList zero;
        zero.reserve(width);
        for (int field = 0; field < width; ++field) zero.push_back(QVariant());
        zero[hourField] = label;
        // A field is set only when the table has it, so a zero row never writes past its width.
        const auto set = [&](const QString& name, QVariant value) {
            if (const int index = table.FieldIndex(name); index >= 0) zero[index] = std::move(value);
        };
        set(QStringLiteral("sendlen"), qlonglong{0});
        set(kVolumeField, qlonglong{0});
        set(kPacketField, qlonglong{0});
        set(kHourVolumeField, FormatCount(0));
        hours.push_back(std::move(zero));
    }
    rows = std::move(hours);
    return {};
}

int TUserHoursQuery::LastHour(const QString& date, const QDateTime& now)
{
    // Compares the date text of now's day with date; for example, date "2024/03/05" with now on
    // that day at 09:10 gives 9.
    return date == DateText(now.date()) ? now.time().hour() : 23;
}

QString TUserHoursQuery::HourLabel(int hour)
{
    // Two digits with a leading zero, e.g. 7 gives "07", matching the stored hour labels.
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}
