// Replay speed: a 5-million-frame capture file through the binding and the pipeline, against a
// bare libpcap loop that only reads the same file.
#include "capture/monitor_pcap.h"
#include "capture_files.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// Names the cached file and is the count that both the bare loop and the replay must reach.
constexpr uint64_t kFrames = 5'000'000;
constexpr int kRounds = 3;

std::string StreamFile()
{
    // The file's header carries the monitor's payload snap length, and the cache name holds only
    // the frame count.
    return bench::StreamFile("stream-" + std::to_string(kFrames), kFrames, frames::StreamOptions{},
                             TMonitorPcap::kPayloadSnapLength);
}

using bench::BareLoop;
using bench::Seconds;

// The replay as the collector runs it: file capture thread, pipeline with payload copies, and a
// handler that looks at every record.
double Replay(const std::string& path, uint64_t& frames, uint64_t& payloadBytes)
{
    TMonitorPcap monitor;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    frames = 0;
    payloadBytes = 0;
    monitor.IgnoreData = false;
    // Counts every record with its copied payload; main reads the totals only after the end signal
    // below.
    monitor.OnPacketEvent = [&](TPacketPipeline&, TPacketInfo& info) {
        ++frames;
        payloadBytes += info.Payload.size();
    };
    // Setting done under the mutex means the waiting predicate cannot miss the notify.
    monitor.OnCaptureEnded = [&](TMonitorPcap&) {
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    };
    // The clock starts before StartFile, so opening the file is timed, as BareLoop also times
    // pcap_open_offline.
    const auto start = std::chrono::steady_clock::now();
    monitor.StartFile(path);
    if (!monitor.Connected()) {
        std::fprintf(stderr, "%s\n", monitor.LastError().c_str());
        std::exit(1);
    }
    {
        std::unique_lock lock(mutex);
        // The predicate also covers an end signalled before the wait begins and any spurious
        // wakeup.
        ended.wait(lock, [&] { return done; });
    }
    monitor.Stop();
    // The time includes Stop, so shutting the capture down is part of the replay's cost.
    const double took = Seconds(std::chrono::steady_clock::now() - start);
    if (!monitor.LastError().empty()) std::fprintf(stderr, "%s\n", monitor.LastError().c_str());
    return took;
}

} // namespace

int main()
{
    const std::string path = StreamFile();
    std::printf("capture file: %s (%.0f MB, %llu frames)\n", path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, static_cast<unsigned long long>(kFrames));
    uint64_t frames = 0, payload = 0;
    // An untimed first read, so that no round pays for the disk.
    BareLoop(path, frames);   // brings the file into the page cache

    double bestBare = 1e9, bestReplay = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        uint64_t bareFrames = 0;
        const double bare = BareLoop(path, bareFrames);
        // Bare and replay run back to back in each round, so both meet similar machine conditions.
        const double replay = Replay(path, frames, payload);
        std::printf("round %d: bare pcap_next_ex %.3f s (%llu frames), binding + pipeline %.3f s (%llu frames, %.0f MB payload)\n",
                    round + 1, bare, static_cast<unsigned long long>(bareFrames), replay,
                    static_cast<unsigned long long>(frames), static_cast<double>(payload) / 1e6);
        // A short read would look fast, so any round with a frame count other than kFrames fails
        // the run.
        if (bareFrames != kFrames || frames != kFrames) {
            std::fprintf(stderr, "frame counts differ from %llu\n", static_cast<unsigned long long>(kFrames));
            return 1;
        }
        bestBare = std::min(bestBare, bare);
        bestReplay = std::min(bestReplay, replay);
    }
    // For example, a best bare time of 2.0 s gives 2.50 Mframes/s, and the replay meets the target
    // at 2.5 s or less.
    std::printf("best: bare %.3f s (%.2f Mframes/s), binding + pipeline %.3f s (%.2f Mframes/s), ratio %.3f (target <= 1.25)\n",
                bestBare, kFrames / bestBare / 1e6, bestReplay, kFrames / bestReplay / 1e6, bestReplay / bestBare);
    return 0;
}
