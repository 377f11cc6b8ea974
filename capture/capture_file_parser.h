// Record-by-record reading of classic pcap and pcapng files from memory, every field bounds-checked.
#pragma once

#include "capture/capture_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Walks the bytes of a capture file, whole or a window at a time. Classic pcap: either byte order, micro- or
// nanosecond time stamps. pcapng: any number of sections and interfaces, each packet tagged with
// its own interface's link type, time stamps in the interface's resolution and offset. Lengths
// from the file are checked against the bytes that are there, never trusted for reading.
class TCaptureFileParser {
public:
    enum class TFormat { Pcap, Pcapng };
    // NeedMore: the window ends inside a record; Refill with the bytes from Position() on.
    enum class TStatus { Record, End, Damaged, NeedMore };

    // The parser for these bytes when they start like a pcap or pcapng file this parser reads;
    // nothing for any other content (left to libpcap, which names what is wrong). atEnd: the
    // bytes run to the end of the file (else they are its first window).
    static std::optional<TCaptureFileParser> Recognise(std::span<const uint8_t> bytes, bool atEnd = true);

    // The next window: its bytes start with those from Position() of the previous one.
    void Refill(std::span<const uint8_t> bytes, bool atEnd);

    TFormat Format() const { return format_; }

    // Checks the file header and, for pcapng, the interfaces described before the first packet.
    // False with Error() set when the file cannot be read at all; UnsupportedLinkType() then
    // says whether an unknown link type is the reason.
    bool Open();
    std::optional<uint32_t> UnsupportedLinkType() const { return unsupportedLinkType_; }

    // The next record, the end of the file, or Damaged with Error() saying what and where. After
    // Damaged every further call returns Damaged again. Frames of a link type the decoder does
    // not know are returned too (pcapng interfaces may mix types); the caller skips them.
    TStatus Next(TCaptureRecord& record);

    const std::string& Error() const { return error_; }
    // Bytes of the current window consumed so far: every record handed out lies before them.
    std::size_t Position() const { return position_; }

private:
    struct TInterface {
        uint32_t LinkType = 0;
        uint32_t SnapLength = 0;
        uint64_t UnitsPerSecond = 1'000'000;
        int64_t OffsetSeconds = 0;
    };

    TCaptureFileParser(std::span<const uint8_t> bytes, TFormat format, bool atEnd)
        : bytes_(bytes), format_(format), atEnd_(atEnd)
    {
    }
    TStatus Short(const std::string& what, std::size_t offset);

    TStatus NextPcap(TCaptureRecord& record);
    TStatus NextPcapng(TCaptureRecord& record);
    bool ReadSectionHeader(std::size_t offset, uint32_t blockLength);
    bool ReadInterface(std::size_t offset, uint32_t blockLength);
    TStatus PacketBlock(uint32_t type, std::size_t offset, uint32_t blockLength, TCaptureRecord& record);
    TStatus Fail(const std::string& what, std::size_t offset);

    std::span<const uint8_t> bytes_;
    TFormat format_;
    bool atEnd_;
    bool bigEndian_ = false;
    std::size_t position_ = 0;
    uint64_t base_ = 0;   // file offset of the window's first byte
    std::string error_;
    bool damaged_ = false;
    std::optional<uint32_t> unsupportedLinkType_;

    // Classic pcap.
    uint32_t linkType_ = 0;
    uint32_t snapLength_ = 0;
    bool nanoseconds_ = false;

    // pcapng: the interfaces of the current section.
    std::vector<TInterface> interfaces_;
};
