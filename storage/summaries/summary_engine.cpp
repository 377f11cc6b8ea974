// The daily summaries of one database: made, checked, brought up to date, verified and trimmed.
//
// The sums trail ov_traffic by a watermark, a row id kept in ov_sum_state: for every day not
// listed in ov_sum_stale the tables hold exactly the rows up to it, and a view adds the rows past
// it, and the rows of the listed days, from ov_traffic in the same statement, so what it shows is
// exact at every moment. They are filled by the collector's maintenance worker in short
// transactions of their own rather than in each flush: in a minute of office traffic most rows
// start a group of their own in the per-user shapes, so keeping the sums inside the flush cost two
// to five times the flush itself, while the catch-up costs the flush nothing and also covers rows
// that a writer knowing nothing of the sums appends.
//
// Other writers. Triggers stored in the database list the day of every row up to the watermark
// that anyone inserts, deletes or updates (another program, a cleanup by hand, an older
// collector): the views read such a day from ov_traffic until the catch-up has summed it again.
// Marking days rather than moving one change counter keeps one deleted row from costing a whole
// rebuild. The collector's own purge trims the sums in its transaction and clears the days it marked.
//
// Rows the sums cannot hold (a key that is not text, a sum that is not a whole number, a total
// past 64 bits) mark their day as one the views always read from ov_traffic, where the plain
// statement groups them, or fails with "integer overflow", as it would without the sums. Rows
// whose u_date is not text are left out: every view restricts u_date to text dates.
//
// A row id is the row's place only until the table is rewritten (VACUUM renumbers the rows of an
// SQLite table without an INTEGER PRIMARY KEY, as ov_traffic is, unless an index pins them), so
// the watermark stands on an existing row and keeps that row's fingerprint: when the row at the
// watermark is no longer the same, or the triggers are gone or changed, the sums are emptied and
// built again.
#include "storage/summaries/summary_engine.h"

#include "storage/sql/sql_dialect.h"
#include "storage/summaries/summary_builder.h"
#include "storage/summaries/summary_server_sums.h"
#include "storage/summaries/summary_calendar.h"
#include "storage/summaries/summary_spans.h"

#include <algorithm>
#include <set>

struct TSummaryEngine::TState {
    bool Present = false;        // every summary table is there
    bool Current = false;        // this version's tables and triggers
    bool Valid = false;          // and the watermark stands on the row it was set on
    bool SchemaChanged = false;  // valid, but the schema changed since the summaries last looked
    int64_t Covered = 0;
    int64_t First = 0;
    int64_t Last = 0;
    int64_t StaleDays = 0;
    int64_t ListedDays = 0;
    std::string Verified;
};

