// Writes small pcap and pcapng capture files for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace capfile {

constexpr uint32_t kLinkEthernet = 1;
constexpr uint32_t kLinkRaw = 101;

struct Record {
    uint32_t Seconds = 0;
    uint32_t Microseconds = 0;
    uint32_t WireLength = 0;     // 0: the captured length
    std::vector<uint8_t> Bytes;  // the captured bytes
};

inline void PutLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Classic pcap: 24-byte file header (magic a1b2c3d4, version 2.4, snap length, link type), then
// per record a 16-byte header (seconds, microseconds, captured length, wire length).
inline std::vector<uint8_t> PcapHeader(uint32_t linkType = kLinkEthernet, uint32_t snapLength = 65535)
{
    std::vector<uint8_t> out;
    PutLe32(out, 0xA1B2C3D4);
    PutLe16(out, 2);
    PutLe16(out, 4);
    PutLe32(out, 0);   // time zone correction
    PutLe32(out, 0);   // time stamp accuracy
    PutLe32(out, snapLength);
    PutLe32(out, linkType);
    return out;
}

inline void AppendPcapRecord(std::vector<uint8_t>& out, const Record& record)
{
    const auto captured = static_cast<uint32_t>(record.Bytes.size());
    PutLe32(out, record.Seconds);
    PutLe32(out, record.Microseconds);
    PutLe32(out, captured);
    PutLe32(out, record.WireLength != 0 ? record.WireLength : captured);
    out.insert(out.end(), record.Bytes.begin(), record.Bytes.end());
}

inline std::vector<uint8_t> PcapBytes(const std::vector<Record>& records, uint32_t linkType = kLinkEthernet)
{
    std::vector<uint8_t> out = PcapHeader(linkType);
    for (const Record& record : records) AppendPcapRecord(out, record);
    return out;
}

// pcapng: section header block, one interface description block (microsecond time stamps by
// default), then one enhanced packet block per record with its 64-bit time stamp split high/low.
inline std::vector<uint8_t> PcapngBytes(const std::vector<Record>& records, uint16_t linkType = kLinkEthernet)
{
    std::vector<uint8_t> out;
    PutLe32(out, 0x0A0D0D0A);
    PutLe32(out, 28);
    PutLe32(out, 0x1A2B3C4D);
    PutLe16(out, 1);
    PutLe16(out, 0);
    PutLe32(out, 0xFFFFFFFF);   // section length unknown
    PutLe32(out, 0xFFFFFFFF);
    PutLe32(out, 28);

    PutLe32(out, 1);
    PutLe32(out, 20);
    PutLe16(out, linkType);
    PutLe16(out, 0);
    PutLe32(out, 65535);
    PutLe32(out, 20);

    for (const Record& record : records) {
        const auto captured = static_cast<uint32_t>(record.Bytes.size());
        const uint32_t padded = (captured + 3) & ~3u;
        const uint32_t blockLength = 32 + padded;
        const uint64_t stamp = uint64_t{record.Seconds} * 1'000'000 + record.Microseconds;
        PutLe32(out, 6);
        PutLe32(out, blockLength);
        PutLe32(out, 0);   // interface 0
        PutLe32(out, static_cast<uint32_t>(stamp >> 32));
        PutLe32(out, static_cast<uint32_t>(stamp));
        PutLe32(out, captured);
        PutLe32(out, record.WireLength != 0 ? record.WireLength : captured);
        out.insert(out.end(), record.Bytes.begin(), record.Bytes.end());
        out.resize(out.size() + (padded - captured), 0);
        PutLe32(out, blockLength);
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace capfile
