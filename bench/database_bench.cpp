// Speed of the minute flush's database write: one batch of 100,000 traffic rows in one transaction.
#include "capture/date_time.h"
#include "storage/traffic_store.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBatchRows = 100'000;

// A minute of a busy LAN: 200 local hosts talking to 5,000 outside addresses and to each other,
// TCP, UDP and ICMP, about 45 % out, 45 % in and 10 % inout.
std::vector<TTrafficRow> MakeBatch(int count)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> local(0, 199);
    std::uniform_int_distribution<int> remote(0, 4999);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> port(1, 65535);
    std::uniform_int_distribution<int> bytes(60, 5'000'000);
    const double flush = EncodeDateTime({2026, 12, 10, 14, 31, 0, 0});
    const auto localAddress = [](int i) { return 10u | 1u << 8 | uint32_t(i / 250) << 16 | uint32_t(1 + i % 250) << 24; };
    const auto remoteAddress = [](int i) { return uint32_t(100 + i % 100) | uint32_t(i / 100 % 200) << 8 | 7u << 16 | uint32_t(1 + i % 251) << 24; };
    std::vector<TTrafficRow> rows(static_cast<std::size_t>(count));
    for (TTrafficRow& row : rows) {
        const int host = local(random);
        const int kind = percent(random);
        row.FlushTime = flush;
        row.Direction = kind < 45 ? "out" : kind < 90 ? "in" : "inout";
        const uint32_t inside = localAddress(host);
        const uint32_t other = row.Direction == "inout" ? localAddress(local(random)) : remoteAddress(remote(random));
        row.Record.LocalIp = row.Direction == "in" ? other : inside;
        row.Record.RemoteIp = row.Direction == "in" ? inside : other;
        row.Record.ServiceProto = kind % 10 < 7 ? 6 : kind % 10 < 9 ? 17 : 1;
        row.Record.ServicePort = static_cast<uint16_t>(row.Record.ServiceProto == 1 ? 8 : port(random));
        row.Record.SentBytes = bytes(random);
        row.Record.SentPackets = static_cast<int32_t>(row.Record.SentBytes / 700 + 1);
        row.Record.FirstSeen = flush - 60.0 / kSecondsPerDay;
        row.Record.LastSeen = flush - 1.0 / kSecondsPerDay;
        row.Record.LocalMac = {0x02, 0x00, 0x5E, 0x10, uint8_t(host >> 8), uint8_t(host & 0xFF)};
        row.Record.RemoteMac = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
    }
    return rows;
}

// Each iteration writes the batch into a fresh file, opened before the clock starts, as the
// collector's writer thread does with a connection it keeps open.
void BM_WriteTrafficBatch(benchmark::State& state)
{
    const std::vector<TTrafficRow> rows = MakeBatch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto database = std::make_unique<TTrafficStore>(folder.filePath("ovethpacket.sqlite").toStdString());
        if (!database->Open().Ok) state.SkipWithError("cannot open the database");
        state.ResumeTiming();

        const TStoreResult result = database->WriteTrafficBatch(rows);

        state.PauseTiming();
        if (!result.Ok) state.SkipWithError(result.Error.c_str());
        database.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTrafficBatch)->Arg(kBatchRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
