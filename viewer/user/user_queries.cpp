// Every user's traffic over an interval (QueryUsers); the pie's protocol rows are in viewer/query.
#include "viewer/user/user_queries.h"

#include <QCoreApplication>

namespace {

// Filled by CalcFields, not by the view; the name is looked up after the rows are read.
const QString kHostField = QStringLiteral("lhost");

}

TTrafficView TUsersQuery::View() const
{
    TTrafficView view;
    // Grouping by both the address and the hardware address means one address seen with two
    // hardware addresses gives two rows.
    view.Keys = {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}};
    view.Sums = VolumeSums();
    // The mode chooses which rows are summed, as the header describes. The key names stay
    // u_localip and u_lmac in both modes.
    view.Mode = request_.Mode;
    view.First = ViewText(request_.Start);
    view.Last = ViewText(request_.End);
    return view;
}

std::vector<TStatisticsColumn> TUsersQuery::Columns() const
{
    return {{QStringLiteral("u_localip"), kAddressColumnWidth, QStringLiteral("IP")},
            {QStringLiteral("u_lmac"), 20, QStringLiteral("MAC")},
            {kHostField, 20, QCoreApplication::translate("UserQueries", "電腦名稱")},
            VolumeColumn(15),
            PacketColumn(16)};
}

QStringList TUsersQuery::CalculatedFields() const
{
    return {kHostField};
}

void TUsersQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // The name comes from the run's host table, keyed by the address and hardware address this row
    // shows.
    const QString name = run.Hosts.Name(row.Text(QStringLiteral("u_localip")), row.Text(QStringLiteral("u_lmac")));
    row.Set(kHostField, name);
}
