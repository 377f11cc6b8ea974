// scripts/run-collector.sh: the prefix file it writes from the interface's addresses.
#include "support/netns_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// In a namespace whose one interface has an IPv4 network, a global and a unique-local IPv6
// prefix and a link-local address, the script writes the IPv4 network and both IPv6 prefixes.
// The program it starts is /bin/true, so that nothing is captured.
TEST(RunCollector, WritesTheInterfacesNetworksIntoANewPrefixFile)
{
    if (const std::string why = netns::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    netns::VethPair pair;
    ASSERT_TRUE(pair.Ok());
    const netns::Side& side = pair.A();
    const std::string in = "ip -n " + side.Namespace + " ";
    ASSERT_TRUE(netns::VethPair::Exec(side, "sysctl -qw net.ipv6.conf." + side.Interface + ".disable_ipv6=0"));
    ASSERT_TRUE(netns::Run(in + "addr add 2001:db8:77:5::1/64 dev " + side.Interface + " nodad"));
    ASSERT_TRUE(netns::Run(in + "addr add fd77:1:2::9/48 dev " + side.Interface + " nodad"));
    ASSERT_TRUE(netns::Run(in + "addr add fe80::77/64 dev " + side.Interface + " nodad"));

    TTempFolder folder;
    const std::string script = std::string(TRAF_TEST_SOURCE_DIR) + "/../scripts/run-collector.sh";
    ASSERT_TRUE(netns::VethPair::Exec(side, "sh -c 'cd " + folder.Path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                                script + " /bin/true'"));
    std::ifstream file(folder.File("kestromip.txt"));
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "10.77.1.0\n2001:db8:77:5:0:0:0:0/64\nfd77:1:2:0:0:0:0:0/48\n");
}

} // namespace
