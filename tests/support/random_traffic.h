// Random minute flushes for the tests of the daily summaries: few keys, so that rows share groups.
#pragma once

#include "capture/naming.h"
#include "storage/traffic_store.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// `count` rows of one flush at flushTime: twelve local hosts whose hardware address changes now
// and then, a few remote hosts and services, all three directions and volumes past 2^31.
inline std::vector<TTrafficRow> RandomFlush(std::mt19937& random, double flushTime, int count)
{
    const auto pick = [&random](uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(random); };
    static const char* const kDirections[] = {"in", "out", "inout"};
    static const uint16_t kServices[][2] = {{6, 80}, {6, 443}, {17, 53}, {1, 8}, {17, 40000}, {6, 65535}};
    std::vector<TTrafficRow> rows;
    for (int i = 0; i < count; ++i) {
        TTrafficRow row;
        row.FlushTime = flushTime;
        row.Direction = kDirections[pick(3)];
        TTrafficInfo& record = row.Record;
        const uint32_t local = pick(12);
        record.LocalIp = TextToIp("192.168.7." + std::to_string(1 + local));
        record.RemoteIp = TextToIp("10.9." + std::to_string(pick(3)) + "." + std::to_string(1 + pick(5)));
        const auto& service = kServices[pick(6)];
        record.ServiceProto = service[0];
        record.ServicePort = service[1];
        record.SentBytes = pick(8) == 0 ? int64_t{3'000'000'000} + pick(1000) : pick(100'000);
        record.SentPackets = 1 + pick(500);
        record.FirstSeen = flushTime - 0.0005;
        record.LastSeen = flushTime;
        record.LocalMac = {0x00, 0x0c, 0x29, 0x00, static_cast<uint8_t>(local), static_cast<uint8_t>(pick(2))};
        record.RemoteMac = {0x00, 0x50, 0x56, 0x00, 0x00, static_cast<uint8_t>(pick(3))};
        rows.push_back(std::move(row));
    }
    return rows;
}

// An ov_traffic row in SQL, as a writer that knows nothing of the summaries inserts it.
inline std::string PlainTrafficInsert(const std::string& date, const std::string& local, const std::string& remote,
                                      const std::string& service, int64_t bytes, const std::string& direction)
{
    return "insert into ov_traffic values ('" + date + "','" + local + "','" + remote + "','6','" + service + "'," +
           std::to_string(bytes) + ",1,0,0,'10:00:00','10:00:00','1','00-0C-29-00-00-01','00-50-56-00-00-02','" +
           direction + "')";
}

// ov_traffic as a program other than the collector creates it: no summaries beside it.
inline const char* const kPlainTrafficTable =
    "create table ov_traffic (u_date varchar(10), u_localip varchar(17), u_remoteip varchar(17), u_type varchar(5), "
    "u_service varchar(5), u_sendlen bigint, u_sendpacket integer, u_reclen bigint, u_recpacket integer, "
    "u_firsttime varchar(12), u_lasttime varchar(12), u_inside varchar(1), u_lmac varchar(17), u_rhost varchar(17), "
    "u_dir varchar(5))";

// One statement inserting `rows` rows over the days 2026/11/01 to 2026/11/07, for files far
// larger than flushes would write in a test's time.
inline std::string GeneratedTrafficRows(int rows)
{
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
           ") insert into ov_traffic select printf('2026/11/%02d', 1 + i % 7), '192.168.7.' || (i % 13), "
           "'10.9.0.' || (i % 17), '6', cast(80 + i % 5 as text), i * 7919 % 100000, 1 + i % 9, 0, 0, '10:00:00', "
           "'10:00:00', '1', printf('00-0C-29-00-00-%02d', i % 13 + i % 2), '00-50-56-00-00-01', "
           "case i % 3 when 0 then 'in' when 1 then 'out' else 'inout' end from n";
}
