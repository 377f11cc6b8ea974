// The fixture of the ranking tests: two days of traffic with every kind of row the rankings treat apart.
#pragma once

#include "support/viewer_fixture.h"
#include "viewer/query/statistics_table.h"

#include <string>
#include <vector>

inline constexpr const char* kDay1 = "2026/03/01";
inline constexpr const char* kDay2 = "2026/03/02";
inline constexpr const char* kMac10 = "00-00-00-00-00-10";
inline constexpr const char* kMac20 = "00-00-00-00-00-20";
inline constexpr const char* kMac30 = "00-00-00-00-00-30";
inline constexpr const char* kRemote1 = "AA-00-00-00-00-01";
inline constexpr const char* kRemote2 = "AA-00-00-00-00-02";

inline void FillRankingFixture(TViewerFixture& fixture)
{
    fixture.ReplaceServices("('443','https'),('53','domain'),('80','http')");
    fixture.AddLocalHost("192.168.1.10", kMac10, "pc-ten");
    fixture.AddLocalHost("192.168.1.20", kMac20, "pc-twenty");
    // 192.168.1.30 sends but is not registered.
    // Two rows of one sender that sum beyond 2,147,483,647.
    fixture.AddTraffic({kDay1, "192.168.1.10", kMac10, "8.8.8.8", kRemote1, "6", "443", 1'500'000'000, 100, "out"});
    fixture.AddTraffic({kDay1, "192.168.1.10", kMac10, "8.8.8.8", kRemote1, "6", "443", 1'000'000'000, 50, "out"});
    fixture.AddTraffic({kDay1, "192.168.1.20", kMac20, "1.1.1.1", kRemote2, "17", "53", 5000, 10, "out"});
    // Inside traffic counts in both modes; port 9999 has no ov_service name.
    fixture.AddTraffic({kDay1, "192.168.1.20", kMac20, "192.168.1.10", kMac10, "6", "9999", 7000, 7, "inout"});
    fixture.AddTraffic({kDay1, "1.1.1.1", kRemote2, "192.168.1.20", kMac20, "1", "8", 3000, 3, "in"});
    // A protocol other than ICMP, TCP and UDP.
    fixture.AddTraffic({kDay1, "192.168.1.30", kMac30, "9.9.9.9", "AA-00-00-00-00-03", "47", "0", 2000, 2, "out"});
    fixture.AddTraffic({kDay1, "8.8.8.8", kRemote1, "192.168.1.10", kMac10, "6", "443", 900, 9, "in"});
    fixture.AddTraffic({kDay2, "192.168.1.40", "00-00-00-00-00-40", "8.8.8.8", kRemote1, "6", "80", 100, 1, "out"});
}

// The visible columns of every row, raw values as text.
inline std::vector<std::vector<std::string>> VisibleRows(const TStatisticsTable& table)
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> values;
        for (const TStatisticsColumn& column : table.Columns()) values.push_back(table.Value(row, column.Field).toString().toStdString());
        rows.push_back(std::move(values));
    }
    return rows;
}
