// Fuzzes the pcap and pcapng reader with arbitrary file bytes, whole or in windows, every record decoded.
#include "capture/capture_file_parser.h"
#include "capture/packet_pipeline.h"
#include "support/capture_file_writer.h"
#include "support/frame_builder.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void WriteSeeds(const std::string& folder)
{
    using namespace frames;
    namespace lt = link_type;
    const auto datagram = Ipv4Datagram({{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(53, 5353, Bytes(20)));
    const auto ethernet = EthernetFrame({1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, 0x0800, datagram);
    const std::vector<capfile::Record> records{{1, 2, 0, ethernet}, {3, 4, 500, ethernet}};
    capfile::WriteFile(folder + "/little-us.pcap", capfile::PcapBytes(records));
    capfile::WriteFile(folder + "/big-ns.pcap", capfile::PcapBytes(records, capfile::PcapFormat{lt::kEthernet, true, true}));
    capfile::WriteFile(folder + "/sll.pcap", capfile::PcapBytes({{1, 2, 0, LinuxSllFrame(4, {1, 2, 3, 4, 5, 6}, 0x0800, datagram)}},
                                                                lt::kLinuxSll));
    for (const bool bigEndian : {false, true}) {
        capfile::PcapngWriter file(bigEndian);
        file.Section()
            .Interface(lt::kEthernet)
            .Interface(lt::kRaw, 9, 10)
            .Packet(0, 1'000'001, ethernet)
            .Packet(1, 2'000'000'001, datagram, 900)
            .Interface(lt::kLoop, 0x8A)
            .Packet(2, 4096, LoopbackFrame(2, true, datagram))
            .Block(5, std::vector<uint8_t>(20, 0))
            .SimplePacket(ethernet)
            .ObsoletePacket(1, 5, datagram)
            .Section()
            .Interface(lt::kPpp)
            .Packet(0, 7, PppFrame(true, false, 0x21, datagram));
        capfile::WriteFile(folder + (bigEndian ? "/big.pcapng" : "/little.pcapng"), file.Bytes());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("TRAF_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

// Reads the bytes whole, or (for every other input) a window at a time as the file reader does,
// the window's size taken from the input's length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool windowed = size % 2 == 1;
    const std::size_t window = windowed ? 24 + size % 97 : size;
    std::vector<uint8_t> buffer(data, data + std::min(window, size));
    std::size_t taken = buffer.size();
    auto parser = TCaptureFileParser::Recognise(buffer, taken == size);
    if (!parser) return 0;
    if (!parser->Open()) {
        if (parser->Error().empty()) __builtin_trap();   // a refusal always says why
        return 0;
    }
    TPacketPipeline pipeline;
    pipeline.IgnoreData = size % 4 == 0;
    pipeline.OnPacketEvent = [](TPacketPipeline&, TPacketInfo& info) {
        if (info.Payload.size() > static_cast<std::size_t>(std::max(info.PayloadLen, 0))) __builtin_trap();
    };
    TCaptureRecord record;
    std::size_t position = parser->Position();
    TCaptureFileParser::TStatus status;
    while (true) {
        status = parser->Next(record);
        if (status == TCaptureFileParser::TStatus::NeedMore) {
            if (taken == size) __builtin_trap();   // the whole file is there: nothing more to wait for
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(parser->Position()));
            const std::size_t more = std::min(window, size - taken);
            buffer.insert(buffer.end(), data + taken, data + taken + more);
            taken += more;
            parser->Refill(buffer, taken == size);
            position = 0;
            continue;
        }
        if (status != TCaptureFileParser::TStatus::Record) break;
        // Every frame lies inside the window, before the new position, which only moves on.
        if (record.Frame.size() != record.CapturedLength || record.Frame.data() < buffer.data() ||
            record.Frame.data() + record.Frame.size() > buffer.data() + parser->Position() ||
            parser->Position() <= position || parser->Position() > buffer.size())
            __builtin_trap();
        position = parser->Position();
        const int32_t wireLength = record.WireLength > INT32_MAX ? 0 : static_cast<int32_t>(record.WireLength);
        pipeline.AcceptFrame(record.Frame, wireLength, 0, TMacAddress{}, record.LinkType);
    }
    if (status == TCaptureFileParser::TStatus::Damaged && parser->Error().empty()) __builtin_trap();
    return 0;
}
