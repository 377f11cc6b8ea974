// The traffic database as both programs see it: what both engines share, on the engine's session.
#include "storage/traffic_store.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "storage/database_name.h"
#include "storage/postgres/postgres_store.h"
#include "storage/sqlite/sqlite_store.h"
#include "storage/summaries/summary_engine.h"
#include "storage/summaries/summary_spans.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace {

// Returned directly by Open and Ready, not through Fail, so a call from the wrong thread leaves
// problem_ and TakeProblemToReport as they were.
constexpr const char* kWrongThread = "The traffic database connection was used from a thread other than the one that created it";

// ?1 is the day, ?2 the latest and ?3 the earliest u_firsttime. SelectRecentTraffic reads these
// fifteen columns by position, with columns 5 to 8 as integers and the rest as text, so a change
// to this order must be made there too.
constexpr const char* kRecentTraffic =
    "select u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, u_firsttime, "
    "u_lasttime, u_inside, u_lmac, u_rhost, u_dir from ov_traffic where u_date = ?1 and u_firsttime <= ?2 and u_firsttime >= ?3 "
    "order by u_firsttime desc";
// Records a flush unless its writer has recorded it, or a later one, already: no row changes then.
constexpr const char* kFlushClaim =
    "insert into ov_flushes (u_writer, u_flush, u_date) values (?1, ?2, ?3) on conflict (u_writer) do update set "
    "u_flush = excluded.u_flush, u_date = excluded.u_date where ov_flushes.u_flush < excluded.u_flush";

// Passes the length explicitly, so the view need not end in a null and any bytes past its size are
// never read.
QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The variant's alternative picks the binding: an int64_t binds as an integer, and anything else
// binds as text. Fetch numbers the parameters from 1.
void Bind(TSqlStatement& statement, int parameter, const std::variant<std::string, int64_t>& value)
{
    if (const int64_t* number = std::get_if<int64_t>(&value)) statement.BindInt(parameter, *number);
    else statement.BindText(parameter, std::get<std::string>(value));
}

// Maps the column's stored type to a QVariant. A null gives an invalid QVariant. A blob's raw
// bytes, read through Text, become a QByteArray. Text is decoded as UTF-8. The final return covers
// a type the switch does not name.
QVariant ValueOf(const TSqlStatement& statement, int column)
{
    switch (statement.Type(column)) {
    case TSqlType::Null: return {};
    case TSqlType::Integer: return QVariant(static_cast<qlonglong>(statement.Int(column)));
    case TSqlType::Real: return QVariant(statement.Real(column));
    case TSqlType::Blob: {
        const std::string_view bytes = statement.Text(column);
        return QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    case TSqlType::Text: return QVariant(FromUtf8(statement.Text(column)));
    }
    return {};
}

// The senders of a batch's "out" rows, each once, in the order they first come.
std::vector<std::pair<std::string, std::string>> SendersOf(std::span<const TTrafficRow> rows)
{
    // seen removes repeats and senders keeps the order in which they first appear. For example,
    // rows out A, in B, out A, out C give [A, C]. Each pair is the local address text and the
    // local MAC text.
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::pair<std::string, std::string>> senders;
    for (const TTrafficRow& row : rows) {
        if (row.Direction != "out") continue;
        std::pair<std::string, std::string> pair{LocalAddressText(row.Record), MacToText(row.Record.LocalMac)};
        if (seen.insert(pair).second) senders.push_back(std::move(pair));
    }
    return senders;
}

} // namespace

// Only a path that IsPostgresDatabase accepts goes to the server engine. Every other path is
// treated as an SQLite file.
std::unique_ptr<TStoreBackend> MakeStoreBackend(const std::string& path, const std::string& name, const TStoreOptions& options)
{
    if (IsPostgresDatabase(path)) return std::make_unique<TPostgresStore>(path, name, options);
    return std::make_unique<TSqliteStore>(path, name, options);
}

