// One user's drill-downs: the destinations or services of an interval, ten to a page, with the user's total.
#include "viewer/user/user_detail_queries.h"

#include "viewer/user/user_queries.h"

#include <QCoreApplication>

namespace {

// The statements keep the clauses, order and spacing the drill-downs have always run; the user,
// the dates and the rows skipped are bound.
const QString kDestCountSend = QStringLiteral(
    " select a.u_remoteip as colcount  from ov_traffic as a where (a.u_dir='out' or a.u_dir='inout') and "
    "a.u_localip= :ip and a.u_lmac=:mac and u_date between :date1 and :date2 group by a.u_remoteip ");
const QString kDestCountReceive = QStringLiteral(
    " select a.u_localip as colcount  from ov_traffic as a where (a.u_dir='in' or a.u_dir='inout') and "
    "a.u_remoteip= :ip and a.u_rhost=:mac and u_date between :date1 and :date2 group by a.u_localip ");
const QString kDestPageSend = QStringLiteral(
    " select a.u_remoteip as u_remoteip , sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from "
    "ov_traffic as a where (a.u_dir='out' or a.u_dir='inout') and  a.u_localip=:ip and a.u_lmac=:mac and a.u_date "
    "between :date1 and :date2  group by a.u_remoteip order by sum(a.u_sendlen) desc, a.u_remoteip limit :skip, 10");
const QString kDestPageReceive = QStringLiteral(
    " select a.u_localip as u_remoteip , sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from "
    "ov_traffic as a where (a.u_dir='in' or a.u_dir='inout') and  a.u_remoteip=:ip and a.u_rhost=:mac and a.u_date "
    "between :date1 and :date2  group by a.u_localip order by sum(a.u_sendlen) desc, a.u_localip limit :skip, 10");

const QString kServiceCountSend = QStringLiteral(
    " select a.u_type , a.u_service as colcount from ov_traffic as a  where(a.u_dir='out' or a.u_dir='inout') and "
    "a.u_localip=:ip and a.u_lmac=:mac and u_date between :date1 and :date2 group by a.u_type, a.u_service");
const QString kServiceCountReceive = QStringLiteral(
    " select a.u_type, a.u_service as colcount from ov_traffic as a  where(a.u_dir='in' or a.u_dir='inout') and "
    "a.u_remoteip=:ip and a.u_rhost=:mac and u_date between :date1 and :date2 group by a.u_type, a.u_service");
const QString kServicePageSend = QStringLiteral(
    " select a.u_type as u_type, a.u_service as u_service, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket  from ov_traffic as a where (a.u_dir='out' or a.u_dir='inout') and  a.u_localip=:ip and "
    "a.u_lmac=:mac and a.u_date between :date1 and :date2 group by a.u_type, a.u_service order by sum(a.u_sendlen) "
    "desc, a.u_type, a.u_service limit :skip, 10");
const QString kServicePageReceive = QStringLiteral(
    " select a.u_type as u_type, a.u_service as u_service, sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as "
    "sendpacket  from ov_traffic as a where (a.u_dir='in' or a.u_dir='inout') and  a.u_remoteip=:ip and "
    "a.u_rhost=:mac and a.u_date between :date1 and :date2 group by a.u_type, a.u_service order by "
    "sum(a.u_sendlen) desc, a.u_type, a.u_service limit :skip, 10");

const QString kTotalSend = QStringLiteral(
    " select sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from ov_traffic as a  where "
    "(a.u_dir='out' or a.u_dir='inout') and a.u_localip= :ip and a.u_lmac=:mac and  a.u_date between :date1 and :date2");
const QString kTotalReceive = QStringLiteral(
    " select sum(a.u_sendlen) as sendlen, sum(a.u_sendpacket) as sendpacket  from ov_traffic as a  where "
    "(a.u_dir='in' or a.u_dir='inout') and a.u_remoteip= :ip and a.u_rhost=:mac and  a.u_date between :date1 and :date2");

const QString kTypeField = QStringLiteral("u_stype");
const QString kNameField = QStringLiteral("u_sname");

std::vector<TQueryParameter> UserValues(const TUserDetailRequest& request)
{
    return {{QStringLiteral(":ip"), request.Ip},
            {QStringLiteral(":mac"), request.Mac},
            {QStringLiteral(":date1"), request.Start},
            {QStringLiteral(":date2"), request.End}};
}

bool Sending(const TUserDetailRequest& request)
{
    return request.Mode == TTrafficMode::Send;
}

}

QStringList PageItems(int64_t rows)
{
    QStringList items;
    if (rows < 1) return items;
    if (rows <= kUserDetailPageRows) return {QStringLiteral("1-%1").arg(rows)};
    const int64_t pages = rows / kUserDetailPageRows + (rows % kUserDetailPageRows >= 1 ? 1 : 0);
    for (int64_t page = 1; page <= pages; ++page) {
        const int64_t last = page * kUserDetailPageRows;
        items << QStringLiteral("%1-%2").arg(last - kUserDetailPageRows + 1).arg(rows < last ? rows : last);
    }
    return items;
}

QString TUserTotalQuery::Statement() const
{
    return Sending(request_) ? kTotalSend : kTotalReceive;
}

std::vector<TQueryParameter> TUserTotalQuery::Parameters() const
{
    return UserValues(request_);
}

std::vector<TStatisticsColumn> TUserTotalQuery::Columns() const
{
    return {VolumeColumn(15), PacketColumn(16)};
}

std::vector<TQueryParameter> TUserPageQuery::Parameters() const
{
    std::vector<TQueryParameter> values = UserValues(request_);
    // A negative page would make a negative skip, which the engine reads as no skip at all.
    const qlonglong page = request_.Page < 0 ? 0 : static_cast<qlonglong>(request_.Page);
    values.push_back({QStringLiteral(":skip"), page * kUserDetailPageRows});
    return values;
}

QString TUserPageQuery::CountingStatement() const
{
    return QStringLiteral("select count(*) from (") + CountStatement() + QStringLiteral(")");
}

TRowCount TUserPageQuery::Count(TTrafficStore& database) const
{
    const std::vector<TQueryParameter> values = UserValues(request_);
    const TQueryResult result = Select(database, CountingStatement(), values);
    if (!result.Ok) return {false, result.Error, 0};
    if (result.Rows.empty() || result.Rows.front().isEmpty()) return {true, {}, 0};
    return {true, {}, result.Rows.front().front().toLongLong()};
}

QString TUserDestsQuery::Statement() const
{
    return Sending(request_) ? kDestPageSend : kDestPageReceive;
}

std::vector<TStatisticsColumn> TUserDestsQuery::Columns() const
{
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("UserQueries", "目地IP")}, VolumeColumn(20), PacketColumn(22)};
}

QString TUserDestsQuery::CountStatement() const
{
    return Sending(request_) ? kDestCountSend : kDestCountReceive;
}

QString TUserServicesQuery::Statement() const
{
    return Sending(request_) ? kServicePageSend : kServicePageReceive;
}

std::vector<TStatisticsColumn> TUserServicesQuery::Columns() const
{
    return {{kTypeField, 6, QStringLiteral("TYPE")}, {kNameField, 20, QCoreApplication::translate("UserQueries", "服務名稱")}, VolumeColumn(17), PacketColumn(17)};
}

QStringList TUserServicesQuery::CalculatedFields() const
{
    return {kTypeField, kNameField};
}

void TUserServicesQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(kTypeField, label.Type);
    row.Set(kNameField, label.Name);
}

QString TUserServicesQuery::CountStatement() const
{
    return Sending(request_) ? kServiceCountSend : kServiceCountReceive;
}
