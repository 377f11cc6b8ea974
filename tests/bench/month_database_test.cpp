// The generated month database: stored forms, directions, local hosts, repeatability, skipping.
#include "bench/month_database.h"

#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Four days from 2026/02/26 give 02/26, 02/27, 02/28 and 03/01. The fixture's file uses the
// default seed 7, and RecordedOptions is compared with a fresh SmallMonth() call, so changing a
// field here changes both sides of that check.
monthdb::TMonthOptions SmallMonth(uint64_t seed = 7)
{
    monthdb::TMonthOptions options;
    options.Seed = seed;
    options.Rows = 40'000;
    options.FirstDay = "2026/02/26";   // crosses the end of a month
    options.Days = 4;
    return options;
}

// One generated file shared by the cases that only read it.
class MonthDatabaseTest : public ::testing::Test {
protected:
    // Runs once before the first case of the suite, so the 40,000-row generation is paid a single
    // time. Any case that wrote to the file would change what every later case reads.
    static void SetUpTestSuite()
    {
        // The folder is held through a static pointer so it outlives the individual cases.
        // TearDownTestSuite is what deletes it.
        folder_ = new TTempFolder;
        path_ = folder_->File("month.sqlite");
        // Keeping the write result lets the cases check Ok, Rows, LastDay and LocalHosts without
        // running the generator again.
        summary_ = monthdb::WriteMonthDatabase(path_, SmallMonth());
    }
    static void TearDownTestSuite()
    {
        // Setting the pointer back to nullptr returns it to its state before SetUpTestSuite.
        delete folder_;
        folder_ = nullptr;
    }

    static TTempFolder* folder_;
    static std::string path_;
    static monthdb::TWriteSummary summary_;
};

// Static members need these out-of-class definitions. They stay empty until SetUpTestSuite fills
// them.
TTempFolder* MonthDatabaseTest::folder_ = nullptr;
std::string MonthDatabaseTest::path_;
monthdb::TWriteSummary MonthDatabaseTest::summary_;

