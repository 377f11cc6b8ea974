// Main-thread time of the collector engine's minute flush with 65,536 records: the snapshot and
// hand-over on the main thread, the recent-traffic rows read on the writer thread and handed back.
#include "bench/cpu_time.h"
#include "bench/engine_config.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/collector_engine.h"
#include "collector/recent_traffic.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

constexpr int kRecords = 65'536;
constexpr int kRounds = 5;

double ThreadCpuMs()
{
    return bench::ThreadCpuSeconds() * 1e3;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 65,536 distinct keys: 256 local hosts each talking to 256 outside addresses on TCP port 443.
void Fill(TCollectorEngine& engine, double now)
{
    TPacketInfo packet;
    packet.EtherType = kEtherTypeIPv4;
    packet.IpProtocol = 6;
    packet.SourcePort = 40000;
    packet.DestPort = 443;
    packet.WireLen = 1000;
    packet.CaptureTime = now;
    for (int i = 0; i < kRecords; ++i) {
        packet.SourceIp = TextToIp("10.1." + std::to_string(i / 256) + ".1");
        packet.DestIp = TextToIp("93.184." + std::to_string(i % 256) + ".7");
        engine.HandlePacket(packet);
    }
}

struct TFigures {
    double flushCallWallMs = 0;   // FlushTraffic() itself
    double mainCpuMs = 0;         // the main thread's CPU from the flush until its report is handled
    double writtenAfterMs = 0;    // wall time until the rows are written and handed back
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Run(bool showRecentTraffic)
{
    QTemporaryDir folder;
    TCollectorEngine::TConfig config = bench::EngineConfigIn(folder);
    config.ShowRecentTraffic = showRecentTraffic;
    config.TickInterval = std::chrono::hours(1);
    // Each round a minute and a second after the last, so that the recent traffic read after a
    // flush holds that flush's rows, as it does in a real run.
    double now = NowDateTime();
    config.Now = [&now] { return now; };
    TCollectorEngine engine(config);
    engine.FormCreate(false);

    std::vector<double> call, callCpu, cpu, written;
    for (int round = 0; round < kRounds; ++round) {
        now += 61.0 / kSecondsPerDay;
        Fill(engine, now);
        QEventLoop loop;
        bool rowsBack = !showRecentTraffic;
        bool flushWritten = false;
        auto done = [&] {
            if (flushWritten && rowsBack) loop.quit();
        };
        const auto c1 = QObject::connect(&engine, &TCollectorEngine::FlushWritten, [&](qulonglong) {
            flushWritten = true;
            done();
        });
        const auto c2 = QObject::connect(&engine, &TCollectorEngine::RecentTrafficChanged, [&] {
            rowsBack = true;
            done();
        });
        const double cpuStart = ThreadCpuMs();
        const double wallStart = WallMs();
        engine.FlushTraffic();
        call.push_back(WallMs() - wallStart);
        callCpu.push_back(ThreadCpuMs() - cpuStart);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        written.push_back(WallMs() - wallStart);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (!flushWritten || !rowsBack) std::printf("  round %d: the flush was not reported within a minute\n", round);
    }
    std::printf("%-34s FlushTraffic() %5.1f ms wall, %5.1f ms CPU; main-thread CPU per flush %6.1f ms; written%s "
                "after %7.1f ms (medians of %d)\n",
                showRecentTraffic ? "window (recent traffic shown):" : "headless (nobody shows it):", Median(call),
                Median(callCpu), Median(cpu), showRecentTraffic ? " and rows back" : "", Median(written), kRounds);
    if (showRecentTraffic)
        std::printf("  recent-traffic rows handed back: %zu\n", engine.RecentTraffic().size());

    // For comparison: what the main thread would spend reading those rows itself.
    TTrafficStore database(config.DatabasePath);
    TServiceNames names;
    const double cpuStart = ThreadCpuMs();
    const double wallStart = WallMs();
    const auto rows = LoadRecentTraffic(database, names, now);
    std::printf("  reading the recent traffic on the main thread instead: %zu rows, %.1f ms wall, %.1f ms CPU\n",
                rows.Rows.size(), WallMs() - wallStart, ThreadCpuMs() - cpuStart);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("Flush of %d records, target under 20 ms of main-thread time per flush\n", kRecords);
    Run(true);
    Run(false);
    return 0;
}
