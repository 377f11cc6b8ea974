// Name tables and text conversions used by the live log, the stored rows and the viewer.
#include "capture/naming.h"

#include "capture/host_resolver.h"
#include "capture/ip_protocols.h"
#include "capture/port_name_table.h"

#include <array>
#include <cstdio>
#include <limits>

namespace {

// Searched linearly by EtherTypeName; each type appears in one row only, so the order of rows does
// not change any result.
constexpr std::array<TEtherProto, 14> kEtherTypes{{
    {0x0200, "PUP"},  {0x0600, "XNS"},  {0x0800, "IP"},   {0x0806, "ARP"},  {0x0835, "RARP"},
    {0x6007, "SCA"},  {0x809B, "ATLK"}, {0x8137, "IPX"},  {0x8138, "NOVL"}, {0x814C, "SNMP"},
    {0x86DD, "IPV6"}, {0x88AD, "XIMT"}, {0x900D, "LOOP"}, {0x80F3, "AARP"},
}};

// The ICMP, TCP, UDP and ICMPv6 rows take their numbers and two of their names from the
// ip_protocols.h constants, so the names shown here match the protocol numbers the pipeline
// decodes.
constexpr std::array<TIPProto, 7> kIpProtocols{{
    {0, "IP"}, {kProtocolIcmp, kIcmpName}, {2, "IGMP"}, {kProtocolTcp, "TCP"}, {kProtocolUdp, "UDP"}, {kProtocolIcmpv6, kIcmpv6Name}, {128, "ISO-IP"},
}};

// Order matters: with ports 53 and 80 the DNS row comes first.
constexpr std::array<TWellKnownSvc, 46> kWellKnownServices{{
    {0, "LOOPBACK"},    {1, "TCPMUX"},      {7, "ECHO"},       {9, "DISCARD"},     {13, "DAYTIME"},
    {17, "QOTD"},       {19, "CHARGEN"},    {20, "FTP_DATA"},  {21, "FTP_CTL"},    {22, "SSH"},
    {23, "TELNET"},     {25, "SMTP"},       {37, "TIME"},      {42, "NAME"},       {43, "WHOIS"},
    {53, "DNS"},        {66, "SQL*NET"},    {67, "BOOTPS"},    {68, "BOOTPC"},     {69, "TFTP"},
    {70, "GOPHER"},     {79, "FINGER"},     {80, "HTTP"},      {88, "KERBEROS"},   {92, "NPP"},
    {93, "DCP"},        {109, "POP2"},      {110, "POP3"},     {111, "SUNRPC"},    {119, "NNTP"},
    {123, "NTP"},       {135, "LOCSVC"},    {137, "NETBIOS-NAME"}, {138, "NETBIOS-DATA"},
    {139, "NETBIOS-SESS"}, {161, "SNMP"},   {162, "SNMPTRAP"}, {220, "IMAP3"},     {443, "HTTPS"},
    {445, "MS-DS-SMB"}, {514, "SYSLOG"},    {520, "ROUTER"},   {1433, "MSSQLSRV"}, {1434, "MSSQLMON"},
    {3306, "MYSQL"},    {5900, "VNC"},
}};

// One row type for both ICMP tables, each matched on Type by a linear search.
struct TIcmpName {
    uint16_t Type;
    std::string_view Name;
};

// Types without a row become "UNKNOWN" in IcmpTypeName, whereas the ICMPv6 lookup reports a
// missing row as std::nullopt.
constexpr std::array<TIcmpName, 11> kIcmpTypes{{
    {0, "ECHO_REPLY"}, {3, "DEST-UNREA"}, {4, "SRC_Q"}, {5, "REDIR"}, {8, "ECHO"}, {11, "TTLX"},
    {12, "BADPAR"}, {13, "TIME"}, {14, "TIME_REPLY"}, {15, "INFO"}, {16, "INFO_REPLY"},
}};

// RFC 4443 (errors, echo), RFC 4861 (neighbour discovery), RFC 2710 and 3810 (multicast listeners).
constexpr std::array<TIcmpName, 15> kIcmpv6Types{{
    {1, "DEST-UNREACH"},     {2, "PKT-TOO-BIG"},      {3, "TIME-EXCEEDED"},   {4, "PARAM-PROBLEM"},
    {128, "ECHO"},           {129, "ECHO_REPLY"},     {130, "MLD-QUERY"},     {131, "MLD-REPORT"},
    {132, "MLD-DONE"},       {133, "ROUTER-SOLICIT"}, {134, "ROUTER-ADVERT"}, {135, "NEIGHBOR-SOLICIT"},
    {136, "NEIGHBOR-ADVERT"}, {137, "REDIRECT"},      {143, "MLDV2-REPORT"},
}};

// The index is the bit position in the flags byte: bit 0 is FIN and bit 7 is CWR. TcpFlagsText
// walks upward from bit 0, so words always appear in this order.
constexpr std::array<std::string_view, 8> kTcpFlagWords{"FIN", "SYN", "RST", "PSH", "ACK", "URG", "ECH", "CWR"};

// The byte is read as unsigned, so bytes 0x80 and above are not blank; every byte from 0 through
// the space is.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// -1 marks a character that is not a hex digit, which ends ReadIntLenient's hex loop.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// A view over the static table, valid for the whole run and in the table's own order.
std::span<const TWellKnownSvc> WellKnownServices()
{
    return kWellKnownServices;
}

std::string EtherTypeName(uint16_t type)
{
    for (const auto& row : kEtherTypes)
        if (row.Type == type) return std::string(row.Name);
    // Example: 0x1234 has no row and gives "1234"; eight bytes hold the four digits and the
    // terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", type);
    return text;
}

std::string IpProtocolName(int32_t number)
{
    for (const auto& row : kIpProtocols)
        if (row.Number == number) return std::string(row.Name);
    return std::to_string(number);
}

std::string IcmpTypeName(uint16_t type)
{
    for (const auto& row : kIcmpTypes)
        if (row.Type == type) return std::string(row.Name);
    return "UNKNOWN";
}

// The view points into the static table, so it stays valid after the call returns.
std::optional<std::string_view> Icmpv6TypeName(uint16_t type)
{
    for (const auto& row : kIcmpv6Types)
        if (row.Type == type) return row.Name;
    return std::nullopt;
}

std::string Icmpv6ServiceKey(uint16_t type)
{
    // Example: type 135 gives "I135".
    std::string key = "I";
    key += std::to_string(type);
    return key;
}

std::span<const uint16_t> Icmpv6NamedTypes()
{
    // Built once, at compile time, from the table's Type column, so it lists exactly the types
    // Icmpv6TypeName matches, in the same order.
    static constexpr auto kTypes = [] {
        std::array<uint16_t, kIcmpv6Types.size()> types{};
        for (std::size_t i = 0; i < types.size(); ++i) types[i] = kIcmpv6Types[i].Type;
        return types;
    }();
    return kTypes;
}

std::string TcpFlagsText(uint8_t flags)
{
    // Example: flags 0x12 set bits 1 and 4, giving "SYN ACK"; a blank goes only between words.
    std::string text;
    for (std::size_t bit = 0; bit < kTcpFlagWords.size(); ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (!text.empty()) text.push_back(' ');
        text.append(kTcpFlagWords[bit]);
    }
    return text;
}

std::string_view PortName(const TPortNameTable& site, const TPortNameTable& defaults, int32_t port)
{
    // An empty name counts as no entry, so it falls through to the next source; the defaults'
    // answer is returned as it is, empty or not.
    if (const std::string_view name = site.NameOf(port); !name.empty()) return name;
    for (const auto& row : kWellKnownServices)
        if (row.Port == port) return row.Name;
    return defaults.NameOf(port);
}

std::string PortServiceName(int32_t sourcePort, int32_t destPort)
{
    return PortServiceName(PortNameTable(), DefaultPortNameTable(), sourcePort, destPort);
}

std::string PortServiceName(const TPortNameTable& site, int32_t sourcePort, int32_t destPort)
{
    // Built on the first call and shared by later ones, this is passed as the defaults.
    static const TPortNameTable none;
    return PortServiceName(site, none, sourcePort, destPort);
}

std::string PortServiceName(const TPortNameTable& site, const TPortNameTable& defaults, int32_t sourcePort, int32_t destPort)
{
    // Within one table the destination port's name wins over the source port's name.
    const auto pairName = [&](const TPortNameTable& table) {
        const std::string_view name = table.NameOf(destPort);
        return name.empty() ? table.NameOf(sourcePort) : name;
    };
    if (const std::string_view name = pairName(site); !name.empty()) return std::string(name);
    // Each row is tested against both ports, so row order, not port direction, decides between two
    // well-known ports. Example: source 50000 and destination 443 give "HTTPS" when the site names
    // neither port.
    for (const auto& row : kWellKnownServices)
        if (row.Port == sourcePort || row.Port == destPort) return std::string(row.Name);
    if (const std::string_view name = pairName(defaults); !name.empty()) return std::string(name);
    // Example: ports 1234 and 5000, named by no table, give "<5000>" because the source is not
    // below 1024.
    const int32_t shown = sourcePort < 1024 ? sourcePort : destPort;
    std::string bracketed = "<";
    bracketed.append(std::to_string(shown));
    bracketed.push_back('>');
    return bracketed;
}

std::string IpToText(uint32_t address)
{
    char text[15];
    return std::string(text, IpToChars(address, text));
}

std::size_t IpToChars(uint32_t address, char (&out)[15])
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out[length++] = '.';
        const unsigned value = bytes[i];
        // Example: 205 writes '2', then 205/10%10 = '0', then '5'; 7 writes only '7', so no octet
        // has leading zeros.
        if (value >= 100) out[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10) out[length++] = static_cast<char>('0' + value / 10 % 10);
        out[length++] = static_cast<char>('0' + value % 10);
    }
    return length;
}

