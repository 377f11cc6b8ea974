// Daily sums of ov_traffic: their tables, how they are kept exact, and how a view reads them.
//
// The sums trail ov_traffic by a watermark, a rowid kept in ov_sum_state: for every day not
// listed in ov_sum_stale the tables hold exactly the rows up to it, and a view adds the rows past
// it, and the rows of the listed days, from ov_traffic in the same statement, so what it shows is
// exact at every moment. They are filled by the collector's maintenance worker in short
// transactions of their own rather than in each flush: in a minute of office traffic most rows
// start a group of their own in the per-user shapes, so keeping the sums inside the flush cost two
// to five times the flush itself, while the catch-up costs the flush nothing and also covers rows
// that a writer knowing nothing of the sums appends.
//
// Other writers. Triggers stored in the file list the day of every row up to the watermark that
// anyone inserts, deletes or updates (another program, a cleanup by hand, an older collector):
// the views read such a day from ov_traffic until the catch-up has summed it again. Marking days
// rather than moving one change counter keeps one deleted row from costing a whole rebuild. The
// collector's own purge trims the sums in its transaction and clears the days it marked.
//
// Rows the sums cannot hold (a key that is not text, a sum that is not a whole number, a total
// past 64 bits) mark their day as one the views always read from ov_traffic, where the plain
// statement groups them, or fails with "integer overflow", as it would without the sums. Rows
// whose u_date is not text are left out: every view restricts u_date to text dates.
//
// A rowid is the row's place only until the table is rewritten (VACUUM renumbers the rows of a
// table without an INTEGER PRIMARY KEY, as ov_traffic is, unless an index pins them), so the
// watermark stands on an existing row and keeps that row's fingerprint: when the row at the
// watermark is no longer the same, or the triggers are gone or changed, the sums are emptied and
// built again.
#include "common/traffic_summaries.h"

#include "common/sqlite_statement.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ---- Layout ---------------------------------------------------------------------------------

// The declared types of the key columns, those of ov_traffic, so that a value groups the same
// way in a summary as in ov_traffic.
std::string DeclaredType(const std::string& column)
{
    if (column == "u_date") return "varchar(10)";
    if (column == "u_dir" || column == "u_type" || column == "u_service") return "varchar(5)";
    return "varchar(17)";
}

std::vector<std::string> KeysOf(const TSummaryLayout& layout)
{
    std::vector<std::string> keys;
    std::string_view rest = layout.Keys;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view key = rest.substr(0, comma);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        keys.emplace_back(key);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return keys;
}

// Grouping columns as the views see them: day, direction, then the keys.
std::vector<std::string> GroupColumnsOf(const TSummaryLayout& layout)
{
    std::vector<std::string> columns{"u_date", "u_dir"};
    for (std::string& key : KeysOf(layout)) columns.push_back(std::move(key));
    return columns;
}

// Positions in GroupColumnsOf in key order: the user's two columns first for the per-user tables
// (their pages look one user up), else the day first (the rankings read whole days).
std::vector<int> PrimaryKeyOrder(const TSummaryLayout& layout)
{
    std::vector<int> order(GroupColumnsOf(layout).size());
    std::iota(order.begin(), order.end(), 0);
    if (layout.UserFirst) std::rotate(order.begin(), order.begin() + 2, order.begin() + 4);
    return order;
}

std::string Join(const std::vector<std::string>& parts, const char* separator = ", ")
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

std::string PrimaryKeyOf(const TSummaryLayout& layout)
{
    const std::vector<std::string> columns = GroupColumnsOf(layout);
    std::vector<std::string> key;
    for (int position : PrimaryKeyOrder(layout)) key.push_back(columns[position]);
    return Join(key);
}

std::string SpanTableOf(const TSummaryLayout& layout)
{
    return std::string(layout.Name) + "_span";
}

// A span table's key, its first and last day, which rows (u_with_inout) and the grouping columns
// but the day; its columns are those and the two sums.
std::vector<std::string> SpanKeyOf(const TSummaryLayout& layout)
{
    std::vector<std::string> key{"u_date", "u_last", "u_with_inout"};
    for (std::string& column : GroupColumnsOf(layout))
        if (column != "u_date") key.push_back(std::move(column));
    return key;
}

// Every table of the summaries: the daily sums, the span sums, the spans, the state, the stale days.
std::vector<std::string> SummaryTableNames()
{
    std::vector<std::string> names;
    for (const TSummaryLayout& layout : kSummaryLayouts) names.emplace_back(layout.Name);
    for (const TSummaryLayout& layout : kSummaryLayouts)
        if (layout.Spans) names.push_back(SpanTableOf(layout));
    names.emplace_back(kSummarySpanListTable);
    names.emplace_back(kSummaryStateTable);
    names.emplace_back(kSummaryStaleTable);
    return names;
}

// The directions a table keeps; empty for all of them.
std::vector<std::string> KeptDirections(const TSummaryLayout& layout)
{
    std::vector<std::string> kept;
    std::string_view rest = layout.Directions;
    while (true) {
        const std::size_t open = rest.find('\'');
        if (open == std::string_view::npos) break;
        const std::size_t close = rest.find('\'', open + 1);
        kept.emplace_back(rest.substr(open + 1, close - open - 1));
        rest = rest.substr(close + 1);
    }
    return kept;
}

// Every column of an ov_traffic row, quoted: changes when the row at a rowid is another row.
std::string RowFingerprintExpression()
{
    static const char* const kColumns[] = {"u_date",      "u_localip",  "u_remoteip", "u_type", "u_service",
                                           "u_sendlen",   "u_sendpacket", "u_reclen", "u_recpacket",
                                           "u_firsttime", "u_lasttime", "u_inside",   "u_lmac", "u_rhost", "u_dir"};
    std::vector<std::string> parts;
    for (const char* column : kColumns) parts.push_back(std::string("quote(") + column + ")");
    return Join(parts, "||','||");
}

// The triggers that list the days other writers change, as sqlite_master keeps their text; the
// status compares it, so a trigger that was dropped or replaced is noticed.
struct TTrigger {
    const char* Name;
    std::string Sql;
};

std::string MarkDay(const char* row)
{
    return std::string("insert into ov_sum_stale (u_date, u_changes, u_raw) select ") + row + ".u_date, 1, 0 where typeof(" +
           row + ".u_date) = 'text' on conflict (u_date) do update set u_changes = u_changes + 1, u_raw = 0;";
}

const std::vector<TTrigger>& Triggers()
{
    static const std::string below = "<= (select u_covered from ov_sum_state)";
    static const std::vector<TTrigger> triggers{
        {"ov_sum_traffic_delete",
         "CREATE TRIGGER ov_sum_traffic_delete AFTER DELETE ON ov_traffic WHEN old.rowid " + below + " BEGIN " +
             MarkDay("old") + " END"},
        {"ov_sum_traffic_insert",
         "CREATE TRIGGER ov_sum_traffic_insert AFTER INSERT ON ov_traffic WHEN new.rowid " + below + " BEGIN " +
             MarkDay("new") + " END"},
        {"ov_sum_traffic_update",
         "CREATE TRIGGER ov_sum_traffic_update AFTER UPDATE ON ov_traffic WHEN old.rowid " + below + " OR new.rowid " + below +
             " BEGIN " + MarkDay("old") + " " + MarkDay("new") + " END"},
    };
    return triggers;
}

// The triggers' names and texts, one per line, in name order: what the status reads back.
std::string ExpectedTriggerText()
{
    std::vector<std::string> lines;
    for (const TTrigger& trigger : Triggers()) lines.push_back(std::string(trigger.Name) + ":" + trigger.Sql);
    std::sort(lines.begin(), lines.end());
    return Join(lines, "\n");
}

std::vector<std::string> CreateStatements()
{
    std::vector<std::string> statements;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        std::vector<std::string> columns;
        const std::vector<std::string> group = GroupColumnsOf(layout);
        for (int position : PrimaryKeyOrder(layout)) columns.push_back(group[position] + " " + DeclaredType(group[position]));
        columns.push_back("u_sendlen bigint");
        columns.push_back("u_sendpacket bigint");
        // WITHOUT ROWID: the rows live in key order, so a range of days or one user's rows are
        // read in one sweep.
        statements.push_back(std::string("create table ") + layout.Name + " (" + Join(columns) + ", primary key (" +
                             PrimaryKeyOf(layout) + ")) without rowid");
        // The purge and a day summed again delete by day; the per-user tables need an index for it.
        if (layout.UserFirst)
            statements.push_back(std::string("create index ") + layout.Name + "_date on " + layout.Name + " (u_date)");
        if (!layout.Spans) continue;
        // u_with_inout 1: the row sums its u_dir ('out' or 'in') with 'inout', as a view of one
        // mode asks for them; 0: one direction as stored.
        const std::vector<std::string> spanKey = SpanKeyOf(layout);
        std::vector<std::string> spanColumns{"u_date varchar(10)", "u_last varchar(10)", "u_with_inout integer"};
        for (auto column = spanKey.begin() + 3; column != spanKey.end(); ++column) spanColumns.push_back(*column + " " + DeclaredType(*column));
        spanColumns.push_back("u_sendlen bigint");
        spanColumns.push_back("u_sendpacket bigint");
        statements.push_back("create table " + SpanTableOf(layout) + " (" + Join(spanColumns) + ", primary key (" + Join(spanKey) +
                             ")) without rowid");
    }
    // One row per span and table (each table's span is summed in a step of its own); u_ok is 0
    // for a span whose totals leave 64 bits: the views read its days instead.
    statements.push_back(std::string("create table ") + kSummarySpanListTable +
                         " (u_date varchar(10) not null, u_last varchar(10) not null, u_table text not null, u_ok integer not null, "
                         "primary key (u_date, u_last, u_table)) without rowid");
    statements.push_back(std::string("create table ") + kSummaryStateTable +
                         " (u_version integer not null, u_covered integer not null, u_fingerprint text not null)");
    statements.push_back(std::string("insert into ") + kSummaryStateTable + " values (" + std::to_string(kSummaryVersion) +
                         ", 0, '')");
    // u_changes counts the changes since the day was listed, so that a day summed again from one
    // snapshot is not taken off the list when another writer changed it meanwhile; u_raw marks a
    // day the sums cannot hold, read from ov_traffic until it changes again.
    statements.push_back(std::string("create table ") + kSummaryStaleTable +
                         " (u_date varchar(10) primary key, u_changes integer not null, u_raw integer not null)");
    for (const TTrigger& trigger : Triggers()) statements.push_back(trigger.Sql);
    return statements;
}

