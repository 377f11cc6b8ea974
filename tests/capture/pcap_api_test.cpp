// The libpcap binding: loading, adapter lists and addresses, live reads in a test namespace, files.
#include "capture/pcap_api.h"

#include "capture/naming.h"
#include "support/capture_file_writer.h"
#include "support/frame_builder.h"
#include "support/netns_test.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct Captured {
    uint32_t Seconds = 0;
    uint32_t Microseconds = 0;
    uint32_t CapturedLength = 0;
    uint32_t WireLength = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const Captured&) const = default;
};

// Copies each record's header fields and frame bytes into a new Captured entry in the vector
// passed as user, so tests can compare results after the reads have ended.
void Collect(void* user, const TCaptureRecord& record)
{
    static_cast<std::vector<Captured>*>(user)->push_back(
        {record.Seconds, record.Microseconds, record.CapturedLength, record.WireLength,
         std::vector<uint8_t>(record.Frame.begin(), record.Frame.end())});
}

// Checks fixed offsets for an untagged Ethernet frame carrying IPv4 with a 20-byte header: bytes
// 12-13 are the EtherType 0x0800, byte 23 (14 + 9) is the IP protocol field (17 for UDP), and
// bytes 36-37 (14 + 20 + 2) are the big-endian UDP destination port. The size check of 38 is the
// smallest frame that still reaches that port field.
bool IsUdpTo(const Captured& frame, uint16_t port)
{
    const auto& b = frame.Bytes;
    return b.size() >= 38 && b[12] == 0x08 && b[13] == 0x00 && b[23] == 17 && ((b[36] << 8) | b[37]) == port;
}

// Reads until want UDP frames to port have arrived or 3 s have passed.
std::vector<Captured> ReadUdp(CaptureHandle& capture, uint16_t port, std::size_t want, int32_t maxPackets = 0)
{
    std::vector<Captured> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The count includes only matching UDP frames, so ARP or other traffic read along the way
    // neither ends the wait early nor counts toward want.
    while (std::chrono::steady_clock::now() < deadline &&
           static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                  [port](const Captured& f) { return IsUdpTo(f, port); })) < want) {
        // With maxPackets 0 a read delivers everything available, while a positive value caps each
        // call. The file tests below rely on this.
        const int32_t delivered = ReadCapture(capture, maxPackets, Collect, &frames);
        EXPECT_GE(delivered, 0) << CaptureErrorText(capture);
        if (maxPackets > 0) {
            EXPECT_LE(delivered, maxPackets);
        }
    }
    // The caller gets only the matching frames, still in arrival order.
    std::erase_if(frames, [port](const Captured& f) { return !IsUdpTo(f, port); });
    return frames;
}

