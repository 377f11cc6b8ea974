// Every view that reads the daily summaries gives the rows it gives on ov_traffic, over randomly made
// databases of both backends.
#include "storage/database_name.h"
#include "storage/traffic_store.h"
#include "storage/postgres/postgres_session.h"
#include "storage/sqlite/sqlite_session.h"
#include "storage/views/view_plan.h"
#include "support/backend_database.h"
#include "support/raw_connection.h"
#include "support/reference_views.h"
#include "support/summary_check.h"
#include "viewer/export_catalog.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/query/protocol_share_query.h"
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_queries.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Days of two weeks (Monday 2026/11/02 to Sunday 2026/11/15), the edges of two months and the
// days after, so that weeks and months are complete and summed as spans, and December's month so
// far reaches the newest day.
const std::vector<std::string> kDays{"2026/10/31", "2026/11/01", "2026/11/02", "2026/11/04", "2026/11/08",
                                     "2026/11/09", "2026/11/30", "2026/12/01", "2026/12/09"};

// A file the way months of collecting leave it: minutes of rows on most days, none on some;
// hardware addresses that change between minutes; every direction; IPv4 and IPv6 hosts; host
// names for some users.
// The summaries are caught up in steps of random size now and then, so they stop at random
// rows; the oldest days are purged part of the time.
class TRandomTraffic {
public:
    // With equalSums, volumes and packet counts come from a handful of values, so that many
    // groups tie and only the ordering by the grouping columns tells them apart.
    TRandomTraffic(const std::string& path, unsigned seed, bool equalSums = false)
        : TRandomTraffic(TBackend::Sqlite, path, nullptr, seed, equalSums)
    {
    }
    TRandomTraffic(TBackendDatabase& database, unsigned seed, bool equalSums)
        : TRandomTraffic(database.Postgres() ? TBackend::Postgres : TBackend::Sqlite, database.Path(), &database, seed, equalSums)
    {
    }

private:
    TRandomTraffic(TBackend backend, const std::string& path, TBackendDatabase* database, unsigned seed, bool equalSums)
        : random_(seed), equalSums_(equalSums), collector_(path), database_(database)
    {
        if (backend == TBackend::Sqlite) raw_.emplace(path);
        Fill();
    }

