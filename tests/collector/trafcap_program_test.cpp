// The trafcap program: its command line and exit codes, a replay killed part-way, and headless
// collection inside test network namespaces.
#include "storage/collector_lock.h"
#include "common/easy_reg.h"
#include "support/capture_file_writer.h"
#include "support/child_process.h"
#include "support/frame_builder.h"
#include "support/netns_test.h"
#include "support/raw_connection.h"
#include "support/secret_uris.h"
#include "support/stream_capture.h"
#include "support/temp_folder.h"
#include "support/traffic_stream.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kProgram = TRAFCAP_PROGRAM;

TEST(TrafcapProgram, CommandLineExitCodes)
{
    TTempFolder folder;
    capfile::WriteFile(folder.File("text.pcap"), frames::Text("not a capture file"));
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output;   // expected in stdout (status 0) or stderr
    } cases[] = {
        {{"--help"}, 0, "Usage:"},
        // --key-budget applies to a replay too.
        {{"--help"}, 0, "trafcap --read CAPTURE [--append] [--lookups] [--ipv4-only] [--key-budget N] "},
        {{"--help"}, 0, "or\nheadless collection that ended with traffic rows not written"},
        {{"--version"}, 0, "trafcap 1.0"},
        {{"--lang", "en", "--help"}, 0, "--lang en|zh_TW"},
        {{"--help", "--lang=zh_TW"}, 0, "Usage:"},
        {{"--lang", "de", "--help"}, 2, "trafcap: --lang needs en or zh_TW"},
        {{"--headless", "--lang"}, 2, "trafcap: --lang needs en or zh_TW"},
        {{"--bogus"}, 2, "trafcap: unknown argument: --bogus"},
        {{"--read"}, 2, "trafcap: --read needs a value"},
        {{"--read", "x.pcap", "--headless"}, 2, "cannot be combined"},
        {{"--build-summaries", "--summary-step", "none"}, 2, "trafcap: --summary-step needs a whole number"},
        {{"--build-summaries", "--db", folder.File("absent.sqlite"), "--settings", folder.File("s")},
         1, "trafcap: Traffic database not found: " + folder.File("absent.sqlite")},
        {{"--read", folder.File("absent.pcap"), "--db", folder.File("t.sqlite"), "--prefixes", folder.File("p.txt"),
          "--settings", folder.File("s")},
         1, "trafcap: Cannot read capture file"},
        {{"--read", folder.File("text.pcap"), "--db", folder.File("t.sqlite"), "--prefixes", folder.File("p.txt"),
          "--settings", folder.File("s")},
         1, "trafcap: Cannot read capture file"},
        {{"--headless", "--interface", "no-such-interface", "--db", folder.File("t.sqlite"), "--prefixes", folder.File("p.txt"),
          "--settings", folder.File("s")},
         1, "unknown interface no-such-interface"},
    };
    for (const auto& c : cases) {
        TChildProcess program(kProgram, c.arguments);
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.Wait(30s), c.status) << c.arguments.front() << "\n" << program.Errors();
        const std::string& text = c.status == 0 ? program.Output() : program.Errors();
        EXPECT_NE(text.find(c.output), std::string::npos) << c.arguments.front() << ": " << text;
        // One line saying what is wrong; usage errors add a pointer to --help.
        if (c.status != 0) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.status == 2 ? 2 : 1) << text;
            EXPECT_EQ(program.Output(), "");
        }
    }
}

// A database named with a password (or another secret) is refused by every mode, from --db and
// from the setting dburl, and no line names it but with the secret replaced.
TEST(TrafcapProgram, SecretsOfADatabaseNameAreNeverPrinted)
{
    TTempFolder folder;
    const std::string capture = WriteCapture(folder, 1, 10);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    for (const TSecretUri& secret : SecretUris()) {
        SCOPED_TRACE(secret.Uri);
        const std::string settings = folder.File("dburl");
        TEasyReg(settings).WriteRegString("dburl", secret.Uri);
        const std::vector<std::vector<std::string>> runs{
            {"--read", capture, "--db", secret.Uri, "--prefixes", folder.File("p.txt"), "--settings", folder.File("s")},
            {"--headless", "--interface", "lo", "--db", secret.Uri, "--prefixes", folder.File("p.txt"), "--settings", folder.File("s")},
            {"--headless", "--interface", "lo", "--prefixes", folder.File("p.txt"), "--settings", settings},
            {"--build-summaries", "--db", secret.Uri, "--settings", folder.File("s")},
        };
        for (const std::vector<std::string>& arguments : runs) {
            TChildProcess program(kProgram, arguments);
            EXPECT_EQ(program.Wait(30s), 1) << arguments.front() << "\n" << program.Errors();
            EXPECT_EQ(SecretIn(program.Errors() + program.Output()), "") << arguments.front() << ": " << program.Errors();
            EXPECT_NE(program.Errors().find(secret.Printable), std::string::npos) << arguments.front() << ": " << program.Errors();
        }
    }
}

