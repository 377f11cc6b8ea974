// The collector window on the offscreen platform: controls and their names, the log texts and
// its payloads, the rows it shows, the chart per second and after presses and flushes, both
// languages, error boxes, and closing with held traffic.
#include "collector/collector_window.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "capture/pcap_api.h"
#include "collector/packet_log_model.h"
#include "collector/recent_traffic_model.h"
#include "common/easy_reg.h"
#include "common/volume_format.h"
#include "support/netns_test.h"
#include "support/raw_connection.h"
#include "support/secret_uris.h"
#include "support/temp_folder.h"
#include "support/visible_texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTime>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The program's one QApplication, gone before the libraries' own statics are: Qt SQL tears its
// connection list down at exit, and an application that outlived it would crash there.
class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[24] = "collector_window_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

bool EventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TPacketInfo Ipv4(uint8_t protocol, const char* source, int32_t sourcePort, const char* destination, int32_t destPort)
{
    TPacketInfo p;
    p.EtherType = kEtherTypeIPv4;
    p.IpProtocol = protocol;
    p.SourceIp = TextToIp(source);
    p.DestIp = TextToIp(destination);
    p.SourcePort = sourcePort;
    p.DestPort = destPort;
    p.WireLen = 60;
    p.CaptureTime = 46000.0 + (10 * 3600 + 5 * 60 + 7.25) / 86400.0;
    return p;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(folder_.File("kestromip.txt")) << "10.0.0.0\n";
        std::filesystem::create_directory(folder_.Path() / "settings");
    }

    // The window trafcap opens for these arguments (and more of them), its clocks slowed down.
    Tfmmainsniffer& Window(std::filesystem::path settings = {}, std::function<double()> now = {},
                           const std::vector<std::string>& moreArguments = {})
    {
        std::vector<std::string> arguments{"--db", folder_.File("traffic.sqlite"), "--prefixes", folder_.File("kestromip.txt"),
                                           "--settings", (settings.empty() ? folder_.Path() / "settings" : settings).string(),
                                           "--no-lookups"};
        arguments.insert(arguments.end(), moreArguments.begin(), moreArguments.end());
        const TCommandLine line = ParseCollectorArguments(arguments);
        EXPECT_TRUE(line.Ok) << line.Error;
        TCollectorEngine::TConfig config = EngineConfig(line.Options);
        config.TickInterval = 1h;
        config.FillInterval = 1h;
        config.PurgeInterval = 1h;
        config.Now = std::move(now);
        window_ = std::make_unique<Tfmmainsniffer>(config);
        window_->FormCreate(false);
        return *window_;
    }

    template <typename T>
    T* Control(const char* name)
    {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    // A window that has said something in its status line (no prefix file), written a flush and
    // shown its last minute's rows: every text it has but the log's rows.
    Tfmmainsniffer& WindowShowingItsTexts()
    {
        std::filesystem::remove(folder_.File("kestromip.txt"));
        const double now = EncodeDateTime({2026, 12, 11, 9, 30, 0, 0});
        Tfmmainsniffer& window = Window({}, [now] { return now; });
        window.resize(1024, 700);
        window.show();
        TPacketInfo packet = Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53);
        packet.CaptureTime = now;   // the recent traffic is the clock's last minute
        window.Engine().HandlePacket(packet);
        window.Engine().FlushTraffic();
        EXPECT_TRUE(EventsUntil([&] { return window.RecentModel().rowCount() == 1; }, 20s));
        return window;
    }

    // The text of the log's row and column.
    QString Log(int row, int column) { return window_->LogModel().index(row, column).data().toString(); }

    TTempFolder folder_;
    std::unique_ptr<Tfmmainsniffer> window_;
};


TEST_F(WindowTest, InEnglishNoTextIsLeftInChineseScript)
{
    TEnglishTexts english;
    ASSERT_TRUE(english.Loaded());
    Tfmmainsniffer& window = WindowShowingItsTexts();
    const QStringList chinese = ChineseTexts(VisibleTexts(window));
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join('\n').toStdString();
    EXPECT_EQ(window.windowTitle(), "Orvane Pakweir Pro Packet Traffic Monitor (do not close this program)");
    EXPECT_EQ(window.LogModel().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Service");
    const struct {
        const char* object;
        const char* starts;
    } texts[] = {{"doMonitor", "Start Monitor"},
                 {"ShowData", "Show payloads"},
                 {"rateLabel", "0 packets/s, 0 bytes/s"},
                 {"flushLabel", "Last flush "},
                 {"messageLabel", "The local prefix file "}};
    for (const auto& t : texts) {
        const QWidget* widget = Control<QWidget>(t.object);
        ASSERT_NE(widget, nullptr) << t.object;
        const QString text = qobject_cast<const QLabel*>(widget) ? qobject_cast<const QLabel*>(widget)->text()
                                                                 : qobject_cast<const QAbstractButton*>(widget)->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(t.starts))) << t.object << ": " << text.toStdString();
    }
}