std::vector<std::string> DropStatements()
{
    std::vector<std::string> statements;
    for (const TTrigger& trigger : Triggers()) statements.push_back(std::string("drop trigger if exists ") + trigger.Name);
    for (const std::string& table : SummaryTableNames()) statements.push_back("drop table if exists " + table);
    return statements;
}

// ---- Small statements -----------------------------------------------------------------------

bool RunAll(sqlite3* database, const std::vector<std::string>& statements, std::string& error)
{
    for (const std::string& statement : statements)
        if (!ExecuteSql(database, statement, error)) return false;
    return true;
}

// The first column of the only row, as a whole number; nothing when the statement failed.
std::optional<int64_t> SingleInt(sqlite3* database, const std::string& sql, std::initializer_list<int64_t> values,
                                 std::string& error)
{
    TSqliteStatement statement;
    if (!statement.Prepare(database, sql, error)) return std::nullopt;
    int parameter = 1;
    for (int64_t value : values) statement.BindInt(parameter++, value);
    const int code = statement.Step(error);
    if (code == SQLITE_ROW) return statement.Int(0);
    if (code == SQLITE_DONE) return 0;
    return std::nullopt;
}

// Runs body inside one write transaction. BEGIN IMMEDIATE takes the write lock up front (waiting
// up to the busy timeout), so a transaction never fails half-way because another connection
// started writing after it had read.
template <typename TBody>
bool InWriteTransaction(sqlite3* database, std::string& error, TBody&& body)
{
    if (!ExecuteSql(database, "BEGIN IMMEDIATE", error)) return false;
    if (body() && ExecuteSql(database, "COMMIT", error)) return true;
    std::string ignored;   // a failure may have ended the transaction inside the engine already
    ExecuteSql(database, "ROLLBACK", ignored);
    return false;
}

// A read transaction: one snapshot of the file for everything body reads.
template <typename TBody>
bool InReadTransaction(sqlite3* database, std::string& error, TBody&& body)
{
    if (!ExecuteSql(database, "BEGIN", error)) return false;
    const bool done = body();
    std::string ignored;
    if (!ExecuteSql(database, "COMMIT", done ? error : ignored)) ExecuteSql(database, "ROLLBACK", ignored);
    return done && error.empty();
}

// ---- The state ----------------------------------------------------------------------------

bool TablesPresent(sqlite3* database, std::string& error)
{
    const std::vector<std::string> tables = SummaryTableNames();
    std::vector<std::string> names;
    for (const std::string& table : tables) names.push_back("'" + table + "'");
    const std::optional<int64_t> count =
        SingleInt(database, "select count(*) from sqlite_master where type = 'table' and name in (" + Join(names) + ")", {}, error);
    return count && *count == static_cast<int64_t>(tables.size());
}

struct TState {
    bool Present = false;   // every summary table is there
    bool Current = false;   // this version's tables and triggers
    bool Valid = false;     // and the watermark stands on the row it was set on
    int64_t Covered = 0;
    int64_t First = 0;
    int64_t Last = 0;
    int64_t StaleDays = 0;
    int64_t ListedDays = 0;
};

// Reads the state in one statement. The rowid range comes from two scalar subqueries, which
// SQLite answers from the ends of the table; min() and max() in one select scan it.
std::optional<TState> ReadState(sqlite3* database, std::string& error)
{
    TState state;
    state.Present = TablesPresent(database, error);
    if (!error.empty()) return std::nullopt;
    if (!state.Present) return state;
    std::vector<std::string> empties;
    for (const std::string& table : SummaryTableNames())
        if (table != kSummaryStateTable) empties.push_back("not exists (select 1 from " + table + ")");
    const std::string empty = Join(empties, " and ");
    const std::string sql =
        "select s.u_version, s.u_covered, s.u_fingerprint, (select " + RowFingerprintExpression() +
        " from ov_traffic where rowid = s.u_covered), (select count(*) from ov_sum_state), typeof(s.u_covered) = 'integer', " +
        empty +
        ", ifnull((select min(rowid) from ov_traffic), 0), ifnull((select max(rowid) from ov_traffic), 0), "
        "(select count(*) from ov_sum_stale where u_raw = 0), (select count(*) from ov_sum_stale), "
        "(select group_concat(line, char(10)) from (select name || ':' || sql as line from sqlite_master where type = "
        "'trigger' and tbl_name = 'ov_traffic' and name like 'ov_sum_%' order by name)) "
        "from ov_sum_state as s";
    TSqliteStatement statement;
    if (!statement.Prepare(database, sql, error)) return std::nullopt;
    const int code = statement.Step(error);
    if (code == SQLITE_DONE) return state;
    if (code != SQLITE_ROW) return std::nullopt;
    state.Current = statement.Int(0) == kSummaryVersion && statement.Int(4) == 1 && statement.Text(11) == ExpectedTriggerText();
    state.ListedDays = statement.Int(10);
    state.Covered = statement.Int(1);
    state.First = statement.Int(7);
    state.Last = statement.Int(8);
    state.StaleDays = statement.Int(9);
    // The state is another program's to damage too: a watermark that is not a whole number, or
    // one at 0 with sums already in the tables, is not trusted either.
    const bool sameRow = state.Covered == 0 ? statement.Int(6) != 0
                                            : statement.Type(3) != SQLITE_NULL && statement.Text(3) == statement.Text(2);
    state.Valid = state.Current && statement.Int(5) != 0 && sameRow && state.Covered >= 0;
    return state;
}

// Moves the watermark to rowid `covered` (0: nothing summed), keeping that row's fingerprint.
bool SetWatermark(sqlite3* database, int64_t covered, std::string& error)
{
    TSqliteStatement update;
    if (!update.Prepare(database,
                        "update ov_sum_state set u_covered = ?1, u_fingerprint = ifnull((select " + RowFingerprintExpression() +
                            " from ov_traffic where rowid = ?1), '')",
                        error))
        return false;
    update.BindInt(1, covered);
    return update.Run(error);
}

// Empties every summary table and the stale days, and puts the watermark back to the start,
// inside the caller's transaction. Deleting every row of a table is a fast truncation in SQLite.
bool ClearSummaries(sqlite3* database, std::string& error)
{
    std::vector<std::string> statements;
    for (const std::string& table : SummaryTableNames()) statements.push_back("delete from " + table);
    statements.push_back(std::string("insert into ") + kSummaryStateTable + " values (" + std::to_string(kSummaryVersion) + ", 0, '')");
    return RunAll(database, statements, error);
}

// Inside a write transaction: the state of summaries that match the table, making them again
// (tables of another version, missing triggers) or emptying them (a watermark that no longer
// stands on its row) first when they do not.
std::optional<TState> CheckedState(sqlite3* database, bool& rebuilt, std::string& error)
{
    std::optional<TState> state = ReadState(database, error);
    if (!state) return std::nullopt;
    if (state->Valid) return state;
    rebuilt = true;
    const bool made = state->Current ? ClearSummaries(database, error)
                                     : RunAll(database, DropStatements(), error) && RunAll(database, CreateStatements(), error);
    if (!made) return std::nullopt;
    return ReadState(database, error);
}

// ---- Summing rows in memory -----------------------------------------------------------------

// The columns the summing reads, in this order.
constexpr const char* kReadColumns =
    "u_date, u_dir, u_localip, u_lmac, u_remoteip, u_rhost, u_type, u_service, u_sendlen, u_sendpacket";
constexpr int kKeyColumns = 8;   // the text columns before the two sums
constexpr int kSendLenColumn = 8;
constexpr int kSendPacketColumn = 9;

int ReadColumnIndex(const std::string& column)
{
    static const char* const kNames[] = {"u_date", "u_dir", "u_localip", "u_lmac", "u_remoteip", "u_rhost", "u_type", "u_service"};
    for (int i = 0; i < kKeyColumns; ++i)
        if (column == kNames[i]) return i;
    throw std::logic_error("unknown summary key column " + column);
}

// Every text value of one pass, numbered from 1; the groups hold numbers instead of texts.
class TTextPool {
public:
    uint32_t Id(std::string_view text)
    {
        const auto found = ids_.find(text);
        if (found != ids_.end()) return found->second;
        const auto [inserted, ignored] = ids_.emplace(std::string(text), static_cast<uint32_t>(texts_.size() + 1));
        texts_.push_back(&inserted->first);
        return inserted->second;
    }
    const std::string& Text(uint32_t id) const { return *texts_[id - 1]; }
    std::size_t Size() const { return texts_.size(); }

    // The place of every text in SQLite's binary order (memcmp, then length), by id: groups
    // written in key order go into the tables' b-trees one after the other.
    std::vector<uint32_t> Ranks() const
    {
        std::vector<uint32_t> order(texts_.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return *texts_[a] < *texts_[b]; });
        std::vector<uint32_t> ranks(texts_.size() + 1, 0);
        for (uint32_t place = 0; place < order.size(); ++place) ranks[order[place] + 1] = place;
        return ranks;
    }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, THash, std::equal_to<>> ids_;
    std::vector<const std::string*> texts_;
};