// A damaged capture: what was read before the damage is stored, and the exit status says the
// file was not read whole.
TEST(TrafcapProgram, DamagedCaptureKeepsWhatWasReadAndFails)
{
    using namespace frames;
    TTempFolder folder;
    std::vector<capfile::Record> records;
    for (uint32_t i = 0; i < 3; ++i)
        records.push_back({1'700'000'000 + 70 * i, 0, 0,
                           Ipv4Datagram({{10, 1, 0, 5}, {8, 8, 8, 8}, 17}, UdpDatagram(40000, static_cast<uint16_t>(100 + i)))});
    std::vector<uint8_t> bytes = capfile::PcapngBytes(records, 101);
    bytes.resize(bytes.size() - 6);
    capfile::WriteFile(folder.File("cut.pcapng"), bytes);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    TChildProcess program(kProgram,
                          {"--read", folder.File("cut.pcapng"), "--db", folder.File("t.sqlite"), "--prefixes",
                           folder.File("p.txt"), "--settings", folder.File("s")},
                          {"TRAFCAP_TEST_NO_LOOKUPS=1"});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(30s), 1) << program.Errors();
    EXPECT_EQ(program.Output(), "Read 2 packets, wrote 2 records in 2 flushes\n");
    EXPECT_NE(program.Errors().find("trafcap: Cannot read capture file \"" + folder.File("cut.pcapng") +
                                    "\": Read Error: truncated file: it ends inside a block at byte "),
              std::string::npos)
        << program.Errors();
    TRawConnection raw(folder.File("t.sqlite"));
    EXPECT_EQ(raw.Rows("select u_service, u_sendlen from ov_traffic order by rowid"), (TTextRows{{"100", "28"}, {"101", "28"}}));
}

std::vector<std::size_t> FlushSizes(const std::string& errors)
{
    std::vector<std::size_t> sizes;
    const std::regex line("Flush written: ([0-9]+) rows");
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line); it != std::sregex_iterator(); ++it)
        sizes.push_back(std::stoul((*it)[1]));
    return sizes;
}

// Killed part-way, a replay leaves a sound file holding whole flushes: its rows are exactly the
// first flushes of a complete run.
TEST(TrafcapProgram, KilledReplayLeavesOnlyWholeFlushes)
{
    TTempFolder folder;
    const std::string capture = WriteCapture(folder, 120, 600);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    const auto run = [&](const std::string& database) {
        return std::vector<std::string>{"--read", capture, "--db", database, "--prefixes", folder.File("p.txt"),
                                        "--settings", folder.File("s")};
    };

    TChildProcess complete(kProgram, run(folder.File("complete.sqlite")));
    ASSERT_EQ(complete.Wait(120s), 0) << complete.Errors();
    const std::vector<std::size_t> sizes = FlushSizes(complete.Errors());
    ASSERT_GT(sizes.size(), 100u);
    EXPECT_NE(complete.Output().find("in " + std::to_string(sizes.size()) + " flushes"), std::string::npos) << complete.Output();

    TChildProcess killed(kProgram, run(folder.File("killed.sqlite")));
    ASSERT_TRUE(killed.WaitForError("Flush written", 60s));
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(30s), 128 + SIGKILL);

    TRawConnection raw(folder.File("killed.sqlite"));
    EXPECT_EQ(raw.Scalar("pragma integrity_check"), "ok");
    const TTextRows rows = raw.Rows("select * from ov_traffic order by rowid");
    TRawConnection reference(folder.File("complete.sqlite"));
    const TTextRows all = reference.Rows("select * from ov_traffic order by rowid");
    std::size_t boundary = 0;
    std::size_t flushes = 0;
    while (boundary < rows.size() && flushes < sizes.size()) boundary += sizes[flushes++];
    EXPECT_EQ(boundary, rows.size()) << "the rows end inside a flush";
    ASSERT_LE(rows.size(), all.size());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.begin()));
    std::cout << "killed after " << flushes << " of " << sizes.size() << " flushes\n";
}

// The number in "Read N packets" or "wrote N records" of the summary line.
uint64_t SummaryNumber(const std::string& output, const std::string& pattern)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(pattern))) return UINT64_MAX;
    return std::stoull(match[1]);
}

// A replay whose writer is held back by a lock on the database, so that a signal finds it part-way:
// the capture is larger than the reader may queue ahead of the accounting, which the full backlog
// of the locked writer holds back, so the reading cannot have ended before the signal.
struct LockedReplay {
    TTempFolder folder;
    std::string capture;
    uint64_t capturedFrames = 0;

    LockedReplay() : capture(WriteCapture(folder, 300, 600)), capturedFrames(300 * 600)
    {
        std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    }
    // A database with its tables, made by replaying a capture without packets.
    std::string Database(const std::string& name)
    {
        const std::string empty = folder.File("empty.pcap");
        capfile::WriteFile(empty, capfile::PcapHeader());
        const std::string database = folder.File(name);
        TChildProcess create(kProgram, {"--read", empty, "--db", database, "--prefixes", folder.File("p.txt"),
                                        "--settings", folder.File("s")});
        EXPECT_EQ(create.Wait(30s), 0) << create.Errors();
        return database;
    }
    std::vector<std::string> Arguments(const std::string& database) const
    {
        return {"--read", capture, "--db", database, "--prefixes", folder.File("p.txt"), "--settings", folder.File("s")};
    }
};

