// The service interval statistics: traffic per service with its share of the total.
#pragma once

#include "viewer/query/statistics_query.h"

// A date range ("yyyy/mm/dd", both included) and the side of the traffic.
struct TServiceRequest {
    QString Start;
    QString End;
    TTrafficMode Mode = TTrafficMode::Send;
};

// One row per (protocol number, service port) of the range and mode, largest volume first, named
// like the Top Service ranking, with percent: the row's share of the total of the same rows,
// rounded to two decimals. Send mode takes "out" and "inout" rows, receive mode "in" and "inout".
class TServiceTrafficQuery final : public TTrafficViewQuery {
public:
    explicit TServiceTrafficQuery(TServiceRequest request) : request_(std::move(request)) {}

    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    // The shares, once the total of every row is known.
    std::string CompleteRows(TStatisticsTable& table, TTrafficStore& database) const override;

    static inline const QString kPercentField = QStringLiteral("percent");

private:
    TServiceRequest request_;
};
