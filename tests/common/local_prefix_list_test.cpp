// The local prefix file and the direction rule.
#include "common/local_prefix_list.h"

#include "capture/ip_address.h"
#include "capture/naming.h"
#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(LocalPrefixList, DirectionRule)
{
    TLocalPrefixList list;
    list.LoadFromText("192.168.1.0\n");
    const struct {
        const char* source;
        const char* destination;
        const char* direction;
    } cases[] = {
        {"192.168.1.7", "8.8.8.8", "out"},
        {"8.8.8.8", "192.168.1.7", "in"},
        {"192.168.1.7", "192.168.1.9", "inout"},
        {"10.0.0.1", "10.0.0.2", "in"},
        {"192.168.10.7", "8.8.8.8", "in"},   // a longer third field is another network
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.ClassifyDirection(c.source, c.destination), c.direction) << c.source << " > " << c.destination;
        EXPECT_STREQ(list.ClassifyDirection(TextToIp(c.source), TextToIp(c.destination)), c.direction);
    }
}

TEST(LocalPrefixList, LineForms)
{
    const struct {
        const char* name;
        std::string content;
        const char* address;   // a source address, sent to 8.8.8.8
        const char* direction;
    } cases[] = {
        {"network address", "192.168.1.0", "192.168.1.7", "out"},
        {"broadcast address", "192.168.1.255", "192.168.1.7", "out"},
        {"three fields", "192.168.1", "192.168.1.7", "out"},
        {"leading blank", " 192.168.1.0", "192.168.1.7", "in"},
        {"trailing text after the third dot", "192.168.1.0 office", "192.168.1.7", "out"},
        {"blank inside the third field", "192.168.1 .0", "192.168.1.7", "in"},
        {"leading zeros", "192.168.001.0", "192.168.1.7", "in"},
        {"crlf lines", "10.0.0.0\r\n192.168.1.0\r\n", "192.168.1.7", "out"},
        {"lone cr lines", "10.0.0.0\r192.168.1.0\r", "192.168.1.7", "out"},
        {"blank lines and garbage", "\n\n###\nxyz\n192.168.1.0\n", "192.168.1.7", "out"},
        {"very long line", std::string(100000, '1') + "\n192.168.1.0", "192.168.1.7", "out"},
        {"binary bytes", std::string("\x00\xff.\x01.\x02\n", 7) + "192.168.1.0", "192.168.1.7", "out"},
        {"empty file", "", "192.168.1.7", "in"},
        {"second of two", "10.0.0.0\n192.168.1.0", "10.0.0.3", "out"},
    };
    for (const auto& c : cases) {
        TLocalPrefixList list;
        list.LoadFromText(c.content);
        EXPECT_EQ(list.ClassifyDirection(c.address, "8.8.8.8"), c.direction) << c.name;
        EXPECT_STREQ(list.ClassifyDirection(TextToIp(c.address), TextToIp("8.8.8.8")), c.direction) << c.name;
    }
}

// The numeric rule used by the flush gives the text rule's answer for every pair of addresses
// and every kind of line.
TEST(LocalPrefixList, NumericRuleAgreesWithTheTextRule)
{
    TLocalPrefixList list;
    list.LoadFromText("10.1.2.0\n0.0.0\n255.255.255.255\n1.21.68\n 172.16.0.0\n10.01.2.0\n100.64.3.9.9\n");
    const uint32_t addresses[] = {TextToIp("10.1.2.3"),   0,  TextToIp("255.255.255.1"), TextToIp("1.21.68.5"),
                                  TextToIp("12.16.8.5"), TextToIp("172.16.0.1"), TextToIp("100.64.3.1"),
                                  TextToIp("10.1.3.3")};
    for (const uint32_t source : addresses)
        for (const uint32_t destination : addresses)
            EXPECT_EQ(list.ClassifyDirection(IpToText(source), IpToText(destination)),
                      list.ClassifyDirection(source, destination))
                << IpToText(source) << " > " << IpToText(destination);
}

