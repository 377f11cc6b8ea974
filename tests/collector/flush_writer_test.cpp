// The flush writer on SQLite and PostgreSQL: rows in key order with their direction, retries,
// backlog and drain, and a server that goes away.
#include "collector/flush_writer.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "support/backend_database.h"
#include "support/postgres_proxy.h"
#include "support/postgres_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Builds one record with one packet, whose first and last times are both 23:59:41 on 2026/12/11.
// In the rows read back, u_date is 2026/12/12, taken from the batch's flush time, while
// u_firsttime keeps the record's own 23:59:41.
TTrafficInfo Record(const char* source, const char* destination, uint16_t port, uint16_t protocol, int64_t bytes,
                    uint8_t mac = 1)
{
    TTrafficInfo r;
    r.LocalIp = TextToIp(source);
    r.RemoteIp = TextToIp(destination);
    r.ServicePort = port;
    r.ServiceProto = protocol;
    r.SentBytes = bytes;
    r.SentPackets = 1;
    r.FirstSeen = r.LastSeen = EncodeDateTime({2026, 12, 11, 23, 59, 41, 0});
    // With the default mac of 1, this local MAC is stored in ov_localip as "00-0C-29-00-00-01".
    r.LocalMac = {0, 0x0C, 0x29, 0, 0, mac};
    r.RemoteMac = {0, 0, 0, 0, 0, 9};
    return r;
}

// The default flush time is 00:00:20 on 2026/12/12, twenty seconds past the midnight after the
// records' time.
TFlushBatch Batch(std::vector<TTrafficInfo> records, double flushTime = EncodeDateTime({2026, 12, 12, 0, 0, 20, 0}))
{
    return TFlushBatch{flushTime, std::move(records), 0};
}

// Collects the writer's reports.
struct Reports {
    std::mutex mutex;
    std::vector<TFlushReport> seen;
    std::function<void(const TFlushReport&)> Sink()
    {
        // The lambda captures this, so a Reports object must outlive every writer it is given to;
        // each test declares it before the writer.
        return [this](const TFlushReport& report) {
            std::lock_guard lock(mutex);
            seen.push_back(report);
        };
    }
    int Count(TFlushReport::TKind kind)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [kind](const auto& r) { return r.Kind == kind; }));
    }
};

// The short busy timeout and retry delay make a locked database fail quickly and be tried again
// many times within a test.
TFlushWriterOptions Options(const std::string& path)
{
    TFlushWriterOptions options;
    options.DatabasePath = path;
    options.Database.BusyTimeout = 100ms;
    options.RetryDelay = 20ms;
    return options;
}

// The writer on both backends, each test with a database of its own.
class FlushWriterOnEachBackend : public BackendTest {};

// Runs each test once per backend, named after it, so every test gets its own SQLite file or
// PostgreSQL database.
INSTANTIATE_TEST_SUITE_P(Backends, FlushWriterOnEachBackend, BothBackends(), BackendName);

TEST_P(FlushWriterOnEachBackend, WritesRowsInKeyOrderWithDirectionAndRegistersSenders)
{
    TLocalPrefixList prefixes;
    prefixes.LoadFromText("192.168.1.0\n");
    Reports reports;
    {
        TFlushWriter writer(prefixes, Options(Path()), reports.Sink());
        writer.Submit(Batch({Record("8.8.8.8", "192.168.1.7", 53, 17, 300), Record("192.168.1.7", "8.8.8.8", 53, 17, 100),
                             Record("192.168.1.7", "192.168.1.9", 445, 6, 200), Record("10.0.0.1", "10.0.0.2", 8, 1, 50)}));
        writer.Submit(Batch({Record("192.168.1.7", "8.8.4.4", 443, 6, 70)}));   // same sender again
        // Drain returns what is still waiting once the time runs out; 0 means every batch was
        // written.
        EXPECT_EQ(writer.Drain(10s), 0u);
        EXPECT_EQ(writer.RowsWritten(), 5u);
        EXPECT_EQ(writer.BatchesWritten(), 2u);
    }
    // Counted after the writer's scope has closed, so every report it made is in.
    EXPECT_EQ(reports.Count(TFlushReport::TKind::Written), 2);

    const TTextRows expected{
        {"2026/12/12", "8.8.8.8", "192.168.1.7", "17", "53", "300", "in", "23:59:41"},
        {"2026/12/12", "10.0.0.1", "10.0.0.2", "1", "8", "50", "in", "23:59:41"},
        {"2026/12/12", "192.168.1.7", "8.8.8.8", "17", "53", "100", "out", "23:59:41"},
        {"2026/12/12", "192.168.1.7", "192.168.1.9", "6", "445", "200", "inout", "23:59:41"},
        {"2026/12/12", "192.168.1.7", "8.8.4.4", "6", "443", "70", "out", "23:59:41"},
    };
    EXPECT_EQ(Database().Rows("select u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_dir, u_firsttime "
                              "from ov_traffic order by " + Database().TrafficOrder()),
              expected);
    EXPECT_EQ(Database().Rows("select u_lip, u_lmac, u_lhost from ov_localip"),
              (TTextRows{{"192.168.1.7", "00-0C-29-00-00-01", ""}}));
}