// In Chinese every text is Chinese but the names the window has always shown in Latin letters
// ("Start Monitor", "Type", "Data" and the hidden options) and data: adapters, addresses, the
// database's path, the maker's address, the chart's numbers and times, the grids' rows.
TEST_F(WindowTest, InChineseNoTextIsLeftInEnglish)
{
    Tfmmainsniffer& window = WindowShowingItsTexts();
    const QStringList ownLatinTexts{"Start Monitor", "Stop Monitor", "Use WinPCap Driver", "Promiscuous",
                                    "Type",          "Data",         "TYPE",               "SERVICE"};
    const QStringList dataObjects{"AdapterList", "MonIpList", "databaseLabel", "makerLink", "logList", "inside_outip_Qry"};
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    for (const QString& entry : VisibleTexts(window)) {
        // "object (class): text"
        const qsizetype split = entry.indexOf(QStringLiteral("): "));
        const QString object = entry.left(entry.indexOf(QStringLiteral(" (")));
        const QString text = entry.mid(split + 3);
        // A grid's header is an item view over the grid's rows too.
        const bool grid = dataObjects.contains(object) || entry.startsWith(QStringLiteral(" (QHeaderView)"));
        if (grid || HoldsChineseScript(text) || ownLatinTexts.contains(text)) continue;
        if (word.match(text).hasMatch()) english << entry;
    }
    EXPECT_TRUE(english.isEmpty()) << english.join('\n').toStdString();
    // The log's titles, which the scan above leaves to this list.
    QStringList captions;
    for (int c = 0; c < TPacketLogModel::kColumnCount; ++c) captions << window.LogModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(captions, (QStringList{"時間", "Type", "來源IP:Port", "目地IP:Port", "服務名稱", "Data長度", "Data"}));
    EXPECT_TRUE(Control<QLabel>("rateLabel")->text().startsWith(QStringLiteral("每秒 0 個封包"))) << Control<QLabel>("rateLabel")->text().toStdString();
    EXPECT_TRUE(Control<QLabel>("flushLabel")->text().startsWith(QStringLiteral("上次寫入 ")));
    EXPECT_EQ(Control<QCheckBox>("ShowData")->text(), QStringLiteral("顯示封包內容"));
}

// The whole live chart is drawn inside its view, its right and bottom edges too.
TEST_F(WindowTest, TheLiveChartFitsItsView)
{
    Tfmmainsniffer& window = Window();
    window.show();
    QCoreApplication::processEvents();
    const QChartView* chartView = Control<QChartView>("DBChart1");
    ASSERT_NE(chartView, nullptr);
    ASSERT_GT(chartView->viewport()->width(), 0);
    EXPECT_LE(chartView->chart()->size().width(), chartView->viewport()->width());
    EXPECT_LE(chartView->chart()->size().height(), chartView->viewport()->height());
}

TEST_F(WindowTest, ControlsTheirNamesAndInitialStates)
{
    Tfmmainsniffer& window = Window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvane Pakweir Pro 封包流量監視(請勿關閉此程式)"));
    EXPECT_EQ(window.font().family(), QStringLiteral("AR PL UMing TW"));
    EXPECT_EQ(window.font().pixelSize(), 13);
    for (const char* name : {"Panel1", "Panel2", "Panel3"}) EXPECT_NE(Control<QWidget>(name), nullptr) << name;
    EXPECT_EQ(Control<QWidget>("Panel1")->height(), 53);
    ASSERT_NE(Control<QComboBox>("AdapterList"), nullptr);
    ASSERT_NE(Control<QComboBox>("MonIpList"), nullptr);
    EXPECT_TRUE(Control<QComboBox>("MonIpList")->isEditable());
    ASSERT_NE(Control<QPushButton>("doMonitor"), nullptr);
    EXPECT_EQ(Control<QPushButton>("doMonitor")->text(), QStringLiteral("Start Monitor"));
    ASSERT_NE(Control<QChartView>("DBChart1"), nullptr);
    EXPECT_EQ(Control<QChartView>("DBChart1")->height(), 220);
    ASSERT_NE(Control<QTableView>("logList"), nullptr);

    const struct {
        const char* name;
        const char* caption;
        bool checked, enabled;
    } options[] = {
        {"UseWinPCap", "Use WinPCap Driver", true, false},       {"IgnoreData", "不記錄 Data", false, true},
        {"FullData", "記錄 Full Data", false, true},               {"IgnoreNonIp", "忽略 Non-IP 封包", true, true},
        {"Promiscuous", "Promiscuous", true, false},              {"IgnoreLAN", "不記錄Lan封包以Mask: ", false, true},
    };
    for (const auto& o : options) {
        const QCheckBox* box = Control<QCheckBox>(o.name);
        ASSERT_NE(box, nullptr) << o.name;
        EXPECT_EQ(box->text(), QString::fromUtf8(o.caption)) << o.name;
        EXPECT_EQ(box->isChecked(), o.checked) << o.name;
        EXPECT_EQ(box->isEnabled(), o.enabled) << o.name;
        EXPECT_TRUE(box->isHidden()) << o.name;
    }
    ASSERT_NE(Control<QLineEdit>("IpMask"), nullptr);
    EXPECT_EQ(Control<QLineEdit>("IpMask")->text(), QStringLiteral("255.255.255.0"));
    EXPECT_TRUE(Control<QLineEdit>("IpMask")->isHidden());

    const QStringList captions{"時間", "Type", "來源IP:Port", "目地IP:Port", "服務名稱", "Data長度", "Data"};
    const int widths[] = {100, 55, 230, 230, 120, 100, 400};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(window.LogModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
        EXPECT_EQ(Control<QTableView>("logList")->columnWidth(c), widths[c]);
    }
    // The service column holds the longest names the log shows.
    const QTableView* log = Control<QTableView>("logList");
    for (const char* name : {"echo_reply", "dest-unreach"})
        EXPECT_GT(log->columnWidth(4), log->fontMetrics().horizontalAdvance(QString::fromLatin1(name)) + 6) << name;
    const QStringList recent{"日期", "來源IP", "目地IP", "TYPE", "SERVICE", "流量", "時間"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(window.RecentModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), recent[c]);
}

