// Small statistics queries over the fixture database, for the tests of the query base and the model.
#pragma once

#include "viewer/query/statistics_query.h"

// Senders of one date range with their host names: a statement field (address), a calculated
// text field (host name) and the volume fields.
class TSendersQuery final : public TStatisticsQuery {
public:
    TSendersQuery(QString from, QString to) : from_(std::move(from)), to_(std::move(to)) {}

    QString Statement() const override
    {
        return QStringLiteral("select u_localip, u_lmac, sum(u_sendlen) as sendlen, sum(u_sendpacket) as sendpacket "
                              "from ov_traffic where u_date between :from and :to group by u_localip, u_lmac "
                              "order by sum(u_sendlen) desc");
    }
    std::vector<TQueryParameter> Parameters() const override
    {
        return {{QStringLiteral(":from"), from_}, {QStringLiteral(":to"), to_}};
    }
    std::vector<TStatisticsColumn> Columns() const override
    {
        return {{QStringLiteral("u_localip"), 20, QStringLiteral("IP")},
                {QStringLiteral("lhost"), 20, QStringLiteral("電腦名稱")},
                VolumeColumn(15),
                PacketColumn(16)};
    }
    QStringList CalculatedFields() const override { return {QStringLiteral("lhost")}; }
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override
    {
        row.Set(QStringLiteral("lhost"), run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac"))));
    }

private:
    QString from_;
    QString to_;
};

// A total over a date range: one row even when nothing matches.
class TTotalQuery final : public TStatisticsQuery {
public:
    explicit TTotalQuery(QString date) : date_(std::move(date)) {}
    QString Statement() const override
    {
        return QStringLiteral("select sum(u_sendlen) as sendlen, sum(u_sendpacket) as sendpacket from ov_traffic where u_date = :d");
    }
    std::vector<TQueryParameter> Parameters() const override { return {{QStringLiteral(":d"), date_}}; }
    std::vector<TStatisticsColumn> Columns() const override { return {VolumeColumn(15), PacketColumn(16)}; }

private:
    QString date_;
};