// SIGINT or SIGTERM during a replay stops the reading, writes what was read as one more flush,
// says so in the summary and ends with the signal's status (130, 143).
TEST(TrafcapProgram, ReplayStopsOnASignalAndWritesWhatItRead)
{
    LockedReplay replay;
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string database = replay.Database("signal" + std::to_string(signal) + ".sqlite");
        TRawConnection blocker(database);
        blocker.WaitForLocks(5000);
        ASSERT_EQ(blocker.Exec("begin immediate"), "");
        TChildProcess program(kProgram, replay.Arguments(database));
        ASSERT_TRUE(program.WaitForError("failed, retrying", 60s)) << program.Errors();
        program.Signal(signal);
        // It stops reading, then waits for the writer.
        ASSERT_TRUE(program.WaitForError("Stopping: the rest of the capture is not read", 60s)) << program.Errors();
        ASSERT_EQ(blocker.Exec("commit"), "");
        ASSERT_EQ(program.Wait(60s), 128 + signal) << program.Errors();

        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_NE(program.Output().find("(interrupted by " + name + ")"), std::string::npos) << program.Output();
        const uint64_t read = SummaryNumber(program.Output(), "Read ([0-9]+) packets");
        const uint64_t written = SummaryNumber(program.Output(), "wrote ([0-9]+) records");
        EXPECT_LT(read, replay.capturedFrames);
        EXPECT_GT(written, 0u);
        EXPECT_EQ(blocker.Scalar("select count(*) from ov_traffic"), std::to_string(written));
        EXPECT_EQ(blocker.Scalar("select sum(u_sendpacket) from ov_traffic"), std::to_string(read));
    }
}

// A second signal ends the replay at once, without waiting out the writer's patience (a minute).
TEST(TrafcapProgram, ASecondSignalEndsAReplayAtOnce)
{
    LockedReplay replay;
    const std::string database = replay.Database("second.sqlite");
    TRawConnection blocker(database);
    blocker.WaitForLocks(5000);
    ASSERT_EQ(blocker.Exec("begin immediate"), "");
    TChildProcess program(kProgram, replay.Arguments(database));
    ASSERT_TRUE(program.WaitForError("failed, retrying", 60s)) << program.Errors();
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForError("Stopping: the rest of the capture is not read", 60s)) << program.Errors();
    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(20s), 128 + SIGINT) << program.Errors();
    ASSERT_EQ(blocker.Exec("commit"), "");
    EXPECT_EQ(blocker.Scalar("pragma integrity_check"), "ok");
}

