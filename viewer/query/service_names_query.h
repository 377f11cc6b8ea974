// The service names table (ov_service): the names the statistics views give TCP and UDP ports.
#pragma once

#include "viewer/query/statistics_query.h"

class TServiceNamesQuery final : public TStatisticsQuery {
public:
    QString Statement() const override;
    std::vector<TStatisticsColumn> Columns() const override;
};
