// Name tables, address texts, field extraction and the lenient integer reader.
#include "capture/naming.h"

#include "capture/host_resolver.h"
#include "capture/port_name_table.h"
#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(NameTables, EtherProtocolAndIcmpNames)
{
    // Types with no name come back as four uppercase hex digits, unnamed protocols as signed
    // decimal, and ICMP types outside the table as UNKNOWN. Icmpv6TypeName instead returns an
    // empty optional.
    EXPECT_EQ(EtherTypeName(0x0806), "ARP");
    EXPECT_EQ(EtherTypeName(0x0800), "IP");
    EXPECT_EQ(EtherTypeName(0x80F3), "AARP");
    EXPECT_EQ(EtherTypeName(0x8100), "8100");
    EXPECT_EQ(EtherTypeName(0x00AB), "00AB");
    EXPECT_EQ(IpProtocolName(47), "47");
    EXPECT_EQ(IpProtocolName(128), "ISO-IP");
    EXPECT_EQ(IpProtocolName(17), "UDP");
    EXPECT_EQ(IpProtocolName(-3), "-3");
    EXPECT_EQ(IcmpTypeName(8), "ECHO");
    EXPECT_EQ(IcmpTypeName(0), "ECHO_REPLY");
    EXPECT_EQ(IcmpTypeName(16), "INFO_REPLY");
    EXPECT_EQ(IcmpTypeName(30), "UNKNOWN");
    EXPECT_EQ(IpProtocolName(58), "ICMPV6");
    EXPECT_EQ(Icmpv6TypeName(135), "NEIGHBOR-SOLICIT");
    EXPECT_EQ(Icmpv6TypeName(128), "ECHO");
    EXPECT_EQ(Icmpv6TypeName(8), std::nullopt);   // ICMP's echo is not ICMPv6's
    // Every named type has a name and a key no port's number can take.
    for (const uint16_t type : Icmpv6NamedTypes()) {
        ASSERT_TRUE(Icmpv6TypeName(type)) << type;
        EXPECT_LE(Icmpv6TypeName(type)->size(), 20u) << type;   // ov_service's u_sname is varchar(20)
        EXPECT_LE(Icmpv6ServiceKey(type).size(), 5u) << type;   // u_service is varchar(5)
        // Exactly one non-digit comes before the first digit, so a key can never equal the decimal
        // text of a port.
        EXPECT_EQ(Icmpv6ServiceKey(type).find_first_of("0123456789"), 1u) << type;
    }
}

TEST(NameTables, TcpFlagsInTableOrder)
{
    const struct {
        uint8_t flags;
        const char* text;
    } cases[] = {
        {0x12, "SYN ACK"}, {0x00, ""}, {0x01, "FIN"}, {0x18, "PSH ACK"},
        {0xFF, "FIN SYN RST PSH ACK URG ECH CWR"}, {0x80, "CWR"},
    };
    // Names appear in fixed bit order from 0x01 (FIN) up to 0x80 (CWR), not in any order of the
    // input. 0x12 = 0x10 | 0x02 gives SYN before ACK, and 0 gives the empty text.
    for (const auto& c : cases) EXPECT_EQ(TcpFlagsText(c.flags), c.text) << int(c.flags);
}

TEST(NameTables, WellKnownServicesKeepTheirOrder)
{
    const auto services = WellKnownServices();
    // Code elsewhere relies on these positions and the count, so reordering or adding entries
    // breaks these checks.
    ASSERT_EQ(services.size(), 46u);
    EXPECT_EQ(services.front().Port, 0);
    EXPECT_EQ(services.front().Name, "LOOPBACK");
    EXPECT_EQ(services[15].Name, "DNS");
    EXPECT_EQ(services[22].Name, "HTTP");
    EXPECT_EQ(services.back().Port, 5900);
}