// The per-day counts are accepted but not used here. One statement deletes every row up to the
// cutoff, and its changed-row count is the result. A failed prepare or run gives nothing, with
// error filled.
std::optional<int64_t> TStoreBackend::DeleteTrafficUpTo(const std::string& cutoff, std::span<const std::pair<std::string, int64_t>>,
                                                        std::string& error)
{
    const std::unique_ptr<TSqlStatement> remove = Session().Prepare("delete from ov_traffic where u_date <= ?1", error);
    if (!remove) return std::nullopt;
    remove->BindText(1, cutoff);
    if (!remove->Run(error)) return std::nullopt;
    return remove->Changed();
}

// The initializers rely on the header's member order: name_ is computed from path_ after path_ has
// been moved in, and backend_ is made from the three members before it. No connection is made
// here; the first statement opens one through Ready.
TTrafficStore::TTrafficStore(std::string path, TStoreOptions options)
    : path_(std::move(path)),
      name_(PrintableDatabaseName(path_)),
      options_(std::move(options)),
      backend_(MakeStoreBackend(path_, name_, options_)),
      owner_(std::this_thread::get_id())
{
}

TTrafficStore::~TTrafficStore() = default;

bool TTrafficStore::OnOwnerThread() const
{
    return std::this_thread::get_id() == owner_;
}

bool TTrafficStore::IsOpen() const
{
    return backend_->Connected();
}

void TTrafficStore::Close()
{
    backend_->Disconnect();
}

// Returns a text only if it differs from every text handed out since the last successful Open. For
// example, the same missing-table failure seen twice is returned once, then nothing. After the
// next successful Open it can be returned again.
std::optional<std::string> TTrafficStore::TakeProblemToReport()
{
    if (problem_.empty()) return std::nullopt;
    if (std::find(reportedProblems_.begin(), reportedProblems_.end(), problem_) != reportedProblems_.end()) return std::nullopt;
    reportedProblems_.push_back(problem_);
    return problem_;
}

std::optional<TFileProblem> TTrafficStore::FileProblem() const
{
    return backend_->FileProblem();
}

// On failure the backend is disconnected, so a half-made connection is not kept and the next
// statement starts over. Fail builds a fresh result and records problem_, so Busy has to be copied
// across. A successful open clears reportedProblems_.
TStoreResult TTrafficStore::Open()
{
    if (!OnOwnerThread()) return {false, kWrongThread};
    if (backend_->Connected()) return {true, {}};
    const TStoreResult result = OpenConnection();
    if (!result.Ok) {
        backend_->Disconnect();
        TStoreResult failed = Fail(result.Error);
        failed.Busy = result.Busy;
        return failed;
    }
    reportedProblems_.clear();
    return Succeed(TStoreResult{});
}

// The steps run in order, and the first failing result is returned. A viewer stops after its
// check. A collector runs the layout check (with the CheckBeforeChanges callback, or an empty text
// when none is set), then the summaries, then the engine's finishing step.
TStoreResult TTrafficStore::OpenConnection()
{
    TStoreResult result = backend_->Connect();
    if (!result.Ok) return result;
    if (options_.Mode == TStoreMode::Viewer) return backend_->CheckForViewer();
    const auto check = [this] { return options_.CheckBeforeChanges ? options_.CheckBeforeChanges(*this) : std::string(); };
    result = backend_->PrepareForCollector(check);
    if (result.Ok) result = EnsureSummaries();
    if (result.Ok) result = backend_->FinishPreparation();
    return result;
}

// The summary tables of this layout version, with an empty watermark when they are new. Those of
// another version are dropped and made again; the maintenance worker then fills them.
TStoreResult TTrafficStore::EnsureSummaries()
{
    std::string error;
    // Busy comes from the engine's lock test on the error text, so a summary table locked
    // elsewhere reads as a retryable failure.
    if (TSummaryEngine(backend_->Session(), backend_->Summaries()).Ensure(error)) return {true, {}};
    return {false, "Cannot create the summaries of the traffic database " + name_ + ": " + error, backend_->IsLockError(error)};
}

// The thread is checked first and viewer writes are refused before any connection is made. A
// connection the backend calls stale is closed so that Open makes a new one. Every public
// statement goes through here.
TStoreResult TTrafficStore::Ready(TStatementKind kind, std::string_view what)
{
    if (!OnOwnerThread()) return {false, kWrongThread};
    if (kind == TStatementKind::Writes && options_.Mode == TStoreMode::Viewer)
        return Fail("The traffic database " + name_ + " is open read-only; " + std::string(what) + " was refused");
    if (backend_->Connected() && backend_->Stale()) Close();
    return Open();
}

