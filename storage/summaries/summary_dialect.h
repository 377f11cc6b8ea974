// What the summaries do differently on each engine: their triggers, how their state is read, and
// how a transaction that writes them takes its locks.
#pragma once

#include "storage/sql/sql_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The summaries' state as the database holds it now, read in the caller's transaction.
struct TSummaryFacts {
    bool TablesPresent = false;    // every summary table is there
    int64_t StateRows = 0;         // rows of the state table (one when sound)
    bool CoveredIsInteger = false;
    int64_t Version = 0;
    int64_t Covered = 0;
    std::string Fingerprint;       // of the row the watermark was set on, as recorded then
    std::optional<std::string> RowAtWatermark;   // the fingerprint of the row at the watermark now
    bool AnySums = false;          // a summary table holds rows
    int64_t First = 0;             // smallest and largest row id of ov_traffic, 0 when it is empty
    int64_t Last = 0;
    int64_t StaleDays = 0;
    int64_t ListedDays = 0;
    bool TriggersIntact = false;   // every trigger there, in force and as the summaries made it
    std::string Schema;            // the schema signal as recorded, and as it is now
    std::string SchemaNow;
    std::string Verified;          // the last day checked against ov_traffic
};

enum class TSummaryLock {
    Taken,       // the transaction began and may write the summaries
    Elsewhere,   // another collector keeps them (PostgreSQL); no transaction is open
    Failed,
};

class TSummaryDialect {
public:
    virtual ~TSummaryDialect() = default;

    // The statements that make the triggers on ov_traffic, once the tables are there.
    virtual std::vector<std::string> CreateTriggers() const = 0;
    // The statements that drop the triggers and whatever an earlier layout of the summaries left.
    virtual std::vector<std::string> DropEarlier() const = 0;
    virtual std::optional<TSummaryFacts> ReadFacts(TSqlSession& session, std::string& error) const = 0;
    // Something that changes whenever the triggers may have been off for a change, though they
    // are back as they were: recorded after the summaries' own changes to the schema.
    virtual std::optional<std::string> SchemaSignal(TSqlSession& session, std::string& error) const = 0;
    // An expression over ov_traffic's columns that changes when the row at a row id is another row.
    virtual std::string RowFingerprint() const = 0;
    // Begins a transaction that writes the summaries, holding off whatever must not pass it;
    // without holdFlushes the collectors' flushes go on beside it (a purge, which moves the
    // watermark only back, or a catch-up step that sums up to FlushedBound).
    virtual TSummaryLock BeginWrite(TSqlSession& session, std::string& error, bool holdFlushes = true) const = 0;
    // Inside a transaction begun without holdFlushes: the largest row id up to which every
    // collector's flush has committed (flushes begun later take larger ones), read while the
    // flushes are held off for that moment only, so that a catch-up step sums up to it while new
    // flushes go on. Nothing inside where a writing transaction holds the flushes off anyway (one
    // writer at a time); nothing on an error.
    virtual std::optional<std::optional<int64_t>> FlushedBound(TSqlSession&, std::string&) const { return std::optional<int64_t>(); }
    // Whether a catch-up step is summed by the server's own grouping statements (columns typed
    // as the sums' are, so that a row they cannot hold fails the statement) rather than in memory.
    virtual bool SumsInServer() const { return false; }
    // Empties one table inside the caller's transaction.
    virtual std::string ClearTable(const std::string& table) const = 0;
};