// The bytes of a file, or nothing when there is none.
std::optional<std::string> FileBytes(const std::filesystem::path& path)
{
    if (std::filesystem::is_directory(path)) return "<folder>";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A database the collector cannot use ends a replay, and headless collection, before any packet
// is read, and a build of the summaries before anything is done: exit 1, one line naming the file
// and the reason, and the folder left as it was. (The build refuses a missing file as such.)
TEST(TrafcapProgram, UnusableDatabasesFailAtOnce)
{
    TTempFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    const std::string capture = WriteCapture(folder, 2, 60);
    std::filesystem::create_directory(folder.Path() / "locked");     // read-only for the unprivileged run
    std::filesystem::create_directory(folder.Path() / "settings");   // headless may create its key inside
    std::ofstream(folder.File("prefixes.txt")) << "10.0.0.0\n";
    const std::string nobody = "65534";
    const auto sqlite = [](const std::string& path, const std::string& sql) {
        TRawConnection raw(path);
        EXPECT_EQ(raw.Exec(sql), "") << sql;
    };
    const std::string fifteen = "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
                                "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
    const struct {
        std::string name;                             // the database, relative to the folder
        std::function<void(const std::string&)> make; // puts it in place (null: nothing there)
        std::string reason;                           // expected in the line
        bool unprivileged;                            // run as nobody, so that file modes apply
    } cases[] = {
        {"absent/traffic.sqlite", nullptr, "the folder " + folder.File("absent") + " does not exist", false},
        {"text.sqlite", [](const std::string& path) { std::ofstream(path) << "not a database\n"; }, "file is not a database", false},
        {"\xff\xfe.sqlite", nullptr, "not valid UTF-8", false},
        {"folder.sqlite", [](const std::string& path) { std::filesystem::create_directory(path); }, "it is a folder", false},
        {"u_dir_first.sqlite",
         [&](const std::string& path) {
             sqlite(path, "create table ov_traffic (u_dir, u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, "
                          "u_sendpacket, u_reclen, u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost)");
         },
         "ov_traffic has the columns (u_dir, u_date,", false},
        {"three_columns.sqlite", [&](const std::string& path) { sqlite(path, "create table ov_traffic (a, b, c)"); },
         "ov_traffic has the columns (a, b, c) instead of (" + fifteen + ")", false},
        {"sixteen_columns.sqlite", [&](const std::string& path) { sqlite(path, "create table ov_traffic (" + fifteen + ", extra)"); },
         "ov_traffic has the columns", false},
        {"localip.sqlite", [&](const std::string& path) { sqlite(path, "create table ov_localip (u_lid, u_lip, u_lmac)"); },
         "ov_localip has no column u_lhost", false},
        {"readonly.sqlite",
         [&](const std::string& path) {
             sqlite(path, "create table ov_traffic (" + fifteen + ")");
             std::filesystem::permissions(path, std::filesystem::perms(0444));
         },
         "readonly database", true},
        {"locked/traffic.sqlite",
         [&](const std::string& path) {
             sqlite(path, "create table ov_traffic (" + fifteen + ")");
             EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         "readonly database", true},
    };
    for (const auto& c : cases) {
        const std::string database = folder.File(c.name);
        if (c.make) c.make(database);
        const std::filesystem::path parent = std::filesystem::path(database).parent_path();
        const auto entries = [&] {
            return std::pair{FolderEntries(folder.Path()),
                             std::filesystem::is_directory(parent) ? FolderEntries(parent) : std::set<std::string>{}};
        };
        const auto before = entries();
        const std::optional<std::string> bytes = FileBytes(database);
        std::vector<std::vector<std::string>> runs{{"--read", capture}, {"--build-summaries"}};
        if (!c.unprivileged) runs.push_back({"--headless", "--interface", "lo", "--no-lookups"});
        for (std::vector<std::string> arguments : runs) {
            std::string reason = arguments.front() == "--build-summaries" && !c.make ? "Traffic database not found" : c.reason;
            // A collector takes the file's lock before its first change; the summaries' build,
            // which works beside a collector, takes none and meets the read-only file itself.
            if (c.unprivileged && arguments.front() != "--build-summaries")
                reason = "its lock file " + database + ".lock cannot be opened (Permission denied)";
            arguments.insert(arguments.end(), {"--db", database, "--prefixes", folder.File("prefixes.txt"), "--settings",
                                               folder.File("settings")});
            if (c.unprivileged)
                arguments.insert(arguments.begin(), {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", kProgram});
            TChildProcess program(c.unprivileged ? "/usr/bin/setpriv" : kProgram, arguments);
            const std::string mode = c.name + " " + arguments[c.unprivileged ? 4 : 0];
            EXPECT_EQ(program.Wait(30s), 1) << mode << "\n" << program.Errors();
            const std::string& errors = program.Errors();
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << mode << ": " << errors;
            // (A name that is not UTF-8 is shown with replacement characters in the headless log.)
            if (c.reason != "not valid UTF-8") {
                EXPECT_NE(errors.find(database), std::string::npos) << mode << ": " << errors;
            }
            EXPECT_NE(errors.find(reason), std::string::npos) << mode << ": " << errors;
            EXPECT_EQ(program.Output(), "") << mode;
            EXPECT_EQ(FileBytes(database), bytes) << mode;
            EXPECT_EQ(entries(), before) << mode;
        }
    }
}

// A settings file that exists but cannot be read, or a prefix file that cannot be read, ends
// the run with its reason instead of going on with the working directory or an empty list; a
// replay never creates the settings file.
TEST(TrafcapProgram, UnreadableSettingsAndPrefixFilesEndTheRun)
{
    TTempFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    const std::string capture = WriteCapture(folder, 1, 60);
    const auto keyFile = [&](const std::string& settings) {
        return folder.Path() / settings / "Software" / "Orvane" / "kestrompro" / "1.0.ini";
    };
    const auto makeKey = [&](const std::string& settings, const std::function<void(const std::filesystem::path&)>& make) {
        std::filesystem::create_directories(keyFile(settings).parent_path());
        make(keyFile(settings));
    };
    makeKey("folder", [](const auto& key) { std::filesystem::create_directory(key); });
    makeKey("binary", [](const auto& key) { std::ofstream(key) << std::string("apppath=/srv/\0\x01\x02", 16); });
    makeKey("closed", [](const auto& key) {
        std::ofstream(key) << "apppath=/srv/\n";
        std::filesystem::permissions(key, std::filesystem::perms::none);
    });
    std::filesystem::create_directory(folder.Path() / "prefixes.txt");   // a folder where the prefix file should be
    const struct {
        std::string settings, prefixes;
        std::string reason;
        bool unprivileged;
    } cases[] = {
        {"folder", "none.txt", "settings file " + keyFile("folder").string() + " cannot be read: it is a folder", false},
        {"binary", "none.txt", "cannot be read: it is not text", false},
        {"closed", "none.txt", "cannot be read: Permission denied", true},
        {"fresh", "prefixes.txt", "cannot read the local prefix file " + folder.File("prefixes.txt"), false},
        // Without the file every row would be stored as "in": refused, not taken as an empty list.
        {"unused", "none.txt", "the local prefix file " + folder.File("none.txt") + " does not exist", false},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> runs{{"--read", capture}};
        if (!c.unprivileged) runs.push_back({"--headless", "--interface", "lo", "--no-lookups"});
        for (std::vector<std::string> arguments : runs) {
            arguments.insert(arguments.end(), {"--db", folder.File("traffic.sqlite"), "--prefixes", folder.File(c.prefixes),
                                               "--settings", folder.File(c.settings)});
            if (c.unprivileged)
                arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram});
            TChildProcess program(c.unprivileged ? "/usr/bin/setpriv" : kProgram, arguments);
            const std::string mode = c.settings + " " + arguments[c.unprivileged ? 4 : 0];
            EXPECT_EQ(program.Wait(30s), 1) << mode << "\n" << program.Errors();
            std::string errors = program.Errors();
            std::transform(errors.begin(), errors.end(), errors.begin(), [](unsigned char ch) { return std::tolower(ch); });
            std::string reason = c.reason;
            std::transform(reason.begin(), reason.end(), reason.begin(), [](unsigned char ch) { return std::tolower(ch); });
            EXPECT_NE(errors.find(reason), std::string::npos) << mode << ": " << program.Errors();
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << mode << ": " << program.Errors();
            EXPECT_FALSE(std::filesystem::exists(folder.File("traffic.sqlite"))) << mode;
            // A replay never makes the settings (the other cases' folders were made above).
            if (arguments.front() == "--read" && (c.settings == "fresh" || c.settings == "unused")) {
                EXPECT_FALSE(std::filesystem::exists(folder.Path() / c.settings)) << mode;
            }
        }
    }
}

class HeadlessTest : public netns::NetnsTest {};

// trafcap --headless on one end of the veth pair: traffic from the other end is stored with its
// direction, flushes are logged, and SIGTERM flushes the rest and ends with status 0.
TEST_F(HeadlessTest, CollectsUntilTerminated)
{
    TTempFolder folder;
    std::ofstream(folder.File("kestromip.txt")) << "10.77.1.0\n";
    const std::string database = folder.File("traffic.sqlite");
    TChildProcess program("/usr/sbin/ip",
                          {"netns", "exec", A().Namespace, kProgram, "--headless", "--interface", A().Interface, "--db",
                           database, "--prefixes", folder.File("kestromip.txt"), "--settings", folder.File("settings"),
                           "--tick-ms", "20", "--no-lookups"});
    ASSERT_TRUE(program.WaitForError("capturing on " + A().Interface, 30s)) << program.Errors();

    netns::SendUdp(B(), B().Address, 5353, A().Address, 9999, {frames::Bytes(100), frames::Bytes(200)});
    ASSERT_TRUE(program.WaitForError("flush written: ", 30s)) << program.Errors();
    ASSERT_TRUE(netns::Ping(A(), B().Address, 2));
    // Every echo and reply is written before the stop, so none can be missed by a stop that comes
    // before the capture thread delivered it.
    TRawConnection written(database);
    ASSERT_TRUE(WaitUntil([&] {
        return written.Scalar("select sum(u_sendpacket) from ov_traffic where u_type = '1' and u_service = '8'") == "4";
    }, 30s)) << program.Errors();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(60s), 0) << program.Errors();

    TRawConnection raw(database);
    EXPECT_EQ(raw.Rows("select u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_lmac, u_dir "
                       "from ov_traffic where u_type = '17' and u_service = '9999'"),
              (TTextRows{{"10.77.2.1", "10.77.1.1", "17", "9999", "384", "2", "02-00-00-77-02-01", "in"}}));
    // The echoes may straddle a flush (one every 1.22 s here): summed over flushes. (The UDP
    // datagrams above also drew port-unreachable messages, ICMP type 3.)
    EXPECT_EQ(raw.Rows("select u_localip, u_remoteip, sum(u_sendpacket), u_dir from ov_traffic "
                       "where u_type = '1' and u_service = '8' group by u_localip, u_remoteip, u_dir order by u_localip"),
              (TTextRows{{"10.77.1.1", "10.77.2.1", "2", "out"}, {"10.77.2.1", "10.77.1.1", "2", "in"}}));
    EXPECT_EQ(raw.Rows("select u_lip, u_lmac from ov_localip"), (TTextRows{{"10.77.1.1", "02-00-00-77-01-01"}}));
    EXPECT_EQ(TEasyReg(folder.Path() / "settings").ReadRegString("monitoreth").empty(), false);
}

// --raw-socket on an interface with IPv6 addresses only captures through its IPv6 address, as the
// packet driver would: the echoes of a ping over IPv6 are stored with their addresses, no hardware
// address (the raw socket has none) and their direction.
class HeadlessIpv6OnlyTest : public netns::NetnsTest {
protected:
    HeadlessIpv6OnlyTest() : netns::NetnsTest(netns::Family::Ipv6Only) {}
};

TEST_F(HeadlessIpv6OnlyTest, TheRawSocketCapturesThroughTheInterfacesIpv6Address)
{
    TTempFolder folder;
    std::ofstream(folder.File("kestromip.txt")) << A().Address << "/128\n";
    const std::string database = folder.File("traffic.sqlite");
    TChildProcess program("/usr/sbin/ip",
                          {"netns", "exec", A().Namespace, kProgram, "--headless", "--raw-socket", "--interface", A().Interface,
                           "--db", database, "--prefixes", folder.File("kestromip.txt"), "--settings", folder.File("settings"),
                           "--tick-ms", "20", "--no-lookups"});
    ASSERT_TRUE(program.WaitForError("capturing on " + A().Address + ", writing to " + database, 30s)) << program.Errors();
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    ASSERT_TRUE(program.WaitForError("flush written: ", 30s)) << program.Errors();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(60s), 0) << program.Errors();

    TRawConnection raw(database);
    // The echoes may straddle a flush: summed over flushes.
    EXPECT_EQ(raw.Rows("select u_localip, u_remoteip, u_service, sum(u_sendpacket), u_lmac, u_rhost, u_dir from ov_traffic "
                       "where u_type = '58' and u_service = '128' group by u_localip, u_remoteip, u_service, u_lmac, u_rhost, "
                       "u_dir order by u_localip"),
              (TTextRows{{A().Address, B().Address, "128", "2", "00-00-00-00-00-00", "00-00-00-00-00-00", "out"},
                         {B().Address, A().Address, "128", "2", "00-00-00-00-00-00", "00-00-00-00-00-00", "in"}}));
    EXPECT_EQ(raw.Rows("select u_lip, u_lmac from ov_localip where u_lip = '" + A().Address + "'"),
              (TTextRows{{A().Address, "00-00-00-00-00-00"}}));
}

