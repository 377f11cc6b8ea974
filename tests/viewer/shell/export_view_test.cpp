// Tests of the command-line export: argument checks, CSV and JSON forms, and the trafview program.
#include "viewer/export/export_view.h"
#include "viewer/query/safe_cells.h"
#include "support/child_process.h"
#include "support/qt_application.h"
#include "support/secret_uris.h"
#include "support/viewer_fixture.h"
#include "viewer/shell/test_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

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
        // The stored form has no leading zeros; such an address would silently match nothing.
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10", "--user", "192.168.001.3,00-11-22-33-44-55"}, "--user needs"},
        {{"--export", "user-hours", "--from", "2026/03/01", "--hour", "10", "--user", "192.168.1.03,00-11-22-33-44-55"}, "--user needs"},
        {{"--export", "senders", "--from", "2026/03/02", "--to", "2026/03/01"}, "--to 2026/03/01 is before --from 2026/03/02"},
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

// Cells a spreadsheet would run as formulas get the leading apostrophe, numbers never change,
// NUL bytes never reach the file; JSON writes a rounded percentage as the CSV does.
TEST(ExportFormatTest, TextCellsAreSafeInSpreadsheetsAndNumbersStayAsTheyAre)
{
    const struct {
        QVariant value;
        std::string csv;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {QStringLiteral("+1+2"), "'+1+2"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("\tcmd"), "'\tcmd"},
        {QStringLiteral("\rcmd"), "\"'\rcmd\""},
        {QStringLiteral("host=1"), "host=1"},
        {QStringLiteral("-12"), "-12"},                        // a plain number written as text
        {QStringLiteral("+3.5"), "+3.5"},
        {QString::fromUtf8("a\0b", 3), "ab"},
        {QString::fromUtf8("\0=x", 3), "'=x"},
        {QVariant(qlonglong(-5)), "-5"},
        {QVariant(-33.33), "-33.33"},
        {QVariant(), ""},
    };
    TStatisticsTable table({"cell"}, {false}, {{"cell", 20, "cell"}});
    std::string expected = "cell\r\n";
    for (const auto& c : cases) {
        table.AddRow({c.value});
        expected += c.csv + "\r\n";
    }
    std::ostringstream csv;
    WriteCsv(table, csv);
    EXPECT_EQ(csv.str(), expected);
    EXPECT_EQ(csv.str().find('\0'), std::string::npos);

    TStatisticsTable percent({"percent"}, {true}, {{"percent", 10, "%", TColumnFormat::TwoDecimals}});
    percent.AddRow({QVariant(33.33)});
    percent.AddRow({QVariant(50.0)});
    std::ostringstream percentCsv, percentJson;
    WriteCsv(percent, percentCsv);
    WriteJson(percent, percentJson);
    EXPECT_EQ(percentCsv.str(), "%\r\n33.33\r\n50\r\n");
    EXPECT_EQ(percentJson.str(), "[\n {\"percent\": 33.33},\n {\"percent\": 50}\n]\n");
}

TEST(ExportFormatTest, XlsxCellsOverTheLimitAreCutWithAMark)
{
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");   // one character, two UTF-16 units
    const struct {
        const char* name;
        QString text;
        qsizetype size;   // in UTF-16 units
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("host"), 4, false},
        {"at the limit", QString(kXlsxCellLimit, QLatin1Char('x')), kXlsxCellLimit, false},
        {"one over", QString(kXlsxCellLimit + 1, QLatin1Char('x')), kXlsxCellLimit, true},
        {"a pair across the cut", QString(kXlsxCellLimit - kXlsxCutMark.size() - 1, QLatin1Char('x')) + pair + QString(kXlsxCutMark.size(), QLatin1Char('y')),
         kXlsxCellLimit - 1, true},
        {"NUL bytes", QString::fromUtf8("a\0b", 3), 2, false},
    };
    for (const auto& c : cases) {
        const QString cell = XlsxCellText(c.text);
        EXPECT_EQ(cell.size(), c.size) << c.name;
        EXPECT_EQ(cell.endsWith(kXlsxCutMark), c.cut) << c.name;
        EXPECT_FALSE(cell.contains(QChar(u'\0'))) << c.name;
        EXPECT_FALSE(cell.isEmpty() || cell.back().isHighSurrogate()) << c.name;
    }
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


