// The daily summaries: catching up behind the watermark, the purge, rewritten files, views read through them.
#include "storage/traffic_store.h"
#include "storage/sqlite/sqlite_insert.h"
#include "storage/sqlite/sqlite_session.h"
#include "storage/summaries/summary_spans.h"
#include "support/raw_connection.h"
#include "support/summary_check.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// A view's range of days and the spans SpansWithin takes for it.
struct TSpanRange {
    const char* First;
    const char* Last;
    const char* Spans;   // those chosen, "first-last" in day order
};

// A session of the test's own on the file, beside the collector's connection.
std::unique_ptr<TSqliteSession> OwnSession(const std::string& path)
{
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    return std::make_unique<TSqliteSession>(handle, true);
}

// The engine's steps (SQLITE_STMTSTATUS_VM_STEP) to read a statement's rows: a measure of the
// rows it visits that does not depend on the machine's speed.
int VirtualMachineSteps(const std::string& path, const TBoundSql& statement)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(handle, statement.Sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle);
        sqlite3_close(handle);
        return -1;
    }
    for (std::size_t i = 0; i < statement.Values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const auto* text = std::get_if<std::string>(&statement.Values[i]))
            sqlite3_bind_text(prepared, index, text->c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(prepared, index, std::get<int64_t>(statement.Values[i]));
    }
    while (sqlite3_step(prepared) == SQLITE_ROW) {
    }
    const int steps = sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(prepared);
    sqlite3_close(handle);
    return steps;
}

class TrafficSummariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        const TStoreResult opened = collector_.Open();
        ASSERT_TRUE(opened.Ok) << opened.Error;
    }

    std::string Path() const { return (folder_.path() + QStringLiteral("/traffic.sqlite")).toStdString(); }

    // Rows as any writer would append them: three days, all directions, a few hosts whose
    // hardware addresses change from row to row.
    void AddRows(int count, const std::string& firstDay = "2026/11/01")
    {
        std::string values;
        for (int i = 0; i < count; ++i) {
            const int day = std::uniform_int_distribution<int>(0, 2)(random_);
            const char* directions[] = {"out", "in", "inout"};
            std::string date = firstDay;
            date.back() = static_cast<char>(date.back() + day);
            const auto pick = [this](int most) { return std::to_string(std::uniform_int_distribution<int>(1, most)(random_)); };
            values += std::string(values.empty() ? "" : ",") + "('" + date + "','10.0.0." + pick(4) + "','192.0.2." + pick(5) +
                      "','" + (pick(3) == "1" ? "17" : "6") + "','" + pick(3) + "'," + pick(1'000'000) + "," + pick(900) +
                      ",0,0,'10:00:00','10:00:30','1','00-00-00-00-00-0" + pick(2) + "','00-50-56-00-00-0" + pick(2) + "','" +
                      directions[std::uniform_int_distribution<int>(0, 2)(random_)] + "')";
        }
        ASSERT_EQ(raw_.Exec("insert into ov_traffic values " + values), "");
    }

    // Steps of `step` rows until the summaries reach the last row; the watermark never goes back.
    void CatchUp(int64_t step)
    {
        for (int guard = 0; guard < 10'000; ++guard) {
            const TSummaryProgress progress = collector_.AddToSummaries(step);
            ASSERT_TRUE(progress.Ok) << progress.Error;
            if (progress.Complete()) return;
        }
        FAIL() << "the summaries never caught up";
    }

    // The spans SpansWithin takes for a view of the services from first to last, "first-last" in
    // day order.
    std::string ChosenSpans(const std::string& first, const std::string& last)
    {
        std::string error;
        const std::optional<TSummarySpans> found = SpansWithin(*OwnSession(Path()), TSummaryTable::Service, first, last, error);
        if (!found) return "error: " + error;
        std::string text;
        for (const TSummarySpan& span : found->Spans) text += (text.empty() ? "" : " ") + span.First + "-" + span.Last;
        return text;
    }

    QTemporaryDir folder_;
    TTrafficStore collector_{Path()};
    TRawConnection raw_{Path()};
    std::mt19937 random_{7};
};

TEST_F(TrafficSummariesTest, StepsSumExactlyTheRowsUpToTheWatermark)
{
    AddRows(40);
    ASSERT_EQ(SummaryDifferences(raw_), "");   // nothing summed yet, and nothing claimed
    const int64_t last = std::stoll(raw_.Scalar("select max(rowid) from ov_traffic"));
    for (int64_t covered = 0; covered < last;) {
        const TSummaryProgress progress = collector_.AddToSummaries(7);
        ASSERT_TRUE(progress.Ok) << progress.Error;
        EXPECT_GT(progress.Covered, covered);
        covered = progress.Covered;
        EXPECT_EQ(raw_.Scalar("select u_date from ov_traffic where rowid = " + std::to_string(covered)), progress.Day);
        ASSERT_EQ(SummaryDifferences(raw_), "") << "at rowid " << covered;
        if (covered < last) {
            EXPECT_EQ(progress.RowsAdded, 7);
        }
    }
    EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), raw_.Scalar("select max(rowid) from ov_traffic"));
    EXPECT_NE(raw_.Scalar("select count(*) from ov_sum_local_peer"), "0");

    CatchUp(7);
    const TSummaryProgress idle = collector_.AddToSummaries(7);
    EXPECT_TRUE(idle.Complete());
    EXPECT_EQ(idle.RowsAdded, 0);
}

