// TQueryWorker: a thread with its own read-only connection that runs a window's statements, the latest request only.
#include "viewer/query/query_worker.h"


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace {

// How often a waiting worker looks again at a lock another program holds.
constexpr std::chrono::milliseconds kLockStep{10};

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
    // Stops the statement of the job running now; set only while a job runs, and the thread never
    // closes the connection while it is set, so another thread may call it under the mutex.
    std::function<void()> Cancel;

    // Under the mutex: ends the statement the job runs now.
    void InterruptRunning()
    {
        if (Cancel) Cancel();
    }
};

namespace {

// Opens the connection, waiting out another program's lock the way a statement would.
template <class TShared>
void OpenPatiently(TTrafficStore& database, TShared& shared)
{
    const auto deadline = std::chrono::steady_clock::now() + shared.Source.Options.BusyTimeout;
    for (;;) {
        const TStoreResult opened = database.Open();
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
            TStoreOptions options = shared->Source.Options;
            // No busy timeout of the driver's: WaitForLock waits instead, and stops for a newer request.
            options.BusyTimeout = std::chrono::milliseconds(0);
            TTrafficStore database(shared->Source.Path, options);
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
                // Another program's lock is waited for as long as the connection's options say, and
                // no longer than the job is wanted; a statement of a superseded job ends, also one
                // that began after the cancel.
                database.WatchStatements([&shared = *shared] { return shared.Superseded(); }, shared->Source.Options.BusyTimeout);
                {
                    const std::lock_guard lock(shared->Mutex);
                    shared->Cancel = database.Canceller();
                }
                TDelivery delivery = next->second(database);
                {
                    const std::lock_guard lock(shared->Mutex);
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