// u_date, u_dir and up to four key columns, as pool ids in GroupColumnsOf order.
using TGroupKey = std::array<uint32_t, 6>;

struct TGroupKeyHash {
    std::size_t operator()(const TGroupKey& key) const
    {
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t part : key) hash = (hash ^ part) * 1099511628211ull;
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};

// A sum as sum() makes it: null over nothing but nulls.
struct TSum {
    int64_t Value = 0;
    bool Present = false;
    // False when the total leaves 64 bits.
    bool Add(int64_t value)
    {
        if (!Present) {
            Present = true;
            Value = value;
            return true;
        }
        return !__builtin_add_overflow(Value, value, &Value);
    }
};

struct TSums {
    TSum Length;
    TSum Packets;
};

// The groups of one table: open addressing in one array, since a step looks a group up for every
// row of every table and a node per group made that the builder's largest cost. A key whose day
// is 0 marks a free slot (pool ids start at 1).
class TGroupTable {
public:
    using TEntry = std::pair<TGroupKey, TSums>;

    TSums& operator[](const TGroupKey& key)
    {
        if ((size_ + 1) * 2 > slots_.size()) Grow();
        TEntry& slot = Find(slots_, key);
        if (slot.first[0] == 0) {
            slot.first = key;
            ++size_;
        }
        return slot.second;
    }
    std::size_t size() const { return size_; }
    void clear()
    {
        slots_.clear();
        size_ = 0;
    }
    template <typename TVisit>
    void ForEach(TVisit&& visit) const
    {
        for (const TEntry& slot : slots_)
            if (slot.first[0] != 0) visit(slot);
    }

private:
    static TEntry& Find(std::vector<TEntry>& entries, const TGroupKey& key)
    {
        const std::size_t mask = entries.size() - 1;
        for (std::size_t index = TGroupKeyHash{}(key) & mask;; index = (index + 1) & mask)
            if (entries[index].first[0] == 0 || entries[index].first == key) return entries[index];
    }
    void Grow()
    {
        std::vector<TEntry> larger(std::max<std::size_t>(slots_.size() * 2, 1024));
        for (const TEntry& slot : slots_)
            if (slot.first[0] != 0) Find(larger, slot.first) = slot;
        slots_.swap(larger);
    }

    std::vector<TEntry> slots_;
    std::size_t size_ = 0;
};

struct TTableGroups {
    const TSummaryLayout* Layout = nullptr;
    std::vector<int> Columns;            // read columns of the group key, in GroupColumnsOf order
    std::vector<std::string> Directions; // kept directions, empty for all
    TGroupTable Groups;
};

// A week or month as ov_sum_spans lists it for one table.
struct TListedSpan {
    TSummarySpan Span;
    bool Ok = true;   // summed; false when its totals leave 64 bits and it holds no rows
};

bool DropSpans(sqlite3* database, const std::set<std::pair<std::string, std::string>>& spans, std::string& error,
               const TSummaryLayout* only = nullptr);
bool DropSpansHolding(sqlite3* database, const std::set<std::string>& days, std::string& error);
std::optional<std::vector<TListedSpan>> SpansHolding(sqlite3* database, const TSummaryLayout& layout, const std::set<std::string>& days,
                                                     std::string& error);
bool ListSpan(sqlite3* database, const TSummarySpan& span, const TSummaryLayout& layout, bool ok, std::string& error);

// Sums rows into every table's groups in memory, then writes the groups in key order.
class TSummaryBuilder {
public:
    TSummaryBuilder()
    {
        for (const TSummaryLayout& layout : kSummaryLayouts) {
            TTableGroups table;
            table.Layout = &layout;
            for (const std::string& column : GroupColumnsOf(layout)) table.Columns.push_back(ReadColumnIndex(column));
            table.Directions = KeptDirections(layout);
            tables_.push_back(std::move(table));
        }
    }

    // Days whose rows are not summed here (listed as stale or raw already).
    void SkipDays(const std::set<std::string>& days) { skipped_ = days; }

    // Adds the rows a statement returns (its columns as kReadColumns). Returns the rows read.
    std::optional<int64_t> AddRows(TSqliteStatement& rows, std::string& error)
    {
        int64_t count = 0;
        while (true) {
            const int code = rows.Step(error);
            if (code == SQLITE_DONE) break;
            if (code != SQLITE_ROW) return std::nullopt;
            ++count;
            AddRow(rows);
        }
        rows.Reset();
        return count;
    }

    // The same for rows in rowid order with the rowid after kReadColumns, ending, once at least
    // leastRows are read, before the first row of another day: a day's groups are then written
    // in one step rather than added to in the next. lastRowid is the last row added.
    std::optional<int64_t> AddRowsToDayEnd(TSqliteStatement& rows, int64_t leastRows, int64_t& lastRowid, std::string& error)
    {
        int64_t count = 0;
        std::string day;
        while (true) {
            const int code = rows.Step(error);
            if (code == SQLITE_DONE) break;
            if (code != SQLITE_ROW) return std::nullopt;
            const std::string_view date = rows.Text(0);
            if (count >= leastRows && date != day) break;
            if (date != day) day.assign(date);
            ++count;
            lastRowid = rows.Int(kSendPacketColumn + 1);
            AddRow(rows);
        }
        rows.Reset();
        return count;
    }

    // Days found in the rows that the sums cannot hold.
    const std::set<std::string>& RawDays() const { return rawDays_; }

    // Writes every group of a day not found raw, adding to what the tables hold; a total that
    // would leave 64 bits makes its day raw instead. Then the weeks and months that hold a day
    // of the rows take its groups as well (see WriteSpans).
    bool Write(sqlite3* database, std::string& error)
    {
        const std::vector<uint32_t> ranks = pool_.Ranks();
        for (TTableGroups& table : tables_) {
            const std::vector<int> order = PrimaryKeyOrder(*table.Layout);
            std::vector<const TGroupTable::TEntry*> groups;
            groups.reserve(table.Groups.size());
            table.Groups.ForEach([&](const TGroupTable::TEntry& group) {
                if (!rawDays_.contains(pool_.Text(group.first[0]))) groups.push_back(&group);
            });
            std::sort(groups.begin(), groups.end(), [&](const auto* a, const auto* b) {
                for (int position : order) {
                    const uint32_t left = ranks[a->first[position]], right = ranks[b->first[position]];
                    if (left != right) return left < right;
                }
                return false;
            });
            if (!WriteGroups(database, *table.Layout, table.Columns.size(), groups, error)) return false;
        }
        if (!WriteSpans(database, error)) return false;
        for (TTableGroups& table : tables_) table.Groups.clear();
        return true;
    }

private:
    static constexpr std::size_t kChunkGroups = 64;

    // The groups also go into every summed week and month that holds their day, one upsert per
    // row of the span: the month so far keeps up with the newest day at the cost of a step's
    // groups rather than of summing the month again. A span holding a day the sums leave to
    // ov_traffic (raw, or listed before the step) goes, as does one listed as too large, to be
    // summed again once its days allow it.
    bool WriteSpans(sqlite3* database, std::string& error)
    {
        std::set<std::string> unsummed = rawDays_;
        for (const std::string& day : days_)
            if (skipped_.contains(day)) unsummed.insert(day);
        if (!DropSpansHolding(database, unsummed, error)) return false;
        for (const TTableGroups& table : tables_) {
            if (!table.Layout->Spans) continue;
            const std::optional<std::vector<TListedSpan>> spans = SpansHolding(database, *table.Layout, days_, error);
            if (!spans) return false;
            for (const TListedSpan& span : *spans)
                if (!AddToSpan(database, table, span, error)) return false;
        }
        return true;
    }

    // A span takes the groups of its days: each as a row of its direction, and as a row of each
    // mode it belongs to ('out' or 'in', 'inout' to both). A total that would leave 64 bits
    // empties the span and lists it as too large, as summing it whole would have.
    bool AddToSpan(sqlite3* database, const TTableGroups& table, const TListedSpan& listed, std::string& error)
    {
        const TSummaryLayout& layout = *table.Layout;
        const TSummarySpan& span = listed.Span;
        if (!listed.Ok) return DropSpans(database, {{span.First, span.Last}}, error, &layout);
        static const std::string kOut = "out", kIn = "in", kInout = "inout";
        const std::vector<std::string> key = SpanKeyOf(layout);
        TSqliteStatement upsert;
        if (!upsert.Prepare(database, UpsertStatement(SpanTableOf(layout), key, Join(key)), error)) return false;
        const std::size_t width = table.Columns.size();
        bool failed = false, fits = true;
        const auto add = [&](const TGroupTable::TEntry& group, int withInout, const std::string& direction) {
            if (failed || !fits) return;
            upsert.BindText(1, span.First, false);
            upsert.BindText(2, span.Last, false);
            upsert.BindInt(3, withInout);
            upsert.BindText(4, direction, false);
            for (std::size_t i = 2; i < width; ++i) upsert.BindText(static_cast<int>(i + 3), pool_.Text(group.first[i]), false);
            BindSum(upsert, static_cast<int>(width + 3), group.second.Length);
            BindSum(upsert, static_cast<int>(width + 4), group.second.Packets);
            failed = !upsert.Run(error);
            // The update's WHERE refuses a total past 64 bits: nothing changed.
            fits = failed || sqlite3_changes(database) != 0;
        };
        table.Groups.ForEach([&](const TGroupTable::TEntry& group) {
            const std::string& day = pool_.Text(group.first[0]);
            if (day < span.First || day > span.Last) return;
            const std::string& direction = pool_.Text(group.first[1]);
            add(group, 0, direction);
            if (direction == kOut || direction == kInout) add(group, 1, kOut);
            if (direction == kIn || direction == kInout) add(group, 1, kIn);
        });
        if (failed) return false;
        return fits || (DropSpans(database, {{span.First, span.Last}}, error, &layout) && ListSpan(database, span, layout, false, error));
    }

