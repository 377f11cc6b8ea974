// The daily summaries' layouts: one row per summary table, the names of every table, and what a step reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The shapes the views group by. Each table holds, per day and direction, the sums of u_sendlen
// and u_sendpacket of the ov_traffic rows with the same key columns; the per-user tables keep only
// the directions in which their first columns are the user (out and inout for the sender, in and
// inout for the receiver).
enum class TSummaryTable {
    Local,           // u_localip, u_lmac: senders (users sending, destinations receiving)
    Remote,          // u_remoteip, u_rhost: receivers
    Service,         // u_type, u_service
    LocalPeer,       // a sending user's destinations: u_localip, u_lmac, u_remoteip
    RemotePeer,      // a receiving user's sources: u_remoteip, u_rhost, u_localip
    LocalService,    // a sending user's services: u_localip, u_lmac, u_type, u_service
    RemoteService,   // a receiving user's services: u_remoteip, u_rhost, u_type, u_service
    Protocol,        // u_type alone, for the protocol pies
    Hour,            // u_hour, the hour of u_firsttime ("00" to "23"), for traffic over a day
};

// u_hour of a row without a first time: no two characters of a time can be this text, and a key
// column cannot be null, so such a row is summed rather than leaving its day to ov_traffic.
inline constexpr const char* kNoHour = "none";

// Which spans a table also sums as a whole: the tables read across all users every week and
// month, the month so far, and the year so far in whole months (a view of a year then reads two
// spans, not twelve months of every port and host); the per-user tables only complete months, so
// that a view of a year reads twelve months of one user rather than every day, while the catch-up
// of the newest days writes their groups once instead of again into the month so far.
enum class TSpanKinds {
    WeeksMonthsAndYears,
    Months,
};

struct TSummaryLayout {
    TSummaryTable Table;
    const char* Name;
    const char* Keys;         // key columns besides u_date and u_dir, comma-separated, in key order
    const char* Directions;   // "" for every direction, else the u_dir values kept ("'out','inout'")
    bool UserFirst;           // the key starts with the user, for one user's pages; else with the day
    TSpanKinds Spans;         // summed as a whole per week, month and year, or per complete month only
};

inline constexpr std::array<TSummaryLayout, 9> kSummaryLayouts{{
    {TSummaryTable::Local, "ov_sum_local", "u_localip, u_lmac", "", false, TSpanKinds::WeeksMonthsAndYears},
    {TSummaryTable::Remote, "ov_sum_remote", "u_remoteip, u_rhost", "", false, TSpanKinds::WeeksMonthsAndYears},
    {TSummaryTable::Service, "ov_sum_service", "u_type, u_service", "", false, TSpanKinds::WeeksMonthsAndYears},
    {TSummaryTable::LocalPeer, "ov_sum_local_peer", "u_localip, u_lmac, u_remoteip", "'out','inout'", true, TSpanKinds::Months},
    {TSummaryTable::RemotePeer, "ov_sum_remote_peer", "u_remoteip, u_rhost, u_localip", "'in','inout'", true, TSpanKinds::Months},
    {TSummaryTable::LocalService, "ov_sum_local_service", "u_localip, u_lmac, u_type, u_service", "'out','inout'", true, TSpanKinds::Months},
    {TSummaryTable::RemoteService, "ov_sum_remote_service", "u_remoteip, u_rhost, u_type, u_service", "'in','inout'", true, TSpanKinds::Months},
    {TSummaryTable::Protocol, "ov_sum_protocol", "u_type", "", false, TSpanKinds::WeeksMonthsAndYears},
    {TSummaryTable::Hour, "ov_sum_hour", "u_hour", "", false, TSpanKinds::WeeksMonthsAndYears},
}};

// The watermark: every ov_traffic row up to it is in the sums, no other (see TSummaryEngine).
inline constexpr const char* kSummaryStateTable = "ov_sum_state";
// Days whose rows up to the watermark the views read from ov_traffic instead of the sums: days
// changed by another writer (until they are summed again) and days the sums cannot hold.
inline constexpr const char* kSummaryStaleTable = "ov_sum_stale";
// The weeks (Monday to Sunday), months and years so far summed as a whole in the span tables (a
// table's name with "_span"), each row keyed by the span's first day (u_date) and last day
// (u_last). A span is summed from the daily sums once every one of its days is complete (the month
// so far also once it holds a week or more, up to the newest day; a year so far from its months
// where each is summed); the rows a catch-up step sums for one of its
// days are added to it as well, and it is dropped when a day of it is changed by another writer or
// found raw. A view of many days reads whole spans where it can and days for the rest.
// Besides a row per direction (u_with_inout 0), a span holds the rows of each mode, 'out' and 'in'
// each summed with 'inout' (u_with_inout 1), which a view of one mode reads instead: one row per
// key rather than two to group.
inline constexpr const char* kSummarySpanListTable = "ov_sum_spans";
// Bump when a table's shape changes: the collector then drops the summaries and builds them again.
inline constexpr int kSummaryVersion = 7;
// A view reads the rows past the watermark from ov_traffic itself; past this many the summaries
// are left alone and the view runs on ov_traffic with its date index, as a database without them does.
inline constexpr int64_t kMostUnsummarizedRows = 200'000;

