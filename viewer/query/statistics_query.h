// Base of the viewer's widget-free query classes: a statement, its bound values, per-row calculated fields.
#pragma once

#include "viewer/query/name_caches.h"
#include "viewer/query/statistics_table.h"
#include "storage/traffic_store.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// Which side of the traffic a statistics view reads: what users sent or what they received.
enum class TTrafficMode { Send, Receive };

// The lookups one run of a query may use; names are cached for that run only, so a name
// changed by the collector shows at the next run.
struct TQueryRun {
    explicit TQueryRun(TTrafficStore& database) : Database(database), Hosts(database), Services(database) {}
    TTrafficStore& Database;
    THostNameCache Hosts;
    TServiceNameCache Services;
};

struct TStatisticsResult {
    bool Ok = false;
    std::string Error;
    TStatisticsTable Table;   // the column list and fields even when the run failed, no rows then
};

// A statistics query. A window and the exporter run the same class and get the same rows.
//
// The statement returns its sums as sendlen and sendpacket; every run adds the 64-bit
// calculated fields csendlen and csendpacket from them (a sum over nothing reads 0), after the
// class's own calculated fields.
class TStatisticsQuery {
public:
    virtual ~TStatisticsQuery() = default;

    virtual QString Statement() const = 0;
    virtual std::vector<TQueryParameter> Parameters() const { return {}; }
    // The daily summary that holds what the statement groups and sums, when there is one: the
    // run then reads through it while the file's summaries are up to date, with the same rows.
    virtual std::optional<TSummaryTable> SummaryTable() const { return std::nullopt; }
    // The grid's visible columns, in order.
    virtual std::vector<TStatisticsColumn> Columns() const = 0;
    // Names of the class's own calculated fields, filled by CalcFields.
    virtual QStringList CalculatedFields() const { return {}; }
    virtual void CalcFields(TStatisticsRow& /*row*/, TQueryRun& /*run*/) const {}
    // Runs after every row has its calculated fields; a query whose view is more than the
    // statement's rows (every hour of a day, with zeros) rearranges them here, one whose fields
    // depend on every row fills them here. An error ("" when none) fails the run.
    virtual std::string CompleteRows(TStatisticsTable& /*table*/, TTrafficStore& /*database*/) const { return {}; }

    TStatisticsResult Run(TTrafficStore& database) const;
    // Runs a statement of this query's shape, through its summary table when it has one.
    TQueryResult Select(TTrafficStore& database, const QString& statement,
                        std::span<const TQueryParameter> parameters) const;

    static inline const QString kVolumeField = QStringLiteral("csendlen");
    static inline const QString kPacketField = QStringLiteral("csendpacket");
};

// The "#,##0" columns every statistics window shows for its volume and packet sums.
inline TStatisticsColumn VolumeColumn(int width, QString title = QCoreApplication::translate("StatisticsQuery", "流量"))
{
    return {TStatisticsQuery::kVolumeField, width, std::move(title), TColumnFormat::Count};
}
inline TStatisticsColumn PacketColumn(int width, QString title = QCoreApplication::translate("StatisticsQuery", "封包"))
{
    return {TStatisticsQuery::kPacketField, width, std::move(title), TColumnFormat::Count};
}