capfile::Record SampleRecord(uint32_t seconds, uint32_t micros, uint16_t port, std::size_t payload)
{
    using namespace frames;
    const auto frame = EthernetFrame({2, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 1}, 0x0800,
                                     Ipv4Datagram({{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(1000, port, Bytes(payload))));
    return {seconds, micros, 0, frame};
}

// Runs first in a fresh process, before anything loads the library.
TEST(PacketApiLoad, MissingLibraryFailsEveryOperationThenLoadsOnRetry)
{
    // Loading is process-wide and stays loaded, so once another test has loaded the library this
    // test's failure path can no longer be reached.
    if (IsPacketApiLoaded()) GTEST_SKIP() << "the library was loaded by an earlier test of this process";
    // libm loads but offers none of the capture functions: unusable, like a missing library.
    EXPECT_FALSE(LoadPacketApiFrom({"libtrafcap-missing.so.0", "libm.so.6"}));
    EXPECT_FALSE(LoadPacketApi());
    EXPECT_FALSE(IsPacketApiLoaded());

    // Each operation reports the load failure under the first candidate's name, even though the
    // second file did load.
    const std::string expected = "Cannot load libtrafcap-missing.so.0";
    std::string error;
    std::vector<std::string> names{"stale"}, descriptions;
    EXPECT_EQ(ListAdapters(&names, &descriptions, error), 0);
    EXPECT_EQ(error, expected);
    IPAddrArray addresses{}, masks{}, broadcasts{};
    EXPECT_EQ(ReadAdapterAddresses("lo", addresses, masks, broadcasts, error), 0);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(DriverVersionText(), expected);
    EXPECT_EQ(PacketVersionText(), expected);
    error.clear();
    // Opening must also fail with the load error, not with an adapter error.
    EXPECT_EQ(OpenCapture("lo", 68, false, error), nullptr);
    EXPECT_EQ(error, expected);
    error.clear();
    EXPECT_EQ(OpenCaptureFile("/nonexistent.pcap", error), nullptr);
    EXPECT_EQ(error, expected);

    ASSERT_TRUE(LoadPacketApiFrom({std::string(kPacketLibraryNames[0]), std::string(kPacketLibraryNames[1])}));
    EXPECT_TRUE(IsPacketApiLoaded());
    // rfind at position 0 checks that the version string starts with this prefix.
    EXPECT_EQ(PacketVersionText().rfind("libpcap version", 0), 0u) << PacketVersionText();
    // The driver version text is a fixed string once the library is loaded.
    EXPECT_EQ(DriverVersionText(), "Version not available");
}

TEST(PacketApiLoad, ListAdaptersNeedsBothLists)
{
    ASSERT_TRUE(LoadPacketApi());
    std::vector<std::string> names;
    std::string error;
    // Both output lists are required. If either is null the call returns 0 with this error text
    // and lists nothing.
    EXPECT_EQ(ListAdapters(&names, nullptr, error), 0);
    EXPECT_EQ(error, "String List not intialised");
    EXPECT_EQ(ListAdapters(nullptr, &names, error), 0);
    EXPECT_EQ(error, "String List not intialised");
}

using PacketApiLive = netns::NetnsTest;

TEST_F(PacketApiLive, ListsOnlyTheNamespacesNetworkInterfaces)
{
    // The fixture's namespace holds only loopback and one veth end, so the host's devices must not
    // appear.
    netns::ScopedNamespace inside(A().Namespace);
    std::vector<std::string> names{"stale"}, descriptions{"stale"};
    std::string error = "stale";
    // The "stale" entries and error text check that a successful call replaces both lists and
    // clears the error rather than appending.
    ASSERT_EQ(ListAdapters(&names, &descriptions, error), 2) << testing::PrintToString(names);
    EXPECT_EQ(error, "");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"lo", A().Interface}));   // no "any", "nflog", host devices
    ASSERT_EQ(descriptions.size(), 2u);
    // Names and descriptions are parallel lists, so the veth's index in names picks its
    // description.
    const auto veth = std::find(names.begin(), names.end(), A().Interface) - names.begin();
    EXPECT_EQ(descriptions[static_cast<std::size_t>(veth)], A().Interface);   // no description: the name
}

TEST_F(PacketApiLive, ReadsAddressesMasksAndBroadcastsUpToTen)
{
    netns::ScopedNamespace inside(A().Namespace);
    IPAddrArray addresses{}, masks{}, broadcasts{};
    std::string error;
    ASSERT_EQ(ReadAdapterAddresses(A().Interface, addresses, masks, broadcasts, error), 1) << error;
    EXPECT_EQ(IpToText(addresses[0]), "10.77.1.1");
    EXPECT_EQ(IpToText(masks[0]), "255.255.0.0");
    EXPECT_EQ(IpToText(broadcasts[0]), "10.77.255.255");

    EXPECT_EQ(ReadAdapterAddresses("lo", addresses, masks, broadcasts, error), 1);
    EXPECT_EQ(IpToText(addresses[0]), "127.0.0.1");
    // An unknown adapter returns 0 with an error, unlike the successful calls above.
    EXPECT_EQ(ReadAdapterAddresses("nosuch0", addresses, masks, broadcasts, error), 0);
    EXPECT_EQ(error, "Failed to get adaptor names");

    // Adds twelve more addresses, thirteen in all, so the result must be capped at
    // kMaxAdapterAddresses, and the cap is not an error.
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " addr add 10.78.0." + std::to_string(i) + "/24 dev " + A().Interface));
    EXPECT_EQ(ReadAdapterAddresses(A().Interface, addresses, masks, broadcasts, error), kMaxAdapterAddresses);
    EXPECT_EQ(error, "");
}