namespace {

// The watermark of summaries that hold nothing yet: before the first row (0, unless a writer
// gave rows ids of 0 or below).
std::string InitialWatermark(const TSqlDialect& sql)
{
    const std::string first = std::string("(select min(") + sql.RowId() + ") from ov_traffic)";
    return "case when coalesce(" + first + ", 1) <= 0 then " + first + " - 1 else 0 end";
}

std::string InitialState(const TSqlDialect& sql)
{
    return std::string("insert into ") + kSummaryStateTable + " values (" + std::to_string(kSummaryVersion) + ", " +
           InitialWatermark(sql) + ", '', '', '')";
}

std::vector<std::string> CreateStatements(const TSqlDialect& sql, const TSummaryDialect& dialect)
{
    std::vector<std::string> statements;
    const auto typed = [&](const std::string& column) { return column + " " + sql.TextType(KeyColumnWidth(column)); };
    const std::string sums = std::string("u_sendlen ") + sql.IntegerType() + ", u_sendpacket " + sql.IntegerType();
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        std::vector<std::string> columns;
        const std::vector<std::string> group = GroupColumnsOf(layout);
        for (int position : PrimaryKeyOrder(layout)) columns.push_back(typed(group[static_cast<std::size_t>(position)]));
        // Without row ids (SQLite) the rows live in key order, so a range of days or one user's
        // rows are read in one sweep.
        statements.push_back(std::string("create table ") + layout.Name + " (" + Join(columns) + ", " + sums + ", primary key (" +
                             PrimaryKeyOf(layout) + "))" + sql.KeyedTable());
        // The purge and a day summed again delete by day; the per-user tables need an index for it.
        if (layout.UserFirst)
            statements.push_back(std::string("create index ") + layout.Name + "_date on " + layout.Name + " (u_date)");
        // u_with_inout 1: the row sums its u_dir ('out' or 'in') with 'inout', as a view of one
        // mode asks for them; 0: one direction as stored.
        const std::vector<std::string> spanKey = SpanKeyOf(layout);
        std::vector<std::string> spanColumns{typed("u_date"), typed("u_last"), std::string("u_with_inout ") + sql.IntegerType()};
        for (auto column = spanKey.begin() + 3; column != spanKey.end(); ++column) spanColumns.push_back(typed(*column));
        statements.push_back("create table " + SpanTableOf(layout) + " (" + Join(spanColumns) + ", " + sums + ", primary key (" +
                             SpanPrimaryKeyOf(layout) + "))" + sql.KeyedTable());
        // Spans are dropped by their days; the per-user ones are keyed by user first.
        if (layout.UserFirst)
            statements.push_back("create index " + SpanTableOf(layout) + "_date on " + SpanTableOf(layout) + " (u_date, u_last)");
    }
    // One row per span and table (each table's span is summed in a step of its own); u_ok is 0
    // for a span whose totals leave 64 bits: the views read its days instead.
    statements.push_back(std::string("create table ") + kSummarySpanListTable + " (" + typed("u_date") + " not null, " +
                         typed("u_last") + " not null, u_table " + sql.TextType(40) + " not null, u_ok " + sql.IntegerType() +
                         " not null, primary key (u_date, u_last, u_table))" + sql.KeyedTable());
    // u_schema: the schema as the summaries last saw it; u_verified: the last day checked.
    statements.push_back(std::string("create table ") + kSummaryStateTable + " (u_version " + sql.IntegerType() +
                         " not null, u_covered " + sql.IntegerType() +
                         " not null, u_fingerprint text not null, u_schema text not null, u_verified text not null)");
    statements.push_back(InitialState(sql));
    // u_changes counts the changes since the day was listed, so that a day summed again from one
    // snapshot is not taken off the list when another writer changed it meanwhile; u_raw marks a
    // day the sums cannot hold, read from ov_traffic until it changes again.
    statements.push_back(std::string("create table ") + kSummaryStaleTable + " (" + typed("u_date") + " primary key, u_changes " +
                         sql.IntegerType() + " not null, u_raw " + sql.IntegerType() + " not null)");
    for (std::string& trigger : dialect.CreateTriggers()) statements.push_back(std::move(trigger));
    return statements;
}

std::vector<std::string> DropStatements(const TSummaryDialect& dialect)
{
    std::vector<std::string> statements = dialect.DropEarlier();
    for (const std::string& table : SummaryTableNames()) statements.push_back("drop table if exists " + table);
    return statements;
}

bool RunAll(TSqlSession& session, const std::vector<std::string>& statements, std::string& error)
{
    for (const std::string& statement : statements)
        if (!session.Execute(statement, error)) return false;
    return true;
}

// Lists days the sums cannot hold, to be read from ov_traffic until they change again.
bool MarkRawDays(TSqlSession& session, const std::set<std::string>& days, std::string& error)
{
    if (days.empty()) return true;
    const std::unique_ptr<TSqlStatement> mark = session.Prepare(
        "insert into ov_sum_stale (u_date, u_changes, u_raw) values (?1, 0, 1) on conflict (u_date) do update set u_raw = 1", error);
    if (!mark) return false;
    for (const std::string& day : days) {
        mark->BindText(1, day);
        if (!mark->Run(error)) return false;
    }
    return true;
}

