// The user daily window's queries: every user's traffic on one day, and one user's day hour by hour.
#include "viewer/daily_service/user_daily_queries.h"

#include "viewer/query/traffic_dates.h"
#include "viewer/query/value_format.h"

#include <QCoreApplication>
#include <QHash>

namespace {

const QString kDateParameter = QStringLiteral(":u_date");
const QString kIpParameter = QStringLiteral(":u_ip");
const QString kMacParameter = QStringLiteral(":u_mac");
const QString kHostField = QStringLiteral("lhost");

}

QString TUserDayQuery::Statement() const
{
    if (mode_ == TTrafficMode::Send)
        return QStringLiteral(
            "select a.u_localip as u_localip,  a.u_lmac as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket "
            "from ov_traffic as a where (a.u_dir='out' or a.u_dir='inout') and a.u_date = :u_date "
            "group by a.u_localip, a.u_lmac order by sum(a.u_sendlen) desc, a.u_localip, a.u_lmac ");
    return QStringLiteral(
        "select a.u_remoteip as u_localip,  a.u_rhost as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket "
        "from ov_traffic as a where (a.u_dir='in' or a.u_dir='inout') and a.u_date = :u_date "
        "group by a.u_remoteip, a.u_rhost order by sum(a.u_sendlen) desc, a.u_remoteip, a.u_rhost ");
}

std::vector<TQueryParameter> TUserDayQuery::Parameters() const
{
    return {{kDateParameter, date_}};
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
    row.Set(kHostField, run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac"))));
}

QString TUserHoursQuery::Statement() const
{
    if (mode_ == TTrafficMode::Send)
        return QStringLiteral(
            " select substr(u_firsttime, 1, 2) as firsttime, sum(u_sendlen) as sendlen from ov_traffic  "
            "where (u_dir='out' or u_dir='inout') and u_date=:u_date and u_localip=:u_ip and u_lmac=:u_mac "
            "group by substr(u_firsttime, 1, 2) order by  substr(u_firsttime, 1, 2) ");
    return QStringLiteral(
        " select substr(u_firsttime, 1, 2) as firsttime, sum(u_sendlen) as sendlen from ov_traffic  "
        "where (u_dir='in' or u_dir='inout') and u_date=:u_date and u_remoteip=:u_ip and u_rhost=:u_mac "
        "group by substr(u_firsttime, 1, 2) order by  substr(u_firsttime, 1, 2) ");
}

std::vector<TQueryParameter> TUserHoursQuery::Parameters() const
{
    return {{kDateParameter, date_}, {kIpParameter, ip_}, {kMacParameter, mac_}};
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
    row.Set(kHourVolumeField, FormatVolume(row.Integer(QStringLiteral("sendlen"))));
}

std::string TUserHoursQuery::CompleteRows(TStatisticsTable& table, TTrafficStore& /*database*/) const
{
    std::vector<QVariantList>& rows = table.Rows();
    if (rows.empty()) return {};
    // Each hour is found by its label, so a stored time that is not "hh:nn:ss" (its first two
    // characters no hour) is left out instead of pushing the later hours out of step.
    const int hourField = table.FieldIndex(kHourField);
    QHash<QString, std::size_t> byLabel;
    for (std::size_t i = 0; i < rows.size(); ++i) byLabel.insert(rows[i].value(hourField).toString(), i);

    const int width = static_cast<int>(table.Fields().size());
    std::vector<QVariantList> hours;
    const int last = LastHour(date_, now_);
    for (int hour = 0; hour <= last; ++hour) {
        const QString label = HourLabel(hour);
        if (const auto found = byLabel.constFind(label); found != byLabel.constEnd()) {
            hours.push_back(std::move(rows[*found]));
            continue;
        }
        QVariantList zero;
        zero.reserve(width);
        for (int field = 0; field < width; ++field) zero.push_back(QVariant());
        zero[hourField] = label;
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
    return date == DateText(now.date()) ? now.time().hour() : 23;
}

QString TUserHoursQuery::HourLabel(int hour)
{
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}
