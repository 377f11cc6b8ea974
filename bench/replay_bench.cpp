// trafcap --read of a 5-million-frame capture (10 minutes, 200 local hosts, 5,000 remote) into a
// new database, against a bare libpcap loop over the same file, all IPv4 and then with 40 % of the
// conversations over IPv6; also the peak memory of trafcap.
#include "capture_files.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t kFrames = 5'000'000;
constexpr int kRounds = 5;

// Runs trafcap with the arguments; its output goes to a log file beside the database.
bench::TProgramRun RunTrafcap(const std::vector<std::string>& arguments, const std::string& log)
{
    return bench::RunProgram(TRAFCAP_PROGRAM, arguments, log);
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

// kRounds alternating runs of the bare loop and trafcap --read over one capture.
std::optional<TMedians> Measure(const std::string& capture, const std::filesystem::path& work, const char* label)
{
    uint64_t frames = 0;
    bench::BareLoop(capture, frames);   // the file into the page cache
    std::printf("%s capture: %s, %llu frames, %.2f GB\n", label, capture.c_str(), static_cast<unsigned long long>(frames),
                static_cast<double>(std::filesystem::file_size(capture)) / 1e9);

    std::vector<double> ratios, cpuRatios;
    long peak = 0;
    for (int round = 1; round <= kRounds; ++round) {
        double bareCpu = 0;
        const double bare = bench::BareLoop(capture, frames, &bareCpu);
        const std::string database = (work / ("round" + std::to_string(round) + ".sqlite")).string();
        const std::string log = (work / "trafcap.log").string();
        const bench::TProgramRun run = RunTrafcap({"--read", capture, "--db", database, "--prefixes", (work / "kestromip.txt").string(),
                                            "--settings", (work / "settings").string()},
                                           log);
        if (run.Status != 0) {
            std::fprintf(stderr, "trafcap failed with status %d, see %s\n", run.Status, log.c_str());
            return std::nullopt;
        }
        ratios.push_back(run.Seconds / bare);
        cpuRatios.push_back(run.CpuSeconds / bareCpu);
        peak = std::max(peak, run.PeakKilobytes);
        std::printf("%s round %d: bare libpcap loop %.2f s (CPU %.2f s), trafcap --read %.2f s (CPU %.2f s), ratio %.2f "
                    "(CPU %.2f), peak memory %.0f MB  [%s]\n",
                    label, round, bare, bareCpu, run.Seconds, run.CpuSeconds, run.Seconds / bare, run.CpuSeconds / bareCpu,
                    static_cast<double>(run.PeakKilobytes) / 1024.0, LastLine(log).c_str());
        std::fflush(stdout);
        std::filesystem::remove(database);
        std::filesystem::remove(database + "-wal");
        std::filesystem::remove(database + "-shm");
    }
    return TMedians{Median(ratios), Median(cpuRatios), peak};
}

} // namespace

int main()
{
    // A realistic office: each local host talks to a few dozen remote services a minute (about
    // 10,000 traffic records per flush), with busy flows and a long tail; all IPv4, then the same
    // office with 40 % of its conversations over IPv6.
    frames::StreamOptions options;
    options.LocalHosts = 200;
    options.RemoteHosts = 5000;
    options.Conversations = 5000;
    const std::string capture = bench::StreamFile("office-" + std::to_string(kFrames), kFrames, options);
    options.Ipv6Share = 0.4;
    const std::string mixed = bench::StreamFile("office-ipv6-40-" + std::to_string(kFrames), kFrames, options);
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("replay-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::ofstream(work / "kestromip.txt") << "10.1.0.0\n2001:db8:10::/64\n";

    const std::optional<TMedians> ipv4 = Measure(capture, work, "IPv4");
    const std::optional<TMedians> dual = ipv4 ? Measure(mixed, work, "40 % IPv6") : std::nullopt;
    std::filesystem::remove_all(work);
    if (!ipv4 || !dual) return 1;
    std::printf("IPv4 only: median wall ratio %.2f (target at most 1.3), median CPU ratio %.2f (target at most 1.3), "
                "peak memory %.0f MB (target below 200 MB)\n",
                ipv4->Wall, ipv4->Cpu, static_cast<double>(ipv4->PeakKilobytes) / 1024.0);
    std::printf("40 %% IPv6: median wall ratio %.2f, median CPU ratio %.2f, peak memory %.0f MB\n", dual->Wall, dual->Cpu,
                static_cast<double>(dual->PeakKilobytes) / 1024.0);
    return 0;
}
