// Daily sums of ov_traffic that let a view of many days read thousands of rows instead of millions.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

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
};

struct TSummaryLayout {
    TSummaryTable Table;
    const char* Name;
    const char* Keys;         // key columns besides u_date and u_dir, comma-separated, in key order
    const char* Directions;   // "" for every direction, else the u_dir values kept ("'out','inout'")
    bool UserFirst;           // the key starts with the user, for one user's pages; else with the day
    bool Spans;               // also summed per week and per month (tables read across all users)
};

inline constexpr std::array<TSummaryLayout, 8> kSummaryLayouts{{
    {TSummaryTable::Local, "ov_sum_local", "u_localip, u_lmac", "", false, true},
    {TSummaryTable::Remote, "ov_sum_remote", "u_remoteip, u_rhost", "", false, true},
    {TSummaryTable::Service, "ov_sum_service", "u_type, u_service", "", false, true},
    {TSummaryTable::LocalPeer, "ov_sum_local_peer", "u_localip, u_lmac, u_remoteip", "'out','inout'", true, false},
    {TSummaryTable::RemotePeer, "ov_sum_remote_peer", "u_remoteip, u_rhost, u_localip", "'in','inout'", true, false},
    {TSummaryTable::LocalService, "ov_sum_local_service", "u_localip, u_lmac, u_type, u_service", "'out','inout'", true, false},
    {TSummaryTable::RemoteService, "ov_sum_remote_service", "u_remoteip, u_rhost, u_type, u_service", "'in','inout'", true, false},
    {TSummaryTable::Protocol, "ov_sum_protocol", "u_type", "", false, true},
}};

inline constexpr const char* kSummaryStateTable = "ov_sum_state";
// Days whose rows up to the watermark the views read from ov_traffic instead of the sums: days
// changed by another writer (until they are summed again) and days the sums cannot hold.
inline constexpr const char* kSummaryStaleTable = "ov_sum_stale";
// The weeks (Monday to Sunday) and months summed as a whole in the span tables (a table's name
// with "_span"), each row keyed by the span's first day (u_date) and last day (u_last). A span is
// summed from the daily sums once every one of its days is complete (the month so far also once
// it holds a week or more, up to the newest day); the rows a catch-up step sums for one of its
// days are added to it as well, and it is dropped when a day of it is changed by another writer or
// found raw. A view of many days reads whole spans where it can and days for the rest.
// Besides a row per direction (u_with_inout 0), a span holds the rows of each mode, 'out' and 'in'
// each summed with 'inout' (u_with_inout 1), which a view of one mode reads instead: one row per
// key rather than two to group.
inline constexpr const char* kSummarySpanListTable = "ov_sum_spans";
// Bump when a table's shape changes: the collector then drops the summaries and builds them again.
inline constexpr int kSummaryVersion = 4;
// A view reads the rows past the watermark from ov_traffic itself; past this many the summaries
// are left alone and the view runs on ov_traffic with its date index, as a file without them does.
inline constexpr int64_t kMostUnsummarizedRows = 200'000;

const TSummaryLayout& SummaryLayout(TSummaryTable table);