// Lists a day to be summed again, as the triggers do for a change of another writer.
bool MarkStaleDay(TSqlSession& session, const std::string& day, std::string& error)
{
    const std::unique_ptr<TSqlStatement> mark = session.Prepare(
        "insert into ov_sum_stale (u_date, u_changes, u_raw) values (?1, 1, 0) on conflict (u_date) do update set "
        "u_changes = ov_sum_stale.u_changes + 1, u_raw = 0",
        error);
    if (!mark) return false;
    mark->BindText(1, day);
    return mark->Run(error);
}

std::optional<std::set<std::string>> ListedDays(TSqlSession& session, std::string& error)
{
    const std::unique_ptr<TSqlStatement> days = session.Prepare("select u_date from ov_sum_stale", error);
    if (!days) return std::nullopt;
    std::set<std::string> listed;
    while (true) {
        const TSqlStep step = days->Step(error);
        if (step == TSqlStep::Done) return listed;
        if (step == TSqlStep::Failed) return std::nullopt;
        listed.emplace(days->Text(0));
    }
}

} // namespace

template <typename TBody>
TSummaryLock TSummaryEngine::InSummaryWrite(std::string& error, TBody&& body, bool holdFlushes)
{
    const TSummaryLock lock = dialect_.BeginWrite(session_, error, holdFlushes);
    if (lock != TSummaryLock::Taken) return lock;
    if (body() && session_.Commit(error)) return TSummaryLock::Taken;
    session_.Rollback();
    return TSummaryLock::Failed;
}

std::optional<TSummaryEngine::TState> TSummaryEngine::ReadState(std::string& error)
{
    const std::optional<TSummaryFacts> facts = dialect_.ReadFacts(session_, error);
    if (!facts) return std::nullopt;
    TState state;
    state.Present = facts->TablesPresent;
    if (!state.Present) return state;
    state.Current = facts->Version == kSummaryVersion && facts->StateRows == 1 && facts->TriggersIntact;
    state.Covered = facts->Covered;
    state.First = facts->First;
    state.Last = facts->Last;
    state.StaleDays = facts->StaleDays;
    state.ListedDays = facts->ListedDays;
    state.Verified = facts->Verified;
    // The state is another program's to damage too: a watermark that is not a whole number, or
    // one on no row with sums already in the tables, is not trusted either.
    const bool sameRow = facts->RowAtWatermark ? *facts->RowAtWatermark == facts->Fingerprint : !facts->AnySums;
    state.Valid = state.Current && facts->CoveredIsInteger && sameRow;
    state.SchemaChanged = state.Valid && facts->Schema != facts->SchemaNow;
    return state;
}

bool TSummaryEngine::RecordSignal(std::string& error)
{
    const std::optional<std::string> signal = dialect_.SchemaSignal(session_, error);
    if (!signal) return false;
    const std::unique_ptr<TSqlStatement> record = session_.Prepare("update ov_sum_state set u_schema = ?1", error);
    if (!record) return false;
    record->BindText(1, *signal);
    return record->Run(error);
}

bool TSummaryEngine::ClearSummaries(std::string& error)
{
    std::vector<std::string> statements;
    for (const std::string& table : SummaryTableNames()) statements.push_back(dialect_.ClearTable(table));
    statements.push_back(InitialState(session_.Dialect()));
    return RunAll(session_, statements, error);
}

std::optional<int64_t> TSummaryEngine::ListEveryDay(int64_t covered, std::string& error)
{
    // The days the sums hold and the days ov_traffic holds up to the watermark: a change that
    // passed the triggers by may have added a day as well as removed one.
    const std::unique_ptr<TSqlStatement> list = session_.Prepare(
        std::string("insert into ov_sum_stale (u_date, u_changes, u_raw) select u_date, 1, 0 from (select u_date from ov_sum_local "
                    "union select u_date from ov_traffic where ") + session_.Dialect().RowId() +
            " <= ?1) as days where u_date is not null on conflict (u_date) do update set u_changes = ov_sum_stale.u_changes + 1, u_raw = 0",
        error);
    if (!list) return std::nullopt;
    list->BindInt(1, covered);
    if (!list->Run(error)) return std::nullopt;
    return list->Changed();
}