// Each kind of packet as the log shows it, newest on top: payloads hidden until the box shows
// them, a segment's flags in either case.
TEST_F(WindowTest, LogTexts)
{
    Tfmmainsniffer& window = Window();
    TPacketInfo synAck = Ipv4(6, "10.0.0.5", 80, "10.0.0.9", 40000);
    synAck.TcpFlagsWord = 0x12;
    TPacketInfo long200 = Ipv4(6, "10.0.0.5", 40000, "10.0.0.9", 8080);
    long200.PayloadLen = 200;
    long200.Payload.assign(200, 'a');
    TPacketInfo controls = Ipv4(17, "10.0.0.5", 40000, "10.0.0.9", 53);
    controls.Payload = {'a', '\r', 'b', '\t', 'c'};
    controls.PayloadLen = 5;
    TPacketInfo echo = Ipv4(1, "10.0.0.5", 0, "10.0.0.9", 0);
    echo.IcmpMsgType = 8;
    echo.Payload = {8, 0, 'x', 'y'};
    echo.PayloadLen = 4;
    TPacketInfo igmp = Ipv4(2, "10.0.0.5", 0, "224.0.0.1", 0);
    TPacketInfo arp;
    arp.EtherType = 0x0806;
    arp.SourceMac = {0x02, 0, 0, 0, 0, 0x05};
    arp.DestMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    arp.PayloadLen = 28;
    arp.Payload.assign(28, 'z');
    arp.CaptureTime = synAck.CaptureTime;
    for (const TPacketInfo* p : {&synAck, &long200, &controls, &echo, &igmp, &arp}) window.Engine().HandlePacket(*p);
    window.RefreshLive();
    ASSERT_EQ(window.LogModel().rowCount(), 6);

    // The data column hidden, then shown.
    const struct {
        int row;
        QStringList columns;
        QString hidden, shown;
    } expected[] = {
        {5, {"10:05:07.250", "TCP", "10.0.0.5:80", "10.0.0.9:40000", "http", "0"}, "SYN ACK", "SYN ACK"},
        {4, {"10:05:07.250", "TCP", "10.0.0.5:40000", "10.0.0.9:8080", "<8080>", "200"}, "", "[" + QString(96, 'a') + "]"},
        {3, {"10:05:07.250", "UDP", "10.0.0.5:40000", "10.0.0.9:53", "dns", "5"}, "", "[a b c]"},
        {2, {"10:05:07.250", "ICMP", "10.0.0.5:0", "10.0.0.9:0", "echo", "4"}, "", QString::fromLatin1("[ \0xy]", 6).replace(QChar(0), ' ')},
        {1, {"10:05:07.250", "IGMP", "10.0.0.5:0", "224.0.0.1:0", "loopback", "0"}, "", ""},   // the name of ports (0, 0)
        {0, {"10:05:07.250", "ARP", "02-00-00-00-00-05", "FF-FF-FF-FF-FF-FF", "", "28"}, "", "[" + QString(28, 'z') + "]"},
    };
    QCheckBox* showData = Control<QCheckBox>("ShowData");
    ASSERT_NE(showData, nullptr);
    EXPECT_FALSE(showData->isChecked());
    for (const bool shown : {false, true}) {
        if (shown) showData->click();
        for (const auto& e : expected) {
            for (int c = 0; c < 6; ++c) EXPECT_EQ(Log(e.row, c), e.columns[c]) << "row " << e.row << " column " << c;
            EXPECT_EQ(Log(e.row, 6), shown ? e.shown : e.hidden) << "row " << e.row << (shown ? " shown" : " hidden");
        }
    }
}

