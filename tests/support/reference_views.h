// The statements the statistics windows have always run on ov_traffic, written from a view's
// description as plainly as they were: the reference that every way of reading a view must match.
#pragma once

#include "storage/traffic_store.h"

#include <string>
#include <vector>

namespace reference_views {

// The ov_traffic column of a field, as the windows' statements named it in each mode.
inline std::string Column(TViewField field, bool receiving)
{
    switch (field) {
    case TViewField::UserIp: return receiving ? "u_remoteip" : "u_localip";
    case TViewField::UserMac: return receiving ? "u_rhost" : "u_lmac";
    case TViewField::PeerIp: return receiving ? "u_localip" : "u_remoteip";
    case TViewField::PeerMac: return receiving ? "u_lmac" : "u_rhost";
    case TViewField::Type: return "u_type";
    case TViewField::Service: return "u_service";
    case TViewField::Day: return "u_date";
    case TViewField::Hour: return "substr(u_firsttime, 1, 2)";
    }
    return {};
}

// A LIKE pattern that matches the text itself at the start of a value.
inline std::string StartsWith(const std::string& text)
{
    std::string pattern;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

} // namespace reference_views

// The view's statement in the windows' old form: "where" on the mode's directions, the dates,
// the user and the hour (LIKE with an escape); "group by" the keys; sums descending, then the
// keys; "limit ... offset". Nulls sort first among keys and last among sums, as SQLite orders them.
inline TBoundSql ReferenceStatement(const TTrafficView& view)
{
    using namespace reference_views;
    const bool receiving = view.Mode == TTrafficMode::Receive;
    TBoundSql bound;
    const auto value = [&bound](std::variant<std::string, int64_t> v) {
        bound.Values.push_back(std::move(v));
        return "?" + std::to_string(bound.Values.size());
    };
    std::vector<std::string> keys;
    std::string columns;
    for (const TViewKey& key : view.Keys) {
        keys.push_back(Column(key.Field, receiving));
        columns += (columns.empty() ? "" : ", ") + keys.back() + " as " + key.Name;
    }
    for (const TViewSum& sum : view.Sums)
        columns += (columns.empty() ? "" : ", ") + std::string(sum.Measure == TViewMeasure::Bytes ? "sum(u_sendlen)" : "sum(u_sendpacket)") +
                   " as " + sum.Name;
    std::string where = " where u_date between " + value(view.First) + " and " + value(view.Last);
    if (view.LanOnly) where += " and u_dir = 'inout'";
    else if (view.Mode) where += receiving ? " and (u_dir = 'in' or u_dir = 'inout')" : " and (u_dir = 'out' or u_dir = 'inout')";
    if (view.User) {
        where += " and " + Column(TViewField::UserIp, receiving) + " = " + value(view.User->Ip);
        where += " and " + Column(TViewField::UserMac, receiving) + " = " + value(view.User->Mac);
    }
    if (view.Hour) where += " and u_firsttime like " + value(StartsWith(*view.Hour)) + " escape '\\'";
    std::string statement = "select " + columns + " from ov_traffic" + where;
    std::string groups, order;
    for (const std::string& key : keys) {
        groups += (groups.empty() ? "" : ", ") + key;
        order += ", " + key + " is not null, " + key;
    }
    if (!groups.empty()) statement += " group by " + groups;
    if (view.CountGroups) return {"select count(*) as counted from (" + statement + ") as groups_counted", bound.Values};
    if (view.Order == TViewOrder::SumThenKeys && !view.Sums.empty()) {
        const std::string first = view.Sums.front().Measure == TViewMeasure::Bytes ? "sum(u_sendlen)" : "sum(u_sendpacket)";
        order = ", " + first + " is null, " + first + " desc" + order;
    }
    if (!order.empty() && !keys.empty()) statement += " order by " + order.substr(2);
    if (view.Limit) statement += " limit " + value(*view.Limit) + " offset " + value(view.Offset);
    bound.Sql = statement;
    return bound;
}
