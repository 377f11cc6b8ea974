// The daily summaries on SQLite: row triggers that list the days other writers change, and the state read in one statement.
#include "storage/sqlite/sqlite_summaries.h"

#include "storage/summaries/summary_layouts.h"

#include <algorithm>

namespace {

// The triggers as sqlite_master keeps their text; the state compares it, so a trigger that was
// dropped or replaced is noticed.
struct TTrigger {
    const char* Name;
    // The full CREATE TRIGGER text. It both creates the trigger and is compared with what
    // sqlite_master keeps, so any edit changes what the state expects.
    std::string Sql;
};

// Builds one trigger statement that lists the day of the row named by row (old or new) in
// ov_sum_stale. A day not yet listed gets u_changes 1 and u_raw 0; a listed day with u_changes 3
// and u_raw 1 becomes 4 and 0. A row whose u_date is not text is not listed.
std::string MarkDay(const char* row)
{
    return std::string("insert into ov_sum_stale (u_date, u_changes, u_raw) select ") + row + ".u_date, 1, 0 where typeof(" +
           row + ".u_date) = 'text' on conflict (u_date) do update set u_changes = u_changes + 1, u_raw = 0;";
}

const std::vector<TTrigger>& Triggers()
{
    // Only rows at or below the watermark u_covered list their day; changes to rowids above it
    // leave ov_sum_stale alone.
    static const std::string below = "<= (select u_covered from ov_sum_state)";
    // The update trigger lists both the old and the new day, because an update can move a row to
    // another day or across the watermark, and either side at or below it is enough.
    static const std::vector<TTrigger> triggers{
        {"ov_sum_traffic_delete",
         "CREATE TRIGGER ov_sum_traffic_delete AFTER DELETE ON ov_traffic WHEN old.rowid " + below + " BEGIN " + MarkDay("old") + " END"},
        {"ov_sum_traffic_insert",
         "CREATE TRIGGER ov_sum_traffic_insert AFTER INSERT ON ov_traffic WHEN new.rowid " + below + " BEGIN " + MarkDay("new") + " END"},
        {"ov_sum_traffic_update",
         "CREATE TRIGGER ov_sum_traffic_update AFTER UPDATE ON ov_traffic WHEN old.rowid " + below + " OR new.rowid " + below +
             " BEGIN " + MarkDay("old") + " " + MarkDay("new") + " END"},
    };
    // Built once on the first call and shared by creating, dropping and the expected text.
    return triggers;
}

// The triggers' names and texts, one per line, in name order: what the state reads back.
std::string ExpectedTriggerText()
{
    std::vector<std::string> lines;
    for (const TTrigger& trigger : Triggers()) lines.push_back(std::string(trigger.Name) + ":" + trigger.Sql);
    // Sorted to match ReadFacts, which reads the triggers back ordered by name and joined by
    // char(10). Both sides must agree line for line for TriggersIntact to hold.
    std::sort(lines.begin(), lines.end());
    return Join(lines, "\n");
}

} // namespace

std::vector<std::string> TSqliteSummaryDialect::CreateTriggers() const
{
    std::vector<std::string> statements;
    for (const TTrigger& trigger : Triggers()) statements.push_back(trigger.Sql);
    return statements;
}

// "if exists" lets the drop run on a database that has none or only some of the triggers.
std::vector<std::string> TSqliteSummaryDialect::DropEarlier() const
{
    std::vector<std::string> statements;
    for (const TTrigger& trigger : Triggers()) statements.push_back(std::string("drop trigger if exists ") + trigger.Name);
    return statements;
}

std::string TSqliteSummaryDialect::RowFingerprint() const
{
    static const char* const kColumns[] = {"u_date",      "u_localip",  "u_remoteip", "u_type", "u_service",
                                           "u_sendlen",   "u_sendpacket", "u_reclen", "u_recpacket",
                                           "u_firsttime", "u_lasttime", "u_inside",   "u_lmac", "u_rhost", "u_dir"};
    std::vector<std::string> parts;
    for (const char* column : kColumns) parts.push_back(std::string("quote(") + column + ")");
    // Each column is wrapped in quote(), so a NULL, a number and a text with the same digits give
    // different fingerprints, and the commas keep the columns apart.
    return Join(parts, "||','||");
}

std::optional<std::string> TSqliteSummaryDialect::SchemaSignal(TSqlSession& session, std::string& error) const
{
    // The schema cookie moves with every change to the schema, a trigger dropped and made again
    // from its own text in one transaction included.
    const std::optional<int64_t> version = SingleInt(session, "PRAGMA schema_version", error);
    if (!version) return std::nullopt;
    return std::to_string(*version);
}