// Steps of whole days (a build from nothing) end where a day ends once they hold enough rows, so
// each day's groups are written once; the sums are exact after every step.
TEST_F(TrafficSummariesTest, WholeDayStepsEndWhereADayEnds)
{
    for (const char* day : {"2026/11/01", "2026/11/02", "2026/11/03"}) {
        for (int row = 0; row < 30; ++row)
            ASSERT_EQ(raw_.Exec(std::string("insert into ov_traffic values ('") + day + "','10.0.0.1','192.0.2." +
                                std::to_string(row % 7) + "','6','80',100,1,0,0,'10:00:00','10:00:01','1','00-00-00-00-00-01',"
                                "'00-50-56-00-00-01','out')"),
                      "");
    }
    std::vector<int64_t> ends;
    for (int guard = 0; guard < 10; ++guard) {
        const TSummaryProgress progress = collector_.AddToSummaries(20, true);
        ASSERT_TRUE(progress.Ok) << progress.Error;
        if (progress.RowsAdded > 0) ends.push_back(progress.Covered);
        ASSERT_EQ(SummaryDifferences(raw_), "");
        if (progress.Complete()) break;
    }
    EXPECT_EQ(ends, (std::vector<int64_t>{30, 60, 90}));
}

// After the summaries have caught up, something happens to the file; they are exact again after
// the next catch-up, and the ones that rewrite rowids make them start over.
TEST_F(TrafficSummariesTest, ChangesToTheFileLeaveThemExact)
{
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        bool StartsOver;
    };
    const TCase cases[] = {
        {"rows appended by a writer that knows nothing of the summaries", [this] { AddRows(25); }, false},
        {"the purge of the oldest day",
         [this] {
             ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/11/01").Ok);
             EXPECT_EQ(SummaryDifferences(raw_), "");   // trimmed in the purge's own transaction
             EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_remote_service where u_date <= '2026/11/01'"), "0");
         },
         false},
        {"the purge of every day, then new rows that take the freed rowids again",
         [this] {
             ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/12/31").Ok);
             EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), "0");
             EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_service"), "0");
             AddRows(10);
         },
         false},
        {"the purge of the row at the watermark while newer rows stay (an old capture appended, then purged)",
         [this] {
             AddRows(5, "2026/10/27");
             CatchUp(1000);
             AddRows(8);
             ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/10/31").Ok);
             EXPECT_EQ(SummaryDifferences(raw_), "");
         },
         false},
        {"VACUUM after a purge, with the date index: the rows keep their numbers",
         [this] {
             ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/11/01").Ok);
             ASSERT_EQ(raw_.Exec("vacuum"), "");
         },
         false},
        {"VACUUM after a purge, without an index: the rows are numbered again",
         [this] {
             ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/11/01").Ok);
             ASSERT_EQ(raw_.Exec("drop index ov_traffic_u_date; vacuum; create index ov_traffic_u_date on ov_traffic (u_date)"), "");
         },
         true},
        {"a row at the watermark changed by hand",
         [this] {
             ASSERT_EQ(raw_.Exec("update ov_traffic set u_sendlen = u_sendlen + 1 where rowid = (select u_covered from ov_sum_state)"), "");
         },
         true},
        {"summaries of another layout version",
         [this] { ASSERT_EQ(raw_.Exec("update ov_sum_state set u_version = u_version + 1"), ""); }, true},
    };
    for (const TCase& change : cases) {
        SCOPED_TRACE(change.Name);
        ASSERT_EQ(raw_.Exec("delete from ov_traffic"), "");
        ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/12/31").Ok);
        AddRows(60);
        CatchUp(16);
        ASSERT_EQ(SummaryDifferences(raw_), "");

        change.Change();
        const TSummaryProgress next = collector_.AddToSummaries(1'000'000);
        ASSERT_TRUE(next.Ok) << next.Error;
        EXPECT_EQ(next.Rebuilt, change.StartsOver);
        EXPECT_EQ(next.Covered, next.Last);
        EXPECT_EQ(SummaryDifferences(raw_), "");
        CatchUp(1'000'000);
        EXPECT_EQ(SummaryDifferences(raw_), "");
        EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), raw_.Scalar("select ifnull(max(rowid), 0) from ov_traffic"));
    }
}

