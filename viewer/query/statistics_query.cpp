// Base of the viewer's widget-free query classes: the rows a query reads, per-row calculated fields.
#include "viewer/query/statistics_query.h"

namespace {

const QString kSendLen = QStringLiteral("sendlen");
const QString kSendPacket = QStringLiteral("sendpacket");

// The layout of the result before (or without) a successful run: the statement's own fields are
// known only after it ran, so the empty table carries only the calculated ones.
TStatisticsTable Layout(const QStringList& statementFields, const QStringList& ownCalculated, bool volumes,
                        std::vector<TStatisticsColumn> columns)
{
    QStringList fields = statementFields;
    std::vector<bool> calculated(fields.size(), false);
    QStringList added = ownCalculated;
    if (volumes) added << TStatisticsQuery::kVolumeField << TStatisticsQuery::kPacketField;
    for (const QString& name : added) {
        fields << name;
        calculated.push_back(true);
    }
    return TStatisticsTable(fields, std::move(calculated), std::move(columns));
}

}

std::vector<TViewSum> VolumeSums()
{
    return {{TViewMeasure::Bytes, kSendLen.toStdString()}, {TViewMeasure::Packets, kSendPacket.toStdString()}};
}

TStatisticsResult TStatisticsQuery::Run(TTrafficStore& database) const
{
    TQueryResult rows = Read(database);
    if (!rows.Ok) return {false, rows.Error, Layout({}, CalculatedFields(), true, Columns())};

    const bool volumes = rows.Columns.contains(kSendLen) || rows.Columns.contains(kSendPacket);
    TStatisticsResult result{true, {}, Layout(rows.Columns, CalculatedFields(), volumes, Columns())};
    TStatisticsTable& table = result.Table;
    const int width = static_cast<int>(table.Fields().size());
    TQueryRun run(database);
    table.Rows().reserve(rows.Rows.size());
    for (QVariantList& values : rows.Rows) {
        if (values.size() < width) values.resize(width);
        TStatisticsRow row(table, values);
        CalcFields(row, run);
        if (volumes) {
            row.Set(kVolumeField, static_cast<qlonglong>(row.Integer(kSendLen)));
            row.Set(kPacketField, static_cast<qlonglong>(row.Integer(kSendPacket)));
        }
        table.AddRow(std::move(values));
    }
    if (std::string error = CompleteRows(table, database); !error.empty())
        return {false, std::move(error), Layout({}, CalculatedFields(), true, Columns())};
    return result;
}