// A hidden payload is nowhere in the window, in no column, tooltip or other text; the box shows
// it and is remembered in the settings for the next window (and the box's own setting only: the
// hidden capture options stay as they were).
TEST_F(WindowTest, PayloadsHiddenUntilShownAndTheChoiceRemembered)
{
    const auto holdsSecret = [](const QWidget& window) {
        return VisibleTexts(window).filter(QStringLiteral("XYZZY")).size() > 0;
    };
    TPacketInfo web = Ipv4(6, "10.0.0.5", 40000, "10.0.0.9", 80);
    const std::string request = "GET / HTTP/1.1\r\nCookie: session=XYZZY\r\n";
    web.Payload.assign(request.begin(), request.end());
    web.PayloadLen = static_cast<int32_t>(request.size());

    const struct {
        const char* name;
        bool clickOnFirst;          // the first window's box is clicked once
        bool firstShows, secondShows;
    } cases[] = {{"untouched", false, false, false}, {"shown", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path settings = folder_.Path() / (std::string("settings-") + c.name);
        std::filesystem::create_directory(settings);
        for (const bool second : {false, true}) {
            Tfmmainsniffer& window = Window(settings);
            window.resize(1024, 700);
            window.show();
            window.Engine().HandlePacket(web);
            window.RefreshLive();
            ASSERT_EQ(window.LogModel().rowCount(), 1);
            if (!second && c.clickOnFirst) Control<QCheckBox>("ShowData")->click();
            const bool shows = second ? c.secondShows : c.firstShows;
            EXPECT_EQ(Control<QCheckBox>("ShowData")->isChecked(), shows) << second;
            EXPECT_EQ(holdsSecret(window), shows) << second;
            EXPECT_EQ(window.LogModel().index(0, TPacketLogModel::kDataColumn).data(Qt::ToolTipRole).toString().contains("XYZZY"),
                      false);
            window_.reset();
        }
    }
    // Clicked back, hidden again for the next window too.
    const std::filesystem::path settings = folder_.Path() / "settings-shown";
    Window(settings);
    Control<QCheckBox>("ShowData")->click();
    EXPECT_FALSE(window_->LogModel().ShowsPayloads());
    window_.reset();
    Window(settings);
    EXPECT_FALSE(Control<QCheckBox>("ShowData")->isChecked());
    EXPECT_EQ(TEasyReg(settings).ReadRegString("showdata"), "0");
    EXPECT_EQ(TEasyReg(settings).ReadRegString("monitoreth"), "");
}

// A settings folder that cannot be written: the box still shows the payloads, and the status line
// says that the choice is not remembered.
TEST_F(WindowTest, AShowDataChoiceThatCannotBeStoredIsSaid)
{
    std::ofstream(folder_.File("not-a-folder")) << "x";
    Tfmmainsniffer& window = Window(folder_.Path() / "not-a-folder");
    Control<QCheckBox>("ShowData")->click();
    EXPECT_TRUE(window.LogModel().ShowsPayloads());
    EXPECT_TRUE(Control<QLabel>("messageLabel")->text().startsWith(QStringLiteral("無法記住「顯示封包內容」："))) 
        << Control<QLabel>("messageLabel")->text().toStdString();
}

// At the size it opens with on a 1024x768 screen the log shows at least 15 whole rows under the
// chart, in either language, and the window fits the screen with room for its frame.
TEST_F(WindowTest, TheLogShowsFifteenRowsAtTheDefaultSizeOn1024x768)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size = Tfmmainsniffer::DefaultSize(screen);
    EXPECT_LE(size.width(), 1024);
    EXPECT_LE(size.height(), 768 - 40);
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        std::optional<TEnglishTexts> translation;
        if (english) {
            ASSERT_TRUE(translation.emplace().Loaded());
        }
        Tfmmainsniffer& window = Window();
        window.resize(size);
        window.show();
        for (int i = 0; i < 40; ++i) window.Engine().HandlePacket(Ipv4(17, "10.0.0.5", 40000 + i, "10.0.0.9", 53));
        window.RefreshLive();
        QCoreApplication::processEvents();
        const QTableView* log = Control<QTableView>("logList");
        ASSERT_TRUE(log->isVisible());
        int whole = 0;
        for (int row = 0; row < window.LogModel().rowCount(); ++row)
            if (log->viewport()->rect().contains(log->visualRect(window.LogModel().index(row, 0)))) ++whole;
        EXPECT_GE(whole, Tfmmainsniffer::kDefaultLogRows);
        // The chart keeps its height above it.
        EXPECT_EQ(Control<QChartView>("DBChart1")->height(), 220);
        window_.reset();
    }
}