// Weeks and months are summed as spans once their days are complete, dropped when a day of
// them changes, and summed again; a view's range is answered by the longest spans inside it.
TEST_F(TrafficSummariesTest, WeeksAndMonthsAreSummedOnceTheirDaysAreComplete)
{
    const auto addDay = [this](const std::string& day, int64_t bytes = 100) {
        ASSERT_EQ(raw_.Exec("insert into ov_traffic values ('" + day + "','10.0.0.1','192.0.2.1','6','80'," + std::to_string(bytes) +
                            ",1,0,0,'10:00:00','10:00:01','1','00-00-00-00-00-01','00-50-56-00-00-01','out')"),
                  "");
    };
    // The spans of the service table (each table sums its own in a step of its own).
    const auto spans = [this] {
        return raw_.Scalar("select group_concat(u_date || '-' || u_last || ':' || u_ok, ' ') from "
                           "(select * from ov_sum_spans where u_table = 'ov_sum_service' order by u_date, u_last)");
    };
    for (const char* day : {"2026/10/27", "2026/11/01", "2026/11/03", "2026/11/10", "2026/11/30", "2026/12/01"}) addDay(day);
    CatchUp(100);
    // Not the week of 2026/12/01: the day of the newest row may still grow. The year so far ends
    // with November.
    EXPECT_EQ(spans(), "2026/01/01-2026/11/30:1 2026/10/01-2026/10/31:1 2026/10/26-2026/11/01:1 2026/11/01-2026/11/30:1 2026/11/02-2026/11/08:1 "
                       "2026/11/09-2026/11/15:1");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    const TSpanRange ranges[] = {
        {"2026/11/01", "2026/11/30", "2026/11/01-2026/11/30"},
        {"2026/10/26", "2026/11/15", "2026/10/26-2026/11/01 2026/11/02-2026/11/08 2026/11/09-2026/11/15"},
        {"2026/10/01", "2026/12/31", "2026/10/01-2026/10/31 2026/11/01-2026/11/30"},
        {"2026/11/03", "2026/11/20", "2026/11/09-2026/11/15"},
        {"2026/11/03", "2026/11/07", ""},
        {"2026/11/15", "2026/11/09", ""},   // backwards
        {"2026/11/1", "2026/11/30", ""},    // not a stored day
    };
    for (const TSpanRange& range : ranges) EXPECT_EQ(ChosenSpans(range.First, range.Last), range.Spans) << range.First << " " << range.Last;

    // A day listed by another writer's change keeps its spans out of every view until it is summed again.
    ASSERT_EQ(raw_.Exec("delete from ov_traffic where u_date = '2026/11/03'"), "");
    EXPECT_EQ(ChosenSpans("2026/10/26", "2026/11/15"), "2026/10/26-2026/11/01 2026/11/09-2026/11/15");
    EXPECT_EQ(ChosenSpans("2026/11/01", "2026/11/30"), "2026/11/09-2026/11/15");
    CatchUp(100);
    EXPECT_EQ(ChosenSpans("2026/11/01", "2026/11/30"), "2026/11/01-2026/11/30");
    // The week of the emptied day has no day left to sum.
    EXPECT_EQ(spans(), "2026/01/01-2026/11/30:1 2026/10/01-2026/10/31:1 2026/10/26-2026/11/01:1 2026/11/01-2026/11/30:1 "
                       "2026/11/09-2026/11/15:1");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // Rows of an old day past the watermark: the step that sums them adds them to the spans holding it.
    const std::string summed = spans();
    addDay("2026/11/10", 5);
    ASSERT_TRUE(collector_.AddToSummaries(100).Ok);
    EXPECT_EQ(spans(), summed);
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // A week whose total leaves 64 bits, though each day's fits: listed, and read day by day.
    addDay("2026/11/16", int64_t{1} << 62);
    addDay("2026/11/17", int64_t{1} << 62);
    addDay("2026/11/18", int64_t{1} << 62);
    addDay("2026/12/08");
    CatchUp(100);
    EXPECT_NE(spans().find("2026/11/01-2026/11/30:0"), std::string::npos) << spans();
    EXPECT_NE(spans().find("2026/11/16-2026/11/22:0"), std::string::npos) << spans();
    EXPECT_EQ(ChosenSpans("2026/11/01", "2026/11/30"), "2026/11/09-2026/11/15");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // The month so far, once a week or more, up to the newest day: each step adds that day's new
    // rows to it rather than dropping it; a longer one replaces it.
    EXPECT_NE(spans().find("2026/12/01-2026/12/08:1"), std::string::npos) << spans();
    EXPECT_EQ(ChosenSpans("2026/12/01", "2026/12/08"), "2026/12/01-2026/12/08");
    addDay("2026/12/08", 7);
    const TSummaryProgress step = collector_.AddToSummaries(100);
    ASSERT_TRUE(step.Ok) << step.Error;
    EXPECT_EQ(step.RowsAdded, 1);
    EXPECT_NE(spans().find("2026/12/01-2026/12/08:1"), std::string::npos) << spans();
    EXPECT_EQ(SummaryDifferences(raw_), "");
    addDay("2026/12/09");
    CatchUp(100);
    EXPECT_EQ(spans().find("2026/12/01-2026/12/08"), std::string::npos) << spans();
    EXPECT_EQ(ChosenSpans("2026/12/01", "2026/12/09"), "2026/12/01-2026/12/09");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // Rows that take its total past 64 bits, in one step with an old day's: the month so far is
    // emptied and listed as too large, the week of the old day takes its rows.
    addDay("2026/12/02", int64_t{1} << 62);
    addDay("2026/12/09", int64_t{1} << 62);
    ASSERT_TRUE(collector_.AddToSummaries(100).Ok);
    EXPECT_NE(spans().find("2026/12/01-2026/12/09:0"), std::string::npos) << spans();
    EXPECT_NE(spans().find("2026/11/30-2026/12/06:1"), std::string::npos) << spans();
    EXPECT_EQ(ChosenSpans("2026/12/01", "2026/12/09"), "");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // The purge takes every span that starts on a day it deletes.
    ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/11/01").Ok);
    EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_spans where u_date <= '2026/11/01'"), "0");
    EXPECT_EQ(SummaryDifferences(raw_), "");
}

// The collector's batches insert with the summaries' triggers off (their rows lie past the
// watermark, where the triggers never fire); the triggers are in force again for whatever the
// same connection does next.
TEST_F(TrafficSummariesTest, TheCollectorsBatchesLeaveTheTriggersInForce)
{
    AddRows(20);
    CatchUp(100);
    TTrafficRow row;
    row.FlushTime = 46'000.5;   // 2025/12/09
    row.Record.LocalIp = 0x0A000001;
    row.Record.RemoteIp = 0xC0000201;
    row.Record.ServiceProto = 6;
    row.Record.ServicePort = 443;
    row.Record.SentBytes = 10;
    row.Direction = "out";
    // The batch's insert on a connection of the test's own, as the collector's connection runs it.
    const std::unique_ptr<TSqliteSession> own = OwnSession(Path());
    std::string error;
    ASSERT_TRUE(InWriteTransaction(*own, error, [&] {
        const std::vector<TTrafficRow> rows(100, row);
        return InsertSqliteTrafficRows(own->Handle(), rows, error);
    })) << error;
    EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_stale"), "0");
    ASSERT_TRUE(own->Execute("delete from ov_traffic where rowid = 1", error)) << error;
    EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_stale"), "1");
    CatchUp(100);
    EXPECT_EQ(SummaryDifferences(raw_), "");
}

