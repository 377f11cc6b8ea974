// The fixture of the overview tests: three days of traffic, the three days before them, six senders.
#pragma once

#include "support/viewer_fixture.h"

inline constexpr const char* kMacA = "00-00-00-00-00-0A";
inline constexpr const char* kMacB = "00-00-00-00-00-0B";
inline constexpr const char* kRemote1 = "AA-00-00-00-00-01";
inline constexpr const char* kRemote2 = "AA-00-00-00-00-02";
inline constexpr const char* kRemote3 = "AA-00-00-00-00-03";

// The range 2026/03/02 to 2026/03/04 (nothing on 03/03) and the range before it, 02/27 to 03/01:
//   sent in the range 4540 bytes, 46 packets (03/02: 3500, 03/04: 1040); before: 1000, 10
//   received in the range 6900 bytes, 69 packets (03/02: 6000, 03/04: 900); before: 4000, 40
// Senders in the range: 192.168.1.10 (pc-a) 3000, .20 (pc-b) 1200, .30 100, .40 90, .50 80, .60 70.
inline void FillOverviewFixture(TViewerFixture& fixture)
{
    fixture.ReplaceServices("('443','https'),('53','domain'),('80','http')");
    fixture.AddLocalHost("192.168.1.10", kMacA, "pc-a");
    fixture.AddLocalHost("192.168.1.20", kMacB, "pc-b");
    // The range before.
    fixture.AddTraffic({"2026/03/01", "192.168.1.10", kMacA, "8.8.8.8", kRemote1, "6", "443", 1000, 10, "out", "11:00:00"});
    fixture.AddTraffic({"2026/02/27", "8.8.8.8", kRemote1, "192.168.1.10", kMacA, "6", "443", 4000, 40, "in", "11:00:00"});
    // 03/02.
    fixture.AddTraffic({"2026/03/02", "192.168.1.10", kMacA, "8.8.8.8", kRemote1, "6", "443", 3000, 30, "out", "10:00:00"});
    fixture.AddTraffic({"2026/03/02", "192.168.1.20", kMacB, "1.1.1.1", kRemote2, "17", "53", 500, 5, "out", "14:00:00"});
    fixture.AddTraffic({"2026/03/02", "8.8.8.8", kRemote1, "192.168.1.10", kMacA, "6", "443", 6000, 60, "in", "09:00:00"});
    // 03/04: traffic between two local hosts counts sent (by .20) and received (by .10).
    fixture.AddTraffic({"2026/03/04", "192.168.1.20", kMacB, "192.168.1.10", kMacA, "6", "9999", 700, 7, "inout", "23:10:00"});
    fixture.AddTraffic({"2026/03/04", "1.1.1.1", kRemote2, "192.168.1.20", kMacB, "17", "53", 200, 2, "in", "08:00:00"});
    fixture.AddTraffic({"2026/03/04", "192.168.1.30", "00-00-00-00-00-30", "9.9.9.9", kRemote3, "6", "80", 100, 1, "out", "12:00:00"});
    fixture.AddTraffic({"2026/03/04", "192.168.1.40", "00-00-00-00-00-40", "9.9.9.9", kRemote3, "6", "80", 90, 1, "out", "12:00:00"});
    fixture.AddTraffic({"2026/03/04", "192.168.1.50", "00-00-00-00-00-50", "9.9.9.9", kRemote3, "6", "80", 80, 1, "out", "12:30:00"});
    fixture.AddTraffic({"2026/03/04", "192.168.1.60", "00-00-00-00-00-60", "9.9.9.9", kRemote3, "6", "80", 70, 1, "out", "12:59:00"});
    // After the range.
    fixture.AddTraffic({"2026/03/05", "192.168.1.10", kMacA, "8.8.8.8", kRemote1, "6", "443", 5000, 50, "out", "10:00:00"});
}
