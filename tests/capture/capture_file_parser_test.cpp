// Reading classic pcap and pcapng files: byte orders, time-stamp units, mixed interfaces, damage.
#include "capture/capture_file_parser.h"

#include "support/capture_file_writer.h"
#include "support/frame_builder.h"

#include <gtest/gtest.h>

namespace {

namespace lt = link_type;

// A flat copy of one parsed record that owns its frame bytes, so records can be compared after the
// parser has moved on. The defaulted == compares every field.
struct Read {
    uint32_t Seconds = 0;
    uint32_t Microseconds = 0;
    uint32_t CapturedLength = 0;
    uint32_t WireLength = 0;
    uint32_t LinkType = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const Read&) const = default;
};

// Prints the byte count instead of the bytes, which keeps gtest failure messages short.
std::ostream& operator<<(std::ostream& out, const Read& r)
{
    return out << "{" << r.Seconds << "." << r.Microseconds << " captured " << r.CapturedLength << " wire "
               << r.WireLength << " link " << r.LinkType << " bytes " << r.Bytes.size() << "}";
}

struct Outcome {
    bool Opened = false;
    std::vector<Read> Records;
    TCaptureFileParser::TStatus Last = TCaptureFileParser::TStatus::End;
    std::string Error;
};

// Reads the bytes a window of `window` bytes at a time, as a file reader does: on NeedMore the
// unread rest moves to the front and more bytes are appended behind it.
Outcome ReadInWindows(const std::vector<uint8_t>& bytes, std::size_t window)
{
    // taken counts how many bytes of the file the parser has been given so far. The flag passed to
    // Recognise says whether that first window already holds the whole file.
    Outcome outcome;
    std::size_t taken = std::min(window, bytes.size());
    std::vector<uint8_t> buffer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    auto parser = TCaptureFileParser::Recognise(buffer, taken == bytes.size());
    // Recognise returns no parser for content it does not take, as the libpcap test below relies
    // on.
    if (!parser) {
        outcome.Error = "not recognised";
        return outcome;
    }
    outcome.Opened = parser->Open();
    if (!outcome.Opened) {
        outcome.Error = parser->Error();
        return outcome;
    }
    // One record object is reused for every call to Next.
    TCaptureRecord record;
    while (true) {
        outcome.Last = parser->Next(record);
        if (outcome.Last == TCaptureFileParser::TStatus::Record) {
            // The frame must be exactly CapturedLength long, and the parser's position must never
            // pass the end of the buffer it was given.
            EXPECT_EQ(record.Frame.size(), record.CapturedLength);
            EXPECT_LE(parser->Position(), buffer.size());
            // The frame is copied into the Read so the result does not depend on later changes to
            // record or buffer.
            outcome.Records.push_back({record.Seconds, record.Microseconds, record.CapturedLength, record.WireLength,
                                       record.LinkType, std::vector<uint8_t>(record.Frame.begin(), record.Frame.end())});
            continue;
        }
        // End and Damaged both stop the loop, and outcome.Last keeps which of them it was.
        if (outcome.Last != TCaptureFileParser::TStatus::NeedMore) break;
        // NeedMore after the whole file was given would mean the parser wants bytes that do not
        // exist.
        EXPECT_LT(taken, bytes.size()) << "more wanted of a whole file";
        // Position is how much of the buffer the parser has consumed. For example, a 64-byte
        // buffer at position 40 keeps its last 24 bytes, and up to window more are appended behind
        // them.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(parser->Position()));
        const std::size_t more = std::min(window, bytes.size() - taken);
        buffer.insert(buffer.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken),
                      bytes.begin() + static_cast<std::ptrdiff_t>(taken + more));
        taken += more;
        // The flag tells the parser whether the file's last byte is now in the buffer.
        parser->Refill(buffer, taken == bytes.size());
    }
    outcome.Error = parser->Error();
    // Calling Next after the parser has stopped must repeat the same final status.
    EXPECT_EQ(parser->Next(record), outcome.Last);   // stays where it ended
    return outcome;
}

// A single window the size of the file: everything is given at once, with the final flag set.
Outcome ReadAll(const std::vector<uint8_t>& bytes)
{
    return ReadInWindows(bytes, bytes.size());
}