TEST_F(MonthDatabaseTest, WritesTheRequestedRowsOverTheRequestedDays)
{
    ASSERT_TRUE(summary_.Ok) << summary_.Error;
    // UpToDate is false because no file existed before this write, so there was nothing to keep.
    EXPECT_FALSE(summary_.UpToDate);
    TRawConnection db(path_);
    EXPECT_EQ(db.Scalar("select count(*) from ov_traffic"), "40000");
    EXPECT_EQ(summary_.Rows, 40'000);
    // 'order by 1' sorts the yyyy/mm/dd text, which orders like the dates themselves. The expected
    // list steps from 02/28 straight to 03/01.
    EXPECT_EQ(db.Rows("select distinct u_date from ov_traffic order by 1"),
              (TTextRows{{"2026/02/26"}, {"2026/02/27"}, {"2026/02/28"}, {"2026/03/01"}}));
    EXPECT_EQ(summary_.LastDay, "2026/03/01");
}

// Every row must have the stored forms the viewer's text comparisons rely on; each query counts
// the rows that break one rule.
TEST_F(MonthDatabaseTest, EveryRowHasTheCollectorsStoredForms)
{
    // SQLite GLOB is case sensitive, so [0-9A-F] also rejects lower-case hex digits. The mac
    // pattern is six such pairs joined by '-', matching for example 02-00-00-00-00-01.
    const std::string hex = "[0-9A-F][0-9A-F]";
    const std::string mac = hex + "-" + hex + "-" + hex + "-" + hex + "-" + hex + "-" + hex;
    const std::string time = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    // In the service rule, casting to integer and back to text makes padded forms fail: '080' or '
    // 80' both round-trip to '80', which differs from the stored text. The 'in', 'out' and 'inout'
    // rules treat an address as local when it matches 192.168.1.* or 192.168.2.*.
    const struct {
        const char* rule;
        std::string violations;
    } cases[] = {
        {"date yyyy/mm/dd", "not u_date glob '[0-9][0-9][0-9][0-9]/[01][0-9]/[0-3][0-9]'"},
        {"times hh:nn:ss", "not (u_firsttime glob '" + time + "' and u_lasttime glob '" + time + "')"},
        {"hardware addresses upper case with -", "not (u_lmac glob '" + mac + "' and u_rhost glob '" + mac + "')"},
        {"directions", "u_dir not in ('in', 'out', 'inout')"},
        {"dotted addresses", "not (u_localip glob '[0-9]*.[0-9]*.[0-9]*.[0-9]*' and u_remoteip glob '[0-9]*.[0-9]*.[0-9]*.[0-9]*')"},
        {"type and service as decimal text",
         "typeof(u_type) <> 'text' or typeof(u_service) <> 'text' or cast(cast(u_service as integer) as text) <> u_service "
         "or cast(u_service as integer) not between 0 and 65535"},
        {"known protocols", "u_type not in ('1', '6', '17', '2', '47')"},
        {"ICMP echo replies counted as requests", "u_type = '1' and u_service not in ('8', '3', '11')"},
        {"volumes", "typeof(u_sendlen) <> 'integer' or u_sendpacket < 1 or u_sendlen < 60 * u_sendpacket"},
        {"received counters and inside flag", "u_reclen <> 0 or u_recpacket <> 0 or u_inside <> '1'"},
        {"out: local sender, outside receiver",
         "u_dir = 'out' and not (u_localip glob '192.168.[12].*' and not u_remoteip glob '192.168.[12].*')"},
        {"in: outside sender", "u_dir = 'in' and u_localip glob '192.168.[12].*'"},
        {"inout: both local", "u_dir = 'inout' and not (u_localip glob '192.168.[12].*' and u_remoteip glob '192.168.[12].*')"},
    };
    // One connection serves every rule. Each query is the rule's clause appended to 'where', and
    // the rule's name is streamed so a failing count says which form was broken.
    TRawConnection db(path_);
    for (const auto& c : cases)
        EXPECT_EQ(db.Scalar("select count(*) from ov_traffic where " + c.violations), "0") << c.rule;
}

// Both lists are grouped and sorted as text, so '17' sorts before '2' and '47' before '6'. The
// expected lists follow that string order.
TEST_F(MonthDatabaseTest, TheMixHasEveryDirectionProtocolAndLargeRows)
{
    TRawConnection db(path_);
    EXPECT_EQ(db.Rows("select u_dir from ov_traffic group by u_dir order by 1"), (TTextRows{{"in"}, {"inout"}, {"out"}}));
    EXPECT_EQ(db.Rows("select u_type from ov_traffic group by u_type order by 1"),
              (TTextRows{{"1"}, {"17"}, {"2"}, {"47"}, {"6"}}));
    // Each listed service must occur at least once. The '8' entry is one of the three values the
    // stored-forms test allows for type '1'.
    for (const char* service : {"443", "80", "25", "110", "143", "53", "3389", "445", "123", "137", "8"})
        EXPECT_NE(db.Scalar(std::string("select count(*) from ov_traffic where u_service = '") + service + "'"), "0")
            << service;
    // A service above 32767 shows that values past a signed 16-bit range are stored whole. In the
    // sum that follows, int64_t{1} << 31 is 2,147,483,648, and stoll keeps the comparison in 64
    // bits.
    EXPECT_NE(db.Scalar("select count(*) from ov_traffic where cast(u_service as integer) > 32767"), "0");
    // Inside traffic outweighs what a 32-bit sum holds within these few days.
    EXPECT_GE(std::stoll(db.Scalar("select max(s) from (select sum(u_sendlen) s from ov_traffic where u_dir <> 'in' "
                                   "group by u_localip, u_lmac)")),
              int64_t{1} << 31);
}

// Each 'between' on u_firsttime compares text. This matches the order of times only because
// hh:nn:ss is fixed width and zero padded.
TEST_F(MonthDatabaseTest, WorkingHoursCarryMostOfTheTraffic)
{
    TRawConnection db(path_);
    const int64_t office = std::stoll(db.Scalar(
        "select count(*) from ov_traffic where u_date = '2026/02/27' and u_firsttime between '09:00:00' and '11:59:59'"));
    const int64_t night = std::stoll(db.Scalar(
        "select count(*) from ov_traffic where u_date = '2026/02/27' and u_firsttime between '03:00:00' and '05:59:59'"));
    const int64_t saturday = std::stoll(db.Scalar(
        "select count(*) from ov_traffic where u_date = '2026/02/28' and u_firsttime between '09:00:00' and '11:59:59'"));
    // The factors are margins. For example, 600 office rows pass the first check only if the night
    // window has at most 119.
    EXPECT_GT(office, 5 * night);
    EXPECT_GT(office, 4 * saturday);
}

TEST_F(MonthDatabaseTest, LocalHostsAreTheSendersOfOutgoingRowsOnce)
{
    TRawConnection db(path_);
    // 'except' leaves every (address, hardware address) pair that sends an 'out' row but is
    // missing from ov_localip, so a count of zero means every such sender is listed.
    EXPECT_EQ(db.Scalar("select count(*) from (select distinct u_localip, u_lmac from ov_traffic where u_dir = 'out' "
                        "except select u_lip, u_lmac from ov_localip)"),
              "0");
    // Any group with more than one row is a duplicated pair, so zero means each pair is listed
    // once.
    EXPECT_EQ(db.Scalar("select count(*) from (select 1 from ov_localip group by u_lip, u_lmac having count(*) > 1)"), "0");
    // Ties the summary's LocalHosts count to the table actually written.
    EXPECT_EQ(db.Scalar("select count(*) from ov_localip"), std::to_string(summary_.LocalHosts));
    // Both kinds of host must be present: at least one without a name and at least one named under
    // .office.lan.
    EXPECT_NE(db.Scalar("select count(*) from ov_localip where u_lhost = ''"), "0");
    EXPECT_NE(db.Scalar("select count(*) from ov_localip where u_lhost like '%.office.lan'"), "0");
    // A new network card during the month: one address, two hardware addresses.
    EXPECT_NE(db.Scalar("select count(*) from (select u_lip from ov_localip group by u_lip having count(*) > 1)"), "0");
}

TEST_F(MonthDatabaseTest, TheFileHasTheCollectorsLayoutAndIndex)
{
    TRawConnection db(path_);
    // Exactly one index may exist on ov_traffic.
    EXPECT_EQ(db.Scalar("select count(*) from sqlite_master where type = 'index' and tbl_name = 'ov_traffic'"), "1");
    EXPECT_NE(db.Scalar("select count(*) from ov_service"), "0");
    EXPECT_EQ(db.Scalar("pragma journal_mode"), "wal");
    // No file named path_ + ".partial" may remain beside the finished database.
    EXPECT_FALSE(fs::exists(path_ + ".partial"));
    // RecordedOptions reads back the options stored in the file. Equality with SmallMonth() checks
    // every field, the default seed included.
    const std::optional<monthdb::TMonthOptions> recorded = monthdb::RecordedOptions(path_);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_TRUE(*recorded == SmallMonth());
}

TEST(MonthDatabase, TheSameSeedGivesTheSameRowsAndAnotherSeedOthers)
{
    TTempFolder folder;
    // Reads the rows in insertion order, through rowid, over columns that change with the seed.
    // Equal results therefore mean the same rows in the same order.
    const auto digest = [](const std::string& path) {
        TRawConnection db(path);
        return db.Rows("select u_date, u_firsttime, u_localip, u_remoteip, u_service, u_sendlen, u_lmac from ov_traffic "
                       "order by rowid");
    };
    monthdb::TMonthOptions options = SmallMonth(11);
    // 3,000 rows keep these three writes short.
    options.Rows = 3'000;
    ASSERT_TRUE(monthdb::WriteMonthDatabase(folder.File("a.sqlite"), options).Ok);
    ASSERT_TRUE(monthdb::WriteMonthDatabase(folder.File("b.sqlite"), options).Ok);
    // Only the seed differs for c.sqlite, so any difference from a.sqlite comes from the seed.
    options.Seed = 12;
    ASSERT_TRUE(monthdb::WriteMonthDatabase(folder.File("c.sqlite"), options).Ok);
    EXPECT_EQ(digest(folder.File("a.sqlite")), digest(folder.File("b.sqlite")));
    EXPECT_NE(digest(folder.File("a.sqlite")), digest(folder.File("c.sqlite")));
}

TEST(MonthDatabase, AFileMadeWithTheSameOptionsIsKept)
{
    TTempFolder folder;
    const std::string path = folder.File("month.sqlite");
    monthdb::TMonthOptions options = SmallMonth();
    options.Rows = 2'000;
    ASSERT_TRUE(monthdb::WriteMonthDatabase(path, options).Ok);
    // The marker row is added outside the generator. If it is still there after the second write,
    // the file was kept rather than rewritten.
    TRawConnection(path).Exec("insert into ov_localip (u_lip, u_lmac) values('marker', 'marker')");

    const monthdb::TWriteSummary again = monthdb::WriteMonthDatabase(path, options);
    EXPECT_TRUE(again.Ok && again.UpToDate);
    EXPECT_EQ(TRawConnection(path).Scalar("select count(*) from ov_localip where u_lip = 'marker'"), "1");

    // Changing Rows changes the recorded options, so the file is written again. The marker
    // disappears and the count becomes 2500.
    options.Rows = 2'500;   // other options: made again
    const monthdb::TWriteSummary other = monthdb::WriteMonthDatabase(path, options);
    EXPECT_TRUE(other.Ok && !other.UpToDate);
    TRawConnection db(path);
    EXPECT_EQ(db.Scalar("select count(*) from ov_localip where u_lip = 'marker'"), "0");
    EXPECT_EQ(db.Scalar("select count(*) from ov_traffic"), "2500");

    // A database that was not generated (the collector's own, say) is never taken as up to date,
    // and is replaced only when forced.
    EXPECT_FALSE(monthdb::RecordedOptions(folder.File("missing.sqlite")).has_value());
    // Dropping bench_generation removes what RecordedOptions reads, so the file can no longer be
    // identified as generated.
    db.Exec("drop table bench_generation");
    EXPECT_FALSE(monthdb::RecordedOptions(path).has_value());
    EXPECT_FALSE(monthdb::IsGeneratedFile(path));
    // Without the force argument the write is refused, and the 2500 rows still present show the
    // file was not touched.
    const monthdb::TWriteSummary refused = monthdb::WriteMonthDatabase(path, options);
    EXPECT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("not made by this generator"), std::string::npos) << refused.Error;
    EXPECT_EQ(db.Scalar("select count(*) from ov_traffic"), "2500");
    // The third argument true forces the rewrite, after which IsGeneratedFile recognises the file
    // again.
    EXPECT_TRUE(monthdb::WriteMonthDatabase(path, options, true).Ok);
    EXPECT_TRUE(monthdb::IsGeneratedFile(path));
}

