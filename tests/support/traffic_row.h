// One stored traffic row as the flush hands it to the database, for the database layer's tests.
#pragma once

#include "capture/date_time.h"
#include "capture/ip_address.h"
#include "capture/naming.h"
#include "storage/traffic_store.h"

#include <cstdint>
#include <string>
#include <utility>

inline double At(int year, int month, int day, int hour, int minute, int second)
{
    return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

// 1,500 bytes in one packet sent between the two addresses (an address with a colon is IPv6),
// seen from 14:30:05 to 14:30:59 on 2026/12/10 and flushed at the given time.
inline TTrafficRow MakeRow(const char* source, const char* destination, uint16_t protocol, uint16_t service,
                           std::string direction, double flushTime = At(2026, 12, 10, 14, 31, 0))
{
    TTrafficRow row;
    row.FlushTime = flushTime;
    if (const auto local = TextToIpv6(source), remote = TextToIpv6(destination); local && remote) {
        row.Record.Ipv6 = true;
        row.Record.LocalIp6 = *local;
        row.Record.RemoteIp6 = *remote;
    } else {
        row.Record.LocalIp = TextToIp(source);
        row.Record.RemoteIp = TextToIp(destination);
    }
    row.Record.ServiceProto = protocol;
    row.Record.ServicePort = service;
    row.Record.SentBytes = 1500;
    row.Record.SentPackets = 1;
    row.Record.FirstSeen = At(2026, 12, 10, 14, 30, 5);
    row.Record.LastSeen = At(2026, 12, 10, 14, 30, 59);
    row.Record.LocalMac = {0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
    row.Record.RemoteMac = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
    row.Direction = std::move(direction);
    return row;
}
