// A statistics view described as data: what it groups ov_traffic's rows by, what it sums and which rows it keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which side of the traffic a view reads: what users sent ("out" and "inout" rows) or what they
// received ("in" and "inout" rows). An "inout" row counts in both.
enum class TTrafficMode { Send, Receive };

// The columns a view groups by or filters on, named by their part in the view's mode. Sending,
// the user is the row's local side (u_localip, u_lmac) and the peer its remote side (u_remoteip,
// u_rhost); receiving, the other way round: the user is u_remoteip, u_rhost.
enum class TViewField {
    UserIp,
    UserMac,
    PeerIp,
    PeerMac,
    Type,      // u_type, the protocol number
    Service,   // u_service, the port or ICMP key
    Day,       // u_date
    Hour,      // the first two characters of u_firsttime
};

// A column of the view's rows: a grouping field under the name the view gives it.
struct TViewKey {
    TViewField Field;
    std::string Name;
};

// The sums a view takes, each under the name the view gives it.
enum class TViewMeasure { Bytes, Packets };   // sum(u_sendlen), sum(u_sendpacket)
struct TViewSum {
    TViewMeasure Measure;
    std::string Name;
};

enum class TViewOrder {
    SumThenKeys,   // the first sum, largest first, then the keys in their order
    Keys,          // the keys in their order
};

// The user whose traffic a view keeps: the UserIp and UserMac of the mode.
struct TViewUser {
    std::string Ip;
    std::string Mac;
};

// One view: its rows are the groups of the kept rows of ov_traffic by the keys, in the order
// asked, paged by Limit and Offset; without keys, one row of sums over every kept row (null sums
// when no row is kept). Texts compare byte by byte on every engine; a null key is a group of
// its own and sorts before every text.
struct TTrafficView {
    std::vector<TViewKey> Keys;
    std::vector<TViewSum> Sums;
    // The directions of the mode; none: every row (then no key or filter may name the user or
    // the peer, which only a mode defines).
    std::optional<TTrafficMode> Mode;
    bool LanOnly = false;                // only "inout" rows (between two local hosts)
    std::string First;                   // u_date from First to Last, both included
    std::string Last;
    std::optional<TViewUser> User;
    std::optional<std::string> Hour;     // only rows whose u_firsttime starts with this text
    TViewOrder Order = TViewOrder::SumThenKeys;
    std::optional<int64_t> Limit;        // at most this many rows, after skipping Offset
    int64_t Offset = 0;
    // One row, one column ("count"): how many groups the view has, whatever its order and paging.
    bool CountGroups = false;
};

// The ov_traffic column of a user or peer field in the mode, and of the other fields ("" for Hour,
// which is part of u_firsttime).
const char* ColumnOf(TViewField field, std::optional<TTrafficMode> mode);
// Why the view cannot be read (a field that needs a mode without one, a negative page, no sum
// and no key), or empty.
std::string ViewProblem(const TTrafficView& view);