uint32_t TextToIp(std::string_view text)
{
    if (text.size() < 7) return 0;
    std::array<int32_t, 4> octets{};
    std::size_t position = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.', position);
        if (dot == std::string_view::npos) return 0;
        // Each field goes through ReadIntLenient, so " 10" and "x0A" both read 10, and "10a" reads
        // 10 with the trailing letter ignored.
        octets[i] = ReadIntLenient(text.substr(position, dot - position));
        position = dot + 1;
    }
    // A text ending in its third dot has no fourth field.
    if (position >= text.size()) return 0;
    octets[3] = ReadIntLenient(text.substr(position));

    bool anyAboveZero = false;
    for (const int32_t octet : octets) {
        // Values outside 0..255 do not fit an octet; a negative one would wrap into a wrong address.
        if (octet < 0 || octet > 255) return 0;
        anyAboveZero = anyAboveZero || octet > 0;
    }
    if (octets[0] == 0 && anyAboveZero) return 0;

    uint32_t address = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&address);
    // Bytes are written in memory order, the inverse of IpToChars, so the result is in wire order.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(octets[i]);
    return address;
}

std::string MacToText(const TMacAddress& mac)
{
    // Six hex pairs and five dashes make 17 characters; no terminator is written, so the string
    // takes sizeof text.
    char text[17];
    MacToChars(mac, text);
    return std::string(text, sizeof text);
}

