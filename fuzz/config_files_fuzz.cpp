// Fuzzes the two text files an administrator writes: the settings file (parsed, read, rewritten
// and parsed again) and the local prefix list (loaded, then asked for directions).
#include "common/local_prefix_list.h"
#include "common/settings_file.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <string_view>

namespace {

// Prefix files of both kinds of line and settings files, for run-all.sh's corpus.
void WriteSeeds(const std::string& folder)
{
    const std::pair<const char*, std::string_view> seeds[] = {
        {"prefixes-ipv4", "192.168.1.0\n10.0.0\n"},
        {"prefixes-ipv6", "2001:db8:10::/64\nfd00::/8\n::ffff:10.1.2.0/120\n"},
        {"prefixes-mixed", "192.168.1.0\r\n2001:db8:10:0:0:0:0:0/64\r\nfe80::/10\r\n2001:db8::/129\n"},
        {"settings", "[General]\napppath=/var/lib/trafcap/\nipv6=0\nlogday=90\n"},
    };
    for (const auto& [name, content] : seeds)
        std::ofstream(folder + "/" + name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("TRAF_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Settings: whatever is read survives a rewrite, and a rewrite reads back the value set.
    TSettingsFile settings = TSettingsFile::Parse(bytes);
    for (const TSettingsFile::TEntry& entry : settings.Entries()) {
        const auto value = settings.Value(entry.Name);
        if (!value) std::abort();   // a listed name must be found
    }
    const std::string value(bytes.substr(0, std::min<std::size_t>(bytes.size(), 64)));
    settings.SetValue("monitoreth", value);
    const TSettingsFile again = TSettingsFile::Parse(settings.Serialize());
    if (again.Value("monitoreth") != value) std::abort();

    // Prefix list: any text loads, and every direction is one of the three.
    TLocalPrefixList prefixes;
    prefixes.LoadFromText(bytes);
    uint32_t fromInput = 7;
    if (size >= sizeof fromInput) std::memcpy(&fromInput, data, sizeof fromInput);
    const uint32_t addresses[] = {0, 0x0101A8C0, 0xFFFFFFFF, fromInput};
    for (uint32_t source : addresses)
        for (uint32_t destination : addresses) {
            const std::string_view direction = prefixes.ClassifyDirection(source, destination);
            if (direction != "in" && direction != "out" && direction != "inout") std::abort();
        }
    TIpv6Address fromInput6{};
    std::memcpy(fromInput6.data(), data, std::min(size, fromInput6.size()));
    const TIpv6Address addresses6[] = {{}, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, fromInput6};
    for (const TIpv6Address& source : addresses6)
        for (const TIpv6Address& destination : addresses6) {
            const std::string_view direction = prefixes.ClassifyDirection(source, destination);
            if (direction != "in" && direction != "out" && direction != "inout") std::abort();
        }
    const std::string textDirection = prefixes.ClassifyDirection(bytes.substr(0, size / 2), bytes.substr(size / 2));
    if (textDirection != "in" && textDirection != "out" && textDirection != "inout") std::abort();
    return 0;
}
