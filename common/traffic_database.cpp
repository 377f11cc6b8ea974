// Access to the shared traffic database file: opening, schema provisioning and the statements.
#include "common/traffic_database.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "common/postgres_database.h"
#include "storage/postgres/postgres_session.h"
#include "storage/postgres/postgres_summaries.h"
#include "storage/sqlite/sqlite_session.h"
#include "storage/sqlite/sqlite_summaries.h"
#include "storage/summaries/summary_engine.h"
#include "storage/summaries/summary_rewrite.h"
#include "storage/summaries/summary_spans.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <array>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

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
    "u_date",    "u_localip", "u_remoteip",  "u_type",      "u_service", "u_sendlen", "u_sendpacket", "u_reclen",
    "u_recpacket", "u_firsttime", "u_lasttime", "u_inside", "u_lmac",    "u_rhost",   "u_dir"};
// The ov_localip columns the statements name.
constexpr std::array<const char*, 4> kLocalHostColumns{"u_lid", "u_lip", "u_lmac", "u_lhost"};

// Tables the viewer reads; ov_remoteip is part of the layout but nobody uses it.
constexpr std::array<const char*, 3> kTablesViewerNeeds{"ov_traffic", "ov_localip", "ov_service"};

constexpr const char* kDateIndexName = "ov_traffic_u_date";
constexpr const char* kLocalHostIndexName = "ov_localip_u_lip_u_lmac";

constexpr const char* kLocalHostCheck = "select u_lip, u_lmac from ov_localip where u_lip=:u_lip and u_lmac=:u_lmac";
constexpr const char* kLocalHostInsert = "insert into ov_localip (u_lip, u_lmac) values(:u_lip, :u_lmac)";
// With the unique index on the pair, registration is this one statement.
constexpr const char* kLocalHostInsertIgnoring =
    "insert or ignore into ov_localip (u_lip, u_lmac) values(:u_lip, :u_lmac)";
constexpr const char* kRecentTraffic =
    "Select * from ov_traffic where u_date = :u_date and u_firsttime <= :u_firsttime1 and "
    "u_firsttime >=:u_firsttime2 order by u_firsttime desc";
constexpr const char* kServiceLookup = "select * from ov_service where u_service=:u_service";
constexpr const char* kLocalHostsWithoutName = "select * from ov_localip  where u_lhost=''";
constexpr const char* kLocalHostNameUpdate = "update ov_localip set u_lhost=:u_lhost where u_lid=:u_lid";
constexpr const char* kTrafficDelete = "delete from  ov_traffic where u_date <= :date1";
constexpr const char* kFlushesDelete = "delete from ov_flushes where u_date <= :date1";
// Records a flush unless its writer has recorded it, or a later one, already: no row changes then.
constexpr const char* kFlushClaim =
    "insert into ov_flushes (u_writer, u_flush, u_date) values (?1, ?2, ?3) on conflict (u_writer) do update set "
    "u_flush = excluded.u_flush, u_date = excluded.u_date where ov_flushes.u_flush < excluded.u_flush";
constexpr const char* kTrafficDaysUpTo =
    "select u_date, count(*) from ov_traffic where u_date <= :date1 group by u_date order by u_date";

constexpr const char* kWrongThread =
    "The traffic database connection was used from a thread other than the one that created it";

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The engine's own words ("database is locked"), falling back to Qt's text.
std::string EngineText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.toStdString();
}

// SQLite's texts for SQLITE_BUSY and SQLITE_LOCKED: another connection holds a lock.
bool IsLockText(const std::string& error)
{
    return error.find("database is locked") != std::string::npos ||
           error.find("database table is locked") != std::string::npos;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// Why the collector cannot use this path at all, before SQLite sees it; empty when it may try.
// Qt would turn bytes that are not UTF-8 into replacement characters and so open another file,
// and SQLite's answer to a missing folder ("unable to open database file") names no cause.
std::string UnusablePathReason(const std::string& path)
{
    if (path.empty()) return "no file name was given";
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
    if (decoder.hasError() || path.find('\0') != std::string::npos) return "the name is not valid UTF-8 text";
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error)) return "it is a folder";
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return {};
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) return "the folder " + folder.string() + " does not exist";
    if (status.type() != fs::file_type::directory && status.type() != fs::file_type::unknown)
        return folder.string() + " is not a folder";
    return {};
}

// How a reader opens the file. SQLite makes "-wal" and "-shm" files beside a database in WAL
// mode when a connection opens it, even a read-only one, and gives them to whoever opened it;
// in a folder the reader may write, such files of the viewer's user then keep the collector from
// opening the file. So a reader lets SQLite make them only where they would belong to the
// database's owner anyway (the owner, where the folder lets it, or root, for whom SQLite hands
// them to the owner).
// Otherwise:
// - the -wal and the -shm are both there (a collector runs, stopped, or was killed): a normal
//   read-only open; SQLite (3.22 and later) reads a -shm it may not write through a private
//   copy of the log, so readers need only read permission on the three files;
// - no -wal, or an empty one and no -shm: nothing but the database holds data and no writer is
//   at work (a writer keeps its -wal open), so the file is opened immutable, which touches
//   nothing beside it; the connection is opened again once a -wal appears;
// - a -wal with content but no -shm: only a program that may write the folder can read it.
struct TReaderOpenPlan {
    bool Ok = true;
    bool Immutable = false;
    std::string Error;
};

struct TFileState {
    bool Exists = false;
    struct stat Status {};
    int Errno = 0;
};

TFileState StateOf(const std::string& path)
{
    TFileState state;
    if (::stat(path.c_str(), &state.Status) == 0) state.Exists = true;
    else state.Errno = errno;
    return state;
}

// True when the file starts with SQLite's header and says it is in WAL mode (bytes 18 and 19).
bool InWalMode(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char header[20]{};
    if (!file.read(header, sizeof header)) return false;
    return std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
}

std::string CannotRead(const std::string& path, const std::string& reason)
{
    return "Cannot read the traffic database " + path + ": " + reason;
}

TReaderOpenPlan ReaderOpenPlan(const std::string& path)
{
    const TFileState database = StateOf(path);
    if (!database.Exists && database.Errno == ENOENT) return {false, false, "Traffic database not found: " + path};
    if (!database.Exists) return {false, false, CannotRead(path, std::strerror(database.Errno))};
    if (!S_ISREG(database.Status.st_mode)) return {false, false, CannotRead(path, "it is not a regular file")};
    if (::access(path.c_str(), R_OK) != 0)
        return {false, false, CannotRead(path, std::string(std::strerror(errno)) + " (reading needs read permission on it)")};
    if (!InWalMode(path)) return {};   // a rollback journal: readers take their locks on the file itself
    const std::string walPath = path + "-wal";
    const std::string shmPath = path + "-shm";
    const TFileState wal = StateOf(walPath);
    const TFileState shm = StateOf(shmPath);
    for (const auto& [companion, state] : {std::pair{walPath, wal}, std::pair{shmPath, shm}})
        if (state.Exists && ::access(companion.c_str(), R_OK) != 0)
            return {false, false, CannotRead(path, companion + ": " + std::strerror(errno) + " (reading needs read permission on it)")};
    if (wal.Exists && shm.Exists) return {};
    const uid_t user = ::geteuid();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (user == 0 || (user == database.Status.st_uid && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0))
        return {};
    if (!wal.Exists || wal.Status.st_size == 0) return {true, true, {}};
    return {false, false,
            CannotRead(path, walPath + " holds changes but " + shmPath +
                                 " is missing; only a program that may write the folder (the collector) can bring them in")};
}