// Without the capture privilege that is the one thing said, and nothing is left on disk.
TEST_F(HeadlessTest, WithoutCapturePrivilegeItSaysSoAndFails)
{
    TTempFolder folder;
    for (const bool rawSocket : {false, true}) {
        std::vector<std::string> arguments{"netns", "exec", A().Namespace, "setpriv", "--inh-caps=-net_raw",
                                           "--bounding-set=-net_raw", kProgram, "--headless", "--interface",
                                           A().Interface, "--db", folder.File("t.sqlite"), "--settings", folder.File("s")};
        if (rawSocket) arguments.push_back("--raw-socket");
        arguments.push_back("--no-lookups");
        TChildProcess program("/usr/sbin/ip", arguments);
        EXPECT_EQ(program.Wait(30s), 1) << program.Errors();
        EXPECT_EQ(program.Errors(), "trafcap: capture needs root or the CAP_NET_RAW capability\n");
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

// The database's write lock is held for 30 seconds while monitoring goes on: the failure is
// reported, no row is lost, and the rows land in order once the lock is gone.
TEST_F(HeadlessTest, ALockHeldForThirtySecondsLosesNoRow)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    std::ofstream(folder.File("prefixes.txt")) << "192.0.2.0\n";   // no address of the test's
    TChildProcess program("/usr/sbin/ip",
                          {"netns", "exec", A().Namespace, kProgram, "--headless", "--interface", A().Interface, "--db",
                           database, "--prefixes", folder.File("prefixes.txt"), "--settings", folder.File("settings"),
                           "--tick-ms", "20", "--no-lookups"});
    ASSERT_TRUE(program.WaitForError("capturing on", 30s)) << program.Errors();

    TRawConnection blocker(database);
    blocker.WaitForLocks(5000);
    ASSERT_EQ(blocker.Exec("begin immediate"), "");
    // One datagram a second, each from its own port: each lands in its own row.
    for (uint16_t port = 20001; port <= 20030; ++port) {
        netns::SendUdp(B(), B().Address, port, A().Address, 9999, {frames::Bytes(10)});
        std::this_thread::sleep_for(1s);
    }
    EXPECT_TRUE(program.WaitForError("database is locked", 10s)) << program.Errors();
    ASSERT_EQ(blocker.Exec("commit"), "");
    ASSERT_TRUE(program.WaitForError("flush written", 60s)) << program.Errors();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(120s), 0) << program.Errors();

    // All thirty datagrams share one key (both ports are high: the service is 9999); each flush
    // holds those of its interval, so the rows' first times rise with their order.
    const TTextRows rows = blocker.Rows("select u_firsttime, u_sendpacket from ov_traffic "
                                        "where u_type = '17' and u_service = '9999' order by rowid");
    const auto secondOfDay = [](const std::string& time) {
        return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 + std::stoi(time.substr(6, 2));
    };
    int packets = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        packets += std::stoi(rows[i][1]);
        if (i == 0) continue;
        int step = secondOfDay(rows[i][0]) - secondOfDay(rows[i - 1][0]);
        if (step < -43200) step += 86400;   // the test ran across midnight
        EXPECT_GE(step, 0) << "row " << i;
    }
    EXPECT_EQ(packets, 30);
    EXPECT_GE(rows.size(), 15u);   // about one flush per datagram, written after the lock
}

