// What crosses the store's interface: the rows written and read, the results, the options.
#pragma once

#include "capture/traffic_info.h"
#include "storage/summaries/summary_layouts.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One aggregation record as the minute flush hands it over.
struct TTrafficRow {
    double FlushTime = 0.0;     // date-time (days since 1899-12-30, local); u_date is its date
    TTrafficInfo Record;        // from capture/traffic_info.h; times from FirstSeen/LastSeen
    std::string Direction;      // "in", "out" or "inout" -> u_dir
};

struct TStoreResult {
    bool Ok = false;
    std::string Error;
    bool Busy = false;          // failed only because another connection holds a lock: worth waiting
    bool AlreadyStored = false; // a flush found stored by an earlier try whose commit's reply was lost
};

// A flush's identity: the writer that made it (a random name, one per writer) and its number
// there, counting from 1. The flush's own transaction records it in ov_flushes before anything
// else, and only when the writer's recorded number is lower: a flush tried again after its commit
// was lost on the way back (the server went away between committing and saying so) is then found
// stored and not written twice, and a try that overlaps an earlier one still committing waits for it.
struct TFlushIdentity {
    std::string Writer;
    int64_t Number = 0;
};

// Rows of a statement that reads, or the reason it failed.
template <typename TRow>
struct TStoreRows {
    bool Ok = false;
    std::string Error;
    std::vector<TRow> Rows;
};

struct TDeleteResult {
    bool Ok = false;
    std::string Error;
    int64_t RowsDeleted = 0;
    std::vector<std::pair<std::string, int64_t>> RowsPerDay;   // u_date and its rows deleted, oldest first
    // Several collectors share the database and another one purges now: nothing was deleted here.
    bool Elsewhere = false;
};

// One ov_traffic row in its stored forms. The volume and packet columns are read as 64-bit.
struct TStoredTrafficRow {
    std::string u_date;
    std::string u_localip;
    std::string u_remoteip;
    std::string u_type;
    std::string u_service;
    int64_t u_sendlen = 0;
    int64_t u_sendpacket = 0;
    int64_t u_reclen = 0;
    int64_t u_recpacket = 0;
    std::string u_firsttime;
    std::string u_lasttime;
    std::string u_inside;
    std::string u_lmac;
    std::string u_rhost;
    std::string u_dir;
};

// One ov_localip row.
struct TLocalHostRow {
    int64_t u_lid = 0;
    std::string u_lip;
    std::string u_lmac;
    std::string u_lhost;
};

// ov_service's rows, when its u_service compares as text (then a lookup of every name at once
// gives what a lookup by number gives): the first name of each number, in the table's order.
struct TServiceNameRows {
    bool Ok = false;
    std::string Error;
    bool KeysAreText = false;
    std::vector<std::pair<QString, QString>> Rows;   // u_service, u_sname
};

// Rows read: column names and one value list per row (texts as QString, whole numbers as 64-bit).
struct TQueryResult {
    bool Ok = false;
    std::string Error;
    QStringList Columns;
    std::vector<QVariantList> Rows;

    // Index of a column by name, or -1.
    int ColumnIndex(const QString& name) const { return Columns.indexOf(name); }
};

// Why a reader cannot use a database file, told before the engine is asked (a server has none).
struct TFileProblem {
    enum class TKind {
        Missing,          // no such file
        Unreadable,       // Detail: the cause
        Folder,           // the path names a folder
        Empty,            // no bytes, so no tables
        NotADatabase,     // not an SQLite file
        FolderClosed,     // Detail: the folder on the way this user may not enter
    };
    TKind Kind = TKind::Missing;
    std::string Detail;
};

// How long a connection waits for another connection's lock before a statement fails with
// "database is locked": the same for the collector's statements and the viewer's queries.
inline constexpr std::chrono::milliseconds kDatabaseLockWait{5000};

enum class TStoreMode {
    Collector,   // read-write: WAL, creates what is missing of the tables and the date index
    Viewer,      // read-only: never writes, never creates, not even the file
};

class TCollectorLock;
class TTrafficStore;

struct TStoreOptions {
    TStoreMode Mode = TStoreMode::Collector;
    // How long a statement waits for another connection's lock before it fails with
    // "database is locked". Readers never block the collector's writes in WAL mode; this covers
    // the short moments where two writers (or a checkpoint) meet.
    std::chrono::milliseconds BusyTimeout = kDatabaseLockWait;
    // The most pages the file may grow to (0: no limit beyond the file system's). Lets a test
    // fill a database the way a full disk would.
    int64_t MaxPageCount = 0;
    // Pages the connection keeps in memory, in KiB (0: SQLite's default of 2 MB). Building the
    // summaries of a large file adds to seven b-trees at once and wants them in memory.
    int64_t CacheKibibytes = 0;
    // Viewer: read a view through the daily summaries when they are up to date. Off, every view
    // runs on ov_traffic.
    bool UseSummaries = true;
    // Collector on a file: the lock that makes it the file's only collector, taken after the
    // read-only checks and before the first change (WAL mode, new tables). Null: no lock is taken
    // (tests, benchmarks, the summaries' build, which works beside a running collector).
    TCollectorLock* Lock = nullptr;
    // Collector: a caller's own check of the database, run after the lock and before the first
    // change, with the connection open; a non-empty text refuses the database with that text.
    std::function<std::string(TTrafficStore&)> CheckBeforeChanges = {};
};
