// Traffic rows with a first-seen time, for the tests of the viewer's day and hour views.
#pragma once

#include "support/viewer_fixture.h"

#include <cstdint>
#include <string>

// The hosts of the day and hour tests: two users in the LAN and a server outside.
namespace timed_hosts {
constexpr const char* kAlice = "192.168.1.10";
constexpr const char* kAliceMac = "00-11-22-33-44-55";
constexpr const char* kBob = "192.168.1.20";
constexpr const char* kBobMac = "00-11-22-33-44-66";
constexpr const char* kServer = "8.8.8.8";
constexpr const char* kServerMac = "AA-BB-CC-DD-EE-FF";
} // namespace timed_hosts

// One ov_traffic row: who sent to whom, when it was first seen, how much, which direction.
struct TTimedTraffic {
    std::string Date;
    std::string FirstTime;   // "hh:nn:ss"
    std::string LocalIp;
    std::string LocalMac;
    std::string RemoteIp;
    std::string RemoteMac;
    std::string Dir = "out";
    int64_t SendLen = 0;
    int64_t SendPacket = 0;
    std::string Type = "6";
    std::string Service = "80";
};

inline void AddTimedTraffic(TViewerFixture& fixture, const TTimedTraffic& row)
{
    const std::string error = fixture.Exec(
        "insert into ov_traffic values('" + row.Date + "','" + row.LocalIp + "','" + row.RemoteIp + "','" + row.Type + "','" +
        row.Service + "'," + std::to_string(row.SendLen) + "," + std::to_string(row.SendPacket) + ",0,0,'" + row.FirstTime +
        "','" + row.FirstTime + "','0','" + row.LocalMac + "','" + row.RemoteMac + "','" + row.Dir + "')");
    EXPECT_EQ(error, "");
}