// The engine's error of a failed read, with what it means for a reader that may not write.
std::string ReaderFailure(sqlite3* handle, const std::string& path, const std::string& error)
{
    const int code = handle != nullptr ? sqlite3_extended_errcode(handle) : SQLITE_OK;
    switch (code) {
    case SQLITE_READONLY_ROLLBACK:
        return CannotRead(path, path + "-journal is a hot journal (a writer stopped in the middle of a transaction); "
                                "only a program that may write the file (the collector) can roll it back");
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
        return CannotRead(path, path + "-shm cannot be set up by a reader; start the collector on the file once (" +
                                    error + ")");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR_SHMOPEN:
        return CannotRead(path, error + " (it, or its -wal or -shm beside it, cannot be opened: " +
                                    std::strerror(sqlite3_system_errno(handle)) + ")");
    default:
        return CannotRead(path, error);
    }
}

// A path in SQLite's URI form: every byte that is not unreserved or "/" is escaped, so "?", "#"
// and "%" in a file name stay part of it.
QString SqliteUri(const std::string& path, const char* parameters)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return QString::fromStdString(uri + "?" + parameters);
}

bool Execute(QSqlQuery& query, const QString& statement, std::string& error)
{
    if (query.exec(statement)) return true;
    error = EngineText(query.lastError());
    return false;
}

bool Execute(QSqlDatabase& connection, const QString& statement, std::string& error)
{
    QSqlQuery query(connection);
    return Execute(query, statement, error);
}

bool Prepare(QSqlQuery& query, const QString& statement, std::string& error)
{
    query.setForwardOnly(true);
    if (query.prepare(statement)) return true;
    error = EngineText(query.lastError());
    return false;
}

bool RunPrepared(QSqlQuery& query, std::string& error)
{
    if (query.exec()) return true;
    error = EngineText(query.lastError());
    return false;
}

std::vector<std::string> MissingTables(QSqlDatabase& connection, std::span<const char* const> wanted,
                                       std::string& error)
{
    QSqlQuery query(connection);
    if (!Execute(query, QStringLiteral("select name from sqlite_master where type='table'"), error)) return {};
    std::set<std::string> present;
    while (query.next()) present.insert(query.value(0).toString().toStdString());
    std::vector<std::string> missing;
    for (const char* name : wanted)
        if (!present.contains(name)) missing.emplace_back(name);
    return missing;
}

// The column names of a table, in order.
std::vector<std::string> ColumnsOf(QSqlDatabase& connection, const char* table, std::string& error)
{
    QSqlQuery query(connection);
    std::vector<std::string> names;
    if (!Execute(query, QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)), error)) return names;
    const int nameColumn = query.record().indexOf(QStringLiteral("name"));
    while (query.next()) names.push_back(query.value(nameColumn).toString().toStdString());
    return names;
}

std::vector<const char*> AllTableNames()
{
    std::vector<const char*> names;
    for (const auto& table : kTables) names.push_back(table.Name);
    return names;
}

struct TIndexLayout {
    bool Unique = false;
    std::vector<QString> Columns;   // in key order
};

// The complete (not partial) indexes of a table, whatever their names: a file provisioned
// elsewhere may already carry the ones the collector would create.
std::vector<TIndexLayout> CompleteIndexes(QSqlDatabase& connection, const char* table, std::string& error)
{
    QSqlQuery indexes(connection);
    if (!Execute(indexes, QStringLiteral("PRAGMA index_list(%1)").arg(QLatin1String(table)), error)) return {};
    const QSqlRecord layout = indexes.record();
    const int nameColumn = layout.indexOf(QStringLiteral("name"));
    const int uniqueColumn = layout.indexOf(QStringLiteral("unique"));
    const int partialColumn = layout.indexOf(QStringLiteral("partial"));
    std::vector<std::pair<QString, bool>> named;
    while (indexes.next())
        if (partialColumn < 0 || indexes.value(partialColumn).toInt() == 0)
            named.emplace_back(indexes.value(nameColumn).toString(), indexes.value(uniqueColumn).toInt() != 0);
    std::vector<TIndexLayout> result;
    for (const auto& [name, unique] : named) {
        QSqlQuery columns(connection);
        if (!Execute(columns, QStringLiteral("PRAGMA index_info(\"%1\")").arg(name), error)) return {};
        TIndexLayout index{unique, {}};
        const int columnName = columns.record().indexOf(QStringLiteral("name"));
        while (columns.next()) index.Columns.push_back(columns.value(columnName).toString());
        result.push_back(std::move(index));
    }
    return result;
}

// True when some complete index of ov_traffic starts with u_date.
bool HasDateIndex(QSqlDatabase& connection, std::string& error)
{
    const std::vector<TIndexLayout> indexes = CompleteIndexes(connection, "ov_traffic", error);
    return std::any_of(indexes.begin(), indexes.end(), [](const TIndexLayout& index) {
        return !index.Columns.empty() && index.Columns.front() == QLatin1String("u_date");
    });
}

// How ov_localip's (u_lip, u_lmac) pairs are indexed. Unique: a unique index of exactly these two
// columns, so a pair is stored at most once; Plain: an index that starts with both, which finds a
// pair but lets it be stored twice.
enum class TLocalHostIndex { None, Plain, Unique };

TLocalHostIndex LocalHostIndex(QSqlDatabase& connection, std::string& error)
{
    TLocalHostIndex found = TLocalHostIndex::None;
    for (const TIndexLayout& index : CompleteIndexes(connection, "ov_localip", error)) {
        if (index.Columns.size() < 2) continue;
        const std::set<QString> leading{index.Columns[0], index.Columns[1]};
        if (leading != std::set<QString>{QStringLiteral("u_lip"), QStringLiteral("u_lmac")}) continue;
        if (index.Unique && index.Columns.size() == 2) return TLocalHostIndex::Unique;
        found = TLocalHostIndex::Plain;
    }
    return found;
}

