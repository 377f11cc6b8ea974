// The service interval statistics: traffic per service with its share, and per protocol family.
#include "viewer/daily_service/service_queries.h"

#include "capture/naming.h"
#include "viewer/shell/value_format.h"

namespace {

const QString kType = QStringLiteral("u_type");
const QString kService = QStringLiteral("u_service");
const QString kServiceType = QStringLiteral("u_stype");
const QString kServiceName = QStringLiteral("u_sname");
const QString kTotal = QStringLiteral("totallen");

std::vector<TQueryParameter> DateParameters(const QString& start, const QString& end)
{
    return {{QStringLiteral(":date1"), start}, {QStringLiteral(":date2"), end}};
}

}

QString TServiceTrafficQuery::Statement() const
{
    // The total rides on every row as a window sum over the groups, so the shares come from the
    // same read of the file as the rows: a minute flush landing between two statements could
    // otherwise leave them adding up to more or less than 100.
    const QString direction = request_.Mode == TTrafficMode::Send ? QStringLiteral("out") : QStringLiteral("in");
    return QStringLiteral("select a.u_type as u_type, a.u_service as u_service, sum(a.u_sendlen) as sendlen, "
                          "sum(a.u_sendpacket) as sendpacket, sum(sum(a.u_sendlen)) over () as totallen  "
                          "from ov_traffic as a where (a.u_dir='%1' or a.u_dir='inout') and a.u_date between :date1 and :date2 "
                          "group by a.u_type, a.u_service  order by sum(a.u_sendlen) desc ")
        .arg(direction);
}

std::vector<TQueryParameter> TServiceTrafficQuery::Parameters() const
{
    return DateParameters(request_.Start, request_.End);
}

std::vector<TStatisticsColumn> TServiceTrafficQuery::Columns() const
{
    return {{kServiceType, 5, QStringLiteral("TYPE")},
            {kServiceName, 20, QStringLiteral("服務名稱")},
            VolumeColumn(23),
            PacketColumn(18),
            {kPercentField, 10, QStringLiteral("流量百分比"), TColumnFormat::TwoDecimals}};
}

QStringList TServiceTrafficQuery::CalculatedFields() const
{
    return {kServiceType, kServiceName, kPercentField};
}

void TServiceTrafficQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const TServiceLabel label = run.Services.Label(row.Text(kType), row.Text(kService));
    row.Set(kServiceType, label.Type);
    row.Set(kServiceName, label.Name);

    // A share of a zero total is 0.
    const int64_t total = row.Integer(kTotal);
    double percent = 0.0;
    if (total != 0) {
        const float rounded = RoundDecimals(2, static_cast<long double>(row.Integer(QStringLiteral("sendlen"))) / total * 100);
        // Widening the single-precision result would carry its binary tail (33.33 as
        // 33.330001831...) into exports; the two-decimal value it stands for is kept instead.
        percent = QString::number(rounded, 'f', 2).toDouble();
    }
    row.Set(kPercentField, percent);
}

QString TProtocolTrafficQuery::Statement() const
{
    return QStringLiteral("SELECT u_type, sum(u_sendlen) as sendlen, sum(u_reclen) as reclen FROM ov_traffic "
                          "where u_date between :date1 and :date2 group by u_type order by sum(u_sendlen)  desc");
}

std::vector<TQueryParameter> TProtocolTrafficQuery::Parameters() const
{
    return DateParameters(start_, end_);
}

std::vector<TStatisticsColumn> TProtocolTrafficQuery::Columns() const
{
    return {{kType, 5, QStringLiteral("u_type")}, {kFamilyField, 5, QStringLiteral("proto")}, VolumeColumn(15),
            {QStringLiteral("creclen"), 15, QStringLiteral("creclen"), TColumnFormat::Count}};
}

QStringList TProtocolTrafficQuery::CalculatedFields() const
{
    return {kFamilyField, QStringLiteral("creclen")};
}

void TProtocolTrafficQuery::CalcFields(TStatisticsRow& row, TQueryRun& /*run*/) const
{
    row.Set(kFamilyField, ProtocolFamily(row.Text(kType)));
    row.Set(QStringLiteral("creclen"), static_cast<qlonglong>(row.Integer(QStringLiteral("reclen"))));
}

QString ProtocolFamily(const QString& protocol)
{
    bool number = false;
    const int value = protocol.trimmed().toInt(&number);
    if (!number) return QStringLiteral("OTHER");
    const QString name = QString::fromStdString(IpProtocolName(value));
    if (name == QLatin1String("TCP") || name == QLatin1String("UDP") || name == QLatin1String("ICMP")) return name;
    return QStringLiteral("OTHER");
}