// Inside a write transaction: the state of summaries that match the table, making them again
// (tables of another version, missing triggers) or emptying them (a watermark that no longer
// stands on its row) first when they do not, and listing every day when the schema changed.
std::optional<TSummaryEngine::TState> TSummaryEngine::CheckedState(TSummaryProgress& progress, std::string& error)
{
    std::optional<TState> state = ReadState(error);
    if (!state) return std::nullopt;
    if (state->Valid && !state->SchemaChanged) return state;
    if (state->Valid) {
        const std::optional<int64_t> listed = ListEveryDay(state->Covered, error);
        if (!listed || !RecordSignal(error)) return std::nullopt;
        progress.DaysListed = *listed;
        return ReadState(error);
    }
    progress.Rebuilt = true;
    const bool made = state->Current ? ClearSummaries(error)
                                     : RunAll(session_, DropStatements(dialect_), error) &&
                                           RunAll(session_, CreateStatements(session_.Dialect(), dialect_), error);
    if (!made || !RecordSignal(error)) return std::nullopt;
    return ReadState(error);
}

bool TSummaryEngine::SetWatermark(int64_t covered, std::string& error)
{
    const std::unique_ptr<TSqlStatement> update = session_.Prepare(
        "update ov_sum_state set u_covered = ?1, u_fingerprint = coalesce((select " + dialect_.RowFingerprint() +
            " from ov_traffic where " + session_.Dialect().RowId() + " = ?1), '')",
        error);
    if (!update) return false;
    update->BindInt(1, covered);
    return update->Run(error);
}

bool TSummaryEngine::Ensure(std::string& error)
{
    // Several connections of the collector may open the same database at once; deciding again
    // under the write lock makes sure only one of them makes the tables. Making them takes strong
    // locks on ov_traffic and the summary tables while another collector's reading of the state
    // may hold one and wait for the other (PostgreSQL): the server ends one side, which tries again.
    for (int attempt = 1;; ++attempt) {
        const std::optional<TState> state = ReadState(error);
        if (state && state->Current) return true;
        TSummaryProgress ignored;
        if (state && InSummaryWrite(error, [&] { return CheckedState(ignored, error).has_value(); }) != TSummaryLock::Failed)
            return true;
        if (attempt == 5 || !session_.Dialect().IsDeadlock(error)) return false;
        error.clear();
    }
}

std::optional<TSummaryStatus> TSummaryEngine::Status(std::string& error)
{
    const std::optional<TState> state = ReadState(error);
    if (!state) return std::nullopt;
    TSummaryStatus status;
    status.Present = state->Present;
    // A schema changed since the summaries looked may have let changes pass the triggers by:
    // until the collector has listed every day, the views read ov_traffic.
    status.Valid = state->Valid && !state->SchemaChanged;
    status.Covered = state->Covered;
    status.First = state->First;
    status.Last = state->Last;
    status.StaleDays = state->StaleDays;
    status.ListedDays = state->ListedDays;
    return status;
}

