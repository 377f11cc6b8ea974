// Query and calculated labels of the recent-traffic data set.
#include "collector/recent_traffic.h"

#include "capture/date_time.h"
#include "capture/naming.h"

void CalculateRecentFields(TRecentTrafficRow& row, TTrafficDatabase& database)
{
    const std::string& type = row.Row.u_type;
    const std::string& service = row.Row.u_service;
    if (type == "1") {
        row.u_stype = "ICMP";
        row.u_sname = "TYPE" + std::string(TrimBlanks(service));
    } else if (type == "6" || type == "17") {
        row.u_stype = type == "6" ? "TCP" : "UDP";
        row.u_sname = database.ServiceName(service).value_or(service);
    }
}

TDatabaseRows<TRecentTrafficRow> LoadRecentTraffic(TTrafficDatabase& database, double now)
{
    constexpr double kOneMinute = 60.0 / kSecondsPerDay;
    TDatabaseRows<TRecentTrafficRow> result;
    auto rows = database.SelectRecentTraffic(DateText(now), TimeOfDayText(now), TimeOfDayText(now - kOneMinute));
    result.Ok = rows.Ok;
    result.Error = rows.Error;
    for (TStoredTrafficRow& stored : rows.Rows) {
        TRecentTrafficRow row{std::move(stored), {}, {}};
        CalculateRecentFields(row, database);
        result.Rows.push_back(std::move(row));
    }
    return result;
}