// A database named with a secret is refused, and the line names it with the secret replaced, in
// a view's export and in a report's (drawn on the offscreen platform).
TEST_F(TrafviewExportTest, SecretsOfADatabaseNameAreNeverPrinted)
{
    for (const TSecretUri& secret : SecretUris()) {
        for (const std::vector<std::string>& view :
             {std::vector<std::string>{"--export", "service-names"},
              std::vector<std::string>{"--export", "service-report", "--from", "2026/03/01", "--format", "pdf"}}) {
            std::vector<std::string> arguments = view;
            arguments.insert(arguments.end(), {"--db", secret.Uri});
            const TOutcome refused = Trafview(arguments);
            EXPECT_EQ(refused.Status, 1) << secret.Uri << " " << view[1] << "\n" << refused.Errors;
            EXPECT_EQ(SecretIn(refused.Errors + refused.Output), "") << refused.Errors;
            EXPECT_NE(refused.Errors.find(secret.Printable), std::string::npos) << refused.Errors;
        }
    }
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// --out never names the database or a file beside it that SQLite or the collector uses, under any
// name: each is refused with status 2 and every file keeps its bytes. Other targets are written
// beside and renamed into place: through a link the linked file is replaced and the link stays.
TEST_F(TrafviewExportTest, ExportTargetsThatAreTheDatabaseAreRefused)
{
    namespace fs = std::filesystem;
    {
        TTrafficStore collector(fixture.Path());   // the -wal and -shm of a collector that stopped
        ASSERT_TRUE(collector.Open().Ok);
    }
    const std::string database = fixture.Path();
    std::ofstream(database + "-journal") << "";   // empty: not a journal that needs rolling back
    std::ofstream(database + ".lock") << "1\n";
    const std::string folder = fixture.Folder().Path().string();
    fs::create_symlink(database, folder + "/symlink.csv");
    fs::create_hard_link(database, folder + "/hardlink.csv");
    fs::create_symlink(database + "-wal", folder + "/wal-link.csv");
    fs::create_symlink("traffic.sqlite-journal", folder + "/relative-link.csv");
    fs::create_directory(folder + "/sub");
    const struct {
        std::string out;
        const char* says;
    } cases[] = {
        {database, "is the database"},
        {database + "-wal", "is the database's wal file"},
        {database + "-shm", "is the database's shm file"},
        {database + "-journal", "is the database's journal file"},
        {database + ".lock", "is the database's lock file"},
        {folder + "/sub/../traffic.sqlite", "is the database"},
        {folder + "/symlink.csv", "is the database"},
        {folder + "/hardlink.csv", "is the database"},
        {folder + "/wal-link.csv", "is the database's wal file"},
        {folder + "/relative-link.csv", "is the database's journal file"},
    };
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) before[entry.path().string()] = Bytes(entry.path().string());
    for (const auto& c : cases) {
        for (const char* format : {"csv", "json"}) {
            const TOutcome outcome = Trafview({"--export", "service-names", "--format", format, "--out", c.out, "--db", database});
            EXPECT_EQ(outcome.Status, 2) << c.out << " " << format << "\n" << outcome.Errors;
            EXPECT_NE(outcome.Errors.find(c.says), std::string::npos) << c.out << ": " << outcome.Errors;
            EXPECT_EQ(std::count(outcome.Errors.begin(), outcome.Errors.end(), '\n'), 1) << outcome.Errors;
        }
    }
    for (const auto& [path, bytes] : before) EXPECT_EQ(Bytes(path), bytes) << path;

    // A link to another file: that file gets the export, the link stays, nothing else is left.
    std::ofstream(folder + "/sub/old.csv") << "old";
    fs::create_symlink(folder + "/sub/old.csv", folder + "/sub/link.csv");
    const TOutcome linked = Trafview({"--export", "service-names", "--out", folder + "/sub/link.csv", "--db", database});
    EXPECT_EQ(linked.Status, 0) << linked.Errors;
    EXPECT_TRUE(fs::is_symlink(folder + "/sub/link.csv"));
    EXPECT_EQ(Bytes(folder + "/sub/old.csv").rfind("Port,", 0), 0u) << Bytes(folder + "/sub/old.csv");
    EXPECT_EQ(Entries(folder + "/sub"), (std::set<std::string>{"link.csv", "old.csv"}));
}

