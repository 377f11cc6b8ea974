// The Top User, Top Service and Top Dest rankings: their views and calculated fields.
#include "viewer/rankings/top_queries.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The calculated name field of Top User and Top Dest. PieNaming of both classes spells "lhost"
// out, so the two must stay equal.
const QString kLocalHostName = QStringLiteral("lhost");

// Every ranking: the range and mode of the request, its count of rows, largest first.
TTrafficView Ranking(const TTopRequest& request, std::vector<TViewKey> keys)
{
    // Limit carries the request's count, which cuts the view to the first N rows. Range and mode
    // come straight from the request.
    TTrafficView view;
    view.Keys = std::move(keys);
    view.Sums = VolumeSums();
    view.Mode = request.Mode;
    view.First = ViewText(request.Start);
    view.Last = ViewText(request.End);
    view.Limit = request.Count;
    return view;
}

}

std::optional<int> TopCount(const QString& text)
{
    // Allows one to ten plain digits, with no sign or spaces. Ten digits can go past an int, so
    // the range is checked after reading: "0" and "2147483648" are refused, and "0010" gives 10.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const qlonglong count = text.toLongLong();
    if (count < 1 || count > 2147483647) return std::nullopt;
    return static_cast<int>(count);
}

TTrafficView TTopUserQuery::View() const
{
    // The keys name the grouped columns u_localip and u_lmac, which Columns and CalcFields read by
    // those names.
    return Ranking(request_, {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}});
}

std::vector<TStatisticsColumn> TTopUserQuery::Columns() const
{
    return {{QStringLiteral("u_localip"), kAddressColumnWidth, QStringLiteral("IP")},
            {QStringLiteral("u_lmac"), 20, QStringLiteral("MAC")},
            {kLocalHostName, 20, QCoreApplication::translate("TopQueries", "電腦名稱")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TTopUserQuery::CalculatedFields() const
{
    return {kLocalHostName};
}

void TTopUserQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // The host name is looked up from the row's address and MAC, and stored in the calculated
    // field that the third column shows.
    row.Set(kLocalHostName, run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac"))));
}

TTrafficView TTopServiceQuery::View() const
{
    return Ranking(request_, {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}});
}

std::vector<TStatisticsColumn> TTopServiceQuery::Columns() const
{
    // The visible type and name are the calculated fields. The raw u_type and u_service the view
    // groups by are not shown.
    return {{QStringLiteral("u_stype"), 5, QStringLiteral("TYPE")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("TopQueries", "服務名稱")},
            VolumeColumn(16),
            PacketColumn(15)};
}

QStringList TTopServiceQuery::CalculatedFields() const
{
    return {QStringLiteral("u_stype"), QStringLiteral("u_sname")};
}

void TTopServiceQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // One lookup from the raw protocol and service gives both labels, which are then stored in the
    // two calculated fields.
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(QStringLiteral("u_stype"), label.Type);
    row.Set(QStringLiteral("u_sname"), label.Name);
}

TTrafficView TTopDestQuery::View() const
{
    return Ranking(request_, {{TViewField::PeerIp, "u_remoteip"}, {TViewField::PeerMac, "u_rmac"}});
}

std::vector<TStatisticsColumn> TTopDestQuery::Columns() const
{
    // Reuses the lhost field for the remote side's name, under its own column title.
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("TopQueries", "目地IP")},
            {kLocalHostName, 20, QStringLiteral("Domain Name")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TTopDestQuery::CalculatedFields() const
{
    return {kLocalHostName};
}

void TTopDestQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // Only hosts registered in ov_localip have a name; other destinations stay empty.
    row.Set(kLocalHostName, run.Hosts.Name(row.Text(QStringLiteral("u_remoteip")), row.Text(QStringLiteral("u_rmac"))));
}
