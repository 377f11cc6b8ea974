// Classic pcap and pcapng record walking over a file held in memory, with every length checked.
#include "capture/capture_file_parser.h"

#include "capture/byte_reader.h"

#include <algorithm>

namespace {

// Classic pcap: the magic number, read in the writer's byte order, tells that order and the
// time-stamp unit.
constexpr uint32_t kPcapMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kPcapNanoseconds = 0xA1B23C4D;
constexpr std::size_t kPcapFileHeader = 24;
constexpr std::size_t kPcapRecordHeader = 16;
constexpr uint16_t kPcapMajorVersion = 2;

// pcapng block types and the section header's byte-order magic.
constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterfaceBlock = 1;
constexpr uint32_t kObsoletePacketBlock = 2;
constexpr uint32_t kSimplePacketBlock = 3;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint16_t kPcapngMajorVersion = 1;
constexpr std::size_t kBlockMinimum = 12;   // type, length, trailing length
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionTimeResolution = 9;
constexpr uint16_t kOptionTimeOffset = 14;

// Larger captured lengths are no real frame: libpcap's own limit, or a larger snap length the
// file declares, up to 16 MiB.
constexpr uint32_t kMaxCapturedLength = 262'144;
constexpr uint32_t kMaxDeclaredSnapLength = 16u << 20;
// Longer pcapng blocks are no real block: a packet of the longest snap length and its options.
constexpr uint32_t kMaxBlockLength = kMaxDeclaredSnapLength + (1u << 20);

uint32_t CapturedLimit(uint32_t snapLength)
{
    return std::max(kMaxCapturedLength, std::min(snapLength, kMaxDeclaredSnapLength));
}

std::size_t Padded4(std::size_t length)
{
    return (length + 3) & ~std::size_t{3};
}

uint32_t Swapped(uint32_t value)
{
    return __builtin_bswap32(value);
}

} // namespace

std::optional<TCaptureFileParser> TCaptureFileParser::Recognise(std::span<const uint8_t> bytes, bool atEnd)
{
    const ByteReader file(bytes);
    if (bytes.size() >= kPcapFileHeader) {
        const uint32_t magic = file.le32(0);
        for (const uint32_t known : {kPcapMicroseconds, kPcapNanoseconds}) {
            if (magic != known && magic != Swapped(known)) continue;
            TCaptureFileParser parser(bytes, TFormat::Pcap, atEnd);
            parser.bigEndian_ = magic == Swapped(known);
            parser.nanoseconds_ = known == kPcapNanoseconds;
            // Other versions (and the modified formats of old patched libpcaps) stay with libpcap.
            if (file.u16(4, parser.bigEndian_) != kPcapMajorVersion) return std::nullopt;
            return parser;
        }
    }
    if (bytes.size() >= kBlockMinimum && file.le32(0) == kSectionHeaderBlock) {
        const uint32_t order = file.le32(8);
        if (order != kByteOrderMagic && order != Swapped(kByteOrderMagic)) return std::nullopt;
        TCaptureFileParser parser(bytes, TFormat::Pcapng, atEnd);
        parser.bigEndian_ = order != kByteOrderMagic;
        return parser;
    }
    return std::nullopt;
}

TCaptureFileParser::TStatus TCaptureFileParser::Fail(const std::string& what, std::size_t offset)
{
    damaged_ = true;
    error_ = what + " at byte " + std::to_string(base_ + offset);
    return TStatus::Damaged;
}

// A record that does not fit in the bytes there are: cut short if the file ends here, else
// waiting for the next window.
TCaptureFileParser::TStatus TCaptureFileParser::Short(const std::string& what, std::size_t offset)
{
    return atEnd_ ? Fail(what, offset) : TStatus::NeedMore;
}

void TCaptureFileParser::Refill(std::span<const uint8_t> bytes, bool atEnd)
{
    base_ += position_;
    bytes_ = bytes;
    position_ = 0;
    atEnd_ = atEnd;
}

bool TCaptureFileParser::Open()
{
    if (format_ == TFormat::Pcap) {
        const ByteReader header(bytes_);
        // The link-type field carries frame check sequence flags in its top bits.
        linkType_ = header.u32(20, bigEndian_) & 0x03FFFFFF;
        snapLength_ = header.u32(16, bigEndian_);
        position_ = kPcapFileHeader;
        if (!IsSupportedLinkType(linkType_)) {
            unsupportedLinkType_ = linkType_;
            error_ = "unsupported link type " + std::to_string(linkType_);
            return false;
        }
        return true;
    }

    // pcapng: look ahead (on a copy) at the interfaces described before the first packet. A file
    // none of whose first interfaces can be decoded is refused; damage found on the way is left
    // for the reads, which report it after whatever came before, and a first window too short to
    // reach a packet leaves the decision to them as well.
    TCaptureFileParser probe = *this;
    TCaptureRecord record;
    const TStatus first = probe.Next(record);
    if (probe.interfaces_.empty()) return true;
    const bool anySupported = std::any_of(probe.interfaces_.begin(), probe.interfaces_.end(),
                                          [](const TInterface& i) { return IsSupportedLinkType(i.LinkType); });
    if (anySupported || (first != TStatus::Record && first != TStatus::End)) return true;
    unsupportedLinkType_ = probe.interfaces_.front().LinkType;
    error_ = "unsupported link type " + std::to_string(*unsupportedLinkType_);
    return false;
}