TEST_P(FlushWriterOnEachBackend, RetriesALockedDatabaseAndKeepsTheOrder)
{
    TLocalPrefixList prefixes;
    Reports reports;
    {
        TFlushWriter writer(prefixes, Options(Path()), reports.Sink());
        writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 1)}));
        // The first write creates the tables, so the lock taken next has a table to hold.
        ASSERT_EQ(writer.Drain(10s), 0u);   // the database and its tables exist now

        TTrafficWriteLock lock(Database());
        writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 2)}));
        writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 3)}));
        while (reports.Count(TFlushReport::TKind::Failed) < 3) std::this_thread::sleep_for(10ms);
        EXPECT_NE(writer.LastError().find(lock.Refusal()), std::string::npos) << writer.LastError();
        // Backlog counts batches, the one being retried included, not rows.
        EXPECT_EQ(writer.Backlog(), 2u);
        lock.Release();
        EXPECT_EQ(writer.Drain(10s), 0u);
    }
    // The two batches queued behind the lock are written after it is released and still follow
    // their submission order.
    EXPECT_EQ(Database().Rows("select u_sendlen from ov_traffic order by " + Database().TrafficOrder()),
              (TTextRows{{"1"}, {"2"}, {"3"}}));
}

// A database that refuses every batch. On SQLite the lock meets the writer's first opening
// already (WAL mode, the tables); PostgreSQL's tables are made first, for the lock to hold one.
class BlockedFlushWriter : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // IsSkipped is true when the backend is not available; then no lock is taken.
        if (IsSkipped()) return;
        if (Postgres()) {
            ASSERT_TRUE(TTrafficStore(Path()).Open().Ok);
        } else {
            ASSERT_EQ(Database().Exec("create table keep_open (x)"), "");
        }
        lock_.emplace(Database());
    }
    void TearDown() override
    {
        // The lock is released only if a test has not already reset it.
        if (lock_) lock_->Release();
    }

    std::optional<TTrafficWriteLock> lock_;
};

INSTANTIATE_TEST_SUITE_P(Backends, BlockedFlushWriter, BothBackends(), BackendName);

TEST_P(BlockedFlushWriter, BacklogIsBoundedAndDrainGivesUp)
{
    TLocalPrefixList prefixes;
    Reports reports;
    TFlushWriterOptions options = Options(Path());
    // MaxBacklog counts batches: the one-row and two-row batches fit, and the third batch is
    // refused.
    options.MaxBacklog = 2;
    TFlushWriter writer(prefixes, options, reports.Sink());
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 1)})));
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 2), Record("10.0.0.3", "10.0.0.2", 80, 6, 2)})));
    EXPECT_FALSE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 3)})));
    EXPECT_EQ(writer.RowsDropped(), 1u);
    EXPECT_EQ(reports.Count(TFlushReport::TKind::Dropped), 1);
    // Drain returns rows still waiting, here 1 + 2 = 3, whereas Backlog would report 2 batches.
    EXPECT_EQ(writer.Drain(300ms), 3u);   // both queued batches still wait
}

TEST_P(BlockedFlushWriter, WaitingSubmitGivesUpAfterItsPatience)
{
    TLocalPrefixList prefixes;
    TFlushWriterOptions options = Options(Path());
    options.MaxBacklog = 1;
    // With WaitWhenFull, a Submit on a full backlog waits up to WaitPatience for room, then
    // refuses the batch.
    options.WaitWhenFull = true;
    options.WaitPatience = 300ms;
    TFlushWriter writer(prefixes, options);
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 1)})));
    EXPECT_FALSE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 2)})));
    lock_->Release();
    lock_.reset();
    EXPECT_EQ(writer.Drain(10s), 0u);   // the first one lands once the lock is gone
    // One row shows that the refused second batch was not kept for later.
    EXPECT_EQ(writer.RowsWritten(), 1u);
    EXPECT_EQ(Database().Rows("select u_sendlen from ov_traffic"), (TTextRows{{"1"}}));
}

