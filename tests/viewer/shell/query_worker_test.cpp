// Tests of TQueryWorker: only the latest request is delivered, and a superseded job stops wherever it is.
#include "support/held_query.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "support/wait_until.h"
#include "viewer/query/query_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts to infinity: ends only when it is interrupted.
const TBoundSql kEndless{"with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n", {}};
// Exercises TQueryWorker from the test's own thread: Run hands a job a TTrafficStore away from
// that thread and later calls its callback back on the test's thread, but only while Qt events are
// processed. Busy and BusyChanged bracket each request, and DatabaseNews reports whether the
// connection opened and why not. The fixture's database holds the single row added in SetUp, so
// every successful count here is 1. Locks come from TExclusiveLock on that same file, and several
// cases stop jobs while they wait on such a lock or on kEndless.
const TBoundSql kCount{"select count(*) from ov_traffic", {}};

class QueryWorkerTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // This single row is why every successful CountRows below expects 1.
        fixture.AddTraffic({"2026/03/01", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "6", "443", 100, 1});
        UseRollbackJournal(fixture);
    }

    // The number of ov_traffic rows, or -1 with the error.
    static int64_t CountRows(TTrafficStore& database, std::string* error = nullptr)
    {
        const TQueryResult result = database.Query(kCount);
        if (error != nullptr) *error = result.Error;
        // A failed query and a query with no row both give -1, so a caller that only needs the
        // error can ignore the number.
        return result.Ok && !result.Rows.empty() ? result.Rows[0].value(0).toLongLong() : -1;
    }

    TViewerFixture fixture;
};

TEST_F(QueryWorkerTest, DeliversTheResultOnTheWindowThreadWithTheConnectionsNews)
{
    TQueryWorker worker({fixture.Path()});
    std::vector<bool> busy;
    worker.BusyChanged = [&busy](bool now) { busy.push_back(now); };
    std::optional<TDatabaseNews> news;
    worker.DatabaseNews = [&news](const TDatabaseNews& told) { news = told; };
    std::optional<int64_t> rows;
    std::thread::id deliveredOn;
    // The job gets the store; the callback receives the job's result by reference once it is
    // delivered.
    worker.Run<int64_t>([](TTrafficStore& database) { return CountRows(database); },
                        [&](int64_t& count) {
                            rows = count;
                            deliveredOn = std::this_thread::get_id();
                        });
    EXPECT_TRUE(worker.Busy());
    // Delivery needs the event loop, so the test pumps events instead of just waiting.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows.has_value(); }, 60s));
    EXPECT_EQ(*rows, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_FALSE(worker.Busy());
    // One request makes exactly one true-then-false pair of BusyChanged calls.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    ASSERT_TRUE(news.has_value());
    EXPECT_TRUE(news->Open);
    EXPECT_FALSE(news->Problem.has_value());

    // A missing file is news once; the job's own result says why.
    TQueryWorker missing({fixture.Folder().File("absent.sqlite")});
    std::vector<TDatabaseNews> told;
    missing.DatabaseNews = [&told](const TDatabaseNews& one) { told.push_back(one); };
    std::vector<std::string> errors;
    // The same missing file is queried twice, to show that its problem is reported only on the
    // first run.
    for (int i = 0; i < 2; ++i) {
        missing.Run<std::string>(
            [](TTrafficStore& database) {
                std::string error;
                CountRows(database, &error);
                return error;
            },
            [&errors](std::string& error) { errors.push_back(error); });
        ASSERT_TRUE(ProcessEventsUntil([&] { return !missing.Busy(); }, 60s));
    }
    // Both runs send news, but only the first carries the problem and a closed connection.
    ASSERT_EQ(told.size(), 2u);
    ASSERT_TRUE(told[0].Problem.has_value());
    EXPECT_NE(told[0].Problem->find("absent.sqlite"), std::string::npos) << *told[0].Problem;
    EXPECT_FALSE(told[0].Open);
    EXPECT_FALSE(told[1].Problem.has_value());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("absent.sqlite"), std::string::npos) << errors[1];
}

TEST_F(QueryWorkerTest, AResultThatArrivesAfterANewerRequestIsDropped)
{
    TQueryWorker worker({fixture.Path()});
    std::vector<std::string> delivered;
    // Only the first job holds a copy of token, so its use count falling back to 1 shows the
    // worker has let that job go.
    auto token = std::make_shared<int>(0);
    worker.Run<std::string>([token](TTrafficStore&) { return std::string("first"); },
                            [&delivered](std::string& result) { delivered.push_back(result); });
    // The worker lets go of a job once its result is queued for the window thread (or dropped).
    ASSERT_TRUE(WaitUntil([&] { return token.use_count() == 1; }, 60s));
    // Its result is already queued but not yet delivered, since no events have run, so this newer
    // request makes it stale.
    worker.Run<std::string>([](TTrafficStore&) { return std::string("second"); },
                            [&delivered](std::string& result) { delivered.push_back(result); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return !worker.Busy(); }, 60s));
    // "first" was computed, yet only the newer result arrives.
    EXPECT_EQ(delivered, std::vector<std::string>{"second"});
}

