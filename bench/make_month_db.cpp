// make_month_db: writes the generated month database the viewer benchmarks run on.
#include "bench/month_database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kUsage =
    "Usage: make_month_db OUT.sqlite [--seed N] [--rows N] [--first-day yyyy/mm/dd] [--days N] [--force]\n"
    "Writes a month of generated office traffic in the collector's layout (defaults: seed 1,\n"
    "10000000 rows, 30 days from 2026/11/01). A file already made with the same options is kept;\n"
    "a file there that make_month_db did not make is replaced only with --force.\n";

// Unlike make_demo_capture, negative numbers pass here; the caller rejects them itself.
bool ReadNumber(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

void ShowProgress(double share)
{
    // The carriage return redraws the same stderr line, so 0.5 shows " 50 %"; a newline is added
    // only at 1.0 so the last line stays.
    std::fprintf(stderr, "\r%3.0f %%", share * 100.0);
    if (share >= 1.0) std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv)
{
    monthdb::TMonthOptions options;
    std::string path;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Without a following value, an option that needs one fails its branch and then falls into
        // the "unexpected argument" error because it starts with "-".
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "--force") {
            force = true;
        } else if (argument == "--first-day" && hasValue) {
            // The day text is not checked here; OptionsProblem rejects anything that is not a real
            // yyyy/mm/dd date.
            options.FirstDay = argv[++i];
        } else if ((argument == "--seed" || argument == "--rows" || argument == "--days") && hasValue) {
            if (!ReadNumber(argv[++i], number) || number < 0) {
                std::fprintf(stderr, "make_month_db: %s needs a whole number, not \"%s\"\n", argument.c_str(), argv[i]);
                return 2;
            }
            if (argument == "--seed") options.Seed = static_cast<uint64_t>(number);
            if (argument == "--rows") options.Rows = number;
            // Capping before the cast keeps a huge value from wrapping in int; OptionsProblem then
            // rejects anything above 3660 days.
            if (argument == "--days") options.Days = static_cast<int>(std::min<long long>(number, 1'000'000));
        } else if (argument.starts_with("-") || !path.empty()) {
            std::fprintf(stderr, "make_month_db: unexpected argument \"%s\"\n%s", argument.c_str(), kUsage);
            return 2;
        } else {
            path = argument;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Options are checked before anything touches the file, so a bad value never removes or
    // replaces an existing database.
    if (std::string problem = monthdb::OptionsProblem(options); !problem.empty()) {
        std::fprintf(stderr, "make_month_db: %s\n", problem.c_str());
        return 2;
    }

    const monthdb::TWriteSummary summary = monthdb::WriteMonthDatabase(path, options, force, ShowProgress);
    if (!summary.Ok) {
        std::fprintf(stderr, "make_month_db: %s\n", summary.Error.c_str());
        return 1;
    }
    // Up to date means the file already records these exact options from the current generator and
    // --force was not given; nothing was written.
    if (summary.UpToDate) {
        std::printf("%s is up to date (seed %llu, %lld rows, %d days from %s)\n", path.c_str(),
                    static_cast<unsigned long long>(options.Seed), static_cast<long long>(options.Rows), options.Days,
                    options.FirstDay.c_str());
        return 0;
    }
    struct stat status {};
    // If stat fails the size is shown as 0 MB rather than failing the run.
    const double megabytes = stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1e6 : 0.0;
    const auto share = [&](int direction) {
        // Index 0 is out, 1 in and 2 inout, the order in which the rows were counted while
        // writing; each share is a percentage of all rows.
        return 100.0 * static_cast<double>(summary.RowsByDirection[direction]) / static_cast<double>(summary.Rows);
    };
    std::printf("%s: %lld rows in %lld flushes, %s to %s, seed %llu\n", path.c_str(),
                static_cast<long long>(summary.Rows), static_cast<long long>(summary.Flushes), options.FirstDay.c_str(),
                summary.LastDay.c_str(), static_cast<unsigned long long>(options.Seed));
    std::printf("  out %.1f %%, in %.1f %%, inout %.1f %%; %lld local hosts in ov_localip\n", share(0), share(1), share(2),
                static_cast<long long>(summary.LocalHosts));
    // 2^31 bytes is the threshold at which a user's monthly total counts as large.
    std::printf("  users at 2^31 bytes or more over the month: %lld sending, %lld receiving\n",
                static_cast<long long>(summary.LargeSenders), static_cast<long long>(summary.LargeReceivers));
    std::printf("  written in %.1f s, %.0f MB\n", summary.Seconds, megabytes);
    return 0;
}
