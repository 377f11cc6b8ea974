// Base of the viewer's widget-free query classes: the rows a query reads, per-row calculated fields.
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
// The rows read hold their sums as sendlen and sendpacket; every run adds the 64-bit calculated
// fields csendlen and csendpacket from them (a sum over nothing reads 0), after the class's own
// calculated fields.
class TStatisticsQuery {
public:
    virtual ~TStatisticsQuery() = default;

    // The rows the run starts from.
    virtual TQueryResult Read(TTrafficStore& database) const = 0;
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

    static inline const QString kVolumeField = QStringLiteral("csendlen");
    static inline const QString kPacketField = QStringLiteral("csendpacket");
};

// A query whose rows are those of a traffic view: the store reads it through the summaries
// where they answer it.
class TTrafficViewQuery : public TStatisticsQuery {
public:
    virtual TTrafficView View() const = 0;
    TQueryResult Read(TTrafficStore& database) const override { return database.ReadView(View()); }
};

// The sums of most views: sendlen and sendpacket.
std::vector<TViewSum> VolumeSums();
// A view's date or text of a request.
inline std::string ViewText(const QString& text)
{
    return text.toStdString();
}

// The "#,##0" columns every statistics window shows for its volume and packet sums.
inline TStatisticsColumn VolumeColumn(int width, QString title = QCoreApplication::translate("StatisticsQuery", "流量"))
{
    return {TStatisticsQuery::kVolumeField, width, std::move(title), TColumnFormat::Count};
}
inline TStatisticsColumn PacketColumn(int width, QString title = QCoreApplication::translate("StatisticsQuery", "封包"))
{
    return {TStatisticsQuery::kPacketField, width, std::move(title), TColumnFormat::Count};
}
