// Query and calculated labels of the recent-traffic data set.
#include "collector/recent_traffic.h"

#include "capture/date_time.h"
#include "capture/ip_protocols.h"
#include "capture/naming.h"

std::optional<std::string> TServiceNames::Find(TTrafficStore& database, const std::string& service)
{
    // A failed read leaves loaded_ false and returns nothing, so the next call reads again. An
    // empty table still sets loaded_ and is not read again.
    if (!loaded_) {
        const TQueryResult table = database.ServiceNameTable();
        if (!table.Ok) return std::nullopt;
        for (const QVariantList& row : table.Rows)
            if (row.size() >= 2) names_.emplace(row[0].toString().toStdString(), row[1].toString().toStdString());
        loaded_ = true;
    }
    const auto found = names_.find(service);
    if (found == names_.end()) return std::nullopt;
    return found->second;
}

void CalculateRecentFields(TRecentTrafficRow& row, TTrafficStore& database, TServiceNames& names)
{
    const std::string& type = row.Row.u_type;
    const std::string& service = row.Row.u_service;
    // u_type holds the protocol number as decimal text, so it is compared with the number's text.
    // Other types leave both labels as they were.
    if (type == std::to_string(kProtocolIcmp)) {
        row.u_stype = kIcmpName;
        // A service of " 8" becomes "TYPE8" after trimming.
        row.u_sname = "TYPE" + std::string(TrimBlanks(service));
    } else if (type == std::to_string(kProtocolTcp) || type == std::to_string(kProtocolUdp)) {
        row.u_stype = type == std::to_string(kProtocolTcp) ? "TCP" : "UDP";
        // An unknown number, or a failed read, falls back to the number's own text.
        row.u_sname = names.Find(database, service).value_or(service);
    }
}

TStoreRows<TRecentTrafficRow> LoadRecentTraffic(TTrafficStore& database, TServiceNames& names, double now)
{
    // Date-times count in days, so one minute is 60 seconds divided by the seconds in a day.
    constexpr double kOneMinute = 60.0 / kSecondsPerDay;
    TStoreRows<TRecentTrafficRow> result;
    auto rows = database.SelectRecentTraffic(DateText(now), TimeOfDayText(now), TimeOfDayText(now - kOneMinute));
    result.Ok = rows.Ok;
    result.Error = rows.Error;
    result.Rows.reserve(rows.Rows.size());
    for (TStoredTrafficRow& stored : rows.Rows) {
        // The stored row is moved in, and the labels start empty before being filled.
        TRecentTrafficRow row{std::move(stored), {}, {}};
        CalculateRecentFields(row, database, names);
        result.Rows.push_back(std::move(row));
    }
    return result;
}
