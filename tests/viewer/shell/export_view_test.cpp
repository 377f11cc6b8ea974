// Tests of the command-line export: argument checks, CSV and JSON forms, and the trafview program.
#include "viewer/export/export_view.h"
#include "support/child_process.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "viewer/shell/test_queries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A dated view and a view of one user, to check the options each kind takes.
std::vector<TExportView> TestViews()
{
    return {
        {"senders", "senders of a date range", kExportDates | kExportMode | kExportTop,
         [](const TExportRequest& request) { return std::make_unique<TSendersQuery>(request.From, request.To); }},
        {"user-hours", "one user's hours", kExportDates | kExportUser | kExportHour | kExportPage,
         [](const TExportRequest& request) { return std::make_unique<TSendersQuery>(request.From, request.To); }},
    };
}

QStringList Arguments(const std::vector<const char*>& words)
{
    QStringList list;
    for (const char* word : words) list << QString::fromUtf8(word);
    return list;
}

TEST(ExportArgumentsTest, RefusesBadArgumentsWithOneLine)
{
    const std::vector<TExportView> views = TestViews();
    struct {
        std::vector<const char*> Words;
        const char* Says;
    } const cases[] = {
        {{"--export"}, "needs a view name"},
        {{"--export", "nothing", "--from", "2026/03/01"}, "unknown view \"nothing\"; the views are: senders, user-hours"},
        {{"--export", "senders"}, "needs --from"},
        {{"--export", "senders", "--from", "2026-03-01"}, "not a date"},
        {{"--export", "senders", "--from", "2026/02/30"}, "not a date"},
        {{"--export", "senders", "--from", "2026/3/1"}, "not a date"},
        {{"--export", "senders", "--from", "2026/03/01", "--to", "03/02/2026"}, "not a date"},
        {{"--export", "senders", "--from", "2026/03/01", "--mode", "sent"}, "--mode is send or rec"},
        {{"--export", "senders", "--from", "2026/03/01", "--top", "0"}, "positive whole number"},
        {{"--export", "senders", "--from", "2026/03/01", "--top", "-3"}, "positive whole number"},
        {{"--export", "senders", "--from", "2026/03/01", "--top", "2.5"}, "positive whole number"},
        {{"--export", "senders", "--from", "2026/03/01", "--top", "10; drop table ov_traffic"}, "positive whole number"},
        {{"--export", "senders", "--from", "2026/03/01", "--top", "99999999999"}, "positive whole number"},
        {{"--export", "senders", "--from", "2026/03/01", "--hour", "10"}, "takes no --hour"},
        {{"--export", "senders", "--from", "2026/03/01", "--format", "xml"}, "--format is csv, json, xlsx or pdf"},
        {{"--export", "senders", "--from", "2026/03/01", "--format", "pdf"}, "has no printed report"},
        {{"--export", "senders", "--from", "2026/03/01", "--from", "2026/03/02"}, "given twice"},
        {{"--export", "senders", "--from"}, "--from needs a value"},
        {{"--export", "senders", "--from", "2026/03/01", "--colour"}, "unknown argument --colour"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10"}, "needs --user"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10", "--user", "192.168.1.300,00-11-22-33-44-55"}, "--user needs"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10", "--user", "192.168.1.3"}, "--user needs"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10", "--user", "192.168.1.3,00-11-22-33-44"}, "--user needs"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "24", "--user", "192.168.1.3,00-11-22-33-44-55"}, "--hour is two digits"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--user", "192.168.1.3,00-11-22-33-44-55"}, "needs --hour"},
    };
    for (const auto& c : cases) {
        const TExportParse parse = ParseExportRequest(Arguments(c.Words), views);
        EXPECT_FALSE(parse.Request.has_value()) << c.Says;
        EXPECT_NE(parse.Error.find(c.Says), std::string::npos) << "got: " << parse.Error;
        EXPECT_EQ(parse.Error.find('\n'), std::string::npos);
    }
}

TEST(ExportArgumentsTest, AppliesDefaults)
{
    const std::vector<TExportView> views = TestViews();
    const TExportParse plain = ParseExportRequest(Arguments({"--export", "senders", "--from", "2026/03/01"}), views);
    ASSERT_TRUE(plain.Request) << plain.Error;
    EXPECT_EQ(plain.Request->To, "2026/03/01");
    EXPECT_EQ(plain.Request->Mode, TTrafficMode::Send);
    EXPECT_EQ(plain.Request->Top, 10);
    EXPECT_EQ(plain.Request->Format, "csv");
    EXPECT_EQ(plain.Request->Database, "ovethpacket.sqlite");

    const TExportParse full = ParseExportRequest(
        Arguments({"--export", "user-hours", "--from", "2026/03/01", "--to", "2026/03/31", "--user",
                   "192.168.1.3,0a-1b-2c-3d-4e-5f", "--hour", "07", "--page", "2", "--format", "json", "--db", "x.sqlite"}),
        views);
    ASSERT_TRUE(full.Request) << full.Error;
    EXPECT_EQ(full.Request->To, "2026/03/31");
    EXPECT_EQ(full.Request->UserIp, "192.168.1.3");
    EXPECT_EQ(full.Request->UserMac, "0A-1B-2C-3D-4E-5F");
    EXPECT_EQ(full.Request->Hour, 7);
    EXPECT_EQ(full.Request->Page, 2);
    EXPECT_EQ(full.Request->Database, "x.sqlite");

    const TExportParse receive = ParseExportRequest(Arguments({"--export", "senders", "--from", "2026/03/01", "--mode", "rec", "--top", "3"}), views);
    ASSERT_TRUE(receive.Request) << receive.Error;
    EXPECT_EQ(receive.Request->Mode, TTrafficMode::Receive);
    EXPECT_EQ(receive.Request->Top, 3);
}

