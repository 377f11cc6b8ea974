// Loading the port-name file: accepted and skipped lines, bad files, the lazily loaded table.
#include "capture/port_name_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Each case loads one text into a new table and looks up one port. An empty expected value means
// the line was skipped or the port has no name.
TEST(PortNameTable, LineRules)
{
    const struct {
        const char* name;
        std::string content;
        int port;
        std::string expected;
    } cases[] = {
        {"plain", "www 80/tcp\n", 80, "www"},
        {"aliases and comment", "http 8080/tcp webcache # note\n", 8080, "http"},
        {"comment line", "#web 80/tcp\n", 80, ""},
        {"four characters", "a 1/\n", 1, ""},
        {"five characters", "a 1/t\n", 1, "a"},
        {"no slash", "www 80 tcp\n", 80, ""},
        {"blank after the slash", "www/80 tcp\n", 80, ""},
        {"leading blank", " www 80/tcp\n", 80, ""},
        {"tab is not a blank", "www\t80/tcp\n", 80, ""},
        {"port 9999", "edge 9999/tcp\n", 9999, "edge"},
        {"negative", "neg -5/tcp\n", 5, ""},
        {"blanks around the port", "ws   22  /tcp\n", 22, "ws"},
        {"hex port", "hex $50/tcp\n", 80, "hex"},
        {"later line wins", "ftp 21/tcp\nfsp 21/udp\n", 21, "fsp"},
        {"crlf lines", "www 80/tcp\r\nalt 81/tcp\r\n", 81, "alt"},
        {"no final newline", "www 80/tcp", 80, "www"},
        {"binary bytes in the name", std::string("w\x01w 80/tcp\n"), 80, std::string("w\x01w")},
        {"very long line", std::string(100000, 'x') + " 80/tcp\n", 80, std::string(100000, 'x')},
    };
    for (const auto& c : cases) {
        TPortNameTable table;
        table.LoadFromText(c.content);
        // Every text load sets the limit to kSize, even when no line is accepted, as in the
        // comment-line case.
        EXPECT_EQ(table.Limit(), TPortNameTable::kSize) << c.name;
        EXPECT_EQ(table.NameOf(c.port), c.expected) << c.name;
    }
}

// The table can be queried before it is loaded. Lookups then return empty.
TEST(PortNameTable, OutOfRangeLookupsAreEmpty)
{
    TPortNameTable table;
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_EQ(table.NameOf(80), "");
    table.LoadFromText("www 80/tcp\n");
    // Port 9999 resolves in LineRules, while 0, 10000 and anything outside that range give an
    // empty name rather than failing.
    for (const int port : {-1, 0, 10000, 65535, 1 << 30}) EXPECT_EQ(table.NameOf(port), "") << port;
}

TEST(PortNameTable, Files)
{
    // A folder named after the process id keeps parallel test runs apart.
    const auto folder = std::filesystem::temp_directory_path() / ("ports-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& content) {
        // Binary mode writes the bytes unchanged, including NUL and 0xFF.
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };

    TPortNameTable missing;
    missing.LoadFromFile(folder / "absent.txt");
    // Unlike a text load, a missing or empty file leaves the limit at 0.
    EXPECT_EQ(missing.Limit(), 0);

    TPortNameTable empty;
    empty.LoadFromFile(write("empty.txt", ""));
    EXPECT_EQ(empty.Limit(), 0);

    TPortNameTable directory;   // exists but cannot be read as a file: no lines
    directory.LoadFromFile(folder);
    EXPECT_EQ(directory.Limit(), 0);

    TPortNameTable good;
    // The explicit length 27 (11 + 16 bytes) keeps the embedded NUL that a C-string constructor
    // would stop at.
    good.LoadFromFile(write("good.txt", std::string("www 80/tcp\nbinary\x00\xff 81/tcp\n", 27)));
    EXPECT_EQ(good.Limit(), TPortNameTable::kSize);
    EXPECT_EQ(good.NameOf(80), "www");
    EXPECT_EQ(good.NameOf(81), std::string("binary\x00\xff", 8));

    std::filesystem::remove_all(folder);
}

// The process's table reads "ports.txt" from the current directory once, on first use.
TEST(PortNameTable, ProcessTableLoadsOnceFromTheCurrentDirectory)
{
    const auto folder = std::filesystem::temp_directory_path() / ("ports-cwd-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ports.txt") << "mine 4242/tcp\n";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The first call reads ports.txt from the current directory. Rewriting the file afterwards
    // must not change the table.
    const TPortNameTable& table = PortNameTable();
    std::ofstream(folder / "ports.txt") << "changed 4242/tcp\n";
    const TPortNameTable& again = PortNameTable();
    // The working directory is restored before the folder is removed and before any assertion can
    // end the test.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);

    // Both calls return the same object, which still holds the name read first.
    EXPECT_EQ(&table, &again);
    EXPECT_EQ(again.NameOf(4242), "mine");
}

// The shipped names are looked for beside the program, then in an install's data folders; the
// first file wins, a folder of the same name does not count, and none found is no error.
TEST(PortNameTable, DefaultNamesFileBesideTheProgramThenInTheDataFolders)
{
    // weakly_canonical resolves a temp directory reached through a symlink, so both sides of each
    // comparison use the same path form.
    const auto root = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path()) / ("ports-default-" + std::to_string(getpid()));
    const auto bin = root / "bin";
    const auto collector = root / "share" / "trafcap";
    const auto viewer = root / "share" / "trafview";
    for (const auto& folder : {bin, collector, viewer}) std::filesystem::create_directories(folder);
    const auto found = [&] {
        const std::optional<std::filesystem::path> file = FindDefaultPortNames(bin);
        return file ? std::filesystem::weakly_canonical(*file) : std::filesystem::path();
    };

    // With no file anywhere, the lookup returns no path and raises no error.
    EXPECT_EQ(found(), std::filesystem::path());
    std::ofstream(viewer / kDefaultPortNamesFile) << "v 1/tcp\n";
    EXPECT_EQ(found(), viewer / kDefaultPortNamesFile);
    std::ofstream(collector / kDefaultPortNamesFile) << "c 1/tcp\n";
    EXPECT_EQ(found(), collector / kDefaultPortNamesFile);
    // A directory carrying the file's name beside the program is passed over, so the collector's
    // file still wins.
    std::filesystem::create_directories(bin / kDefaultPortNamesFile);
    EXPECT_EQ(found(), collector / kDefaultPortNamesFile);
    std::filesystem::remove(bin / kDefaultPortNamesFile);
    std::ofstream(bin / kDefaultPortNamesFile) << "b 1/tcp\n";
    EXPECT_EQ(found(), bin / kDefaultPortNamesFile);

    std::filesystem::remove_all(root);
}

} // namespace
