// The date-and-time destination analysis: one user's counterparts in one hour of one day.
#include "viewer/user/user_time_dest_query.h"

#include <QCoreApplication>

QString TUserTimeDestQuery::Statement() const
{
    const QString lan = request_.LanOnly ? QStringLiteral(" and u_dir='inout'") : QString();
    if (request_.Mode == TTrafficMode::Send)
        return QStringLiteral(
                   "select a.u_remoteip as u_remoteip, a.u_type as u_type, a.u_service as u_service,"
                   "sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from ov_traffic as a "
                   "where (a.u_dir='out' or a.u_dir='inout') and a.u_date=:u_date and a.u_localip=:u_ip "
                   "and a.u_lmac=:u_mac and  a.u_firsttime like :u_hour escape '\\'") +
               lan + QStringLiteral(" group by  a.u_remoteip, a.u_type, a.u_service order by sum(a.u_sendlen)  desc, a.u_remoteip, a.u_type, a.u_service");
    return QStringLiteral(
               "select a.u_localip as u_remoteip, a.u_type as u_type, a.u_service as u_service,"
               "sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from ov_traffic as a "
               "where (a.u_dir='in' or a.u_dir='inout') and a.u_date=:u_date and a.u_remoteip=:u_ip "
               "and a.u_rhost=:u_mac and  a.u_firsttime like :u_hour escape '\\'") +
           lan + QStringLiteral(" group by  a.u_localip, a.u_type, a.u_service order by sum(a.u_sendlen)  desc, a.u_localip, a.u_type, a.u_service");
}

QString TUserTimeDestQuery::HourPattern(const QString& hour)
{
    QString pattern;
    for (const QChar c : hour) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

std::vector<TQueryParameter> TUserTimeDestQuery::Parameters() const
{
    return {{QStringLiteral(":u_date"), request_.Date},
            {QStringLiteral(":u_ip"), request_.Ip},
            {QStringLiteral(":u_mac"), request_.Mac},
            {QStringLiteral(":u_hour"), HourPattern(request_.Hour)}};
}

std::vector<TStatisticsColumn> TUserTimeDestQuery::Columns() const
{
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("UserQueries", "目地IP")},
            {QStringLiteral("u_stype"), 6, QStringLiteral("TYPE")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("UserQueries", "服務名稱")},
            VolumeColumn(16),
            PacketColumn(16)};
}

QStringList TUserTimeDestQuery::CalculatedFields() const
{
    return {QStringLiteral("u_stype"), QStringLiteral("u_sname")};
}

void TUserTimeDestQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(QStringLiteral("u_stype"), label.Type);
    row.Set(QStringLiteral("u_sname"), label.Name);
}