TEST_F(TrafficSummariesTest, ADamagedStateIsNotTrusted)
{
    const char* const damages[] = {
        "insert into ov_sum_state select * from ov_sum_state",                       // two rows
        "update ov_sum_state set u_covered = -5",
        "update ov_sum_state set u_covered = u_covered + 1000",                       // past the last row
        "update ov_sum_state set u_covered = 'twelve'",
        "update ov_sum_state set u_fingerprint = ''",
        "update ov_sum_state set u_covered = 0, u_fingerprint = ''",                  // nothing summed, it says
        "delete from ov_sum_state",
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        ASSERT_EQ(raw_.Exec("delete from ov_traffic"), "");
        ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/12/31").Ok);
        AddRows(20);
        CatchUp(8);
        ASSERT_EQ(raw_.Exec(damage), "");

        TTrafficStore viewer(Path(), {TStoreMode::Viewer});
        EXPECT_FALSE(viewer.SummaryStatus().Usable());
        const TSummaryProgress next = collector_.AddToSummaries(1'000'000);
        ASSERT_TRUE(next.Ok) << next.Error;
        EXPECT_TRUE(next.Rebuilt);
        EXPECT_EQ(next.Covered, next.Last);
        EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_state"), "1");
        EXPECT_EQ(SummaryDifferences(raw_), "");
        EXPECT_TRUE(viewer.SummaryStatus().Usable());
    }
}

// The rows of a statement as text, or its error: what a view shows.
std::vector<std::string> Shown(const TQueryResult& result)
{
    if (!result.Ok) return {"error: " + result.Error};
    std::vector<std::string> rows;
    for (const QVariantList& row : result.Rows) {
        std::string text;
        for (const QVariant& value : row) text += (value.isNull() ? std::string("<null>") : value.toString().toStdString()) + "|";
        rows.push_back(text);
    }
    return rows;
}

// Rows the sums cannot hold: their day is read from ov_traffic from then on, the catch-up goes on
// to the last row, and the views give what the plain statements give, an overflow included.
TEST_F(TrafficSummariesTest, RowsTheSumsCannotHoldKeepTheViewsExact)
{
    const std::string row = "('2026/11/02','10.0.0.1','192.0.2.1','6','80',%LEN%,%PACKETS%,0,0,'10:00:00','10:00:01','1',"
                            "%MAC%,'00-50-56-00-00-01','out')";
    const auto values = [&row](const std::string& length, const std::string& packets, const std::string& mac) {
        std::string text = row;
        text.replace(text.find("%LEN%"), 5, length);
        text.replace(text.find("%PACKETS%"), 9, packets);
        text.replace(text.find("%MAC%"), 5, mac);
        return text;
    };
    const auto make = [&values](const std::string& length, const std::string& packets, const std::string& mac) {
        return "insert into ov_traffic values " + values(length, packets, mac);
    };
    const std::string huge = "6000000000000000000", mac = "'00-00-00-00-00-01'";
    struct TCase {
        const char* Name;
        std::vector<std::string> Inserts;   // caught up after each one
        bool Overflows;
    };
    const TCase cases[] = {
        {"a null hardware address", {make("100", "1", "null")}, false},
        {"a hardware address stored as a blob", {make("100", "1", "x'0102'")}, false},
        {"a volume that is not a whole number", {make("1.5", "1", "'00-00-00-00-00-01'")}, false},
        {"a packet count stored as text", {make("100", "'many'", "'00-00-00-00-00-01'")}, false},
        {"a row without a date",
         {"insert into ov_traffic values (null,'10.0.0.1','192.0.2.1','6','80',100,1,0,0,'10:00:00','10:00:01','1',"
          "'00-00-00-00-00-01','00-50-56-00-00-01','out')"},
         false},
        {"two volumes of 6e18 summed in different steps", {make(huge, "1", mac), make(huge, "1", mac)}, true},
        {"two volumes of 6e18 in one step", {make(huge, "1", mac) + ", " + values(huge, "1", mac)}, true},
    };
    TTrafficView services;
    services.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    services.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    services.Mode = TTrafficMode::Send;
    services.First = "2026/11/01";
    services.Last = "2026/11/30";
    TTrafficView destinations = services;
    destinations.Keys = {{TViewField::PeerIp, "u_remoteip"}};
    destinations.User = TViewUser{"10.0.0.1", "00-00-00-00-00-01"};

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(raw_.Exec("delete from ov_traffic"), "");
        ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/12/31").Ok);
        AddRows(20);
        CatchUp(100);
        for (const std::string& insert : c.Inserts) {
            ASSERT_EQ(raw_.Exec(insert), "");
            CatchUp(100);
        }
        AddRows(5);
        CatchUp(7);
        EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), raw_.Scalar("select max(rowid) from ov_traffic"));
        EXPECT_EQ(SummaryDifferences(raw_), "");

        TTrafficStore summarized(Path(), {TStoreMode::Viewer});
        TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
        ASSERT_TRUE(summarized.SummaryStatus().Usable());
        for (const auto& [view, table] : {std::pair{services, TSummaryTable::Service}, std::pair{destinations, TSummaryTable::LocalPeer}}) {
            const std::vector<std::string> expected = Shown(plain.ReadView(view));
            EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
            EXPECT_EQ(summarized.LastViewReading().Table, table) << summarized.LastViewReading().Refusal;
            if (c.Overflows) {
                EXPECT_EQ(expected, std::vector<std::string>{"error: integer overflow (" + Path() + ")"});
            }
        }
    }
}