// Without an identity nothing is claimed and alreadyStored keeps the caller's value. Zero changed
// rows means the where clause blocked the update because the writer's stored flush number is equal
// or higher. For example, with 7 stored, claim 7 changes nothing, so the flush is already stored.
// Claim 8 changes one row.
bool TTrafficStore::ClaimFlush(const TFlushIdentity* identity, double flushTime, bool& alreadyStored, std::string& error)
{
    if (identity == nullptr) return true;
    // First in the transaction, so that a try overlapping an earlier one still committing waits
    // for it here.
    const std::unique_ptr<TSqlStatement> claim = backend_->Session().Prepare(kFlushClaim, error);
    if (!claim) return false;
    claim->BindText(1, identity->Writer);
    claim->BindInt(2, identity->Number);
    claim->BindText(3, DateText(flushTime));
    if (!claim->Run(error)) return false;
    alreadyStored = claim->Changed() == 0;
    return true;
}

TStoreResult TTrafficStore::WriteTrafficBatch(std::span<const TTrafficRow> rows, const TFlushIdentity* identity)
{
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the traffic batch"); !ready.Ok) return ready;
    // An empty batch still needs a ready connection but runs no transaction.
    if (rows.empty()) return Succeed(TStoreResult{});
    std::string error;
    bool alreadyStored = false;
    backend_->BeforeFlush(rows);
    TSqlSession& session = backend_->Session();
    const bool stored = InWriteTransaction(session, error, [&] {
        // The flush's date comes from the first row's FlushTime. For a flush already stored, the
        // insert and the host registration are skipped and the lambda still returns true.
        if (!backend_->BeginFlush(error) || !ClaimFlush(identity, rows.front().FlushTime, alreadyStored, error)) return false;
        return alreadyStored || (backend_->InsertTraffic(rows, error) && backend_->RegisterLocalHosts(SendersOf(rows), error));
    });
    // A lost connection is closed here so the next statement reconnects, and it gets its own
    // message.
    if (!stored && backend_->Stale()) {
        Close();
        return Fail("Traffic batch of " + std::to_string(rows.size()) + " rows not stored: the connection to " + name_ +
                    " was lost (" + error + "); the batch is kept until it is back");
    }
    if (!stored)
        return Fail("Traffic batch of " + std::to_string(rows.size()) + " rows not stored in " + name_ + " (ov_traffic, ov_localip): " + error);
    TStoreResult result = Succeed(TStoreResult{});
    result.AlreadyStored = alreadyStored;
    return result;
}

// The single pair is passed as a one-element span over the local variable, in its own write
// transaction.
TStoreResult TTrafficStore::RegisterLocalHost(std::string_view address, std::string_view mac)
{
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the local host"); !ready.Ok) return ready;
    std::string error;
    const std::pair<std::string, std::string> pair{std::string(address), std::string(mac)};
    const bool registered =
        InWriteTransaction(backend_->Session(), error, [&] { return backend_->RegisterLocalHosts(std::span(&pair, 1), error); });
    if (!registered) return Fail("Local host " + std::string(address) + " not registered in " + name_ + " (ov_localip): " + error);
    return Succeed(TStoreResult{});
}

// A read, so it is allowed in viewer mode. A failed Ready result is copied without Fail, since
// Ready has already recorded any failure it reports.
TQueryResult TTrafficStore::Query(const TBoundSql& statement)
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}, {}};
    return Fetch(statement);
}

