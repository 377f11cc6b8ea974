// Responsiveness of the collector window at 100,000 packets a second from a synthetic source: the
// lateness of a 10 ms timer on the window thread and that thread's share of a core.
#include "bench/cpu_time.h"
#include "bench/engine_config.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/collector_window.h"
#include "collector/packet_log_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPacketsPerSecond = 100'000;
constexpr int kSeconds = 10;

// Feeds the engine as a capture thread would: 100 packets every millisecond, 2,000 conversations,
// payloads of 0 to 300 bytes.
void Feed(TCollectorEngine& engine, const std::atomic<bool>& stop, std::atomic<uint64_t>& fed)
{
    TPacketInfo packet;
    packet.EtherType = kEtherTypeIPv4;
    packet.IpProtocol = 6;
    packet.DestPort = 443;
    packet.Payload.assign(300, 'p');
    auto next = std::chrono::steady_clock::now();
    uint64_t count = 0;
    while (!stop.load()) {
        for (int i = 0; i < kPacketsPerSecond / 1000; ++i, ++count) {
            packet.SourceIp = TextToIp("10.1.0." + std::to_string(1 + count % 200));
            packet.DestIp = TextToIp("93.184.0." + std::to_string(1 + count / 200 % 10));
            packet.SourcePort = static_cast<int32_t>(40000 + count % 7);
            packet.PayloadLen = static_cast<int32_t>(count % 301);
            packet.WireLen = 54 + packet.PayloadLen;
            packet.CaptureTime = NowDateTime();
            engine.HandlePacket(packet);
        }
        fed.store(count);
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    TCollectorEngine::TConfig config = bench::EngineConfigIn(folder);
    Tfmmainsniffer window(config);
    window.show();
    window.FormCreate(false);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> fed{0};
    std::thread source([&] { Feed(window.Engine(), stop, fed); });

    // The 10 ms probe: how late each tick comes.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> lateness;
    // The window thread's own CPU time between two ticks: on a loaded machine a tick can come
    // late because the thread was not scheduled, not because it was busy.
    std::vector<double> busy;
    double previousCpu = bench::ThreadCpuSeconds();
    qint64 previous = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max(0.0, (now - previous) / 1e6 - 10.0));
        previous = now;
        const double cpu = bench::ThreadCpuSeconds();
        busy.push_back((cpu - previousCpu) * 1e3);
        previousCpu = cpu;
    });
    // A minute flush every 3 s, so that flushes, chart points and recent rows are part of the run.
    QTimer flusher;
    flusher.setInterval(3000);
    QObject::connect(&flusher, &QTimer::timeout, [&] { window.Engine().FlushTraffic(); });

    const double cpuStart = bench::ThreadCpuSeconds();
    const double processStart = bench::ProcessCpuSeconds();
    probe.start();
    flusher.start();
    QTimer::singleShot(kSeconds * 1000, &application, &QCoreApplication::quit);
    application.exec();
    const double windowCpu = bench::ThreadCpuSeconds() - cpuStart;
    const double processCpu = bench::ProcessCpuSeconds() - processStart;
    const double wall = clock.nsecsElapsed() / 1e9;
    stop.store(true);
    source.join();

    std::sort(lateness.begin(), lateness.end());
    const auto percentile = [&](double p) {
        return lateness.empty() ? 0.0 : lateness[std::min(lateness.size() - 1, static_cast<std::size_t>(p * lateness.size()))];
    };
    std::printf("Collector window, %d s at %d packets/s offered (%.0f packets/s fed), %zu log rows shown\n", kSeconds,
                kPacketsPerSecond, fed.load() / wall, static_cast<std::size_t>(window.LogModel().rowCount()));
    std::printf("  10 ms timer lateness: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (target: never over 50 ms)\n",
                percentile(0.5), percentile(0.99), lateness.empty() ? 0.0 : lateness.back());
    std::sort(busy.begin(), busy.end());
    std::printf("  window thread's CPU between two ticks: median %.2f ms, worst %.2f ms (load average %s)\n",
                busy.empty() ? 0.0 : busy[busy.size() / 2], busy.empty() ? 0.0 : busy.back(), bench::LoadAverage().c_str());
    std::printf("  window thread: %.2f s CPU in %.2f s wall = %.1f %% of a core (target under 20 %%); whole process %.2f s CPU\n",
                windowCpu, wall, 100.0 * windowCpu / wall, processCpu);
    window.Engine().FormClose();
    return 0;
}
