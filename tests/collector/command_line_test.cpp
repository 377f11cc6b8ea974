// The trafcap command line.
#include "collector/command_line.h"

#include <gtest/gtest.h>

namespace {

using Mode = TCollectorOptions::Mode;

// Each row pairs an argument list with the options it should yield. The rows show that an empty
// list means Window mode with lookups on, and that --read turns lookups off unless --lookups
// follows. The last row shows --help wins over --headless and even over the unknown --bogus, which
// would otherwise be an error.
TEST(CollectorCommandLine, AcceptedLines)
{
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        std::string interfaceName, capture, database, prefixes, settings;
        bool rawSocket, lookups;
        // Rows that end before this field keep the 1000 default, so only the --tick-ms row has to
        // spell out its expected tick of 20.
        int tickMilliseconds = 1000;
    } cases[] = {
        {{}, Mode::Window, "", "", "", "", "", false, true},
        {{"--db", "a.sqlite", "--prefixes", "p.txt", "--settings", "/tmp/s"}, Mode::Window, "", "", "a.sqlite", "p.txt", "/tmp/s", false, true},
        {{"--headless"}, Mode::Headless, "", "", "", "", "", false, true},
        {{"--headless", "--interface", "eth0", "--raw-socket", "--no-lookups"}, Mode::Headless, "eth0", "", "", "", "", true, false},
        {{"--interface", "eth1", "--headless"}, Mode::Headless, "eth1", "", "", "", "", false, true},
        {{"--read", "x.pcap"}, Mode::Replay, "", "x.pcap", "", "", "", false, false},
        {{"--read", "x.pcap", "--lookups", "--db", "d"}, Mode::Replay, "", "x.pcap", "d", "", "", false, true},
        {{"--headless", "--tick-ms", "20"}, Mode::Headless, "", "", "", "", "", false, true, 20},
        {{"--list-interfaces"}, Mode::ListInterfaces, "", "", "", "", "", false, true},
        {{"--build-summaries", "--db", "d", "--settings", "s"}, Mode::BuildSummaries, "", "", "d", "", "s", false, true},
        {{"--version"}, Mode::Version, "", "", "", "", "", false, true},
        {{"--headless", "--bogus", "--help"}, Mode::Help, "", "", "", "", "", false, true},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCollectorArguments(c.arguments);
        // ASSERT stops the whole test at the first rejected row and prints the parser's error
        // text, so the remaining fields are never compared against a failed parse.
        ASSERT_TRUE(line.Ok) << line.Error;
        const TCollectorOptions& o = line.Options;
        EXPECT_EQ(o.RunMode, c.mode);
        EXPECT_EQ(o.InterfaceName, c.interfaceName);
        EXPECT_EQ(o.CapturePath, c.capture);
        EXPECT_EQ(o.DatabasePath, c.database);
        EXPECT_EQ(o.PrefixesPath, c.prefixes);
        EXPECT_EQ(o.SettingsFolder, c.settings);
        EXPECT_EQ(o.RawSocket, c.rawSocket);
        EXPECT_EQ(o.Lookups, c.lookups);
        EXPECT_EQ(o.TickMilliseconds, c.tickMilliseconds);
    }
}

// Append is accepted only with --read. A key budget of 0 parses as a valid value, which the error
// text in UsageErrors describes as no limit.
TEST(CollectorCommandLine, AppendKeyBudgetAndSummaryStep)
{
    const struct {
        std::vector<std::string> arguments;
        bool append;
        int64_t keyBudget;
        // Rows without a fifth value expect the default step, so only the --build-summaries row
        // sets 1.
        int64_t summaryStep = kDefaultSummaryStepRows;
    } cases[] = {
        {{"--read", "x.pcap"}, false, kDefaultKeyBudget},
        {{"--read", "x.pcap", "--append"}, true, kDefaultKeyBudget},
        {{"--headless", "--key-budget", "5000"}, false, 5000},
        {{"--read", "x.pcap", "--key-budget", "0"}, false, 0},
        {{"--build-summaries", "--summary-step", "1"}, false, kDefaultKeyBudget, 1},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCollectorArguments(c.arguments);
        ASSERT_TRUE(line.Ok) << line.Error;
        EXPECT_EQ(line.Options.Append, c.append);
        EXPECT_EQ(line.Options.KeyBudget, c.keyBudget);
        EXPECT_EQ(line.Options.SummaryStepRows, c.summaryStep);
    }
}

