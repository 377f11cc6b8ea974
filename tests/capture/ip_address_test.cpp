// IPv6 address texts: RFC 5952 output, RFC 4291 input, and the strict dotted IPv4 form.
#include "capture/ip_address.h"

#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using frames::Ipv6Of;

TEST(IpAddress, Rfc5952Text)
{
    const struct {
        TIpv6Address address;
        const char* text;
    } cases[] = {
        {Ipv6Of({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
        {Ipv6Of({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"},        // the first of equal runs
        {Ipv6Of({0x2001, 0, 0, 1, 0, 0, 0, 1}), "2001:0:0:1::1"},                // the longest run
        {Ipv6Of({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:db8:0:1:1:1:1:1"},     // one zero group stays
        {Ipv6Of({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
        {Ipv6Of({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {Ipv6Of({0xfe80, 0, 0, 0, 0, 0, 0, 0}), "fe80::"},
        {Ipv6Of({0x2001, 0xdb8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xffff}), "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff"},
        {Ipv6Of({0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {Ipv6Of({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), "::ffff:192.0.2.1"},   // IPv4-mapped
        {Ipv6Of({0, 0, 0, 0, 0, 0, 0xc000, 0x0201}), "::c000:201"},              // not mapped: hexadecimal
        {Ipv6Of({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}), "2001:db8::"},
        {Ipv6Of({0, 0x0a, 0, 0, 0, 0, 0, 0}), "0:a::"},
    };
    // Each case checks both directions: this text is what Ipv6ToText writes, and TextToIpv6 reads
    // it back to the same address.
    for (const auto& c : cases) {
        EXPECT_EQ(Ipv6ToText(c.address), c.text);
        EXPECT_EQ(TextToIpv6(c.text), c.address) << c.text;
    }
    // Input may be upper case and uncompressed; the text written for it here is lower case with
    // the zero run compressed.
    EXPECT_EQ(Ipv6ToText(*TextToIpv6("2001:DB8:0000:0000:0000:0000:0000:0001")), "2001:db8::1");
}

TEST(IpAddress, TextsThatAreNoIpv6Address)
{
    // Refused texts include a zone suffix, a prefix length, surrounding spaces, a second "::", a
    // group of five digits, too few or too many groups, and an IPv4 tail that is malformed, not
    // last, or makes nine groups.
    for (const char* text : {"", ":", ":::", "1::2::3", "12345::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "::1%eth0",
                             "2001:db8::/64", "g::", "1.2.3.4", "::1.2.3", "::256.1.1.1", "::01.2.3.4",
                             "1:2:3:4:5:6:7:8::", "::1:2:3:4:5:6:7:8", "1:", ":1", "1:2:3:4:5:6:1.2.3.4:5", " ::1",
                             "::1 ", "1:2:3:4:5:6:7:1.2.3.4"})
        EXPECT_FALSE(TextToIpv6(text)) << text;
    // A "::" standing for a single zero group is accepted at either end, and so is an IPv4 tail
    // filling the last two of eight groups.
    for (const char* text : {"1::", "1:2:3:4:5:6:7::", "::1:2:3:4:5:6:7", "::ffff:10.0.0.1", "1:2:3:4:5:6:1.2.3.4"})
        EXPECT_TRUE(TextToIpv6(text)) << text;
}

// Every address reads back from its text, runs of zeros of every length and place included.
TEST(IpAddress, TextReadsBack)
{
    std::mt19937 random(5952);
    for (int i = 0; i < 20000; ++i) {
        TIpv6Address address{};
        for (std::size_t group = 0; group < 8; ++group) {
            // About one group in three stays zero, so zero runs of many lengths and places occur;
            // the other groups usually get a zero high byte, giving short hexadecimal groups as
            // well.
            if (random() % 3 == 0) continue;   // a zero group
            address[group * 2] = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
            address[group * 2 + 1] = static_cast<uint8_t>(random());
        }
        const std::string text = Ipv6ToText(address);
        // Every generated text must fit in kIpv6TextLength characters.
        EXPECT_LE(text.size(), kIpv6TextLength);
        EXPECT_EQ(TextToIpv6(text), address) << text;
    }
}

TEST(IpAddress, StrictDottedIpv4)
{
    EXPECT_EQ(TextToIpv4Octets("192.168.0.10"), (std::array<uint8_t, 4>{192, 168, 0, 10}));
    // The strict form needs exactly four decimal parts, each 0 to 255 with no leading zero, and
    // nothing before or after them.
    for (const char* text : {"192.168.0", "192.168.0.256", "192.168.00.1", "192.168.0.1 ", "1.2.3.4.5", "a.b.c.d", ""})
        EXPECT_FALSE(TextToIpv4Octets(text)) << text;
}

TEST(IpAddress, Scopes)
{
    // fe80 through febf share the fe80::/10 link-local prefix; fec0 lies just past it, and ff02 is
    // multicast.
    EXPECT_TRUE(IsIpv6LinkLocal(*TextToIpv6("fe80::1")));
    EXPECT_TRUE(IsIpv6LinkLocal(*TextToIpv6("febf::1")));
    EXPECT_FALSE(IsIpv6LinkLocal(*TextToIpv6("fec0::1")));
    EXPECT_TRUE(IsIpv6Multicast(*TextToIpv6("ff02::1")));
    EXPECT_FALSE(IsIpv6Multicast(*TextToIpv6("fe80::1")));
}

} // namespace