    // Groups of a day the table holds nothing of yet are new rows: they go in by plain inserts of
    // kChunkGroups rows to a statement, which costs a third less than a row's upsert. The others
    // are added to what the table holds, one upsert each.
    bool WriteGroups(sqlite3* database, const TSummaryLayout& layout, std::size_t width,
                     const std::vector<const TGroupTable::TEntry*>& groups, std::string& error)
    {
        std::map<uint32_t, bool> newDay;
        TSqliteStatement held;
        if (!held.Prepare(database, std::string("select exists (select 1 from ") + layout.Name + " where u_date = ?1)", error)) return false;
        for (const auto* group : groups) {
            if (newDay.contains(group->first[0])) continue;
            held.BindText(1, pool_.Text(group->first[0]), false);
            if (held.Step(error) != SQLITE_ROW) return false;
            newDay[group->first[0]] = held.Int(0) == 0;
            held.Reset();
        }
        TSqliteStatement upsert, single, chunk;
        if (!upsert.Prepare(database, UpsertStatement(layout), error) || !single.Prepare(database, InsertStatement(layout, 1), error) ||
            !chunk.Prepare(database, InsertStatement(layout, kChunkGroups), error))
            return false;
        std::vector<const TGroupTable::TEntry*> pending;
        const auto insertPending = [&](bool all) {
            std::size_t next = 0;
            for (; pending.size() - next >= kChunkGroups; next += kChunkGroups) {
                for (std::size_t i = 0; i < kChunkGroups; ++i) Bind(chunk, i * (width + 2), width, *pending[next + i]);
                if (!chunk.Run(error)) return false;
            }
            for (; all && next < pending.size(); ++next) {
                Bind(single, 0, width, *pending[next]);
                if (!single.Run(error)) return false;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(next));
            return true;
        };
        for (const auto* group : groups) {
            const std::string& day = pool_.Text(group->first[0]);
            if (newDay[group->first[0]]) {
                pending.push_back(group);
                if (pending.size() == kChunkGroups && !insertPending(false)) return false;
                continue;
            }
            if (rawDays_.contains(day)) continue;   // found raw by an earlier group of this table
            Bind(upsert, 0, width, *group);
            if (!upsert.Run(error)) return false;
            // The update's WHERE refuses a total past 64 bits: nothing changed.
            if (sqlite3_changes(database) == 0) rawDays_.insert(day);
        }
        return insertPending(true);
    }

    // A group's key columns and sums, from parameter first + 1 on.
    void Bind(TSqliteStatement& statement, std::size_t first, std::size_t width, const TGroupTable::TEntry& group) const
    {
        for (std::size_t i = 0; i < width; ++i) statement.BindText(static_cast<int>(first + i + 1), pool_.Text(group.first[i]), false);
        BindSum(statement, static_cast<int>(first + width + 1), group.second.Length);
        BindSum(statement, static_cast<int>(first + width + 2), group.second.Packets);
    }

    static std::string InsertStatement(const TSummaryLayout& layout, std::size_t rows)
    {
        const std::vector<std::string> columns = GroupColumnsOf(layout);
        std::string row = "(?";
        for (std::size_t i = 1; i < columns.size() + 2; ++i) row += ", ?";
        row += ")";
        std::string statement = std::string("insert into ") + layout.Name + " (" + Join(columns) + ", u_sendlen, u_sendpacket) values " + row;
        for (std::size_t i = 1; i < rows; ++i) statement += ", " + row;
        return statement;
    }

    static void BindSum(TSqliteStatement& statement, int parameter, const TSum& sum)
    {
        if (sum.Present)
            statement.BindInt(parameter, sum.Value);
        else
            statement.BindNull(parameter);
    }

    // A null on either side of the addition leaves the other side, as sum() skips nulls.
    static std::string UpsertStatement(const TSummaryLayout& layout)
    {
        return UpsertStatement(layout.Name, GroupColumnsOf(layout), PrimaryKeyOf(layout));
    }

    // The upsert of a table of grouping columns and the two sums, on its key.
    static std::string UpsertStatement(const std::string& table, const std::vector<std::string>& columns, const std::string& key)
    {
        std::string values;
        for (std::size_t i = 0; i < columns.size() + 2; ++i) values += (i == 0 ? "?" : ", ?");
        const auto fits = [](const char* column) {
            const std::string mine = column, theirs = std::string("excluded.") + column;
            return "(" + mine + " is null or " + theirs + " is null or (" + theirs + " >= 0 and " + mine +
                   " <= 9223372036854775807 - " + theirs + ") or (" + theirs + " < 0 and " + mine +
                   " >= (-9223372036854775807 - 1) - " + theirs + "))";
        };
        const auto add = [](const char* column) {
            const std::string mine = column, theirs = std::string("excluded.") + column;
            return mine + " = coalesce(" + mine + " + " + theirs + ", " + mine + ", " + theirs + ")";
        };
        return "insert into " + table + " (" + Join(columns) + ", u_sendlen, u_sendpacket) values (" + values + ") on conflict (" + key +
               ") do update set " + add("u_sendlen") + ", " + add("u_sendpacket") + " where " + fits("u_sendlen") + " and " +
               fits("u_sendpacket");
    }

    // A column's pool id. The day and the direction repeat from row to row, so the last one is
    // kept; the other columns change too often for that to pay.
    uint32_t ColumnId(int column, std::string_view text)
    {
        if (column > 1) return pool_.Id(text);
        if (lastIds_[column] != 0 && lastTexts_[column] == text) return lastIds_[column];
        lastTexts_[column].assign(text);
        lastIds_[column] = pool_.Id(text);
        return lastIds_[column];
    }

    // The tables (one bit each) that keep a direction, by its pool id.
    uint32_t TablesKeeping(uint32_t direction)
    {
        if (keeping_.size() <= direction) keeping_.resize(direction + 1, ~0u);
        if (keeping_[direction] == ~0u) {
            uint32_t tables = 0;
            for (std::size_t i = 0; i < tables_.size(); ++i) {
                const std::vector<std::string>& kept = tables_[i].Directions;
                if (kept.empty() || std::find(kept.begin(), kept.end(), pool_.Text(direction)) != kept.end()) tables |= 1u << i;
            }
            keeping_[direction] = tables;
        }
        return keeping_[direction];
    }

    bool Skipped(uint32_t day)
    {
        if (skipped_.empty()) return false;
        if (skipCache_.size() <= day) skipCache_.resize(day + 1, -1);
        if (skipCache_[day] < 0) skipCache_[day] = skipped_.contains(pool_.Text(day)) ? 1 : 0;
        return skipCache_[day] == 1;
    }

    void AddRow(const TSqliteStatement& row)
    {
        if (row.Type(0) != SQLITE_TEXT) return;   // a row without a text date is in no view
        std::array<uint32_t, kKeyColumns> ids{};
        ids[0] = ColumnId(0, row.Text(0));
        if (ids[0] != lastDay_) {
            lastDay_ = ids[0];
            days_.insert(pool_.Text(ids[0]));
        }
        if (Skipped(ids[0])) return;
        bool holdable = true;
        for (int column = 1; column < kKeyColumns && holdable; ++column) {
            holdable = row.Type(column) == SQLITE_TEXT;
            if (holdable) ids[column] = ColumnId(column, row.Text(column));
        }
        for (int column : {kSendLenColumn, kSendPacketColumn})
            holdable = holdable && (row.Type(column) == SQLITE_INTEGER || row.Type(column) == SQLITE_NULL);
        if (!holdable) {
            rawDays_.insert(pool_.Text(ids[0]));
            return;
        }
        const uint32_t keeping = TablesKeeping(ids[1]);
        const bool hasLength = row.Type(kSendLenColumn) == SQLITE_INTEGER;
        const bool hasPackets = row.Type(kSendPacketColumn) == SQLITE_INTEGER;
        const int64_t length = row.Int(kSendLenColumn), packets = row.Int(kSendPacketColumn);
        for (std::size_t index = 0; index < tables_.size(); ++index) {
            if ((keeping & (1u << index)) == 0) continue;
            TTableGroups& table = tables_[index];
            TGroupKey key{};
            for (std::size_t i = 0; i < table.Columns.size(); ++i) key[i] = ids[table.Columns[i]];
            TSums& sums = table.Groups[key];
            const bool lengthFits = !hasLength || sums.Length.Add(length);
            const bool packetsFit = !hasPackets || sums.Packets.Add(packets);
            if (!lengthFits || !packetsFit) rawDays_.insert(pool_.Text(ids[0]));
        }
    }

    std::vector<TTableGroups> tables_;
    TTextPool pool_;
    std::set<std::string> skipped_;
    std::set<std::string> rawDays_;
    std::set<std::string> days_;
    uint32_t lastDay_ = 0;
    std::vector<int8_t> skipCache_;   // by day id: -1 not looked up yet, 0 summed, 1 skipped
    std::vector<uint32_t> keeping_;   // by direction id, ~0 until looked up
    std::array<std::string, kKeyColumns> lastTexts_;
    std::array<uint32_t, kKeyColumns> lastIds_{};
};

// Lists days the sums cannot hold, to be read from ov_traffic until they change again.
bool MarkRawDays(sqlite3* database, const std::set<std::string>& days, std::string& error)
{
    TSqliteStatement mark;
    if (!mark.Prepare(database,
                      "insert into ov_sum_stale (u_date, u_changes, u_raw) values (?1, 0, 1) "
                      "on conflict (u_date) do update set u_raw = 1",
                      error))
        return false;
    for (const std::string& day : days) {
        mark.BindText(1, day);
        if (!mark.Run(error)) return false;
    }
    return true;
}

