// A PostgreSQL database as the traffic store's engine: its connection, its preparation for a collector or a viewer, its flush.
#include "storage/postgres/postgres_store.h"

#include "capture/date_time.h"
#include "storage/postgres/postgres_connect.h"
#include "storage/postgres/postgres_copy.h"
#include "storage/postgres/postgres_layout.h"
#include "storage/postgres/postgres_libpq.h"

using namespace postgres;

namespace {

// How long making or dropping a month's partition waits for the locks it needs. Meanwhile every
// new reader of ov_traffic waits behind it, so it gives up soon and tries again later.
constexpr int64_t kPartitionLockWaitMilliseconds = 2000;

} // namespace

TPostgresStore::TPostgresStore(std::string uri, std::string name, TStoreOptions options)
    : uri_(std::move(uri)), name_(std::move(name)), options_(std::move(options))
{
}

TPostgresStore::~TPostgresStore() = default;

TStoreResult TPostgresStore::Connect()
{
    const TPostgresConnectOptions options = PostgresConnectOptions(uri_);
    if (!options.Ok) return {false, "Cannot use the traffic database " + name_ + ": " + options.Error};
    PGconn* connection = PQconnectdb(options.Options.c_str());
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        const std::string error = connection != nullptr ? OneLine(PQerrorMessage(connection)) : "out of memory";
        PQfinish(connection);
        return {false, "Cannot connect to the traffic database " + name_ + ": " + error};
    }
    session_ = std::make_unique<TPostgresSession>(connection, true);
    // The server's notices ("relation ... already exists, skipping") are no news to anyone, and
    // libpq would print them on stderr, in the middle of a headless collector's log.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    std::string error;
    // The viewer's session refuses every change, whatever its role may do.
    if (options_.Mode == TStoreMode::Viewer && !session_->Execute("set session characteristics as transaction read only", error))
        return {false, "Cannot use the traffic database " + name_ + ": " + error};
    return {true, {}};
}

void TPostgresStore::Disconnect()
{
    session_.reset();
}

bool TPostgresStore::Stale() const
{
    // A server that went away is connected to again.
    return session_ != nullptr && PQstatus(session_->Handle()) == CONNECTION_BAD;
}

TStoreResult TPostgresStore::PrepareForCollector(const std::function<std::string()>& check)
{
    const TStoreResult prepared = PreparePostgresTables(session_->Handle(), name_, check, uniqueHosts_);
    if (!prepared.Ok) return prepared;
    std::string error;
    const std::optional<bool> partitioned = PostgresTrafficIsPartitioned(session_->Handle(), error);
    const std::optional<std::vector<TTrafficMonth>> months =
        partitioned.value_or(false) ? PostgresTrafficMonths(session_->Handle(), error) : std::vector<TTrafficMonth>();
    if (!partitioned || !months) return {false, "Cannot read the traffic database " + name_ + ": " + error};
    partitioned_ = *partitioned;
    months_ = std::set<TTrafficMonth>(months->begin(), months->end());
    refusedMonths_.clear();
    // Without the default partition a row of a month nobody made would fail its whole flush. A
    // role that may not make it writes into the months there are.
    if (partitioned_) EnsurePostgresDefaultPartition(session_->Handle(), error);
    // This month and the next are there before the first flush, so that the turn of a month
    // finds its partition made.
    if (const std::optional<TTrafficMonth> now = MonthOfDate(DateText(NowDateTime())); now && partitioned_) {
        EnsureMonth(*now);
        EnsureMonth(NextMonth(*now));
    }
    return prepared;
}

void TPostgresStore::EnsureMonth(TTrafficMonth month)
{
    if (months_.contains(month) || refusedMonths_.contains(month)) return;
    std::string error;
    if (EnsurePostgresMonth(session_->Handle(), month, kPartitionLockWaitMilliseconds, error)) {
        months_.insert(month);
        return;
    }
    // Busy: tried again at the next flush. Refused (the role does not own ov_traffic, a table of
    // that name is in the way): not again on this connection; the default partition takes the rows.
    if (!IsLockError(error) && PQstatus(session_->Handle()) == CONNECTION_OK) refusedMonths_.insert(month);
}