TCaptureFileParser::TStatus TCaptureFileParser::Next(TCaptureRecord& record)
{
    if (damaged_) return TStatus::Damaged;
    return format_ == TFormat::Pcap ? NextPcap(record) : NextPcapng(record);
}

// Record header: seconds, microseconds (or nanoseconds), captured length, wire length.
TCaptureFileParser::TStatus TCaptureFileParser::NextPcap(TCaptureRecord& record)
{
    const std::size_t left = bytes_.size() - position_;
    if (left == 0) return atEnd_ ? TStatus::End : TStatus::NeedMore;
    if (left < kPcapRecordHeader) return Short("truncated file: it ends inside the record header", position_);
    const ByteReader header(bytes_.subspan(position_, kPcapRecordHeader));
    const uint32_t captured = header.u32(8, bigEndian_);
    if (captured > CapturedLimit(snapLength_))
        return Fail("damaged file: captured length " + std::to_string(captured) + " is not a frame's", position_);
    if (captured > left - kPcapRecordHeader) return Short("truncated file: it ends inside the record", position_);
    record.Seconds = header.u32(0, bigEndian_);
    const uint32_t fraction = header.u32(4, bigEndian_);
    record.Microseconds = nanoseconds_ ? fraction / 1000 : fraction;
    record.CapturedLength = captured;
    record.WireLength = header.u32(12, bigEndian_);
    record.LinkType = linkType_;
    record.Frame = bytes_.subspan(position_ + kPcapRecordHeader, captured);
    position_ += kPcapRecordHeader + captured;
    return TStatus::Record;
}

// Blocks: type, total length, body, total length again; lengths are multiples of 4.
TCaptureFileParser::TStatus TCaptureFileParser::NextPcapng(TCaptureRecord& record)
{
    while (true) {
        const std::size_t offset = position_;
        const std::size_t left = bytes_.size() - offset;
        if (left == 0) return atEnd_ ? TStatus::End : TStatus::NeedMore;
        if (left < kBlockMinimum) return Short("truncated file: it ends inside a block header", offset);
        const ByteReader file(bytes_);
        const uint32_t type = file.u32(offset, bigEndian_);
        if (type == kSectionHeaderBlock) {
            // A new section may change the byte order; its magic says which.
            const uint32_t order = file.le32(offset + 8);
            if (order != kByteOrderMagic && order != Swapped(kByteOrderMagic))
                return Fail("damaged file: section header without its byte-order magic", offset);
            bigEndian_ = order != kByteOrderMagic;
        }
        const uint32_t length = file.u32(offset + 4, bigEndian_);
        if (length < kBlockMinimum || length % 4 != 0 || length > kMaxBlockLength)
            return Fail("damaged file: block length " + std::to_string(length) + " is impossible", offset);
        if (length > left) return Short("truncated file: it ends inside a block", offset);
        if (file.u32(offset + length - 4, bigEndian_) != length)
            return Fail("damaged file: a block's two lengths differ", offset);
        position_ = offset + length;

        switch (type) {
        case kSectionHeaderBlock:
            if (!ReadSectionHeader(offset, length)) return TStatus::Damaged;
            break;
        case kInterfaceBlock:
            if (!ReadInterface(offset, length)) return TStatus::Damaged;
            break;
        case kEnhancedPacketBlock:
        case kSimplePacketBlock:
        case kObsoletePacketBlock:
            return PacketBlock(type, offset, length, record);
        default:
            break;   // statistics, name resolution, custom blocks: nothing to account
        }
    }
}

bool TCaptureFileParser::ReadSectionHeader(std::size_t offset, uint32_t blockLength)
{
    const ByteReader block(bytes_.subspan(offset, blockLength));
    if (blockLength < 28) {
        Fail("damaged file: section header too short", offset);
        return false;
    }
    if (block.u16(12, bigEndian_) != kPcapngMajorVersion) {
        Fail("damaged file: pcapng version " + std::to_string(block.u16(12, bigEndian_)) + " is unknown", offset);
        return false;
    }
    interfaces_.clear();   // interface numbers count from 0 again in every section
    return true;
}