// A PostgreSQL server that goes away during collection: the flushes wait in the bounded backlog
// and are written in order when it is back; the one the backlog cannot hold is counted exactly.
TEST(FlushWriter, APostgresServerThatGoesAwayCostsNothingTheBacklogHolds)
{
    postgres_test::TServer server;
    postgres_test::TDatabase database(server.Folder());
    TLocalPrefixList prefixes;
    prefixes.LoadFromText("10.0.0.0\n");
    Reports reports;
    TFlushWriterOptions options;
    options.DatabasePath = database.Uri();
    options.RetryDelay = 20ms;
    options.MaxBacklog = 3;
    TFlushWriter writer(prefixes, options, reports.Sink());
    ASSERT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "10.0.0.2", 80, 6, 1)})));
    ASSERT_EQ(writer.Drain(10s), 0u);

    server.Stop();
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "8.8.8.8", 80, 6, 2), Record("10.0.0.3", "8.8.8.8", 80, 6, 2)})));
    while (reports.Count(TFlushReport::TKind::Failed) < 2) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "8.8.8.8", 80, 6, 3)})));
    EXPECT_TRUE(writer.Submit(Batch({Record("10.0.0.1", "8.8.8.8", 80, 6, 4)})));
    // The backlog is already at 3 batches: the retried one and the two just queued. So this batch
    // is dropped, and both of its rows count.
    EXPECT_FALSE(writer.Submit(Batch({Record("10.0.0.1", "8.8.8.8", 80, 6, 5), Record("10.0.0.2", "8.8.8.8", 80, 6, 5)})));
    EXPECT_EQ(writer.RowsDropped(), 2u);
    EXPECT_EQ(writer.Backlog(), 3u);
    // The error text names the database URI, so a log shows which server went away.
    EXPECT_NE(writer.LastError().find(database.Uri()), std::string::npos) << writer.LastError();

    server.Start();
    EXPECT_EQ(writer.Drain(30s), 0u);
    EXPECT_EQ(writer.RowsWritten(), 5u);
    // Values 1, 2, 2, 3, 4 in rowid order: the batches that waited were written in submission
    // order, and the dropped 5s are absent.
    EXPECT_EQ(database.Connect().Rows("select u_sendlen from ov_traffic order by u_rowid"),
              (postgres_test::TTextRows{{"1"}, {"2"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_EQ(database.Connect().Rows("select u_lip from ov_localip order by u_lip"),
              (postgres_test::TTextRows{{"10.0.0.1"}, {"10.0.0.3"}}));
}

// A flush whose connection breaks at any moment around its commit is stored exactly once: the
// writer tries it again, and a try whose commit the server made but whose reply was lost is found
// stored rather than written twice.
TEST(FlushWriter, EveryFlushIsStoredOnceWhereverItsConnectionBreaks)
{
    if (const std::string missing = BackendMissing(TBackend::Postgres); !missing.empty()) GTEST_SKIP() << missing;
    using postgres_test::TBreak;
    const struct {
        const char* name;
        std::vector<TBreak> moments;   // one after the other, from the second flush on
    } cases[] = {
        {"before the commit", {TBreak::BeforeCommit}},
        {"after the commit, before its reply", {TBreak::AfterCommit}},
        {"during the next flush's rows", {TBreak::DuringCopy}},
        {"after a commit, then during the next flush's rows", {TBreak::AfterCommit, TBreak::DuringCopy}},
        {"after two commits in a row", {TBreak::AfterCommit, TBreak::AfterCommit}},
    };
    TLocalPrefixList prefixes;
    prefixes.LoadFromText("10.0.0.0\n");
    for (const auto& c : cases) {
        // Each case gets a fresh database and a proxy that sits between the writer and the server
        // and cuts the connection at the armed moments.
        postgres_test::TDatabase database;
        postgres_test::TProxy proxy(database.Folder());
        Reports reports;
        TFlushWriterOptions options;
        options.DatabasePath = proxy.Uri(database.Name());
        options.RetryDelay = 20ms;
        TFlushWriter writer(prefixes, options, reports.Sink());
        int64_t sent = 0, rows = 0;
        // Every row gets its own remote address and byte count, batch*1000+i. For batch 2 that
        // sums to 40*2000 + 820 = 80820, so a row written twice or lost changes the total.
        const auto submit = [&](int batch) {
            std::vector<TTrafficInfo> records;
            for (int i = 1; i <= 40; ++i) {
                const std::string remote = "8.8." + std::to_string(batch) + "." + std::to_string(i);
                records.push_back(Record("10.0.0.1", remote.c_str(), 443, 6, batch * 1000 + i));
                sent += batch * 1000 + i;
                ++rows;
            }
            EXPECT_TRUE(writer.Submit(Batch(std::move(records)))) << c.name;
        };
        submit(1);
        ASSERT_EQ(writer.Drain(10s), 0u) << c.name;   // the tables exist now
        // Armed only after the first batch, so the breaks fall on batches 2 to 5.
        proxy.Arm(c.moments);
        for (int batch = 2; batch <= 5; ++batch) submit(batch);
        EXPECT_EQ(writer.Drain(30s), 0u) << c.name << ": " << writer.LastError();
        // Each armed moment must have happened; otherwise the case would pass without testing that
        // break.
        EXPECT_EQ(proxy.Breaks(), static_cast<int>(c.moments.size())) << c.name << ": a moment never came";
        // Matching count and sum means no flush was lost or stored twice.
        EXPECT_EQ(database.Connect().Rows("select count(*), sum(u_sendlen) from ov_traffic"),
                  (postgres_test::TTextRows{{std::to_string(rows), std::to_string(sent)}}))
            << c.name;
        // A try whose commit was found already stored still counts its rows once.
        EXPECT_EQ(writer.RowsWritten(), static_cast<uint64_t>(rows)) << c.name;
    }
}

} // namespace