// A write that fails part-way (here past the file size limit, as a full disk would) leaves the
// old file whole and nothing beside it.
TEST_F(TrafviewExportTest, AFailedWriteLeavesTheOldFileAndNoHalfFile)
{
    std::string values;
    for (int port = 1; port <= 30'000; ++port)
        values += std::string(values.empty() ? "" : ",") + "('" + std::to_string(port) + "','service-" + std::to_string(port) + "')";
    fixture.ReplaceServices(values);
    const std::string folder = fixture.Folder().Path().string() + "/out";
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/services.csv") << "old";
    // Past 200 blocks a write fails with EFBIG instead of ending the program.
    TChildProcess program("/bin/sh",
                          {"-c", "trap '' XFSZ && ulimit -f 200 && exec \"$0\" \"$@\"", TRAFVIEW_PROGRAM, "--export",
                           "service-names", "--db", fixture.Path(), "--out", folder + "/services.csv"});
    EXPECT_EQ(program.Wait(std::chrono::seconds(60)), 1) << program.Errors();
    EXPECT_NE(program.Errors().find("cannot write " + folder + "/services.csv: File too large"), std::string::npos)
        << program.Errors();
    EXPECT_EQ(Bytes(folder + "/services.csv"), "old");
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"services.csv"}));
}