std::optional<std::set<std::string>> ListedDays(sqlite3* database, std::string& error)
{
    TSqliteStatement days;
    if (!days.Prepare(database, "select u_date from ov_sum_stale", error)) return std::nullopt;
    std::set<std::string> listed;
    while (true) {
        const int code = days.Step(error);
        if (code == SQLITE_DONE) return listed;
        if (code != SQLITE_ROW) return std::nullopt;
        listed.emplace(days.Text(0));
    }
}

// ---- Weeks and months ------------------------------------------------------------------------

namespace chrono = std::chrono;

// A day in the stored form, "2026/11/05"; nothing for any other text.
std::optional<chrono::sys_days> ParseDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::pair<int, int> fields[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (int at = fields[i].first; at < fields[i].first + fields[i].second; ++at) {
            if (text[at] < '0' || text[at] > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (text[at] - '0');
        }
    }
    const chrono::year_month_day day{chrono::year(parts[0]), chrono::month(static_cast<unsigned>(parts[1])),
                                     chrono::day(static_cast<unsigned>(parts[2]))};
    if (!day.ok()) return std::nullopt;
    return chrono::sys_days(day);
}

std::string DayText(chrono::sys_days day)
{
    const chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

// The month and the week (Monday to Sunday) a day belongs to.
std::array<TSummarySpan, 2> SpansOf(chrono::sys_days day)
{
    const chrono::year_month_day date(day);
    const chrono::sys_days monthStart(date.year() / date.month() / 1);
    const chrono::sys_days monthEnd(date.year() / date.month() / chrono::last);
    const chrono::sys_days monday = day - (chrono::weekday(day) - chrono::Monday);
    return {TSummarySpan{DayText(monthStart), DayText(monthEnd)}, TSummarySpan{DayText(monday), DayText(monday + chrono::days(6))}};
}

// Drops summed spans (first and last day) with their sums, of every table or only one, inside the
// caller's write transaction.
bool DropSpans(sqlite3* database, const std::set<std::pair<std::string, std::string>>& spans, std::string& error,
               const TSummaryLayout* only)
{
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        if (!layout.Spans || (only != nullptr && only != &layout)) continue;
        TSqliteStatement remove, unlist;
        if (!remove.Prepare(database, "delete from " + SpanTableOf(layout) + " where u_date = ?1 and u_last = ?2", error) ||
            !unlist.Prepare(database, std::string("delete from ") + kSummarySpanListTable + " where u_date = ?1 and u_last = ?2 and u_table = ?3",
                            error))
            return false;
        for (const auto& [first, last] : spans) {
            for (TSqliteStatement* statement : {&remove, &unlist}) {
                statement->BindText(1, first);
                statement->BindText(2, last);
                if (statement == &unlist) statement->BindText(3, layout.Name);
                if (!statement->Run(error)) return false;
            }
        }
    }
    return true;
}

// Drops the summed spans that hold any of the days, inside the caller's write transaction: their
// days are about to change.
bool DropSpansHolding(sqlite3* database, const std::set<std::string>& days, std::string& error)
{
    if (days.empty()) return true;
    TSqliteStatement find;
    if (!find.Prepare(database, std::string("select u_date, u_last from ") + kSummarySpanListTable + " where u_date <= ?1 and u_last >= ?1",
                      error))
        return false;
    std::set<std::pair<std::string, std::string>> spans;
    for (const std::string& day : days) {
        find.BindText(1, day);
        while (true) {
            const int code = find.Step(error);
            if (code == SQLITE_DONE) break;
            if (code != SQLITE_ROW) return false;
            spans.emplace(find.Text(0), find.Text(1));
        }
        find.Reset();
    }
    return DropSpans(database, spans, error);
}

// The table's listed spans that hold any of the days.
std::optional<std::vector<TListedSpan>> SpansHolding(sqlite3* database, const TSummaryLayout& layout, const std::set<std::string>& days,
                                                     std::string& error)
{
    TSqliteStatement find;
    if (!find.Prepare(database,
                      std::string("select u_date, u_last, u_ok from ") + kSummarySpanListTable +
                          " where u_table = ?1 and u_date <= ?2 and u_last >= ?2",
                      error))
        return std::nullopt;
    std::map<std::pair<std::string, std::string>, bool> found;
    find.BindText(1, layout.Name);
    for (const std::string& day : days) {
        find.BindText(2, day);
        while (true) {
            const int code = find.Step(error);
            if (code == SQLITE_DONE) break;
            if (code != SQLITE_ROW) return std::nullopt;
            found.emplace(std::make_pair(std::string(find.Text(0)), std::string(find.Text(1))), find.Int(2) == 1);
        }
        find.Reset();
    }
    std::vector<TListedSpan> spans;
    for (const auto& [span, ok] : found) spans.push_back({{span.first, span.second}, ok});
    return spans;
}

// Lists a table's span as summed (ok) or as too large to sum.
bool ListSpan(sqlite3* database, const TSummarySpan& span, const TSummaryLayout& layout, bool ok, std::string& error)
{
    TSqliteStatement list;
    if (!list.Prepare(database,
                      std::string("insert into ") + kSummarySpanListTable + " (u_date, u_last, u_table, u_ok) values (?1, ?2, ?3, ?4)", error))
        return false;
    list.BindText(1, span.First);
    list.BindText(2, span.Last);
    list.BindText(3, layout.Name);
    list.BindInt(4, ok ? 1 : 0);
    return list.Run(error);
}

// Whether ov_sum_stale lists a day from first to last.
std::optional<bool> ListsDayWithin(sqlite3* database, const TSummarySpan& span, std::string& error)
{
    TSqliteStatement listed;
    if (!listed.Prepare(database, std::string("select exists (select 1 from ") + kSummaryStaleTable + " where u_date between ?1 and ?2)",
                        error))
        return std::nullopt;
    listed.BindText(1, span.First);
    listed.BindText(2, span.Last);
    if (listed.Step(error) != SQLITE_ROW) return std::nullopt;
    return listed.Int(0) != 0;
}

struct TSpanOfTable {
    TSummarySpan Span;
    const TSummaryLayout* Layout = nullptr;
};

// Whether a table's span is summed (well or too large).
bool Listed(sqlite3* database, const TSummarySpan& span, const TSummaryLayout& layout, std::string& error, bool& found)
{
    TSqliteStatement summed;
    if (!summed.Prepare(database,
                        std::string("select count(*) from ") + kSummarySpanListTable + " where u_date = ?1 and u_last = ?2 and u_table = ?3",
                        error))
        return false;
    summed.BindText(1, span.First);
    summed.BindText(2, span.Last);
    summed.BindText(3, layout.Name);
    if (summed.Step(error) != SQLITE_ROW) return false;
    found = summed.Int(0) != 0;
    return true;
}

// The first table that has not summed the span yet.
std::optional<std::optional<TSpanOfTable>> FirstTableWithout(sqlite3* database, const TSummarySpan& span, std::string& error)
{
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        if (!layout.Spans) continue;
        bool summed = false;
        if (!Listed(database, span, layout, error, summed)) return std::nullopt;
        if (!summed) return std::optional<TSpanOfTable>(TSpanOfTable{span, &layout});
    }
    return std::optional<TSpanOfTable>();
}

// The first week or month a table has not summed yet whose days all come before `before` (the
// newest day, which may still grow) and none of them listed; nothing when none is left.
std::optional<std::optional<TSpanOfTable>> NextSpan(sqlite3* database, const std::string& before, std::string& error)
{
    TSqliteStatement nextDay;
    if (!nextDay.Prepare(database, "select min(u_date) from ov_sum_local where u_date > ?1 and u_date < ?2", error)) return std::nullopt;
    std::string after;
    while (true) {
        nextDay.BindText(1, after);
        nextDay.BindText(2, before);
        if (nextDay.Step(error) != SQLITE_ROW) return std::nullopt;
        if (nextDay.Type(0) == SQLITE_NULL) return std::optional<TSpanOfTable>();
        const std::string day(nextDay.Text(0));
        nextDay.Reset();
        after = day;
        const std::optional<chrono::sys_days> parsed = ParseDay(day);
        if (!parsed) continue;   // a day in no other form than text is read day by day
        const std::array<TSummarySpan, 2> spans = SpansOf(*parsed);
        for (const TSummarySpan& span : spans) {
            if (span.Last >= before) continue;
            const std::optional<std::optional<TSpanOfTable>> missing = FirstTableWithout(database, span, error);
            if (!missing) return std::nullopt;
            if (!*missing) continue;
            const std::optional<bool> listed = ListsDayWithin(database, span, error);
            if (!listed) return std::nullopt;
            if (!*listed) return missing;
        }
        // The days up to the end of the sooner span share both spans with this one.
        after = std::max(day, std::min(spans[0].Last, spans[1].Last));
    }
}

// The month so far: from its first day to the newest day, once that is a week or more on (before
// that its weeks and days do as well). Each catch-up step adds its rows of the newest day to it,
// so a view of this month reads it alone. Nothing when it is summed already or not needed.
std::optional<std::optional<TSpanOfTable>> MonthSoFar(sqlite3* database, const std::string& newest, std::string& error)
{
    const std::optional<chrono::sys_days> day = ParseDay(newest);
    if (!day) return std::optional<TSpanOfTable>();
    const TSummarySpan soFar{SpansOf(*day)[0].First, newest};
    if (*day - *ParseDay(soFar.First) < chrono::days(7)) return std::optional<TSpanOfTable>();
    const std::optional<std::optional<TSpanOfTable>> missing = FirstTableWithout(database, soFar, error);
    if (!missing || !*missing) return missing;
    const std::optional<bool> listed = ListsDayWithin(database, soFar, error);
    if (!listed) return std::nullopt;
    return *listed ? std::optional<TSpanOfTable>() : missing;
}