void MacToChars(const TMacAddress& mac, char (&out)[17])
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < mac.size(); ++i) {
        out[i * 3] = kHex[mac[i] >> 4];
        out[i * 3 + 1] = kHex[mac[i] & 0x0F];
        if (i + 1 < mac.size()) out[i * 3 + 2] = '-';
    }
}

int32_t ReadIntLenient(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size() && text[position] == ' ') ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }

    int base = 10;
    // "$FF", "xFF" and "0xFF" all read hex. A lone trailing "0" stays decimal, because the "0x"
    // test needs a second character.
    if (position < text.size() && (text[position] == '$' || text[position] == 'x' || text[position] == 'X')) {
        base = 16;
        ++position;
    } else if (position + 1 < text.size() && text[position] == '0' &&
               (text[position + 1] == 'x' || text[position + 1] == 'X')) {
        base = 16;
        position += 2;
    }

    // A value that would not fit stops the read like any other unfit character.
    const uint64_t limit = base == 16 ? 0xFFFF'FFFFull : (negative ? 2147483648ull : 2147483647ull);
    uint64_t value = 0;
    for (; position < text.size(); ++position) {
        const int digit = base == 16 ? HexDigitValue(text[position])
                                     : (text[position] >= '0' && text[position] <= '9' ? text[position] - '0' : -1);
        if (digit < 0) break;
        const uint64_t next = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Example: "99999999999" stops before the digit that would pass 2147483647 and reads
        // 999999999.
        if (next > limit) break;
        value = next;
    }
    const bool wholeTextRead = position == text.size();
    // Example: "0xFFFFFFFF" gives -1. On this path any sign is dropped.
    if (base == 16 && value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return static_cast<int32_t>(static_cast<uint32_t>(value));   // hex reads the bit pattern
    // Example: "-12" gives -12 but "-12a" gives 12. "-2147483648" fits, because the negative limit
    // is one higher.
    if (negative && wholeTextRead) return static_cast<int32_t>(-static_cast<int64_t>(value));
    // This is reached when a text such as "-2147483648x" keeps the larger negative limit but loses
    // its sign.
    if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

std::string ExtractField(std::string_view source, char delimiter, std::optional<char> terminator, int32_t index)
{
    if (index < 0) return {};
    std::size_t start = std::string_view::npos;
    if (index == 0) {
        if (!source.empty()) start = 0;
    } else {
        int32_t count = 0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == delimiter && ++count == index) {
                start = i + 1;
                break;
            }
        }
    }
    if (start == std::string_view::npos) return {};
    const std::string_view rest = source.substr(start);
    if (!terminator) return std::string(rest);
    // When the terminator does not follow, find returns npos and substr keeps the rest of the
    // source.
    return std::string(rest.substr(0, rest.find(*terminator)));
}

std::string PrefixKey(std::string_view addressText)
{
    return ExtractField(addressText, '.', '.', 0) + "." + ExtractField(addressText, '.', '.', 1) + "." +
           ExtractField(addressText, '.', '.', 2);
}

std::string HostNameOf(std::string_view addressText)
{
    return HostNameOf(addressText, SystemResolver());
}

std::string HostNameOf(std::string_view addressText, THostResolver& resolver)
{
    // The view is copied into a std::string, because that is what the resolver takes.
    return resolver.ResolveName(std::string(addressText));
}

std::string LowerCaseAscii(std::string text)
{
    // The text is taken by value, changed byte by byte and returned.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool ReplaceControlChars(std::string& text)
{
    bool replaced = false;
    for (char& c : text) {
        // DEL (0x7F) and bytes 0x80 and above are left as they are; the change is made in place.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
            replaced = true;
        }
    }
    return replaced;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}
