// Decoding and aggregation speed on a realistic stream, with a naive hash-map aggregation beside.
#include "packet_pipeline.h"
#include "support/traffic_stream.h"
#include "traffic_class.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

namespace {

constexpr std::size_t kStreamFrames = 1'000'000;   // about 100,000 distinct keys

const std::vector<frames::StreamFrame>& StreamFrames()
{
    static const std::vector<frames::StreamFrame> stream = [] {
        frames::TrafficStream generator;
        std::vector<frames::StreamFrame> out;
        out.reserve(kStreamFrames);
        for (std::size_t i = 0; i < kStreamFrames; ++i) {
            frames::StreamFrame frame = generator.Next();
            if (frame.Bytes.size() > 2000) frame.Bytes.resize(2000);   // the driver's snap length
            out.push_back(std::move(frame));
        }
        return out;
    }();
    return stream;
}

// The decoded records of the stream, as the aggregator receives them.
const std::vector<TPacketInfo>& StreamPackets()
{
    static const std::vector<TPacketInfo> packets = [] {
        std::vector<TPacketInfo> out;
        out.reserve(kStreamFrames);
        TPacketPipeline pipeline;
        pipeline.IgnoreData = true;
        pipeline.OnPacketEvent = [&out](TPacketPipeline&, TPacketInfo& info) { out.push_back(info); };
        for (const auto& frame : StreamFrames())
            pipeline.AcceptFrame(frame.Bytes, static_cast<int32_t>(frame.WireLength), 46000.0, TMacAddress{});
        return out;
    }();
    return packets;
}

void BM_PipelineDecode(benchmark::State& state)
{
    const auto& stream = StreamFrames();
    TPacketPipeline pipeline;
    int64_t payloadBytes = 0;
    pipeline.OnPacketEvent = [&payloadBytes](TPacketPipeline&, TPacketInfo& info) {
        payloadBytes += static_cast<int64_t>(info.Payload.size());
    };
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& frame = stream[next];
        pipeline.AcceptFrame(frame.Bytes, static_cast<int32_t>(frame.WireLength), 46000.0, frames::TrafficStream::kGatewayMac);
        if (++next == stream.size()) next = 0;
    }
    benchmark::DoNotOptimize(payloadBytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineDecode);

// One pass over the stream per iteration, reset after it: 100,000 keys between resets.
void BM_AccountPacket(benchmark::State& state)
{
    const auto& packets = StreamPackets();
    TTrafficClass traffic;
    for (auto _ : state) {
        for (const auto& packet : packets) traffic.AccountPacket(packet);
        state.PauseTiming();
        state.counters["keys"] = traffic.TotTraffic();
        traffic.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packets.size()));
}
BENCHMARK(BM_AccountPacket)->Unit(benchmark::kMillisecond);

// The comparison: parse the headers straight from the frame and sum into std::unordered_map.
struct NaiveKey {
    uint32_t Source, Dest;
    uint16_t Port, Proto;
    bool operator==(const NaiveKey&) const = default;
};
struct NaiveKeyHash {
    std::size_t operator()(const NaiveKey& k) const
    {
        return std::hash<uint64_t>()((uint64_t{k.Source} << 32) ^ k.Dest) ^ (std::size_t{k.Port} << 8 | k.Proto);
    }
};
struct NaiveTotals {
    int64_t Bytes = 0;
    int32_t Packets = 0;
};

void BM_NaiveUnorderedMapAggregation(benchmark::State& state)
{
    const auto& stream = StreamFrames();
    for (auto _ : state) {
        std::unordered_map<NaiveKey, NaiveTotals, NaiveKeyHash> totals;
        for (const auto& frame : stream) {
            const uint8_t* p = frame.Bytes.data();
            if (frame.Bytes.size() < 34 || p[12] != 0x08 || p[13] != 0x00) continue;
            const uint8_t* ip = p + 14;
            const std::size_t ihl = (ip[0] & 0x0F) * 4u;
            NaiveKey key{};
            std::memcpy(&key.Source, ip + 12, 4);
            std::memcpy(&key.Dest, ip + 16, 4);
            key.Proto = ip[9];
            if ((key.Proto == 6 || key.Proto == 17) && frame.Bytes.size() >= 14 + ihl + 4) {
                const uint16_t sport = static_cast<uint16_t>(ip[ihl] << 8 | ip[ihl + 1]);
                const uint16_t dport = static_cast<uint16_t>(ip[ihl + 2] << 8 | ip[ihl + 3]);
                key.Port = dport >= 1024 && sport < 1024 ? sport : dport;
            } else if (key.Proto == 1) {
                key.Port = ip[ihl] == 0 ? 8 : ip[ihl];
            }
            NaiveTotals& t = totals[key];
            t.Bytes += frame.WireLength;
            t.Packets += 1;
        }
        benchmark::DoNotOptimize(totals.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_NaiveUnorderedMapAggregation)->Unit(benchmark::kMillisecond);

// Decoding and accounting together, as the capture thread does them.
void BM_DecodeAndAccount(benchmark::State& state)
{
    const auto& stream = StreamFrames();
    TTrafficClass traffic;
    TPacketPipeline pipeline;
    pipeline.OnPacketEvent = [&traffic](TPacketPipeline&, TPacketInfo& info) { traffic.AccountPacket(info); };
    for (auto _ : state) {
        for (const auto& frame : stream)
            pipeline.AcceptFrame(frame.Bytes, static_cast<int32_t>(frame.WireLength), 46000.0, TMacAddress{});
        state.PauseTiming();
        traffic.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeAndAccount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