// Sums the next rows past the watermark, at most mostRows of them (with wholeDays, from mostRows
// to twice as many, up to the end of a day), in one write transaction. Where the engine gives a
// bound below which every flush has committed, the step ends there and the flushes go on.
bool TSummaryEngine::CatchUp(int64_t mostRows, bool wholeDays, TSummaryProgress& progress, std::string& error)
{
    const std::string rowId = session_.Dialect().RowId();
    const TSummaryLock written = InSummaryWrite(error, [&] {
        const std::optional<TState> state = CheckedState(progress, error);
        if (!state) return false;
        const std::optional<std::optional<int64_t>> flushed = dialect_.FlushedBound(session_, error);
        if (!flushed) return false;
        progress.FlushesWentOn = flushed->has_value();
        progress.Covered = state->Covered;
        progress.First = state->First;
        // The bound is read after the state: rows committed since may stand above its last row.
        progress.Last = flushed->has_value() ? std::max(**flushed, state->Covered) : state->Last;
        progress.StaleDays = state->StaleDays;
        if (progress.Covered >= progress.Last) return true;
        // The step ends on an existing row, mostRows rows on (or at the last row), so that a gap
        // the purge left in the row ids is crossed in one step and the watermark stands on a row.
        const std::unique_ptr<TSqlStatement> end =
            session_.Prepare("select " + rowId + " from ov_traffic where " + rowId + " > ?1 order by " + rowId + " limit 1 offset ?2", error);
        if (!end) return false;
        end->BindInt(1, progress.Covered);
        mostRows = std::max<int64_t>(mostRows, 1);
        end->BindInt(2, (wholeDays ? 2 * mostRows : mostRows) - 1);
        const TSqlStep found = end->Step(error);
        if (found == TSqlStep::Failed) return false;
        int64_t to = found == TSqlStep::Row ? std::min(end->Int(0), progress.Last) : progress.Last;
        end->Reset();

        std::optional<int64_t> added = dialect_.SumsInServer() ? SumInServer(progress.Covered, to, error) : std::nullopt;
        if (!error.empty()) return false;
        progress.SummedInServer = added.has_value();
        if (!added) added = SumInMemory(progress.Covered, mostRows, wholeDays, to, error);
        if (!added || !SetWatermark(to, error)) return false;
        const std::unique_ptr<TSqlStatement> day = session_.Prepare("select u_date from ov_traffic where " + rowId + " = ?1", error);
        if (!day) return false;
        day->BindInt(1, to);
        if (day->Step(error) == TSqlStep::Row && day->Type(0) == TSqlType::Text) progress.Day = std::string(day->Text(0));
        day->Reset();
        progress.RowsAdded = *added;
        progress.Covered = to;
        return error.empty();
    }, false);
    progress.Elsewhere = written == TSummaryLock::Elsewhere;
    return written != TSummaryLock::Failed;
}

// The server sums the step inside a savepoint; a row it cannot hold fails a statement, and the
// step is then left to the builder (nothing, with error empty). A step that fails otherwise
// fails (error set).
std::optional<int64_t> TSummaryEngine::SumInServer(int64_t from, int64_t to, std::string& error)
{
    if (!session_.Execute("SAVEPOINT summed_in_server", error)) return std::nullopt;
    std::optional<int64_t> added = SumRangeInServer(session_, from, to, error);
    if (added) {
        if (!session_.Execute("RELEASE SAVEPOINT summed_in_server", error)) return std::nullopt;
        return added;
    }
    std::string failure;
    error.swap(failure);
    if (!session_.Execute("ROLLBACK TO SAVEPOINT summed_in_server", error) || !session_.Execute("RELEASE SAVEPOINT summed_in_server", error))
        error += " (after: " + failure + ")";
    return std::nullopt;
}

// The builder reads the step's rows and sums them in memory, listing the days it cannot hold.
// With wholeDays it ends at the end of a day, moving `to` back.
std::optional<int64_t> TSummaryEngine::SumInMemory(int64_t from, int64_t mostRows, bool wholeDays, int64_t& to, std::string& error)
{
    const std::string rowId = session_.Dialect().RowId();
    const std::optional<std::set<std::string>> listed = ListedDays(session_, error);
    if (!listed) return std::nullopt;
    TSummaryBuilder builder;
    builder.SkipDays(*listed);
    const std::unique_ptr<TSqlStatement> rows = session_.Prepare(std::string("select ") + SummaryReadColumns() + ", " + rowId +
                                                                     " from ov_traffic where " + rowId + " > ?1 and " + rowId +
                                                                     " <= ?2 order by " + rowId,
                                                                 error);
    if (!rows) return std::nullopt;
    rows->BindInt(1, from);
    rows->BindInt(2, to);
    const std::optional<int64_t> added = wholeDays ? builder.AddRowsToDayEnd(*rows, mostRows, to, error) : builder.AddRows(*rows, error);
    if (!added || !builder.Write(session_, error) || !MarkRawDays(session_, builder.RawDays(), error)) return std::nullopt;
    return added;
}

