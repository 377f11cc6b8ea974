// A statistics view described as data: the columns of its fields and the checks of a description.
#include "storage/views/traffic_view.h"

const char* ColumnOf(TViewField field, std::optional<TTrafficMode> mode)
{
    // A view without a mode takes the sending columns here. ViewProblem refuses modeless views
    // that name a user or a peer key or a user, so this choice only reaches callers that skip that
    // check.
    const bool sending = mode != TTrafficMode::Receive;
    switch (field) {
    case TViewField::UserIp: return sending ? "u_localip" : "u_remoteip";
    case TViewField::UserMac: return sending ? "u_lmac" : "u_rhost";
    case TViewField::PeerIp: return sending ? "u_remoteip" : "u_localip";
    case TViewField::PeerMac: return sending ? "u_rhost" : "u_lmac";
    case TViewField::Type: return "u_type";
    case TViewField::Service: return "u_service";
    case TViewField::Day: return "u_date";
    case TViewField::Hour: return "";
    }
    return "";
}

namespace {

bool NeedsMode(TViewField field)
{
    return field == TViewField::UserIp || field == TViewField::UserMac || field == TViewField::PeerIp || field == TViewField::PeerMac;
}

}

std::string ViewProblem(const TTrafficView& view)
{
    // With no key, no sum and no count, the statement would select no column at all.
    if (view.Keys.empty() && view.Sums.empty() && !view.CountGroups) return "the view reads nothing";
    if (!view.Mode) {
        if (view.User) return "a view without a mode has no user";
        for (const TViewKey& key : view.Keys)
            if (NeedsMode(key.Field)) return "a view without a mode has no user or peer to group by";
    }
    if (view.Offset < 0 || (view.Limit && *view.Limit < 0)) return "a view's page cannot be negative";
    // Sum ordering is refused only when keys exist and there is neither a sum nor a count. A
    // keyless view is one row and needs no order.
    if (view.Order == TViewOrder::SumThenKeys && view.Sums.empty() && !view.Keys.empty() && !view.CountGroups)
        return "a view ordered by its sum takes none";
    return {};
}
