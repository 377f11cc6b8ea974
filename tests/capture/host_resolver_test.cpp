// The asynchronous one-at-a-time lookup channel over a blocking resolver.
#include "capture/host_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Answers "name-of-<address>" for addresses ending in .1, fails the rest; can hold an answer
// back until released, to superseded lookups deterministically.
class GatedResolver : public THostResolver {
public:
    std::string ResolveName(const std::string& address) override
    {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        ++returned_;
        return address.ends_with(".1") ? "Name-Of-" + address : "";
    }
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Returned()
    {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    void WaitForCalls(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int calls_ = 0;
    int returned_ = 0;
};

// Waits for the channel's wake-up and takes the completion.
class Waker {
public:
    void Wake()
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
        changed_.notify_all();
    }
    bool WaitFor(int wakes)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return wakes_ >= wakes; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int wakes_ = 0;
};

TEST(AsyncReverseLookup, CompletesWithTheNameOrAnError)
{
    GatedResolver resolver;
    resolver.Open();
    Waker waker;
    TAsyncReverseLookup lookup(resolver, [&waker] { waker.Wake(); });
    EXPECT_FALSE(lookup.TakeCompletion());

    lookup.StartLookup("10.0.0.1");
    ASSERT_TRUE(waker.WaitFor(1));
    auto done = lookup.TakeCompletion();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->ErrorCode, 0);
    EXPECT_EQ(done->Name, "Name-Of-10.0.0.1");
    EXPECT_FALSE(lookup.TakeCompletion());   // taken once

    lookup.StartLookup("10.0.0.2");
    ASSERT_TRUE(waker.WaitFor(2));
    done = lookup.TakeCompletion();
    ASSERT_TRUE(done);
    EXPECT_NE(done->ErrorCode, 0);
    EXPECT_EQ(done->Name, "");
}

TEST(AsyncReverseLookup, ANewLookupSupersedesTheOneInProgress)
{
    GatedResolver resolver;
    Waker waker;
    TAsyncReverseLookup lookup(resolver, [&waker] { waker.Wake(); });
    lookup.StartLookup("10.0.0.1");
    resolver.WaitForCalls(1);            // the first lookup is in progress
    lookup.StartLookup("10.0.1.1");      // supersedes it
    resolver.Open();
    ASSERT_TRUE(waker.WaitFor(1));
    const auto done = lookup.TakeCompletion();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Name, "Name-Of-10.0.1.1");
    EXPECT_FALSE(lookup.TakeCompletion());
}

// The destructor waits for the lookup in progress to return, and a lookup that ends during the
// shutdown reports nothing to a host that is going away.
TEST(AsyncReverseLookup, DestroyedWhileALookupRuns)
{
    GatedResolver resolver;
    int wakes = 0;
    std::thread opener;
    {
        TAsyncReverseLookup lookup(resolver, [&wakes] { ++wakes; });
        lookup.StartLookup("10.0.0.1");
        resolver.WaitForCalls(1);
        opener = std::thread([&resolver] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            resolver.Open();
        });
    }
    EXPECT_EQ(resolver.Returned(), 1);
    EXPECT_EQ(wakes, 0);
    opener.join();
}

} // namespace