// SIGINT and SIGTERM end headless collection the same way: what the aggregator holds is written
// as one more flush, and the status is 0. A second signal during that last write (the database
// is locked here) ends it at once.
TEST_F(HeadlessTest, SignalsEndCollectionWithALastFlush)
{
    const struct {
        int signal;
        bool locked;          // the database is locked when the signal comes; a second one follows
        int status;
    } cases[] = {{SIGINT, false, 0}, {SIGTERM, false, 0}, {SIGTERM, true, 128 + SIGINT}};
    for (const auto& c : cases) {
        TTempFolder folder;
        const std::string database = folder.File("traffic.sqlite");
        std::ofstream(folder.File("prefixes.txt")) << "192.0.2.0\n";   // no address of the test's
        TChildProcess program("/usr/sbin/ip",
                              {"netns", "exec", A().Namespace, kProgram, "--headless", "--interface", A().Interface,
                               "--db", database, "--prefixes", folder.File("prefixes.txt"), "--settings",
                               folder.File("settings"), "--no-lookups"});
        ASSERT_TRUE(program.WaitForError("capturing on", 30s)) << program.Errors();
        TRawConnection blocker(database);
        if (c.locked) {
            blocker.WaitForLocks(5000);
            ASSERT_EQ(blocker.Exec("begin immediate"), "");
        }
        netns::SendUdp(B(), B().Address, 20001, A().Address, 9999, {frames::Bytes(10)});
        std::this_thread::sleep_for(300ms);   // delivered within 100 ms; the minute is far off
        program.Signal(c.signal);
        if (c.locked) {
            ASSERT_TRUE(program.WaitForError("stopping", 10s)) << program.Errors();
            std::this_thread::sleep_for(500ms);
            program.Signal(SIGINT);
        }
        ASSERT_EQ(program.Wait(30s), c.status) << c.signal << "\n" << program.Errors();
        if (c.locked) {
            ASSERT_EQ(blocker.Exec("commit"), "");
            continue;
        }
        EXPECT_EQ(blocker.Rows("select u_sendpacket from ov_traffic where u_type = '17' and u_service = '9999'"),
                  (TTextRows{{"1"}}))
            << c.signal;
        // The last flush is logged like every other one.
        const std::string afterStop = program.Errors().substr(program.Errors().find("stopping"));
        EXPECT_TRUE(std::regex_search(afterStop, std::regex("flush written: [1-9][0-9]* rows, [1-9][0-9]* packets, "
                                                            "[0-9]+ dropped by the kernel since the last flush, "
                                                            "0 malformed frames refused since the start\n")))
            << program.Errors();
    }
}