TSummaryLock TSqliteSummaryDialect::BeginWrite(TSqlSession& session, std::string& error, bool /*holdFlushes*/) const
{
    // holdFlushes plays no part here; the result is only Taken or Failed, after the session's own
    // BeginWrite.
    return session.BeginWrite(error) ? TSummaryLock::Taken : TSummaryLock::Failed;
}

std::optional<TSummaryFacts> TSqliteSummaryDialect::ReadFacts(TSqlSession& session, std::string& error) const
{
    TSummaryFacts facts;
    const std::vector<std::string> tables = SummaryTableNames();
    std::vector<std::string> names;
    for (const std::string& table : tables) names.push_back("'" + table + "'");
    const std::optional<int64_t> present =
        SingleInt(session, "select count(*) from sqlite_master where type = 'table' and name in (" + Join(names) + ")", error);
    if (!present) return std::nullopt;
    // All summary tables must exist; with one missing, the count falls short and only
    // TablesPresent (false) is reported.
    facts.TablesPresent = *present == static_cast<int64_t>(tables.size());
    if (!facts.TablesPresent) return facts;
    // The state of an earlier version may lack columns this one reads: its version alone says
    // the summaries are to be made again.
    const std::optional<int64_t> version = SingleInt(session, "select max(u_version) from ov_sum_state", error);
    if (!version) return std::nullopt;
    // A state from another version is reported by its version alone, with StateRows 1. None of the
    // newer columns are read.
    if (*version != kSummaryVersion) {
        facts.Version = *version;
        facts.StateRows = 1;
        return facts;
    }
    std::vector<std::string> empties;
    for (const std::string& table : tables)
        if (table != kSummaryStateTable) empties.push_back("exists (select 1 from " + table + ")");
    // One statement reads the whole state, so its parts all come from the same snapshot. If
    // ov_traffic is empty, First and Last are 0. Of several state rows, only the first stepped is
    // read, and column 4 counts them all.
    const std::string sql =
        "select s.u_version, s.u_covered, s.u_fingerprint, (select " + RowFingerprint() +
        " from ov_traffic where rowid = s.u_covered), (select count(*) from ov_sum_state), typeof(s.u_covered) = 'integer', " +
        Join(empties, " or ") +
        ", ifnull((select min(rowid) from ov_traffic), 0), ifnull((select max(rowid) from ov_traffic), 0), "
        "(select count(*) from ov_sum_stale where u_raw = 0), (select count(*) from ov_sum_stale), "
        "(select group_concat(line, char(10)) from (select name || ':' || sql as line from sqlite_master where type = "
        "'trigger' and tbl_name = 'ov_traffic' and name like 'ov_sum_%' order by name)), s.u_schema, s.u_verified "
        "from ov_sum_state as s";
    const std::unique_ptr<TSqlStatement> statement = session.Prepare(sql, error);
    if (!statement) return std::nullopt;
    const TSqlStep step = statement->Step(error);
    if (step == TSqlStep::Failed) return std::nullopt;
    // The tables exist but the state has no row, so the facts keep their defaults beyond
    // TablesPresent.
    if (step == TSqlStep::Done) return facts;   // no state row
    facts.Version = statement->Int(0);
    facts.Covered = statement->Int(1);
    facts.Fingerprint = std::string(statement->Text(2));
    // RowAtWatermark stays empty when no ov_traffic row has rowid u_covered.
    if (statement->Type(3) != TSqlType::Null) facts.RowAtWatermark = std::string(statement->Text(3));
    facts.StateRows = statement->Int(4);
    facts.CoveredIsInteger = statement->Int(5) != 0;
    facts.AnySums = statement->Int(6) != 0;
    facts.First = statement->Int(7);
    facts.Last = statement->Int(8);
    facts.StaleDays = statement->Int(9);
    facts.ListedDays = statement->Int(10);
    // TriggersIntact holds only when the names and texts found equal the expected text exactly.
    facts.TriggersIntact = statement->Text(11) == ExpectedTriggerText();
    facts.Schema = std::string(statement->Text(12));
    facts.Verified = std::string(statement->Text(13));
    // Resets the statement before the schema version is read on the same session.
    statement->Reset();
    // SchemaNow is the current schema cookie, reported beside Schema, the value the state stored.
    const std::optional<std::string> now = SchemaSignal(session, error);
    if (!now) return std::nullopt;
    facts.SchemaNow = *now;
    return facts;
}
