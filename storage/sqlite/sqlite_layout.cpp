// The tables of an SQLite traffic file: their layout, the checks of a file someone else made, and what the collector creates.
#include "storage/sqlite/sqlite_layout.h"

#include "capture/naming.h"
#include "storage/sqlite/sqlite_summaries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>

namespace {

struct TTableLayout {
    const char* Name;
    const char* Create;
};

// The layout both programs and any other reader of the file rely on. u_type and u_service are
// character columns on purpose: the collector binds them as numbers, the engine stores their
// decimal text, and readers compare them with "1", "6", "17" and fetch them as text. The
// insert into ov_traffic names no columns, so the column order is part of the contract.
constexpr std::array<TTableLayout, 5> kTables{{
    {"ov_traffic",
     "create table ov_traffic (u_date varchar(10), u_localip varchar(17), u_remoteip varchar(17), "
     "u_type varchar(5), u_service varchar(5), u_sendlen bigint, u_sendpacket integer, "
     "u_reclen bigint, u_recpacket integer, u_firsttime varchar(12), u_lasttime varchar(12), "
     "u_inside varchar(1), u_lmac varchar(17), u_rhost varchar(17), u_dir varchar(5))"},
    // u_lhost must default to the empty text: the collector inserts only the address pair and
    // the host-name fill looks for u_lhost = '', which a null would never match.
    {"ov_localip",
     "create table ov_localip (u_lid integer primary key, u_lip varchar(20), u_lmac varchar(20), "
     "u_lhost varchar(60) default '')"},
    {"ov_service", "create table ov_service (u_service varchar(5), u_sname varchar(20))"},
    {"ov_remoteip",
     "create table ov_remoteip (u_rid integer primary key, u_rdate text, u_ip text, u_rhost varchar(60))"},
    // The last flush each writer stored (see TFlushIdentity), with its date for the purge.
    {"ov_flushes", "create table ov_flushes (u_writer varchar(32) primary key, u_flush integer not null, u_date varchar(10))"},
}};

// The ov_traffic columns in the order the insert, which names none, fills them.
constexpr std::array<const char*, 15> kTrafficColumns{
    "u_date",      "u_localip",   "u_remoteip", "u_type",   "u_service", "u_sendlen", "u_sendpacket", "u_reclen",
    "u_recpacket", "u_firsttime", "u_lasttime", "u_inside", "u_lmac",    "u_rhost",   "u_dir"};
// The ov_localip columns the statements name.
constexpr std::array<const char*, 4> kLocalHostColumns{"u_lid", "u_lip", "u_lmac", "u_lhost"};
// Tables the viewer reads; ov_remoteip is part of the layout but nobody uses it.
constexpr std::array<const char*, 3> kTablesViewerNeeds{"ov_traffic", "ov_localip", "ov_service"};

constexpr const char* kDateIndexName = "ov_traffic_u_date";
constexpr const char* kLocalHostIndexName = "ov_localip_u_lip_u_lmac";

// Every row of a statement as texts ("" for null), or nothing when it failed.
std::optional<std::vector<std::vector<std::string>>> TextRows(TSqlSession& session, const std::string& sql, std::string& error)
{
    const std::unique_ptr<TSqlStatement> statement = session.Prepare(sql, error);
    if (!statement) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    for (TSqlStep step; (step = statement->Step(error)) != TSqlStep::Done;) {
        if (step == TSqlStep::Failed) return std::nullopt;
        std::vector<std::string>& row = rows.emplace_back();
        for (int column = 0; column < statement->Columns(); ++column) row.emplace_back(statement->Text(column));
    }
    return rows;
}

std::set<std::string> TableNames(TSqlSession& session, std::string& error)
{
    std::set<std::string> present;
    const auto rows = TextRows(session, "select name from sqlite_master where type='table'", error);
    if (rows)
        for (const auto& row : *rows) present.insert(row.at(0));
    return present;
}

// A column as PRAGMA table_info gives it.
struct TColumnInfo {
    std::string Name;
    std::string Type;                       // as declared
    std::optional<std::string> Default;     // the default's text
    int KeyPosition = 0;                    // its place in the primary key, 0 when it has none
};

std::vector<TColumnInfo> ColumnInfoOf(TSqlSession& session, const char* table, std::string& error)
{
    std::vector<TColumnInfo> columns;
    const std::unique_ptr<TSqlStatement> info =
        session.Prepare(std::string("select name, type, dflt_value, pk from pragma_table_info('") + table + "') order by cid", error);
    if (!info) return columns;
    for (TSqlStep step; (step = info->Step(error)) != TSqlStep::Done;) {
        if (step == TSqlStep::Failed) return {};
        columns.push_back({std::string(info->Text(0)), std::string(info->Text(1)),
                           info->Type(2) == TSqlType::Null ? std::nullopt : std::optional<std::string>(info->Text(2)),
                           static_cast<int>(info->Int(3))});
    }
    return columns;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// SQLite's affinity of a declared type, by its rules: INT first, then CHAR, CLOB or TEXT, then
// BLOB or nothing, then REAL, FLOA or DOUB, else NUMERIC.
enum class TAffinity { Integer, Text, Blob, Real, Numeric };

TAffinity AffinityOf(const std::string& declared)
{
    const std::string type = Upper(declared);
    const auto holds = [&type](const char* part) { return type.find(part) != std::string::npos; };
    if (holds("INT")) return TAffinity::Integer;
    if (holds("CHAR") || holds("CLOB") || holds("TEXT")) return TAffinity::Text;
    if (holds("BLOB") || type.empty()) return TAffinity::Blob;
    if (holds("REAL") || holds("FLOA") || holds("DOUB")) return TAffinity::Real;
    return TAffinity::Numeric;
}

// What SQLite's loose types still get wrong for the collector: a volume or packet column whose
// affinity turns the counts into text or floating point (their sums then lose digits), and an
// ov_localip whose new rows get no id or a null name, which the host-name fill would never find.
std::vector<std::string> LayoutProblems(const std::vector<TColumnInfo>& traffic, const std::vector<TColumnInfo>& localHosts)
{
    std::vector<std::string> problems;
    for (const TColumnInfo& column : traffic) {
        if (column.Name != "u_sendlen" && column.Name != "u_sendpacket" && column.Name != "u_reclen" && column.Name != "u_recpacket")
            continue;
        const TAffinity affinity = AffinityOf(column.Type);
        if (affinity == TAffinity::Text || affinity == TAffinity::Real)
            problems.push_back("ov_traffic." + column.Name + " is declared " + Lower(column.Type) +
                               " (needs a whole-number type such as integer: counts would be stored as " +
                               (affinity == TAffinity::Text ? "text)" : "floating point)"));
    }
    const int keyColumns = static_cast<int>(std::count_if(localHosts.begin(), localHosts.end(),
                                                          [](const TColumnInfo& column) { return column.KeyPosition > 0; }));
    for (const TColumnInfo& column : localHosts) {
        if (column.Name == "u_lid" && (column.KeyPosition != 1 || keyColumns != 1 || Lower(column.Type) != "integer"))
            problems.push_back("ov_localip.u_lid is not the table's integer primary key (needs one, so that each new host gets an id)");
        if (column.Name == "u_lhost" && column.Default != "''" && column.Default != "\"\"")
            problems.push_back("ov_localip.u_lhost has " + (column.Default ? "the default " + *column.Default : std::string("no default")) +
                               " (needs the default '', which the host-name fill looks for)");
    }
    return problems;
}

struct TIndexLayout {
    bool Unique = false;
    std::vector<std::string> Columns;   // in key order
};

// The complete (not partial) indexes of a table, whatever their names: a file provisioned
// elsewhere may already carry the ones the collector would create.
std::vector<TIndexLayout> CompleteIndexes(TSqlSession& session, const char* table, std::string& error)
{
    const auto listed = TextRows(session, std::string("select name, \"unique\", partial from pragma_index_list('") + table + "')", error);
    if (!listed) return {};
    std::vector<TIndexLayout> result;
    for (const auto& index : *listed) {
        if (index.at(2) != "0") continue;
        std::string quoted;
        for (const char c : index.at(0)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        const auto columns = TextRows(session, "select name from pragma_index_info('" + quoted + "') order by seqno", error);
        if (!columns) return {};
        TIndexLayout layout{index.at(1) != "0", {}};
        for (const auto& column : *columns) layout.Columns.push_back(column.at(0));
        result.push_back(std::move(layout));
    }
    return result;
}

// True when some complete index of ov_traffic starts with u_date.
bool HasDateIndex(TSqlSession& session, std::string& error)
{
    const std::vector<TIndexLayout> indexes = CompleteIndexes(session, "ov_traffic", error);
    return std::any_of(indexes.begin(), indexes.end(),
                       [](const TIndexLayout& index) { return !index.Columns.empty() && index.Columns.front() == "u_date"; });
}

// The index that finds a local host by its pair: unique when no pair is stored twice yet, plain
// when one is (a file written by hand or by an older collector), since a unique index cannot be
// built over duplicates and the rows must stay as they are. Runs inside the caller's write
// transaction, so no pair can be added twice between the look and the creation.
bool CreateLocalHostIndex(TSqlSession& session, std::string& error)
{
    const std::optional<int64_t> duplicates =
        SingleInt(session, "select count(*) from (select 1 from ov_localip group by u_lip, u_lmac having count(*) > 1 limit 1)", error);
    if (!duplicates) return false;
    return session.Execute(std::string("create ") + (*duplicates == 0 ? "unique " : "") + "index if not exists " + kLocalHostIndexName +
                               " on ov_localip (u_lip, u_lmac)",
                           error);
}

bool ProvisionServices(TSqlSession& session, std::string& error)
{
    const std::unique_ptr<TSqlStatement> insert = session.Prepare("insert into ov_service (u_service, u_sname) values (?1, ?2)", error);
    if (!insert) return false;
    for (const TWellKnownSvc& service : WellKnownServices()) {
        // A number, as the table has always been filled: the column's text affinity stores its text.
        insert->BindInt(1, service.Port);
        insert->BindText(2, service.Name);
        if (!insert->Run(error)) return false;
    }
    for (const uint16_t type : Icmpv6NamedTypes()) {
        insert->BindText(1, Icmpv6ServiceKey(type));
        insert->BindText(2, *Icmpv6TypeName(type));
        if (!insert->Run(error)) return false;
    }
    return true;
}

// An object of the file that has the name of one the collector makes, but is of another kind (a
// view named ov_traffic, a table named like an index): creating or using it would fail only after
// the file was changed. Empty when there is none.
std::string NameConflict(TSqlSession& session, std::string& error)
{
    std::vector<std::pair<std::string, const char*>> expected;
    for (const auto& table : kTables) expected.emplace_back(table.Name, "table");
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        expected.emplace_back(layout.Name, "table");
        expected.emplace_back(std::string(layout.Name) + "_date", "index");
    }
    expected.emplace_back(kSummaryStateTable, "table");
    expected.emplace_back(kSummaryStaleTable, "table");
    expected.emplace_back(kDateIndexName, "index");
    expected.emplace_back(kLocalHostIndexName, "index");
    for (const char* trigger : kSqliteSummaryTriggers) expected.emplace_back(trigger, "trigger");
    const auto objects = TextRows(session, "select name, type from sqlite_master", error);
    if (!objects) return {};
    for (const auto& object : *objects)
        for (const auto& [wanted, kind] : expected)
            if (Lower(object.at(0)) == wanted && object.at(1) != kind) return object.at(0) + " is a " + object.at(1) + ", not a " + kind;
    return {};
}

} // namespace

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

std::string SqliteLayoutRefusal(TSqlSession& session, bool& complete, std::string& error)
{
    const std::set<std::string> present = TableNames(session, error);
    if (!error.empty()) return {};
    complete = std::all_of(kTables.begin(), kTables.end(), [&](const TTableLayout& table) { return present.contains(table.Name); });
    std::vector<TColumnInfo> trafficColumns, localHostColumns;
    if (present.contains("ov_traffic")) {
        trafficColumns = ColumnInfoOf(session, "ov_traffic", error);
        if (!error.empty()) return {};
        std::vector<std::string> columns;
        for (const TColumnInfo& column : trafficColumns) columns.push_back(column.Name);
        if (!std::equal(columns.begin(), columns.end(), kTrafficColumns.begin(), kTrafficColumns.end()))
            return "ov_traffic has the columns (" + JoinNames(columns) + ") instead of (" +
                   JoinNames({kTrafficColumns.begin(), kTrafficColumns.end()}) + ")";
    }
    if (present.contains("ov_localip")) {
        localHostColumns = ColumnInfoOf(session, "ov_localip", error);
        if (!error.empty()) return {};
        std::vector<std::string> absent;
        for (const char* name : kLocalHostColumns)
            if (std::none_of(localHostColumns.begin(), localHostColumns.end(), [name](const TColumnInfo& column) { return column.Name == name; }))
                absent.emplace_back(name);
        if (!absent.empty()) return "ov_localip has no column " + JoinNames(absent);
    }
    if (const std::vector<std::string> problems = LayoutProblems(trafficColumns, localHostColumns); !problems.empty())
        return JoinNames(problems);
    return NameConflict(session, error);
}

bool SqliteLayoutComplete(TSqlSession& session, std::string& error)
{
    const std::set<std::string> present = TableNames(session, error);
    if (!error.empty()) return false;
    if (!std::all_of(kTables.begin(), kTables.end(), [&](const TTableLayout& table) { return present.contains(table.Name); }))
        return false;
    const bool dateIndex = HasDateIndex(session, error);
    return error.empty() && dateIndex && SqliteLocalHostIndex(session, error) != TLocalHostIndex::None && error.empty();
}

bool CreateMissingSqliteTables(TSqlSession& session, std::string& error)
{
    // Several connections of the collector may open the same new file at once; deciding under
    // the write lock makes sure only one of them creates and fills each table.
    const std::set<std::string> present = TableNames(session, error);
    if (!error.empty()) return false;
    for (const TTableLayout& table : kTables) {
        if (present.contains(table.Name)) continue;
        if (!session.Execute(table.Create, error)) return false;
        if (std::string_view(table.Name) == "ov_service" && !ProvisionServices(session, error)) return false;
    }
    const bool dateIndex = HasDateIndex(session, error);
    if (!error.empty()) return false;
    if (!dateIndex && !session.Execute(std::string("create index if not exists ") + kDateIndexName + " on ov_traffic (u_date)", error))
        return false;
    const TLocalHostIndex hostIndex = SqliteLocalHostIndex(session, error);
    return error.empty() && (hostIndex != TLocalHostIndex::None || CreateLocalHostIndex(session, error));
}

std::vector<std::string> MissingViewerTables(TSqlSession& session, std::string& error)
{
    const std::set<std::string> present = TableNames(session, error);
    std::vector<std::string> missing;
    if (!error.empty()) return missing;
    for (const char* name : kTablesViewerNeeds)
        if (!present.contains(name)) missing.emplace_back(name);
    return missing;
}

TLocalHostIndex SqliteLocalHostIndex(TSqlSession& session, std::string& error)
{
    TLocalHostIndex found = TLocalHostIndex::None;
    for (const TIndexLayout& index : CompleteIndexes(session, "ov_localip", error)) {
        if (index.Columns.size() < 2) continue;
        const std::set<std::string> leading{index.Columns[0], index.Columns[1]};
        if (leading != std::set<std::string>{"u_lip", "u_lmac"}) continue;
        if (index.Unique && index.Columns.size() == 2) return TLocalHostIndex::Unique;
        found = TLocalHostIndex::Plain;
    }
    return found;
}

std::optional<bool> SqliteServiceKeysAreText(TSqlSession& session, std::string& error)
{
    const auto type = TextRows(session, "select type from pragma_table_info('ov_service') where name = 'u_service'", error);
    if (!type) return std::nullopt;
    if (type->empty()) return false;
    return AffinityOf(type->front().at(0)) == TAffinity::Text;
}
