// The service names table (ov_service): the names the statistics views give TCP and UDP ports.
#pragma once

#include "viewer/query/statistics_query.h"

class TServiceNamesQuery final : public TStatisticsQuery {
public:
    // Ordered by the port's number, as a services file lists them.
    TQueryResult Read(TTrafficStore& database) const override { return database.ServiceNameTable(); }
    std::vector<TStatisticsColumn> Columns() const override;
};
