// The small office of the per-user tests: two local users, their destinations and services, and a row reader.
#pragma once

#include "support/viewer_fixture.h"
#include "viewer/query/statistics_table.h"

#include <string>
#include <vector>

using TCells = std::vector<std::vector<std::string>>;

// The chosen fields of every row, as text (numbers in decimal), for comparing whole tables.
inline TCells Cells(const TStatisticsTable& table, const std::vector<QString>& fields)
{
    TCells cells;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> line;
        for (const QString& field : fields) line.push_back(table.Value(row, field).toString().toStdString());
        cells.push_back(std::move(line));
    }
    return cells;
}

// On 2026/03/02:
//  - accounting (192.168.1.10, registered) sends to 25 addresses 10.0.0.1 .. 10.0.0.25, the k-th
//    carrying 1000 - k bytes in k packets over TCP 443, so the ranks follow the last octet
//    (24675 bytes, 325 packets in all);
//  - it receives from 8.8.8.8 ("in", TCP 443, 5000 bytes) and 1.1.1.1 ("inout", UDP 53, 300
//    bytes), and appears as receiver of an "out" row from 9.9.9.9 that receive mode leaves out;
//  - store (192.168.1.20, not registered) sends UDP 53 (40000), TCP 54321 (a port without a
//    name, 600), ICMP "8" (500) and " 8 " (400), protocol 2 (7) and protocol 47 (3);
//  - 192.168.1.30 (not registered) receives an ICMP "in" row of 10 bytes;
//  - a row of 2026/03/03 that a one-day interval leaves out.
struct TOffice {
    static constexpr const char* kDay = "2026/03/02";
    static constexpr const char* kAccountingIp = "192.168.1.10";
    static constexpr const char* kAccountingMac = "00-11-22-33-44-55";
    static constexpr const char* kStoreIp = "192.168.1.20";
    static constexpr const char* kStoreMac = "00-11-22-33-44-66";
    static constexpr const char* kGatewayMac = "AA-BB-CC-DD-EE-FF";

    static void Fill(TViewerFixture& fixture)
    {
        for (int k = 1; k <= 25; ++k)
            fixture.AddTraffic({kDay, kAccountingIp, kAccountingMac, "10.0.0." + std::to_string(k), kGatewayMac, "6", "443", 1000 - k, k});
        fixture.AddTraffic({kDay, "8.8.8.8", kGatewayMac, kAccountingIp, kAccountingMac, "6", "443", 5000, 50, "in"});
        fixture.AddTraffic({kDay, "1.1.1.1", kGatewayMac, kAccountingIp, kAccountingMac, "17", "53", 300, 3, "inout"});
        fixture.AddTraffic({kDay, "9.9.9.9", kGatewayMac, kAccountingIp, kAccountingMac, "6", "80", 77777, 7, "out"});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "8.8.8.8", kGatewayMac, "17", "53", 40000, 40});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "10.2.2.2", kGatewayMac, "6", "54321", 600, 6});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "8.8.8.8", kGatewayMac, "1", "8", 500, 5});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "8.8.4.4", kGatewayMac, "1", " 8 ", 400, 4});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "224.0.0.22", kGatewayMac, "2", "0", 7, 1});
        fixture.AddTraffic({kDay, kStoreIp, kStoreMac, "10.1.1.1", kGatewayMac, "47", "0", 3, 1});
        fixture.AddTraffic({kDay, "8.8.4.4", kGatewayMac, "192.168.1.30", "00-11-22-33-44-77", "1", "0", 10, 1, "in"});
        fixture.AddTraffic({"2026/03/03", kAccountingIp, kAccountingMac, "10.0.0.1", kGatewayMac, "6", "443", 123456, 9});
        fixture.AddLocalHost(kAccountingIp, kAccountingMac, "accounting-pc");
        fixture.ReplaceServices("('53','domain'),('443','https')");
    }
};