TEST_F(PacketApiLive, OpenFailuresNameTheStep)
{
    netns::ScopedNamespace inside(A().Namespace);
    std::string error;
    EXPECT_EQ(OpenCapture("nosuch0", 2000, true, error), nullptr);
    EXPECT_EQ(error, "Cannot Open Adapter \"nosuch0\"");
}

// A VPN's tunnel interface has no link header: it is captured as raw IP.
TEST_F(PacketApiLive, TunnelInterfaceGivesRawIpFrames)
{
    netns::ScopedNamespace inside(A().Namespace);
    ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " tuntap add dev trafcaptun0 mode tun"));
    ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " addr add 10.79.0.1/24 dev trafcaptun0"));
    ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " link set trafcaptun0 up"));
    // The tunnel's other end: what is written here arrives on the interface.
    const int tunnel = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ASSERT_GE(tunnel, 0);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The request was zero-initialised, so copying at most IFNAMSIZ - 1 characters keeps the name
    // terminated.
    std::strncpy(request.ifr_name, "trafcaptun0", IFNAMSIZ - 1);
    ASSERT_EQ(ioctl(tunnel, TUNSETIFF, &request), 0) << std::strerror(errno);

    std::string error;
    std::vector<std::string> names, descriptions;
    ListAdapters(&names, &descriptions, error);
    EXPECT_NE(std::find(names.begin(), names.end(), "trafcaptun0"), names.end());
    CaptureHandlePtr capture = OpenCapture("trafcaptun0", 2000, false, error);
    ASSERT_NE(capture, nullptr) << error;
    EXPECT_EQ(CaptureLinkType(*capture), link_type::kRaw);

    using namespace frames;
    const std::vector<uint8_t> datagram =
        Ipv4Datagram({{10, 79, 0, 2}, {10, 79, 0, 1}, 17}, UdpDatagram(5000, 6000, Bytes(20)));
    ASSERT_EQ(write(tunnel, datagram.data(), datagram.size()), static_cast<ssize_t>(datagram.size()));
    std::vector<Captured> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Reads until at least one frame arrives or three seconds pass. The first frame must be the
    // written datagram.
    while (frames.empty() && std::chrono::steady_clock::now() < deadline)
        ReadCapture(*capture, 0, Collect, &frames);
    close(tunnel);
    ASSERT_GE(frames.size(), 1u);   // the host's reply (port unreachable) may follow
    EXPECT_EQ(frames[0].WireLength, datagram.size());
    // With no link header, the captured bytes equal the written IP datagram exactly.
    EXPECT_EQ(frames[0].Bytes, datagram);
}

TEST_F(PacketApiLive, ReadsTheMacOfTheOpenAdapter)
{
    netns::ScopedNamespace inside(A().Namespace);
    const struct {
        std::string adapter;
        std::string mac;
    } cases[] = {{A().Interface, "02-00-00-77-01-01"}, {"lo", "00-00-00-00-00-00"}};
    for (const auto& c : cases) {
        std::string error;
        CaptureHandlePtr capture = OpenCapture(c.adapter, 68, false, error);
        ASSERT_NE(capture, nullptr) << error;
        // The MAC is prefilled with ones and the error with "stale", so the checks prove both are
        // overwritten on success.
        TMacAddress mac{1, 1, 1, 1, 1, 1};
        error = "stale";
        ReadAdapterMac(*capture, error, mac);
        EXPECT_EQ(error, "") << c.adapter;
        EXPECT_EQ(MacToText(mac), c.mac);
        // CloseCapture resets the pointer to null, and a second call on the null pointer must do
        // nothing.
        CloseCapture(capture);
        EXPECT_EQ(capture, nullptr);
        CloseCapture(capture);   // closing none does nothing
    }
}

