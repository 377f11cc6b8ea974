// Every view that reads the daily summaries gives the rows it gives on ov_traffic, over randomly made files.
#include "common/traffic_database.h"
#include "support/raw_connection.h"
#include "support/summary_check.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/shell/protocol_share_query.h"
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_queries.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using TRows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kDays{"2026/11/01", "2026/11/02", "2026/11/03", "2026/11/04",
                                     "2026/11/05", "2026/11/06", "2026/11/07"};

// A file the way months of collecting leave it: minutes of rows on most days, none on some;
// hardware addresses that change between minutes; every direction; host names for some users.
// The summaries are caught up in steps of random size now and then, so they stop at random
// rows; the oldest days are purged part of the time.
class TRandomTraffic {
public:
    TRandomTraffic(const std::string& path, unsigned seed) : random_(seed), collector_(path), raw_(path)
    {
        EXPECT_TRUE(collector_.Open().Ok);
        for (const std::string& day : kDays) {
            if (Chance(0.15)) continue;   // a day without traffic
            const int minutes = Between(1, 4);
            for (int minute = 0; minute < minutes; ++minute) {
                AddMinute(day, minute);
                if (Chance(0.3)) CatchUp();
            }
        }
        if (Chance(0.4)) {
            const TDeleteResult purged = collector_.DeleteTrafficUpTo(kDays[Between(0, 2)]);
            EXPECT_TRUE(purged.Ok) << purged.Error;
            EXPECT_EQ(SummaryDifferences(raw_), "");
            if (Chance(0.5)) AddMinute(kDays.back(), 9);
        }
        if (Chance(0.3)) CatchUp();
        EXPECT_EQ(raw_.Exec("insert into ov_localip (u_lip, u_lmac, u_lhost) values ('10.0.0.1', '" + LocalMac(1, 0) +
                            "', 'pc-one'), ('10.0.0.3', '" + LocalMac(3, 1) + "', 'pc-three')"),
                  "");
        EXPECT_EQ(SummaryDifferences(raw_), "");
    }

private:
    bool Chance(double probability) { return std::uniform_real_distribution<double>(0, 1)(random_) < probability; }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    static std::string LocalMac(int host, int variant) { return "02-00-00-00-0" + std::to_string(variant) + "-0" + std::to_string(host); }

    void AddMinute(const std::string& day, int minute)
    {
        static const char* const kServices[][2] = {{"6", "80"}, {"6", "443"}, {"17", "53"}, {"1", "8"}, {"6", "49152"}, {"17", "123"}};
        const int rows = Between(0, 12);
        std::string values;
        std::set<std::string> keys;
        for (int i = 0; i < rows; ++i) {
            const int local = Between(1, 5), other = Between(1, 6), kind = Between(0, 2);
            const auto& service = kServices[Between(0, 5)];
            const std::string localIp = "10.0.0." + std::to_string(local), localMac = LocalMac(local, Between(0, 1));
            const std::string outsideIp = "192.0.2." + std::to_string(other), outsideMac = "00-1A-8C-44-21-0" + std::to_string(Between(1, 2));
            const std::string peerIp = "10.0.0." + std::to_string(other % 5 + 1), peerMac = LocalMac(other % 5 + 1, Between(0, 1));
            // out: local sends outside; in: outside sends to local; inout: local to local.
            const std::string source = kind == 1 ? outsideIp : localIp, sourceMac = kind == 1 ? outsideMac : localMac;
            const std::string target = kind == 0 ? outsideIp : kind == 1 ? localIp : peerIp;
            const std::string targetMac = kind == 0 ? outsideMac : kind == 1 ? localMac : peerMac;
            if (!keys.insert(source + target + service[0] + service[1]).second) continue;   // one row per key a minute
            const int64_t bytes = std::uniform_int_distribution<int64_t>(60, int64_t{1} << 40)(random_);
            values += std::string(values.empty() ? "" : ",") + "('" + day + "','" + source + "','" + target + "','" + service[0] +
                      "','" + service[1] + "'," + std::to_string(bytes) + "," + std::to_string(Between(1, 1'000'000)) +
                      ",0,0,'1" + std::to_string(minute) + ":00:01','1" + std::to_string(minute) + ":00:59','1','" + sourceMac +
                      "','" + targetMac + "','" + (kind == 0 ? "out" : kind == 1 ? "in" : "inout") + "')";
        }
        if (!values.empty()) {
            EXPECT_EQ(raw_.Exec("insert into ov_traffic values " + values), "");
        }
    }

    void CatchUp()
    {
        const int steps = Between(1, 3);
        for (int i = 0; i < steps; ++i) {
            const TSummaryProgress progress = collector_.AddToSummaries(Between(1, 30));
            EXPECT_TRUE(progress.Ok) << progress.Error;
        }
    }

    std::mt19937 random_;
    TTrafficDatabase collector_;
    TRawConnection raw_;
};

TRows Texts(const TStatisticsResult& result)
{
    TRows rows;
    if (!result.Ok) return {{"error", result.Error}};
    for (std::size_t row = 0; row < result.Table.RowCount(); ++row) {
        std::vector<std::string> texts;
        for (const QVariant& value : result.Table.Row(row)) texts.push_back(value.toString().toStdString());
        rows.push_back(std::move(texts));
    }
    return rows;
}

