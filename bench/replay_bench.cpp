// trafcap --read of a 5-million-frame capture (10 minutes, 200 local hosts, 5,000 remote) into a
// new database, against a bare libpcap loop over the same file, all IPv4 and then with 40 % of the
// conversations over IPv6; also the peak memory of trafcap. Then a 2-million-frame minute with a
// new key every 20 frames: one flush of 100,000 records.
// replay_bench [--also OTHER_TRAFCAP]... [office] [ipv6] [many-keys]: only the captures named
// (default: all three); other trafcap builds given run in the same rounds, after this build's.
#include "capture_files.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t kFrames = 5'000'000;
constexpr uint64_t kManyKeysFrames = 2'000'000;
constexpr int kRounds = 5;

// Runs a trafcap with the arguments; its output goes to a log file beside the database.
bench::TProgramRun RunTrafcap(const std::string& trafcap, const std::vector<std::string>& arguments, const std::string& log)
{
    return bench::RunProgram(trafcap.c_str(), arguments, log);
}

std::string LastLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("Read ", 0) == 0) last = line;
    return last;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct TMedians {
    double Wall = 0;
    double Cpu = 0;
    long PeakKilobytes = 0;
};

// kRounds rounds over one capture, each a run of the bare loop and then one trafcap --read per
// program: every program's medians of its ratios to the bare loop of its own round.
std::optional<std::vector<TMedians>> Measure(const std::vector<std::string>& programs, const std::string& capture,
                                             const std::filesystem::path& work, const char* label)
{
    uint64_t frames = 0;
    bench::BareLoop(capture, frames);   // the file into the page cache
    std::printf("%s capture: %s, %llu frames, %.2f GB\n", label, capture.c_str(), static_cast<unsigned long long>(frames),
                static_cast<double>(std::filesystem::file_size(capture)) / 1e9);

    std::vector<std::vector<double>> ratios(programs.size()), cpuRatios(programs.size());
    std::vector<long> peaks(programs.size(), 0);
    for (int round = 1; round <= kRounds; ++round) {
        double bareCpu = 0;
        const double bare = bench::BareLoop(capture, frames, &bareCpu);
        std::printf("%s round %d: bare libpcap loop %.2f s (CPU %.2f s)\n", label, round, bare, bareCpu);
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::string database = (work / ("round" + std::to_string(round) + ".sqlite")).string();
            const std::string log = (work / "trafcap.log").string();
            const bench::TProgramRun run =
                RunTrafcap(programs[p], {"--read", capture, "--db", database, "--prefixes", (work / "kestromip.txt").string(),
                                         "--settings", (work / "settings").string()},
                           log);
            if (run.Status != 0) {
                std::fprintf(stderr, "%s failed with status %d, see %s\n", programs[p].c_str(), run.Status, log.c_str());
                return std::nullopt;
            }
            ratios[p].push_back(run.Seconds / bare);
            cpuRatios[p].push_back(run.CpuSeconds / bareCpu);
            peaks[p] = std::max(peaks[p], run.PeakKilobytes);
            std::printf("  trafcap %zu --read %.2f s (CPU %.2f s), ratio %.2f (CPU %.2f), peak memory %.0f MB  [%s]\n", p + 1,
                        run.Seconds, run.CpuSeconds, run.Seconds / bare, run.CpuSeconds / bareCpu,
                        static_cast<double>(run.PeakKilobytes) / 1024.0, LastLine(log).c_str());
            std::fflush(stdout);
            std::filesystem::remove(database);
            std::filesystem::remove(database + "-wal");
            std::filesystem::remove(database + "-shm");
        }
    }
    std::vector<TMedians> medians;
    for (std::size_t p = 0; p < programs.size(); ++p) medians.push_back({Median(ratios[p]), Median(cpuRatios[p]), peaks[p]});
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    // The programs replaying, alternating round by round: this build's trafcap, then any other
    // given (an earlier build, to compare against the same bare loops).
    std::vector<std::string> programs{TRAFCAP_PROGRAM};
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--also" && i + 1 < argc) {
            programs.push_back(argv[++i]);
        } else if (argument == "office" || argument == "ipv6" || argument == "many-keys") {
            wanted.push_back(argument);
        } else {
            std::fprintf(stderr, "usage: replay_bench [--also OTHER_TRAFCAP]... [office] [ipv6] [many-keys]\n");
            return 2;
        }
    }
    if (wanted.empty()) wanted = {"office", "ipv6", "many-keys"};
    for (std::size_t p = 0; p < programs.size(); ++p) std::printf("trafcap %zu: %s\n", p + 1, programs[p].c_str());
    const auto asked = [&wanted](const char* name) { return std::find(wanted.begin(), wanted.end(), name) != wanted.end(); };

    // A realistic office: each local host talks to a few dozen remote services a minute (about
    // 10,000 traffic records per flush), with busy flows and a long tail; all IPv4, then the same
    // office with 40 % of its conversations over IPv6.
    frames::StreamOptions options;
    options.LocalHosts = 200;
    options.RemoteHosts = 5000;
    options.Conversations = 5000;
    const std::string capture = asked("office") ? bench::StreamFile("office-" + std::to_string(kFrames), kFrames, options) : "";
    options.Ipv6Share = 0.4;
    const std::string mixed = asked("ipv6") ? bench::StreamFile("office-ipv6-40-" + std::to_string(kFrames), kFrames, options) : "";
    // A busy minute of short flows: a new (source, destination, service, protocol) every 20
    // frames, 2 million frames in 50 seconds of capture time, so one flush of 100,000 records.
    frames::StreamOptions manyKeysOptions;
    manyKeysOptions.NewKeyEvery = 20;
    manyKeysOptions.FramesPerSecond = 40'000;
    const std::string manyKeys =
        asked("many-keys") ? bench::StreamFile("many-keys-" + std::to_string(kManyKeysFrames), kManyKeysFrames, manyKeysOptions) : "";
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("replay-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::ofstream(work / "kestromip.txt") << "10.1.0.0\n2001:db8:10::/64\n";

    struct TCase {
        const char* Label;
        const std::string& Capture;
        std::vector<TMedians> Result;
    };
    std::vector<TCase> cases{{"IPv4", capture, {}}, {"40 % IPv6", mixed, {}}, {"Many keys", manyKeys, {}}};
    bool failed = false;
    for (TCase& c : cases) {
        if (c.Capture.empty()) continue;
        std::optional<std::vector<TMedians>> result = Measure(programs, c.Capture, work, c.Label);
        if (!result) {
            failed = true;
            break;
        }
        c.Result = std::move(*result);
    }
    std::filesystem::remove_all(work);
    if (failed) return 1;
    for (const TCase& c : cases)
        for (std::size_t p = 0; p < c.Result.size(); ++p)
            std::printf("%s, trafcap %zu: median wall ratio %.2f (target at most 1.3), median CPU ratio %.2f (target at most "
                        "1.3), peak memory %.0f MB (target below 200 MB)\n",
                        c.Label, p + 1, c.Result[p].Wall, c.Result[p].Cpu, static_cast<double>(c.Result[p].PeakKilobytes) / 1024.0);
    return 0;
}
