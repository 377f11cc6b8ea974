// The daily summaries on PostgreSQL: statement triggers that list the days other writers change, the locks a step takes, the state.
//
// Writers commit in any order and a row's number is handed out before the row commits, so a step
// must never pass a row whose transaction is still open. The collector's flushes hold the summary
// writers' lock shared from their first statement. A catch-up step takes it alone for a moment
// (FlushedBound): it waits for the flushes in flight, reads the largest row id, and lets the
// flushes go on; every flush begun later takes larger ids, and the step sums no further than that
// id. Writers that know nothing of the lock (another program) meet the step at the watermark row:
// their trigger reads it under a share lock, which waits for a step holding it for update, so
// either the step ended first and its watermark is read, or the step starts after the writer
// committed and sees its rows. Rows at or below the watermark are the trigger's to list; those
// above it the step's. A flush's trigger reads the watermark without the share lock: its rows lie
// past any watermark a step sets while it is open, and the lock would hold it until the step ends.
#include "storage/postgres/postgres_summaries.h"

#include "storage/summaries/summary_layouts.h"

#include <algorithm>
#include <array>

namespace {

// The triggers after an insert, a delete, an update and a truncate, each running the function of its name.
constexpr std::array<const char*, 4> kTriggers{"ov_sum_inserted", "ov_sum_deleted", "ov_sum_updated", "ov_sum_truncated"};
// What earlier layouts of the summaries left: their triggers, functions and tables.
constexpr std::array<const char*, 8> kFormerTriggers{"ov_pgsum_inserted", "ov_pgsum_deleted", "ov_pgsum_updated", "ov_pgsum_truncated",
                                                     "ov_pgsum_insert",   "ov_pgsum_delete",  "ov_pgsum_update",  "ov_pgsum_truncate"};
constexpr std::array<const char*, 11> kFormerTables{
    "ov_pgsum_local",         "ov_pgsum_remote",         "ov_pgsum_service",       "ov_pgsum_local_peer",
    "ov_pgsum_remote_peer",   "ov_pgsum_local_service",  "ov_pgsum_remote_service", "ov_pgsum_local_month",
    "ov_pgsum_remote_month",  "ov_pgsum_service_month",  "ov_pgsum_state"};

// The days of a transition table's rows up to the watermark, listed to be summed again.
std::string ListDays(const char* rows)
{
    return std::string("insert into ov_sum_stale (u_date, u_changes, u_raw) select u_date, count(*), 0 from ") + rows +
           " where u_rowid <= covered and u_date is not null group by u_date on conflict (u_date) do update set "
           "u_changes = ov_sum_stale.u_changes + excluded.u_changes, u_raw = 0;\n";
}

// A statement is quick for a flush: its rows lie above the watermark, so it pays only for the
// look at their least id.
std::string WhenBelow(const char* rows, const std::string& body)
{
    return std::string("if (select min(u_rowid) from ") + rows + ") <= covered then\n" + body + "end if;\n";
}

// The functions' bodies, as pg_proc keeps them: the state compares them.
std::array<std::string, 4> Bodies()
{
    std::string clear;
    for (const std::string& table : SummaryTableNames())
        if (table != kSummaryStateTable) clear += (clear.empty() ? "" : ", ") + table;
    const auto body = [](const std::string& work) {
        // Without the watermark's table the summaries are incomplete and made again from
        // nothing; the writer's statement goes on.
        return "\ndeclare covered bigint;\nbegin\nif to_regclass('ov_sum_state') is null then return null; end if;\n"
               "if current_setting('" + std::string(kPostgresFlushSetting) + "', true) = 'on' then\n"
               "select u_covered into covered from ov_sum_state;\nelse\n"
               "select u_covered into covered from ov_sum_state for share;\nend if;\n" + work + "return null;\nend\n";
    };
    return {body(WhenBelow("new_rows", ListDays("new_rows"))), body(WhenBelow("old_rows", ListDays("old_rows"))),
            body(WhenBelow("old_rows", ListDays("old_rows")) + WhenBelow("new_rows", ListDays("new_rows"))),
            body("truncate " + clear + ";\nupdate ov_sum_state set u_covered = 0, u_fingerprint = '';\n")};
}

// The functions' names and bodies in name order, as the state reads them back.
std::string ExpectedFunctions()
{
    const std::array<std::string, 4> bodies = Bodies();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kTriggers.size(); ++i) lines.push_back(std::string(kTriggers[i]) + ":" + bodies[i] + "\n");
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

std::string NameList(const char* const* names, std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += std::string(list.empty() ? "'" : ", '") + names[i] + "'";
    return list;
}

} // namespace

