// Every user's traffic over an interval (QueryUsers); the pie's protocol rows are in viewer/query.
#pragma once

#include "viewer/query/protocol_share_query.h"
#include "viewer/query/statistics_query.h"

// The date interval ("yyyy/mm/dd", both days included) and the side of the traffic.
struct TUsersRequest {
    QString Start;
    QString End;
    TTrafficMode Mode = TTrafficMode::Send;
};

// QueryUsers: one row per local user (address and hardware address), largest volume first.
// Send mode sums the "out" and "inout" rows the user sent; receive mode sums the "in" and
// "inout" rows the user received, the receiving side shown under the sending side's names.
// The computer name is looked up with the address and hardware address the row shows.
class TUsersQuery final : public TTrafficViewQuery {
public:
    explicit TUsersQuery(TUsersRequest request) : request_(std::move(request)) {}
    const TUsersRequest& Request() const { return request_; }
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;

private:
    TUsersRequest request_;
};

