// The recent-traffic data set: today's rows of the last minute, with protocol and service labels.
#pragma once

#include "storage/traffic_store.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct TRecentTrafficRow {
    TStoredTrafficRow Row;
    std::string u_stype;   // "ICMP", "TCP", "UDP" or empty
    std::string u_sname;   // "TYPE8" for ICMP; the ov_service name or the number for TCP and UDP
};

// The names of ov_service, read in one statement at the first use on a connection. Nothing
// writes that table while the collector runs, so one read replaces a lookup per row.
class TServiceNames {
public:
    // The u_sname of the first row for a service number's text, or nothing. A failed read is
    // tried again at the next call.
    std::optional<std::string> Find(TTrafficStore& database, const std::string& service);

private:
    bool loaded_ = false;
    std::unordered_map<std::string, std::string> names_;
};

// Fills the two labels of a row from its u_type and u_service.
void CalculateRecentFields(TRecentTrafficRow& row, TTrafficStore& database, TServiceNames& names);

// Today's rows whose first time lies in the minute before now, latest first, with their labels.
TStoreRows<TRecentTrafficRow> LoadRecentTraffic(TTrafficStore& database, TServiceNames& names, double now);