// Values bind in order from parameter 1. Any failure returns at once and drops the rows already
// read, and the text carries the database's name.
TQueryResult TTrafficStore::Fetch(const TBoundSql& statement)
{
    std::string error;
    const std::unique_ptr<TSqlStatement> query = backend_->Session().Prepare(statement.Sql, error);
    if (!query) return Fail<TQueryResult>(error + " (" + name_ + ")");
    for (std::size_t i = 0; i < statement.Values.size(); ++i) Bind(*query, static_cast<int>(i + 1), statement.Values[i]);
    TQueryResult result;
    for (TSqlStep step; (step = query->Step(error)) != TSqlStep::Done;) {
        if (step == TSqlStep::Failed) return Fail<TQueryResult>(error + " (" + name_ + ")");
        // Column names are taken with the first row, and again after the loop when no row came, so
        // an empty result still names its columns.
        if (result.Columns.isEmpty())
            for (int column = 0; column < query->Columns(); ++column) result.Columns.push_back(QString::fromStdString(query->ColumnName(column)));
        QVariantList row;
        row.reserve(query->Columns());
        for (int column = 0; column < query->Columns(); ++column) {
            // A sum past 64 bits: SQLite stops with this error itself; a server gives a bigger number.
            if (query->Overflows(column)) return Fail<TQueryResult>(std::string(kIntegerOverflow) + " (" + name_ + ")");
            row.push_back(ValueOf(*query, column));
        }
        result.Rows.push_back(std::move(row));
    }
    if (result.Columns.isEmpty())
        for (int column = 0; column < query->Columns(); ++column) result.Columns.push_back(QString::fromStdString(query->ColumnName(column)));
    return Succeed(std::move(result));
}


TStoreRows<TStoredTrafficRow> TTrafficStore::SelectRecentTraffic(std::string_view date, std::string_view latestFirstTime,
                                                                 std::string_view earliestFirstTime)
{
    TStoreRows<TStoredTrafficRow> rows;
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}};
    std::string error;
    const std::unique_ptr<TSqlStatement> recent = backend_->Session().Prepare(kRecentTraffic, error);
    if (!recent) return Fail<TStoreRows<TStoredTrafficRow>>(error + " (" + name_ + ")");
    recent->BindText(1, date);
    recent->BindText(2, latestFirstTime);
    recent->BindText(3, earliestFirstTime);
    for (TSqlStep step; (step = recent->Step(error)) != TSqlStep::Done;) {
        if (step == TSqlStep::Failed) return Fail<TStoreRows<TStoredTrafficRow>>(error + " (" + name_ + ")");
        const auto text = [&](int column) { return std::string(recent->Text(column)); };
        // Positions follow kRecentTraffic: columns 5 to 8 are the send and receive lengths and
        // packet counts as integers, and the rest are text.
        rows.Rows.push_back({text(0), text(1), text(2), text(3), text(4), recent->Int(5), recent->Int(6), recent->Int(7), recent->Int(8),
                             text(9), text(10), text(11), text(12), text(13), text(14)});
    }
    return Succeed(std::move(rows));
}

// A failure and a missing row both give nothing, and the caller cannot tell them apart. Only the
// first row's first column is used.
std::optional<std::string> TTrafficStore::ServiceName(std::string_view service)
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return std::nullopt;
    const TQueryResult result = Fetch({"select u_sname from ov_service where u_service = ?1", {std::string(service)}});
    if (!result.Ok || result.Rows.empty()) return std::nullopt;
    return result.Rows.front().value(0).toString().toStdString();
}

// When the keys are not text, the result is Ok with KeysAreText false and no rows. A failed read
// returns a fresh result whose error Fetch has already recorded.
TServiceNameRows TTrafficStore::ServiceNames()
{
    TServiceNameRows names;
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) {
        names.Error = ready.Error;
        return names;
    }
    std::string error;
    const std::optional<bool> text = backend_->ServiceKeysAreText(error);
    if (!text) {
        names.Error = Fail(error + " (" + name_ + ")").Error;
        return names;
    }
    names.Ok = true;
    names.KeysAreText = *text;
    if (!*text) return names;
    const TQueryResult rows = Fetch({"select u_service, u_sname from ov_service", {}});
    if (!rows.Ok) return {false, rows.Error, false, {}};
    for (const QVariantList& row : rows.Rows) {
        // A null or a blob never equals a text.
        if (row.size() < 2 || row.at(0).isNull() || row.at(0).typeId() != QMetaType::QString) continue;
        names.Rows.emplace_back(row.at(0).toString(), row.at(1).toString());
    }
    return names;
}