// IPv6 is counted unless --ipv4-only is given, in every mode that captures or replays.
TEST(CollectorCommandLine, Ipv4Only)
{
    // The three lists cover Window mode (no mode flag), Headless and Replay, so --ipv4-only is
    // accepted in each.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--ipv4-only"}, {"--headless", "--ipv4-only"},
                                                                        {"--read", "x.pcap", "--ipv4-only"}}) {
        const TCommandLine line = ParseCollectorArguments(arguments);
        ASSERT_TRUE(line.Ok) << line.Error;
        EXPECT_TRUE(line.Options.Ipv4Only);
    }
    // Options is read here without checking Ok; the expected false rests on a plain --headless
    // line parsing cleanly.
    EXPECT_FALSE(ParseCollectorArguments({"--headless"}).Options.Ipv4Only);
}

// The accepted rows show that ParseIpv6Setting strips surrounding spaces and tabs, ignores letter
// case, and treats an empty string as on. Anything else, including "2", "enabled" or a space
// inside a word such as "o n", yields nullopt rather than a default.
TEST(CollectorCommandLine, Ipv6Setting)
{
    const struct {
        const char* text;
        std::optional<bool> on;
    } cases[] = {{"", true},     {"1", true},   {"on", true},   {" Yes ", true}, {"TRUE", true},   {"0", false},
                 {"off", false}, {"No", false}, {"false", false}, {"\t0", false}, {"2", std::nullopt}, {"o n", std::nullopt},
                 {"enabled", std::nullopt}};
    // Quoting the text in the failure message makes the empty and whitespace-only cases visible.
    for (const auto& c : cases) EXPECT_EQ(ParseIpv6Setting(c.text), c.on) << '"' << c.text << '"';
}

// Error strings are compared exactly, so rewording any message in the parser breaks these rows. A
// mode conflict names the flag that comes second, for example --headless after --list-interfaces.
// A flag counts as missing its value both when it is last and when the value is empty. The ranges
// checked are key budget 0 to 1000000000, tick 1 to 1000 ms, and summary step 1 to 1000000000.
// "20ms" is rejected, so trailing characters after the number are not allowed.
TEST(CollectorCommandLine, UsageErrors)
{
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"capture.pcap"}, "unknown argument: capture.pcap"},
        {{"--read"}, "--read needs a value"},
        {{"--read", ""}, "--read needs a value"},
        {{"--headless", "--db"}, "--db needs a value"},
        {{"--headless", "--read", "x.pcap"}, "--read cannot be combined with the other mode given"},
        {{"--list-interfaces", "--headless"}, "--headless cannot be combined with the other mode given"},
        {{"--read", "x.pcap", "--interface", "eth0"}, "--interface and --raw-socket apply to live capture only"},
        {{"--read", "x.pcap", "--raw-socket"}, "--interface and --raw-socket apply to live capture only"},
        {{"--headless", "--append"}, "--append applies to --read only"},
        {{"--headless", "--key-budget", "-5"}, "--key-budget needs a whole number of records from 0 (no limit) to 1000000000"},
        {{"--headless", "--key-budget", "1000000001"}, "--key-budget needs a whole number of records from 0 (no limit) to 1000000000"},
        {{"--headless", "--key-budget"}, "--key-budget needs a whole number of records from 0 (no limit) to 1000000000"},
        {{"--headless", "--tick-ms"}, "--tick-ms needs a whole number of milliseconds from 1 to 1000"},
        {{"--headless", "--tick-ms", "0"}, "--tick-ms needs a whole number of milliseconds from 1 to 1000"},
        {{"--headless", "--tick-ms", "20ms"}, "--tick-ms needs a whole number of milliseconds from 1 to 1000"},
        {{"--headless", "--tick-ms", "5000"}, "--tick-ms needs a whole number of milliseconds from 1 to 1000"},
        {{"--build-summaries", "--read", "x.pcap"}, "--read cannot be combined with the other mode given"},
        {{"--headless", "--summary-step", "100"}, "--summary-step applies to --build-summaries only"},
        {{"--build-summaries", "--summary-step", "0"}, "--summary-step needs a whole number of rows from 1 to 1000000000"},
        {{"--build-summaries", "--summary-step"}, "--summary-step needs a whole number of rows from 1 to 1000000000"},
        {{"--build-summaries", "--ipv4-only"}, "--ipv4-only applies to capture and --read only"},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCollectorArguments(c.arguments);
        // EXPECT rather than ASSERT lets every row run, so several wrong messages show up in one
        // run.
        EXPECT_FALSE(line.Ok);
        EXPECT_EQ(line.Error, c.error);
    }
}

} // namespace
