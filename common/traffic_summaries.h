// Daily sums of ov_traffic that let a view of many days read thousands of rows instead of millions.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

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
};

struct TSummaryLayout {
    TSummaryTable Table;
    const char* Name;
    const char* Keys;         // key columns besides u_date and u_dir, comma-separated, in key order
    const char* Directions;   // "" for every direction, else the u_dir values kept ("'out','inout'")
    bool UserFirst;           // the key starts with the user, for one user's pages; else with the day
};

inline constexpr std::array<TSummaryLayout, 7> kSummaryLayouts{{
    {TSummaryTable::Local, "ov_sum_local", "u_localip, u_lmac", "", false},
    {TSummaryTable::Remote, "ov_sum_remote", "u_remoteip, u_rhost", "", false},
    {TSummaryTable::Service, "ov_sum_service", "u_type, u_service", "", false},
    {TSummaryTable::LocalPeer, "ov_sum_local_peer", "u_localip, u_lmac, u_remoteip", "'out','inout'", true},
    {TSummaryTable::RemotePeer, "ov_sum_remote_peer", "u_remoteip, u_rhost, u_localip", "'in','inout'", true},
    {TSummaryTable::LocalService, "ov_sum_local_service", "u_localip, u_lmac, u_type, u_service", "'out','inout'", true},
    {TSummaryTable::RemoteService, "ov_sum_remote_service", "u_remoteip, u_rhost, u_type, u_service", "'in','inout'", true},
}};

inline constexpr const char* kSummaryStateTable = "ov_sum_state";
// Bump when a table's shape changes: the collector then drops the summaries and builds them again.
inline constexpr int kSummaryVersion = 1;
// A view reads the rows past the watermark from ov_traffic itself; past this many the summaries
// are left alone and the view runs on ov_traffic with its date index, as a file without them does.
inline constexpr int64_t kMostUnsummarizedRows = 200'000;

const TSummaryLayout& SummaryLayout(TSummaryTable table);

// The statements that create the summary tables, their indexes and the state row (watermark 0).
QStringList SummaryCreateStatements();
QStringList SummaryDropStatements();

// Adds the ov_traffic rows with :from < rowid <= :to to one summary table.
QString SummaryAddStatement(const TSummaryLayout& layout);
// Removes the days up to :date1 from one summary table.
QString SummaryDeleteStatement(const TSummaryLayout& layout);

// An expression over one ov_traffic row that changes when the row at a rowid is another row: every
// column, quoted. The watermark keeps it for the row it stands at.
QString RowFingerprintExpression();

// The statement with its ov_traffic replaced by the table's sums for the rows up to the watermark
// and the rows past it taken from ov_traffic, in one statement and so from one snapshot of the
// file. Nothing when the statement does not read ov_traffic exactly once.
std::optional<QString> ReadThroughSummary(const QString& statement, TSummaryTable table);