// The first row's first column is used, so a pair stored twice gives the first match's name.
std::optional<std::string> TTrafficStore::HostName(std::string_view address, std::string_view mac)
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return std::nullopt;
    const TQueryResult result =
        Fetch({"select u_lhost from ov_localip where u_lip = ?1 and u_lmac = ?2", {std::string(address), std::string(mac)}});
    if (!result.Ok || result.Rows.empty() || result.Rows.front().isEmpty()) return std::nullopt;
    return result.Rows.front().front().toString().toStdString();
}

// The table is checked first, so a database without ov_traffic answers false instead of failing
// the select. Fail is called only to record problem_ for LastError and TrafficDaysWithin.
std::optional<bool> TTrafficStore::HoldsTraffic()
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return std::nullopt;
    std::string error;
    const std::optional<bool> table = backend_->HasTrafficTable(error);
    if (!table) {
        Fail(error + " (" + name_ + ")");
        return std::nullopt;
    }
    if (!*table) return false;
    const TQueryResult any = Fetch({"select 1 from ov_traffic limit 1", {}});
    if (!any.Ok) return std::nullopt;
    return !any.Rows.empty();
}

// HoldsTraffic gives no error text, so problem_ is used as the error. A missing table gives an Ok
// empty list. The bounds are compared as text with both ends included.
TStoreRows<std::string> TTrafficStore::TrafficDaysWithin(std::string_view first, std::string_view last)
{
    const std::optional<bool> holds = HoldsTraffic();
    if (!holds) return {false, problem_, {}};
    if (!*holds) return {true, {}, {}};
    const TQueryResult dates =
        Fetch({"select distinct u_date from ov_traffic where u_date between ?1 and ?2 order by u_date", {std::string(first), std::string(last)}});
    TStoreRows<std::string> days{dates.Ok, dates.Error, {}};
    for (const QVariantList& row : dates.Rows) days.Rows.push_back(row.value(0).toString().toStdString());
    return days;
}

// Each row is (u_lid, u_lip, u_lmac, u_lhost); u_lhost is always empty here because of the where
// clause.
TStoreRows<TLocalHostRow> TTrafficStore::SelectLocalHostsWithoutName()
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}};
    const TQueryResult result = Fetch({"select u_lid, u_lip, u_lmac, u_lhost from ov_localip where u_lhost = ''", {}});
    TStoreRows<TLocalHostRow> rows{result.Ok, result.Error, {}};
    for (const QVariantList& row : result.Rows)
        rows.Rows.push_back({row.value(0).toLongLong(), row.value(1).toString().toStdString(), row.value(2).toString().toStdString(),
                             row.value(3).toString().toStdString()});
    return rows;
}

// Binding happens only after a successful prepare. A failed prepare and a failed run produce one
// message. No write transaction wraps this single update.
TStoreResult TTrafficStore::SetLocalHostName(int64_t localId, std::string_view hostName)
{
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the host name"); !ready.Ok) return ready;
    std::string error;
    const std::unique_ptr<TSqlStatement> update = backend_->Session().Prepare("update ov_localip set u_lhost = ?1 where u_lid = ?2", error);
    if (update) {
        update->BindText(1, hostName);
        update->BindInt(2, localId);
    }
    if (!update || !update->Run(error)) return Fail("Host name not stored in " + name_ + " (ov_localip): " + error);
    return Succeed(TStoreResult{});
}