TEST_F(WindowTest, LogKeepsTheNewestRowsOnly)
{
    // Packets told apart by their data length; the queue is larger than the model, as a batch
    // can be larger than the log.
    TPacketLogModel model(nullptr, 3);
    TPacketLogQueue queue(4);
    TPacketLogBatch batch;
    const auto add = [&](std::initializer_list<int> lengths) {
        for (const int length : lengths) {
            TPacketInfo packet = Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53);
            packet.PayloadLen = length;
            queue.Push(packet, false);
        }
        queue.Drain(batch);
        model.AddPackets(batch, false);
    };
    const auto rows = [&model] {
        QStringList lengths;
        for (int r = 0; r < model.rowCount(); ++r) lengths << model.index(r, 5).data().toString();
        return lengths;
    };
    add({1, 2});
    EXPECT_EQ(rows(), (QStringList{"2", "1"}));
    add({3, 4});
    EXPECT_EQ(rows(), (QStringList{"4", "3", "2"}));
    add({5, 6, 7, 8});
    EXPECT_EQ(rows(), (QStringList{"8", "7", "6"}));
    add({9});
    EXPECT_EQ(rows(), (QStringList{"9", "8", "7"}));
    add({10, 11, 12, 13, 14});   // one more than the queue holds: 10 is dropped there
    EXPECT_EQ(batch.Dropped(), 1u);
    EXPECT_EQ(rows(), (QStringList{"14", "13", "12"}));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    add({15});
    EXPECT_EQ(rows(), (QStringList{"15"}));
}

// The window's engine takes the command line's settings as headless does, the key budget too:
// reaching it flushes at once.
TEST_F(WindowTest, TheCommandLinesKeyBudgetFlushesEarly)
{
    Tfmmainsniffer& window = Window({}, {}, {"--key-budget", "2"});
    std::vector<bool> early;
    QObject::connect(&window.Engine(), &TCollectorEngine::FlushWritten,
                     [&early](qulonglong, qulonglong, bool wasEarly) { early.push_back(wasEarly); });
    window.Engine().HandlePacket(Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53));
    window.Engine().HandlePacket(Ipv4(17, "10.0.0.5", 40000, "8.8.4.4", 53));
    ASSERT_TRUE(EventsUntil([&] { return !early.empty(); }, 20s));
    EXPECT_EQ(early, std::vector<bool>{true});
}

// A press with typed text in the address box neither starts nor stops, but restarts the chart
// with 30 zero points and hands the held traffic over; a flush then adds one point.
TEST_F(WindowTest, ChartAfterAPressAndAFlush)
{
    const double now = EncodeDateTime({2026, 12, 11, 9, 30, 0, 0});
    Tfmmainsniffer& window = Window({}, [now] { return now; });
    QComboBox* addresses = Control<QComboBox>("MonIpList");
    addresses->setEditText(QStringLiteral("typed text"));
    Control<QPushButton>("doMonitor")->click();
    EXPECT_FALSE(window.Engine().MonitoringActive());
    EXPECT_EQ(Control<QPushButton>("doMonitor")->text(), QStringLiteral("Start Monitor"));
    ASSERT_EQ(window.Series().count(), 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(window.Series().at(i), QPointF(i, 0));

    TPacketInfo packet = Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53);
    packet.CaptureTime = now;   // the recent traffic is the clock's last minute
    window.Engine().HandlePacket(packet);
    window.Engine().FlushTraffic();
    ASSERT_EQ(window.Series().count(), 30);
    EXPECT_EQ(window.Series().at(0), QPointF(1, 0));
    EXPECT_EQ(window.Series().at(29), QPointF(30, 60));
    ASSERT_TRUE(EventsUntil([&] { return window.RecentModel().rowCount() == 1; }, 10s));
    EXPECT_EQ(window.RecentModel().index(0, 1).data().toString(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(window.RecentModel().index(0, 4).data().toString(), QStringLiteral("DNS"));
    EXPECT_EQ(window.RecentModel().index(0, 5).data(TRecentTrafficModel::kValueRole).toLongLong(), 60);
}

// Flush after flush the chart is updated in place (the oldest point out, the new one in) and must
// stay what a redraw from the engine's points gives: the same points, and a time label at the
// first point of each minute shown, in order.
TEST_F(WindowTest, ChartFollowsTheEnginesPointsFlushAfterFlush)
{
    double now = EncodeDateTime({2026, 12, 11, 9, 59, 30, 0});
    Tfmmainsniffer& window = Window({}, [&now] { return now; });
    Control<QComboBox>("MonIpList")->setEditText(QStringLiteral("typed text"));
    Control<QPushButton>("doMonitor")->click();   // 30 points labelled "09:59"
    QCategoryAxis* axis = nullptr;
    for (QAbstractAxis* attached : window.Series().attachedAxes())
        if (auto* category = qobject_cast<QCategoryAxis*>(attached); category && category->orientation() == Qt::Horizontal) axis = category;
    ASSERT_NE(axis, nullptr);

    for (int flush = 1; flush <= 40; ++flush) {
        SCOPED_TRACE(flush);
        // Two flushes in some minutes, none in others.
        now += (flush % 3 == 0 ? 20.0 : 61.0) / kSecondsPerDay;
        TPacketInfo packet = Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53);
        packet.WireLen = flush;
        packet.CaptureTime = now;
        window.Engine().HandlePacket(packet);
        window.Engine().FlushTraffic();

        const std::vector<TChartPoint>& points = window.Engine().ChartPoints();
        ASSERT_EQ(window.Series().count(), static_cast<qsizetype>(points.size()));
        // The labels: the first point of each minute that is a multiple of the window's step,
        // in order; neighbours far enough apart for their text; room after the last point.
        const int step = window.TimeLabelStep();
        EXPECT_EQ(step % 60, 0);
        QStringList labels;
        QList<double> ends;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(window.Series().at(static_cast<qsizetype>(i)), QPointF(points[i].X, static_cast<double>(points[i].Y)));
            const QString label = QString::fromStdString(points[i].Label);
            const QTime time = QTime::fromString(label, "hh:mm");
            if (time.msecsSinceStartOfDay() / 1000 % step == 0 && !labels.contains(label)) {
                labels << label;
                ends << points[i].X;
            }
        }
        ASSERT_EQ(axis->categoriesLabels(), labels);
        for (qsizetype i = 0; i < labels.size(); ++i) EXPECT_EQ(axis->endValue(labels[i]), ends[i]) << labels[i].toStdString();
        EXPECT_EQ(axis->min(), points.front().X);
        EXPECT_GT(axis->max(), points.back().X);
    }
    EXPECT_EQ(window.Series().at(29).y(), 40.0);

    // The volume axis names its unit and reads at round marks past the highest point (40 bytes).
    QCategoryAxis* volumes = nullptr;
    for (QAbstractAxis* attached : window.Series().attachedAxes())
        if (auto* category = qobject_cast<QCategoryAxis*>(attached); category && category->orientation() == Qt::Vertical) volumes = category;
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->titleText(), QStringLiteral("位元組 / 61 秒"));
    EXPECT_EQ(volumes->categoriesLabels(), (QStringList{"0", "20", "40", "60"}));
    EXPECT_EQ(volumes->max(), 60.0);
}