TEST_F(QueryWorkerTest, ASupersededJobStopsWhereverItIsAndDeliversNothing)
{
    // Each of the three places is combined with each of the three ways of ending the job.
    enum class TWhere { LongStatement, LockAtOpen, LockOnOpenConnection };
    enum class TEnd { NewRequest, Cancel, Destroy };
    const struct {
        const char* Name;
        TWhere Where;
        const char* Error;   // what the stopped statement says; none when the job never runs
    } places[] = {
        {"a long statement", TWhere::LongStatement, "interrupted"},
        // The connection cannot open while the lock is held, so the job itself never starts.
        {"a lock while opening", TWhere::LockAtOpen, nullptr},
        {"a lock on an open connection", TWhere::LockOnOpenConnection, "locked"},
    };
    for (const auto& place : places) {
        for (const TEnd end : {TEnd::NewRequest, TEnd::Cancel, TEnd::Destroy}) {
            SCOPED_TRACE(std::string(place.Name) + ", ended by " +
                         (end == TEnd::NewRequest ? "a new request" : end == TEnd::Cancel ? "Cancel" : "destruction"));
            auto worker = std::make_unique<TQueryWorker>(PatientSource(fixture.Path()));
            if (place.Where == TWhere::LockOnOpenConnection) {
                bool opened = false;
                // Running one count to the end first opens the connection, so the lock taken next
                // falls on an open connection.
                worker->Run<int64_t>([](TTrafficStore& database) { return CountRows(database); }, [&opened](int64_t&) { opened = true; });
                ASSERT_TRUE(ProcessEventsUntil([&] { return opened; }, 60s));
            }
            std::optional<TExclusiveLock> lock;
            // A long statement needs no lock, because kEndless never ends by itself.
            if (place.Where != TWhere::LongStatement) lock.emplace(fixture.Path());

            std::vector<std::string> delivered;
            // These are shared with the job, so the test can see whether it started and what error
            // its statement ended with.
            auto started = std::make_shared<std::atomic<bool>>(false);
            auto outcome = std::make_shared<std::promise<std::string>>();
            std::future<std::string> stopped = outcome->get_future();
            const bool endless = place.Where == TWhere::LongStatement;
            worker->Run<std::string>(
                [started, outcome, endless](TTrafficStore& database) {
                    started->store(true);
                    const TQueryResult result = database.Query(endless ? kEndless : kCount);
                    outcome->set_value(result.Error);
                    // The job returns this after being stopped, so it must never reach delivered.
                    return std::string("stuck");
                },
                [&delivered](std::string& result) { delivered.push_back(result); });
            // Only places whose job actually runs can be waited on; with the lock held at open it
            // never starts.
            if (place.Error != nullptr) {
                ASSERT_TRUE(WaitUntil([&] { return started->load(); }, 60s));
            }
            // The test's own copy is dropped, leaving the promise to live only as long as the job.
            outcome.reset();

            if (end == TEnd::NewRequest)
                worker->Run<std::string>([](TTrafficStore&) { return std::string("newer"); },
                                         [&delivered](std::string& result) { delivered.push_back(result); });
            else if (end == TEnd::Cancel)
                worker->Cancel();
            else
                worker.reset();

            // With the lock still held and a statement that would never end by itself, the
            // worker lets go of the job (the destructor has waited for that).
            if (worker) {
                // Once the job's copy of started is released, the job has returned.
                ASSERT_TRUE(WaitUntil([&] { return started.use_count() == 1; }, 60s));
            }
            if (place.Error != nullptr) {
                // The job had already returned, so its statement's error must already be set
                // without any further waiting.
                ASSERT_EQ(stopped.wait_for(0s), std::future_status::ready);
                const std::string error = stopped.get();
                EXPECT_NE(error.find(place.Error), std::string::npos) << error;
            } else {
                // The connection never opened, so the job body never ran.
                EXPECT_FALSE(started->load());
            }
            // The lock is released only after the ending, so the job could not have finished
            // simply because the lock went away.
            if (lock) lock->Release();
            if (worker) {
                ASSERT_TRUE(ProcessEventsUntil([&] { return !worker->Busy(); }, 60s));
                // One more pass flushes any delivery still queued, so a stray result would show up
                // in delivered.
                QCoreApplication::processEvents();
            }
            // Only a newer request delivers anything, and only its own result.
            EXPECT_EQ(delivered, end == TEnd::NewRequest ? std::vector<std::string>{"newer"} : std::vector<std::string>{});
        }
    }
}

TEST_F(QueryWorkerTest, AJobWaitsOutALockThatEnds)
{
    TQueryWorker worker(PatientSource(fixture.Path()));
    std::optional<int64_t> rows;
    // This first count opens the connection before the lock is taken.
    worker.Run<int64_t>([](TTrafficStore& database) { return CountRows(database); }, [&rows](int64_t& count) { rows = count; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows.has_value(); }, 60s));
    rows.reset();

    // The lock is taken on a connection that is already open.
    TExclusiveLock lock(fixture.Path());
    auto started = std::make_shared<std::atomic<bool>>(false);
    worker.Run<int64_t>(
        [started](TTrafficStore& database) {
            started->store(true);
            return CountRows(database);
        },
        [&rows](int64_t& count) { rows = count; });
    // The lock is kept until the job is known to have started, so the job meets it while running.
    ASSERT_TRUE(WaitUntil([&] { return started->load(); }, 60s));
    // The statement has started and, but for a rare scheduling, meets the lock before it ends
    // here; it then waits instead of failing with "database is locked".
    lock.Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows.has_value(); }, 60s));
    // Having waited, the statement still returns the single row instead of an error.
    EXPECT_EQ(*rows, 1);
}

}