const TSummaryLayout& SummaryLayout(TSummaryTable table);
// The key columns besides u_date and u_dir, in key order.
std::vector<std::string> KeysOf(const TSummaryLayout& layout);
// The key columns as ov_traffic's expressions (columns of `alias` when given), named as the
// summaries name them: each column itself, but u_hour the first two characters of u_firsttime or
// kNoHour ("t.u_type, coalesce(substr(t.u_firsttime, 1, 2), 'none') as u_hour").
std::string KeySourcesOf(const TSummaryLayout& layout, const std::string& alias = "");
// Grouping columns as the views see them: day, direction, then the keys.
std::vector<std::string> GroupColumnsOf(const TSummaryLayout& layout);
// Positions in GroupColumnsOf in key order: the user's two columns first for the per-user tables
// (their pages look one user up), else the day first (the rankings read whole days).
std::vector<int> PrimaryKeyOrder(const TSummaryLayout& layout);
std::string PrimaryKeyOf(const TSummaryLayout& layout);
std::string SpanTableOf(const TSummaryLayout& layout);
// A span table's key: its first and last day, which rows (u_with_inout) and the grouping columns
// but the day; its columns are those, in this order, and the two sums.
std::vector<std::string> SpanKeyOf(const TSummaryLayout& layout);
// The key as the span table's primary key orders it: the user's two columns first for the
// per-user tables (a view reads one user's months), else as SpanKeyOf.
std::string SpanPrimaryKeyOf(const TSummaryLayout& layout);
// The directions a table keeps; empty for all of them.
std::vector<std::string> KeptDirections(const TSummaryLayout& layout);
// Every table of the summaries: the daily sums, the span sums, the spans, the state, the stale days.
std::vector<std::string> SummaryTableNames();
// The width of a key column's text, that of ov_traffic's column on PostgreSQL (wide enough for
// IPv6 text), so that a value groups the same way in a summary as in ov_traffic.
int KeyColumnWidth(const std::string& column);

std::string Join(const std::vector<std::string>& parts, const char* separator = ", ");

// Where the daily summaries of a database stand.
struct TSummaryStatus {
    bool Present = false;     // the database has them (the collector made them)
    bool Valid = false;       // they still describe ov_traffic: the row at the watermark and the triggers are theirs
    int64_t Covered = 0;      // the watermark: every ov_traffic row up to this row id is accounted for
    int64_t First = 0;        // the smallest and largest row id of ov_traffic, 0 when it is empty
    int64_t Last = 0;
    int64_t StaleDays = 0;    // days read from ov_traffic until they are summed again
    int64_t ListedDays = 0;   // those and the days the sums cannot hold: every day listed in ov_sum_stale
    // Present, valid, and few enough rows past the watermark for a view to add them itself.
    bool Usable() const { return Present && Valid && Last - Covered <= kMostUnsummarizedRows; }
};

// One step of bringing the summaries up to date.
struct TSummaryProgress {
    bool Ok = false;
    std::string Error;
    bool Rebuilt = false;     // they no longer matched the table and were emptied to be built again
    bool Elsewhere = false;   // another collector of the database keeps them: nothing to do here
    int64_t RowsAdded = 0;
    bool SummedInServer = false;  // the rows added were summed by the server's own statements
    bool FlushesWentOn = false;   // the step held the flushes off only to read how far they had committed
    int64_t Covered = 0;
    int64_t First = 0;
    int64_t Last = 0;
    std::string Day;              // u_date of the row at the watermark
    std::string DaySummedAgain;   // a day changed by another writer, summed again in this step
    int64_t StaleDays = 0;        // days still waiting to be summed again after this step
    std::string SpanSummed;       // "first to last of table": a week or month summed in this step
    bool SpansPending = false;    // a complete week or month is still to be summed
    int64_t DaysListed = 0;       // days listed in this step because the summaries may not hold them
                                  // (a change to the schema that could have passed the triggers by)
    std::string DayVerified;      // a day whose sums were checked against ov_traffic in this step
    bool DayDiffered = false;     // ... and found different: listed to be summed again
    // Nothing left to do: every row summed, no day to sum again, every complete week and month summed.
    bool Complete() const { return Ok && (Elsewhere || (Covered >= Last && StaleDays == 0 && !SpansPending)); }
    // How far the watermark has come through the table, 0 to 100.
    double Percent() const;
};

// A week or a month of a span table, by its first and last day.
struct TSummarySpan {
    std::string First;
    std::string Last;
    bool operator==(const TSummarySpan&) const = default;
};

// The spans that answer a view of the days from First to Last, in day order.
struct TSummarySpans {
    std::string First;
    std::string Last;
    std::vector<TSummarySpan> Spans;
};
