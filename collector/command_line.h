// The trafcap command line: modes, options and their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Records the aggregator holds before it flushes early (--key-budget). With it the collector stays
// under 512 MB under a flood of new addresses and ports (bench/flood_bench.cpp measures it).
inline constexpr int64_t kDefaultKeyBudget = 250'000;
// Rows the collector's catch-up adds to the summaries per transaction, and the first step of
// --build-summaries, which then sizes its steps to about a second each.
inline constexpr int64_t kDefaultSummaryStepRows = 20'000;

struct TCollectorOptions {
    enum class Mode { Window, Headless, Replay, BuildSummaries, ListInterfaces, Help, Version };

    Mode RunMode = Mode::Window;
    std::string InterfaceName;   // --interface: live capture on this adapter
    bool RawSocket = false;      // --raw-socket: capture through the packet socket
    std::string CapturePath;     // --read
    std::string DatabasePath;    // --db; empty: apppath + "ovethpacket.sqlite"
    std::string PrefixesPath;    // --prefixes; empty: apppath + "kestromip.txt"
    std::string SettingsFolder;  // --settings; empty: the system's settings folder
    bool Lookups = true;         // reverse lookups; off in replay unless --lookups
    int TickMilliseconds = 1000; // --tick-ms: the flush tick, shortened by tests
    int64_t KeyBudget = kDefaultKeyBudget;   // --key-budget N; 0: no limit
    bool Append = false;         // --append: replay into a file that holds rows of the capture's dates
    int64_t SummaryStepRows = kDefaultSummaryStepRows;   // --summary-step N: rows per transaction of --build-summaries
    bool SummaryStepGiven = false;   // --summary-step was given: every step takes that many rows
    bool Ipv4Only = false;       // --ipv4-only: IPv6 is not counted, whatever the setting ipv6 says
};

struct TCommandLine {
    bool Ok = false;
    TCollectorOptions Options;
    std::string Error;           // what was wrong, for one line on stderr
};

// Reads the arguments after the program name.
TCommandLine ParseCollectorArguments(const std::vector<std::string>& arguments);

std::string CollectorUsage();

// The setting ipv6: on when unset or "1", "on", "yes", "true"; off for "0", "off", "no",
// "false" (any case, blanks around ignored); nothing for any other text.
std::optional<bool> ParseIpv6Setting(std::string_view text);