TEST_F(PacketApiLive, IdleReadReturnsNothingWithinTheReadTimeout)
{
    netns::ScopedNamespace inside(A().Namespace);
    std::string error;
    CaptureHandlePtr capture = OpenCapture(A().Interface, 2000, true, error);
    ASSERT_NE(capture, nullptr) << error;
    std::vector<Captured> frames;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadCapture(*capture, 0, Collect, &frames), 0);
        // Each empty read must return well under a second, so an idle adapter cannot stall a
        // caller.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(CaptureDropCount(*capture), 0u);
}

TEST_F(PacketApiLive, DeliversEachFrameWithItsRecordHeader)
{
    netns::ScopedNamespace inside(A().Namespace);
    const struct {
        int32_t snapLength;
        int32_t maxPackets;
    } cases[] = {{2000, 0}, {68, 0}, {2000, 1}};
    uint16_t port = 6000;
    for (const auto& c : cases) {
        // Each case uses a new destination port, so frames from an earlier case cannot satisfy a
        // later one.
        ++port;
        std::string error;
        CaptureHandlePtr capture = OpenCapture(A().Interface, c.snapLength, false, error);
        ASSERT_NE(capture, nullptr) << error;
        // Wall-clock seconds taken before sending give a lower bound for the captured timestamps.
        const std::time_t before = std::time(nullptr);
        netns::SendUdp(B(), B().Address, 7000, A().Address, port, {frames::Bytes(10), frames::Bytes(1000), frames::Bytes(300)});
        const std::vector<Captured> frames = ReadUdp(*capture, port, 3, c.maxPackets);
        ASSERT_EQ(frames.size(), 3u) << "snap " << c.snapLength;
        // Ethernet 14 + IPv4 20 + UDP 8 + payload gives 52, 1042 and 342. With a snap of 68 the
        // captured lengths become 52, 68 and 68.
        const uint32_t wire[] = {14 + 20 + 8 + 10, 14 + 20 + 8 + 1000, 14 + 20 + 8 + 300};
        for (std::size_t i = 0; i < 3; ++i) {
            const Captured& f = frames[i];
            EXPECT_EQ(f.WireLength, wire[i]) << i;   // a veth pair does not pad to the Ethernet minimum
            EXPECT_EQ(f.CapturedLength, std::min<uint32_t>(f.WireLength, static_cast<uint32_t>(c.snapLength)));
            EXPECT_EQ(f.Bytes.size(), f.CapturedLength);
            EXPECT_GE(f.Seconds, static_cast<uint32_t>(before));
            EXPECT_LE(f.Seconds, static_cast<uint32_t>(std::time(nullptr)));
            EXPECT_LT(f.Microseconds, 1'000'000u);
            // Bytes 6-11 are the Ethernet source address, which must be B's interface.
            EXPECT_EQ(MacToText({f.Bytes[6], f.Bytes[7], f.Bytes[8], f.Bytes[9], f.Bytes[10], f.Bytes[11]}), "02-00-00-77-02-01");
        }
    }
}