// A member of the database's group reads it with trafview, whatever the collector's state, without
// write permission on the folder, and leaves nothing beside it; where reading is impossible the
// one line names the file and the reason.
TEST_F(TrafviewExportTest, ReadersInTheDatabasesGroupAtAnyTime)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0) GTEST_SKIP() << "reading as a member of another group needs root";
    constexpr gid_t kGroup = 4242;       // the database's group, which the reader is in
    constexpr uid_t kCollector = 4343;   // owns the files, as the service's user does
    const fs::path top = fixture.Folder().Path();
    fs::permissions(top, fs::perms(0755));
    const std::string fifteen = "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
                                "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
    const std::string row = "insert into ov_traffic values ('2026/12/10','192.168.1.5','8.8.8.8','6','80',100,1,0,0,"
                            "'10:00:00','10:00:00','1','00-11-22-33-44-55','00-00-00-00-00-01','out')";
    // The files a collector makes, in WAL mode, as the service's user and group.
    const auto makeDatabase = [&](const fs::path& path, bool walMode) {
        {
            TRawConnection raw(path.string());
            EXPECT_EQ(raw.Exec("create table ov_traffic (" + fifteen + "); create table ov_localip (u_lid integer primary key, "
                               "u_lip, u_lmac, u_lhost default ''); create table ov_service (u_service, u_sname); " + row),
                      "");
            if (walMode) {
                EXPECT_EQ(raw.Exec("pragma journal_mode=wal"), "");
            }
        }
        EXPECT_EQ(chown(path.c_str(), kCollector, kGroup), 0);
        EXPECT_EQ(chmod(path.c_str(), 0640), 0);
    };
    const auto own = [&](const fs::path& path, mode_t mode) {
        if (!fs::exists(path)) return;
        EXPECT_EQ(chown(path.c_str(), kCollector, kGroup), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
    };
    std::unique_ptr<TRawConnection> running;   // a collector's connection kept open: -wal and -shm in use
    const struct {
        const char* name;
        mode_t folderMode;
        std::function<void(const fs::path&)> state;
        const char* rows;    // the traffic total the export shows, or nullptr when it fails
        std::string says;    // part of the one line of a failure
    } cases[] = {
        {"collector running", 0750,
         [&](const fs::path& path) {
             makeDatabase(path, true);
             running = std::make_unique<TRawConnection>(path.string());
             EXPECT_EQ(running->Exec("pragma wal_autocheckpoint=0; " + row), "");
             own(path.string() + "-wal", 0640);
             own(path.string() + "-shm", 0640);
         },
         "200", ""},
        {"collector stopped", 0750,
         [&](const fs::path& path) {
             makeDatabase(path, true);
             TStoreOptions options;
             TTrafficStore collector(path.string(), options);
             EXPECT_TRUE(collector.Open().Ok);
         },
         "100", ""},
        {"collector killed", 0750,
         [&](const fs::path& path) {
             makeDatabase(path, true);
             const fs::path live = path.string() + ".live";
             fs::copy_file(path, live);
             TRawConnection writer(live.string());
             EXPECT_EQ(writer.Exec("pragma wal_autocheckpoint=0; " + row), "");
             // The three files as a kill leaves them: a log with rows, no process holding them.
             for (const char* suffix : {"", "-wal", "-shm"}) {
                 fs::copy_file(live.string() + suffix, path.string() + suffix, fs::copy_options::overwrite_existing);
                 own(path.string() + suffix, 0640);
             }
         },
         "200", ""},
        {"stopped by a program that removes the log", 0750, [&](const fs::path& path) { makeDatabase(path, true); }, "100", ""},
        {"a shared folder the reader may write", 0770, [&](const fs::path& path) { makeDatabase(path, true); }, "100", ""},
        {"a log with rows but no -shm, shared folder", 0770,
         [&](const fs::path& path) {
             makeDatabase(path, true);
             const fs::path live = path.string() + ".live";
             fs::copy_file(path, live);
             TRawConnection writer(live.string());
             EXPECT_EQ(writer.Exec("pragma wal_autocheckpoint=0; " + row), "");
             fs::copy_file(live.string() + "-wal", path.string() + "-wal");
             own(path.string() + "-wal", 0640);
         },
         nullptr, "holds changes but"},
        {"not readable by the group", 0750,
         [&](const fs::path& path) {
             makeDatabase(path, true);
             own(path, 0600);
         },
         nullptr, "Permission denied"},
        {"a hot journal", 0750,
         [&](const fs::path& path) {
             makeDatabase(path, false);
             const fs::path live = path.string() + ".live";
             fs::copy_file(path, live);
             TRawConnection writer(live.string());
             // A transaction that has spilled to the file when its writer dies.
             EXPECT_EQ(writer.Exec("pragma cache_size=1; begin; create table filler (x); "
                                   "insert into filler select randomblob(1000) from (with recursive n(i) as "
                                   "(select 1 union all select i + 1 from n where i < 200) select i from n)"),
                       "");
             ASSERT_TRUE(fs::exists(live.string() + "-journal"));
             fs::copy_file(live, path, fs::copy_options::overwrite_existing);
             fs::copy_file(live.string() + "-journal", path.string() + "-journal");
             own(path, 0640);
             own(path.string() + "-journal", 0640);
             EXPECT_EQ(writer.Exec("rollback"), "");
         },
         nullptr, "-journal is a hot journal"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const fs::path folder = top / ("case" + std::to_string(++number));
        fs::create_directory(folder);
        const fs::path path = folder / "ovethpacket.sqlite";
        c.state(path);
        fs::remove(path.string() + ".live");
        fs::remove(path.string() + ".live-wal");
        fs::remove(path.string() + ".live-shm");
        fs::remove(path.string() + ".live-journal");
        ASSERT_EQ(chown(folder.c_str(), kCollector, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const std::set<std::string> entries = Entries(folder);
        const std::string bytes = Bytes(path.string());

        TChildProcess reader("/usr/bin/setpriv",
                             {"--reuid=65534", "--regid=" + std::to_string(kGroup), "--clear-groups", TRAFVIEW_PROGRAM,
                              "--export", "top-users", "--from", "2026/12/10", "--db", path.string()},
                             {"QT_QPA_PLATFORM=offscreen"});
        const std::optional<int> status = reader.Wait(std::chrono::seconds(60));
        if (c.rows != nullptr) {
            EXPECT_EQ(status, 0) << c.name << "\n" << reader.Errors();
            EXPECT_NE(reader.Output().find("192.168.1.5,00-11-22-33-44-55,," + std::string(c.rows) + ","),
                      std::string::npos)
                << c.name << ": " << reader.Output();
        } else {
            EXPECT_EQ(status, 1) << c.name << "\n" << reader.Output();
            EXPECT_NE(reader.Errors().find(path.string()), std::string::npos) << c.name << ": " << reader.Errors();
            EXPECT_NE(reader.Errors().find(c.says), std::string::npos) << c.name << ": " << reader.Errors();
            EXPECT_EQ(std::count(reader.Errors().begin(), reader.Errors().end(), '\n'), 1) << reader.Errors();
        }
        EXPECT_EQ(Entries(folder), entries) << c.name << ": the reader left files beside the database";
        EXPECT_EQ(Bytes(path.string()), bytes) << c.name;
        running.reset();
    }
}
}