    void Fill()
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
        if (Chance(0.6)) {
            SumEverything();   // the weeks and months too
            AddMinute(kDays[Between(1, 7)], 8);   // rows past the watermark, of a day in a span or not
            AddMinute(kDays.back(), 7);
            if (Chance(0.3)) CatchUp();
        }
        if (Chance(0.4)) {
            const TDeleteResult purged = collector_.DeleteTrafficUpTo(kDays[Between(0, 2)]);
            EXPECT_TRUE(purged.Ok) << purged.Error;
            EXPECT_EQ(Differences(), "");
            if (Chance(0.5)) AddMinute(kDays.back(), 9);
        }
        if (Chance(0.3)) CatchUp();
        EXPECT_EQ(Exec("insert into ov_localip (u_lip, u_lmac, u_lhost) values ('10.0.0.1', '" + LocalMac(1, 0) +
                       "', 'pc-one'), ('10.0.0.3', '" + LocalMac(3, 1) + "', 'pc-three')"),
                  "");
        EXPECT_EQ(Differences(), "");
    }

    std::string Exec(const std::string& statement) { return raw_ ? raw_->Exec(statement) : database_->Exec(statement); }
    std::string Differences() { return raw_ ? SummaryDifferences(*raw_) : SummaryDifferences(*database_, SummaryCheckSql(true)); }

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
            // Host 5 and outside hosts 5 and 6 are IPv6 ones: every view holds rows of both families.
            const auto address = [](int host, const char* ipv4, const char* ipv6) {
                return (host >= 5 ? ipv6 : ipv4) + std::to_string(host);
            };
            const std::string localIp = address(local, "10.0.0.", "2001:db8:10::"), localMac = LocalMac(local, Between(0, 1));
            const std::string outsideIp = address(other, "192.0.2.", "2a00:1450::"), outsideMac = "00-1A-8C-44-21-0" + std::to_string(Between(1, 2));
            const std::string peerIp = address(other % 5 + 1, "10.0.0.", "2001:db8:10::"), peerMac = LocalMac(other % 5 + 1, Between(0, 1));
            // out: local sends outside; in: outside sends to local; inout: local to local.
            const std::string source = kind == 1 ? outsideIp : localIp, sourceMac = kind == 1 ? outsideMac : localMac;
            const std::string target = kind == 0 ? outsideIp : kind == 1 ? localIp : peerIp;
            const std::string targetMac = kind == 0 ? outsideMac : kind == 1 ? localMac : peerMac;
            if (!keys.insert(source + target + service[0] + service[1]).second) continue;   // one row per key a minute
            const int64_t bytes = equalSums_ ? 1000 * Between(1, 2) : std::uniform_int_distribution<int64_t>(60, int64_t{1} << 40)(random_);
            const int packets = equalSums_ ? Between(1, 2) : Between(1, 1'000'000);
            values += std::string(values.empty() ? "" : ",") + "('" + day + "','" + source + "','" + target + "','" + service[0] +
                      "','" + service[1] + "'," + std::to_string(bytes) + "," + std::to_string(packets) +
                      ",0,0,'1" + std::to_string(minute) + ":00:01','1" + std::to_string(minute) + ":00:59','1','" + sourceMac +
                      "','" + targetMac + "','" + (kind == 0 ? "out" : kind == 1 ? "in" : "inout") + "')";
        }
        if (!values.empty()) {
            EXPECT_EQ(Exec("insert into ov_traffic values " + values), "");
        }
    }

    // Steps of one size, so that the random draws that follow do not depend on how many steps it takes.
    void SumEverything()
    {
        for (TSummaryProgress step; !step.Complete();) {
            step = collector_.AddToSummaries(1'000);
            ASSERT_TRUE(step.Ok) << step.Error;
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
    bool equalSums_;
    TTrafficStore collector_;
    TBackendDatabase* database_;
    std::optional<TRawConnection> raw_;   // SQLite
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

TRows Texts(const TQueryResult& result)
{
    TRows rows;
    if (!result.Ok) return {{"error", result.Error}};
    for (const QVariantList& row : result.Rows) {
        std::vector<std::string> texts;
        for (const QVariant& value : row) texts.push_back(value.toString().toStdString());
        rows.push_back(std::move(texts));
    }
    return rows;
}

// Reads a view three ways: through the summaries, through the plain statement on ov_traffic, and
// by the windows' reference statement; the summarized read must really have used a summary table.
class TComparison {
public:
    explicit TComparison(const std::string& path)
        : summarized_(path, {TStoreMode::Viewer}), plain_(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false})
    {
    }

    // Whether a summary table answers the query's view: the queries the comparison is for.
    static const TTrafficViewQuery* Summarizable(const TStatisticsQuery& query)
    {
        const auto* viewQuery = dynamic_cast<const TTrafficViewQuery*>(&query);
        return viewQuery != nullptr && PlanView(viewQuery->View()).Table ? viewQuery : nullptr;
    }

    // The rows of the query on ov_traffic, after checking that the summaries and the reference
    // statement give the same.
    TRows Compare(const TStatisticsQuery& query, const std::string& name)
    {
        const TTrafficViewQuery* viewQuery = Summarizable(query);
        EXPECT_NE(viewQuery, nullptr) << name;
        if (viewQuery == nullptr) return {};
        CompareView(viewQuery->View(), name);
        const TRows expected = Texts(query.Run(plain_));
        EXPECT_EQ(Texts(query.Run(summarized_)), expected) << name;
        ++compared_[name.substr(0, name.find(' '))];
        return expected;
    }

    void CompareCount(const TUserPageQuery& query, const std::string& name) { CompareView(query.CountView(), name); }

    TTrafficStore& Summarized() { return summarized_; }
    // How often each view (the first word of the names given) was compared.
    const std::map<std::string, int>& Compared() const { return compared_; }

private:
    void CompareView(const TTrafficView& view, const std::string& name)
    {
        const TRows reference = Texts(plain_.Query(ReferenceStatement(view)));
        EXPECT_EQ(Texts(plain_.ReadView(view)), reference) << name;
        EXPECT_FALSE(plain_.LastViewReading().Table.has_value()) << name;
        EXPECT_EQ(Texts(summarized_.ReadView(view)), reference) << name;
        EXPECT_TRUE(summarized_.LastViewReading().Table.has_value() || !summarized_.SummaryStatus().Usable())
            << name << ": " << summarized_.LastViewReading().Refusal;
    }

    TTrafficStore summarized_;
    TTrafficStore plain_;
    std::map<std::string, int> compared_;
};

// Every export view whose query reads through a summary, for the dates and mode, with every user
// and the first two pages where the view takes them; the window-only queries beside them.
void CompareEveryView(TComparison& views, const QString& start, const QString& end, TTrafficMode mode, bool dayViewsOnly = false)
{
    const std::string where = " " + (start + "-" + end).toStdString() + (mode == TTrafficMode::Send ? " send" : " receive");
    TExportRequest request;
    request.From = start;
    request.To = end;
    request.Mode = mode;
    const TRows users = Texts(TUsersQuery({start, end, mode}).Run(views.Summarized()));
    const auto compareOne = [&](const TExportView& view, const TExportRequest& r) {
        const std::unique_ptr<TStatisticsQuery> query = view.MakeQuery(r);
        if (TComparison::Summarizable(*query) == nullptr) return;
        const std::string name = view.Name.toStdString() + where + " " + r.UserIp.toStdString() + " " +
                                 r.UserMac.toStdString() + " top " + std::to_string(r.Top) + " page " + std::to_string(r.Page);
        views.Compare(*query, name);
        if (const auto* pages = dynamic_cast<const TUserPageQuery*>(query.get())) views.CompareCount(*pages, name + " count");
    };
    // A user's view for every user (a user without an address too).
    const auto compareView = [&](const TExportView& view, TExportRequest r) {
        if ((view.Options & kExportUser) == 0) return compareOne(view, r);
        for (const std::vector<std::string>& user : users) {
            r.UserIp = QString::fromStdString(user.at(0));
            r.UserMac = QString::fromStdString(user.at(1));
            compareOne(view, r);
        }
    };
    for (const TExportView& view : ExportViews()) {
        if (dayViewsOnly && (view.Options & kExportDay) == 0) continue;
        TExportRequest r = request;
        if ((view.Options & kExportDay) != 0) r.To = r.From;
        for (int top : (view.Options & kExportTop) != 0 ? std::vector<int>{3, 100} : std::vector<int>{10}) {
            r.Top = top;
            for (int page : (view.Options & kExportPage) != 0 ? std::vector<int>{1, 2} : std::vector<int>{1}) {
                r.Page = page;
                compareView(view, r);
            }
        }
    }
    if (dayViewsOnly) return;
    views.Compare(TProtocolShareQuery(start, end), "protocols" + where);
    for (const std::vector<std::string>& user : users) {
        const TUserDetailRequest detail{start, end, QString::fromStdString(user.at(0)), QString::fromStdString(user.at(1)), mode, 0};
        views.Compare(TUserTotalQuery(detail), "user-total" + where + " " + user.at(0) + " " + user.at(1));
    }
}

// A month, whole weeks, months with days around them, days between spans, one day, no day.
const std::pair<const char*, const char*> kRanges[] = {{"2026/11/01", "2026/11/30"}, {"2026/10/26", "2026/11/15"},
                                                       {"2026/10/01", "2026/12/31"}, {"2026/11/03", "2026/11/10"},
                                                       {"2026/11/04", "2026/11/04"}, {"2026/12/02", "2026/12/31"},
                                                       {"2026/12/01", "2026/12/09"}};

void CompareEveryViewOfEveryRange(TComparison& views)
{
    for (TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        for (const auto& [start, end] : kRanges) CompareEveryView(views, start, end, mode);
        for (const std::string& day : kDays) {
            const QString date = QString::fromStdString(day);
            CompareEveryView(views, date, date, mode, true);
        }
    }
}

// The summaries stop at many points (watermarks, spans), so many files are made; fewer databases
// on PostgreSQL, whose summaries are the same engine's.
class SummaryViewsOnEachBackend : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, SummaryViewsOnEachBackend, BothBackends(), BackendName);

TEST_P(SummaryViewsOnEachBackend, EveryViewGivesTheRowsOfOvTraffic)
{
    const unsigned seeds = Postgres() ? 6 : 24;
    int summarizedFiles = 0, filesWithRowsPastTheWatermark = 0, filesCaughtUp = 0, filesWithSpans = 0;
    std::map<std::string, int> compared;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TBackendDatabase database(GetParam());
        { TRandomTraffic traffic(database, seed, seed % 3 == 0); }

        TComparison views(database.Path());
        const TSummaryStatus status = views.Summarized().SummaryStatus();
        ASSERT_TRUE(status.Usable());
        summarizedFiles += status.Covered > 0;
        filesWithRowsPastTheWatermark += status.Last > status.Covered;
        filesCaughtUp += status.Covered > 0 && status.Last == status.Covered;
        filesWithSpans += database.Scalar("select count(*) from ov_sum_spans where u_ok = 1") != "0";
        CompareEveryViewOfEveryRange(views);
        for (const auto& [view, times] : views.Compared()) compared[view] += times;
    }
    // The summaries held sums to read; both arms of the summarized statements were exercised,
    // sums and rows past the watermark, and the sums alone, and the weeks and months.
    EXPECT_GE(summarizedFiles, static_cast<int>(seeds) / 2);
    EXPECT_GE(filesWithRowsPastTheWatermark, static_cast<int>(seeds) / 4);
    EXPECT_GE(filesCaughtUp, static_cast<int>(seeds) / 8);
    EXPECT_GE(filesWithSpans, static_cast<int>(seeds) / 4);
    // Every view of the catalog that has a summary was compared, whichever it is.
    for (const TExportView& view : ExportViews()) {
        TExportRequest request;
        request.From = request.To = QStringLiteral("2026/11/01");
        request.UserIp = QStringLiteral("10.0.0.1");
        request.UserMac = QStringLiteral("02-00-00-00-00-01");
        if (TComparison::Summarizable(*view.MakeQuery(request)) != nullptr) {
            EXPECT_GT(compared[view.Name.toStdString()], 0) << view.Name.toStdString();
        }
    }
}