// The index that finds a local host by its pair: unique when no pair is stored twice yet, plain
// when one is (a file written by hand or by an older collector), since a unique index cannot be
// built over duplicates and the rows must stay as they are. Runs inside the caller's write
// transaction, so no pair can be added twice between the look and the creation.
bool CreateLocalHostIndex(QSqlDatabase& connection, std::string& error)
{
    QSqlQuery duplicates(connection);
    if (!Execute(duplicates,
                 QStringLiteral("select 1 from ov_localip group by u_lip, u_lmac having count(*) > 1 limit 1"), error))
        return false;
    const bool unique = !duplicates.next();
    duplicates.finish();
    return Execute(connection,
                   QStringLiteral("create %1index if not exists %2 on ov_localip (u_lip, u_lmac)")
                       .arg(unique ? QStringLiteral("unique ") : QString(), QLatin1String(kLocalHostIndexName)),
                   error);
}

bool ProvisionServices(QSqlDatabase& connection, std::string& error)
{
    QSqlQuery insert(connection);
    if (!Prepare(insert, QStringLiteral("insert into ov_service (u_service, u_sname) values(:u_service, :u_sname)"),
                 error))
        return false;
    for (const TWellKnownSvc& service : WellKnownServices()) {
        insert.bindValue(QStringLiteral(":u_service"), static_cast<uint>(service.Port));
        insert.bindValue(QStringLiteral(":u_sname"), ToQString(service.Name));
        if (!RunPrepared(insert, error)) return false;
    }
    for (const uint16_t type : Icmpv6NamedTypes()) {
        insert.bindValue(QStringLiteral(":u_service"), QString::fromStdString(Icmpv6ServiceKey(type)));
        insert.bindValue(QStringLiteral(":u_sname"), ToQString(*Icmpv6TypeName(type)));
        if (!RunPrepared(insert, error)) return false;
    }
    return true;
}

// Creates the given tables (filling ov_service when it is among them) and, when asked, the
// date index. Runs inside the caller's write transaction.
bool CreateMissing(QSqlDatabase& connection, const std::vector<std::string>& tables, bool createIndex,
                   std::string& error)
{
    for (const auto& table : kTables) {
        if (std::find(tables.begin(), tables.end(), table.Name) == tables.end()) continue;
        if (!Execute(connection, QString::fromLatin1(table.Create), error)) return false;
        if (std::string_view(table.Name) == "ov_service" && !ProvisionServices(connection, error)) return false;
    }
    if (!createIndex) return true;
    return Execute(connection, QStringLiteral("create index if not exists %1 on ov_traffic (u_date)").arg(kDateIndexName),
                   error);
}

// An object of the file that has the name of one the collector makes, but is of another kind (a
// view named ov_traffic, a table named like an index): creating or using it would fail only after
// the file was changed. Empty when there is none.
std::string NameConflict(QSqlDatabase& connection, std::string& error)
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
    for (const char* trigger : {"ov_sum_traffic_insert", "ov_sum_traffic_delete", "ov_sum_traffic_update"})
        expected.emplace_back(trigger, "trigger");
    QSqlQuery objects(connection);
    if (!Execute(objects, QStringLiteral("select name, type from sqlite_master"), error)) return {};
    while (objects.next()) {
        const std::string name = objects.value(0).toString().toStdString();
        const std::string type = objects.value(1).toString().toStdString();
        for (const auto& [wanted, kind] : expected)
            if (QString::fromStdString(name).compare(QString::fromStdString(wanted), Qt::CaseInsensitive) == 0 &&
                type != kind)
                return name + " is a " + type + ", not a " + kind;
    }
    return {};
}

void Rollback(QSqlDatabase& connection)
{
    // Some failures (a full disk, for one) end the transaction inside the engine already; the
    // rollback then has nothing to undo and its own complaint is of no interest.
    std::string ignored;
    Execute(connection, QStringLiteral("ROLLBACK"), ignored);
}

