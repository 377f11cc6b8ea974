// Views a test reads through a traffic store as the viewer would, without a query class.
#pragma once

#include "storage/traffic_store.h"

#include <optional>
#include <string>

// Every day a view can name.
inline constexpr const char* kFirstDay = "0000/00/00";
inline constexpr const char* kLastDay = "9999/99/99";

// The senders of every day: one row per (u_localip, u_lmac) of the "out" and "inout" rows, with
// their sums, largest first.
inline TTrafficView EverySender()
{
    TTrafficView view;
    view.Keys = {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    view.Mode = TTrafficMode::Send;
    view.First = kFirstDay;
    view.Last = kLastDay;
    return view;
}

// How many senders the store reads, or nothing when it cannot read them.
inline std::optional<std::size_t> SenderCount(TTrafficStore& store)
{
    const TQueryResult rows = store.ReadView(EverySender());
    if (!rows.Ok) return std::nullopt;
    return rows.Rows.size();
}
