// The recent-traffic data set: today's rows of the last minute, with protocol and service labels.
#pragma once

#include "common/traffic_database.h"

#include <string>
#include <vector>

struct TRecentTrafficRow {
    TStoredTrafficRow Row;
    std::string u_stype;   // "ICMP", "TCP", "UDP" or empty
    std::string u_sname;   // "TYPE8" for ICMP; the ov_service name or the number for TCP and UDP
};

// Fills the two labels of a row from its u_type and u_service.
void CalculateRecentFields(TRecentTrafficRow& row, TTrafficDatabase& database);

// Today's rows whose first time lies in the minute before now, latest first, with their labels.
TDatabaseRows<TRecentTrafficRow> LoadRecentTraffic(TTrafficDatabase& database, double now);