// Runs body inside one write transaction. BEGIN IMMEDIATE takes the write lock up front (waiting
// up to the busy timeout), so a transaction never fails half-way because another connection
// started writing after it had read.
template <typename TBody>
bool InWriteTransaction(QSqlDatabase& connection, std::string& error, TBody&& body)
{
    if (!Execute(connection, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    if (body() && Execute(connection, QStringLiteral("COMMIT"), error)) return true;
    Rollback(connection);
    return false;
}

// Reads columns of a fetched row by name, whatever the column order of the file's table; a
// missing column reads as empty text or 0.
class TRowReader {
public:
    TRowReader(const TQueryResult& result, const QVariantList& row) : result_(result), row_(row) {}

    std::string Text(const char* column) const { return Value(column).toString().toStdString(); }
    int64_t Int64(const char* column) const { return Value(column).toLongLong(); }

private:
    QVariant Value(const char* column) const { return row_.value(result_.ColumnIndex(QLatin1String(column))); }

    const TQueryResult& result_;
    const QVariantList& row_;
};

TStoredTrafficRow ReadTrafficRow(const TRowReader& reader)
{
    TStoredTrafficRow row;
    row.u_date = reader.Text("u_date");
    row.u_localip = reader.Text("u_localip");
    row.u_remoteip = reader.Text("u_remoteip");
    row.u_type = reader.Text("u_type");
    row.u_service = reader.Text("u_service");
    row.u_sendlen = reader.Int64("u_sendlen");
    row.u_sendpacket = reader.Int64("u_sendpacket");
    row.u_reclen = reader.Int64("u_reclen");
    row.u_recpacket = reader.Int64("u_recpacket");
    row.u_firsttime = reader.Text("u_firsttime");
    row.u_lasttime = reader.Text("u_lasttime");
    row.u_inside = reader.Text("u_inside");
    row.u_lmac = reader.Text("u_lmac");
    row.u_rhost = reader.Text("u_rhost");
    row.u_dir = reader.Text("u_dir");
    return row;
}

TLocalHostRow ReadLocalHostRow(const TRowReader& reader)
{
    return {reader.Int64("u_lid"), reader.Text("u_lip"), reader.Text("u_lmac"), reader.Text("u_lhost")};
}

template <typename TRow>
TDatabaseRows<TRow> ReadRows(const TQueryResult& result, TRow (*read)(const TRowReader&))
{
    TDatabaseRows<TRow> rows{result.Ok, result.Error, {}};
    rows.Rows.reserve(result.Rows.size());
    for (const QVariantList& row : result.Rows) rows.Rows.push_back(read(TRowReader(result, row)));
    return rows;
}

sqlite3* SqliteHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The summaries engine on a connection's own handle, for the length of one call.
class TSummariesOf {
public:
    TSummariesOf(const QSqlDatabase& connection, bool postgres)
    {
        static const TSqliteSummaryDialect sqlite;
        static const TPostgresSummaryDialect server;
        if (postgres)
            session_ = std::make_unique<TPostgresSession>(TPostgresTraffic::LibpqHandle(connection), false);
        else
            session_ = std::make_unique<TSqliteSession>(SqliteHandle(connection), false);
        dialect_ = postgres ? static_cast<const TSummaryDialect*>(&server) : &sqlite;
        engine_.emplace(*session_, *dialect_);
    }

    TSummaryEngine& Engine() { return *engine_; }
    TSqlSession& Session() { return *session_; }
    const TSummaryDialect& Dialect() const { return *dialect_; }

private:
    std::unique_ptr<TSqlSession> session_;
    const TSummaryDialect* dialect_ = nullptr;
    std::optional<TSummaryEngine> engine_;
};

// The traffic insert, run through SQLite's own interface on the connection's handle: same
// connection, same transaction. Binding through Qt costs a name lookup and a QVariant per value,
// which puts a flush of 100,000 rows past a second; direct binding keeps it well below. Rows go in
// kChunkRows to a statement: one step per chunk instead of per row saves a third of the insert.
class TTrafficInsert {
public:
    static constexpr std::size_t kChunkRows = 64;

    TTrafficInsert() = default;
    ~TTrafficInsert()
    {
        sqlite3_finalize(single_);
        sqlite3_finalize(chunk_);
    }
    TTrafficInsert(const TTrafficInsert&) = delete;
    TTrafficInsert& operator=(const TTrafficInsert&) = delete;

    bool Prepare(sqlite3* database, std::string& error)
    {
        database_ = database;
        return Prepared(StatementOf(1), single_, error) && Prepared(StatementOf(kChunkRows), chunk_, error);
    }

    // Inserts the rows, a chunk at a time; on a failure, failed is the row that failed. (A failed
    // chunk leaves nothing behind; its rows are tried one by one to name the row, or, when the
    // failure ended the transaction, the chunk's first row is named.)
    bool Run(std::span<const TTrafficRow> rows, std::size_t& failed, std::string& error)
    {
        for (std::size_t first = 0; first < rows.size();) {
            const std::size_t count = rows.size() - first >= kChunkRows ? kChunkRows : 1;
            if (!Step(count == kChunkRows ? chunk_ : single_, rows.subspan(first, count), error)) {
                failed = first;
                // Only while the transaction is still open: some errors (a full disk, I/O) end it,
                // and rows tried then would each be committed on their own.
                const bool open = sqlite3_get_autocommit(database_) == 0;
                for (; open && count > 1 && failed < first + count; ++failed)
                    if (!Step(single_, rows.subspan(failed, 1), error)) break;
                return false;
            }
            first += count;
        }
        return true;
    }

private:
    static constexpr int kColumns = 15;

    // One row's texts: bound with SQLITE_STATIC, they live until the step of their chunk.
    struct TRowTexts {
        std::string Date;
        char LocalIp[kAddressTextLength], RemoteIp[kAddressTextLength], FirstTime[8], LastTime[8], LocalMac[17], RemoteMac[17], Type[5], Service[5];
    };

    bool Step(sqlite3_stmt* statement, std::span<const TTrafficRow> rows, std::string& error)
    {
        for (std::size_t i = 0; i < rows.size(); ++i) Bind(statement, i, rows[i], texts_[i]);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        if (!done) error = sqlite3_errmsg(database_);
        sqlite3_reset(statement);
        return done;
    }

    static std::string StatementOf(std::size_t rows)
    {
        std::string row = "(?";
        for (int column = 1; column < kColumns; ++column) row += ",?";
        row += ")";
        std::string statement = "insert into ov_traffic values " + row;
        for (std::size_t i = 1; i < rows; ++i) statement += "," + row;
        return statement;
    }

    bool Prepared(const std::string& sql, sqlite3_stmt*& statement, std::string& error)
    {
        if (sqlite3_prepare_v2(database_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) == SQLITE_OK) return true;
        error = sqlite3_errmsg(database_);
        return false;
    }

    // The stored forms: dates "yyyy/mm/dd", times "hh:nn:ss", addresses dotted (IPv6 as RFC 5952 writes them), hardware
    // addresses upper-case with "-". u_type and u_service are decimal text, so a port above
    // 32767 is stored as e.g. "49152".
    void Bind(sqlite3_stmt* statement, std::size_t index, const TTrafficRow& row, TRowTexts& texts)
    {
        const TTrafficInfo& record = row.Record;
        if (date_.empty() || row.FlushTime != dateOf_) {
            date_ = DateText(row.FlushTime);
            dateOf_ = row.FlushTime;
        }
        texts.Date = date_;
        const int base = static_cast<int>(index) * kColumns + 1;
        const auto text = [&](int column, const char* data, std::size_t length) {
            sqlite3_bind_text(statement, base + column, data, static_cast<int>(length), SQLITE_STATIC);
        };
        const auto number = [&](int column, int64_t value) { sqlite3_bind_int64(statement, base + column, value); };
        const auto decimal = [](uint16_t value, char (&out)[5]) {
            return static_cast<std::size_t>(std::to_chars(out, out + sizeof out, value).ptr - out);
        };
        text(0, texts.Date.data(), texts.Date.size());
        text(1, texts.LocalIp, LocalAddressChars(record, texts.LocalIp));
        text(2, texts.RemoteIp, RemoteAddressChars(record, texts.RemoteIp));
        text(3, texts.Type, decimal(record.ServiceProto, texts.Type));
        text(4, texts.Service, decimal(record.ServicePort, texts.Service));
        number(5, record.SentBytes);
        number(6, record.SentPackets);
        number(7, record.ReceivedBytes);
        number(8, record.ReceivedPackets);
        TimeOfDayChars(record.FirstSeen, texts.FirstTime);
        TimeOfDayChars(record.LastSeen, texts.LastTime);
        text(9, texts.FirstTime, sizeof texts.FirstTime);
        text(10, texts.LastTime, sizeof texts.LastTime);
        text(11, "1", 1);
        MacToChars(record.LocalMac, texts.LocalMac);
        MacToChars(record.RemoteMac, texts.RemoteMac);
        text(12, texts.LocalMac, sizeof texts.LocalMac);
        text(13, texts.RemoteMac, sizeof texts.RemoteMac);
        text(14, row.Direction.data(), row.Direction.size());
    }

    sqlite3* database_ = nullptr;
    sqlite3_stmt* single_ = nullptr;
    sqlite3_stmt* chunk_ = nullptr;
    std::array<TRowTexts, kChunkRows> texts_;
    std::string date_;
    double dateOf_ = 0.0;
};

// Triggers off on the connection for a batch's inserts, when the only triggers on ov_traffic are
// the summaries' own: those list a day only for a row at or below the summaries' watermark, and a
// row inserted here gets a rowid past every row there is (a watermark stands on an existing row),
// so they never fire for it, yet cost a third of the insert to check. Anyone else's trigger stays
// in force. (Past 2^62 rows SQLite may hand out lower rowids; then they stay on too.)
class TTriggersOff {
public:
    static std::optional<TTriggersOff> WhenOnlySummaryTriggers(sqlite3* database, std::string& error)
    {
        TSqliteSession session(database, false);
        const std::optional<int64_t> quiet =
            SingleInt(session,
                      "select (select count(*) from sqlite_master where type = 'trigger' and tbl_name = 'ov_traffic' and "
                      "name not in ('ov_sum_traffic_insert', 'ov_sum_traffic_delete', 'ov_sum_traffic_update')) = 0 and "
                      "ifnull((select max(rowid) from ov_traffic), 0) < 4611686018427387904",
                      error);
        if (!quiet || *quiet == 0) return std::nullopt;
        return std::optional<TTriggersOff>(std::in_place, database);
    }

    explicit TTriggersOff(sqlite3* database) : database_(database)
    {
        sqlite3_db_config(database_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~TTriggersOff()
    {
        if (database_ != nullptr) sqlite3_db_config(database_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    }
    TTriggersOff(TTriggersOff&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}
    TTriggersOff(const TTriggersOff&) = delete;
    TTriggersOff& operator=(const TTriggersOff&) = delete;
    TTriggersOff& operator=(TTriggersOff&&) = delete;

private:
    sqlite3* database_;
};

// Registration of a local host's (address, hardware address) pair, on prepared statements: one
// insert that ignores a known pair where the unique index guards the pairs, else a check through
// the plain index before the insert.
class TLocalHostRegistration {
public:
    explicit TLocalHostRegistration(QSqlDatabase& connection)
        : connection_(connection), check_(connection), insert_(connection)
    {
    }

    bool Prepare(std::string& error)
    {
        const TLocalHostIndex index = LocalHostIndex(connection_, error);
        if (!error.empty()) return false;
        ignoresKnownPairs_ = index == TLocalHostIndex::Unique;
        if (ignoresKnownPairs_) return ::Prepare(insert_, kLocalHostInsertIgnoring, error);
        return ::Prepare(check_, kLocalHostCheck, error) && ::Prepare(insert_, kLocalHostInsert, error);
    }

    bool Register(const QString& address, const QString& mac, std::string& error)
    {
        if (ignoresKnownPairs_) {
            insert_.bindValue(QStringLiteral(":u_lip"), address);
            insert_.bindValue(QStringLiteral(":u_lmac"), mac);
            return RunPrepared(insert_, error);
        }
        check_.bindValue(QStringLiteral(":u_lip"), address);
        check_.bindValue(QStringLiteral(":u_lmac"), mac);
        if (!RunPrepared(check_, error)) return false;
        const bool known = check_.next();
        check_.finish();
        if (known) return true;
        insert_.bindValue(QStringLiteral(":u_lip"), address);
        insert_.bindValue(QStringLiteral(":u_lmac"), mac);
        return RunPrepared(insert_, error);
    }

private:
    QSqlDatabase& connection_;
    QSqlQuery check_;
    QSqlQuery insert_;
    bool ignoresKnownPairs_ = false;
};

} // namespace

TTrafficDatabase::TTrafficDatabase(std::string path, TDatabaseOptions options)
    : path_(std::move(path)),
      postgres_(IsPostgresUri(path_) ? std::make_unique<TPostgresTraffic>(path_) : nullptr),
      options_(options),
      connectionName_(QStringLiteral("traffic-db-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      connection_(QSqlDatabase::addDatabase(postgres_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connectionName_)),
      owner_(std::this_thread::get_id())
{
}

TTrafficDatabase::~TTrafficDatabase()
{
    // Qt requires every handle of a connection to be gone before the connection is removed.
    connection_.close();
    connection_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool TTrafficDatabase::OnOwnerThread() const
{
    return std::this_thread::get_id() == owner_;
}

bool TTrafficDatabase::IsOpen() const
{
    return connection_.isOpen();
}

void TTrafficDatabase::Close()
{
    connection_.close();
}

std::optional<std::string> TTrafficDatabase::TakeProblemToReport()
{
    if (problem_.empty()) return std::nullopt;
    if (std::find(reportedProblems_.begin(), reportedProblems_.end(), problem_) != reportedProblems_.end())
        return std::nullopt;
    reportedProblems_.push_back(problem_);
    return problem_;
}

TDatabaseResult TTrafficDatabase::Open()
{
    if (!OnOwnerThread()) return {false, kWrongThread};
    if (connection_.isOpen()) return {true, {}};
    TDatabaseResult result = OpenConnection();
    if (result.Ok)
        result = options_.Mode == TDatabaseMode::Collector ? PrepareCollectorFile() : CheckViewerTables();
    if (!result.Ok) {
        connection_.close();
        TDatabaseResult failed = Fail(result.Error);
        failed.Busy = result.Busy;
        return failed;
    }
    reportedProblems_.clear();
    return Succeed(TDatabaseResult{});
}

TDatabaseResult TTrafficDatabase::Ready(TStatementKind kind, std::string_view what)
{
    if (!OnOwnerThread()) return {false, kWrongThread};
    if (kind == TStatementKind::Writes && options_.Mode == TDatabaseMode::Viewer)
        return Fail("The traffic database " + path_ + " is open read-only; " + std::string(what) + " was refused");
    // An immutable connection would not see what a collector that started since writes; a
    // server that went away is connected to again.
    if (WriterAppeared() || (postgres_ && connection_.isOpen() && TPostgresTraffic::ConnectionLost(connection_))) Close();
    return Open();
}

TDatabaseResult TTrafficDatabase::OpenConnection()
{
    if (postgres_) return postgres_->Open(connection_, options_.Mode);
    if (!connection_.isValid())
        return {false, "Qt's SQLite driver (QSQLITE) is not available; install libqt6sql6-sqlite"};
    const bool viewer = options_.Mode == TDatabaseMode::Viewer;
    // The viewer never creates the file: an empty database in its place would hide the problem.
    TReaderOpenPlan plan;
    if (viewer) plan = ReaderOpenPlan(path_);
    if (!plan.Ok) return {false, plan.Error};
    if (const std::string reason = UnusablePathReason(path_); !viewer && !reason.empty())
        return {false, "Cannot open the traffic database " + path_ + ": " + reason};
    QString settings = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.BusyTimeout.count());
    if (viewer) settings += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (plan.Immutable) settings += QStringLiteral(";QSQLITE_OPEN_URI");
    connection_.setConnectOptions(settings);
    connection_.setDatabaseName(plan.Immutable ? SqliteUri(path_, "immutable=1") : ToQString(path_));
    immutable_ = plan.Immutable;
    if (!connection_.open())
        return {false, "Cannot open the traffic database " + path_ + ": " + EngineText(connection_.lastError())};
    if (viewer) return {true, {}};
    // A collector's connections leave the -wal and -shm in place when they close (the log
    // emptied), so that readers who may not write the folder can still open the file while no
    // collector runs. The log is kept below 64 MB between checkpoints.
    int persist = 1;
    sqlite3_file_control(SqliteHandle(connection_), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    std::string error;
    if (!Execute(connection_, QStringLiteral("PRAGMA journal_size_limit=67108864"), error))
        return {false, "Cannot use the traffic database " + path_ + ": " + error, IsLockText(error)};
    return {true, {}};
}

bool TTrafficDatabase::WriterAppeared() const
{
    std::error_code ignored;
    return immutable_ && std::filesystem::exists(path_ + "-wal", ignored);
}

// Reads only: a file that is not a database, or whose tables have another layout, fails here
// before WAL mode or a new table changes it. complete: every table is there.
TDatabaseResult TTrafficDatabase::CheckCollectorLayout(bool& complete)
{
    std::string error;
    const std::vector<std::string> missing = MissingTables(connection_, AllTableNames(), error);
    if (!error.empty())
        return {false, "Cannot read the traffic database " + path_ + ": " + error, IsLockText(error)};
    complete = missing.empty();
    const auto present = [&missing](const char* table) {
        return std::find(missing.begin(), missing.end(), table) == missing.end();
    };
    const std::string unusable = "The traffic database " + path_ + " cannot be used: ";
    if (present("ov_traffic")) {
        const std::vector<std::string> columns = ColumnsOf(connection_, "ov_traffic", error);
        if (!error.empty()) return {false, unusable + error, IsLockText(error)};
        if (!std::equal(columns.begin(), columns.end(), kTrafficColumns.begin(), kTrafficColumns.end()))
            return {false, unusable + "ov_traffic has the columns (" + JoinNames(columns) + ") instead of (" +
                               JoinNames({kTrafficColumns.begin(), kTrafficColumns.end()}) + ")"};
    }
    if (present("ov_localip")) {
        const std::vector<std::string> columns = ColumnsOf(connection_, "ov_localip", error);
        if (!error.empty()) return {false, unusable + error, IsLockText(error)};
        std::vector<std::string> absent;
        for (const char* name : kLocalHostColumns)
            if (std::find(columns.begin(), columns.end(), name) == columns.end()) absent.emplace_back(name);
        if (!absent.empty()) return {false, unusable + "ov_localip has no column " + JoinNames(absent)};
    }
    const std::string conflict = NameConflict(connection_, error);
    if (!error.empty()) return {false, "Cannot read the traffic database " + path_ + ": " + error, IsLockText(error)};
    if (!conflict.empty()) return {false, unusable + conflict};
    return {true, {}};
}

// WAL lets the viewer and the collector's own readers keep reading while a batch is written,
// and lets a batch be written while they read.
TDatabaseResult TTrafficDatabase::PrepareCollectorFile()
{
    if (postgres_) {
        const auto check = [this] { return options_.CheckBeforeChanges ? options_.CheckBeforeChanges(*this) : std::string(); };
        TDatabaseResult prepared = postgres_->PrepareTables(connection_, check);
        if (prepared.Ok) prepared = EnsureSummaryTables();
        if (!prepared.Ok) return prepared;
        // From here on a statement waits for another session's lock as long as an SQLite
        // statement waits for another writer, then fails and is tried again by its caller,
        // instead of holding the flush (and the collector's shutdown) for as long as the other
        // session likes. Not while preparing: another collector may be creating the tables and
        // summing an older database's rows meanwhile.
        std::string error;
        if (!Execute(connection_, QStringLiteral("set lock_timeout = %1").arg(options_.BusyTimeout.count()), error))
            return {false, "Cannot use the traffic database " + path_ + ": " + error};
        return prepared;
    }
    bool complete = false;
    if (TDatabaseResult layout = CheckCollectorLayout(complete); !layout.Ok) return layout;
    // Everything above only read the file; a second collector is refused before anything changes.
    if (options_.Lock != nullptr) {
        if (const TCollectorLock::TResult locked = options_.Lock->Acquire(path_); !locked.Ok) return {false, locked.Error};
    }
    if (options_.CheckBeforeChanges) {
        if (std::string refusal = options_.CheckBeforeChanges(*this); !refusal.empty()) return {false, std::move(refusal)};
    }
    std::string error;
    if (options_.CacheKibibytes > 0 &&
        !Execute(connection_, QStringLiteral("PRAGMA cache_size=-%1").arg(options_.CacheKibibytes), error))
        return {false, "Cannot size the page cache of the traffic database " + path_ + ": " + error};
    if (options_.MaxPageCount > 0 &&
        !Execute(connection_, QStringLiteral("PRAGMA max_page_count=%1").arg(options_.MaxPageCount), error))
        return {false, "Cannot limit the size of the traffic database " + path_ + ": " + error};

    QSqlQuery journal(connection_);
    if (!Execute(journal, QStringLiteral("PRAGMA journal_mode=WAL"), error))
        return {false, "Cannot use the traffic database " + path_ + ": " + error, IsLockText(error)};
    const QString mode = journal.next() ? journal.value(0).toString() : QString();
    journal.finish();
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return {false, "Cannot switch the traffic database " + path_ + " to WAL mode (it stays in mode \"" +
                           mode.toStdString() + "\"); is the file or its folder read-only?"};

    const std::vector<const char*> tables = AllTableNames();
    bool indexMissing = !complete || !HasDateIndex(connection_, error);
    const bool hostIndexMissing = error.empty() && LocalHostIndex(connection_, error) == TLocalHostIndex::None;
    if (!error.empty())
        return {false, "Cannot read the indexes of the traffic database " + path_ + ": " + error, IsLockText(error)};
    if (complete && !indexMissing && !hostIndexMissing) return EnsureSummaryTables();

    // Several connections of the collector may open the same new file at once; deciding again
    // under the write lock makes sure only one of them creates and fills each table.
    std::vector<std::string> missing;
    const bool created = InWriteTransaction(connection_, error, [&] {
        missing = MissingTables(connection_, tables, error);
        if (!error.empty()) return false;
        indexMissing = std::find(missing.begin(), missing.end(), "ov_traffic") != missing.end() ||
                       !HasDateIndex(connection_, error);
        // The summaries take a change of the schema for one that may have passed their triggers
        // by, unless it is recorded as the collector's own.
        TSummariesOf summaries(connection_, false);
        const std::optional<std::string> schemaBefore = summaries.Dialect().SchemaSignal(summaries.Session(), error);
        if (!schemaBefore || !error.empty() || !CreateMissing(connection_, missing, indexMissing, error)) return false;
        const TLocalHostIndex hostIndex = LocalHostIndex(connection_, error);
        return error.empty() && (hostIndex != TLocalHostIndex::None || CreateLocalHostIndex(connection_, error)) &&
               summaries.Engine().AfterOwnSchemaChange(*schemaBefore, error);
    });
    if (!created)
        return {false, "Cannot create the tables of the traffic database " + path_ + ": " + error, IsLockText(error)};
    return EnsureSummaryTables();
}

// The summary tables of this layout version, with an empty watermark when they are new. Tables
// of another version are dropped and made again; the maintenance worker then fills them.
TDatabaseResult TTrafficDatabase::EnsureSummaryTables()
{
    std::string error;
    if (TSummariesOf(connection_, postgres_ != nullptr).Engine().Ensure(error)) return {true, {}};
    return {false, "Cannot create the summaries of the traffic database " + path_ + ": " + error, IsLockText(error)};
}

TDatabaseResult TTrafficDatabase::CheckViewerTables()
{
    if (postgres_) return postgres_->CheckViewerTables(connection_);
    std::string error;
    const std::vector<std::string> missing = MissingTables(connection_, kTablesViewerNeeds, error);
    if (!error.empty()) return {false, ReaderFailure(SqliteHandle(connection_), path_, error), IsLockText(error)};
    if (missing.empty()) return {true, {}};
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    return {false, "The traffic database " + path_ + " has no table " + list};
}

TDatabaseResult TTrafficDatabase::WriteTrafficBatch(std::span<const TTrafficRow> rows, const TFlushIdentity* identity)
{
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the traffic batch"); !ready.Ok) return ready;
    if (rows.empty()) return Succeed(TDatabaseResult{});
    std::string error;
    bool alreadyStored = false;
    const bool stored = postgres_ ? postgres_->WriteBatch(connection_, rows, identity, alreadyStored, error)
                                  : InWriteTransaction(connection_, error, [&] {
                                        return ClaimFlush(identity, rows.front().FlushTime, alreadyStored, error) &&
                                               (alreadyStored || InsertTrafficRows(rows, error));
                                    });
    if (!stored && postgres_ && TPostgresTraffic::ConnectionLost(connection_)) {
        Close();
        return Fail("Traffic batch of " + std::to_string(rows.size()) + " rows not stored: the connection to " + path_ +
                    " was lost (" + error + "); the batch is kept until it is back");
    }
    if (!stored) return Fail("Traffic batch of " + std::to_string(rows.size()) + " rows not stored in " + path_ + " (ov_traffic, ov_localip): " + error);
    TDatabaseResult result = Succeed(TDatabaseResult{});
    result.AlreadyStored = alreadyStored;
    return result;
}

bool TTrafficDatabase::ClaimFlush(const TFlushIdentity* identity, double flushTime, bool& alreadyStored, std::string& error)
{
    if (identity == nullptr) return true;
    TSqliteSession session(SqliteHandle(connection_), false);
    const std::unique_ptr<TSqlStatement> claim = session.Prepare(kFlushClaim, error);
    if (!claim) return false;
    claim->BindText(1, identity->Writer);
    claim->BindInt(2, identity->Number);
    claim->BindText(3, DateText(flushTime));
    if (!claim->Run(error)) return false;
    alreadyStored = claim->Changed() == 0;
    return true;
}

bool TTrafficDatabase::InsertTrafficRows(std::span<const TTrafficRow> rows, std::string& error)
{
    sqlite3* handle = SqliteHandle(connection_);
    if (handle == nullptr) {
        error = "the connection has no SQLite handle";
        return false;
    }
    const std::optional<TTriggersOff> quiet = TTriggersOff::WhenOnlySummaryTriggers(handle, error);
    if (!error.empty()) return false;
    TTrafficInsert insert;
    TLocalHostRegistration registration(connection_);
    if (!insert.Prepare(handle, error) || !registration.Prepare(error)) return false;
    std::size_t failed = 0;
    if (!insert.Run(rows, failed, error)) {
        error += " (row " + std::to_string(failed + 1) + ")";
        return false;
    }
    // Within one batch a sender needs registering only once.
    std::set<std::pair<std::string, TMacAddress>> registered;
    for (const TTrafficRow& row : rows) {
        if (row.Direction != "out") continue;
        std::string address = LocalAddressText(row.Record);
        if (!registered.emplace(address, row.Record.LocalMac).second) continue;
        if (!registration.Register(QString::fromStdString(address),
                                   QString::fromStdString(MacToText(row.Record.LocalMac)), error))
            return false;
    }
    return true;
}

TDatabaseResult TTrafficDatabase::RegisterLocalHost(std::string_view address, std::string_view mac)
{
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the local host"); !ready.Ok) return ready;
    std::string error;
    TLocalHostRegistration registration(connection_);
    if (postgres_ ? !postgres_->RegisterLocalHost(connection_, std::string(address), std::string(mac), error)
                  : !registration.Prepare(error) || !registration.Register(ToQString(address), ToQString(mac), error))
        return Fail("Local host " + std::string(address) + " not registered in " + path_ + " (ov_localip): " + error);
    return Succeed(TDatabaseResult{});
}

TDatabaseRows<TStoredTrafficRow> TTrafficDatabase::SelectRecentTraffic(std::string_view date,
                                                                       std::string_view latestFirstTime,
                                                                       std::string_view earliestFirstTime)
{
    const TQueryParameter parameters[] = {{QStringLiteral(":u_date"), ToQString(date)},
                                          {QStringLiteral(":u_firsttime1"), ToQString(latestFirstTime)},
                                          {QStringLiteral(":u_firsttime2"), ToQString(earliestFirstTime)}};
    return ReadRows(Select(kRecentTraffic, parameters), ReadTrafficRow);
}

std::optional<std::string> TTrafficDatabase::ServiceName(std::string_view service)
{
    const TQueryParameter parameters[] = {{QStringLiteral(":u_service"), ToQString(service)}};
    const TQueryResult result = Select(kServiceLookup, parameters);
    if (!result.Ok || result.Rows.empty() || result.ColumnIndex(QStringLiteral("u_sname")) < 0) return std::nullopt;
    return TRowReader(result, result.Rows.front()).Text("u_sname");
}

TDatabaseRows<TLocalHostRow> TTrafficDatabase::SelectLocalHostsWithoutName()
{
    return ReadRows(Select(kLocalHostsWithoutName), ReadLocalHostRow);
}

TDatabaseResult TTrafficDatabase::SetLocalHostName(int64_t localId, std::string_view hostName)
{
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the host name"); !ready.Ok) return ready;
    std::string error;
    QSqlQuery update(connection_);
    if (!Prepare(update, kLocalHostNameUpdate, error)) return Fail("Host name not stored in " + path_ + " (ov_localip): " + error);
    update.bindValue(QStringLiteral(":u_lhost"), ToQString(hostName));
    update.bindValue(QStringLiteral(":u_lid"), static_cast<qlonglong>(localId));
    if (!RunPrepared(update, error)) return Fail("Host name not stored in " + path_ + " (ov_localip): " + error);
    return Succeed(TDatabaseResult{});
}

TDeleteResult TTrafficDatabase::DeleteTrafficUpTo(std::string_view cutoffDate)
{
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the deletion of old traffic"); !ready.Ok)
        return {false, ready.Error, 0, {}};
    if (postgres_) {
        TSummariesOf summaries(connection_, true);
        TDeleteResult purged = postgres_->DeleteTrafficUpTo(connection_, cutoffDate, summaries.Session(), summaries.Dialect(),
                                                            summaries.Engine());
        if (!purged.Ok) return Fail<TDeleteResult>("Old traffic not deleted: " + purged.Error + " (" + path_ + ", ov_traffic)");
        return Succeed(std::move(purged));
    }
    std::string error;
    TDeleteResult result{true, {}, 0, {}};
    const bool deleted = InWriteTransaction(connection_, error, [&] {
        QSqlQuery days(connection_);
        if (!Prepare(days, kTrafficDaysUpTo, error)) return false;
        days.bindValue(QStringLiteral(":date1"), ToQString(cutoffDate));
        if (!RunPrepared(days, error)) return false;
        while (days.next()) result.RowsPerDay.emplace_back(days.value(0).toString().toStdString(), days.value(1).toLongLong());
        days.finish();
        // The watermark is checked while its row is still there.
        TSummariesOf summaries(connection_, false);
        const std::optional<int64_t> covered = summaries.Engine().BeforePurge(error);
        if (!covered) return false;
        QSqlQuery remove(connection_);
        if (!Prepare(remove, kTrafficDelete, error)) return false;
        remove.bindValue(QStringLiteral(":date1"), ToQString(cutoffDate));
        if (!RunPrepared(remove, error)) return false;
        result.RowsDeleted = remove.numRowsAffected();
        remove.finish();
        QSqlQuery flushes(connection_);
        if (!Prepare(flushes, kFlushesDelete, error)) return false;
        flushes.bindValue(QStringLiteral(":date1"), ToQString(cutoffDate));
        if (!RunPrepared(flushes, error)) return false;
        flushes.finish();
        return summaries.Engine().AfterPurge(std::string(cutoffDate), *covered, error);
    });
    if (!deleted) return Fail<TDeleteResult>("Old traffic not deleted: " + error + " (" + path_ + ", ov_traffic)");
    return Succeed(std::move(result));
}

TQueryResult TTrafficDatabase::Select(const QString& statement, std::span<const TQueryParameter> parameters)
{
    if (TDatabaseResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}, {}};
    std::string error;
    QSqlQuery query(connection_);
    if (!Prepare(query, postgres_ ? PostgresStatement(statement) : statement, error))
        return Fail<TQueryResult>(error + " (" + path_ + ")");
    for (const TQueryParameter& parameter : parameters) query.bindValue(parameter.Name, parameter.Value);
    if (!RunPrepared(query, error)) return Fail<TQueryResult>(error + " (" + path_ + ")");
    TQueryResult result;
    const QSqlRecord layout = query.record();
    for (int column = 0; column < layout.count(); ++column) result.Columns.push_back(layout.fieldName(column));
    while (query.next()) {
        QVariantList values;
        values.reserve(layout.count());
        for (int column = 0; column < layout.count(); ++column) values.push_back(query.value(column));
        result.Rows.push_back(std::move(values));
    }
    if (query.lastError().isValid()) return Fail<TQueryResult>(EngineText(query.lastError()) + " (" + path_ + ")");
    return Succeed(std::move(result));
}

std::optional<std::pair<std::string, std::string>> SummaryDateRange(const QString& statement,
                                                                    std::span<const TQueryParameter> parameters)
{
    const std::optional<std::pair<QString, QString>> names = SummaryDateParameters(statement);
    if (!names) return std::nullopt;
    const auto valueOf = [&](const QString& name) -> std::optional<std::string> {
        for (const TQueryParameter& parameter : parameters)
            if (parameter.Name == name && parameter.Value.typeId() == QMetaType::QString) return parameter.Value.toString().toStdString();
        return std::nullopt;
    };
    const std::optional<std::string> first = valueOf(names->first), last = valueOf(names->second);
    if (!first || !last) return std::nullopt;
    return std::make_pair(*first, *last);
}

namespace {

// The weeks and months that may answer a statement of many days, read with its date range's
// values; nothing when the table has no spans or the range is not two bound texts.
std::optional<TSummarySpans> SpansFor(TSqlSession& session, const QString& statement, std::span<const TQueryParameter> parameters,
                                      TSummaryTable table)
{
    if (!SummaryLayout(table).Spans) return std::nullopt;
    const std::optional<std::pair<std::string, std::string>> range = SummaryDateRange(statement, parameters);
    if (!range) return std::nullopt;
    std::string error;
    return SpansWithin(session, table, range->first, range->second, error);
}

} // namespace

TQueryResult TTrafficDatabase::SelectSummarized(const QString& statement, std::span<const TQueryParameter> parameters,
                                                TSummaryTable table)
{
    summaryRefusal_.clear();
    if (!options_.UseSummaries) return Select(statement, parameters);
    if (TDatabaseResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}, {}};
    TSummariesOf summaries(connection_, postgres_ != nullptr);
    std::string error;
    // One read transaction: the sums are read as the status found them, even if the collector
    // rebuilds them a moment later.
    if (!summaries.Session().BeginRead(error)) return Select(statement, parameters);
    const std::optional<TSummaryStatus> status = summaries.Engine().Status(error);
    QString chosen = statement;
    if (status && status->Usable()) {
        const std::optional<TSummarySpans> spans = SpansFor(summaries.Session(), statement, parameters, table);
        const TSummaryReading reading{status->ListedDays > 0, status->Last > status->Covered, spans ? &*spans : nullptr};
        TSummaryRewrite rewrite = ReadThroughSummary(statement, table, summaries.Session().Dialect(), reading);
        summaryRefusal_ = rewrite.Refusal;
        chosen = rewrite.Statement.value_or(statement);
    }
    TQueryResult result = Select(chosen, parameters);
    std::string ignored;
    if (!summaries.Session().Commit(ignored)) summaries.Session().Rollback();
    return result;
}

TSummaryStatus TTrafficDatabase::SummaryStatus()
{
    // A file without summaries, or one the viewer cannot read them from, is not a problem to
    // report: the views simply read ov_traffic.
    if (!Ready(TStatementKind::Reads, {}).Ok) return {};
    std::string error;
    return TSummariesOf(connection_, postgres_ != nullptr).Engine().Status(error).value_or(TSummaryStatus{});
}

TSummaryProgress TTrafficDatabase::AddToSummaries(int64_t mostRows, bool wholeDays)
{
    TSummaryProgress progress;
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the summaries"); !ready.Ok) {
        progress.Error = ready.Error;
        return progress;
    }
    progress = TSummariesOf(connection_, postgres_ != nullptr).Engine().Step(mostRows, wholeDays);
    if (!progress.Ok) {
        progress.Error = Fail("Summaries not brought up to date: " + progress.Error).Error;
        return progress;
    }
    problem_.clear();
    return progress;
}

TSummaryProgress TTrafficDatabase::VerifySummaryDayAfter(const std::string& after)
{
    TSummaryProgress progress;
    if (TDatabaseResult ready = Ready(TStatementKind::Writes, "the summaries"); !ready.Ok) {
        progress.Error = ready.Error;
        return progress;
    }
    progress = TSummariesOf(connection_, postgres_ != nullptr).Engine().VerifyDayAfter(after);
    if (!progress.Ok) progress.Error = Fail("Summaries not checked: " + progress.Error).Error;
    return progress;
}

std::function<void()> TTrafficDatabase::Canceller() const
{
    return postgres_ ? TPostgresTraffic::Canceller(connection_) : std::function<void()>();
}

sqlite3* TTrafficDatabase::Handle() const
{
    return connection_.isOpen() && !postgres_ ? SqliteHandle(connection_) : nullptr;
}