// Changes made while the summaries' triggers were off, as a careless script or a restore tool
// makes them. Where the schema shows it (a trigger dropped and made again, disabled and enabled
// again, its function replaced and put back, all in one transaction), the views read ov_traffic
// at once and the collector sums every day again; where it does not (triggers off for one
// connection or session), the collector's steps with nothing else to do check one day's sums
// after the other against ov_traffic and sum a day that differs again, and the build of the
// summaries checks every day it keeps. Either way every view is exact afterwards.
TEST_P(SummaryViewsOnEachBackend, ChangesMadeWithTheTriggersOffAreFound)
{
    const char* const deleteDay = "delete from ov_traffic where u_date = '2026/11/04'";
    const char* const updateSums = "update ov_traffic set u_sendlen = u_sendlen + 11, u_localip = '10.0.0.4' where u_date = '2026/11/09'";
    struct TCase {
        const char* Name;
        std::function<std::string(TBackendDatabase&)> Change;   // the engine's complaint, or empty
        bool SchemaShowsIt;
        bool ByBuild;   // found by the build's check of every day rather than by the steps
    };
    std::vector<TCase> cases;
    if (Postgres()) {
        cases = {
            {"a trigger disabled and enabled again around a deletion",
             [&](TBackendDatabase& database) {
                 return database.Exec(std::string("begin; alter table ov_traffic disable trigger ov_sum_deleted; ") + deleteDay +
                                      "; alter table ov_traffic enable trigger ov_sum_deleted; commit");
             },
             true, false},
            {"the trigger function replaced by one that does nothing and put back",
             [&](TBackendDatabase& database) {
                 const std::string original = database.Scalar("select pg_get_functiondef('ov_sum_updated'::regproc)");
                 return database.Exec("begin; create or replace function ov_sum_updated() returns trigger language plpgsql as "
                                      "$x$begin return null; end$x$; " + std::string(updateSums) + "; " + original + "; commit");
             },
             true, false},
            {"changes under session_replication_role = replica",
             [&](TBackendDatabase& database) {
                 return database.Exec(std::string("set session_replication_role = replica; ") + deleteDay + "; " + updateSums +
                                      "; reset session_replication_role");
             },
             false, false},
            {"changes under replica found by the build",
             [&](TBackendDatabase& database) {
                 return database.Exec(std::string("set session_replication_role = replica; ") + deleteDay + "; " + updateSums +
                                      "; reset session_replication_role");
             },
             false, true},
        };
    } else {
        cases = {
            {"the delete trigger dropped and made again from its own text around a deletion",
             [&](TBackendDatabase& database) {
                 const std::string trigger = database.Scalar("select sql from sqlite_master where name = 'ov_sum_traffic_delete'");
                 return database.Exec("begin; drop trigger ov_sum_traffic_delete; " + std::string(deleteDay) + "; " + trigger + "; commit");
             },
             true, false},
            {"triggers off for the writer's connection",
             [&](TBackendDatabase& database) {
                 TRawConnection raw(database.Path());
                 raw.SwitchTriggers(false);
                 return raw.Exec(std::string(deleteDay) + "; " + updateSums);
             },
             false, false},
            {"triggers off, found by the build",
             [&](TBackendDatabase& database) {
                 TRawConnection raw(database.Path());
                 raw.SwitchTriggers(false);
                 return raw.Exec(std::string(deleteDay) + "; " + updateSums);
             },
             false, true},
        };
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBackendDatabase database(GetParam());
        TTrafficStore collector(database.Path());
        { TRandomTraffic traffic(database, 11, false); }
        for (TSummaryProgress step; !step.Complete();) {
            step = collector.AddToSummaries(1'000);
            ASSERT_TRUE(step.Ok) << step.Error;
        }
        ASSERT_EQ(database.Scalar("select count(*) from ov_traffic where u_date in ('2026/11/04', '2026/11/09')") != "0", true);
        ASSERT_EQ(c.Change(database), "");
        if (c.SchemaShowsIt) {
            TComparison views(database.Path());
            EXPECT_FALSE(views.Summarized().SummaryStatus().Valid);
        }
        int noticed = 0;
        if (c.ByBuild) {
            // What the build does once every row is summed: every day it keeps checked.
            for (TSummaryProgress verified = collector.VerifySummaryDayAfter({}); !verified.DayVerified.empty();
                 verified = collector.VerifySummaryDayAfter(verified.DayVerified)) {
                ASSERT_TRUE(verified.Ok) << verified.Error;
                noticed += verified.DayDiffered ? 1 : 0;
            }
        } else {
            // The collector's steps: what they list is summed again; with nothing else to do, one
            // day checked a step, until every day has been.
            std::set<std::string> checked;
            for (int step = 0; step < 200; ++step) {
                const TSummaryProgress progress = collector.AddToSummaries(1'000);
                ASSERT_TRUE(progress.Ok) << progress.Error;
                noticed += static_cast<int>(progress.DaysListed) + (progress.DayDiffered ? 1 : 0);
                if (!progress.DayVerified.empty() && !checked.insert(progress.DayVerified).second) break;   // a whole round
            }
            EXPECT_FALSE(checked.empty());
        }
        EXPECT_GT(noticed, 0) << "the change was never noticed";
        for (TSummaryProgress step; !step.Complete();) {
            step = collector.AddToSummaries(1'000);
            ASSERT_TRUE(step.Ok) << step.Error;
        }
        EXPECT_EQ(SummaryDifferences(database, SummaryCheckSql(Postgres())), "");
        TComparison views(database.Path());
        EXPECT_TRUE(views.Summarized().SummaryStatus().Usable());
        CompareEveryViewOfEveryRange(views);
    }
}

// Another writer changes rows below the watermark: every view is exact at once (the changed days
// are read from ov_traffic) and again after the collector has summed them anew.
TEST(SummaryViews, ChangesByAnotherWriterNeverShow)
{
    struct TCase {
        const char* Name;
        const char* Change;
        bool StillUsable;   // the summaries are still read right after the change
    };
    const TCase cases[] = {
        {"a whole day deleted", "delete from ov_traffic where u_date = '2026/11/03'", true},
        {"one row deleted", "delete from ov_traffic where rowid = (select min(rowid) + 3 from ov_traffic)", true},
        {"a sum updated", "update ov_traffic set u_sendlen = u_sendlen * 3 + 7 where rowid % 5 = 1 and rowid < 40", true},
        {"a key column updated", "update ov_traffic set u_remoteip = '198.51.100.9', u_dir = 'in' where rowid % 7 = 2", true},
        {"a row inserted below the watermark",
         "insert into ov_traffic (rowid, u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_lmac, "
         "u_rhost, u_dir) select min(rowid) - 1, '2026/11/04', '10.0.0.2', '192.0.2.1', '6', '80', 5, 1, '02-00-00-00-00-02', "
         "'00-1A-8C-44-21-01', 'out' from ov_traffic",
         true},
        {"the row at the watermark deleted", "delete from ov_traffic where rowid = (select u_covered from ov_sum_state)", false},
        // A change to the schema may have let changes pass the triggers by: until the collector has
        // listed every day, the views read ov_traffic.
        {"VACUUM with the date index",
         "delete from ov_traffic where rowid % 4 = 0 and rowid <> (select u_covered from ov_sum_state); vacuum", false},
        {"VACUUM without an index", "delete from ov_traffic where rowid % 4 = 0; drop index ov_traffic_u_date; vacuum", false},
        {"every row deleted", "delete from ov_traffic", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
        TTrafficStore collector(path);
        ASSERT_TRUE(collector.Open().Ok);
        { TRandomTraffic traffic(path, 5, true); }
        for (TSummaryProgress step; !step.Complete();) {
            step = collector.AddToSummaries(50);
            ASSERT_TRUE(step.Ok) << step.Error;
        }
        TRawConnection raw(path);
        ASSERT_EQ(raw.Exec(c.Change), "");
        {
            TComparison views(path);
            EXPECT_EQ(views.Summarized().SummaryStatus().Usable(), c.StillUsable);
            CompareEveryViewOfEveryRange(views);
        }
        for (TSummaryProgress step; !step.Complete();) {
            step = collector.AddToSummaries(50);
            ASSERT_TRUE(step.Ok) << step.Error;
        }
        EXPECT_EQ(raw.Scalar("select count(*) from ov_sum_stale"), "0");
        EXPECT_EQ(SummaryDifferences(raw), "");
        TComparison views(path);
        EXPECT_TRUE(views.Summarized().SummaryStatus().Usable());
        CompareEveryViewOfEveryRange(views);
    }
}

// Every statement a store's connection runs, with its bound values written in.
class TStatementLog {
public:
    explicit TStatementLog(TTrafficStore& store) : store_(store)
    {
        store_.TraceStatements([this](const std::string& statement) { statements_.push_back(statement); });
    }
    ~TStatementLog() { store_.TraceStatements({}); }
    TStatementLog(const TStatementLog&) = delete;
    TStatementLog& operator=(const TStatementLog&) = delete;

    const std::vector<std::string>& Statements() const { return statements_; }

private:
    TTrafficStore& store_;
    std::vector<std::string> statements_;
};

// The plan lines of statements that scan ov_traffic (itself or as a view's "a"), or, in a view's
// statement through the summaries, a table of sums.
std::string ScansOfOvTraffic(TRawConnection& raw, const std::vector<std::string>& statements)
{
    std::set<std::string> sums;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        sums.insert(layout.Name);
        sums.insert(std::string(layout.Name) + "_span");
    }
    std::string scans;
    std::set<std::string> seen;
    for (const std::string& statement : statements) {
        if (!seen.insert(statement).second) continue;
        std::set<std::string> names{"ov_traffic"};
        if (statement.find("ov_traffic as a") != std::string::npos) names.insert("a");
        if (statement.find("(select u_date, u_dir, ") != std::string::npos) names.insert(sums.begin(), sums.end());
        for (const std::vector<std::string>& line : raw.Rows("explain query plan " + statement)) {
            const std::string& detail = line.back();
            for (const std::string& name : names)
                if (detail == "SCAN " + name || detail.starts_with("SCAN " + name + " "))
                    scans += detail + "  <-  " + statement + "\n";
        }
    }
    return scans;
}

// No statement of a view or of the collector's summary steps scans ov_traffic: each reads it by
// rowid or through an index, however large the file. A plan, unlike a timing, cannot be flaky.
TEST(SummaryViews, NoStatementScansOvTraffic)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
    { TRandomTraffic traffic(path, 3); }
    TTrafficStore collector(path);
    ASSERT_TRUE(collector.Open().Ok);
    TRawConnection raw(path);
    std::vector<std::string> statements;
    const auto logSteps = [&](const std::function<void()>& steps) {
        TStatementLog log(collector);
        steps();
        statements.insert(statements.end(), log.Statements().begin(), log.Statements().end());
    };
    const auto logViews = [&] {
        TComparison views(path);
        ASSERT_TRUE(views.Summarized().SummaryStatus().Usable());
        TStatementLog log(views.Summarized());
        for (TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive})
            for (const auto& [start, end] : kRanges) CompareEveryView(views, start, end, mode);
        CompareEveryView(views, QStringLiteral("2026/11/03"), QStringLiteral("2026/11/03"), TTrafficMode::Send, true);
        statements.insert(statements.end(), log.Statements().begin(), log.Statements().end());
    };
    const auto catchUp = [&] {
        for (TSummaryProgress step; !step.Complete();) ASSERT_TRUE((step = collector.AddToSummaries(20)).Ok);
    };
    // Steps that catch up; the views with no day listed (the sums and the rows past the watermark).
    logSteps(catchUp);
    logViews();
    // Steps that sum a changed day again and list a day the sums cannot hold; the views with
    // listed days, read from ov_traffic; the purge.
    ASSERT_EQ(raw.Exec("delete from ov_traffic where rowid = (select min(rowid) + 2 from ov_traffic)"), "");
    ASSERT_EQ(raw.Exec("insert into ov_traffic (u_date, u_dir) values ('2026/11/06', null)"), "");
    logSteps(catchUp);
    ASSERT_EQ(raw.Exec("delete from ov_traffic where rowid = (select min(rowid) + 2 from ov_traffic)"), "");
    ASSERT_EQ(raw.Exec("insert into ov_traffic select * from ov_traffic where rowid = (select max(rowid) from ov_traffic)"), "");   // past the watermark
    logViews();
    logSteps([&] { ASSERT_TRUE(collector.DeleteTrafficUpTo("2026/11/01").Ok); });

    EXPECT_EQ(ScansOfOvTraffic(raw, statements), "");
    // The log saw both forms of the summarized statements, not only plain ones.
    const auto logged = [&statements](const char* text) {
        return std::any_of(statements.begin(), statements.end(),
                           [text](const std::string& statement) { return statement.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("from ov_sum_local_peer where u_date not in (select u_date from ov_sum_stale) union all"));
    EXPECT_TRUE(logged("from ov_traffic where rowid > (select u_covered from ov_sum_state)"));
    EXPECT_TRUE(logged("from ov_sum_stale as s cross join ov_traffic"));
    EXPECT_TRUE(logged("from ov_sum_remote_span where (u_date = "));
    EXPECT_TRUE(logged("from (select +u_date as u_date, u_dir, u_type, u_service, u_sendlen, u_sendpacket from ov_sum_service_span where "
                       "(u_date = '2026/11/01' and u_last = '2026/11/30' and u_with_inout = 1 and u_dir = 'in')) as a where"));
}

// The check above could not tell a summarized read from a plain one if both fell back to
// ov_traffic: a summary changed by hand shows in the summarized view only.
TEST(SummaryViews, TheSummarizedViewReallyReadsTheSummary)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/traffic.sqlite")).toStdString();
    {
        TTrafficStore collector(path);
        ASSERT_TRUE(collector.Open().Ok);
        TRawConnection raw(path);
        ASSERT_EQ(raw.Exec("insert into ov_traffic values ('2026/11/02','10.0.0.1','192.0.2.1','6','80',1000,2,0,0,"
                           "'10:00:01','10:00:59','1','02-00-00-00-00-01','00-1A-8C-44-21-01','out')"),
                  "");
        ASSERT_EQ(raw.Exec("insert into ov_traffic select '2026/12/01', u_localip, u_remoteip, u_type, u_service, u_sendlen, "
                           "u_sendpacket, 0, 0, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir from ov_traffic"),
                  "");
        for (TSummaryProgress step; !step.Complete();) ASSERT_TRUE((step = collector.AddToSummaries(10)).Ok);
        ASSERT_EQ(raw.Exec("update ov_sum_local set u_sendlen = 5; update ov_sum_local_span set u_sendlen = 7"), "");
    }
    TComparison views(path);
    // Days answered by the daily sums, a week and a month by the span sums.
    for (const auto& [first, last, shown] : std::initializer_list<std::tuple<const char*, const char*, int64_t>>{
             {"2026/11/02", "2026/11/04", 5}, {"2026/11/02", "2026/11/08", 7}, {"2026/11/01", "2026/11/30", 7}}) {
        const TTopUserQuery query({first, last, 10, TTrafficMode::Send});
        const TStatisticsResult summarized = query.Run(views.Summarized());
        ASSERT_TRUE(summarized.Ok) << summarized.Error;
        ASSERT_EQ(summarized.Table.RowCount(), 1u);
        EXPECT_EQ(summarized.Table.Value(0, QStringLiteral("sendlen")).toLongLong(), shown) << first << " " << last;
    }
}

} // namespace