class CaptureFiles : public ::testing::Test {
protected:
    // Microseconds cover 1 and 999999, and the last record has an empty UDP payload.
    const std::vector<capfile::Record> records_{SampleRecord(1'700'000'000, 1, 80, 10),
                                                SampleRecord(1'700'000'001, 999'999, 81, 1400),
                                                SampleRecord(1'700'000'002, 500'000, 82, 0)};
    TTempFolder folder_;
};

TEST_F(CaptureFiles, PcapAndPcapngGiveTheirRecordsInOrderThenEnd)
{
    ASSERT_TRUE(LoadPacketApi());
    std::vector<capfile::Record> withWireLength = records_;
    // A wire length larger than the stored bytes must come back unchanged, while the captured
    // length stays the byte count.
    withWireLength[1].WireLength = 5000;   // cut at capture: the wire length stays the original one
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {{"sample.pcap", capfile::PcapBytes(withWireLength)}, {"sample.pcapng", capfile::PcapngBytes(withWireLength)}};
    for (const auto& file : files) {
        // Each file is written once and opened afresh for each maxPackets value, so the second
        // pass starts from the first record again.
        capfile::WriteFile(folder_.File(file.name), file.bytes);
        for (const int32_t maxPackets : {0, 2}) {
            std::string error;
            CaptureHandlePtr capture = OpenCaptureFile(folder_.File(file.name), error);
            ASSERT_NE(capture, nullptr) << file.name << ": " << error;
            EXPECT_TRUE(IsCaptureFile(*capture));
            std::vector<Captured> read;
            int32_t delivered = 0;
            int reads = 0;
            while ((delivered = ReadCapture(*capture, maxPackets, Collect, &read)) > 0) ++reads;
            EXPECT_EQ(delivered, 0) << CaptureErrorText(*capture);
            // With no cap, one call delivers all three records. With a cap of 2, the calls deliver
            // 2 then 1.
            EXPECT_EQ(reads, maxPackets == 0 ? 1 : 2) << file.name;
            ASSERT_EQ(read.size(), 3u) << file.name;
            for (std::size_t i = 0; i < 3; ++i) {
                const auto& r = withWireLength[i];
                const uint32_t captured = static_cast<uint32_t>(r.Bytes.size());
                // A record written with wire length 0 reads back with the captured length as its
                // wire length.
                EXPECT_EQ(read[i], (Captured{r.Seconds, r.Microseconds, captured, r.WireLength ? r.WireLength : captured, r.Bytes}))
                    << file.name << " record " << i;
            }
            // Reading again after the end keeps returning 0 rather than an error.
            EXPECT_EQ(ReadCapture(*capture, maxPackets, Collect, &read), 0);   // stays at the end
            EXPECT_EQ(CaptureDropCount(*capture), 0u);
        }
    }
}

// Files larger than the reader's window, and a block larger than the window itself.
TEST_F(CaptureFiles, LargeFilesAndRecordsCrossTheReadersWindows)
{
    std::vector<capfile::Record> many;
    // 3000 records with payloads of 400 to 1099 bytes make a pcap file that spans many reader
    // windows. Each record's seconds and microseconds follow its index.
    for (uint32_t i = 0; i < 3000; ++i) many.push_back(SampleRecord(1'700'000'000 + i, i, static_cast<uint16_t>(i), 400 + i % 700));
    capfile::PcapngWriter huge;
    const std::vector<uint8_t> jumbo = frames::Bytes(1'500'000);
    // The middle packet of 1,500,000 bytes lies between two ordinary ones, so the reader must
    // handle one block larger than its window and then carry on.
    huge.Section().Interface(1, -1, 0, 2'000'000).Packet(0, 1, many[0].Bytes).Packet(0, 2, jumbo).Packet(0, 3, many[1].Bytes);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::size_t> sizes;
    } files[] = {
        {"many.pcap", capfile::PcapBytes(many), {}},
        {"jumbo.pcapng", huge.Bytes(), {many[0].Bytes.size(), jumbo.size(), many[1].Bytes.size()}},
    };
    for (const auto& file : files) {
        capfile::WriteFile(folder_.File(file.name), file.bytes);
        std::string error;
        CaptureHandlePtr capture = OpenCaptureFile(folder_.File(file.name), error);
        ASSERT_NE(capture, nullptr) << error;
        std::vector<Captured> read;
        int32_t delivered = 0;
        while ((delivered = ReadCapture(*capture, 0, Collect, &read)) > 0) {
        }
        EXPECT_EQ(delivered, 0) << CaptureErrorText(*capture);
        // An empty sizes list marks the pcap file, checked byte for byte. The pcapng file is
        // checked by sizes and the jumbo contents.
        if (file.sizes.empty()) {
            ASSERT_EQ(read.size(), many.size());
            for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(read[i].Bytes, many[i].Bytes) << i;
        } else {
            ASSERT_EQ(read.size(), file.sizes.size());
            for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].Bytes.size(), file.sizes[i]);
            EXPECT_EQ(read[1].Bytes, jumbo);
        }
    }
}

