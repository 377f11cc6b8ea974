// Tests of the users, user-dests and user-services export views on the office fixture->
#include "viewer/user/user_export_views.h"
#include "support/backend_database.h"
#include "support/child_process.h"
#include "support/qt_application.h"
#include "viewer/user/user_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

// The office on each backend: the views give the same rows from an SQLite file and from a
// PostgreSQL database.
class UserExportViewsTest : public testing::TestWithParam<TBackend> {
protected:
    // Skips with the reason BackendMissing gives when the parameter's backend is unavailable. The
    // fixture is only built after this check, so a skipped run opens no database.
    void SetUp() override
    {
        if (const std::string missing = BackendMissing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
        TestApplication();
        // The fixture is an optional so that it can be built here for the backend parameter, once
        // that is known.
        fixture.emplace(GetParam());
        TOffice::Fill(*fixture);
    }
    struct TOutcome {
        int Status = -1;
        std::string Output;
        std::string Errors;
    };
    // Runs the export in-process. It appends --db with the fixture's path after the test's words,
    // collects output and errors in string streams, and returns them with the exit status.
    TOutcome Export(std::vector<std::string> words)
    {
        QStringList arguments;
        for (const std::string& word : words) arguments << QString::fromStdString(word);
        arguments << "--db" << QString::fromStdString(fixture->Path());
        std::ostringstream out;
        std::ostringstream errors;
        const std::vector<TExportView> views = UserExportViews();
        const int status = RunExport(arguments, views, out, errors);
        return {status, out.str(), errors.str()};
    }
    std::optional<TViewerFixture> fixture;
};

// Every test runs once per backend that BothBackends yields, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, UserExportViewsTest, BothBackends(), BackendName);

// Output is CSV with CRLF line ends and a header row. Without --mode the views list sent traffic,
// as the services case shows the store's sent rows. --page 2 of user-services is empty because all
// six rows fit on the first page.
TEST_P(UserExportViewsTest, RowsOfEachView)
{
    const std::string accounting = std::string(TOffice::kAccountingIp) + "," + TOffice::kAccountingMac;
    const struct {
        std::vector<std::string> Words;
        std::string Csv;
    } cases[] = {
        {{"--export", "users", "--from", "2026/03/02", "--mode", "rec"},
         "IP,MAC,電腦名稱,流量,封包\r\n192.168.1.10,00-11-22-33-44-55,accounting-pc,5300,53\r\n"
         "192.168.1.30,00-11-22-33-44-77,,10,1\r\n"},
        // --page counts from 1: page 2 holds ranks 11 to 20.
        {{"--export", "user-dests", "--from", "2026/03/02", "--user", accounting, "--page", "2"},
         "目地IP,流量,封包\r\n10.0.0.11,989,11\r\n10.0.0.12,988,12\r\n10.0.0.13,987,13\r\n10.0.0.14,986,14\r\n"
         "10.0.0.15,985,15\r\n10.0.0.16,984,16\r\n10.0.0.17,983,17\r\n10.0.0.18,982,18\r\n10.0.0.19,981,19\r\n"
         "10.0.0.20,980,20\r\n"},
        {{"--export", "user-dests", "--from", "2026/03/02", "--to", "2026/03/02", "--mode", "rec", "--user",
          "192.168.1.10,00-11-22-33-44-55"},
         "目地IP,流量,封包\r\n8.8.8.8,5000,50\r\n1.1.1.1,300,3\r\n"},
        // The hardware address is taken in either case.
        {{"--export", "user-services", "--from", "2026/03/02", "--user", "192.168.1.20,00-11-22-33-44-66"},
         "TYPE,服務名稱,流量,封包\r\nUDP,domain,40000,40\r\nTCP,54321,600,6\r\nICMP,TYPE8,500,5\r\nICMP,TYPE8,400,4\r\n,,7,1\r\n,,3,1\r\n"},
        {{"--export", "user-services", "--from", "2026/03/02", "--user", "192.168.1.20,00-11-22-33-44-66", "--page", "2"},
         "TYPE,服務名稱,流量,封包\r\n"},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = Export(c.Words);
        // On failure, the export's error text explains the status.
        EXPECT_EQ(outcome.Status, kExportDone) << outcome.Errors;
        EXPECT_EQ(outcome.Output, c.Csv) << c.Words[1];
    }
}

// An IPv6 user: listed with the others, its destinations and services (ICMPv6 by the name of
// its type) found with the address written in any of its forms.
TEST_P(UserExportViewsTest, Ipv6Users)
{
    const std::string mac = "00-11-22-33-44-88";
    fixture->AddTraffic({"2026/03/05", "2001:db8:10::7", mac, "2a00:1450:4001:80b::200e", "AA-AA-AA-AA-AA-AA", "6", "443", 9000, 9});
    fixture->AddTraffic({"2026/03/05", "2001:db8:10::7", mac, "2a00:1450::200e", "AA-AA-AA-AA-AA-AA", "58", "128", 800, 8});
    fixture->AddTraffic({"2026/03/05", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "17", "53", 100, 1});
    fixture->AddLocalHost("2001:db8:10::7", mac, "v6-pc");
    // The address is written uncompressed and in capitals, yet it matches the stored form, which
    // the output shows compressed and in lower case.
    const std::string user = "2001:DB8:10:0:0:0:0:7," + mac;
    const struct {
        std::vector<std::string> Words;
        std::string Csv;
    } cases[] = {
        {{"--export", "users", "--from", "2026/03/05"},
         "IP,MAC,電腦名稱,流量,封包\r\n2001:db8:10::7,00-11-22-33-44-88,v6-pc,9800,17\r\n192.168.1.10,00-11-22-33-44-55,accounting-pc,100,1\r\n"},
        {{"--export", "user-dests", "--from", "2026/03/05", "--user", user},
         "目地IP,流量,封包\r\n2a00:1450:4001:80b::200e,9000,9\r\n2a00:1450::200e,800,8\r\n"},
        {{"--export", "user-services", "--from", "2026/03/05", "--user", user},
         "TYPE,服務名稱,流量,封包\r\nTCP,https,9000,9\r\nICMPV6,ECHO,800,8\r\n"},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = Export(c.Words);
        EXPECT_EQ(outcome.Status, kExportDone) << outcome.Errors;
        EXPECT_EQ(outcome.Output, c.Csv) << c.Words[1];
    }
    // An address with two "::" groups is not a valid IPv6 address, so --user is refused as a usage
    // error.
    EXPECT_EQ(Export({"--export", "user-dests", "--from", "2026/03/05", "--user", "2001:db8::10::7," + mac}).Status, kExportUsage);
}

// Each refusal exits with kExportUsage, prints an error containing the quoted words, and writes no
// output. The drill-down views need --user as address,hardware address; --page counts from 1, so 0
// is refused; and the users view takes no --user.
TEST_P(UserExportViewsTest, RefusesWhatTheViewCannotTake)
{
    const struct {
        std::vector<std::string> Words;
        const char* Says;
    } cases[] = {
        {{"--export", "user-dests", "--from", "2026/03/02"}, "needs --user"},
        {{"--export", "user-services", "--from", "2026/03/02", "--user", "192.168.1.20"}, "--user needs"},
        {{"--export", "user-dests", "--from", "2026/03/02", "--user", "192.168.1.20,00-11-22-33-44-66", "--page", "0"}, "--page needs"},
        {{"--export", "users", "--from", "2026/03/02", "--user", "192.168.1.20,00-11-22-33-44-66"}, "takes no --user"},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = Export(c.Words);
        EXPECT_EQ(outcome.Status, kExportUsage) << c.Says;
        EXPECT_NE(outcome.Errors.find(c.Says), std::string::npos) << outcome.Errors;
        EXPECT_EQ(outcome.Output, "");
    }
}

TEST_P(UserExportViewsTest, TheProgramExportsTheViews)
{
    // The built program runs as a child process on the offscreen platform. In JSON format it
    // writes an array of objects keyed by field name, with the volumes and packets unquoted.
    TChildProcess program(TRAFVIEW_PROGRAM,
                          {"--export", "user-services", "--from", "2026/03/02", "--mode", "rec", "--user",
                           "192.168.1.10,00-11-22-33-44-55", "--format", "json", "--db", fixture->Path()},
                          {"QT_QPA_PLATFORM=offscreen"});
    // Waits at most 60 seconds; a timeout yields no status and so fails the comparison with 0.
    ASSERT_EQ(program.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << program.Errors();
    EXPECT_EQ(program.Output(), "[\n {\"u_stype\": \"TCP\", \"u_sname\": \"https\", \"csendlen\": 5000, \"csendpacket\": 50},\n"
                                " {\"u_stype\": \"UDP\", \"u_sname\": \"domain\", \"csendlen\": 300, \"csendpacket\": 3}\n]\n");
}

}