// Runs a query on both connections; the summarized one must really have read a summary table.
class TComparison {
public:
    explicit TComparison(const std::string& path)
        : summarized_(path, {TDatabaseMode::Viewer}), plain_(path, {TDatabaseMode::Viewer, std::chrono::milliseconds(5000), 0, false})
    {
    }

    // The rows of the query on ov_traffic, after checking that the summaries give the same.
    TRows Compare(const TStatisticsQuery& query, const std::string& name)
    {
        EXPECT_TRUE(query.SummaryTable().has_value()) << name;
        EXPECT_TRUE(ReadThroughSummary(query.Statement(), *query.SummaryTable()).has_value()) << name;
        const TRows expected = Texts(query.Run(plain_));
        EXPECT_EQ(Texts(query.Run(summarized_)), expected) << name;
        ++compared_;
        return expected;
    }

    void CompareCount(const TUserPageQuery& query, const std::string& name)
    {
        EXPECT_TRUE(ReadThroughSummary(query.CountingStatement(), *query.SummaryTable()).has_value()) << name;
        const TRowCount expected = query.Count(plain_);
        const TRowCount actual = query.Count(summarized_);
        EXPECT_TRUE(expected.Ok && actual.Ok) << name << expected.Error << actual.Error;
        EXPECT_EQ(actual.Rows, expected.Rows) << name;
    }

    TTrafficDatabase& Summarized() { return summarized_; }
    int Compared() const { return compared_; }

private:
    TTrafficDatabase summarized_;
    TTrafficDatabase plain_;
    int compared_ = 0;
};

void CompareEveryView(TComparison& views, const QString& start, const QString& end, TTrafficMode mode)
{
    const std::string where = (start + "-" + end).toStdString() + (mode == TTrafficMode::Send ? " send" : " receive");
    for (int count : {3, 100}) {
        const TTopRequest top{start, end, count, mode};
        views.Compare(TTopUserQuery(top), "top users " + where);
        views.Compare(TTopServiceQuery(top), "top services " + where);
        views.Compare(TTopDestQuery(top), "top destinations " + where);
    }
    views.Compare(TProtocolShareQuery(start, end), "protocols " + where);
    views.Compare(TServiceTrafficQuery({start, end, mode}), "services " + where);
    const TRows users = views.Compare(TUsersQuery({start, end, mode}), "users " + where);
    for (const std::vector<std::string>& user : users) {
        const std::string who = user.at(0) + " " + user.at(1) + " " + where;
        for (int64_t page : {0, 1}) {
            const TUserDetailRequest request{start, end, QString::fromStdString(user.at(0)), QString::fromStdString(user.at(1)), mode, page};
            views.Compare(TUserTotalQuery(request), "user total " + who);
            const TUserDestsQuery destinations(request);
            views.Compare(destinations, "user destinations " + who);
            views.CompareCount(destinations, "user destination count " + who);
            const TUserServicesQuery services(request);
            views.Compare(services, "user services " + who);
            views.CompareCount(services, "user service count " + who);
        }
    }
}

TEST(SummaryViews, EveryViewGivesTheRowsOfOvTraffic)
{
    int summarizedFiles = 0, filesWithRowsPastTheWatermark = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QTemporaryDir folder;
        const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
        { TRandomTraffic traffic(path, seed); }

        TComparison views(path);
        const TSummaryStatus status = views.Summarized().SummaryStatus();
        ASSERT_TRUE(status.Usable());
        summarizedFiles += status.Covered > 0;
        filesWithRowsPastTheWatermark += status.Last > status.Covered;

        const std::pair<const char*, const char*> ranges[] = {{"2026/11/01", "2026/11/07"}, {"2026/11/02", "2026/11/04"},
                                                             {"2026/11/05", "2026/11/05"}, {"2026/12/01", "2026/12/31"}};
        for (TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
            for (const auto& [start, end] : ranges) CompareEveryView(views, start, end, mode);
            for (const std::string& day : kDays)
                views.Compare(TUserDayQuery(QString::fromStdString(day), mode), "users of " + day);
        }
    }
    // Both arms of the summarized statements were exercised: sums and rows past the watermark.
    EXPECT_GE(summarizedFiles, 12);
    EXPECT_GE(filesWithRowsPastTheWatermark, 12);
}

// The check above could not tell a summarized read from a plain one if both fell back to
// ov_traffic: a summary changed by hand shows in the summarized view only.
TEST(SummaryViews, TheSummarizedViewReallyReadsTheSummary)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
    {
        TTrafficDatabase collector(path);
        ASSERT_TRUE(collector.Open().Ok);
        TRawConnection raw(path);
        ASSERT_EQ(raw.Exec("insert into ov_traffic values ('2026/11/02','10.0.0.1','192.0.2.1','6','80',1000,2,0,0,"
                           "'10:00:01','10:00:59','1','02-00-00-00-00-01','00-1A-8C-44-21-01','out')"),
                  "");
        ASSERT_TRUE(collector.AddToSummaries(10).Complete());
        ASSERT_EQ(raw.Exec("update ov_sum_local set u_sendlen = 5"), "");
    }
    TComparison views(path);
    const TTopUserQuery query({"2026/11/01", "2026/11/30", 10, TTrafficMode::Send});
    const TStatisticsResult summarized = query.Run(views.Summarized());
    ASSERT_TRUE(summarized.Ok) << summarized.Error;
    ASSERT_EQ(summarized.Table.RowCount(), 1u);
    EXPECT_EQ(summarized.Table.Value(0, QStringLiteral("sendlen")).toLongLong(), 5);
}

} // namespace