// A month's span answers a view of one mode from its rows summed with 'inout', and any other
// choice of directions from its rows per direction, with the rows of ov_traffic either way.
TEST_F(TrafficSummariesTest, SpansAnswerEveryChoiceOfDirections)
{
    for (const char* firstDay : {"2026/11/01", "2026/11/04", "2026/11/07", "2026/11/20", "2026/11/28", "2026/12/01"}) AddRows(40, firstDay);
    CatchUp(1000);
    ASSERT_EQ(SummaryDifferences(raw_), "");
    struct TCase {
        const char* Name;
        std::optional<TTrafficMode> Mode;
        bool LanOnly;
        bool WithInout;   // read from the span's rows of one mode
    };
    const TCase cases[] = {
        {"every direction", std::nullopt, false, false},
        {"sending", TTrafficMode::Send, false, true},
        {"receiving", TTrafficMode::Receive, false, true},
        {"between local hosts", TTrafficMode::Send, true, false},
    };
    TTrafficStore summarized(Path(), {TStoreMode::Viewer});
    TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTrafficView view;
        view.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
        view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
        view.Mode = c.Mode;
        view.LanOnly = c.LanOnly;
        view.First = "2026/11/01";
        view.Last = "2026/11/30";
        const std::optional<TBoundSql> statement = summarized.ViewStatement(view);
        ASSERT_TRUE(statement);
        EXPECT_TRUE(summarized.LastViewReading().Spans);
        EXPECT_NE(statement->Sql.find(std::string("u_with_inout = ") + (c.WithInout ? "1" : "0")), std::string::npos) << statement->Sql;
        const std::vector<std::string> expected = Shown(plain.ReadView(view));
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
    }
}

// A view of the month so far, with every row summed and no day listed, reads the span alone, by
// its whole key and in the key's order: only the ranking sorts, however many days it holds. Rows
// past the watermark bring their own part back.
TEST_F(TrafficSummariesTest, AMonthSoFarIsReadAloneInKeyOrder)
{
    AddRows(60, "2026/12/01");
    AddRows(60, "2026/12/07");
    CatchUp(1000);
    TTrafficView view;
    view.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    view.Mode = TTrafficMode::Receive;
    view.First = "2026/12/01";
    view.Last = "2026/12/09";
    TTrafficStore summarized(Path(), {TStoreMode::Viewer});
    TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    const std::optional<TBoundSql> statement = summarized.ViewStatement(view);
    ASSERT_TRUE(statement);
    EXPECT_TRUE(summarized.LastViewReading().Spans);
    std::vector<std::string> plan;
    for (const std::vector<std::string>& line : raw_.Rows("explain query plan " + statement->Sql)) plan.push_back(line.back());
    EXPECT_EQ(plan, (std::vector<std::string>{"SEARCH ov_sum_service_span USING PRIMARY KEY (u_date=? AND u_last=? AND u_with_inout=? AND u_dir=?)",
                                              "USE TEMP B-TREE FOR ORDER BY"}));
    for (int past : {0, 5}) {
        SCOPED_TRACE(std::to_string(past) + " rows past the watermark");
        if (past > 0) AddRows(past, "2026/12/07");
        const std::vector<std::string> expected = Shown(plain.ReadView(view));
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
        EXPECT_EQ(summarized.LastViewReading().Table, TSummaryTable::Service) << summarized.LastViewReading().Refusal;
    }
}

// The tables read across all users also sum the year so far up to the last complete month, and
// the year before the newest day's, from the rows of their months; a view of a year reads those
// and the month so far. The per-user tables keep months only.
TEST_F(TrafficSummariesTest, TheYearSoFarIsSummedFromItsMonths)
{
    for (const char* day : {"2025/12/20", "2026/01/05", "2026/02/10", "2026/03/15", "2026/04/20"}) AddRows(30, day);
    // A day text between two months, in no month's span: the year cannot be summed from the months.
    ASSERT_EQ(raw_.Exec("insert into ov_traffic values ('2026/02/29','10.0.0.1','192.0.2.1','6','80',100,1,0,0,'10:00:00','10:00:01',"
                        "'1','00-00-00-00-00-01','00-50-56-00-00-01','out')"),
              "");
    CatchUp(1000);
    const auto years = [this](const char* table) {
        return raw_.Scalar(std::string("select ifnull(group_concat(u_date || '-' || u_last, ' '), '') from (select * from ov_sum_spans where u_table = '") +
                           table + "' and u_date like '%/01/01' and u_last not like '%/01/%' order by u_date)");
    };
    EXPECT_EQ(years("ov_sum_service"), "2025/01/01-2025/12/31 2026/01/01-2026/03/31");
    EXPECT_EQ(years("ov_sum_remote"), years("ov_sum_service"));
    EXPECT_EQ(years("ov_sum_local_peer"), "");
    EXPECT_EQ(SummaryDifferences(raw_), "");
    const TSpanRange ranges[] = {
        {"2026/01/01", "2026/12/31", "2026/01/01-2026/03/31 2026/04/01-2026/04/22"},
        {"2025/12/01", "2026/04/30", "2025/12/01-2025/12/31 2026/01/01-2026/03/31 2026/04/01-2026/04/22"},
        {"2025/01/01", "2026/12/31", "2025/01/01-2025/12/31 2026/01/01-2026/03/31 2026/04/01-2026/04/22"},
        {"2026/02/01", "2026/03/31", "2026/02/01-2026/02/28 2026/03/01-2026/03/31"},
    };
    for (const TSpanRange& range : ranges) EXPECT_EQ(ChosenSpans(range.First, range.Last), range.Spans) << range.First << " " << range.Last;

    // Every mode of the services of both years agrees with ov_traffic, read from the years' spans.
    TTrafficStore summarized(Path(), {TStoreMode::Viewer});
    TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    TTrafficView view;
    view.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    view.First = "2025/01/01";
    view.Last = "2026/12/31";
    for (TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        view.Mode = mode;
        const std::vector<std::string> expected = Shown(plain.ReadView(view));
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
        EXPECT_TRUE(summarized.LastViewReading().Spans);
    }

    // A month later the year so far grows by it and the shorter one goes; a purge takes the years
    // that start on the days it deletes, and the catch-up sums again those that keep days.
    AddRows(30, "2026/05/01");
    CatchUp(1000);
    EXPECT_EQ(years("ov_sum_service"), "2025/01/01-2025/12/31 2026/01/01-2026/04/30");
    EXPECT_EQ(SummaryDifferences(raw_), "");
    ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/01/01").Ok);
    EXPECT_EQ(years("ov_sum_service"), "");
    CatchUp(1000);
    EXPECT_EQ(years("ov_sum_service"), "2026/01/01-2026/04/30");
    EXPECT_EQ(SummaryDifferences(raw_), "");

    // With no day between months the year is summed from its months' rows, not from every day's:
    // a change made to March's span rows shows in the year summed next.
    ASSERT_EQ(raw_.Exec("delete from ov_traffic where u_date = '2026/02/29'"), "");
    CatchUp(1000);
    const std::string marchRows = raw_.Scalar("select count(*) from ov_sum_service_span where u_date = '2026/03/01' and "
                                              "u_last = '2026/03/31' and u_with_inout = 0");
    ASSERT_EQ(raw_.Exec("update ov_sum_service_span set u_sendlen = u_sendlen + 1 where u_date = '2026/03/01' and u_last = '2026/03/31'"), "");
    AddRows(30, "2026/06/01");
    CatchUp(1000);
    EXPECT_EQ(years("ov_sum_service"), "2026/01/01-2026/05/31");
    const int64_t year = std::stoll(raw_.Scalar("select sum(u_sendlen) from ov_sum_service_span where u_date = '2026/01/01' and "
                                                "u_last = '2026/05/31' and u_with_inout = 0"));
    const int64_t days = std::stoll(raw_.Scalar("select sum(u_sendlen) from ov_traffic where u_date between '2026/01/01' and '2026/05/31'"));
    EXPECT_EQ(year - days, std::stoll(marchRows));
}

