// Loading of the local prefix file and the in/out/inout rule.
#include "common/local_prefix_list.h"

#include "capture/ip_address.h"
#include "capture/naming.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The network of a key that an address's own key can equal: three decimal octets without
// leading zeros or blanks, as IpToText writes them. Any other key matches no address.
std::optional<uint32_t> NetworkOfKey(std::string_view key)
{
    // The fourth byte is never written and stays zero, the same form NetworkOfAddress gives an
    // address. The octets go into memory in order, so "192.168.1" becomes bytes {192, 168, 1, 0},
    // comparable with a wire-order address.
    uint32_t network = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&network);
    for (int field = 0; field < 3; ++field) {
        const std::size_t dot = key.find('.');
        const std::string_view digits = field < 2 ? key.substr(0, dot) : key;
        if (field < 2 && dot == std::string_view::npos) return std::nullopt;
        // "0" passes, but "01" and "" are refused, so only the exact text IpToText would write can
        // match.
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
        unsigned value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // Three digits can still reach 999; "256" passes the length check and is refused here.
        if (value > 255) return std::nullopt;
        bytes[field] = static_cast<uint8_t>(value);
        if (field < 2) key.remove_prefix(dot + 1);
    }
    return network;
}

// The address's bits past the prefix length set to zero.
TIpv6Address MaskedIpv6(TIpv6Address address, int length)
{
    // Clears every bit from the length to bit 127, counting each byte from its top bit. With
    // length 10, byte 1 keeps its top two bits and bytes 2 to 15 become zero. With length 128
    // nothing changes.
    for (int bit = length; bit < 128; ++bit)
        address[static_cast<std::size_t>(bit / 8)] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
    return address;
}

// "ADDRESS/LENGTH" with a length of 0 to 128 written without leading zeros or a sign.
std::optional<std::pair<TIpv6Address, int>> Ipv6PrefixOfLine(std::string_view line)
{
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view digits = line.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    int length = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + (c - '0');
    }
    // The length is validated before the address text is parsed; only the first "/" splits the
    // line.
    if (length > 128) return std::nullopt;
    const std::optional<TIpv6Address> address = TextToIpv6(line.substr(0, slash));
    if (!address) return std::nullopt;
    // The stored prefix is already masked, so IsListed can compare a masked partial byte with it
    // directly.
    return std::pair{MaskedIpv6(*address, length), length};
}

uint32_t NetworkOfAddress(uint32_t address)
{
    uint32_t network = address;
    // Zeroing the last byte in memory, the fourth octet of a wire-order address, gives the same
    // value NetworkOfKey builds from three octets.
    reinterpret_cast<uint8_t*>(&network)[3] = 0;
    return network;
}

} // namespace

TLocalPrefixList::TFileState TLocalPrefixList::Load(const std::filesystem::path& path)
{
    std::error_code error;
    // An error other than "no such file" means the path could not be examined, and that counts as
    // unreadable. On every failure the list is emptied first, so a failed reload never keeps
    // earlier networks.
    if (!std::filesystem::exists(path, error)) {
        LoadFromText({});
        return error && error != std::errc::no_such_file_or_directory ? TFileState::Unreadable : TFileState::Missing;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    if (file) content << file.rdbuf();
    if (!file || file.bad() || std::filesystem::is_directory(path, error)) {
        LoadFromText({});
        return TFileState::Unreadable;
    }
    LoadFromText(content.str());
    return TFileState::Read;
}

void TLocalPrefixList::LoadFromText(std::string_view content)
{
    // All four collections are cleared, so each load replaces the list rather than adding to it.
    lines_.clear();
    keys_.clear();
    networks_.clear();
    ipv6Networks_.clear();
    // Lines end at CR LF, LF or a lone CR; a final line without an end counts too.
    while (!content.empty()) {
        const std::size_t end = content.find_first_of("\r\n");
        lines_.emplace_back(content.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR followed by LF is one line end: "a\r\nb" gives "a", "b", while "a\r\r\nb" gives "a",
        // "", "b". A final "\n" leaves no empty line after it.
        const std::size_t next = end + ((content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1);
        content.remove_prefix(next);
    }
    for (const std::string& line : lines_) {
        // IPv6 lines go only to ipv6Networks_, never into keys_. An unparsable one is kept in
        // lines_ and matches nothing.
        if (line.find(':') != std::string::npos) {
            if (const auto prefix = Ipv6PrefixOfLine(line)) ipv6Networks_.push_back({prefix->first, prefix->second});
            continue;
        }
        // Every other line's key enters keys_, even one no address can have. Text lookups compare
        // against keys_, while numeric lookups see only networks_.
        std::string key = PrefixKey(line);
        if (const auto network = NetworkOfKey(key)) networks_.insert(*network);
        keys_.insert(std::move(key));
    }
}

bool TLocalPrefixList::IsListedText(std::string_view address) const
{
    if (address.find(':') != std::string_view::npos) {
        const std::optional<TIpv6Address> ipv6 = TextToIpv6(address);
        return ipv6 && IsListed(*ipv6);
    }
    return keys_.count(PrefixKey(address)) != 0;
}

std::string TLocalPrefixList::ClassifyDirection(std::string_view source, std::string_view destination) const
{
    // The destination is looked at only when the source is listed.
    if (!IsListedText(source)) return "in";
    return IsListedText(destination) ? "inout" : "out";
}

bool TLocalPrefixList::IsListed(const TIpv6Address& address) const
{
    // Link-local addresses count as local even with an empty list.
    if (IsIpv6LinkLocal(address)) return true;
    for (const TIpv6Prefix& prefix : ipv6Networks_) {
        const auto whole = static_cast<std::size_t>(prefix.Length / 8);
        if (std::memcmp(address.data(), prefix.Address.data(), whole) != 0) continue;
        const int rest = prefix.Length % 8;
        // 0xFF00 >> rest, cut to a byte, keeps the top rest bits: rest 2 gives 0xC0. When rest is
        // 0 the byte after the whole bytes is never read, which keeps length 128 within the 16
        // bytes.
        if (rest == 0 || (address[whole] & static_cast<uint8_t>(0xFF00u >> rest)) == prefix.Address[whole]) return true;
    }
    return false;
}

const char* TLocalPrefixList::ClassifyDirection(const TIpv6Address& source, const TIpv6Address& destination) const
{
    if (!IsListed(source)) return "in";
    return IsListed(destination) ? "inout" : "out";
}

bool TLocalPrefixList::IsListed(uint32_t address) const
{
    return networks_.count(NetworkOfAddress(address)) != 0;
}

const char* TLocalPrefixList::ClassifyDirection(uint32_t source, uint32_t destination) const
{
    if (!IsListed(source)) return "in";
    return IsListed(destination) ? "inout" : "out";
}
