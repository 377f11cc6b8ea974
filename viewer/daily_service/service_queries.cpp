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
const QString kSendLen = QStringLiteral("sendlen");

}

TTrafficView TServiceTrafficQuery::View() const
{
    TTrafficView view;
    view.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    view.Sums = VolumeSums();
    view.Mode = request_.Mode;
    view.First = ViewText(request_.Start);
    view.Last = ViewText(request_.End);
    return view;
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
    return {kServiceType, kServiceName, kPercentField, kTotal};
}

void TServiceTrafficQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    const TServiceLabel label = run.Services.Label(row.Text(kType), row.Text(kService));
    row.Set(kServiceType, label.Type);
    row.Set(kServiceName, label.Name);
}

std::string TServiceTrafficQuery::CompleteRows(TStatisticsTable& table, TTrafficStore& database) const
{
    // The total comes from the same rows as the shares, so they add up to 100 even when a minute's
    // flush lands during the run; it overflows as the statement's own sums would.
    const int sent = table.FieldIndex(kSendLen), total = table.FieldIndex(kTotal), percent = table.FieldIndex(kPercentField);
    int64_t sum = 0;
    for (const QVariantList& row : table.Rows())
        if (__builtin_add_overflow(sum, row.value(sent).toLongLong(), &sum)) return "integer overflow (" + database.Name() + ")";
    for (QVariantList& row : table.Rows()) {
        row[total] = static_cast<qlonglong>(sum);
        // A share of a zero total is 0.
        const int64_t bytes = row.value(sent).toLongLong();
        row[percent] = sum == 0 ? 0.0 : DecimalValue(RoundDecimals(2, static_cast<long double>(bytes) / sum * 100), 2);
    }
    return {};
}