// A listed day summed again: its rows up to the watermark are read and summed in a read
// transaction, and written in a short write transaction that first checks that nobody changed
// the day or the watermark meanwhile (else the next step tries again).
bool TSummaryEngine::SumDayAgain(TSummaryProgress& progress, std::string& error)
{
    std::string day;
    int64_t changes = 0;
    int64_t covered = 0;
    TSummaryBuilder builder;
    const std::string rowId = session_.Dialect().RowId();
    const bool read = InReadTransaction(session_, error, [&] {
        const std::unique_ptr<TSqlStatement> next = session_.Prepare(
            "select u_date, u_changes, (select u_covered from ov_sum_state) from ov_sum_stale where u_raw = 0 order by u_date limit 1", error);
        if (!next) return false;
        const TSqlStep step = next->Step(error);
        if (step != TSqlStep::Row) return step == TSqlStep::Done;
        day = std::string(next->Text(0));
        changes = next->Int(1);
        covered = next->Int(2);
        next->Reset();
        const std::unique_ptr<TSqlStatement> rows = session_.Prepare(
            std::string("select ") + SummaryReadColumns() + " from ov_traffic where u_date = ?1 and " + rowId + " <= ?2", error);
        if (!rows) return false;
        rows->BindText(1, day);
        rows->BindInt(2, covered);
        return builder.AddRows(*rows, error).has_value();
    });
    if (!read || day.empty()) return read;
    const TSummaryLock written = InSummaryWrite(error, [&] {
        const std::optional<TState> state = CheckedState(progress, error);
        if (!state) return false;
        const std::unique_ptr<TSqlStatement> check = session_.Prepare(
            "select count(*) from ov_sum_stale where u_date = ?1 and u_changes = ?2 and u_raw = 0", error);
        if (!check) return false;
        check->BindText(1, day);
        check->BindInt(2, changes);
        if (check->Step(error) != TSqlStep::Row) return false;
        const bool unchanged = check->Int(0) == 1;
        check->Reset();
        if (progress.Rebuilt || progress.DaysListed > 0 || state->Covered != covered || !unchanged) return true;   // changed meanwhile
        for (const TSummaryLayout& layout : kSummaryLayouts) {
            const std::unique_ptr<TSqlStatement> remove = session_.Prepare(std::string("delete from ") + layout.Name + " where u_date = ?1", error);
            if (!remove) return false;
            remove->BindText(1, day);
            if (!remove->Run(error)) return false;
        }
        if (!DropSpansHolding(session_, {day}, error) || !builder.Write(session_, error)) return false;
        const bool raw = builder.RawDays().contains(day);
        const std::unique_ptr<TSqlStatement> settle = session_.Prepare(
            raw ? "update ov_sum_stale set u_raw = 1 where u_date = ?1" : "delete from ov_sum_stale where u_date = ?1", error);
        if (!settle) return false;
        settle->BindText(1, day);
        if (!settle->Run(error)) return false;
        progress.DaySummedAgain = day;
        return true;
    }, false);
    progress.Elsewhere = written == TSummaryLock::Elsewhere;
    return written != TSummaryLock::Failed;
}

// Once every row is summed and no day waits to be summed again: the next complete week or month
// summed as a span, in a write transaction of its own. Says whether another one waits.
bool TSummaryEngine::SumNextSpan(TSummaryProgress& progress, std::string& error)
{
    const TSummaryLock written = InSummaryWrite(error, [&] {
        const std::optional<TState> state = CheckedState(progress, error);
        if (!state) return false;
        // Rows that came in meanwhile, or a day listed meanwhile, wait for the next step.
        const bool ready = !progress.Rebuilt && progress.DaysListed == 0 && (state->First != 0 || state->Last != 0) &&
                           state->Covered >= state->Last && state->StaleDays == 0;
        std::optional<std::optional<TSpanOfTable>> next = FindNextSpan(session_, error);
        if (!next) return false;
        if (ready && *next) {
            if (!SumSpan(session_, **next, error) || !DropShorterSpans(session_, **next, error)) return false;
            progress.SpanSummed = (*next)->Span.First + " to " + (*next)->Span.Last + " of " + (*next)->Layout->Name;
            next = FindNextSpan(session_, error);
            if (!next) return false;
        }
        progress.SpansPending = next->has_value();
        return true;
    }, false);
    progress.Elsewhere = written == TSummaryLock::Elsewhere;
    return written != TSummaryLock::Failed;
}