TEST_F(WindowTest, TimeLabelsThinOutSoThatNeighboursNeverRunTogether)
{
    Tfmmainsniffer& window = Window({}, [] { return EncodeDateTime({2026, 12, 11, 9, 0, 0, 0}); });
    Control<QComboBox>("MonIpList")->setEditText(QStringLiteral("typed text"));
    Control<QPushButton>("doMonitor")->click();   // the chart's 30 points
    window.show();
    const struct {
        int Width;
    } sizes[] = {{1600}, {900}, {500}};
    int previous = 0;
    for (const auto& size : sizes) {
        window.resize(size.Width, window.height());
        QApplication::processEvents();
        const int step = window.TimeLabelStep();
        // A narrower window never has more labels than a wider one.
        EXPECT_GE(step, previous) << size.Width;
        previous = step;
        const double perPoint = window.Chart().plotArea().width() / 30.0 / 60.0;   // per second
        QCategoryAxis* axis = nullptr;
        for (QAbstractAxis* attached : window.Series().attachedAxes())
            if (auto* category = qobject_cast<QCategoryAxis*>(attached); category && category->orientation() == Qt::Horizontal) axis = category;
        ASSERT_NE(axis, nullptr);
        const double label = QFontMetrics(axis->labelsFont()).horizontalAdvance("00:00");
        if (step < 3600) {
            EXPECT_GE(step * perPoint, label) << size.Width;
        }
    }
}

TEST_F(WindowTest, GroupedVolumes)
{
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
                 {INT64_C(3000000000), "3,000,000,000"}};
    for (const auto& c : cases) EXPECT_EQ(TRecentTrafficModel::GroupedNumber(c.value), QString::fromLatin1(c.text));
}

// A prefix file without a network, or none at all (the window takes it as an empty list), is
// said in the status line: every row would be stored as "in".
TEST_F(WindowTest, APrefixFileWithoutNetworksIsShownInTheStatusLine)
{
    const struct {
        const char* content;   // nullptr: no file
        const char* says;
    } cases[] = {{"", "沒有列出任何網段：每一列流量都會記為 \"in\""},
                 {"not a prefix\n", "沒有列出任何網段：每一列流量都會記為 \"in\""},
                 {nullptr, "不存在：每一列流量都會記為 \"in\""}};
    for (const auto& c : cases) {
        std::filesystem::remove(folder_.File("kestromip.txt"));
        if (c.content != nullptr) std::ofstream(folder_.File("kestromip.txt")) << c.content;
        Tfmmainsniffer& window = Window();
        QStringList texts;
        for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QString::fromUtf8(c.says))) << texts.join(QLatin1Char('|')).toStdString();
        window_.reset();
    }
}

// A database the collector cannot use is one box naming the file and the cause.
TEST_F(WindowTest, ADatabaseThatCannotBeUsedIsOneBoxNamingTheFile)
{
    const struct {
        const char* Name;
        const char* Content;   // written as the file, or run as SQL on a new file when Sql
        bool Sql;
        const char* Cause;
    } cases[] = {
        {"not SQLite", "this is not a database, only text long enough to be read as a header......", false, "not a database"},
        {"a view named ov_traffic", "create view ov_traffic as select 1 as u_date", true, "ov_traffic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(folder_.File("traffic.sqlite"));
        if (c.Sql) {
            TRawConnection raw(folder_.File("traffic.sqlite"));
            ASSERT_EQ(raw.Exec(c.Content), "");
        } else {
            std::ofstream(folder_.File("traffic.sqlite")) << c.Content;
        }
        Tfmmainsniffer& window = Window();
        const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        const QString text = boxes.front()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("無法使用資料庫 ") + QString::fromStdString(folder_.File("traffic.sqlite"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Cause))) << text.toStdString();
        window_.reset();
    }
}