// Traffic hour by hour is read from the hours' summary, whose hour is the first two characters of
// u_firsttime, over a day or over months; a row without a first time is summed too (its hour
// shows as none, as the plain statement shows it), and a filter on minutes reads ov_traffic.
TEST_F(TrafficSummariesTest, HoursAreReadFromTheHoursSummary)
{
    const auto addRows = [this](int count, const char* day) {
        AddRows(count, day);
        ASSERT_EQ(raw_.Exec("update ov_traffic set u_firsttime = printf('%02d:%02d:00', (rowid * 7) % 24, rowid % 60) where rowid > "
                            "(select u_covered from ov_sum_state)"),
                  "");
    };
    for (const char* day : {"2026/10/28", "2026/11/02", "2026/11/12", "2026/12/01"}) addRows(80, day);
    CatchUp(1000);
    ASSERT_EQ(SummaryDifferences(raw_), "");

    struct TCase {
        const char* Name;
        std::optional<TTrafficMode> Mode;
        const char* First;
        const char* Last;
        std::optional<std::string> Hour;   // the filter on u_firsttime's first characters
        bool ByHour;                       // grouped by hour, else one total
        bool Spans;
    };
    const TCase cases[] = {
        {"a day's hours sent", TTrafficMode::Send, "2026/11/02", "2026/11/02", std::nullopt, true, false},
        {"a day's hours received", TTrafficMode::Receive, "2026/11/03", "2026/11/03", std::nullopt, true, false},
        {"a day's hours in every direction", std::nullopt, "2026/11/04", "2026/11/04", std::nullopt, true, false},
        {"a day with a row without a first time, later", TTrafficMode::Send, "2026/11/03", "2026/11/03", std::nullopt, true, false},
        {"a month's hours", TTrafficMode::Send, "2026/11/01", "2026/11/30", std::nullopt, true, true},
        {"one hour's total over the weeks", TTrafficMode::Receive, "2026/10/26", "2026/11/15", "08", false, true},
        {"the hours starting with 1", TTrafficMode::Send, "2026/11/02", "2026/11/02", "1", true, false},
    };
    const auto check = [&](const TCase& c) {
        SCOPED_TRACE(c.Name);
        TTrafficStore summarized(Path(), {TStoreMode::Viewer});
        TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
        TTrafficView view;
        if (c.ByHour) view.Keys = {{TViewField::Hour, "item"}};
        view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
        view.Mode = c.Mode;
        view.First = c.First;
        view.Last = c.Last;
        view.Hour = c.Hour;
        view.Order = TViewOrder::Keys;
        const std::vector<std::string> expected = Shown(plain.ReadView(view));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
        EXPECT_EQ(summarized.LastViewReading().Table, TSummaryTable::Hour) << summarized.LastViewReading().Refusal;
        EXPECT_EQ(summarized.LastViewReading().Spans, c.Spans);
    };
    for (const TCase& c : cases) check(c);
    // Rows past the watermark, and a day with a row that has no first time.
    addRows(20, "2026/11/02");
    ASSERT_EQ(raw_.Exec("insert into ov_traffic values ('2026/11/03','10.0.0.1','192.0.2.1','6','80',100,1,0,0,null,'10:00:01','1',"
                        "'00-00-00-00-00-01','00-50-56-00-00-01','out')"),
              "");
    for (const TCase& c : cases) check(c);
    CatchUp(1000);
    EXPECT_EQ(SummaryDifferences(raw_), "");
    EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_stale"), "0");
    for (const TCase& c : cases) check(c);

    TTrafficView minutes;
    minutes.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    minutes.Mode = TTrafficMode::Send;
    minutes.Hour = "08:1";
    EXPECT_NE(PlanView(minutes).Refusal.find("u_firsttime"), std::string::npos);
}