// An Ethernet frame carrying IPv4 and UDP from port 1000 to port, with payload bytes. Varying port
// per record keeps the frames distinct.
std::vector<uint8_t> Frame(uint16_t port, std::size_t payload = 10)
{
    using namespace frames;
    return EthernetFrame({2, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 1}, 0x0800,
                         Ipv4Datagram({{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(1000, port, Bytes(payload))));
}

// The same IPv4 and UDP datagram without an Ethernet header, used for the raw link type.
std::vector<uint8_t> Datagram(uint16_t port)
{
    using namespace frames;
    return Ipv4Datagram({{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(1000, port, Bytes(7)));
}

// A wire length of 0 means the same as the captured length, as Expected shows. The third record
// has an empty payload.
const std::vector<capfile::Record> kRecords{
    {1'700'000'000, 1, 0, Frame(80)},
    {1'700'000'001, 999'999, 5000, Frame(81, 1400)},   // cut at capture: the wire length is larger
    {1'700'000'002, 500'000, 0, Frame(82, 0)},
};

// Each record's wire length of 0 becomes its captured length, and every record gets the one link
// type given.
std::vector<Read> Expected(const std::vector<capfile::Record>& records, uint32_t linkType)
{
    std::vector<Read> out;
    for (const auto& r : records) {
        const auto captured = static_cast<uint32_t>(r.Bytes.size());
        out.push_back({r.Seconds, r.Microseconds, captured, r.WireLength != 0 ? r.WireLength : captured, linkType, r.Bytes});
    }
    return out;
}

TEST(CaptureFileParser, ClassicPcapInEitherByteOrderWithMicroOrNanoseconds)
{
    for (const bool bigEndian : {false, true}) {
        for (const bool nanoseconds : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian, " + (nanoseconds ? "ns" : "us"));
            // kRecords' times are given in microseconds. The Reads must match in all four files,
            // so nanosecond time stamps come out scaled to microseconds.
            const Outcome outcome = ReadAll(capfile::PcapBytes(kRecords, {lt::kLinuxSll, bigEndian, nanoseconds}));
            ASSERT_TRUE(outcome.Opened) << outcome.Error;
            EXPECT_EQ(outcome.Last, TCaptureFileParser::TStatus::End);
            EXPECT_EQ(outcome.Records, Expected(kRecords, lt::kLinuxSll));
        }
    }
    // The frame-check-sequence flags in the link-type field's top bits are not part of the type.
    const Outcome flagged = ReadAll(capfile::PcapBytes(kRecords, {0x14000000u | lt::kEthernet}));
    ASSERT_TRUE(flagged.Opened) << flagged.Error;
    // Only the count is checked here; the link-type value is not.
    EXPECT_EQ(flagged.Records.size(), 3u);
    // An empty capture is a capture.
    const Outcome empty = ReadAll(capfile::PcapHeader());
    // A file header with no records opens and simply yields nothing.
    EXPECT_TRUE(empty.Opened);
    EXPECT_TRUE(empty.Records.empty());
}

TEST(CaptureFileParser, PcapngPacketsCarryTheirOwnInterfacesLinkTypeAndClock)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        capfile::PcapngWriter file(bigEndian);
        // Interfaces are numbered in the order they are described, so Packet(0), Packet(1) and
        // Packet(2) use Ethernet, raw and Linux SLL respectively. The obsolete and simple packets
        // fall back to interface 0.
        file.Section()
            .Interface(lt::kEthernet)                          // microseconds by default
            .Interface(lt::kRaw, 9)                            // nanoseconds
            .Block(4, std::vector<uint8_t>(8, 0))              // name resolution: skipped
            .Packet(0, 1'700'000'000'000'001ull, Frame(80))
            .Interface(lt::kLinuxSll, 0x80 | 10, 3600)         // 1/1024 s, an hour's offset
            .Packet(1, 1'700'000'001'999'999'999ull, Datagram(81), 100)
            .Packet(2, (1'700'000'002ull << 10) | 512, frames::LinuxSllFrame(0, {}, 0x0800, Datagram(82)))
            .Block(5, std::vector<uint8_t>(20, 0))             // interface statistics: skipped
            .ObsoletePacket(0, 1'700'000'003'250'000ull, Frame(83))
            .SimplePacket(Frame(84));
        // A second section numbers its interfaces from 0 again.
        file.Section().Interface(lt::kNull, 3).Packet(0, 1'700'000'004'123ull, frames::LoopbackFrame(2, true, Datagram(85)));

        const Outcome outcome = ReadAll(file.Bytes());
        ASSERT_TRUE(outcome.Opened) << outcome.Error;
        EXPECT_EQ(outcome.Last, TCaptureFileParser::TStatus::End) << outcome.Error;
        const auto sll = frames::LinuxSllFrame(0, {}, 0x0800, Datagram(82));
        const auto loop = frames::LoopbackFrame(2, true, Datagram(85));
        // Traces: 1,700,000,001,999,999,999 ns gives 1,700,000,001 s and 999,999 µs, with the last
        // 999 ns dropped. (1,700,000,002 << 10) | 512 is 1,700,000,002 s plus 512/1024 s; adding
        // the 3600 s offset gives 1,700,003,602.500000. The simple packet has no time, so it reads
        // 0.0. In the second section, 1,700,000,004,123 ms becomes 1,700,000,004 s and 123,000 µs.
        const std::vector<Read> expected{
            {1'700'000'000, 1, static_cast<uint32_t>(Frame(80).size()), static_cast<uint32_t>(Frame(80).size()), lt::kEthernet, Frame(80)},
            {1'700'000'001, 999'999, static_cast<uint32_t>(Datagram(81).size()), 100, lt::kRaw, Datagram(81)},
            {1'700'003'602, 500'000, static_cast<uint32_t>(sll.size()), static_cast<uint32_t>(sll.size()), lt::kLinuxSll, sll},
            {1'700'000'003, 250'000, static_cast<uint32_t>(Frame(83).size()), static_cast<uint32_t>(Frame(83).size()), lt::kEthernet, Frame(83)},
            {0, 0, static_cast<uint32_t>(Frame(84).size()), static_cast<uint32_t>(Frame(84).size()), lt::kEthernet, Frame(84)},
            {1'700'000'004, 123'000, static_cast<uint32_t>(loop.size()), static_cast<uint32_t>(loop.size()), lt::kNull, loop},
        };
        EXPECT_EQ(outcome.Records, expected);
    }
}

TEST(CaptureFileParser, FilesOfAnUnknownLinkTypeAreRefused)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"pcap-802.11", capfile::PcapBytes(kRecords, {105}), false},
        {"pcapng-only-802.11", capfile::PcapngBytes(kRecords, 105), false},
        // One interface the decoder knows is enough; the other's packets are handed out with
        // their type, for the decoder to skip.
        {"pcapng-mixed", capfile::PcapngWriter().Section().Interface(105).Interface(lt::kEthernet).Packet(0, 1, Frame(1)).Packet(1, 2, Frame(2)).Bytes(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recognise accepts the format even when the link type is unknown. Open is where the file
        // is refused, and UnsupportedLinkType then reports the type.
        auto parser = TCaptureFileParser::Recognise(c.bytes);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->Open(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(parser->UnsupportedLinkType(), std::optional<uint32_t>(105));
            EXPECT_EQ(parser->Error(), "unsupported link type 105");
        }
    }
    // Both packets of the mixed file come out, and the first keeps the link type 105.
    const Outcome mixed = ReadAll(cases[2].bytes);
    ASSERT_EQ(mixed.Records.size(), 2u);
    EXPECT_EQ(mixed.Records[0].LinkType, 105u);
    EXPECT_EQ(mixed.Records[1].LinkType, lt::kEthernet);
}

TEST(CaptureFileParser, OtherContentIsLeftToLibpcap)
{
    // Recognise must return nothing for every one of these inputs, leaving the file to another
    // reader.
    std::vector<uint8_t> oldVersion = capfile::PcapHeader();
    oldVersion[4] = 1;   // version 1.4
    std::vector<uint8_t> modified = capfile::PcapHeader();
    modified[0] = 0x34;  // a1b2cd34: the format of old patched libpcaps
    modified[1] = 0xCD;
    std::vector<uint8_t> shortHeader = capfile::PcapHeader();
    // 20 bytes is less than a whole classic file header.
    shortHeader.resize(20);
    std::vector<uint8_t> badOrder = capfile::PcapngBytes(kRecords);
    // Byte 8 of a pcapng file lies in the section header's byte-order magic.
    badOrder[8] = 0x11;
    for (const auto& bytes : {std::vector<uint8_t>{}, frames::Text("not a capture file at all, but long enough\n"),
                              shortHeader,
                              oldVersion, modified, badOrder})
        EXPECT_FALSE(TCaptureFileParser::Recognise(bytes));
}

// Damage anywhere: the records before it come out, then the reason with the byte it was found at.
TEST(CaptureFileParser, DamagedFilesGiveWhatCameBeforeThenTheReason)
{
    const std::vector<uint8_t> pcap = capfile::PcapBytes(kRecords);
    // The third record is the last one, so its 16-byte header starts at the file size minus 16
    // minus its frame's length.
    const std::size_t third = pcap.size() - 16 - kRecords[2].Bytes.size();
    // cut drops bytes from the end of the file.
    auto cut = [](std::vector<uint8_t> bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    // patched writes a 32-bit value least significant byte first, matching the little-endian files
    // patched here.
    auto patched = [](std::vector<uint8_t> bytes, std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    auto ng = [] { return capfile::PcapngWriter().Section().Interface(lt::kEthernet).Packet(0, 1, Frame(1)); };
    // The one-packet file's length is also the offset of any block appended after it.
    const std::size_t ngThird = ng().Bytes().size();   // where a block after the first packet starts
    const std::vector<uint8_t> ngOption = [] {
        // An interface option whose length runs past its block.
        std::vector<uint8_t> body;
        // The body is link type, two reserved bytes and a snap length, then an option header whose
        // length of 200 runs past the block. The error names byte 28, where this interface block
        // starts after the section header.
        capfile::PutLe16(body, lt::kEthernet);
        capfile::PutLe16(body, 0);
        capfile::PutLe32(body, 65535);
        capfile::PutLe16(body, 2);
        capfile::PutLe16(body, 200);
        return capfile::PcapngWriter().Section().Block(1, body).Bytes();
    }();

    // Traces: dropping the third frame plus 5 bytes leaves 11 of its 16 header bytes. third + 8 is
    // that record's captured-length field, set to 2,147,483,647. ngThird + 20 is the second packet
    // block's captured length. A length of 31 is not a multiple of 4, and 4 is smaller than any
    // block. Dropping Frame(2) plus 30 bytes leaves fewer bytes than a block header.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t good;
        std::string error;
    } cases[] = {
        {"pcap-cut-in-header", cut(pcap, kRecords[2].Bytes.size() + 5), 2, "truncated file: it ends inside the record header at byte " + std::to_string(third)},
        {"pcap-cut-in-data", cut(pcap, 1), 2, "truncated file: it ends inside the record at byte " + std::to_string(third)},
        {"pcap-huge-length", patched(pcap, third + 8, 0x7FFFFFFF), 2, "damaged file: captured length 2147483647 is not a frame's at byte " + std::to_string(third)},
        {"ng-cut-in-block", cut(ng().Packet(0, 2, Frame(2)).Bytes(), 4), 1, "truncated file: it ends inside a block at byte " + std::to_string(ngThird)},
        {"ng-cut-in-block-header", cut(ng().Packet(0, 2, Frame(2)).Bytes(), Frame(2).size() + 30), 1, "truncated file: it ends inside a block header at byte " + std::to_string(ngThird)},
        {"ng-odd-length", patched(ng().Packet(0, 2, Frame(2)).Bytes(), ngThird + 4, 31), 1, "damaged file: block length 31 is impossible at byte " + std::to_string(ngThird)},
        {"ng-tiny-length", patched(ng().Packet(0, 2, Frame(2)).Bytes(), ngThird + 4, 4), 1, "damaged file: block length 4 is impossible at byte " + std::to_string(ngThird)},
        {"ng-lengths-differ", patched(ng().Packet(0, 2, Frame(2)).Bytes(), ng().Packet(0, 2, Frame(2)).Bytes().size() - 4, 64), 1,
         "damaged file: a block's two lengths differ at byte " + std::to_string(ngThird)},
        {"ng-captured-past-block", patched(ng().Packet(0, 2, Frame(2)).Bytes(), ngThird + 20, 4000), 1, "damaged file: packet data runs past its block at byte " + std::to_string(ngThird)},
        {"ng-undescribed-interface", ng().Packet(3, 2, Frame(2)).Bytes(), 1, "damaged file: packet of interface 3, which is not described at byte " + std::to_string(ngThird)},
        {"ng-short-packet-block", ng().Block(6, std::vector<uint8_t>(8, 0)).Bytes(), 1, "damaged file: packet block too short at byte " + std::to_string(ngThird)},
        {"ng-option-past-block", ngOption, 0, "damaged file: an interface option runs past its block at byte 28"},
        {"ng-resolution", ng().Interface(lt::kEthernet, 20).Bytes(), 1, "damaged file: time stamp resolution 20 is impossible at byte " + std::to_string(ngThird)},
        {"ng-version", ng().Section(2).Bytes(), 1, "damaged file: pcapng version 2 is unknown at byte " + std::to_string(ngThird)},
        {"ng-second-section-order", patched(ng().Section().Bytes(), ngThird + 8, 0x11111111), 1,
         "damaged file: section header without its byte-order magic at byte " + std::to_string(ngThird)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ReadAll(c.bytes);
        // A damaged file still opens. The damage is reported only when Next reaches it.
        ASSERT_TRUE(outcome.Opened) << outcome.Error;
        EXPECT_EQ(outcome.Records.size(), c.good);
        EXPECT_EQ(outcome.Last, TCaptureFileParser::TStatus::Damaged);
        EXPECT_EQ(outcome.Error, c.error);
        // Read a window at a time, the same records come out and the damage is found at the
        // same byte of the file.
        for (const std::size_t window : {std::size_t{64}, std::size_t{97}}) {
            // A window of 97 bytes is not a multiple of 4, so its cuts fall inside fields as well
            // as between them.
            const Outcome windowed = ReadInWindows(c.bytes, window);
            EXPECT_EQ(windowed.Records, outcome.Records) << "window " << window;
            EXPECT_EQ(windowed.Error, c.error) << "window " << window;
        }
    }
}

// Windows of any size, cutting records and blocks anywhere, give the records of the whole file.
TEST(CaptureFileParser, WindowsOfAnySizeGiveTheSameRecords)
{
    capfile::PcapngWriter ng;
    // Two interfaces with different link types and clocks, then a second section whose interface 0
    // is a new one.
    ng.Section().Interface(lt::kEthernet).Interface(lt::kRaw, 9).Packet(0, 5, Frame(1, 300)).Packet(1, 7, Datagram(2));
    ng.Section().Interface(lt::kNull).Packet(0, 9, frames::LoopbackFrame(2, false, Datagram(3))).SimplePacket(Frame(4));
    // The classic file is big-endian with nanoseconds, so these windows also cross the less common
    // byte order.
    const std::vector<uint8_t> files[] = {capfile::PcapBytes(kRecords, {lt::kEthernet, true, true}), ng.Bytes()};
    for (const auto& bytes : files) {
        const Outcome whole = ReadAll(bytes);
        ASSERT_TRUE(whole.Opened);
        // Windows run 24, 31, 38 bytes and so on up to the file size. A step of 7 places the cut
        // points at many different offsets within records and blocks.
        for (std::size_t window = 24; window <= bytes.size(); window += 7) {
            const Outcome windowed = ReadInWindows(bytes, window);
            ASSERT_TRUE(windowed.Opened) << "window " << window;
            EXPECT_EQ(windowed.Last, TCaptureFileParser::TStatus::End) << "window " << window << ": " << windowed.Error;
            EXPECT_EQ(windowed.Records, whole.Records) << "window " << window;
        }
    }
}

} // namespace
