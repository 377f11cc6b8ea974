// The date-and-time destination analysis: one user's counterparts in one hour of one day.
#include "viewer/user/user_time_dest_query.h"

#include <QCoreApplication>

TTrafficView TUserTimeDestQuery::View() const
{
    TTrafficView view;
    // Grouped by peer, protocol and service, so one peer reached through two services shows as two
    // rows.
    view.Keys = {{TViewField::PeerIp, "u_remoteip"}, {TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    view.Sums = VolumeSums();
    view.Mode = request_.Mode;
    view.LanOnly = request_.LanOnly;
    // First and Last are the same day, so the view covers that one date only.
    view.First = view.Last = ViewText(request_.Date);
    view.User = TViewUser{ViewText(request_.Ip), ViewText(request_.Mac)};
    // The hour is only set when given. An empty hour leaves it unset, and the view then takes the
    // whole day.
    if (!request_.Hour.isEmpty()) view.Hour = ViewText(request_.Hour);
    return view;
}

std::vector<TStatisticsColumn> TUserTimeDestQuery::Columns() const
{
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("UserQueries", "目地IP")},
            {QStringLiteral("u_stype"), 6, QStringLiteral("TYPE")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("UserQueries", "服務名稱")},
            VolumeColumn(16),
            PacketColumn(16)};
}

QStringList TUserTimeDestQuery::CalculatedFields() const
{
    return {QStringLiteral("u_stype"), QStringLiteral("u_sname")};
}

void TUserTimeDestQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // The protocol and service codes become the TYPE and service-name labels, as in
    // TUserServicesQuery.
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(QStringLiteral("u_stype"), label.Type);
    row.Set(QStringLiteral("u_sname"), label.Name);
}
