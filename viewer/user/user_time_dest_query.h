// The date-and-time destination analysis: one user's counterparts in one hour of one day.
#pragma once

#include "viewer/query/statistics_query.h"

// Every counterpart of one user in one hour of one day, per protocol and service, largest
// first. In send mode the receivers of the user's "out" and "inout" rows, in receive mode the
// senders of the "in" and "inout" rows the user received; LAN only keeps the "inout" rows.
// A row belongs to the hour when its first-seen time begins with the hour text; an empty hour
// takes the whole day.
class TUserTimeDestQuery final : public TTrafficViewQuery {
public:
    struct TRequest {
        QString Date;    // "yyyy/mm/dd"
        QString Hour;    // "08", or empty for the whole day
        QString Ip;
        QString Mac;
        TTrafficMode Mode = TTrafficMode::Send;
        bool LanOnly = false;
    };

    explicit TUserTimeDestQuery(TRequest request) : request_(std::move(request)) {}

    TTrafficView View() const override;
    const TRequest& Request() const { return request_; }
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;


private:
    TRequest request_;
};
