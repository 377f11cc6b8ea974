// A worker thread that runs one loop until asked to stop, with the lock and condition it waits on.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The owner keeps its shared state under Mutex(), wakes the loop through Changed(), and starts
// the loop once everything the loop uses exists. The loop waits on Changed() and returns as soon
// as Stopping() is true. Declared as the owner's last member, it is stopped and joined before
// anything else of the owner goes.
class TWorkerThread {
public:
    TWorkerThread() = default;
    ~TWorkerThread() { Stop(); }
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Start(std::function<void()> loop) { thread_ = std::thread(std::move(loop)); }

    // Asks the loop to end, wakes it and waits for it; no effect once stopped.
    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    std::mutex& Mutex() const { return mutex_; }
    std::condition_variable& Changed() const { return changed_; }
    // Read with Mutex() held.
    bool Stopping() const { return stopping_; }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};