// IPv6 prefix lines beside IPv4 ones: CIDR prefixes of any length, link-local always local,
// multicast only when a line covers it, and a line of neither form naming nothing.
TEST(LocalPrefixList, Ipv6Prefixes)
{
    TLocalPrefixList list;
    list.LoadFromText("192.168.1.0\n2001:db8:10::/64\nfd00::/8\n2001:DB8:ab00::/39\n2001:db8:1:2:3::/128x\n"
                      "2001:db8:2::/129\n2001:db8:3::/064\n 2001:db8:4::/48\n2001:db8:5::\n2001:db8:6:://48\n");
    const struct {
        const char* source;
        const char* destination;
        const char* direction;
    } cases[] = {
        {"2001:db8:10::5", "2a00:1450::200e", "out"},
        {"2a00:1450::200e", "2001:db8:10::5", "in"},
        {"2001:db8:10::5", "2001:db8:10:0:ffff:ffff:ffff:ffff", "inout"},
        {"2001:db8:11::5", "2a00:1450::200e", "in"},                     // past the /64
        {"fd12:3456::1", "2a00:1450::200e", "out"},                      // unique-local, /8
        {"2001:db8:ab01:ffff::1", "2a00:1450::200e", "out"},             // /39: the first 39 bits
        {"2001:db8:ac00::1", "2a00:1450::200e", "in"},
        {"fe80::20c:29ff:feab:cdef", "fe80::1", "inout"},                 // link-local without a line
        {"2001:db8:10::5", "ff02::1:ff00:5", "out"},                      // multicast: not local
        {"2001:db8:10::5", "ff02::fb", "out"},
        {"2001:db8:2::1", "2a00:1450::200e", "in"},                       // bad lines name nothing
        {"2001:db8:3::1", "2a00:1450::200e", "in"},
        {"2001:db8:4::1", "2a00:1450::200e", "in"},
        {"2001:db8:5::1", "2a00:1450::200e", "in"},
        {"2001:db8:6::1", "2a00:1450::200e", "in"},
        {"192.168.1.7", "2001:db8:10::5", "inout"},                       // each address by its own family
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.ClassifyDirection(c.source, c.destination), c.direction) << c.source << " > " << c.destination;
        const auto source = TextToIpv6(c.source), destination = TextToIpv6(c.destination);
        if (source && destination) {
            EXPECT_STREQ(list.ClassifyDirection(*source, *destination), c.direction) << c.source;
        }
    }
    // IPv4 lines keep their meaning.
    EXPECT_STREQ(list.ClassifyDirection(TextToIp("192.168.1.7"), TextToIp("8.8.8.8")), "out");

    // A file of IPv6 prefixes names networks; one of bad lines only is the same warning as before.
    TLocalPrefixList ipv6Only;
    ipv6Only.LoadFromText("fd00::/8\n");
    EXPECT_FALSE(ipv6Only.ListsNoNetwork());
    TLocalPrefixList bad;
    bad.LoadFromText("2001:db8::/129\nfd00::\n");
    EXPECT_TRUE(bad.ListsNoNetwork());
}

TEST(LocalPrefixList, Files)
{
    const auto folder = std::filesystem::temp_directory_path() / ("prefix-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    TLocalPrefixList list;
    EXPECT_TRUE(list.LoadFromFile(folder / "missing.txt"));
    EXPECT_TRUE(list.Empty());

    std::ofstream(folder / "kestromip.txt") << "192.168.1.0\n10.0.0.0\n";
    EXPECT_TRUE(list.LoadFromFile(folder / "kestromip.txt"));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"192.168.1.0", "10.0.0.0"}));

    EXPECT_FALSE(list.LoadFromFile(folder));   // a folder is not readable as a file
    EXPECT_TRUE(list.Empty());
    std::filesystem::remove_all(folder);
}

} // namespace
