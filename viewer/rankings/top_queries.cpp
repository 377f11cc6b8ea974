// The Top User, Top Service and Top Dest rankings: statements, bound values and calculated fields.
#include "viewer/rankings/top_queries.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const QString kLocalHostName = QStringLiteral("lhost");

// The statements keep the clauses, order and spacing the rankings have always had; dates and the
// count are bound.
const QString kTopUserSend = QStringLiteral(
    "select a.u_localip as u_localip,  a.u_lmac as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a where (a.u_dir='out' or u_dir='inout') and a.u_date between :start and :end "
    "group by a.u_localip, a.u_lmac order by sum(a.u_sendlen) desc, a.u_localip, a.u_lmac  limit :count");
const QString kTopUserReceive = QStringLiteral(
    "select a.u_remoteip as u_localip,  a.u_rhost as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a where (a.u_dir='in' or u_dir='inout') and a.u_date between :start and :end "
    "group by a.u_remoteip, a.u_rhost order by sum(a.u_sendlen) desc, a.u_remoteip, a.u_rhost  limit :count");
const QString kTopServiceSend = QStringLiteral(
    "select a.u_type as u_type , a.u_service as u_service, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket  from ov_traffic as a where (a.u_dir='out' or u_dir='inout') and u_date between :start and :end  "
    "group by a.u_type, a.u_service  order by sum(a.u_sendlen) desc, a.u_type, a.u_service limit :count");
const QString kTopServiceReceive = QStringLiteral(
    "select a.u_type as u_type, a.u_service as u_service, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket  from ov_traffic as a where (a.u_dir='in' or u_dir='inout') and u_date between :start and :end  "
    "group by a.u_type, a.u_service  order by sum(a.u_sendlen) desc, a.u_type, a.u_service limit :count");
const QString kTopDestSend = QStringLiteral(
    " select a.u_remoteip as u_remoteip, a.u_rhost as u_rmac, sum(a.u_sendlen) as sendlen,  sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a  where (a.u_dir='out' or u_dir='inout') and u_date between :start and :end  "
    "group by a.u_remoteip, a.u_rhost order by sum(a.u_sendlen) desc, a.u_remoteip, a.u_rhost limit :count");
const QString kTopDestReceive = QStringLiteral(
    " select a.u_localip as u_remoteip, a.u_lmac as u_rmac, sum(a.u_sendlen) as sendlen,  sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a  where (a.u_dir='in' or u_dir='inout') and u_date between :start and :end  "
    "group by a.u_localip, a.u_lmac order by sum(a.u_sendlen) desc, a.u_localip, a.u_lmac limit :count");

}

std::optional<int> TopCount(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const qlonglong count = text.toLongLong();
    if (count < 1 || count > 2147483647) return std::nullopt;
    return static_cast<int>(count);
}

std::vector<TQueryParameter> TTopQuery::Parameters() const
{
    return {{QStringLiteral(":start"), request_.Start},
            {QStringLiteral(":end"), request_.End},
            {QStringLiteral(":count"), request_.Count}};
}

QString TTopUserQuery::Statement() const
{
    return request_.Mode == TTrafficMode::Send ? kTopUserSend : kTopUserReceive;
}

std::vector<TStatisticsColumn> TTopUserQuery::Columns() const
{
    return {{QStringLiteral("u_localip"), kAddressColumnWidth, QStringLiteral("IP")},
            {QStringLiteral("u_lmac"), 20, QStringLiteral("MAC")},
            {kLocalHostName, 20, QCoreApplication::translate("TopQueries", "電腦名稱")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TTopUserQuery::CalculatedFields() const
{
    return {kLocalHostName};
}

void TTopUserQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    row.Set(kLocalHostName, run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac"))));
}

QString TTopServiceQuery::Statement() const
{
    return request_.Mode == TTrafficMode::Send ? kTopServiceSend : kTopServiceReceive;
}

std::vector<TStatisticsColumn> TTopServiceQuery::Columns() const
{
    return {{QStringLiteral("u_stype"), 5, QStringLiteral("TYPE")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("TopQueries", "服務名稱")},
            VolumeColumn(16),
            PacketColumn(15)};
}

QStringList TTopServiceQuery::CalculatedFields() const
{
    return {QStringLiteral("u_stype"), QStringLiteral("u_sname")};
}

void TTopServiceQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(QStringLiteral("u_stype"), label.Type);
    row.Set(QStringLiteral("u_sname"), label.Name);
}

QString TTopDestQuery::Statement() const
{
    return request_.Mode == TTrafficMode::Send ? kTopDestSend : kTopDestReceive;
}

std::vector<TStatisticsColumn> TTopDestQuery::Columns() const
{
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("TopQueries", "目地IP")},
            {kLocalHostName, 20, QStringLiteral("Domain Name")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TTopDestQuery::CalculatedFields() const
{
    return {kLocalHostName};
}

void TTopDestQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // Only hosts registered in ov_localip have a name; other destinations stay empty.
    row.Set(kLocalHostName, run.Hosts.Name(row.Text(QStringLiteral("u_remoteip")), row.Text(QStringLiteral("u_rmac"))));
}
