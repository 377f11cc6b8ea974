// Decoding and aggregation speed on a realistic stream, with a naive hash-map aggregation beside.
#include "capture/packet_pipeline.h"
#include "capture/traffic_class.h"
#include "support/traffic_stream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <span>
#include <unordered_map>

namespace {

constexpr std::size_t kStreamFrames = 1'000'000;   // about 100,000 distinct keys

// The stream's frames back to back in one buffer, as a capture buffer holds them.
struct FrameRef {
    std::size_t Offset;
    uint32_t CapturedLength;
    uint32_t WireLength;
};

struct Stream {
    std::vector<uint8_t> Buffer;
    std::vector<FrameRef> Frames;
    std::span<const uint8_t> Bytes(const FrameRef& frame) const { return {Buffer.data() + frame.Offset, frame.CapturedLength}; }
};

const Stream& StreamFrames()
{
    static const Stream stream = [] {
        frames::TrafficStream generator;
        Stream out;
        out.Frames.reserve(kStreamFrames);
        for (std::size_t i = 0; i < kStreamFrames; ++i) {
            const frames::StreamFrame& frame = generator.Next();
            const std::size_t captured = std::min<std::size_t>(frame.Bytes.size(), 2000);   // the snap length
            out.Frames.push_back({out.Buffer.size(), static_cast<uint32_t>(captured), frame.WireLength});
            out.Buffer.insert(out.Buffer.end(), frame.Bytes.begin(), frame.Bytes.begin() + static_cast<std::ptrdiff_t>(captured));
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
        const Stream& stream = StreamFrames();
        for (const auto& frame : stream.Frames)
            pipeline.AcceptFrame(stream.Bytes(frame), static_cast<int32_t>(frame.WireLength), 46000.0, TMacAddress{});
        return out;
    }();
    return packets;
}

// Frames decoded in a loop over the first state.range(0) frames of the stream: a small set that
// stays in cache measures the decoding itself, the whole stream adds the memory traffic.
void BM_PipelineDecode(benchmark::State& state)
{
    const Stream& all = StreamFrames();
    const std::span<const FrameRef> stream(all.Frames.data(), static_cast<std::size_t>(state.range(0)));
    TPacketPipeline pipeline;
    int64_t payloadBytes = 0;
    pipeline.OnPacketEvent = [&payloadBytes](TPacketPipeline&, TPacketInfo& info) {
        payloadBytes += static_cast<int64_t>(info.Payload.size());
    };
    std::size_t next = 0;
    for (auto _ : state) {
        const FrameRef& frame = stream[next];
        pipeline.AcceptFrame(all.Bytes(frame), static_cast<int32_t>(frame.WireLength), 46000.0, frames::TrafficStream::kGatewayMac);
        if (++next == stream.size()) next = 0;
    }
    benchmark::DoNotOptimize(payloadBytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineDecode)->Arg(4096)->Arg(kStreamFrames);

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

// The same stream accounted again into the records it already created: no new keys, no growth.
void BM_AccountPacketExistingKeys(benchmark::State& state)
{
    const auto& packets = StreamPackets();
    TTrafficClass traffic;
    for (const auto& packet : packets) traffic.AccountPacket(packet);
    for (auto _ : state)
        for (const auto& packet : packets) traffic.AccountPacket(packet);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packets.size()));
}
BENCHMARK(BM_AccountPacketExistingKeys)->Unit(benchmark::kMillisecond);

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
    const Stream& stream = StreamFrames();
    for (auto _ : state) {
        std::unordered_map<NaiveKey, NaiveTotals, NaiveKeyHash> totals;
        for (const auto& frame : stream.Frames) {
            const uint8_t* p = stream.Buffer.data() + frame.Offset;
            if (frame.CapturedLength < 34 || p[12] != 0x08 || p[13] != 0x00) continue;
            const uint8_t* ip = p + 14;
            const std::size_t ihl = (ip[0] & 0x0F) * 4u;
            NaiveKey key{};
            std::memcpy(&key.Source, ip + 12, 4);
            std::memcpy(&key.Dest, ip + 16, 4);
            key.Proto = ip[9];
            if ((key.Proto == 6 || key.Proto == 17) && frame.CapturedLength >= 14 + ihl + 4) {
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
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream.Frames.size()));
}
BENCHMARK(BM_NaiveUnorderedMapAggregation)->Unit(benchmark::kMillisecond);

// Decoding and accounting together, as the capture thread does them.
void BM_DecodeAndAccount(benchmark::State& state)
{
    const Stream& stream = StreamFrames();
    TTrafficClass traffic;
    TPacketPipeline pipeline;
    pipeline.OnPacketEvent = [&traffic](TPacketPipeline&, TPacketInfo& info) { traffic.AccountPacket(info); };
    for (auto _ : state) {
        for (const auto& frame : stream.Frames)
            pipeline.AcceptFrame(stream.Bytes(frame), static_cast<int32_t>(frame.WireLength), 46000.0, TMacAddress{});
        state.PauseTiming();
        traffic.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream.Frames.size()));
}
BENCHMARK(BM_DecodeAndAccount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