TDeleteResult TTrafficStore::DeleteTrafficUpTo(std::string_view cutoffDate)
{
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the deletion of old traffic"); !ready.Ok) return {false, ready.Error, 0, {}};
    TDeleteResult result{true, {}, 0, {}};
    const std::string cutoff(cutoffDate);
    TSqlSession& session = backend_->Session();
    TSummaryEngine engine(session, backend_->Summaries());
    std::string error;
    // One collector at a time; the flushes go on beside it, since the watermark moves only back.
    const TSummaryLock lock = backend_->Summaries().BeginWrite(session, error, false);
    if (lock == TSummaryLock::Elsewhere) {
        result.Elsewhere = true;
        return Succeed(std::move(result));
    }
    const auto purge = [&] {
        // The watermark is checked while its row is still there.
        const std::optional<int64_t> covered = engine.BeforePurge(error);
        if (!covered) return false;
        const std::unique_ptr<TSqlStatement> days =
            session.Prepare("select u_date, count(*) from ov_traffic where u_date <= ?1 group by u_date order by u_date", error);
        if (!days) return false;
        days->BindText(1, cutoff);
        for (TSqlStep step; (step = days->Step(error)) != TSqlStep::Done;) {
            if (step == TSqlStep::Failed) return false;
            result.RowsPerDay.emplace_back(days->Text(0), days->Int(1));
        }
        // The delete trigger lists the days it deletes; the trimming below takes them off again
        // (and those of rows gone without a trigger, a part of the table emptied whole).
        const std::optional<int64_t> deleted = backend_->DeleteTrafficUpTo(cutoff, result.RowsPerDay, error);
        if (!deleted) return false;
        result.RowsDeleted = *deleted;
        // Flush claims up to the cutoff go too, and the summary trimming gets the coverage read
        // before any deletion.
        const std::unique_ptr<TSqlStatement> flushes = session.Prepare("delete from ov_flushes where u_date <= ?1", error);
        if (!flushes) return false;
        flushes->BindText(1, cutoff);
        return flushes->Run(error) && engine.AfterPurge(cutoff, *covered, error);
    };
    // Short-circuiting means the commit runs only after the whole purge has succeeded, and the
    // backend's own after-purge step runs only after the commit.
    if (lock == TSummaryLock::Taken && purge() && session.Commit(error)) {
        backend_->AfterPurge();
        return Succeed(std::move(result));
    }
    // Only a lock this call took has a transaction to undo.
    if (lock == TSummaryLock::Taken) session.Rollback();
    return Fail<TDeleteResult>("Old traffic not deleted: " + error + " (" + name_ + ", ov_traffic)");
}

TSummaryStatus TTrafficStore::SummaryStatus()
{
    // A database without summaries, or one the viewer cannot read them from, is not a problem to
    // report: the views simply read ov_traffic.
    if (!Ready(TStatementKind::Reads, {}).Ok) return {};
    std::string error;
    // The engine's error is discarded and any failure gives a default status.
    return TSummaryEngine(backend_->Session(), backend_->Summaries()).Status(error).value_or(TSummaryStatus{});
}

TSummaryProgress TTrafficStore::AddToSummaries(int64_t mostRows, bool wholeDays, bool check)
{
    TSummaryProgress progress;
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the summaries"); !ready.Ok) {
        progress.Error = ready.Error;
        return progress;
    }
    // On success problem_ is cleared directly, since the engine has already set Ok and Succeed is
    // not needed. On failure the prefixed text is recorded through Fail.
    progress = TSummaryEngine(backend_->Session(), backend_->Summaries()).Step(mostRows, wholeDays, check);
    if (!progress.Ok) {
        progress.Error = Fail("Summaries not brought up to date: " + progress.Error).Error;
        return progress;
    }
    problem_.clear();
    return progress;
}

TSummaryProgress TTrafficStore::VerifySummaryDayAfter(const std::string& after)
{
    TSummaryProgress progress;
    if (TStoreResult ready = Ready(TStatementKind::Writes, "the summaries"); !ready.Ok) {
        progress.Error = ready.Error;
        return progress;
    }
    // Unlike AddToSummaries, a success here leaves problem_ as it was.
    progress = TSummaryEngine(backend_->Session(), backend_->Summaries()).VerifyDayAfter(after);
    if (!progress.Ok) progress.Error = Fail("Summaries not checked: " + progress.Error).Error;
    return progress;
}

std::function<void()> TTrafficStore::Canceller() const
{
    // Callers must test the function before calling it, because it is empty while the connection
    // is closed.
    return backend_->Connected() ? backend_->Canceller() : std::function<void()>();
}

void TTrafficStore::WatchStatements(std::function<bool()> stop, std::chrono::milliseconds lockWait)
{
    // Forwarded to the backend unchanged; the store keeps no copy of stop.
    backend_->WatchStatements(std::move(stop), lockWait);
}

void TTrafficStore::TraceStatements(std::function<void(const std::string&)> sink)
{
    // Forwarded to the backend unchanged; the store keeps no copy of sink.
    backend_->TraceStatements(std::move(sink));
}