TEST(PortServiceName, WithoutPortFile)
{
    TPortNameTable none;
    none.LoadFromFile("/nonexistent/ports.txt");
    // A file that cannot be opened leaves the table empty, with a limit of 0.
    EXPECT_EQ(none.Limit(), 0);
    // When both ports are in the fixed table, the earlier entry wins on either side: DNS before
    // HTTP for 53 with 80. Unnamed pairs show one port in angle brackets. A port below 1024 is
    // taken over one above it (999 against 40001, 1023 against 1024 in either order), otherwise
    // the destination is shown.
    const struct {
        int32_t source, dest;
        const char* name;
    } cases[] = {
        {1025, 80, "HTTP"},  {80, 1025, "HTTP"},   {40000, 40001, "<40001>"}, {999, 40001, "<999>"},
        {53, 80, "DNS"},     {80, 53, "DNS"},      {0, 0, "LOOPBACK"},        {1023, 1024, "<1023>"},
        {1024, 1023, "<1023>"}, {5900, 6000, "VNC"}, {65535, 65535, "<65535>"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortServiceName(none, c.source, c.dest), c.name) << c.source << "," << c.dest;
}

TEST(PortServiceName, PortFileNamesComeFirstDestinationPreferred)
{
    TPortNameTable table;
    table.LoadFromText("www 80/tcp\nmyapp 40001/udp\nalt 1025/tcp\nhigh 9999/tcp\n");
    // Any loaded text sets the limit to the table's full size.
    EXPECT_EQ(table.Limit(), TPortNameTable::kSize);
    EXPECT_EQ(PortServiceName(table, 1025, 80), "www");
    EXPECT_EQ(PortServiceName(table, 80, 1025), "alt");       // the destination's name wins
    // 9999 on the source is named by the file before 53 on the destination is looked up in the
    // fixed table.
    EXPECT_EQ(PortServiceName(table, 9999, 53), "high");      // then the source's, before the table
    EXPECT_EQ(PortServiceName(table, 40000, 40001), "<40001>"); // beyond the file's range
}

// The shipped defaults name only what the site's file and the fixed table leave bare; a missing or
// unreadable defaults file names nothing and breaks nothing.
TEST(PortServiceName, DefaultNamesComeAfterTheSiteFileAndTheWellKnownTable)
{
    TPortNameTable site;
    site.LoadFromText("mine 993/tcp\n");
    TPortNameTable none;
    TPortNameTable defaults;
    defaults.LoadFromText("www 80/tcp\nimaps 993/tcp\nimap 143/tcp\njetdirect 9100/tcp\nsip 5060/udp\n");
    TPortNameTable missing;
    missing.LoadFromFile("/nonexistent/default-ports.txt");
    TPortNameTable binary;
    // Built with an explicit length, so the embedded zero byte is kept and the whole text reaches
    // the reader.
    binary.LoadFromText(std::string("\x00\xff\xfe garbage\n\x7f", 14));
    // Lookup order is site file, then fixed table, then defaults file, then the bracketed port. So
    // 80 stays HTTP although the defaults name it www, and a fixed name on the source beats a
    // default on the destination (80 with 9100). Within the defaults the destination comes first
    // (143 over 5060).
    const struct {
        const char* what;
        const TPortNameTable& site;
        const TPortNameTable& defaults;
        int32_t source, dest;
        const char* name;
    } cases[] = {
        {"fixed table keeps its name", none, defaults, 1025, 80, "HTTP"},
        {"fixed table on the source", none, defaults, 80, 9100, "HTTP"},
        {"default by destination", none, defaults, 50000, 993, "imaps"},
        {"default by source", none, defaults, 993, 50000, "imaps"},
        {"default destination first", none, defaults, 5060, 143, "imap"},
        {"site file wins", site, defaults, 50000, 993, "mine"},
        {"named nowhere", none, defaults, 50000, 40001, "<40001>"},
        {"missing defaults file", none, missing, 50000, 993, "<993>"},
        {"unreadable defaults file", none, binary, 50000, 9100, "<9100>"},
        {"missing defaults, fixed name", none, missing, 50000, 443, "HTTPS"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortServiceName(c.site, c.defaults, c.source, c.dest), c.name) << c.what;
}

// Every line of the shipped file is one the table reads (a tab or a stray blank would silently
// drop it), and it names the common office ports.
TEST(PortServiceName, ShippedDefaultsFileIsReadWhole)
{
    // The file is located from the test source tree, read once by the table and once line by line
    // here, so each line can be checked against the table.
    const std::filesystem::path file = std::filesystem::path(TRAF_TEST_SOURCE_DIR) / ".." / "packaging" / kDefaultPortNamesFile;
    std::ifstream stream(file);
    ASSERT_TRUE(stream) << file;
    TPortNameTable defaults;
    defaults.LoadFromFile(file);
    ASSERT_EQ(defaults.Limit(), TPortNameTable::kSize);
    std::string line;
    int lines = 0;
    while (std::getline(stream, line)) {
        if (line.empty() || line.front() == '#') continue;
        ++lines;
        std::istringstream fields(line);
        std::string name, portAndProtocol;
        fields >> name >> portAndProtocol;
        // atoi stops at the slash, so 993/tcp gives 993.
        const int port = std::atoi(portAndProtocol.c_str());
        EXPECT_EQ(defaults.NameOf(port), name) << line;
        // A port the fixed table names would never reach the defaults, because the fixed table is
        // consulted first.
        for (const TWellKnownSvc& known : WellKnownServices()) EXPECT_NE(known.Port, port) << "the fixed table already names " << line;
    }
    EXPECT_GT(lines, 0);
    const TPortNameTable none;
    const struct {
        int32_t port;
        const char* name;
    } named[] = {{143, "IMAP"}, {993, "IMAPS"}, {3389, "MS-WBT-SERVER"}, {9100, "JETDIRECT"}, {443, "HTTPS"}};
    // 443 comes from the fixed table. The loop above forbids the file to repeat a fixed port, so
    // the other four must come from the file.
    for (const auto& c : named) EXPECT_EQ(PortServiceName(none, defaults, 50000, c.port), c.name) << c.port;
}

TEST(IpText, ToTextAndBack)
{
    EXPECT_EQ(IpToText(frames::WireAddress({10, 0, 0, 1})), "10.0.0.1");
    EXPECT_EQ(IpToText(frames::WireAddress({255, 255, 255, 255})), "255.255.255.255");
    EXPECT_EQ(IpToText(0), "0.0.0.0");

    // Failure returns 0, the same value as 0.0.0.0. Text after the fourth octet is ignored. The
    // length check counts characters, so 1.2..44 (7 characters) is read while 1.2..4 (6) is
    // refused.
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"1.2.3.4", frames::WireAddress({1, 2, 3, 4})},
        {"255.255.255.0", frames::WireAddress({255, 255, 255, 0})},
        {"0.0.0.0", 0},
        {"1.2.3", 0},          // too short
        {"0.1.2.3", 0},        // zero first octet with others set
        {"1.2.3.256", 0},      // octet out of range
        {"1.2.3.", 0},         // nothing for the fourth octet
        {"1.2..44", frames::WireAddress({1, 2, 0, 44})}, // an empty octet reads 0
        {"1.2..4", 0},         // shorter than 7 characters
        {"1.2.3.4.5", frames::WireAddress({1, 2, 3, 4})},
        {"1.2.3.-1", 0},       // negative octets do not wrap
        {"1234567", 0},        // no dots
        {"10.0.0.1x", frames::WireAddress({10, 0, 0, 1})},
        {"abc.def.ghi.jkl", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToIp(c.text), c.expected) << c.text;
}

TEST(MacText, UpperCaseWithDashes)
{
    EXPECT_EQ(MacToText({0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF}), "00-0C-29-AB-CD-EF");
    // A default-constructed address prints as six zero pairs.
    EXPECT_EQ(MacToText({}), "00-00-00-00-00-00");
}

TEST(ReadIntLenient, Table)
{
    // Leading blanks are skipped and reading stops at the first character that does not fit. $, x
    // and 0x start hexadecimal. Hex wraps into 32 bits ($FFFFFFFF is -1), while a decimal that
    // would pass INT32_MAX keeps the digits read before it: eleven nines give nine.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"80", 80},          {" 80", 80},        {"80/tcp", 80},     {"tcp", 0},
        {"", 0},             {"-12", -12},       {"+12", 12},        {"-12x", 12},   // sign only when all read
        {"$1F", 31},         {"x1f", 31},        {"0x10", 16},       {"0x", 0},
        {"0", 0},            {"007", 7},         {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},              {"99999999999", 999999999},
        {"$FFFFFFFF", -1},   {"  -", 0},         {"1 2", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadIntLenient(c.text), c.value) << '"' << c.text << '"';
}

TEST(ExtractField, Table)
{
    // The field is what follows index delimiters, up to the next terminator. With no terminator it
    // runs to the end, so a.b.c at 1 gives b.c. A negative or too large index gives an empty text,
    // as does a field before a leading delimiter. Delimiter and terminator can differ: a=b;c gives
    // b.
    const struct {
        const char* source;
        char delimiter;
        std::optional<char> terminator;
        int32_t index;
        const char* field;
    } cases[] = {
        {"10.20.30", '.', '.', 2, "30"},
        {"a.b", '.', '.', 5, ""},
        {"192.168.1.20", '.', '.', 0, "192"},
        {"192.168.1.20", '.', '.', 1, "168"},
        {"192.168.1.20", '.', '.', 2, "1"},
        {"192.168.1.20", '.', '.', 3, "20"},
        {".a.b", '.', '.', 0, ""},
        {"a.b.c", '.', std::nullopt, 1, "b.c"},
        {"a=b;c", '=', ';', 1, "b"},
        {"abc", '.', '.', -1, ""},
        {"", '.', '.', 0, ""},
        {"a.", '.', '.', 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractField(c.source, c.delimiter, c.terminator, c.index), c.field) << c.source << " #" << c.index;
}

TEST(PrefixKey, FirstThreeFields)
{
    // The first three fields are joined with dots, and missing fields are empty, so garbage
    // becomes garbage with two dots. Keeping the dots separates 1.21.68 from 12.16.8, whose digits
    // would otherwise both read 12168.
    EXPECT_EQ(PrefixKey("192.168.1.5"), "192.168.1");
    EXPECT_EQ(PrefixKey("192.168.1"), "192.168.1");
    EXPECT_EQ(PrefixKey("192.168.1.0"), "192.168.1");
    EXPECT_EQ(PrefixKey("1.21.68.5"), "1.21.68");
    EXPECT_EQ(PrefixKey("12.16.8.5"), "12.16.8");
    EXPECT_EQ(PrefixKey(" 192.168.1.5"), " 192.168.1");
    EXPECT_EQ(PrefixKey("garbage"), "garbage..");
}

// Every byte below the blank becomes a blank, and the result tells whether anything changed. 0x20
// and 0x7F are left as they are.
TEST(ReplaceControlChars, ReplacesBelowBlank)
{
    std::string text = "a\nb\tc\rd";
    EXPECT_TRUE(ReplaceControlChars(text));
    EXPECT_EQ(text, "a b c d");
    std::string clean = "plain text";
    EXPECT_FALSE(ReplaceControlChars(clean));
    EXPECT_EQ(clean, "plain text");
    std::string binary("\x00\x1f\x20\x7f", 4);
    EXPECT_TRUE(ReplaceControlChars(binary));
    EXPECT_EQ(binary, std::string("  \x20\x7f", 4));
}

class FixedResolver : public THostResolver {
public:
    std::string ResolveName(const std::string& address) override
    {
        asked.push_back(address);
        return address == "10.0.0.1" ? "Gateway.Example.LAN" : "";
    }
    std::vector<std::string> asked;
};

TEST(HostNameOf, ReturnsTheResolversNameUnchanged)
{
    FixedResolver resolver;
    // The name comes back with its case unchanged, an empty answer comes back empty, and each call
    // asks the resolver once.
    EXPECT_EQ(HostNameOf("10.0.0.1", resolver), "Gateway.Example.LAN");
    EXPECT_EQ(HostNameOf("10.0.0.2", resolver), "");
    EXPECT_EQ(resolver.asked, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

} // namespace
