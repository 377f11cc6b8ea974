// The daily summaries of one database, on either engine: made, checked, brought up to date, verified and trimmed.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/summaries/summary_dialect.h"
#include "storage/summaries/summary_layouts.h"

#include <cstdint>
#include <optional>
#include <string>

// What they guarantee: for every day not listed in ov_sum_stale, the summary tables hold exactly
// the sums of the ov_traffic rows up to the watermark. Triggers on ov_traffic list the day of any
// row up to the watermark that another writer inserts, deletes or updates; the collector's own
// purge trims the sums in its transaction instead. A table rewritten under them (a VACUUM of an
// SQLite file without the date index renumbers rows) or whose triggers were dropped or changed is
// found by the row at the watermark or the triggers, and everything is built again. A change to
// the schema that may have let a change pass with the triggers off (a trigger dropped and made
// again, one disabled and enabled again, a function replaced and put back) lists every day to be
// summed again; a change the schema does not show (triggers switched off for one connection or
// session) is found by checking the days' sums against ov_traffic one day at a time, in the steps
// that find nothing else to do.
//
// The state lives in the database, so an object is cheap and holds nothing between calls.
class TSummaryEngine {
public:
    TSummaryEngine(TSqlSession& session, const TSummaryDialect& dialect) : session_(session), dialect_(dialect) {}

    // Collector: makes the tables and triggers of this version, dropping those of another one;
    // does nothing when they are there.
    bool Ensure(std::string& error);
    // Where they stand; reads only. Call inside a read transaction to pair it with a statement.
    std::optional<TSummaryStatus> Status(std::string& error);

    // Collector: one step of at most mostRows rows past the watermark, or, once every row is
    // summed, one stale day summed again, or, once none is left, one complete week or month
    // summed as a span, or, once none is left either, one day's sums checked against ov_traffic.
    // Short transactions of their own. With wholeDays a step reads from mostRows to twice as many
    // rows, up to the end of a day, so that a build from nothing writes each day's groups once.
    // With check, a step with nothing else to do checks one day's sums against its rows.
    TSummaryProgress Step(int64_t mostRows, bool wholeDays = false, bool check = true);
    // The sums of the first day after `after` checked against ov_traffic's rows up to the
    // watermark; a day that differs is listed to be summed again. DayVerified is empty when no
    // day comes after.
    TSummaryProgress VerifyDayAfter(const std::string& after);

    // The purge's parts, inside its write transaction: the watermark checked (summaries that no
    // longer match are emptied) before rows are deleted, then the deleted days trimmed from the
    // sums, and a watermark whose row was deleted stepped back to the newest row below it.
    std::optional<int64_t> BeforePurge(std::string& error);
    bool AfterPurge(const std::string& cutoffDate, int64_t covered, std::string& error);
    // After the caller changed the schema itself (inside its transaction): when the schema was
    // as the summaries recorded it before (signalBefore), the new one is recorded too, so that
    // the change is not taken for one that passed the triggers by.
    bool AfterOwnSchemaChange(const std::string& signalBefore, std::string& error);

private:
    struct TState;
    std::optional<TState> ReadState(std::string& error);
    std::optional<TState> CheckedState(TSummaryProgress& progress, std::string& error);
    bool ClearSummaries(std::string& error);
    bool RecordSignal(std::string& error);
    std::optional<int64_t> ListEveryDay(int64_t covered, std::string& error);
    bool SetWatermark(int64_t covered, std::string& error);
    bool CatchUp(int64_t mostRows, bool wholeDays, TSummaryProgress& progress, std::string& error);
    std::optional<int64_t> SumInServer(int64_t from, int64_t to, std::string& error);
    std::optional<int64_t> SumInMemory(int64_t from, int64_t mostRows, bool wholeDays, int64_t& to, std::string& error);
    bool SumDayAgain(TSummaryProgress& progress, std::string& error);
    bool SumNextSpan(TSummaryProgress& progress, std::string& error);
    std::optional<bool> SpanPending(std::string& error);
    // Runs body in a transaction that writes the summaries; Elsewhere when another collector keeps
    // them. Only making the tables holds the flushes off (holdFlushes): a step never reads a row a
    // flush may still have open, the catch-up summing up to FlushedBound and the others below the
    // watermark.
    template <typename TBody>
    TSummaryLock InSummaryWrite(std::string& error, TBody&& body, bool holdFlushes = true);

    TSqlSession& session_;
    const TSummaryDialect& dialect_;
};
