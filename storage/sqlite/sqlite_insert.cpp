// A flush's rows into an SQLite file: the batch insert through SQLite's own interface, and the senders registered.
#include "storage/sqlite/sqlite_insert.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "storage/sqlite/sqlite_layout.h"
#include "storage/sqlite/sqlite_session.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <optional>

namespace {

// The traffic insert, run through SQLite's own interface: binding a row's texts where they lie,
// without a copy, keeps a flush of 100,000 rows well below a second. Rows go in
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

// Triggers off on the connection for a batch's inserts or the purge's deletion, when the only
// triggers on ov_traffic are the summaries' own: those list a day only for a row at or below the
// summaries' watermark, and a row inserted here gets a rowid past every row there is (a watermark
// stands on an existing row), so they never fire for it, yet cost a third of the insert to check;
// the purge trims every summary of the days it deletes in its own transaction, ov_sum_stale's
// list of them included, so what they would list for its rows goes again at once. Anyone else's
// trigger stays in force. (Past 2^62 rows SQLite may hand out lower rowids; then they stay on too.)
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

} // namespace

bool InsertSqliteTrafficRows(sqlite3* database, std::span<const TTrafficRow> rows, std::string& error)
{
    const std::optional<TTriggersOff> quiet = TTriggersOff::WhenOnlySummaryTriggers(database, error);
    if (!error.empty()) return false;
    TTrafficInsert insert;
    if (!insert.Prepare(database, error)) return false;
    std::size_t failed = 0;
    if (insert.Run(rows, failed, error)) return true;
    error += " (row " + std::to_string(failed + 1) + ")";
    return false;
}

std::optional<int64_t> DeleteSqliteTrafficUpTo(TSqliteSession& session, const std::string& cutoff, std::string& error)
{
    const std::optional<TTriggersOff> quiet = TTriggersOff::WhenOnlySummaryTriggers(session.Handle(), error);
    if (!error.empty()) return std::nullopt;
    const std::unique_ptr<TSqlStatement> remove = session.Prepare("delete from ov_traffic where u_date <= ?1", error);
    if (!remove) return std::nullopt;
    remove->BindText(1, cutoff);
    if (!remove->Run(error)) return std::nullopt;
    return remove->Changed();
}

bool RegisterSqliteLocalHosts(TSqlSession& session, std::span<const std::pair<std::string, std::string>> pairs, std::string& error)
{
    if (pairs.empty()) return true;
    // With the unique index on the pair, registration is one statement that ignores known pairs;
    // with a plain one (pairs already stored twice by an older writer) a look comes first.
    const TLocalHostIndex index = SqliteLocalHostIndex(session, error);
    if (!error.empty()) return false;
    const bool ignoresKnown = index == TLocalHostIndex::Unique;
    const std::unique_ptr<TSqlStatement> insert = session.Prepare(
        ignoresKnown ? "insert or ignore into ov_localip (u_lip, u_lmac) values (?1, ?2)" : "insert into ov_localip (u_lip, u_lmac) values (?1, ?2)",
        error);
    const std::unique_ptr<TSqlStatement> known =
        ignoresKnown || !insert ? nullptr : session.Prepare("select 1 from ov_localip where u_lip = ?1 and u_lmac = ?2", error);
    if (!insert || (!ignoresKnown && !known)) return false;
    for (const auto& [address, mac] : pairs) {
        if (known) {
            known->BindText(1, address);
            known->BindText(2, mac);
            const TSqlStep step = known->Step(error);
            known->Reset();
            if (step == TSqlStep::Failed) return false;
            if (step == TSqlStep::Row) continue;
        }
        insert->BindText(1, address);
        insert->BindText(2, mac);
        if (!insert->Run(error)) return false;
    }
    return true;
}