// A database named with a secret, by the configuration or the setting dburl: the box, the
// database's label, the status line and every tooltip name it with the secret replaced.
TEST_F(WindowTest, SecretsOfADatabaseNameAreNeverShown)
{
    for (const TSecretUri& secret : SecretUris()) {
        for (const bool fromSetting : {false, true}) {
            SCOPED_TRACE(std::string(secret.Uri) + (fromSetting ? " (dburl)" : " (--db)"));
            TCollectorEngine::TConfig config;
            config.DatabasePath = fromSetting ? std::string() : secret.Uri;
            if (fromSetting) TEasyReg(folder_.Path() / "settings").WriteRegString("dburl", secret.Uri);
            config.PrefixesPath = folder_.File("kestromip.txt");
            config.SettingsFolder = folder_.Path() / "settings";
            config.Lookups = false;
            config.TickInterval = 1h;
            config.FillInterval = 1h;
            config.PurgeInterval = 1h;
            window_ = std::make_unique<Tfmmainsniffer>(config);
            window_->FormCreate(false);
            QStringList texts = VisibleTexts(*window_);
            for (const QWidget* widget : window_->findChildren<QWidget*>()) texts << widget->toolTip();
            const QList<QMessageBox*> boxes = window_->findChildren<QMessageBox*>();
            ASSERT_EQ(boxes.size(), 1);
            texts << boxes.front()->text();
            const std::string all = texts.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(SecretIn(all), "") << all;
            EXPECT_TRUE(boxes.front()->text().contains(QString::fromUtf8(secret.Printable))) << boxes.front()->text().toStdString();
            EXPECT_EQ(Control<QLabel>("databaseLabel")->text(), QString::fromUtf8(secret.Printable));
            window_.reset();
            if (fromSetting) TEasyReg(folder_.Path() / "settings").WriteRegString("dburl", "");
        }
    }
}

// A settings write that fails shows the store's text in a message box and changes nothing.
TEST_F(WindowTest, AFailedPressShowsTheErrorInABox)
{
    std::ofstream(folder_.File("not-a-folder")) << "x";
    Tfmmainsniffer& window = Window(folder_.Path() / "not-a-folder");
    Control<QPushButton>("doMonitor")->click();
    const QMessageBox* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Error: Value not Created"));
    EXPECT_FALSE(window.Engine().MonitoringActive());
}

// Closing hands what the aggregator holds to the writer and closes once it is written.
TEST_F(WindowTest, ClosingWritesTheHeldTraffic)
{
    Tfmmainsniffer& window = Window();
    window.show();
    window.Engine().HandlePacket(Ipv4(17, "10.0.0.5", 40000, "8.8.8.8", 53));
    window.close();
    ASSERT_TRUE(EventsUntil([&] { return !window.isVisible(); }, 20s));
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Rows("select u_localip, u_remoteip, u_sendlen, u_dir from ov_traffic"),
              (TTextRows{{"10.0.0.5", "8.8.8.8", "60", "out"}}));
}

// On a real adapter inside a test namespace: the remembered adapter starts at creation, the
// captured packets reach the log through the 100 ms batches, and the button stops and starts.
class LiveWindowTest : public netns::NetnsTest {
protected:
    void TearDown() override
    {
        window_.reset();
        inside_.reset();
    }

    // The index of the test's adapter, remembered so that the window starts on it by itself.
    int RememberTheAdapter()
    {
        inside_ = std::make_unique<netns::ScopedNamespace>(A().Namespace);
        std::filesystem::create_directory(folder_.Path() / "settings");
        std::vector<std::string> names;
        std::vector<std::string> descriptions;
        std::string error;
        ListAdapters(&names, &descriptions, error);
        const auto found = std::find(names.begin(), names.end(), A().Interface);
        EXPECT_NE(found, names.end()) << error;
        const int index = static_cast<int>(found - names.begin());
        TEasyReg(folder_.Path() / "settings").WriteRegString("monitoreth", std::to_string(index));
        return index;
    }

    TCollectorEngine::TConfig Config()
    {
        TCollectorEngine::TConfig config;
        config.DatabasePath = folder_.File("traffic.sqlite");
        config.PrefixesPath = folder_.File("none.txt");
        config.SettingsFolder = folder_.Path() / "settings";
        config.Lookups = false;
        config.TickInterval = 1h;   // the test ticks by hand
        return config;
    }

    TTempFolder folder_;
    std::unique_ptr<netns::ScopedNamespace> inside_;
    std::unique_ptr<Tfmmainsniffer> window_;
};

