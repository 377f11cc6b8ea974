// The stress load of the flush benchmarks: a minute of 100,000 distinct keys, as an aggregator hands it over.
#pragma once

#include "capture/date_time.h"
#include "collector/flush_writer.h"

#include <random>

namespace bench {

constexpr int kStressRowsPerBatch = 100'000;
// The local networks of the stress load's addresses, as lines of a prefix file.
inline constexpr const char* kStressPrefixes = "10.1.0.0\n10.1.1.0\n";

// A minute of a stressed LAN: 200 local hosts and 5,000 outside addresses, 100,000 keys, in the
// order an aggregator meets them (not key order).
inline TFlushBatch StressBatch(int minute)
{
    std::mt19937 random(static_cast<unsigned>(minute + 1));
    std::uniform_int_distribution<int> local(0, 199), remote(0, 4999), percent(0, 99), port(1, 65535);
    std::uniform_int_distribution<int> bytes(60, 5'000'000);
    TFlushBatch batch;
    batch.FlushTime = EncodeDateTime({2026, 12, 10, 14, 31 + minute, 0, 0});
    const auto localAddress = [](int i) { return 10u | 1u << 8 | uint32_t(i / 250) << 16 | uint32_t(1 + i % 250) << 24; };
    const auto remoteAddress = [](int i) {
        return uint32_t(100 + i % 100) | uint32_t(i / 100 % 200) << 8 | 7u << 16 | uint32_t(1 + i % 251) << 24;
    };
    for (int i = 0; i < kStressRowsPerBatch; ++i) {
        TTrafficInfo r;
        const int host = local(random), kind = percent(random);
        const uint32_t inside = localAddress(host);
        const uint32_t other = kind >= 90 ? localAddress(local(random)) : remoteAddress(remote(random));
        r.LocalIp = kind >= 45 && kind < 90 ? other : inside;
        r.RemoteIp = kind >= 45 && kind < 90 ? inside : other;
        r.ServiceProto = kind % 10 < 7 ? 6 : kind % 10 < 9 ? 17 : 1;
        r.ServicePort = static_cast<uint16_t>(r.ServiceProto == 1 ? 8 : port(random));
        r.SentBytes = bytes(random);
        r.SentPackets = static_cast<int32_t>(r.SentBytes / 700 + 1);
        r.FirstSeen = batch.FlushTime - (60.0 - i % 60) / kSecondsPerDay;
        r.LastSeen = batch.FlushTime - (i % 7) / kSecondsPerDay;
        r.LocalMac = {0x02, 0x00, 0x5E, 0x10, uint8_t(host >> 8), uint8_t(host & 0xFF)};
        r.RemoteMac = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
        batch.Records.push_back(std::move(r));
    }
    return batch;
}

} // namespace bench