// After a table's month, or month so far, is summed: its shorter months so far before it go (its
// weeks stay).
bool DropShorterMonths(sqlite3* database, const TSpanOfTable& month, std::string& error)
{
    const std::optional<chrono::sys_days> first = ParseDay(month.Span.First);
    if (!first || chrono::year_month_day(*first).day() != chrono::day(1) || month.Span.Last == DayText(*first + chrono::days(6)))
        return true;
    TSqliteStatement shorter;
    if (!shorter.Prepare(database,
                         std::string("select u_last from ") + kSummarySpanListTable + " where u_date = ?1 and u_last < ?2 and u_table = ?3",
                         error))
        return false;
    shorter.BindText(1, month.Span.First);
    shorter.BindText(2, month.Span.Last);
    shorter.BindText(3, month.Layout->Name);
    std::set<std::pair<std::string, std::string>> dropped;
    while (true) {
        const int code = shorter.Step(error);
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) return false;
        if (shorter.Text(0) != DayText(*first + chrono::days(6))) dropped.emplace(month.Span.First, shorter.Text(0));
    }
    return DropSpans(database, dropped, error, month.Layout);
}

// Sums one table's span from the daily sums of its days, in the caller's write transaction. A
// span whose totals leave 64 bits is listed as one the views read day by day.
bool SumSpan(sqlite3* database, const TSpanOfTable& span, std::string& error)
{
    const TSummaryLayout& layout = *span.Layout;
    const std::string keys = layout.Keys;
    TSqliteStatement insert;
    const std::string sums = std::string(", sum(u_sendlen), sum(u_sendpacket) from ") + layout.Name + " where u_date between ?1 and ?2";
    const auto withInout = [&](const char* direction) {
        return std::string(" union all select ?1, ?2, 1, '") + direction + "', " + keys + sums + " and u_dir in ('" + direction +
               "', 'inout') group by " + keys;
    };
    // One statement, so that a span whose totals leave 64 bits in any of its rows leaves none.
    if (!insert.Prepare(database,
                        "insert into " + SpanTableOf(layout) + " (u_date, u_last, u_with_inout, u_dir, " + keys +
                            ", u_sendlen, u_sendpacket) select ?1, ?2, 0, u_dir, " + keys + sums + " group by u_dir, " + keys +
                            withInout("out") + withInout("in"),
                        error))
        return false;
    insert.BindText(1, span.Span.First);
    insert.BindText(2, span.Span.Last);
    // A statement that fails leaves nothing behind.
    bool fits = insert.Run(error);
    if (!fits && error.find("integer overflow") == std::string::npos) return false;
    error.clear();
    return ListSpan(database, span.Span, layout, fits, error);
}

// ---- The steps ----------------------------------------------------------------------------

// Sums the next rows past the watermark, at most mostRows of them (with wholeDays, from mostRows
// to twice as many, up to the end of a day), in one write transaction.
bool CatchUp(sqlite3* database, int64_t mostRows, bool wholeDays, TSummaryProgress& progress, std::string& error)
{
    return InWriteTransaction(database, error, [&] {
        const std::optional<TState> state = CheckedState(database, progress.Rebuilt, error);
        if (!state) return false;
        progress.Covered = state->Covered;
        progress.First = state->First;
        progress.Last = state->Last;
        progress.StaleDays = state->StaleDays;
        if (progress.Covered >= progress.Last) return true;
        // The step ends on an existing row, mostRows rows on (or at the last row), so that a gap
        // the purge left in the rowids is crossed in one step and the watermark stands on a row.
        TSqliteStatement end;
        if (!end.Prepare(database, "select rowid from ov_traffic where rowid > ?1 order by rowid limit 1 offset ?2", error))
            return false;
        end.BindInt(1, progress.Covered);
        mostRows = std::max<int64_t>(mostRows, 1);
        end.BindInt(2, (wholeDays ? 2 * mostRows : mostRows) - 1);
        const int found = end.Step(error);
        if (found != SQLITE_ROW && found != SQLITE_DONE) return false;
        int64_t to = found == SQLITE_ROW ? end.Int(0) : progress.Last;

        const std::optional<std::set<std::string>> listed = ListedDays(database, error);
        if (!listed) return false;
        TSummaryBuilder builder;
        builder.SkipDays(*listed);
        TSqliteStatement rows;
        if (!rows.Prepare(database,
                          std::string("select ") + kReadColumns + ", rowid from ov_traffic where rowid > ?1 and rowid <= ?2 order by rowid",
                          error))
            return false;
        rows.BindInt(1, progress.Covered);
        rows.BindInt(2, to);
        const std::optional<int64_t> added =
            wholeDays ? builder.AddRowsToDayEnd(rows, mostRows, to, error) : builder.AddRows(rows, error);
        if (!added || !builder.Write(database, error) ||
            !MarkRawDays(database, builder.RawDays(), error) || !SetWatermark(database, to, error))
            return false;
        TSqliteStatement day;
        if (!day.Prepare(database, "select u_date from ov_traffic where rowid = ?1", error)) return false;
        day.BindInt(1, to);
        if (day.Step(error) == SQLITE_ROW) progress.Day = std::string(day.Text(0));
        progress.RowsAdded = *added;
        progress.Covered = to;
        return error.empty();
    });
}

// A listed day summed again: its rows up to the watermark are read and summed in a read
// transaction, and written in a short write transaction that first checks that nobody changed
// the day or the watermark meanwhile (else the next step tries again).
bool SumDayAgain(sqlite3* database, TSummaryProgress& progress, std::string& error)
{
    std::string day;
    int64_t changes = 0;
    int64_t covered = 0;
    TSummaryBuilder builder;
    const bool read = InReadTransaction(database, error, [&] {
        TSqliteStatement next;
        if (!next.Prepare(database,
                          "select u_date, u_changes, (select u_covered from ov_sum_state) from ov_sum_stale where u_raw = 0 "
                          "order by u_date limit 1",
                          error))
            return false;
        const int code = next.Step(error);
        if (code != SQLITE_ROW) return code == SQLITE_DONE;
        day = std::string(next.Text(0));
        changes = next.Int(1);
        covered = next.Int(2);
        TSqliteStatement rows;
        if (!rows.Prepare(database, std::string("select ") + kReadColumns + " from ov_traffic where u_date = ?1 and rowid <= ?2",
                          error))
            return false;
        rows.BindText(1, day);
        rows.BindInt(2, covered);
        return builder.AddRows(rows, error).has_value();
    });
    if (!read || day.empty()) return read;
    return InWriteTransaction(database, error, [&] {
        const std::optional<TState> state = CheckedState(database, progress.Rebuilt, error);
        if (!state) return false;
        TSqliteStatement check;
        if (!check.Prepare(database, "select count(*) from ov_sum_stale where u_date = ?1 and u_changes = ?2 and u_raw = 0",
                           error))
            return false;
        check.BindText(1, day);
        check.BindInt(2, changes);
        if (check.Step(error) != SQLITE_ROW) return false;
        if (progress.Rebuilt || state->Covered != covered || check.Int(0) != 1) return true;   // changed meanwhile
        for (const TSummaryLayout& layout : kSummaryLayouts) {
            TSqliteStatement remove;
            if (!remove.Prepare(database, std::string("delete from ") + layout.Name + " where u_date = ?1", error)) return false;
            remove.BindText(1, day);
            if (!remove.Run(error)) return false;
        }
        if (!DropSpansHolding(database, {day}, error) || !builder.Write(database, error)) return false;
        TSqliteStatement settle;
        const bool raw = builder.RawDays().contains(day);
        if (!settle.Prepare(database,
                            raw ? "update ov_sum_stale set u_raw = 1 where u_date = ?1"
                                : "delete from ov_sum_stale where u_date = ?1",
                            error))
            return false;
        settle.BindText(1, day);
        if (!settle.Run(error)) return false;
        progress.DaySummedAgain = day;
        return true;
    });
}

// The next week or month a table has to sum: the newest day summed may still grow, so every day
// before it is taken as complete, and of the spans holding the newest day only the month so far
// is summed. (Rows that come for a summed day later are added to its spans by the step that sums
// them.)
std::optional<std::optional<TSpanOfTable>> FindNextSpan(sqlite3* database, std::string& error)
{
    TSqliteStatement day;
    if (!day.Prepare(database, "select max(u_date) from ov_sum_local", error) || day.Step(error) != SQLITE_ROW) return std::nullopt;
    if (day.Type(0) != SQLITE_TEXT) return std::optional<TSpanOfTable>();
    const std::string newest(day.Text(0));
    std::optional<std::optional<TSpanOfTable>> next = NextSpan(database, newest, error);
    if (next && !*next) next = MonthSoFar(database, newest, error);
    return next;
}

// Once every row is summed and no day waits to be summed again: the next complete week or month
// summed as a span, in a write transaction of its own. Says whether another one waits.
bool SumNextSpan(sqlite3* database, TSummaryProgress& progress, std::string& error)
{
    return InWriteTransaction(database, error, [&] {
        const std::optional<TState> state = CheckedState(database, progress.Rebuilt, error);
        if (!state) return false;
        // Rows that came in meanwhile, or a day listed meanwhile, wait for the next step.
        const bool ready = !progress.Rebuilt && state->Covered != 0 && state->Covered >= state->Last && state->StaleDays == 0;
        std::optional<std::optional<TSpanOfTable>> next = FindNextSpan(database, error);
        if (!next) return false;
        if (ready && *next) {
            if (!SumSpan(database, **next, error) || !DropShorterMonths(database, **next, error)) return false;
            progress.SpanSummed = (*next)->Span.First + " to " + (*next)->Span.Last + " of " + (*next)->Layout->Name;
            next = FindNextSpan(database, error);
            if (!next) return false;
        }
        progress.SpansPending = next->has_value();
        return true;
    });
}

