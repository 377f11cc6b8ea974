// TQueryWorker: a thread with its own read-only connection that runs a window's statements, the latest request only.
#pragma once

#include "storage/traffic_store.h"

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The file a viewer window reads and how its connection is opened.
struct TDatabaseSource {
    std::string Path;
    TStoreOptions Options{TStoreMode::Viewer};
};

// What a job's connection has to tell the status bar: its latest problem, handed out once, and
// whether the connection is open (a success clears the problem line).
struct TDatabaseNews {
    std::optional<std::string> Problem;
    bool Open = false;
};

// Runs jobs on a thread of its own, with a connection created on that thread. A job is a
// function of the worker's connection that runs query classes and returns a result object; the
// result comes back to the thread that created the worker (the window thread), by its event
// loop, and only while no newer request was made.
//
// A new request supersedes the one before: a job still waiting is dropped, a running one is
// interrupted (the store's canceller, and its watch that stops statements starting after it and
// any wait for another program's lock), and whatever it still returns is
// thrown away. Destroying the worker cancels the same way, so it returns within a moment even in
// the middle of a long statement. The worker is used from the window thread only.
class TQueryWorker {
public:
    explicit TQueryWorker(TDatabaseSource source);
    ~TQueryWorker();
    TQueryWorker(const TQueryWorker&) = delete;
    TQueryWorker& operator=(const TQueryWorker&) = delete;

    // Runs job on the worker's connection and then done with its result on the window thread,
    // unless another request or Cancel came first. The job runs on another thread: it must hold
    // its inputs by value and touch no widget.
    template <class TResult>
    void Run(std::function<TResult(TTrafficStore&)> job, std::function<void(TResult&)> done)
    {
        Submit([job = std::move(job), done = std::move(done)](TTrafficStore& database) -> TDelivery {
            auto result = std::make_shared<TResult>(job(database));
            return [done, result] { done(*result); };
        });
    }

    // Supersedes the request in progress: it is interrupted and delivers nothing.
    void Cancel();
    // A request was made and neither delivered nor cancelled yet.
    bool Busy() const { return busy_; }

    // Told on the window thread when Busy changes.
    std::function<void(bool busy)> BusyChanged;
    // Told on the window thread before each delivery.
    std::function<void(const TDatabaseNews&)> DatabaseNews;

private:
    using TDelivery = std::function<void()>;
    using TJob = std::function<TDelivery(TTrafficStore&)>;
    struct TShared;

    void Submit(TJob job);
    void SetBusy(bool busy);

    std::shared_ptr<TShared> shared_;
    // Lives on the window thread; deliveries are queued to it, and die with it.
    std::unique_ptr<QObject> postbox_;
    std::unique_ptr<QThread> thread_;   // started by the first request
    bool busy_ = false;
};
