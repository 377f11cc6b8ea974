// make_demo_capture: writes a capture of generated office traffic over the last hours of today.
#include "bench/demo_capture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: make_demo_capture OUT.pcap PREFIXES.txt [--hours N] [--end UNIXSECONDS] [--seed N]\n"
    "Writes a pcap file of office traffic on 192.168.1.0 in busy stretches over the last N hours\n"
    "(default 6, never before today's midnight) ending at --end (default now), and the matching\n"
    "local network file for the collector.\n";

// Succeeds only for non-empty text that is all decimal digits after an optional sign and gives a
// value of zero or more: "12x" fails because end stops at 'x', and "-3" fails the sign check.
bool ReadNumber(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    demo::TDemoOptions options;
    // The end defaults to now before the arguments are read, so an --end anywhere on the line
    // replaces it.
    options.EndSeconds = static_cast<int64_t>(std::time(nullptr));
    std::string capturePath;
    std::string prefixesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        long long number = 0;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--hours" || argument == "--end" || argument == "--seed") {
            // The pre-increment consumes the value, so it is never also taken as a path; a missing
            // value fails here as well.
            if (i + 1 >= argc || !ReadNumber(argv[++i], number)) {
                std::fprintf(stderr, "make_demo_capture: %s needs a whole number\n", argument.c_str());
                return 2;
            }
            // Hours are capped at 24 before the cast to int: "--hours 100" becomes 24.
            if (argument == "--hours") options.Hours = static_cast<int>(std::min(number, 24LL));
            if (argument == "--end") options.EndSeconds = number;
            if (argument == "--seed") options.Seed = static_cast<uint64_t>(number);
        } else if (!argument.starts_with("-") && capturePath.empty()) {
            capturePath = argument;
        } else if (!argument.starts_with("-") && prefixesPath.empty()) {
            prefixesPath = argument;
        } else {
            std::fprintf(stderr, "make_demo_capture: unexpected argument \"%s\"\n%s", argument.c_str(), kUsage);
            return 2;
        }
    }
    // The prefixes path is only filled once the capture path is, so an empty one means at least
    // one path is missing.
    if (prefixesPath.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::vector<capfile::Record> records = demo::TDemoCapture(options).Records();
    capfile::WriteFile(capturePath, capfile::PcapBytes(records));
    std::ofstream(prefixesPath, std::ios::trunc) << demo::kDemoPrefixes;
    // Whether writing worked is judged only by whether both files can be opened for reading
    // afterwards.
    if (!std::ifstream(capturePath) || !std::ifstream(prefixesPath)) {
        std::fprintf(stderr, "make_demo_capture: cannot write %s or %s\n", capturePath.c_str(), prefixesPath.c_str());
        return 1;
    }
    // With no frames the line ends with "-" here and the time range below is skipped.
    std::printf("%s: %zu frames from %s", capturePath.c_str(), records.size(),
                records.empty() ? "-\n" : "");
    if (!records.empty()) {
        char first[32];
        char last[32];
        const time_t a = records.front().Seconds;
        const time_t b = records.back().Seconds;
        tm local{};
        // The first frame gets its local date and time, the last only its time of day.
        std::strftime(first, sizeof first, "%Y/%m/%d %H:%M:%S", localtime_r(&a, &local));
        std::strftime(last, sizeof last, "%H:%M:%S", localtime_r(&b, &local));
        std::printf("%s to %s\n", first, last);
    }
    return 0;
}