std::optional<bool> TSummaryEngine::SpanPending(std::string& error)
{
    std::optional<bool> pending;
    InReadTransaction(session_, error, [&] {
        const std::optional<std::optional<TSpanOfTable>> next = FindNextSpan(session_, error);
        if (next) pending = next->has_value();
        return next.has_value();
    });
    if (!error.empty()) return std::nullopt;
    return pending;
}

TSummaryProgress TSummaryEngine::Step(int64_t mostRows, bool wholeDays, bool check)
{
    TSummaryProgress progress;
    std::string error;
    const auto failed = [&error] {
        TSummaryProgress failure;
        failure.Error = error;
        return failure;
    };
    if (!CatchUp(mostRows, wholeDays, progress, error)) return failed();
    if (progress.Elsewhere) {
        progress.Ok = true;
        return progress;
    }
    // Stale days wait until every row is summed: new rows come first, they are what a view of
    // today shows.
    if (progress.Covered >= progress.Last && progress.StaleDays > 0) {
        if (!SumDayAgain(progress, error)) return failed();
        const std::optional<int64_t> left = SingleInt(session_, "select count(*) from ov_sum_stale where u_raw = 0", error);
        if (!left) return failed();
        progress.StaleDays = *left;
        // The last day summed again: whether weeks and months wait decides whether this is the end.
        if (progress.StaleDays == 0) {
            const std::optional<bool> pending = SpanPending(error);
            if (!pending) return failed();
            progress.SpansPending = *pending;
        }
    } else if (progress.Covered >= progress.Last && progress.StaleDays == 0) {
        // Weeks and months last, in a transaction of their own: they only make long views faster.
        if (!SumNextSpan(progress, error)) return failed();
        // With nothing else to do, one day's sums are checked against the rows.
        if (check && !progress.Elsewhere && !progress.SpansPending && progress.SpanSummed.empty() && progress.Last != 0) {
            std::optional<std::string> after;
            InReadTransaction(session_, error, [&] {
                const std::optional<TState> state = ReadState(error);
                if (state) after = state->Verified;
                return state.has_value();
            });
            if (!after) return failed();
            TSummaryProgress verified = VerifyDayAfter(*after);
            // Past the last day the checks start again from the first.
            if (verified.Ok && verified.DayVerified.empty() && !after->empty()) verified = VerifyDayAfter({});
            if (!verified.Ok) {
                error = verified.Error;
                return failed();
            }
            progress.DayVerified = verified.DayVerified;
            progress.DayDiffered = verified.DayDiffered;
            // Another writer may have changed the database since the step began: what the check
            // found, and where the summaries stand after it, is this step's.
            progress.Rebuilt = progress.Rebuilt || verified.Rebuilt;
            progress.DaysListed += verified.DaysListed;
            if (verified.Rebuilt || verified.DaysListed > 0 || verified.DayDiffered) {
                std::optional<TState> after;
                InReadTransaction(session_, error, [&] {
                    after = ReadState(error);
                    return after.has_value();
                });
                if (!after) return failed();
                progress.Covered = after->Covered;
                progress.First = after->First;
                progress.Last = after->Last;
                progress.StaleDays = after->StaleDays;
            }
        }
    }
    progress.Ok = true;
    return progress;
}