// Whether a week or month is left to sum (read only).
std::optional<bool> SpanPending(sqlite3* database, std::string& error)
{
    std::optional<bool> pending;
    InReadTransaction(database, error, [&] {
        const std::optional<std::optional<TSpanOfTable>> next = FindNextSpan(database, error);
        if (next) pending = next->has_value();
        return next.has_value();
    });
    if (!error.empty()) return std::nullopt;
    return pending;
}

// ---- Reading through the sums -----------------------------------------------------------------

struct TScope {
    int Begin = 0;
    int End = 0;
};

// The part of the statement that reads ov_traffic: from the parenthesis around its select (or
// the start) to the matching one (or the end).
TScope ScopeAround(const QString& statement, int position)
{
    TScope scope{0, static_cast<int>(statement.size())};
    int depth = 0;
    for (int i = position; i >= 0; --i) {
        if (statement[i] == QLatin1Char(')')) ++depth;
        if (statement[i] == QLatin1Char('(')) {
            if (depth == 0) {
                scope.Begin = i + 1;
                break;
            }
            --depth;
        }
    }
    depth = 0;
    for (int i = position; i < statement.size(); ++i) {
        if (statement[i] == QLatin1Char('(')) ++depth;
        if (statement[i] == QLatin1Char(')')) {
            if (depth == 0) {
                scope.End = i;
                break;
            }
            --depth;
        }
    }
    return scope;
}

// What the select that reads ov_traffic asks of u_dir.
struct TDirections {
    bool Restricted = false;        // it names u_dir
    bool Listed = false;            // as one group of equalities joined by "or" (or one equality), itself joined by "and"
    std::set<std::string> Values;   // the values of that group
};

TDirections DirectionsOf(const QString& select)
{
    const auto option = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression anyDirection(QStringLiteral("\\bu_dir\\b"), option);
    static const QRegularExpression group(
        QStringLiteral("(?:\\bwhere|\\band)\\s*(\\(\\s*(?:[a-z_]+\\.)?u_dir\\s*=\\s*'[a-z]*'(?:\\s+or\\s+(?:[a-z_]+\\.)?u_dir\\s*=\\s*'"
                       "[a-z]*')*\\s*\\)|(?:[a-z_]+\\.)?u_dir\\s*=\\s*'[a-z]*')\\s*(?:\\band\\b|\\bgroup\\b|$)"),
        option);
    static const QRegularExpression value(QStringLiteral("u_dir\\s*=\\s*'([a-z]*)'"), option);
    TDirections directions;
    const int mentions = static_cast<int>(select.count(anyDirection));
    directions.Restricted = mentions > 0;
    const QRegularExpressionMatch found = group.match(select);
    if (!directions.Restricted || !found.hasMatch() || found.captured(1).count(anyDirection) != mentions) return directions;
    directions.Listed = true;
    for (auto match = value.globalMatch(found.captured(1)); match.hasNext();)
        directions.Values.insert(match.next().captured(1).toStdString());
    return directions;
}

// Why the select that reads ov_traffic may not read the table's sums instead; empty when it may.
QString RefusalOf(QString select, const TSummaryLayout& layout)
{
    const auto option = QRegularExpression::CaseInsensitiveOption;
    // A total over every group ("sum(sum(u_sendlen)) over ()") adds up group sums, which the
    // sums give as well as the rows.
    static const QRegularExpression total(
        QStringLiteral("\\bsum\\s*\\(\\s*sum\\s*\\(\\s*((?:[a-z_]+\\.)?u_send(?:len|packet))\\s*\\)\\s*\\)\\s*over\\s*\\(\\s*\\)"),
        option);
    select.replace(total, QStringLiteral("sum(\\1)"));
    static const QRegularExpression call(QStringLiteral("\\b([a-z_]+)\\s*\\(\\s*([^()]*?)\\s*\\)"), option);
    static const QStringList keywords{QStringLiteral("in"),  QStringLiteral("and"),   QStringLiteral("or"),
                                      QStringLiteral("where"), QStringLiteral("not"), QStringLiteral("on")};
    static const QRegularExpression summed(QStringLiteral("^(?:[a-z_]+\\.)?u_send(?:len|packet)$"), option);
    for (auto match = call.globalMatch(select); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString name = found.captured(1).toLower();
        if (keywords.contains(name)) continue;
        if (name != QLatin1String("sum")) return QStringLiteral("it calls %1()").arg(name);
        if (!summed.match(found.captured(2)).hasMatch()) return QStringLiteral("it sums %1").arg(found.captured(2));
    }
    static const QRegularExpression other(QStringLiteral("\\b(select|union|join|over|distinct|having)\\b"), option);
    int selects = 0;
    for (auto match = other.globalMatch(select); match.hasNext();) {
        const QString word = match.next().captured(1).toLower();
        if (word != QLatin1String("select") || ++selects > 1) return QStringLiteral("it uses %1").arg(word);
    }

    QStringList known{QStringLiteral("u_sendlen"), QStringLiteral("u_sendpacket")};
    for (const std::string& column : GroupColumnsOf(layout)) known << QString::fromStdString(column);
    // Output names ("a.u_remoteip as u_localip") are not columns read.
    static const QRegularExpression alias(QStringLiteral("\\bas\\s+[a-z_]+"), option);
    static const QRegularExpression column(QStringLiteral("\\bu_[a-z_]+\\b"), option);
    for (auto match = column.globalMatch(QString(select).remove(alias)); match.hasNext();) {
        const QString name = match.next().captured(0).toLower();
        if (!known.contains(name)) return QStringLiteral("it reads %1, which %2 does not keep").arg(name, QLatin1String(layout.Name));
    }
    static const QRegularExpression date(QStringLiteral("\\bu_date\\s*(=|between\\b)"), option);
    if (!date.match(select).hasMatch()) return QStringLiteral("it does not restrict u_date");

    const TDirections directions = DirectionsOf(select);
    const std::vector<std::string> kept = KeptDirections(layout);
    if (!directions.Restricted) return kept.empty() ? QString() : QStringLiteral("it does not restrict u_dir");
    if (!directions.Listed) return QStringLiteral("its u_dir condition is not a list of equalities");
    if (kept.empty()) return {};
    for (const std::string& wanted : directions.Values) {
        if (std::find(kept.begin(), kept.end(), wanted) == kept.end())
            return QStringLiteral("%1 does not keep u_dir '%2'").arg(QLatin1String(layout.Name), QString::fromStdString(wanted));
    }
    return {};
}

// The span rows that answer the directions: those of the mode ('out' or 'in'), summed with
// 'inout', for a view of one mode, which hold one row per key instead of two; else none, and the
// rows of each direction are read.
std::string SpanModeOf(const TDirections& directions)
{
    if (!directions.Listed) return {};
    if (directions.Values == std::set<std::string>{"out", "inout"}) return "out";
    if (directions.Values == std::set<std::string>{"in", "inout"}) return "in";
    return {};
}

} // namespace

const TSummaryLayout& SummaryLayout(TSummaryTable table)
{
    for (const TSummaryLayout& layout : kSummaryLayouts)
        if (layout.Table == table) return layout;
    throw std::logic_error("unknown summary table");
}

double TSummaryProgress::Percent() const
{
    if (Last <= First || Covered >= Last) return 100.0;
    if (Covered < First) return 0.0;
    return 100.0 * static_cast<double>(Covered - First + 1) / static_cast<double>(Last - First + 1);
}