TEST_F(LiveWindowTest, AutostartLogAndTheButton)
{
    const int index = RememberTheAdapter();
    window_ = std::make_unique<Tfmmainsniffer>(Config());
    window_->FormCreate(true);
    QPushButton* button = window_->findChild<QPushButton*>(QStringLiteral("doMonitor"));
    ASSERT_TRUE(window_->Engine().MonitoringActive()) << window_->Engine().MonitorError();
    EXPECT_EQ(button->text(), QStringLiteral("Stop Monitor"));
    EXPECT_EQ(window_->findChild<QComboBox*>(QStringLiteral("AdapterList"))->currentIndex(), index);

    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    ASSERT_TRUE(EventsUntil([&] { return window_->LogModel().rowCount() >= 4; }, 10s));
    EXPECT_EQ(window_->LogModel().index(0, 1).data().toString(), QStringLiteral("ICMP"));

    button->click();
    EXPECT_FALSE(window_->Engine().MonitoringActive());
    EXPECT_EQ(button->text(), QStringLiteral("Start Monitor"));
    button->click();
    EXPECT_TRUE(window_->Engine().MonitoringActive());
    EXPECT_EQ(button->text(), QStringLiteral("Stop Monitor"));
}

// The chart has points from the first seconds of a run: each tick draws the second's bytes, on an
// axis that says so, across the interval; the first flush brings the 30 intervals back.
TEST_F(LiveWindowTest, TheChartShowsTheFirstSecondsOfARun)
{
    RememberTheAdapter();
    double now = EncodeDateTime({2026, 12, 11, 10, 0, 0, 0});
    TCollectorEngine::TConfig config = Config();
    config.Now = [&now] { return now; };
    config.Ipv4Only = true;   // the namespace's own IPv6 announcements stay out of the figures
    window_ = std::make_unique<Tfmmainsniffer>(config);
    window_->FormCreate(true);
    window_->show();
    ASSERT_TRUE(window_->Engine().MonitoringActive()) << window_->Engine().MonitorError();
    QCategoryAxis* volumes = nullptr;
    QCategoryAxis* times = nullptr;
    for (QAbstractAxis* attached : window_->Series().attachedAxes())
        if (auto* category = qobject_cast<QCategoryAxis*>(attached))
            (category->orientation() == Qt::Vertical ? volumes : times) = category;
    ASSERT_TRUE(volumes != nullptr && times != nullptr);

    // The packets of each second, by their lengths.
    const std::vector<int32_t> seconds[] = {{1500}, {}, {1500, 1500, 60}};
    QList<QPointF> expected;
    for (const std::vector<int32_t>& lengths : seconds) {
        int64_t sum = 0;
        for (const int32_t length : lengths) {
            TPacketInfo packet = Ipv4(6, "10.0.0.5", 40000, "10.0.0.9", 443);
            packet.WireLen = length;
            window_->Engine().HandlePacket(packet);
            sum += length;
        }
        now += 1.0 / kSecondsPerDay;
        window_->Engine().TimerTimer();
        expected.append(QPointF(static_cast<double>(expected.size()), static_cast<double>(sum)));
        EXPECT_EQ(window_->Series().points(), expected);
    }
    // Quiet seconds up to 10:00:12: a time label at each second that is a multiple of the step.
    for (int second = 4; second <= 12; ++second) {
        now += 1.0 / kSecondsPerDay;
        window_->Engine().TimerTimer();
    }
    const int step = window_->TimeLabelStep();
    QStringList labels;
    for (int second = 1; second <= 12; ++second)
        if (second % step == 0) labels << QStringLiteral("10:00:%1").arg(second, 2, 10, QLatin1Char('0'));
    EXPECT_FALSE(labels.isEmpty()) << step;
    EXPECT_EQ(times->categoriesLabels(), labels) << step;
    EXPECT_EQ(volumes->titleText(), QStringLiteral("位元組 / 秒"));
    EXPECT_EQ(volumes->categoriesLabels().back(), FormatVolume(static_cast<int64_t>(volumes->max())));
    EXPECT_GE(volumes->max(), 3060.0);
    EXPECT_EQ(times->min(), 0.0);
    EXPECT_EQ(times->max(), 60.0);

    while (window_->Engine().FlushTickCount() != 0) {
        now += 1.0 / kSecondsPerDay;
        window_->Engine().TimerTimer();
    }
    ASSERT_EQ(window_->Series().count(), 30);
    EXPECT_EQ(window_->Series().at(29).y(), 1500.0 + 3060.0);
    EXPECT_EQ(volumes->titleText(), QStringLiteral("位元組 / 61 秒"));
    // The seconds' labels gave way to the minutes'.
    ASSERT_FALSE(times->categoriesLabels().isEmpty());
    for (const QString& label : times->categoriesLabels()) EXPECT_EQ(label.size(), 5) << label.toStdString();
    EXPECT_EQ(times->max(), 31.0);
}

} // namespace