std::vector<std::string> TPostgresSummaryDialect::CreateTriggers() const
{
    const std::array<std::string, 4> bodies = Bodies();
    const std::array<const char*, 4> events{
        "insert on ov_traffic referencing new table as new_rows", "delete on ov_traffic referencing old table as old_rows",
        "update on ov_traffic referencing old table as old_rows new table as new_rows", "truncate on ov_traffic"};
    std::vector<std::string> statements;
    for (std::size_t i = 0; i < kTriggers.size(); ++i) {
        statements.push_back(std::string("create or replace function ") + kTriggers[i] +
                             "() returns trigger language plpgsql as $body$" + bodies[i] + "$body$");
        statements.push_back(std::string("create trigger ") + kTriggers[i] + " after " + events[i] +
                             " for each statement execute function " + kTriggers[i] + "()");
    }
    return statements;
}

std::vector<std::string> TPostgresSummaryDialect::DropEarlier() const
{
    std::vector<std::string> statements;
    for (const char* trigger : kTriggers) statements.push_back(std::string("drop trigger if exists ") + trigger + " on ov_traffic");
    for (const char* trigger : kFormerTriggers) statements.push_back(std::string("drop trigger if exists ") + trigger + " on ov_traffic");
    for (const char* function : kTriggers) statements.push_back(std::string("drop function if exists ") + function + "()");
    for (const char* function : kFormerTriggers) statements.push_back(std::string("drop function if exists ") + function + "()");
    statements.emplace_back("drop function if exists ov_pgsum_apply()");
    for (const char* table : kFormerTables) statements.push_back(std::string("drop table if exists ") + table);
    return statements;
}

std::string TPostgresSummaryDialect::RowFingerprint() const
{
    return "concat_ws(',', quote_nullable(u_date), quote_nullable(u_localip), quote_nullable(u_remoteip), quote_nullable(u_type), "
           "quote_nullable(u_service), quote_nullable(u_sendlen), quote_nullable(u_sendpacket), quote_nullable(u_reclen), "
           "quote_nullable(u_recpacket), quote_nullable(u_firsttime), quote_nullable(u_lasttime), quote_nullable(u_inside), "
           "quote_nullable(u_lmac), quote_nullable(u_rhost), quote_nullable(u_dir))";
}

std::optional<std::string> TPostgresSummaryDialect::SchemaSignal(TSqlSession& session, std::string& error) const
{
    // A catalog row gets a new transaction id whenever it is written: a trigger disabled and
    // enabled again, a function replaced and put back, anything dropped and made again.
    const std::unique_ptr<TSqlStatement> signal = session.Prepare(
        "select coalesce((select string_agg(t.tgname || ':' || cast(t.tgenabled as text) || ':' || t.xmin::text, ',' order by t.tgname) "
        "from pg_trigger as t where t.tgrelid = to_regclass('ov_traffic') and t.tgname in (" + NameList(kTriggers.data(), kTriggers.size()) +
            ")), '') || '|' || coalesce((select string_agg(p.proname || ':' || p.xmin::text, ',' order by p.proname) from pg_proc "
            "as p join pg_namespace as n on n.oid = p.pronamespace where n.nspname = current_schema() and p.proname in (" +
            NameList(kTriggers.data(), kTriggers.size()) + ")), '')",
        error);
    if (!signal || signal->Step(error) != TSqlStep::Row) return std::nullopt;
    return std::string(signal->Text(0));
}

TSummaryLock TPostgresSummaryDialect::BeginWrite(TSqlSession& session, std::string& error, bool holdFlushes) const
{
    if (!session.BeginWrite(error)) return TSummaryLock::Failed;
    const auto fail = [&] {
        session.Rollback();
        return TSummaryLock::Failed;
    };
    const std::optional<int64_t> mine =
        SingleInt(session, "select cast(pg_try_advisory_xact_lock(" + std::to_string(kPostgresMaintenanceLock) + ") as integer)", error);
    if (!mine) return fail();
    if (*mine == 0) {
        session.Rollback();
        return TSummaryLock::Elsewhere;
    }
    // ov_traffic first, in the order a TRUNCATE takes it, so that one waits for the step instead
    // of deadlocking with it.
    if (!session.Execute("lock table ov_traffic in access share mode", error) ||
        (holdFlushes && !session.Execute("select pg_advisory_xact_lock(" + std::to_string(kPostgresSummaryWritersLock) + ")", error)))
        return fail();
    const std::optional<int64_t> state = SingleInt(session, "select cast(to_regclass('ov_sum_state') is not null as integer)", error);
    if (!state || (*state == 1 && !session.Execute("select 1 from ov_sum_state for update", error))) return fail();
    return TSummaryLock::Taken;
}