TEST_F(CaptureFiles, BadFilesGiveAClearError)
{
    ASSERT_TRUE(LoadPacketApi());
    std::vector<uint8_t> truncatedRecord = capfile::PcapBytes(records_);
    // Cutting five bytes from the end leaves the third record incomplete, so two records read and
    // then the read fails.
    truncatedRecord.resize(truncatedRecord.size() - 5);
    std::vector<uint8_t> oversized = capfile::PcapHeader();
    capfile::AppendPcapRecord(oversized, records_[0]);
    // Appends a second record header (seconds, microseconds, captured length, original length)
    // that claims 0x7FFFFFFF captured bytes with no data after it. Only the first record can be
    // read.
    for (const uint32_t field : {1u, 0u, 0x7FFFFFFFu, 0x7FFFFFFFu}) capfile::PutLe32(oversized, field);
    const std::vector<uint8_t> pcapHeader = capfile::PcapHeader();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* openError;   // empty: opens, and reading fails after the good records
        std::size_t goodRecords;
        const char* readError;
    } cases[] = {
        {"empty", {}, "truncated", 0, ""},
        {"text", frames::Text("this is not a capture file at all\n"), "unknown file format", 0, ""},
        {"header-only-half", std::vector<uint8_t>(pcapHeader.begin(), pcapHeader.begin() + 10), "truncated", 0, ""},
        {"wireless", capfile::PcapBytes(records_, 105), "unsupported link type IEEE802_11", 0, ""},
        {"wireless-ng", capfile::PcapngBytes(records_, 105), "unsupported link type IEEE802_11", 0, ""},
        {"truncated-record", truncatedRecord, "", 2, "Read Error: truncated file: it ends inside the record at byte "},
        {"oversized-record", oversized, "", 1, "Read Error: "},
    };
    for (const auto& c : cases) {
        const std::string path = folder_.File(c.name);
        capfile::WriteFile(path, c.bytes);
        std::string error;
        CaptureHandlePtr capture = OpenCaptureFile(path, error);
        // A non-empty openError means opening must fail. Only a substring is checked, so the
        // message can carry more detail.
        if (*c.openError != '\0') {
            EXPECT_EQ(capture, nullptr) << c.name;
            EXPECT_NE(error.find(c.openError), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_NE(capture, nullptr) << c.name << ": " << error;
        std::vector<Captured> read;
        int32_t delivered = 0;
        // Reading one record per call delivers every good record before the failing read returns
        // -1.
        while ((delivered = ReadCapture(*capture, 1, Collect, &read)) > 0) {
        }
        EXPECT_EQ(delivered, -1) << c.name;
        EXPECT_EQ(read.size(), c.goodRecords) << c.name;
        // Checks that the error starts with readError. The oversized case checks only the "Read
        // Error: " prefix.
        EXPECT_EQ(CaptureErrorText(*capture).rfind(c.readError, 0), 0u) << c.name << ": " << CaptureErrorText(*capture);
    }
    std::string error;
    EXPECT_EQ(OpenCaptureFile(folder_.File("missing.pcap"), error), nullptr);
    // A missing file's error must carry the system's "No such file" text.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

} // namespace