TEST(ExportFormatTest, CsvQuotesWhatNeedsItAndJsonKeepsNumbers)
{
    TStatisticsTable table({"name", "csendlen"}, {false, true},
                           {{"name", 20, "Name, \"quoted\""}, {"csendlen", 15, "流量", TColumnFormat::Count}});
    table.AddRow({QStringLiteral("plain"), QVariant(qlonglong(3'000'000'000))});
    table.AddRow({QStringLiteral("a,\"b\""), QVariant(qlonglong(0))});
    table.AddRow({QStringLiteral("line\nbreak"), QVariant()});

    std::ostringstream csv;
    WriteCsv(table, csv);
    EXPECT_EQ(csv.str(), "\"Name, \"\"quoted\"\"\",流量\r\n"
                         "plain,3000000000\r\n"
                         "\"a,\"\"b\"\"\",0\r\n"
                         "\"line\nbreak\",\r\n");

    std::ostringstream json;
    WriteJson(table, json);
    EXPECT_EQ(json.str(), "[\n"
                          " {\"name\": \"plain\", \"csendlen\": 3000000000},\n"
                          " {\"name\": \"a,\\\"b\\\"\", \"csendlen\": 0},\n"
                          " {\"name\": \"line\\nbreak\", \"csendlen\": null}\n"
                          "]\n");

    std::ostringstream empty;
    WriteJson(TStatisticsTable({"name"}, {false}, {{"name", 20, "Name"}}), empty);
    EXPECT_EQ(empty.str(), "[]\n");
}

// The program itself, end to end, on the service names table.
class TrafviewExportTest : public testing::Test {
protected:
    struct TOutcome {
        int Status = -1;
        std::string Output;
        std::string Errors;
    };
    TOutcome Trafview(const std::vector<std::string>& arguments)
    {
        TChildProcess program(TRAFVIEW_PROGRAM, arguments, {"QT_QPA_PLATFORM=offscreen"});
        const std::optional<int> status = program.Wait(std::chrono::seconds(60));
        return {status.value_or(-1), program.Output(), program.Errors()};
    }
    QCoreApplication& application = TestApplication();
    TViewerFixture fixture;
};

TEST_F(TrafviewExportTest, ServiceNamesAsCsvAndJson)
{
    fixture.ReplaceServices("('443','https'),('53','domain'),('7000','a,\"b\"')");
    const TOutcome csv = Trafview({"--export", "service-names", "--db", fixture.Path()});
    EXPECT_EQ(csv.Status, 0) << csv.Errors;
    EXPECT_EQ(csv.Output, "Port,服務名稱\r\n53,domain\r\n443,https\r\n7000,\"a,\"\"b\"\"\"\r\n");

    const std::string out = fixture.Folder().File("service-names.json");
    const TOutcome json = Trafview({"--export", "service-names", "--format", "json", "--out", out, "--db", fixture.Path()});
    EXPECT_EQ(json.Status, 0) << json.Errors;
    EXPECT_EQ(json.Output, "");
    std::ifstream file(out);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "[\n {\"u_service\": \"53\", \"u_sname\": \"domain\"},\n {\"u_service\": \"443\", \"u_sname\": \"https\"},\n"
                       " {\"u_service\": \"7000\", \"u_sname\": \"a,\\\"b\\\"\"}\n]\n");
}

TEST_F(TrafviewExportTest, ExitStatusesAndHelp)
{
    const TOutcome usage = Trafview({"--export", "nothing", "--db", fixture.Path()});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_NE(usage.Errors.find("unknown view"), std::string::npos) << usage.Errors;

    const TOutcome missing = Trafview({"--export", "service-names", "--db", fixture.Folder().File("absent.sqlite")});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Errors.find("absent.sqlite"), std::string::npos) << missing.Errors;
    EXPECT_EQ(missing.Output, "");

    const TOutcome unwritable = Trafview({"--export", "service-names", "--db", fixture.Path(), "--out", fixture.Folder().File("no/such/folder.csv")});
    EXPECT_EQ(unwritable.Status, 1);
    EXPECT_NE(unwritable.Errors.find("cannot write"), std::string::npos) << unwritable.Errors;

    const TOutcome help = Trafview({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Output.find("\n  service-names"), std::string::npos) << help.Output;

    const TOutcome stray = Trafview({"--colour"});
    EXPECT_EQ(stray.Status, 2);
}

}
