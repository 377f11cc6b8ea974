// Every user's traffic over an interval (QueryUsers); the pie's protocol rows are in viewer/query.
#include "viewer/user/user_queries.h"

#include <QCoreApplication>

namespace {

const QString kHostField = QStringLiteral("lhost");

// The statements keep the clauses, order and spacing the user window has always run; the dates
// are bound.
const QString kUsersSend = QStringLiteral(
    "select a.u_localip as u_localip,  a.u_lmac as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a where (a.u_dir='out' or u_dir='inout') and a.u_date between :date1 and :date2 "
    "group by a.u_localip, a.u_lmac order by sum(a.u_sendlen) desc, a.u_localip, a.u_lmac ");
const QString kUsersReceive = QStringLiteral(
    "select a.u_remoteip as u_localip,  a.u_rhost as u_lmac, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket from ov_traffic as a where (a.u_dir='in' or u_dir='inout') and a.u_date between :date1 and :date2 "
    "group by a.u_remoteip, a.u_rhost order by sum(a.u_sendlen) desc, a.u_remoteip, a.u_rhost ");
std::vector<TQueryParameter> DateParameters(const QString& start, const QString& end)
{
    return {{QStringLiteral(":date1"), start}, {QStringLiteral(":date2"), end}};
}

}

QString TUsersQuery::Statement() const
{
    return request_.Mode == TTrafficMode::Send ? kUsersSend : kUsersReceive;
}

std::vector<TQueryParameter> TUsersQuery::Parameters() const
{
    return DateParameters(request_.Start, request_.End);
}

std::vector<TStatisticsColumn> TUsersQuery::Columns() const
{
    return {{QStringLiteral("u_localip"), kAddressColumnWidth, QStringLiteral("IP")},
            {QStringLiteral("u_lmac"), 20, QStringLiteral("MAC")},
            {kHostField, 20, QCoreApplication::translate("UserQueries", "電腦名稱")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TUsersQuery::CalculatedFields() const
{
    return {kHostField};
}

void TUsersQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const QString name = run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac")));
    row.Set(kHostField, name);
}
