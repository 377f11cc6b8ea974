// One user's drill-downs: the destinations or services of an interval, ten to a page, with the user's total.
#pragma once

#include "viewer/query/pie_slices.h"
#include "viewer/query/statistics_query.h"

#include <cstdint>
#include <string>

// Whose traffic and which page. Send mode takes the "out" and "inout" rows the user sent, the
// user on the sending side (u_localip, u_lmac); receive mode the "in" and "inout" rows the user
// received, the user on the receiving side (u_remoteip, u_rhost).
struct TUserDetailRequest {
    QString Start;   // "yyyy/mm/dd", both days included
    QString End;
    QString Ip;
    QString Mac;
    TTrafficMode Mode = TTrafficMode::Send;
    int64_t Page = 0;   // page p lists the ranks p*10+1 to p*10+10
};

constexpr int kUserDetailPageRows = 10;

// The page list for n listed rows: "1-10", "11-20", ..., the last item ending at n ("21-25").
// Empty for n = 0.
QStringList PageItems(int64_t rows);

// How many rows a drill-down lists in all (to know its pages), or why it could not tell.
struct TRowCount {
    bool Ok = false;
    std::string Error;
    int64_t Rows = 0;
};

// The user's whole volume and packet count of the interval in the mode: one row of csendlen
// and csendpacket, 0 when the user has no traffic.
class TUserTotalQuery final : public TTrafficViewQuery {
public:
    explicit TUserTotalQuery(TUserDetailRequest request) : request_(std::move(request)) {}
    const TUserDetailRequest& Request() const { return request_; }
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;

private:
    TUserDetailRequest request_;
};

// The rows of one page of a drill-down, largest volume first; the view skips page*10 rows and
// returns at most ten. Count() learns how many rows all pages hold.
class TUserPageQuery : public TTrafficViewQuery {
public:
    explicit TUserPageQuery(TUserDetailRequest request) : request_(std::move(request)) {}
    TTrafficView View() const override;

    TRowCount Count(TTrafficStore& database) const;
    // The view Count reads: the engine counts the groups of every page instead of handing each over.
    TTrafficView CountView() const;
    // The field that labels a row's slice in the pie.
    // How the pie names the rows: as the grid does.
    virtual TSliceNaming PieNaming() const = 0;

    const TUserDetailRequest& Request() const { return request_; }

protected:
    // What the pages list one row for: destinations or services.
    virtual std::vector<TViewKey> Keys() const = 0;

    TUserDetailRequest request_;
};

// The addresses the user sent to (send mode) or that sent to the user (receive mode), both
// under u_remoteip.
class TUserDestsQuery final : public TUserPageQuery {
public:
    using TUserPageQuery::TUserPageQuery;
    std::vector<TStatisticsColumn> Columns() const override;
    TSliceNaming PieNaming() const override { return {QStringLiteral("u_remoteip"), {}, {}}; }

protected:
    std::vector<TViewKey> Keys() const override { return {{TViewField::PeerIp, "u_remoteip"}}; }
};

// The user's services (protocol number and port), labelled TCP/UDP/ICMP with their name; other
// protocols keep empty labels but show their volume.
class TUserServicesQuery final : public TUserPageQuery {
public:
    using TUserPageQuery::TUserPageQuery;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    TSliceNaming PieNaming() const override { return {QStringLiteral("u_sname"), {}, QStringLiteral("u_stype")}; }

protected:
    std::vector<TViewKey> Keys() const override { return {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}}; }
};