// Where the daily summaries of a file stand.
struct TSummaryStatus {
    bool Present = false;     // the file has them (the collector made them)
    bool Valid = false;       // they still describe ov_traffic: the row at the watermark and the triggers are theirs
    int64_t Covered = 0;      // the watermark: every ov_traffic row up to this rowid is accounted for
    int64_t First = 0;        // the smallest and largest rowid of ov_traffic, 0 when it is empty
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
    int64_t RowsAdded = 0;
    int64_t Covered = 0;
    int64_t First = 0;
    int64_t Last = 0;
    std::string Day;          // u_date of the row at the watermark
    std::string DaySummedAgain;   // a day changed by another writer, summed again in this step
    int64_t StaleDays = 0;        // days still waiting to be summed again after this step
    std::string SpanSummed;       // "first to last of table": a week or month summed in this step
    bool SpansPending = false;    // a complete week or month is still to be summed
    // Nothing left to do: every row summed, no day to sum again, every complete week and month summed.
    bool Complete() const { return Ok && Covered >= Last && StaleDays == 0 && !SpansPending; }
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

// A statement read through a summary table, or why it may not be.
struct TSummaryRewrite {
    std::optional<QString> Statement;
    QString Refusal;   // empty when Statement is set
};

// The statement with its ov_traffic replaced by the table's sums for the days they hold and by
// ov_traffic's own rows for the rest (rows past the watermark, stale days), in one statement and
// so from one snapshot of the file. Refused unless the statement reads ov_traffic exactly once,
// sums only u_sendlen and u_sendpacket with no other aggregate over its rows, uses no column the
// table lacks, restricts u_date, and asks only for directions the table keeps.
// Without listed days (a file no other writer touched, the usual case) or rows past the watermark
// (the collector has caught up), the parts that read them are left out: the same status must have
// found them absent in the statement's read transaction.
// With spans (from TTrafficSummaries::SpansWithin, for the values of the statement's
// SummaryDateParameters), those are read from the table's span sums and only the days around them
// from its daily sums.
struct TSummaryReading {
    bool ListedDays = true;                 // ov_sum_stale lists days
    bool RowsPast = true;                   // ov_traffic has rows past the watermark
    const TSummarySpans* Spans = nullptr;
};
TSummaryRewrite ReadThroughSummary(const QString& statement, TSummaryTable table, const TSummaryReading& reading = {});

// The parameters of the statement's "u_date between :first and :last", when that is the only use
// of u_date where it reads ov_traffic: a statement that spans may answer.
std::optional<std::pair<QString, QString>> SummaryDateParameters(const QString& statement);

// The summaries of one open file, on the connection's raw SQLite handle. The state lives in the
// file (the tables, the watermark row, the stale days and the triggers on ov_traffic), so an
// object is cheap and holds nothing between calls.
//
// What they guarantee: for every day not listed in ov_sum_stale, the summary tables hold exactly
// the sums of the ov_traffic rows up to the watermark. Triggers on ov_traffic list the day of any
// row up to the watermark that another writer inserts, deletes or updates; the collector's own
// purge trims the sums in its transaction instead. A file rewritten under them (VACUUM without the
// date index renumbers rows) or whose triggers were dropped or changed is found by the row at the
// watermark or the triggers' text, and everything is built again.
class TTrafficSummaries {
public:
    explicit TTrafficSummaries(sqlite3* database) : database_(database) {}

    // Collector: makes the tables and triggers of this version, dropping those of another one;
    // runs in its own write transaction, and does nothing when they are there.
    bool Ensure(std::string& error);
    // Where they stand; reads only. Call inside a read transaction to pair it with a statement.
    std::optional<TSummaryStatus> Status(std::string& error);
    // The table's summed spans that cover most of the days from first to last (compared as texts, as the
    // views compare u_date): months first, then weeks in what they leave, none with a listed day.
    // Call in the same read transaction as Status and the statement.
    std::optional<TSummarySpans> SpansWithin(TSummaryTable table, const std::string& first, const std::string& last, std::string& error);

    // Collector: one step of at most mostRows rows past the watermark, or, once every row is
    // summed, one stale day summed again, or, once none is left, one complete week or month
    // summed as a span. Short transactions of its own. With wholeDays a step
    // reads from mostRows to twice as many rows, up to the end of a day, so that a build from
    // nothing writes each day's groups once.
    TSummaryProgress Step(int64_t mostRows, bool wholeDays = false);

    // The purge's parts, inside its write transaction: the watermark checked (summaries that no
    // longer match are emptied) before rows are deleted, then the deleted days trimmed from the
    // sums, and a watermark whose row was deleted stepped back to the newest row below it.
    std::optional<int64_t> BeforePurge(std::string& error);
    bool AfterPurge(const std::string& cutoffDate, int64_t covered, std::string& error);

private:
    sqlite3* database_;
};