// Interface description: link type, reserved, snap length, then options, of which the time
// stamp resolution and offset matter here.
bool TCaptureFileParser::ReadInterface(std::size_t offset, uint32_t blockLength)
{
    const ByteReader block(bytes_.subspan(offset, blockLength));
    if (blockLength < 20) {
        Fail("damaged file: interface description too short", offset);
        return false;
    }
    TInterface interface;
    interface.LinkType = block.u16(8, bigEndian_);
    interface.SnapLength = block.u32(12, bigEndian_);
    const std::size_t optionsEnd = blockLength - 4;
    for (std::size_t at = 16; at + 4 <= optionsEnd;) {
        const uint16_t code = block.u16(at, bigEndian_);
        const uint16_t length = block.u16(at + 2, bigEndian_);
        if (code == kOptionEnd) break;
        if (at + 4 + Padded4(length) > optionsEnd) {
            Fail("damaged file: an interface option runs past its block", offset);
            return false;
        }
        if (code == kOptionTimeResolution && length >= 1) {
            const uint8_t resolution = block.u8(at + 4);
            const uint8_t exponent = resolution & 0x7F;
            const bool binary = (resolution & 0x80) != 0;
            if (binary ? exponent > 63 : exponent > 19) {
                Fail("damaged file: time stamp resolution " + std::to_string(resolution) + " is impossible", offset);
                return false;
            }
            uint64_t units = 1;
            for (int i = 0; i < exponent; ++i) units *= binary ? 2 : 10;
            interface.UnitsPerSecond = units;
        } else if (code == kOptionTimeOffset && length >= 8) {
            const uint64_t first = block.u32(at + 4, bigEndian_);
            const uint64_t second = block.u32(at + 8, bigEndian_);
            interface.OffsetSeconds = static_cast<int64_t>(bigEndian_ ? (first << 32) | second : (second << 32) | first);
        }
        at += 4 + Padded4(length);
    }
    interfaces_.push_back(interface);
    return true;
}

// Enhanced: interface, time stamp high and low, captured and wire lengths, data. Obsolete: the
// same with a 16-bit interface and a drop count. Simple: wire length and data only, on
// interface 0, without a time stamp; its captured length is what the block and snap length allow.
TCaptureFileParser::TStatus TCaptureFileParser::PacketBlock(uint32_t type, std::size_t offset, uint32_t blockLength,
                                                            TCaptureRecord& record)
{
    const ByteReader block(bytes_.subspan(offset, blockLength));
    const std::size_t bodyEnd = blockLength - 4;
    uint32_t interfaceId = 0;
    uint64_t stamp = 0;
    uint32_t captured = 0;
    uint32_t wire = 0;
    std::size_t dataOffset = 0;
    if (type == kSimplePacketBlock) {
        if (blockLength < 16) return Fail("damaged file: simple packet block too short", offset);
        wire = block.u32(8, bigEndian_);
        dataOffset = 12;
        captured = static_cast<uint32_t>(std::min<std::size_t>(wire, bodyEnd - dataOffset));
    } else {
        if (blockLength < 32) return Fail("damaged file: packet block too short", offset);
        interfaceId = type == kEnhancedPacketBlock ? block.u32(8, bigEndian_) : block.u16(8, bigEndian_);
        stamp = (uint64_t{block.u32(12, bigEndian_)} << 32) | block.u32(16, bigEndian_);
        captured = block.u32(20, bigEndian_);
        wire = block.u32(24, bigEndian_);
        dataOffset = 28;
        if (captured > bodyEnd - dataOffset) return Fail("damaged file: packet data runs past its block", offset);
    }
    if (interfaceId >= interfaces_.size())
        return Fail("damaged file: packet of interface " + std::to_string(interfaceId) + ", which is not described", offset);
    const TInterface& interface = interfaces_[interfaceId];
    if (type == kSimplePacketBlock && interface.SnapLength != 0) captured = std::min(captured, interface.SnapLength);
    if (captured > CapturedLimit(interface.SnapLength))
        return Fail("damaged file: captured length " + std::to_string(captured) + " is not a frame's", offset);

    const uint64_t units = interface.UnitsPerSecond;
    const uint64_t fraction = stamp % units;
    record.Seconds = static_cast<uint32_t>(static_cast<int64_t>(stamp / units) + interface.OffsetSeconds);
    record.Microseconds = static_cast<uint32_t>(static_cast<unsigned __int128>(fraction) * 1'000'000 / units);
    record.CapturedLength = captured;
    record.WireLength = wire;
    record.LinkType = interface.LinkType;
    record.Frame = bytes_.subspan(offset + dataOffset, captured);
    return TStatus::Record;
}
