// Small statistics queries over the fixture database, for the tests of the query base and the model.
#pragma once

#include "viewer/query/statistics_query.h"

// Senders of one date range with their host names: a field read (address), a calculated
// text field (host name) and the volume fields.
class TSendersQuery final : public TTrafficViewQuery {
public:
    TSendersQuery(QString from, QString to) : from_(std::move(from)), to_(std::move(to)) {}

    TTrafficView View() const override
    {
        TTrafficView view;
        view.Keys = {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}};
        view.Sums = VolumeSums();
        view.Mode = TTrafficMode::Send;
        view.First = ViewText(from_);
        view.Last = ViewText(to_);
        return view;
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
class TTotalQuery final : public TTrafficViewQuery {
public:
    explicit TTotalQuery(QString date) : date_(std::move(date)) {}
    TTrafficView View() const override
    {
        TTrafficView view;
        view.Sums = VolumeSums();
        view.First = view.Last = ViewText(date_);
        return view;
    }
    std::vector<TStatisticsColumn> Columns() const override { return {VolumeColumn(15), PacketColumn(16)}; }

private:
    QString date_;
};
