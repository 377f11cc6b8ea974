// Writes small pcap and pcapng capture files (any byte order, link type and time-stamp unit) for tests.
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

// Writes a 16- or 32-bit field in the file's byte order.
inline void Put16(std::vector<uint8_t>& out, uint16_t value, bool bigEndian)
{
    if (!bigEndian) return PutLe16(out, value);
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value, bool bigEndian)
{
    if (!bigEndian) return PutLe32(out, value);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Classic pcap in either byte order, with micro- or nanosecond time stamps (the records'
// microseconds are written times 1000 for the latter).
struct PcapFormat {
    uint32_t LinkType = kLinkEthernet;
    bool BigEndian = false;
    bool Nanoseconds = false;
    uint32_t SnapLength = 65535;
};

inline std::vector<uint8_t> PcapBytes(const std::vector<Record>& records, const PcapFormat& format)
{
    const bool be = format.BigEndian;
    std::vector<uint8_t> out;
    Put32(out, format.Nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4, be);
    Put16(out, 2, be);
    Put16(out, 4, be);
    Put32(out, 0, be);
    Put32(out, 0, be);
    Put32(out, format.SnapLength, be);
    Put32(out, format.LinkType, be);
    for (const Record& record : records) {
        const auto captured = static_cast<uint32_t>(record.Bytes.size());
        Put32(out, record.Seconds, be);
        Put32(out, format.Nanoseconds ? record.Microseconds * 1000 : record.Microseconds, be);
        Put32(out, captured, be);
        Put32(out, record.WireLength != 0 ? record.WireLength : captured, be);
        out.insert(out.end(), record.Bytes.begin(), record.Bytes.end());
    }
    return out;
}

// pcapng built block by block: sections, interfaces with their time-stamp options, and
// enhanced, simple, obsolete or other blocks, in either byte order.
class PcapngWriter {
public:
    explicit PcapngWriter(bool bigEndian = false) : be_(bigEndian) {}

    PcapngWriter& Section(uint16_t major = 1)
    {
        std::vector<uint8_t> body;
        Put32(body, 0x1A2B3C4D, be_);
        Put16(body, major, be_);
        Put16(body, 0, be_);
        Put32(body, 0xFFFFFFFF, be_);   // section length unknown
        Put32(body, 0xFFFFFFFF, be_);
        return Block(0x0A0D0D0A, body);
    }

    // resolution: the if_tsresol byte (6: microseconds, 9: nanoseconds, 0x80 | n: 2^-n);
    // offset: if_tsoffset seconds.
    PcapngWriter& Interface(uint16_t linkType, int resolution = -1, int64_t offset = 0, uint32_t snapLength = 65535)
    {
        std::vector<uint8_t> body;
        Put16(body, linkType, be_);
        Put16(body, 0, be_);
        Put32(body, snapLength, be_);
        if (resolution >= 0) {
            Put16(body, 9, be_);
            Put16(body, 1, be_);
            body.insert(body.end(), {static_cast<uint8_t>(resolution), 0, 0, 0});
        }
        if (offset != 0) {
            Put16(body, 14, be_);
            Put16(body, 8, be_);
            const auto value = static_cast<uint64_t>(offset);
            if (be_) {
                Put32(body, static_cast<uint32_t>(value >> 32), be_);
                Put32(body, static_cast<uint32_t>(value), be_);
            } else {
                Put32(body, static_cast<uint32_t>(value), be_);
                Put32(body, static_cast<uint32_t>(value >> 32), be_);
            }
        }
        Put16(body, 0, be_);   // end of options
        Put16(body, 0, be_);
        return Block(1, body);
    }

    // An enhanced packet block; stamp in the interface's units.
    PcapngWriter& Packet(uint32_t interface, uint64_t stamp, const std::vector<uint8_t>& bytes, uint32_t wireLength = 0)
    {
        std::vector<uint8_t> body;
        Put32(body, interface, be_);
        Put32(body, static_cast<uint32_t>(stamp >> 32), be_);
        Put32(body, static_cast<uint32_t>(stamp), be_);
        Put32(body, static_cast<uint32_t>(bytes.size()), be_);
        Put32(body, wireLength != 0 ? wireLength : static_cast<uint32_t>(bytes.size()), be_);
        Pad(body, bytes);
        return Block(6, body);
    }

    PcapngWriter& SimplePacket(const std::vector<uint8_t>& bytes, uint32_t wireLength = 0)
    {
        std::vector<uint8_t> body;
        Put32(body, wireLength != 0 ? wireLength : static_cast<uint32_t>(bytes.size()), be_);
        Pad(body, bytes);
        return Block(3, body);
    }

    PcapngWriter& ObsoletePacket(uint16_t interface, uint64_t stamp, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> body;
        Put16(body, interface, be_);
        Put16(body, 0, be_);   // drops
        Put32(body, static_cast<uint32_t>(stamp >> 32), be_);
        Put32(body, static_cast<uint32_t>(stamp), be_);
        Put32(body, static_cast<uint32_t>(bytes.size()), be_);
        Put32(body, static_cast<uint32_t>(bytes.size()), be_);
        Pad(body, bytes);
        return Block(2, body);
    }

    // Any block: type, total length, body (a multiple of 4 bytes), total length.
    PcapngWriter& Block(uint32_t type, const std::vector<uint8_t>& body)
    {
        const auto length = static_cast<uint32_t>(12 + body.size());
        Put32(bytes_, type, be_);
        Put32(bytes_, length, be_);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        Put32(bytes_, length, be_);
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    static void Pad(std::vector<uint8_t>& body, const std::vector<uint8_t>& bytes)
    {
        body.insert(body.end(), bytes.begin(), bytes.end());
        body.resize((body.size() + 3) & ~std::size_t{3}, 0);
    }

    bool be_;
    std::vector<uint8_t> bytes_;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace capfile
