// The traffic of a date range per protocol number, labelled by protocol class, for the protocol pies.
#include "viewer/query/protocol_share_query.h"

namespace {

// The statement keeps the lines and spacing the protocol pies have always run; the dates are bound.
const QString kProtocolShare = QStringLiteral(
    "SELECT u_type, sum(u_sendlen) as sendlen FROM ov_traffic\n"
    "where u_date between :date1 and :date2\n"
    "group by u_type\n"
    "order by sum(u_sendlen)  desc, u_type");

}

QString ProtocolClass(const QString& protocol)
{
    bool number = false;
    const int value = protocol.trimmed().toInt(&number);
    if (number && value == 6) return QStringLiteral("TCP");
    if (number && value == 17) return QStringLiteral("UDP");
    if (number && value == 1) return QStringLiteral("ICMP");
    if (number && value == 58) return QStringLiteral("ICMPV6");
    return QStringLiteral("OTHER");
}

QString TProtocolShareQuery::Statement() const
{
    return kProtocolShare;
}

std::vector<TQueryParameter> TProtocolShareQuery::Parameters() const
{
    return {{QStringLiteral(":date1"), start_}, {QStringLiteral(":date2"), end_}};
}

std::vector<TStatisticsColumn> TProtocolShareQuery::Columns() const
{
    return {{QStringLiteral("u_type"), 5, QStringLiteral("TYPE")}, {kLabelField, 5, QStringLiteral("proto")}, VolumeColumn(15)};
}

QStringList TProtocolShareQuery::CalculatedFields() const
{
    return {kLabelField};
}

void TProtocolShareQuery::CalcFields(TStatisticsRow& row, TQueryRun& /*run*/) const
{
    row.Set(kLabelField, ProtocolClass(row.Text(QStringLiteral("u_type"))));
}