TEST(MonthDatabase, RefusesImpossibleOptions)
{
    // The cases are: zero and negative rows, zero days, a day February lacks, a '-' separator, a
    // one-digit day, trailing text, and an empty date.
    const struct {
        int64_t rows;
        int days;
        const char* firstDay;
    } cases[] = {{0, 30, "2026/11/01"}, {-5, 30, "2026/11/01"}, {100, 0, "2026/11/01"},      {100, 30, "2026/02/30"},
                 {100, 30, "2026-11-01"}, {100, 30, "2026/11/1"}, {100, 30, "2026/11/01x"}, {100, 30, ""}};
    TTempFolder folder;
    for (const auto& c : cases) {
        monthdb::TMonthOptions options;
        options.Rows = c.rows;
        options.Days = c.days;
        options.FirstDay = c.firstDay;
        // The streamed values name the failing case when OptionsProblem reports nothing.
        EXPECT_FALSE(monthdb::OptionsProblem(options).empty()) << c.rows << " " << c.days << " " << c.firstDay;
        const monthdb::TWriteSummary summary = monthdb::WriteMonthDatabase(folder.File("bad.sqlite"), options);
        EXPECT_FALSE(summary.Ok);
        // A refused write must not create the file at all, not even a partial one.
        EXPECT_FALSE(fs::exists(folder.File("bad.sqlite")));
    }
    // Control case: the fixture's own options raise no problem.
    EXPECT_TRUE(monthdb::OptionsProblem(SmallMonth()).empty());
}

} // namespace