// Rows that never reached the database are not a quiet success: when the writer's backlog
// overflowed during the run (the database was locked, and each new key flushed early), SIGINT
// still ends the run after writing what is left, and the status is 1 with a last line that counts
// what was lost.
TEST_F(HeadlessTest, AStopAfterRowsWereDroppedSaysSoAndEndsWithStatusOne)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    std::ofstream(folder.File("prefixes.txt")) << "192.0.2.0\n";   // no address of the test's
    // One key is the budget: every new key flushes at once, and the backlog holds two rows.
    TChildProcess program("/usr/sbin/ip",
                          {"netns", "exec", A().Namespace, kProgram, "--headless", "--interface", A().Interface, "--db",
                           database, "--prefixes", folder.File("prefixes.txt"), "--settings", folder.File("settings"),
                           "--key-budget", "1", "--no-lookups"});
    ASSERT_TRUE(program.WaitForError("capturing on", 30s)) << program.Errors();
    TRawConnection blocker(database);
    blocker.WaitForLocks(5000);
    ASSERT_EQ(blocker.Exec("begin immediate"), "");
    for (uint16_t port = 101; port <= 106; ++port) {
        netns::SendUdp(B(), B().Address, 20001, A().Address, port, {frames::Bytes(10)});
        if (program.WaitForError("Dropped ", 200ms)) break;
    }
    ASSERT_TRUE(program.WaitForError("Dropped ", 30s)) << program.Errors();
    ASSERT_EQ(blocker.Exec("commit"), "");
    ASSERT_TRUE(program.WaitForError("flush written", 30s)) << program.Errors();
    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(60s), 1) << program.Errors();
    const std::string& log = program.Errors();
    const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex("trafcap: [1-9][0-9]* traffic rows were not written \\([1-9][0-9]* dropped "
                                                  "from a full backlog\\).*\n")))
        << log;
}