void TPostgresStore::BeforeFlush(std::span<const TTrafficRow> rows)
{
    if (!partitioned_) return;
    std::set<TTrafficMonth> reached;
    for (const TTrafficRow& row : rows)
        if (const std::optional<TTrafficMonth> month = MonthOfDate(DateText(row.FlushTime))) reached.insert(*month);
    // The month after each too, made a month ahead while the default partition holds none of its rows.
    for (const TTrafficMonth month : reached) {
        EnsureMonth(month);
        EnsureMonth(NextMonth(month));
    }
}

std::optional<int64_t> TPostgresStore::DeleteTrafficUpTo(const std::string& cutoff, std::span<const std::pair<std::string, int64_t>> rowsPerDay,
                                                         std::string& error)
{
    emptied_.clear();
    if (!partitioned_) return TStoreBackend::DeleteTrafficUpTo(cutoff, rowsPerDay, error);
    return DeletePartitionedTraffic(session_->Handle(), cutoff, rowsPerDay, kPartitionLockWaitMilliseconds, emptied_, error);
}

void TPostgresStore::AfterPurge()
{
    if (emptied_.empty()) return;
    DropEmptiedPartitions(session_->Handle(), emptied_, kPartitionLockWaitMilliseconds);
    emptied_.clear();
    std::string error;
    if (const std::optional<std::vector<TTrafficMonth>> months = PostgresTrafficMonths(session_->Handle(), error))
        months_ = std::set<TTrafficMonth>(months->begin(), months->end());
}

TStoreResult TPostgresStore::FinishPreparation()
{
    // From here on a statement waits for another session's lock as long as an SQLite statement
    // waits for another writer, then fails and is tried again by its caller, instead of holding
    // the flush (and the collector's shutdown) for as long as the other session likes. Not while
    // preparing: another collector may be creating the tables and summing meanwhile.
    std::string error;
    if (!session_->Execute("set lock_timeout = " + std::to_string(options_.BusyTimeout.count()), error))
        return {false, "Cannot use the traffic database " + name_ + ": " + error};
    return {true, {}};
}

TStoreResult TPostgresStore::CheckForViewer()
{
    return CheckPostgresViewerTables(session_->Handle(), name_);
}

bool TPostgresStore::BeginFlush(std::string& error)
{
    // A summaries' step waits for the flushes in flight before it reads how far they reach, so it
    // never passes a row that is not committed yet; the flush's trigger then needs no lock on the
    // watermark. The insert trigger keeps the batch's rows as its transition table; with the
    // server's usual few megabytes of work_mem a minute's rows would be written to a temporary
    // file first.
    return session_->Execute("select pg_advisory_xact_lock_shared(" + std::to_string(kPostgresSummaryWritersLock) + ")", error) &&
           session_->Execute(std::string("set local ") + kPostgresFlushSetting + " = 'on'", error) &&
           session_->Execute("set local work_mem = '256MB'", error);
}

bool TPostgresStore::InsertTraffic(std::span<const TTrafficRow> rows, std::string& error)
{
    return CopyPostgresTrafficRows(session_->Handle(), rows, error);
}

bool TPostgresStore::RegisterLocalHosts(std::span<const std::pair<std::string, std::string>> pairs, std::string& error)
{
    return RegisterPostgresLocalHosts(session_->Handle(), uniqueHosts_, pairs, error);
}

bool TPostgresStore::IsLockError(const std::string& error) const
{
    return error.find("lock timeout") != std::string::npos || error.find("could not obtain lock") != std::string::npos;
}

std::optional<bool> TPostgresStore::ServiceKeysAreText(std::string& error)
{
    return PostgresServiceKeysAreText(session_->Handle(), error);
}

std::optional<bool> TPostgresStore::HasTrafficTable(std::string& error)
{
    return PostgresHasTrafficTable(session_->Handle(), error);
}

std::function<void()> TPostgresStore::Canceller() const
{
    if (!session_) return {};
    // The cancel object holds what it needs of the connection, so it outlives a close.
    std::shared_ptr<PGcancel> cancel(PQgetCancel(session_->Handle()), &PQfreeCancel);
    if (!cancel) return {};
    return [cancel] {
        char ignored[256];
        PQcancel(cancel.get(), ignored, sizeof ignored);
    };
}