TSummaryProgress TSummaryEngine::VerifyDayAfter(const std::string& after)
{
    TSummaryProgress progress;
    std::string error;
    std::string day;
    int64_t covered = 0;
    bool differs = false;
    const std::string rowId = session_.Dialect().RowId();
    const bool read = InReadTransaction(session_, error, [&] {
        const std::optional<TState> state = ReadState(error);
        if (!state) return false;
        if (!state->Valid || state->SchemaChanged) return true;   // the next step makes them again first
        covered = state->Covered;
        const std::optional<std::set<std::string>> listed = ListedDays(session_, error);
        if (!listed) return false;
        // The days ov_traffic holds and the days the sums hold: either may have one the other lacks.
        const std::unique_ptr<TSqlStatement> next = session_.Prepare(
            "select min(u_date) from (select min(u_date) as u_date from ov_traffic where u_date > ?1 union all "
            "select min(u_date) from ov_sum_local where u_date > ?1) as days",
            error);
        if (!next) return false;
        std::string from = after;
        while (day.empty()) {
            next->BindText(1, from);
            if (next->Step(error) != TSqlStep::Row) return false;
            if (next->Type(0) == TSqlType::Null) return true;   // none left
            from = std::string(next->Text(0));
            next->Reset();
            if (!listed->contains(from)) day = from;   // a listed day is summed again anyway
        }
        TSummaryBuilder builder;
        const std::unique_ptr<TSqlStatement> rows = session_.Prepare(
            std::string("select ") + SummaryReadColumns() + " from ov_traffic where u_date = ?1 and " + rowId + " <= ?2", error);
        if (!rows) return false;
        rows->BindText(1, day);
        rows->BindInt(2, covered);
        if (!builder.AddRows(*rows, error)) return false;
        const std::optional<bool> matches = builder.Matches(session_, day, error);
        if (!matches) return false;
        differs = !*matches;
        return true;
    });
    if (!read) {
        progress.Error = error;
        return progress;
    }
    progress.DayVerified = day;
    progress.DayDiffered = differs;
    if (day.empty()) {
        progress.Ok = true;
        return progress;
    }
    const TSummaryLock written = InSummaryWrite(error, [&] {
        const std::optional<TState> state = CheckedState(progress, error);
        if (!state) return false;
        if (differs && !progress.Rebuilt && state->Covered == covered && !MarkStaleDay(session_, day, error)) return false;
        const std::unique_ptr<TSqlStatement> cursor = session_.Prepare("update ov_sum_state set u_verified = ?1", error);
        if (!cursor) return false;
        cursor->BindText(1, day);
        return cursor->Run(error);
    }, false);
    if (written == TSummaryLock::Failed) {
        progress.Error = error;
        return progress;
    }
    progress.Elsewhere = written == TSummaryLock::Elsewhere;
    progress.Ok = true;
    return progress;
}

std::optional<int64_t> TSummaryEngine::BeforePurge(std::string& error)
{
    TSummaryProgress progress;
    const std::optional<TState> state = CheckedState(progress, error);
    if (!state) return std::nullopt;
    return state->Covered;
}

bool TSummaryEngine::AfterPurge(const std::string& cutoffDate, int64_t covered, std::string& error)
{
    // Every table keyed by day, the stale days among them (the days the purge's own deletions
    // listed); a span that starts on a deleted day goes with it.
    for (const std::string& table : SummaryTableNames()) {
        if (table == kSummaryStateTable) continue;
        const std::unique_ptr<TSqlStatement> remove = session_.Prepare("delete from " + table + " where u_date <= ?1", error);
        if (!remove) return false;
        remove->BindText(1, cutoffDate);
        if (!remove->Run(error)) return false;
    }
    if (covered == 0) return true;
    // A watermark whose row was deleted steps back to the newest row still there below it, so
    // that row ids the engine hands out again later are never taken for summed ones.
    const std::string rowId = session_.Dialect().RowId();
    const std::unique_ptr<TSqlStatement> below =
        session_.Prepare("select coalesce(max(" + rowId + "), 0) from ov_traffic where " + rowId + " <= ?1", error);
    if (!below) return false;
    below->BindInt(1, covered);
    if (below->Step(error) != TSqlStep::Row) return false;
    const int64_t newest = below->Int(0);
    below->Reset();
    return newest == covered || SetWatermark(newest, error);
}

bool TSummaryEngine::AfterOwnSchemaChange(const std::string& signalBefore, std::string& error)
{
    const std::optional<TSummaryFacts> facts = dialect_.ReadFacts(session_, error);
    if (!facts) return false;
    if (!facts->TablesPresent || facts->Schema != signalBefore) return true;
    return RecordSignal(error);
}