std::optional<std::optional<int64_t>> TPostgresSummaryDialect::FlushedBound(TSqlSession& session, std::string& error) const
{
    // The session's lock rather than the transaction's, so that it can go again at once; inside a
    // savepoint, so that it is let go of whatever the reading does.
    const std::string key = std::to_string(kPostgresSummaryWritersLock);
    if (!session.Execute("select pg_advisory_lock(" + key + ")", error)) return std::nullopt;
    std::string failure;
    std::optional<int64_t> last;
    if (session.Execute("SAVEPOINT flushed_bound", failure)) {
        last = SingleInt(session, "select coalesce(max(u_rowid), 0) from ov_traffic", failure);
        if (!last) session.Execute("ROLLBACK TO SAVEPOINT flushed_bound", error);
    }
    if (!session.Execute("select pg_advisory_unlock(" + key + ")", error)) {
        // The transaction could not go on: the lock goes outside it, or with the connection.
        session.Rollback();
        std::string ignored;
        session.Execute("select pg_advisory_unlock(" + key + ")", ignored);
        return std::nullopt;
    }
    if (!last) {
        error = failure;
        return std::nullopt;
    }
    return std::optional<int64_t>(*last);
}

std::optional<TSummaryFacts> TPostgresSummaryDialect::ReadFacts(TSqlSession& session, std::string& error) const
{
    TSummaryFacts facts;
    const std::vector<std::string> tables = SummaryTableNames();
    std::vector<std::string> names;
    for (const std::string& table : tables) names.push_back("'" + table + "'");
    const std::optional<int64_t> present = SingleInt(
        session,
        "select count(*) from information_schema.tables where table_schema = current_schema() and table_type = 'BASE TABLE' and "
        "table_name in (" + Join(names) + ")",
        error);
    if (!present) return std::nullopt;
    facts.TablesPresent = *present == static_cast<int64_t>(tables.size());
    if (!facts.TablesPresent) return facts;
    const std::optional<int64_t> version = SingleInt(session, "select max(u_version) from ov_sum_state", error);
    if (!version) return std::nullopt;
    if (*version != kSummaryVersion) {
        facts.Version = *version;
        facts.StateRows = 1;
        return facts;
    }
    std::vector<std::string> anySums;
    for (const std::string& table : tables)
        if (table != kSummaryStateTable) anySums.push_back("exists (select 1 from " + table + ")");
    const std::string triggers = NameList(kTriggers.data(), kTriggers.size());
    const std::string sql =
        "select s.u_version, s.u_covered, s.u_fingerprint, (select " + RowFingerprint() +
        " from ov_traffic where u_rowid = s.u_covered), (select count(*) from ov_sum_state), cast(" + Join(anySums, " or ") +
        " as integer), coalesce((select min(u_rowid) from ov_traffic), 0), coalesce((select max(u_rowid) from ov_traffic), 0), "
        "(select count(*) from ov_sum_stale where u_raw = 0), (select count(*) from ov_sum_stale), "
        "(select count(*) from pg_trigger as t where t.tgrelid = to_regclass('ov_traffic') and t.tgname in (" + triggers +
        ") and t.tgenabled in ('O', 'A') and t.tgfoid = to_regproc(cast(t.tgname as text))), "
        "coalesce((select string_agg(p.proname || ':' || p.prosrc || chr(10), '' order by p.proname) from pg_proc as p join "
        "pg_namespace as n on n.oid = p.pronamespace where n.nspname = current_schema() and p.proname in (" + triggers +
        ")), ''), s.u_schema, s.u_verified from ov_sum_state as s";
    const std::unique_ptr<TSqlStatement> statement = session.Prepare(sql, error);
    if (!statement) return std::nullopt;
    const TSqlStep step = statement->Step(error);
    if (step == TSqlStep::Failed) return std::nullopt;
    if (step == TSqlStep::Done) return facts;   // no state row
    facts.Version = statement->Int(0);
    facts.Covered = statement->Int(1);
    facts.CoveredIsInteger = true;   // a bigint column
    facts.Fingerprint = std::string(statement->Text(2));
    if (statement->Type(3) != TSqlType::Null) facts.RowAtWatermark = std::string(statement->Text(3));
    facts.StateRows = statement->Int(4);
    facts.AnySums = statement->Int(5) != 0;
    facts.First = statement->Int(6);
    facts.Last = statement->Int(7);
    facts.StaleDays = statement->Int(8);
    facts.ListedDays = statement->Int(9);
    facts.TriggersIntact = statement->Int(10) == static_cast<int64_t>(kTriggers.size()) && statement->Text(11) == ExpectedFunctions();
    facts.Schema = std::string(statement->Text(12));
    facts.Verified = std::string(statement->Text(13));
    statement->Reset();
    const std::optional<std::string> now = SchemaSignal(session, error);
    if (!now) return std::nullopt;
    facts.SchemaNow = *now;
    return facts;
}
