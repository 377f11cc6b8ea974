// TQueryWorker: a thread with its own read-only connection that runs a window's statements, the latest request only.
#include "viewer/query/query_worker.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace {

// How often a waiting worker looks again at a lock another program holds.
constexpr std::chrono::milliseconds kLockStep{10};
// Virtual-machine steps between two looks of a running statement at whether it is still wanted.
constexpr int kProgressSteps = 1000;

bool IsLockFailure(const std::string& error)
{
    return error.find("database is locked") != std::string::npos;
}

}

struct TQueryWorker::TShared {
    explicit TShared(TDatabaseSource source) : Source(std::move(source)) {}

    // The job that runs (or would run next) is no longer the latest request.
    bool Superseded() const { return Current.load() != Latest.load(); }

    const TDatabaseSource Source;
    std::atomic<uint64_t> Latest{0};    // the generation of the latest request
    std::atomic<uint64_t> Current{0};   // the generation of the job the thread works on

    std::mutex Mutex;
    std::condition_variable Wake;       // a request, a cancel or the end
    std::optional<std::pair<uint64_t, TJob>> Pending;
    bool Stopping = false;
    // The connection's handle while a job runs on it: the thread never closes the connection
    // while this is set, so another thread may interrupt it under the mutex.
    sqlite3* Running = nullptr;
    // The same for a PostgreSQL connection: cancels the statement running on the server.
    std::function<void()> Cancel;

    // Under the mutex: ends the statement the job runs now.
    void InterruptRunning()
    {
        if (Running != nullptr) sqlite3_interrupt(Running);
        if (Cancel) Cancel();
    }

    // Thread only: when the current wait for another program's lock began.
    std::chrono::steady_clock::time_point LockWaitStart;
};

namespace {

// SQLite's busy handler on the worker's connection: waits for another program's lock as long as
// the connection's busy timeout says, in short steps, and gives up at once when the job was
// superseded (sqlite3_interrupt does not end a busy wait).
template <class TShared>
int WaitForLock(void* context, int attempts)
{
    auto& shared = *static_cast<TShared*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) shared.LockWaitStart = now;
    if (now - shared.LockWaitStart >= shared.Source.Options.BusyTimeout) return 0;
    std::unique_lock lock(shared.Mutex);
    const bool superseded = shared.Wake.wait_for(lock, kLockStep, [&] { return shared.Stopping || shared.Superseded(); });
    return superseded ? 0 : 1;
}

// SQLite's progress handler: ends a statement of a superseded job, also one that began after the
// interrupt (an interrupt only reaches the statements running when it is made).
template <class TShared>
int StopWhenSuperseded(void* context)
{
    return static_cast<TShared*>(context)->Superseded() ? 1 : 0;
}

// Opens the connection, waiting out another program's lock the way a statement would.
template <class TShared>
void OpenPatiently(TTrafficDatabase& database, TShared& shared)
{
    const auto deadline = std::chrono::steady_clock::now() + shared.Source.Options.BusyTimeout;
    for (;;) {
        const TDatabaseResult opened = database.Open();
        if (opened.Ok || !IsLockFailure(opened.Error) || std::chrono::steady_clock::now() >= deadline) return;
        std::unique_lock lock(shared.Mutex);
        if (shared.Wake.wait_for(lock, kLockStep, [&] { return shared.Stopping || shared.Superseded(); })) return;
    }
}

}

TQueryWorker::TQueryWorker(TDatabaseSource source)
    : shared_(std::make_shared<TShared>(std::move(source))), postbox_(std::make_unique<QObject>())
{
}

TQueryWorker::~TQueryWorker()
{
    {
        const std::lock_guard lock(shared_->Mutex);
        shared_->Stopping = true;
        ++shared_->Latest;
        shared_->Pending.reset();
        shared_->InterruptRunning();
    }
    shared_->Wake.notify_all();
    // Every wait of the thread ends on Stopping and every statement on the interrupt, so this
    // returns as soon as the current step of the job does.
    if (thread_) thread_->wait();
}

void TQueryWorker::Submit(TJob job)
{
    const uint64_t generation = ++shared_->Latest;
    {
        const std::lock_guard lock(shared_->Mutex);
        shared_->Pending.emplace(generation, std::move(job));
        shared_->InterruptRunning();
    }
    shared_->Wake.notify_all();
    if (!thread_) {
        thread_.reset(QThread::create([this, shared = shared_] {
            TDatabaseOptions options = shared->Source.Options;
            // No busy timeout of the driver's: WaitForLock waits instead, and stops for a newer request.
            options.BusyTimeout = std::chrono::milliseconds(0);
            TTrafficDatabase database(shared->Source.Path, options);
            for (;;) {
                std::optional<std::pair<uint64_t, TJob>> next;
                {
                    std::unique_lock lock(shared->Mutex);
                    shared->Wake.wait(lock, [&] { return shared->Stopping || shared->Pending.has_value(); });
                    if (shared->Stopping) return;
                    next = std::move(shared->Pending);
                    shared->Pending.reset();
                }
                const uint64_t running = next->first;
                shared->Current = running;
                if (shared->Superseded()) continue;
                OpenPatiently(database, *shared);
                if (shared->Superseded()) continue;
                sqlite3* handle = database.Handle();
                if (handle != nullptr) {
                    sqlite3_busy_handler(handle, &WaitForLock<TShared>, shared.get());
                    sqlite3_progress_handler(handle, kProgressSteps, &StopWhenSuperseded<TShared>, shared.get());
                }
                {
                    const std::lock_guard lock(shared->Mutex);
                    shared->Running = handle;
                    shared->Cancel = database.Canceller();
                }
                TDelivery delivery = next->second(database);
                {
                    const std::lock_guard lock(shared->Mutex);
                    shared->Running = nullptr;
                    shared->Cancel = nullptr;
                }
                // A superseded job's failure (interrupted, or a lock it stopped waiting for) is
                // nobody's news: it is not taken, so a later real one is still told.
                if (shared->Superseded()) continue;
                TDatabaseNews news{database.TakeProblemToReport(), database.IsOpen()};
                // The postbox outlives the thread (the destructor waits for it), and a delivery
                // queued to it is dropped when it goes.
                QMetaObject::invokeMethod(
                    postbox_.get(),
                    [this, running, delivery = std::move(delivery), news = std::move(news)] {
                        // A request made after this job ran wins, whatever arrives first.
                        if (running != shared_->Latest.load()) return;
                        SetBusy(false);
                        if (DatabaseNews) DatabaseNews(news);
                        delivery();
                    },
                    Qt::QueuedConnection);
            }
        }));
        thread_->setObjectName(QStringLiteral("query-worker"));
        thread_->start();
    }
    SetBusy(true);
}

void TQueryWorker::Cancel()
{
    ++shared_->Latest;
    {
        const std::lock_guard lock(shared_->Mutex);
        shared_->Pending.reset();
        shared_->InterruptRunning();
    }
    shared_->Wake.notify_all();
    SetBusy(false);
}

void TQueryWorker::SetBusy(bool busy)
{
    if (busy == busy_) return;
    busy_ = busy;
    if (BusyChanged) BusyChanged(busy);
}
