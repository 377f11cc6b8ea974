// The service interval statistics: traffic per service with its share of the total.
#include "viewer/daily_service/service_queries.h"

#include "viewer/query/value_format.h"

#include <QCoreApplication>

namespace {

const QString kType = QStringLiteral("u_type");
const QString kService = QStringLiteral("u_service");
const QString kServiceType = QStringLiteral("u_stype");
const QString kServiceName = QStringLiteral("u_sname");
const QString kTotal = QStringLiteral("totallen");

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
                          "group by a.u_type, a.u_service  order by sum(a.u_sendlen) desc, a.u_type, a.u_service ")
        .arg(direction);
}

std::vector<TQueryParameter> TServiceTrafficQuery::Parameters() const
{
    return {{QStringLiteral(":date1"), request_.Start}, {QStringLiteral(":date2"), request_.End}};
}

std::vector<TStatisticsColumn> TServiceTrafficQuery::Columns() const
{
    return {{kServiceType, 5, QStringLiteral("TYPE")},
            {kServiceName, 20, QCoreApplication::translate("ServiceQueries", "服務名稱")},
            VolumeColumn(23),
            PacketColumn(18),
            {kPercentField, 10, QCoreApplication::translate("ServiceQueries", "流量百分比"), TColumnFormat::TwoDecimals}};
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
