// The daily summaries: catching up behind the watermark, the purge, rewritten files, statements read through them.
#include "common/traffic_summaries.h"

#include "common/traffic_database.h"
#include "support/raw_connection.h"
#include "support/summary_check.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <random>
#include <string>

namespace {

class TrafficSummariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        const TDatabaseResult opened = collector_.Open();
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

    QTemporaryDir folder_;
    TTrafficDatabase collector_{Path()};
    TRawConnection raw_{Path()};
    std::mt19937 random_{7};
};

TEST_F(TrafficSummariesTest, StepsSumExactlyTheRowsUpToTheWatermark)
{
    AddRows(40);
    ASSERT_EQ(SummaryDifferences(raw_), "");   // nothing summed yet, and nothing claimed
    for (int64_t covered = 0;;) {
        const TSummaryProgress progress = collector_.AddToSummaries(7);
        ASSERT_TRUE(progress.Ok) << progress.Error;
        EXPECT_GT(progress.Covered, covered);
        covered = progress.Covered;
        EXPECT_EQ(raw_.Scalar("select u_date from ov_traffic where rowid = " + std::to_string(covered)), progress.Day);
        ASSERT_EQ(SummaryDifferences(raw_), "") << "at rowid " << covered;
        if (progress.Complete()) break;
        EXPECT_EQ(progress.RowsAdded, 7);
    }
    EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), raw_.Scalar("select max(rowid) from ov_traffic"));
    EXPECT_NE(raw_.Scalar("select count(*) from ov_sum_local_peer"), "0");

    const TSummaryProgress idle = collector_.AddToSummaries(7);
    EXPECT_TRUE(idle.Complete());
    EXPECT_EQ(idle.RowsAdded, 0);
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
        EXPECT_TRUE(next.Complete());
        EXPECT_EQ(SummaryDifferences(raw_), "");
        EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), raw_.Scalar("select ifnull(max(rowid), 0) from ov_traffic"));
    }
}

// A state row another program damaged: the viewer does not trust the summaries, and the
// collector's next step empties them and builds them again.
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

        TTrafficDatabase viewer(Path(), {TDatabaseMode::Viewer});
        EXPECT_FALSE(viewer.SummaryStatus().Usable());
        const TSummaryProgress next = collector_.AddToSummaries(1'000'000);
        ASSERT_TRUE(next.Ok) << next.Error;
        EXPECT_TRUE(next.Rebuilt);
        EXPECT_TRUE(next.Complete());
        EXPECT_EQ(raw_.Scalar("select count(*) from ov_sum_state"), "1");
        EXPECT_EQ(SummaryDifferences(raw_), "");
        EXPECT_TRUE(viewer.SummaryStatus().Usable());
    }
}

// A key column a summary cannot hold (another writer stored a null) stops the catch-up with the
// engine's reason and leaves the watermark where it was; nothing is summed wrongly.
TEST_F(TrafficSummariesTest, ARowTheSummariesCannotHoldStopsTheCatchUp)
{
    AddRows(10);
    CatchUp(100);
    const std::string covered = raw_.Scalar("select u_covered from ov_sum_state");
    ASSERT_EQ(raw_.Exec("insert into ov_traffic values ('2026/11/02','10.0.0.1','192.0.2.1','6','80',100,1,0,0,"
                        "'10:00:00','10:00:01','1',null,'00-50-56-00-00-01','out')"),
              "");
    const TSummaryProgress progress = collector_.AddToSummaries(100);
    EXPECT_FALSE(progress.Ok);
    EXPECT_NE(progress.Error.find("NOT NULL"), std::string::npos) << progress.Error;
    EXPECT_EQ(raw_.Scalar("select u_covered from ov_sum_state"), covered);
    EXPECT_EQ(SummaryDifferences(raw_), "");
}

TEST_F(TrafficSummariesTest, TheViewerReadsThemWithoutWriting)
{
    AddRows(30);
    CatchUp(10);
    AddRows(5);   // past the watermark
    TTrafficDatabase viewer(Path(), {TDatabaseMode::Viewer});
    const TSummaryStatus status = viewer.SummaryStatus();
    EXPECT_TRUE(status.Present);
    EXPECT_TRUE(status.Valid);
    EXPECT_EQ(status.Last - status.Covered, 5);
    EXPECT_TRUE(status.Usable());

    ASSERT_EQ(raw_.Exec("delete from ov_traffic where rowid = 1; vacuum"), "");   // the date index keeps the numbers
    EXPECT_TRUE(viewer.SummaryStatus().Valid);
    ASSERT_EQ(raw_.Exec("drop index ov_traffic_u_date; vacuum"), "");
    EXPECT_FALSE(viewer.SummaryStatus().Valid);
    EXPECT_FALSE(viewer.SummaryStatus().Usable());
}

TEST(ReadThroughSummary, ReplacesTheOneReadOfOvTraffic)
{
    struct TCase {
        const char* Statement;
        bool Rewritten;
    };
    const TCase cases[] = {
        {"select a.u_type, sum(a.u_sendlen) from ov_traffic as a where a.u_date = :d group by a.u_type", true},
        {"SELECT u_type, sum(u_sendlen) as sendlen FROM ov_traffic\nwhere u_date between :date1 and :date2", true},
        {"select * from ov_traffic_archive", false},
        {"select * from ov_localip", false},
        {"select * from ov_traffic a join ov_traffic b on a.u_date = b.u_date", false},
    };
    for (const TCase& c : cases) {
        const std::optional<QString> rewritten = ReadThroughSummary(QString::fromLatin1(c.Statement), TSummaryTable::Service);
        EXPECT_EQ(rewritten.has_value(), c.Rewritten) << c.Statement;
        if (rewritten) {
            EXPECT_TRUE(rewritten->contains(QStringLiteral("from ov_sum_service union all"))) << rewritten->toStdString();
            EXPECT_FALSE(rewritten->contains(QStringLiteral("from ov_traffic as a"))) << rewritten->toStdString();
        }
    }
}

// A file the collector never opened has no summaries: the statement runs as it is.
TEST(SummariesAbsent, TheStatementRunsOnOvTraffic)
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
    TTrafficDatabase viewer(path, {TDatabaseMode::Viewer});
    EXPECT_FALSE(viewer.SummaryStatus().Present);
    const TQueryResult rows = viewer.SelectSummarized(
        QStringLiteral("select u_type, sum(u_sendlen) as sendlen from ov_traffic group by u_type"), {}, TSummaryTable::Service);
    ASSERT_TRUE(rows.Ok) << rows.Error;
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0].at(1).toLongLong(), 1000);
    EXPECT_FALSE(viewer.TakeProblemToReport().has_value());
}

} // namespace
