// The Top User, Top Service and Top Dest rankings: their views and calculated fields.
#pragma once

#include "viewer/query/pie_slices.h"
#include "viewer/query/statistics_query.h"

#include <optional>

// The count box's text as a ranking count: a positive whole number, else nothing.
std::optional<int> TopCount(const QString& text);

// What every ranking needs: the date range ("yyyy/mm/dd", both included), the count, the mode.
struct TTopRequest {
    QString Start;
    QString End;
    int Count = 10;
    TTrafficMode Mode = TTrafficMode::Send;
};

// Send mode takes "out" and "inout" rows, receive mode "in" and "inout" rows, so "inout" rows
// count in both. Every ranking orders by the summed u_sendlen, largest first.
class TTopQuery : public TTrafficViewQuery {
public:
    explicit TTopQuery(TTopRequest request) : request_(std::move(request)) {}
    const TTopRequest& Request() const { return request_; }
    // The field whose distinct values make the pie's slices.
    // How the pie names the rows: as the grid does.
    virtual TSliceNaming PieNaming() const = 0;

protected:
    TTopRequest request_;
};

// Local hosts by what they sent (or received), named from ov_localip.
class TTopUserQuery final : public TTopQuery {
public:
    using TTopQuery::TTopQuery;
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    TSliceNaming PieNaming() const override { return {QStringLiteral("lhost"), QStringLiteral("u_localip"), {}}; }
};

// (protocol, service) pairs, labelled TCP/UDP/ICMP with their service name.
class TTopServiceQuery final : public TTopQuery {
public:
    using TTopQuery::TTopQuery;
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    TSliceNaming PieNaming() const override { return {QStringLiteral("u_sname"), {}, QStringLiteral("u_stype")}; }
};

// The other side of the traffic: where local hosts sent to (or what sent to them).
class TTopDestQuery final : public TTopQuery {
public:
    using TTopQuery::TTopQuery;
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    TSliceNaming PieNaming() const override { return {QStringLiteral("lhost"), QStringLiteral("u_remoteip"), {}}; }
};
