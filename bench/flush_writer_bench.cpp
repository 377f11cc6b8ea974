// The flush writer on a stress load (100,000 distinct keys a minute) against a bare SQLite insert
// of the same rows, and the peak memory of trafcap --read of a capture with that many keys.
#include "bare_sqlite_insert.h"
#include "capture_files.h"
#include "stress_batch.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "storage/traffic_store.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kBatches = 5;
constexpr int kRounds = 5;
constexpr uint64_t kStressFrames = 2'000'000;   // four minutes of the stress stream

// A new database file as the collector makes it: schema, date index, WAL.
std::string FreshDatabase(const std::filesystem::path& folder, const std::string& name)
{
    const std::string path = (folder / name).string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    TTrafficStore database(path);
    if (!database.Open().Ok) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

double WriterSeconds(const std::string& path, const std::vector<TFlushBatch>& batches, const TLocalPrefixList& prefixes)
{
    TFlushWriterOptions options;
    options.DatabasePath = path;
    options.MaxBacklog = kBatches + 1;
    TFlushWriter writer(prefixes, options);
    const auto start = std::chrono::steady_clock::now();
    for (const TFlushBatch& batch : batches) writer.Submit(batch);
    if (writer.Drain(std::chrono::seconds(60)) != 0) {
        std::fprintf(stderr, "the writer failed: %s\n", writer.LastError().c_str());
        std::exit(1);
    }
    return bench::Seconds(std::chrono::steady_clock::now() - start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// trafcap --read of the stress capture: wall seconds and peak memory.
std::pair<double, long> ReplayPeak(const std::string& capture, const std::filesystem::path& work)
{
    std::ofstream(work / "kestromip.txt") << "10.1.0.0\n";
    const std::string database = (work / "stress.sqlite").string();
    const std::string log = (work / "trafcap.log").string();
    const bench::TProgramRun run =
        bench::RunProgram(TRAFCAP_PROGRAM,
                          {"--read", capture, "--db", database, "--prefixes", (work / "kestromip.txt").string(), "--settings",
                           (work / "settings").string()},
                          log);
    if (run.Status != 0) {
        std::fprintf(stderr, "trafcap failed, see %s\n", log.c_str());
        std::exit(1);
    }
    return {run.Seconds, run.PeakKilobytes};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("flush-writer-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    // First, while this process is small: a child's peak memory counts its parent's at the fork.
    frames::StreamOptions stress;   // 200 local and 5,000 remote hosts, 50,000 conversations: 100,000 keys
    const std::string capture = bench::StreamFile("stress-" + std::to_string(kStressFrames), kStressFrames, stress);
    const auto [seconds, peakKilobytes] = ReplayPeak(capture, work);
    std::fflush(stdout);
    std::printf("trafcap --read of the stress capture (%llu frames, about 100,000 keys a minute): %.2f s, peak memory "
                "%.0f MB (target below 200 MB)\n",
                static_cast<unsigned long long>(kStressFrames), seconds, static_cast<double>(peakKilobytes) / 1024.0);

    TLocalPrefixList prefixes;
    prefixes.LoadFromText(bench::kStressPrefixes);

    std::vector<TFlushBatch> batches;
    std::vector<std::vector<bench::TStoredRow>> stored;
    for (int minute = 0; minute < kBatches; ++minute) {
        batches.push_back(bench::StressBatch(minute));
        stored.push_back(bench::StoredRows(batches.back(), prefixes));
    }
    const double rows = static_cast<double>(kBatches) * bench::kStressRowsPerBatch;

    std::vector<double> ratios;
    for (int round = 1; round <= kRounds; ++round) {
        const double bare = bench::BareInsert(FreshDatabase(work, "bare.sqlite"), stored);
        const double writer = WriterSeconds(FreshDatabase(work, "writer.sqlite"), batches, prefixes);
        ratios.push_back(bare / writer);
        std::printf("round %d: bare insert %.0f rows/s, flush writer %.0f rows/s, writer at %.0f%% of bare\n", round,
                    rows / bare, rows / writer, 100.0 * bare / writer);
        std::fflush(stdout);
    }
    std::printf("median: the flush writer reaches %.0f%% of the bare insert's rate (target at least 80%%)\n",
                100.0 * Median(ratios));

    std::filesystem::remove_all(work);
    return 0;
}