// A user's views of many months read the user's whole months from the per-user span tables, found
// by the user's key; no week and no month so far is summed there.
TEST_F(TrafficSummariesTest, AUsersMonthsAreReadFromItsSpanRowsByUser)
{
    AddRows(80, "2026/10/01");
    AddRows(80, "2026/11/11");
    AddRows(40, "2026/12/21");
    CatchUp(1000);
    EXPECT_EQ(raw_.Scalar("select group_concat(u_date || '-' || u_last, ' ') from (select * from ov_sum_spans where u_table = "
                          "'ov_sum_local_peer' order by u_date)"),
              "2026/10/01-2026/10/31 2026/11/01-2026/11/30");
    EXPECT_EQ(SummaryDifferences(raw_), "");
    TTrafficStore summarized(Path(), {TStoreMode::Viewer});
    TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    TTrafficView view;
    view.Keys = {{TViewField::PeerIp, "u_remoteip"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    view.Mode = TTrafficMode::Send;
    view.User = TViewUser{"10.0.0.2", "00-00-00-00-00-01"};
    view.First = "2026/10/01";
    view.Last = "2026/12/31";
    const std::optional<TBoundSql> statement = summarized.ViewStatement(view);
    ASSERT_TRUE(statement);
    EXPECT_EQ(summarized.LastViewReading().Table, TSummaryTable::LocalPeer);
    EXPECT_TRUE(summarized.LastViewReading().Spans);
    std::string plan;
    for (const std::vector<std::string>& line : raw_.Rows("explain query plan " + statement->Sql)) plan += line.back() + "\n";
    EXPECT_NE(plan.find("SEARCH ov_sum_local_peer_span USING PRIMARY KEY (u_localip=? AND u_lmac=?"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN ov_sum_local_peer"), std::string::npos) << plan;
    // The sending user's destinations, a receiving user's sources.
    const std::pair<TTrafficMode, TViewUser> users[] = {{TTrafficMode::Send, {"10.0.0.2", "00-00-00-00-00-01"}},
                                                        {TTrafficMode::Receive, {"192.0.2.3", "00-50-56-00-00-01"}}};
    for (const auto& [mode, user] : users) {
        view.Mode = mode;
        view.User = user;
        const std::vector<std::string> expected = Shown(plain.ReadView(view));
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(Shown(summarized.ReadView(view)), expected);
        EXPECT_TRUE(summarized.LastViewReading().Spans);
    }
    // The purge takes a user's month with the others.
    ASSERT_TRUE(collector_.DeleteTrafficUpTo("2026/10/31").Ok);
    EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_local_peer_span where u_date = '2026/10/01'"), "0");
    EXPECT_EQ(SummaryDifferences(raw_), "");
}

// A view of months with days around them reads each stretch of days by its own bounds: the
// range's wider bounds, which reach every arm, must not take their place (without statistics
// SQLite may pick either), or each arm reads every day of the range.
TEST_F(TrafficSummariesTest, AStretchOfDaysBesideSpansIsReadByItsOwnBounds)
{
    // AddRows spreads its rows over the day given and the two after it: "2026/02/29" too, a text
    // that is no calendar day and sorts between two months.
    for (const char* month : {"01", "02", "03"})
        for (const char* day : {"01", "04", "07", "11", "14", "17", "21", "24", "27"}) AddRows(100, std::string("2026/") + month + "/" + day);
    AddRows(5, "2026/04/10");
    CatchUp(1000);
    TTrafficView view;
    view.Keys = {{TViewField::UserIp, "u_localip"}, {TViewField::UserMac, "u_lmac"}};
    view.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    view.Mode = TTrafficMode::Send;
    view.First = "2026/01/03";
    view.Last = "2026/03/31";
    TTrafficStore summarized(Path(), {TStoreMode::Viewer});
    TTrafficStore plain(Path(), {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    const std::optional<TBoundSql> throughSpans = summarized.ViewStatement(view);
    const std::optional<TBoundSql> onTraffic = plain.ViewStatement(view);
    ASSERT_TRUE(throughSpans && onTraffic);
    ASSERT_TRUE(summarized.LastViewReading().Spans);
    EXPECT_EQ(Shown(summarized.ReadView(view)), Shown(plain.ReadView(view)));
    // Through the spans it visits a few weeks' and months' rows and a few days'; reading the
    // whole range once per stretch would cost about as much as ov_traffic itself.
    const int spans = VirtualMachineSteps(Path(), *throughSpans), traffic = VirtualMachineSteps(Path(), *onTraffic);
    EXPECT_LT(spans * 4, traffic) << spans << " steps through the spans, " << traffic << " on ov_traffic";
}

TEST_F(TrafficSummariesTest, TheViewerReadsThemWithoutWriting)
{
    AddRows(30);
    CatchUp(10);
    AddRows(5);   // past the watermark
    TTrafficStore viewer(Path(), {TStoreMode::Viewer});
    const TSummaryStatus status = viewer.SummaryStatus();
    EXPECT_TRUE(status.Present);
    EXPECT_TRUE(status.Valid);
    EXPECT_EQ(status.Last - status.Covered, 5);
    EXPECT_TRUE(status.Usable());

    // A change of the schema (a VACUUM too) may have let changes pass the triggers by: the viewer
    // reads ov_traffic until the collector has listed every day to be summed again.
    ASSERT_EQ(raw_.Exec("delete from ov_traffic where rowid = 1; vacuum"), "");   // the date index keeps the numbers
    EXPECT_FALSE(viewer.SummaryStatus().Valid);
    const TSummaryProgress listed = collector_.AddToSummaries(10);
    ASSERT_TRUE(listed.Ok) << listed.Error;
    EXPECT_GT(listed.DaysListed, 0);
    EXPECT_FALSE(listed.Rebuilt);
    EXPECT_TRUE(viewer.SummaryStatus().Valid);
    ASSERT_EQ(raw_.Exec("drop index ov_traffic_u_date; vacuum"), "");
    EXPECT_FALSE(viewer.SummaryStatus().Valid);
    EXPECT_FALSE(viewer.SummaryStatus().Usable());
}

// A view is read through the smallest summary whose keys hold every column it reads and that
// keeps every direction it keeps; spans wherever its keys hold no day. The rest read ov_traffic.
TEST(PlanView, ChoosesTheSmallestSummaryThatHoldsTheView)
{
    const TViewKey userIp{TViewField::UserIp, "ip"}, userMac{TViewField::UserMac, "mac"}, peerIp{TViewField::PeerIp, "peer"};
    const TViewKey peerMac{TViewField::PeerMac, "peermac"}, type{TViewField::Type, "t"}, service{TViewField::Service, "s"};
    const TViewKey day{TViewField::Day, "d"}, hour{TViewField::Hour, "h"};
    const std::optional<TTrafficMode> send = TTrafficMode::Send, receive = TTrafficMode::Receive, every;
    const std::optional<TViewUser> none, user = TViewUser{"10.0.0.1", "00-00-00-00-00-01"};
    struct TCase {
        const char* Name;
        std::vector<TViewKey> Keys;
        std::optional<TTrafficMode> Mode;
        std::optional<TViewUser> User;
        bool LanOnly;
        std::optional<TSummaryTable> Table;
        bool Spans;
    };
    const TCase cases[] = {
        {"senders", {userIp, userMac}, send, none, false, TSummaryTable::Local, true},
        {"receivers", {userIp, userMac}, receive, none, false, TSummaryTable::Remote, true},
        {"destinations of senders", {peerIp, peerMac}, send, none, false, TSummaryTable::Remote, true},
        {"sources of receivers", {peerIp, peerMac}, receive, none, false, TSummaryTable::Local, true},
        {"services", {type, service}, send, none, false, TSummaryTable::Service, true},
        {"protocols of every direction", {type}, every, none, false, TSummaryTable::Protocol, true},
        {"days of one mode", {day}, send, none, false, TSummaryTable::Protocol, false},
        {"a sender's destinations", {peerIp}, send, user, false, TSummaryTable::LocalPeer, true},
        {"a receiver's sources", {peerIp}, receive, user, false, TSummaryTable::RemotePeer, true},
        {"a sender's destinations on the LAN", {peerIp}, send, user, true, TSummaryTable::LocalPeer, true},
        {"a receiver's services", {type, service}, receive, user, false, TSummaryTable::RemoteService, true},
        {"a sender's total", {}, send, user, false, TSummaryTable::Local, true},
        {"a sender's days", {day}, send, user, false, TSummaryTable::Local, false},
        {"a sender's destinations with their hardware addresses", {peerIp, peerMac}, send, user, false, std::nullopt, false},
        {"a sender's hours", {hour}, send, user, false, std::nullopt, false},
        {"everyone's hours", {hour}, send, none, false, TSummaryTable::Hour, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTrafficView view;
        view.Keys = c.Keys;
        view.Sums = {{TViewMeasure::Bytes, "sendlen"}};
        view.Mode = c.Mode;
        view.User = c.User;
        view.LanOnly = c.LanOnly;
        const TViewPlan plan = PlanView(view);
        EXPECT_EQ(plan.Table, c.Table) << plan.Refusal;
        EXPECT_EQ(plan.Spans, c.Spans);
        EXPECT_EQ(plan.Refusal.empty(), c.Table.has_value());
    }
    TTrafficView inTheHour;
    inTheHour.Keys = {peerIp};
    inTheHour.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    inTheHour.Mode = send;
    inTheHour.Hour = "08";
    EXPECT_NE(PlanView(inTheHour).Refusal.find("u_firsttime"), std::string::npos);
}

// Descriptions that cannot be read are refused with the reason, before any statement.
TEST(ViewProblem, RefusesViewsThatNameWhatTheyLack)
{
    const auto problem = [](const std::function<void(TTrafficView&)>& change) {
        TTrafficView view;
        view.Keys = {{TViewField::Type, "u_type"}};
        view.Sums = {{TViewMeasure::Bytes, "sendlen"}};
        change(view);
        return ViewProblem(view);
    };
    EXPECT_EQ(problem([](TTrafficView&) {}), "");
    EXPECT_NE(problem([](TTrafficView& v) { v.Keys = {{TViewField::UserIp, "ip"}}; }), "");
    EXPECT_NE(problem([](TTrafficView& v) { v.User = TViewUser{"10.0.0.1", "m"}; }), "");
    EXPECT_NE(problem([](TTrafficView& v) { v.Offset = -1; }), "");
    EXPECT_NE(problem([](TTrafficView& v) { v.Sums.clear(); }), "");
    EXPECT_NE(problem([](TTrafficView& v) { v.Keys.clear(), v.Sums.clear(); }), "");
    EXPECT_EQ(problem([](TTrafficView& v) { v.Sums.clear(), v.CountGroups = true; }), "");
}

// A file the collector never opened has no summaries: the view reads ov_traffic.
TEST(SummariesAbsent, TheViewReadsOvTraffic)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
    {
        TRawConnection raw(path);
        ASSERT_EQ(raw.Exec("create table ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, "
                           "u_sendpacket, u_reclen, u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir);"
                           "create table ov_localip (u_lid integer primary key, u_lip, u_lmac, u_lhost default '');"
                           "create table ov_service (u_service, u_sname);"
                           "insert into ov_traffic values ('2026/11/02','10.0.0.1','192.0.2.1','6','80',1000,2,0,0,"
                           "'10:00:01','10:00:59','1','02-00-00-00-00-01','00-1A-8C-44-21-01','out')"),
                  "");
    }
    TTrafficStore viewer(path, {TStoreMode::Viewer});
    EXPECT_FALSE(viewer.SummaryStatus().Present);
    TTrafficView protocols;
    protocols.Keys = {{TViewField::Type, "u_type"}};
    protocols.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    protocols.First = "2026/11/01";
    protocols.Last = "2026/11/30";
    const TQueryResult rows = viewer.ReadView(protocols);
    ASSERT_TRUE(rows.Ok) << rows.Error;
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0].at(1).toLongLong(), 1000);
    EXPECT_FALSE(viewer.TakeProblemToReport().has_value());
}

} // namespace
