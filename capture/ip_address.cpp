// IP address texts: IPv6 in both directions (RFC 5952 out, RFC 4291 in) and strict dotted IPv4.
#include "capture/ip_address.h"

#include <array>

namespace {

constexpr int kGroups = 8;

uint16_t Group(const TIpv6Address& address, int group)
{
    // Group 0 is bytes 0 and 1, high byte first.
    return static_cast<uint16_t>(address[static_cast<std::size_t>(group) * 2] << 8 |
                                 address[static_cast<std::size_t>(group) * 2 + 1]);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A dotted IPv4 address of exactly four decimal octets without leading zeros, into out[0..3].
bool ParseDottedQuad(std::string_view text, uint8_t* out)
{
    // Each of the first three octets must end at a dot and the fourth takes all remaining text, so
    // 1.2.3.4.5 fails on its non-digit and 1.2.3. on an empty octet; 01 and 256 are refused too.
    for (int octet = 0; octet < 4; ++octet) {
        const std::size_t dot = text.find('.');
        const std::string_view digits = octet < 3 ? text.substr(0, dot) : text;
        if ((octet < 3 && dot == std::string_view::npos) || digits.empty() || digits.size() > 3 ||
            (digits.size() > 1 && digits[0] == '0'))
            return false;
        unsigned value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) return false;
        out[octet] = static_cast<uint8_t>(value);
        if (octet < 3) text.remove_prefix(dot + 1);
    }
    return true;
}

} // namespace

std::optional<std::array<uint8_t, 4>> TextToIpv4Octets(std::string_view text)
{
    std::array<uint8_t, 4> octets{};
    if (!ParseDottedQuad(text, octets.data())) return std::nullopt;
    return octets;
}

std::size_t Ipv6ToChars(const TIpv6Address& address, char (&out)[kIpv6TextLength])
{
    static constexpr char kHex[] = "0123456789abcdef";
    // The longest run of zero groups; a single zero group is written as "0", not "::".
    int bestStart = -1, bestLength = 1;
    for (int group = 0; group < kGroups;) {
        if (Group(address, group) != 0) {
            ++group;
            continue;
        }
        int end = group;
        while (end < kGroups && Group(address, end) == 0) ++end;
        if (end - group > bestLength) bestStart = group, bestLength = end - group;
        group = end;
    }
    // Groups 0 to 4 zero and group 5 ffff: the IPv4-mapped form.
    const bool mapped = bestStart == 0 && bestLength == 5 && Group(address, 5) == 0xFFFF;
    std::size_t length = 0;
    const int lastGroup = mapped ? 6 : kGroups;
    for (int group = 0; group < lastGroup; ++group) {
        if (group == bestStart) {
            out[length++] = ':';
            out[length++] = ':';
            // Writes the double colon and skips the run; the separator of the group right after
            // the run is left out, since the double colon supplies it. For 2001:db8:0:0:1:0:0:1
            // the runs at groups 2 and 5 tie, giving 2001:db8::1:0:0:1.
            group += bestLength - 1;
            continue;
        }
        if (group > 0 && group != bestStart + bestLength) out[length++] = ':';
        const uint16_t value = Group(address, group);
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (value >> shift) & 0xF;
            // Leading zero digits are skipped but the last digit is always written, so 0x0db8
            // gives db8 and 0 gives 0.
            if (digit == 0 && !started && shift > 0) continue;
            started = true;
            out[length++] = kHex[digit];
        }
    }
    // For a mapped address the group loop stopped after group 5, having written ::ffff, so bytes
    // 10, 0, 0, 1 make ::ffff:10.0.0.1.
    if (mapped) {
        // "::ffff:" then the dotted IPv4 address: at most 7 + 15 characters.
        out[length++] = ':';
        for (int i = 12; i < 16; ++i) {
            if (i > 12) out[length++] = '.';
            const unsigned value = address[static_cast<std::size_t>(i)];
            // Octets are written without leading zeros.
            if (value >= 100) out[length++] = static_cast<char>('0' + value / 100);
            if (value >= 10) out[length++] = static_cast<char>('0' + value / 10 % 10);
            out[length++] = static_cast<char>('0' + value % 10);
        }
    }
    return length;
}

std::string Ipv6ToText(const TIpv6Address& address)
{
    char text[kIpv6TextLength];
    return std::string(text, Ipv6ToChars(address, text));
}

std::optional<TIpv6Address> TextToIpv6(std::string_view text)
{
    // Groups before and after "::" are gathered separately and joined at the end.
    std::array<uint8_t, 16> head{}, tail{};
    std::size_t headBytes = 0, tailBytes = 0;
    bool compressed = false;
    // Texts shorter than two characters or longer than 45 are refused at once.
    if (text.size() < 2 || text.size() > 45) return std::nullopt;
    if (text.substr(0, 2) == "::") {
        compressed = true;
        text.remove_prefix(2);
    } else if (text[0] == ':') {
        return std::nullopt;
    }
    while (!text.empty()) {
        std::array<uint8_t, 16>& bytes = compressed ? tail : head;
        std::size_t& count = compressed ? tailBytes : headBytes;
        const std::size_t colon = text.find(':');
        const std::string_view field = text.substr(0, colon);
        // A field with a dot is accepted only as the last one, parsed as four bytes into whichever
        // half is being gathered, as in 1:2:3:4:5:6:1.2.3.4.
        if (colon == std::string_view::npos && field.find('.') != std::string_view::npos) {
            if (headBytes + tailBytes + 4 > 16) return std::nullopt;
            if (!ParseDottedQuad(field, bytes.data() + count)) return std::nullopt;
            count += 4;
            break;
        }
        if (field.empty() || field.size() > 4) return std::nullopt;
        unsigned value = 0;
        for (const char c : field) {
            const int digit = HexValue(c);
            if (digit < 0) return std::nullopt;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        // Both halves together can never exceed 16 bytes.
        if (headBytes + tailBytes + 2 > 16) return std::nullopt;
        bytes[count++] = static_cast<uint8_t>(value >> 8);
        bytes[count++] = static_cast<uint8_t>(value & 0xFF);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
        if (text.empty()) return std::nullopt;   // a trailing single colon
        // A colon right after a separator makes a double colon in mid-text; a trailing double
        // colon then empties the text and ends the loop, so 1:: gives 0001 followed by zero
        // groups.
        if (text[0] == ':') {
            if (compressed) return std::nullopt;   // a second "::"
            compressed = true;
            text.remove_prefix(1);
        }
    }
    const std::size_t total = headBytes + tailBytes;
    // "::" stands for at least one zero group; without it all eight groups are written.
    if (compressed ? total > 14 : total != 16) return std::nullopt;
    TIpv6Address address{};
    // The head fills from the front and the tail is aligned to the end, zeros between: fe80::1
    // puts fe 80 in bytes 0 and 1 and 00 01 in bytes 14 and 15.
    for (std::size_t i = 0; i < headBytes; ++i) address[i] = head[i];
    for (std::size_t i = 0; i < tailBytes; ++i) address[16 - tailBytes + i] = tail[i];
    return address;
}