// Refusals at start leave the database byte-identical, whichever writing mode meets them: a view
// in place of ov_traffic, a replay of dates the file already holds (without --append), and a
// second collector while another one holds the file.
TEST(TrafcapProgram, StartUpRefusalsLeaveTheFileByteIdentical)
{
    TTempFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    const std::string capture = WriteCapture(folder, 2, 60);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    std::filesystem::create_directory(folder.Path() / "s");   // headless may make its settings inside
    const std::string fifteen = "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
                                "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
    const auto replay = [&](const std::string& database, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--read", capture, "--db", database, "--prefixes", folder.File("p.txt"),
                                           "--settings", folder.File("s")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    const auto headless = [&](const std::string& database) {
        return std::vector<std::string>{"--headless", "--interface", "lo", "--no-lookups", "--db", database,
                                        "--prefixes", folder.File("p.txt"), "--settings", folder.File("s")};
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* lockedAs;   // a collector at work on the file under its name plus this; none when null
        std::vector<std::string> modes;   // "read", "read-append", "headless"
        std::string says;
    } cases[] = {
        {"a view named ov_traffic",
         [&](const std::string& path) {
             TRawConnection raw(path);
             EXPECT_EQ(raw.Exec("create table t (" + fifteen + "); create view ov_traffic as select * from t"), "");
         },
         nullptr, {"read", "headless"}, "ov_traffic is a view, not a table"},
        {"dates already stored",
         [&](const std::string& path) {
             TChildProcess first(kProgram, replay(path));
             EXPECT_EQ(first.Wait(60s), 0) << first.Errors();
         },
         nullptr, {"read"}, "already holds traffic dated"},
        {"a second collector",
         [&](const std::string& path) {
             TChildProcess first(kProgram, replay(path));
             EXPECT_EQ(first.Wait(60s), 0) << first.Errors();
         },
         "", {"read-append", "headless"}, "is in use by another collector (process " + std::to_string(getpid()) + ")"},
        {"a second collector through a hard link",
         [&](const std::string& path) {
             TChildProcess first(kProgram, replay(path));
             EXPECT_EQ(first.Wait(60s), 0) << first.Errors();
             std::filesystem::create_hard_link(path, path + "-hard");
         },
         "-hard", {"read-append", "headless"}, "is in use by another collector (process " + std::to_string(getpid()) + ")"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string database = folder.File("refused" + std::to_string(++number) + ".sqlite");
        c.make(database);
        std::optional<TCollectorLock> running;
        if (c.lockedAs != nullptr) {
            ASSERT_TRUE(running.emplace().Acquire(database + c.lockedAs).Ok) << c.name;
        }
        for (const std::string& mode : c.modes) {
            const std::optional<std::string> before = FileBytes(database);
            const std::set<std::string> entries = FolderEntries(folder.Path());
            TChildProcess program(kProgram, mode == "headless" ? headless(database)
                                                               : replay(database, mode == "read-append"
                                                                                      ? std::vector<std::string>{"--append"}
                                                                                      : std::vector<std::string>{}));
            EXPECT_EQ(program.Wait(30s), 1) << c.name << " " << mode << "\n" << program.Errors();
            const std::string& errors = program.Errors();
            EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << " " << mode << ": " << errors;
            EXPECT_NE(errors.find(database), std::string::npos) << c.name << " " << mode << ": " << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << " " << mode << ": " << errors;
            EXPECT_EQ(FileBytes(database), before) << c.name << " " << mode;
            EXPECT_EQ(FolderEntries(folder.Path()), entries) << c.name << " " << mode;
        }
    }
}

// Under the service's umask (0007) the files come out as the README and the unit say: the
// database and the files beside it readable by the group, writable by the collector's user
// only; the settings' folders and file writable by that user only.
TEST(TrafcapProgram, FilesAndModesUnderTheServiceUmask)
{
    TTempFolder folder;
    std::ofstream(folder.File("kestromip.txt")) << "10.1.0.0\n";
    const std::string database = folder.File("ovethpacket.sqlite");
    TChildProcess program("/bin/sh", {"-c", "umask 0007 && exec \"$0\" \"$@\"", kProgram, "--headless", "--interface", "lo",
                                      "--no-lookups", "--db", database, "--prefixes", folder.File("kestromip.txt"),
                                      "--settings", folder.File("state")});
    ASSERT_TRUE(program.WaitForError("capturing on lo", 30s)) << program.Errors();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(60s), 0) << program.Errors();
    const std::filesystem::path key = folder.Path() / "state" / "Software" / "Orvane" / "kestrompro";
    const struct {
        std::filesystem::path path;
        std::filesystem::perms mode;
    } cases[] = {
        {database, std::filesystem::perms(0640)},
        {database + "-wal", std::filesystem::perms(0640)},
        {database + "-shm", std::filesystem::perms(0640)},
        {database + ".lock", std::filesystem::perms(0640)},
        {folder.Path() / "state" / "Software", std::filesystem::perms(0750)},
        {folder.Path() / "state" / "Software" / "Orvane", std::filesystem::perms(0750)},
        {key, std::filesystem::perms(0750)},
        {key / "1.0.ini", std::filesystem::perms(0640)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(std::filesystem::exists(c.path)) << c.path;
        EXPECT_EQ(std::filesystem::status(c.path).permissions(), c.mode) << c.path;
    }
}

// A prefix file without a network is no error, but the replay's log and its summary say that
// every record is "in".
TEST(TrafcapProgram, AnEmptyPrefixFileIsAWarning)
{
    TTempFolder folder;
    const std::string capture = WriteCapture(folder, 1, 60);
    std::ofstream(folder.File("empty.txt")) << "";
    TChildProcess program(kProgram, {"--read", capture, "--db", folder.File("t.sqlite"), "--prefixes",
                                     folder.File("empty.txt"), "--settings", folder.File("s")});
    ASSERT_EQ(program.Wait(60s), 0) << program.Errors();
    EXPECT_NE(program.Errors().find("the local prefix list names no network: every row is stored as \"in\""),
              std::string::npos)
        << program.Errors();
    EXPECT_NE(program.Output().find("; the local prefix file " + folder.File("empty.txt") +
                                    " lists no network, so every record is \"in\"\n"),
              std::string::npos)
        << program.Output();
}

} // namespace