namespace {

QString Quoted(const std::string& text)
{
    return QLatin1Char('\'') + QString::fromStdString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The sums' rows with spans: the spans from the span table, the days around them from the daily
// table, each stretch of days a select of its own so that each reads one range of the key. A
// stretch that holds no day (a span starting on the range's first day or ending on its last) is
// left out; a mode's rows are picked by their u_dir as well, so that a single span is read by its
// whole key.
QStringList RowsWithSpans(const TSummaryLayout& layout, const TSummarySpans& spans, const std::string& mode, const QString& notListed)
{
    const QString keys = QString::fromLatin1(layout.Keys);
    const QString rows = mode.empty() ? QStringLiteral("u_with_inout = 0")
                                      : QStringLiteral("u_with_inout = 1 and u_dir = %1").arg(Quoted(mode));
    QStringList picked;
    for (const TSummarySpan& span : spans.Spans)
        picked << QStringLiteral("(u_date = %1 and u_last = %2 and %3)").arg(Quoted(span.First), Quoted(span.Last), rows);
    QStringList arms{QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2 where %3")
                         .arg(keys, QString::fromStdString(SpanTableOf(layout)), picked.join(QStringLiteral(" or ")))};
    const auto days = [&](const QString& from, const QString& to) {
        arms << QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2 where %3 and %4%5")
                    .arg(keys, QLatin1String(layout.Name), from, to, notListed);
    };
    if (spans.First < spans.Spans.front().First)
        days(QStringLiteral("u_date >= ") + Quoted(spans.First), QStringLiteral("u_date < ") + Quoted(spans.Spans.front().First));
    for (std::size_t i = 1; i < spans.Spans.size(); ++i)
        days(QStringLiteral("u_date > ") + Quoted(spans.Spans[i - 1].Last), QStringLiteral("u_date < ") + Quoted(spans.Spans[i].First));
    if (spans.Spans.back().Last < spans.Last)
        days(QStringLiteral("u_date > ") + Quoted(spans.Spans.back().Last), QStringLiteral("u_date <= ") + Quoted(spans.Last));
    return arms;
}

} // namespace

std::optional<std::pair<QString, QString>> SummaryDateParameters(const QString& statement)
{
    static const QRegularExpression source(QStringLiteral("\\bfrom\\s+(ov_traffic)\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = source.match(statement);
    if (!match.hasMatch()) return std::nullopt;
    const TScope scope = ScopeAround(statement, static_cast<int>(match.capturedStart(1)));
    const QString select = statement.mid(scope.Begin, scope.End - scope.Begin);
    static const QRegularExpression date(QStringLiteral("\\bu_date\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression range(
        QStringLiteral("\\bu_date\\s+between\\s+(:[a-z0-9_]+)\\s+and\\s+(:[a-z0-9_]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = range.match(select);
    if (select.count(date) != 1 || !found.hasMatch()) return std::nullopt;
    return std::make_pair(found.captured(1), found.captured(2));
}

TSummaryRewrite ReadThroughSummary(const QString& statement, TSummaryTable table, const TSummaryReading& reading)
{
    static const QRegularExpression source(QStringLiteral("\\bfrom\\s+(ov_traffic)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyRead(QStringLiteral("\\bov_traffic\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = source.match(statement);
    if (!match.hasMatch() || statement.count(anyRead) != 1) return {std::nullopt, QStringLiteral("it does not read ov_traffic once")};

    const TSummaryLayout& layout = SummaryLayout(table);
    const TScope scope = ScopeAround(statement, static_cast<int>(match.capturedStart(1)));
    const QString select = statement.mid(scope.Begin, scope.End - scope.Begin);
    const QString refusal = RefusalOf(select, layout);
    if (!refusal.isEmpty()) return {std::nullopt, refusal};
    const TSummarySpans* spans = reading.Spans;
    const bool withSpans = spans != nullptr && !spans->Spans.empty() && layout.Spans && SummaryDateParameters(statement);

    const QString keys = QString::fromLatin1(layout.Keys);
    QString stale = keys;
    stale.replace(QRegularExpression(QStringLiteral("\\bu_")), QStringLiteral("t.u_"));
    // The view's own conditions reach every arm (SQLite pushes them into a UNION ALL), so the
    // sums are read by their key; a single arm is flattened into the view, which then groups in
    // the key's order where the key allows. Past the watermark, "+u_date" keeps the date index
    // out of play: those rows are found by rowid, a few minutes' worth at most. The listed days
    // drive the last arm (CROSS JOIN keeps them the outer loop), each read through the date index.
    const QString notListed = QStringLiteral("u_date not in (select u_date from %1)").arg(QLatin1String(kSummaryStaleTable));
    const QString andNotListed = reading.ListedDays ? QStringLiteral(" and ") + notListed : QString();
    QStringList arms = withSpans ? RowsWithSpans(layout, *spans, SpanModeOf(DirectionsOf(select)), andNotListed)
                                 : QStringList{QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2%3")
                                                   .arg(keys, QLatin1String(layout.Name),
                                                        reading.ListedDays ? QStringLiteral(" where ") + notListed : QString())};
    if (reading.RowsPast)
        arms << QStringLiteral("select +u_date, u_dir, %1, u_sendlen, u_sendpacket from ov_traffic where rowid > (select u_covered from %2)")
                    .arg(keys, QLatin1String(kSummaryStateTable));
    if (reading.ListedDays)
        arms << QStringLiteral("select t.u_date, t.u_dir, %2, t.u_sendlen, t.u_sendpacket from %1 as s cross join ov_traffic as t "
                               "on t.u_date = s.u_date where t.rowid <= (select u_covered from %3)")
                    .arg(QLatin1String(kSummaryStaleTable), stale, QLatin1String(kSummaryStateTable));
    QString rewritten = statement;
    rewritten.replace(match.capturedStart(1), match.capturedLength(1),
                      QLatin1Char('(') + arms.join(QStringLiteral(" union all ")) + QLatin1Char(')'));
    return {rewritten, {}};
}

std::optional<TSummarySpans> TTrafficSummaries::SpansWithin(TSummaryTable table, const std::string& first, const std::string& last,
                                                            std::string& error)
{
    TSummarySpans chosen{first, last, {}};
    // Only ranges of days in the stored form: the bounds are written into the statement.
    if (!ParseDay(first) || !ParseDay(last) || last < first) return chosen;
    TSqliteStatement listed, summed;
    if (!listed.Prepare(database_, std::string("select u_date from ") + kSummaryStaleTable + " where u_date between ?1 and ?2", error) ||
        !summed.Prepare(database_,
                        std::string("select u_date, u_last from ") + kSummarySpanListTable +
                            " where u_ok = 1 and u_date >= ?1 and u_date <= ?2 and u_last <= ?2 and u_table = ?3",
                        error))
        return std::nullopt;
    std::vector<std::string> listedDays;
    std::vector<TSummarySpan> candidates;
    summed.BindText(3, SummaryLayout(table).Name);
    for (TSqliteStatement* statement : {&listed, &summed}) {
        statement->BindText(1, first);
        statement->BindText(2, last);
        while (true) {
            const int code = statement->Step(error);
            if (code == SQLITE_DONE) break;
            if (code != SQLITE_ROW) return std::nullopt;
            if (statement == &listed)
                listedDays.emplace_back(statement->Text(0));
            else
                candidates.push_back({std::string(statement->Text(0)), std::string(statement->Text(1))});
        }
    }
    // Longest first: the months, then the weeks in the days they leave.
    std::stable_sort(candidates.begin(), candidates.end(), [](const TSummarySpan& a, const TSummarySpan& b) {
        const auto length = [](const TSummarySpan& span) {
            const std::optional<chrono::sys_days> from = ParseDay(span.First), to = ParseDay(span.Last);
            return from && to ? (*to - *from).count() : 0;
        };
        return length(a) > length(b);
    });
    for (const TSummarySpan& span : candidates) {
        const bool holdsListed = std::any_of(listedDays.begin(), listedDays.end(),
                                             [&](const std::string& day) { return span.First <= day && day <= span.Last; });
        const bool overlaps = std::any_of(chosen.Spans.begin(), chosen.Spans.end(), [&](const TSummarySpan& taken) {
            return span.First <= taken.Last && taken.First <= span.Last;
        });
        if (!holdsListed && !overlaps) chosen.Spans.push_back(span);
    }
    std::sort(chosen.Spans.begin(), chosen.Spans.end(), [](const TSummarySpan& a, const TSummarySpan& b) { return a.First < b.First; });
    return chosen;
}

bool TTrafficSummaries::Ensure(std::string& error)
{
    const std::optional<TState> state = ReadState(database_, error);
    if (!state) return false;
    if (state->Current) return true;
    bool rebuilt = false;
    // Several connections of the collector may open the same file at once; deciding again under
    // the write lock makes sure only one of them makes the tables.
    return InWriteTransaction(database_, error, [&] { return CheckedState(database_, rebuilt, error).has_value(); });
}

std::optional<TSummaryStatus> TTrafficSummaries::Status(std::string& error)
{
    const std::optional<TState> state = ReadState(database_, error);
    if (!state) return std::nullopt;
    TSummaryStatus status;
    status.Present = state->Present;
    status.Valid = state->Valid;
    status.Covered = state->Covered;
    status.First = state->First;
    status.Last = state->Last;
    status.StaleDays = state->StaleDays;
    status.ListedDays = state->ListedDays;
    return status;
}

TSummaryProgress TTrafficSummaries::Step(int64_t mostRows, bool wholeDays)
{
    TSummaryProgress progress;
    std::string error;
    const auto failed = [&error] {
        TSummaryProgress failure;
        failure.Error = error;
        return failure;
    };
    if (!CatchUp(database_, mostRows, wholeDays, progress, error)) return failed();
    // Stale days wait until every row is summed: new rows come first, they are what a view of
    // today shows.
    if (progress.Covered >= progress.Last && progress.StaleDays > 0) {
        if (!SumDayAgain(database_, progress, error)) return failed();
        const std::optional<int64_t> left = SingleInt(database_, "select count(*) from ov_sum_stale where u_raw = 0", {}, error);
        if (!left) return failed();
        progress.StaleDays = *left;
        // The last day summed again: whether weeks and months wait decides whether this is the end.
        if (progress.StaleDays == 0) {
            const std::optional<bool> pending = SpanPending(database_, error);
            if (!pending) return failed();
            progress.SpansPending = *pending;
        }
    } else if (progress.Covered >= progress.Last && progress.StaleDays == 0) {
        // Weeks and months last, in a transaction of their own: they only make long views faster.
        if (!SumNextSpan(database_, progress, error)) return failed();
    }
    progress.Ok = true;
    return progress;
}

std::optional<int64_t> TTrafficSummaries::BeforePurge(std::string& error)
{
    bool rebuilt = false;
    const std::optional<TState> state = CheckedState(database_, rebuilt, error);
    if (!state) return std::nullopt;
    return state->Covered;
}

bool TTrafficSummaries::AfterPurge(const std::string& cutoffDate, int64_t covered, std::string& error)
{
    // Every table keyed by day, the stale days among them (the days the purge's own deletions
    // listed); a span that starts on a deleted day goes with it.
    std::vector<std::string> tables;
    for (const std::string& table : SummaryTableNames())
        if (table != kSummaryStateTable) tables.push_back(table);
    for (const std::string& table : tables) {
        TSqliteStatement remove;
        if (!remove.Prepare(database_, "delete from " + table + " where u_date <= ?1", error)) return false;
        remove.BindText(1, cutoffDate);
        if (!remove.Run(error)) return false;
    }
    if (covered == 0) return true;
    // A watermark whose row was deleted steps back to the newest row still there below it, so
    // that rowids the engine hands out again later are never taken for summed ones.
    const std::optional<int64_t> below =
        SingleInt(database_, "select ifnull(max(rowid), 0) from ov_traffic where rowid <= ?1", {covered}, error);
    if (!below) return false;
    return *below == covered || SetWatermark(database_, *below, error);
}
