// The traffic of a date range per protocol number, labelled by protocol class, for the protocol pies.
#include "viewer/query/protocol_share_query.h"

#include "capture/ip_protocols.h"

// The text is trimmed and read as a whole number, so " 6 " gives TCP. An empty or non-numeric text
// gives OTHER.
QString ProtocolClass(const QString& protocol)
{
    bool number = false;
    const int value = protocol.trimmed().toInt(&number);
    if (number && value == kProtocolTcp) return QStringLiteral("TCP");
    if (number && value == kProtocolUdp) return QStringLiteral("UDP");
    if (number && value == kProtocolIcmp) return QLatin1String(kIcmpName);
    if (number && value == kProtocolIcmpv6) return QLatin1String(kIcmpv6Name);
    return QStringLiteral("OTHER");
}

// Groups the range's traffic by protocol number alone and sums sendlen, with ViewText bounding the
// first and last day.
TTrafficView TProtocolShareQuery::View() const
{
    TTrafficView view;
    view.Keys = {{TViewField::Type, "u_type"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    view.First = ViewText(start_);
    view.Last = ViewText(end_);
    return view;
}

std::vector<TStatisticsColumn> TProtocolShareQuery::Columns() const
{
    return {{QStringLiteral("u_type"), 5, QStringLiteral("TYPE")}, {kLabelField, 5, QStringLiteral("proto")}, VolumeColumn(15)};
}

QStringList TProtocolShareQuery::CalculatedFields() const
{
    return {kLabelField};
}

// Needs no lookup, so the run is unused: each row's label comes from its own u_type.
void TProtocolShareQuery::CalcFields(TStatisticsRow& row, TQueryRun& /*run*/) const
{
    row.Set(kLabelField, ProtocolClass(row.Text(QStringLiteral("u_type"))));
}
