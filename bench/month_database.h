// A generated month of office traffic written as the collector's database file, for the viewer benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monthdb {

// What a generated file depends on. The same options give the same rows on the same build.
struct TMonthOptions {
    uint64_t Seed = 1;
    int64_t Rows = 10'000'000;
    // First day of the month, "yyyy/mm/dd", fixed rather than "thirty days ago" so that a file
    // and the figures measured on it can be made again later.
    std::string FirstDay = "2026/11/01";
    int Days = 30;

    bool operator==(const TMonthOptions&) const = default;
};

// The local networks of the generated office, as lines of a "kestromip.txt" file.
inline constexpr const char* kLocalPrefixes = "192.168.1.0\n192.168.2.0\n";

// The table in which a generated file records the options that made it.
inline constexpr const char* kGenerationTable = "bench_generation";

// Checks a set of options: at least one row and one day, a real calendar date as first day.
std::string OptionsProblem(const TMonthOptions& options);

struct TWriteSummary {
    bool Ok = false;
    std::string Error;
    bool UpToDate = false;        // the file was already made with these options; nothing written
    int64_t Rows = 0;             // ov_traffic rows written
    int64_t Flushes = 0;          // flushes with at least one row
    int64_t LocalHosts = 0;       // ov_localip rows
    int64_t RowsByDirection[3]{}; // "out", "in", "inout"
    // Users (address and hardware address) whose month's total in send mode, and in receive
    // mode, is 2^31 bytes or more.
    int64_t LargeSenders = 0;
    int64_t LargeReceivers = 0;
    std::string LastDay;
    double Seconds = 0.0;
};

// Writes the month into path unless the file there was made with the same options (and force
// is off). Without force, a file there that this generator did not make is left alone and is an
// error. The rows go into a neighbouring ".partial" file, renamed over path once complete, so
// an interrupted run never leaves a file that looks finished. progress, when given, is called
// with the share done (0 to 1) now and then.
TWriteSummary WriteMonthDatabase(const std::string& path, const TMonthOptions& options, bool force = false,
                                 void (*progress)(double share) = nullptr);

// The options recorded in a generated file, or nothing for a missing file or one made otherwise.
std::optional<TMonthOptions> RecordedOptions(const std::string& path);
// True for a file made by this generator (any version).
bool IsGeneratedFile(const std::string& path);

// What a viewer benchmark reads from its command line: [DATABASE [RUNS]], the database defaulting
// to $TRAF_MONTH_DB, else /var/tmp/traf-month.sqlite.
struct TBenchArguments {
    std::string Path;
    int Runs = 5;
    TMonthOptions Options;
};
// The benchmark's database and runs (defaultRuns unless given), with a header line; nothing,
// after a line saying the benchmark is skipped and how to make the file, when there is no
// generated month database.
std::optional<TBenchArguments> BenchArguments(const char* program, int argc, char* argv[], int defaultRuns = 5);

} // namespace monthdb
