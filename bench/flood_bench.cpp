// A flood of new keys into the collector engine: every packet a new source address and port, fed
// as fast as one capture-like thread can, for 60 s (FLOOD_SECONDS): peak memory, packets counted,
// rows written and dropped, early flushes; then, for contrast, a few seconds without a key budget.
#include "bench/cpu_time.h"
#include "bench/engine_config.h"

#include "capture/date_time.h"
#include "collector/collector_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Resident memory now, in MB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int SecondsFrom(const char* variable, int fallback)
{
    const char* text = std::getenv(variable);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

struct TFloodFigures {
    uint64_t Packets = 0;
    uint64_t EarlyFlushes = 0;
    uint64_t MinuteFlushes = 0;
    double PeakMb = 0;
    double WallSeconds = 0;
    double CpuSeconds = 0;
    TRowsLost Lost;
    uint64_t RowsWritten = 0;
};

// Feeds the engine from its own thread (as the capture thread does) while the main thread runs the
// event loop with a minute flush every 61 s and samples the resident memory every 100 ms.
TFloodFigures Flood(int64_t keyBudget, int seconds, bool finish)
{
    QTemporaryDir folder;
    TCollectorEngine::TConfig config = bench::EngineConfigIn(folder);
    config.TickInterval = std::chrono::hours(1);
    config.KeyBudget = keyBudget;
    TFloodFigures figures;
    TCollectorEngine engine(config);
    engine.FormCreate(false);
    QObject::connect(&engine, &TCollectorEngine::FlushWritten, [&figures](qulonglong, qulonglong, bool early) {
        (early ? figures.EarlyFlushes : figures.MinuteFlushes) += 1;
    });

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> packets{0};
    const double cpuStart = bench::ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::thread feeder([&] {
        TPacketInfo packet;
        packet.EtherType = kEtherTypeIPv4;
        packet.IpProtocol = 17;
        packet.DestIp = 0x0101a8c0;   // 192.168.1.1
        packet.DestPort = 53;
        packet.WireLen = 80;
        uint64_t sent = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            packet.CaptureTime = NowDateTime();
            for (int i = 0; i < 4096; ++i, ++sent) {
                // A new source address for every packet (the key has no source port, so the address
                // makes the packet a key of its own), from a new port too.
                packet.SourceIp = static_cast<uint32_t>(0x0b000000u + sent);
                packet.SourcePort = static_cast<uint16_t>(1024 + sent % 60000);
                engine.HandlePacket(packet);
            }
            packets.store(sent, std::memory_order_relaxed);
        }
    });

    QEventLoop loop;
    QTimer minute;
    QObject::connect(&minute, &QTimer::timeout, [&engine] { engine.FlushTraffic(); });
    minute.start(61'000);
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&figures] { figures.PeakMb = std::max(figures.PeakMb, ResidentMb()); });
    sample.start(100);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    feeder.join();
    figures.Packets = packets.load();
    figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    figures.CpuSeconds = bench::ProcessCpuSeconds() - cpuStart;
    figures.PeakMb = std::max(figures.PeakMb, ResidentMb());
    if (finish) {
        figures.Lost = engine.ShutDown(std::chrono::seconds(60));
        figures.RowsWritten = engine.Writer().RowsWritten();
        figures.PeakMb = std::max(figures.PeakMb, ResidentMb());
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = SecondsFrom("FLOOD_SECONDS", 60);
    const int unbounded = SecondsFrom("FLOOD_UNBOUNDED_SECONDS", 3);

    std::printf("Flood of new keys (a new source address and port per packet) into the engine, one feeding thread\n");
    const TFloodFigures flood = Flood(kDefaultKeyBudget, seconds, true);
    std::printf("key budget %lld, %d s: %llu packets counted (%.2f M/s), %llu rows written, %llu dropped from a full "
                "backlog, %llu given up; %llu early and %llu minute flushes; peak resident %.0f MB; %.1f s wall, "
                "%.1f s CPU\n",
                static_cast<long long>(kDefaultKeyBudget), seconds, static_cast<unsigned long long>(flood.Packets),
                static_cast<double>(flood.Packets) / flood.WallSeconds / 1e6,
                static_cast<unsigned long long>(flood.RowsWritten), static_cast<unsigned long long>(flood.Lost.Dropped),
                static_cast<unsigned long long>(flood.Lost.GivenUp), static_cast<unsigned long long>(flood.EarlyFlushes),
                static_cast<unsigned long long>(flood.MinuteFlushes), flood.PeakMb, flood.WallSeconds, flood.CpuSeconds);
    const uint64_t accounted = flood.RowsWritten + flood.Lost.Total();
    std::printf("  every packet is a row written or counted as lost: %s (%llu of %llu)\n",
                accounted == flood.Packets ? "yes" : "NO", static_cast<unsigned long long>(accounted),
                static_cast<unsigned long long>(flood.Packets));

    const TFloodFigures open = Flood(0, unbounded, false);
    std::printf("no key budget, %d s: %llu packets counted, resident memory reached %.0f MB (%.0f MB per second)\n",
                unbounded, static_cast<unsigned long long>(open.Packets), open.PeakMb, open.PeakMb / open.WallSeconds);
    return flood.PeakMb < 512.0 && accounted == flood.Packets ? 0 : 1;
}
