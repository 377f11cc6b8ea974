// The collector window over the engine.
#include "collector/collector_window.h"

#include "capture/date_time.h"
#include "collector/packet_log_model.h"
#include "collector/recent_traffic_model.h"
#include "common/easy_reg.h"
#include "common/volume_format.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <span>

namespace {

// Line colour 10593629 as a Windows colour value: blue 0xA1, green 0xA5, red 0x5D.
const QColor kLineColour(0x5D, 0xA5, 0xA1);

// The outer size the window keeps to where the screen allows it; the height holds the chart and
// kDefaultLogRows rows of the log (with its header and horizontal scroll bar) under the
// selection row, above the banner and the status bar.
constexpr int kDefaultWidth = 871;
constexpr int kDefaultHeight = 672;
// Room for the window manager's frame and a panel, which the available area may not leave out.
constexpr int kFrameAllowance = 60;

// The settings value that remembers whether the log shows payloads.
constexpr const char* kShowDataSetting = "showdata";

QString PlainNumber(int64_t value)
{
    return TRecentTrafficModel::GroupedNumber(value);
}

} // namespace

Tfmmainsniffer::Tfmmainsniffer(TCollectorEngine::TConfig config, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmmainsniffer"));
    setWindowTitle(QCoreApplication::translate("Tfmmainsniffer", "Orvane Pakweir Pro 封包流量監視(請勿關閉此程式)"));
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPixelSize(13);
    setFont(font);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(DefaultSize(screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768)));
    if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());

    config.KeepLog = true;
    config.ShowRecentTraffic = true;
    config.TranslatedMessages = true;
    engine_ = new TCollectorEngine(std::move(config), this);
    logModel_ = new TPacketLogModel(this);
    recentModel_ = new TRecentTrafficModel(this);
    BuildLayout();

    connect(engine_, &TCollectorEngine::MonitoringChanged, this, [this] { UpdateCaption(); });
    connect(engine_, &TCollectorEngine::ChartChanged, this, [this] { RedrawChart(); });
    connect(engine_, &TCollectorEngine::RecentTrafficChanged, this,
            [this] { recentModel_->SetRows(engine_->RecentTraffic()); });
    connect(engine_, &TCollectorEngine::StatusMessage, this, &Tfmmainsniffer::ShowStatus);
    connect(engine_, &TCollectorEngine::FlushWritten, this, [this](qulonglong rows) {
        flushLabel_->setText(QCoreApplication::translate("Tfmmainsniffer", "上次寫入 %1，共 %2 列")
                                 .arg(QString::fromStdString(TimeOfDayText(engine_->Now())), PlainNumber(int64_t(rows))));
    });
    connect(engine_, &TCollectorEngine::ShutDownProgress, this, &Tfmmainsniffer::OnShutDownProgress);
    connect(engine_, &TCollectorEngine::ShutDownFinished, this, &Tfmmainsniffer::OnShutDownFinished);

    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(100);
    connect(liveTimer_, &QTimer::timeout, this, &Tfmmainsniffer::RefreshLive);
    liveTimer_->start();
    lastRateTime_ = std::chrono::steady_clock::now();
}

Tfmmainsniffer::~Tfmmainsniffer() = default;

QSize Tfmmainsniffer::DefaultSize(const QRect& availableScreen)
{
    return QSize(std::min(kDefaultWidth, availableScreen.width()),
                 std::max(0, std::min(kDefaultHeight, availableScreen.height() - kFrameAllowance)));
}

void Tfmmainsniffer::BuildLayout()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(53);
    Panel1->setFrameShape(QFrame::StyledPanel);
    AdapterList = new QComboBox(Panel1);
    AdapterList->setObjectName(QStringLiteral("AdapterList"));
    AdapterList->setGeometry(8, 8, 505, 24);
    MonIpList = new QComboBox(Panel1);
    MonIpList->setObjectName(QStringLiteral("MonIpList"));
    MonIpList->setEditable(true);
    MonIpList->setInsertPolicy(QComboBox::NoInsert);
    MonIpList->setGeometry(516, 8, 149, 24);
    doMonitor = new QPushButton(QCoreApplication::translate("Tfmmainsniffer", "Start Monitor"), Panel1);
    doMonitor->setObjectName(QStringLiteral("doMonitor"));
    doMonitor->setGeometry(668, 4, 121, 25);
    connect(AdapterList, qOverload<int>(&QComboBox::activated), this, &Tfmmainsniffer::AdapterListClick);
    connect(doMonitor, &QPushButton::clicked, this, &Tfmmainsniffer::doMonitorClick);

    // The hidden options: never shown, their initial states decide what a start does.
    const auto option = [this](const char* name, const QString& caption, bool checked, bool enabled) {
        auto* box = new QCheckBox(caption, Panel1);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        box->setEnabled(enabled);
        box->setVisible(false);
        return box;
    };
    UseWinPCap = option("UseWinPCap", QCoreApplication::translate("Tfmmainsniffer", "Use WinPCap Driver"), true, false);
    IgnoreData = option("IgnoreData", QCoreApplication::translate("Tfmmainsniffer", "不記錄 Data"), false, true);
    FullData = option("FullData", QCoreApplication::translate("Tfmmainsniffer", "記錄 Full Data"), false, true);
    IgnoreNonIp = option("IgnoreNonIp", QCoreApplication::translate("Tfmmainsniffer", "忽略 Non-IP 封包"), true, true);
    Promiscuous = option("Promiscuous", QCoreApplication::translate("Tfmmainsniffer", "Promiscuous"), true, false);
    IgnoreLAN = option("IgnoreLAN", QCoreApplication::translate("Tfmmainsniffer", "不記錄Lan封包以Mask: "), false, true);
    IpMask = new QLineEdit(QStringLiteral("255.255.255.0"), Panel1);
    IpMask->setObjectName(QStringLiteral("IpMask"));
    IpMask->setVisible(false);
    column->addWidget(Panel1);

    Panel2 = new QFrame(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* middle = new QVBoxLayout(Panel2);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addStretch(0);
    middle->addWidget(BuildChart());

    tabs_ = new QTabWidget(Panel2);
    logList = new QTableView(tabs_);
    logList->setObjectName(QStringLiteral("logList"));
    logList->setModel(logModel_);
    logList->setSelectionBehavior(QAbstractItemView::SelectRows);
    logList->verticalHeader()->setVisible(false);
    logList->verticalHeader()->setDefaultSectionSize(17);
    logList->setWordWrap(false);
    for (int c = 0; c < TPacketLogModel::kColumnCount; ++c) logList->setColumnWidth(c, TPacketLogModel::ColumnWidth(c));
    tabs_->addTab(logList, QCoreApplication::translate("Tfmmainsniffer", "封包記錄"));
    // Beside the log's tab, as it acts on the log only.
    ShowData = new QCheckBox(QCoreApplication::translate("Tfmmainsniffer", "顯示封包內容"), tabs_);
    ShowData->setObjectName(QStringLiteral("ShowData"));
    ShowData->setToolTip(QCoreApplication::translate("Tfmmainsniffer", "封包內容可能含有網頁、郵件與密碼等私人資料"));
    ShowData->setChecked(false);
    connect(ShowData, &QCheckBox::clicked, this, &Tfmmainsniffer::ShowDataClick);
    tabs_->setCornerWidget(ShowData, Qt::TopRightCorner);
    recentList_ = new QTableView(tabs_);
    recentList_->setObjectName(QStringLiteral("inside_outip_Qry"));
    recentList_->setModel(recentModel_);
    recentList_->verticalHeader()->setVisible(false);
    recentList_->verticalHeader()->setDefaultSectionSize(17);
    // The address columns fit an IPv6 address (39 characters).
    const int recentWidths[] = {90, 280, 280, 50, 90, 110, 90};
    for (int c = 0; c < TRecentTrafficModel::kColumnCount; ++c) recentList_->setColumnWidth(c, recentWidths[c]);
    tabs_->addTab(recentList_, QCoreApplication::translate("Tfmmainsniffer", "最近一分鐘"));
    middle->addWidget(tabs_, 1);
    column->addWidget(Panel2, 1);

    Panel3 = new QFrame(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // One line: the log needs the height more than the maker's strip does.
    Panel3->setFixedHeight(24);
    Panel3->setStyleSheet(QStringLiteral("#Panel3 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                         "stop:0 #1f3b63, stop:1 #3f6fa8); }"));
    auto* strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(8, 0, 8, 0);
    auto* product = new QLabel(QStringLiteral("<span style='color:white'><b>Orvane Pakweir Pro</b> %1</span>")
                                   .arg(QCoreApplication::translate("Tfmmainsniffer", "封包流量監視 — 區域網路流量統計")),
                               Panel3);
    product->setObjectName(QStringLiteral("WebBrowser"));
    auto* link = new QLabel(QStringLiteral("<a style='color:#ffe680' href='https://www.orvane.com.tw/'>"
                                           "www.orvane.com.tw</a>"),
                            Panel3);
    link->setObjectName(QStringLiteral("makerLink"));
    link->setOpenExternalLinks(true);
    strip->addWidget(product, 1);
    strip->addWidget(link);
    column->addWidget(Panel3);
    setCentralWidget(central);

    rateLabel_ = new QLabel(this);
    flushLabel_ = new QLabel(QCoreApplication::translate("Tfmmainsniffer", "尚未寫入資料庫"), this);
    messageLabel_ = new QLabel(this);
    // Each field in a panel of its own, so that one never runs into the next.
    for (QLabel* field : {rateLabel_, flushLabel_, messageLabel_}) {
        field->setFrameShape(QFrame::StyledPanel);
        field->setFrameShadow(QFrame::Sunken);
    }
    // A long message gives way to the figures: it is cut (its tooltip holds it whole), they never are.
    messageLabel_->setMinimumWidth(40);
    rateLabel_->setObjectName(QStringLiteral("rateLabel"));
    flushLabel_->setObjectName(QStringLiteral("flushLabel"));
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    ShowRates(0, 0);
    statusBar()->addWidget(rateLabel_);
    statusBar()->addWidget(flushLabel_);
    statusBar()->addWidget(messageLabel_, 1);
    // Which database this collector writes: a file, or a PostgreSQL server shared with others.
    databaseLabel_ = new QLabel(this);
    databaseLabel_->setObjectName(QStringLiteral("databaseLabel"));
    statusBar()->addPermanentWidget(databaseLabel_);
}

QWidget* Tfmmainsniffer::BuildChart()
{
    chart_ = new QChart();
    chart_->setTitle(QCoreApplication::translate("Tfmmainsniffer", "即時流量"));
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    chart_->setBackgroundBrush(background);
    chart_->setBackgroundRoundness(10);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    chart_->setTitleFont(titleFont);

    series_ = new QLineSeries();
    series_->setObjectName(QStringLiteral("Series1"));
    QPen pen(kLineColour);
    pen.setWidth(2);
    series_->setPen(pen);
    series_->setPointsVisible(false);
    chart_->addSeries(series_);
    timeAxis_ = new QCategoryAxis();
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Each point is the bytes of one flush interval; the axis says so and reads in K, M and G.
    bytesAxis_ = new QCategoryAxis();
    bytesAxis_->setObjectName(QStringLiteral("VolumeAxis"));
    bytesAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    bytesAxis_->setTitleText(QCoreApplication::translate("Tfmmainsniffer", "位元組 / 61 秒"));
    QFont axisFont = font();
    axisFont.setPixelSize(11);
    timeAxis_->setLabelsFont(axisFont);
    bytesAxis_->setLabelsFont(axisFont);
    bytesAxis_->setTitleFont(axisFont);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(bytesAxis_, Qt::AlignLeft);
    series_->attachAxis(timeAxis_);
    series_->attachAxis(bytesAxis_);

    // The navy border is a frame around the chart view: a chart view sizes its chart to the whole
    // widget, so a border of its own would hide the chart's right and bottom edges.
    auto* border = new QFrame(Panel2);
    border->setObjectName(QStringLiteral("chartBorder"));
    border->setStyleSheet(QStringLiteral("#chartBorder { border: 6px solid navy; border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(border);
    layout->setContentsMargins(6, 6, 6, 6);
    DBChart1 = new QChartView(chart_, border);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setFrameShape(QFrame::NoFrame);
    DBChart1->setFixedHeight(220);
    DBChart1->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(DBChart1);
    return border;
}

void Tfmmainsniffer::FormCreate(bool autoStart)
{
    engine_->FormCreate(autoStart);
    databaseLabel_->setText(QString::fromStdString(engine_->DatabaseName()));
    FillLists();
    // One box for a database that cannot be used, naming the file and the cause, and one for a
    // remembered adapter that is not a number.
    if (!engine_->DatabaseProblem().empty())
        ShowError(QCoreApplication::translate("Tfmmainsniffer", "無法使用資料庫 %1\n原因：%2")
                      .arg(QString::fromStdString(engine_->DatabaseName()), QString::fromStdString(engine_->DatabaseProblem())));
    if (!engine_->RememberedAdapterProblem().isEmpty()) ShowError(engine_->RememberedAdapterProblem());
    if (autoStart) ShowCaptureProblem();
    ReadShowData();
    UpdateCaption();
    RedrawChart();
}

void Tfmmainsniffer::ReadShowData()
{
    bool show = false;
    try {
        show = engine_->Settings().ReadRegString(kShowDataSetting) == "1";
    } catch (const std::exception& error) {
        ShowStatus(QCoreApplication::translate("Tfmmainsniffer", "無法讀取「顯示封包內容」的設定：%1").arg(QString::fromUtf8(error.what())));
    }
    ShowData->setChecked(show);
    logModel_->SetShowPayloads(show);
}

void Tfmmainsniffer::ShowDataClick(bool checked)
{
    logModel_->SetShowPayloads(checked);
    try {
        engine_->Settings().WriteRegString(kShowDataSetting, checked ? "1" : "0");
    } catch (const std::exception& error) {
        // The log still follows the box; only the next start will not remember it.
        ShowStatus(QCoreApplication::translate("Tfmmainsniffer", "無法記住「顯示封包內容」：%1").arg(QString::fromUtf8(error.what())));
    }
}

void Tfmmainsniffer::FillLists()
{
    AdapterList->clear();
    for (const std::string& description : engine_->AdapterDescriptions())
        AdapterList->addItem(QString::fromStdString(description));
    AdapterList->setCurrentIndex(engine_->AdapterIndex());
    AdapterList->setEnabled(engine_->PacketApiLoaded() && AdapterList->count() > 0);
    MonIpList->clear();
    for (const std::string& address : engine_->MonIpList()) MonIpList->addItem(QString::fromStdString(address));
    MonIpList->setCurrentIndex(engine_->MonIpIndex());
}

void Tfmmainsniffer::AdapterListClick(int index)
{
    engine_->AdapterListClick(index);
    MonIpList->clear();
    for (const std::string& address : engine_->MonIpList()) MonIpList->addItem(QString::fromStdString(address));
    MonIpList->setCurrentIndex(engine_->MonIpIndex());
}

void Tfmmainsniffer::doMonitorClick()
{
    // Typed text that names no entry selects none.
    int selected = MonIpList->currentIndex();
    if (selected >= 0 && MonIpList->currentText() != MonIpList->itemText(selected)) selected = -1;
    engine_->SetMonIpIndex(selected);
    TMonitorOptions& options = engine_->Options;
    options.UseWinPCap = UseWinPCap->isChecked();
    options.IgnoreData = IgnoreData->isChecked();
    options.FullData = FullData->isChecked();
    options.IgnoreNonIp = IgnoreNonIp->isChecked();
    options.Promiscuous = Promiscuous->isChecked();
    options.IgnoreLAN = IgnoreLAN->isChecked();
    options.IpMask = IpMask->text().toStdString();
    try {
        engine_->doMonitorClick();
    } catch (const TEasyRegException& error) {
        ShowError(QString::fromUtf8(error.what()));
        return;
    }
    if (selected >= 0) ShowCaptureProblem();
    UpdateCaption();
}

void Tfmmainsniffer::ShowCaptureProblem()
{
    if (engine_->MonitoringActive() || engine_->MonitorError().empty()) return;
    const QString adapter = AdapterList->currentText();
    ShowError(QCoreApplication::translate("Tfmmainsniffer", "無法在網路卡 %1 上擷取封包\n原因：%2").arg(adapter, QString::fromStdString(engine_->MonitorError())));
}

void Tfmmainsniffer::ShowError(const QString& text)
{
    // Not modal for the event loop: the engine keeps running while the box is up.
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    ShowStatus(text);
}

void Tfmmainsniffer::ShowStatus(const QString& text)
{
    messageLabel_->setText(text);
    messageLabel_->setToolTip(text);
}

void Tfmmainsniffer::UpdateCaption()
{
    doMonitor->setText(engine_->MonitoringActive() ? QCoreApplication::translate("Tfmmainsniffer", "Stop Monitor")
                                                   : QCoreApplication::translate("Tfmmainsniffer", "Start Monitor"));
}

void Tfmmainsniffer::RedrawChart()
{
    const bool seconds = engine_->ChartShowsSeconds();
    const std::vector<TChartPoint>& points = seconds ? engine_->SecondPoints() : engine_->ChartPoints();
    // A flush removes the oldest point and adds one, a second adds one; the series follows with
    // exactly that, so that the chart is not rebuilt every time. Anything else (a press, the
    // first flush ending the per-second view) replaces it.
    const qsizetype shown = series_->count();
    const qsizetype wanted = static_cast<qsizetype>(points.size());
    const auto sameAt = [&](qsizetype seriesIndex, std::size_t pointIndex) {
        return series_->at(seriesIndex) == QPointF(points[pointIndex].X, static_cast<double>(points[pointIndex].Y));
    };
    const bool shifted = shown > 1 && shown == wanted && series_->at(1).x() == points.front().X &&
                         series_->at(shown - 1).x() + 1 == points.back().X;
    const bool appended = shown > 0 && shown + 1 == wanted && sameAt(0, 0) && sameAt(shown - 1, points.size() - 2);
    if (shifted) {
        series_->remove(0);
        series_->append(QPointF(points.back().X, static_cast<double>(points.back().Y)));
    } else if (appended) {
        series_->append(QPointF(points.back().X, static_cast<double>(points.back().Y)));
    } else {
        QList<QPointF> values;
        values.reserve(wanted);
        for (const TChartPoint& point : points) values.append(QPointF(point.X, static_cast<double>(point.Y)));
        series_->replace(values);
    }
    UpdateTimeAxis(points);
    int64_t highest = 0;
    for (const TChartPoint& point : points) highest = std::max(highest, point.Y);
    if (seconds) {
        // The whole interval from the start, filled second by second.
        timeAxis_->setStartValue(0);
        timeAxis_->setRange(0, TFlushTickCounter::kFlushAfter);
    } else if (!points.empty()) {
        timeAxis_->setStartValue(points.front().X);
        // A point of room after the last one, so that a label there is not cut by the edge.
        timeAxis_->setRange(points.front().X, std::max(points.back().X, points.front().X) + 1);
    }
    const QString volumeTitle = seconds ? QCoreApplication::translate("Tfmmainsniffer", "位元組 / 秒")
                                        : QCoreApplication::translate("Tfmmainsniffer", "位元組 / 61 秒");
    if (bytesAxis_->titleText() != volumeTitle) bytesAxis_->setTitleText(volumeTitle);
    const std::vector<int64_t> marks = VolumeAxisMarks(static_cast<int64_t>(static_cast<double>(highest) * 1.1));
    if (bytesAxis_->count() != static_cast<int>(marks.size()) || bytesAxis_->max() != static_cast<double>(marks.back())) {
        for (const QString& label : bytesAxis_->categoriesLabels()) bytesAxis_->remove(label);
        for (const int64_t mark : marks) bytesAxis_->append(FormatVolume(mark), static_cast<double>(mark));
        bytesAxis_->setStartValue(0);
        bytesAxis_->setRange(0, static_cast<double>(marks.back()));
    }
}

namespace {

// The time of day of a chart label ("hh:mm" or "hh:mm:ss") in seconds; nothing for another text.
std::optional<int> LabelSeconds(const QString& label)
{
    const QTime time = QTime::fromString(label, label.size() > 5 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
    if (!time.isValid()) return std::nullopt;
    return time.msecsSinceStartOfDay() / 1000;
}

} // namespace

// A label at the first point of each time that is a multiple of TimeLabelStep seconds: category
// labels must differ, and the step keeps neighbouring labels from running together (round
// times, so that the labels stay put as the points move). After a flush the labels usually
// differ from those shown by the oldest going and a new one coming; only those change then,
// each change of the axis costing a layout of the chart.
void Tfmmainsniffer::UpdateTimeAxis(const std::vector<TChartPoint>& points)
{
    const int step = TimeLabelStep();
    QList<std::pair<QString, double>> wanted;
    for (const TChartPoint& point : points) {
        const QString label = QString::fromStdString(point.Label);
        const std::optional<int> seconds = LabelSeconds(label);
        if (seconds && *seconds % step != 0) continue;
        const bool known = std::any_of(wanted.begin(), wanted.end(), [&label](const auto& w) { return w.first == label; });
        if (!known) wanted.append({label, point.X});
    }
    QList<std::pair<QString, double>> shown;
    for (const QString& label : timeAxis_->categoriesLabels()) shown.append({label, timeAxis_->endValue(label)});

    // The fewest leading labels to drop so that the rest begin what is wanted.
    qsizetype dropped = 0;
    while (dropped < shown.size() && !std::equal(shown.begin() + dropped, shown.end(), wanted.begin(),
                                                 wanted.begin() + std::min(wanted.size(), shown.size() - dropped)))
        ++dropped;
    for (qsizetype i = 0; i < dropped; ++i) timeAxis_->remove(shown[i].first);
    for (qsizetype i = shown.size() - dropped; i < wanted.size(); ++i) timeAxis_->append(wanted[i].first, wanted[i].second);
}

void Tfmmainsniffer::RefreshLive()
{
    engine_->DrainLog(logBatch_);
    logDropped_ += logBatch_.Dropped();
    logModel_->AddPackets(logBatch_, engine_->RunOptions().FullData);

    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - lastRateTime_).count();
    if (seconds < 1.0) return;
    const int64_t packets = engine_->TotSendPackets() + engine_->TotRecvPackets();
    const int64_t bytes = engine_->TotSendBytes() + engine_->TotRecvBytes();
    const auto perSecond = [seconds](int64_t delta) { return static_cast<int64_t>(static_cast<double>(std::max<int64_t>(delta, 0)) / seconds); };
    ShowRates(perSecond(packets - lastPackets_), perSecond(bytes - lastBytes_));
    lastPackets_ = packets;
    lastBytes_ = bytes;
    lastRateTime_ = now;
}

void Tfmmainsniffer::ShowRates(int64_t packetsPerSecond, int64_t bytesPerSecond)
{
    const auto waiting = static_cast<int64_t>(engine_->RowsWaiting());
    rateLabel_->setText(QCoreApplication::translate("Tfmmainsniffer", "每秒 %1 個封包、%2 位元組，核心丟棄 %3，錯誤訊框 %4，待寫入 %5 列")
                            .arg(PlainNumber(packetsPerSecond), PlainNumber(bytesPerSecond),
                                 PlainNumber(static_cast<int64_t>(engine_->KernelDrops())), PlainNumber(engine_->MalformedFrames()),
                                 PlainNumber(waiting)));
}

void Tfmmainsniffer::closeEvent(QCloseEvent* event)
{
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_ != nullptr) return;   // already waiting for the writer
    closing_ = new QProgressDialog(QCoreApplication::translate("Tfmmainsniffer", "正在將最後的流量寫入資料庫…"), QString(), 0, 0, this);
    closing_->setObjectName(QStringLiteral("closingProgress"));
    closing_->setWindowTitle(windowTitle());
    closing_->setMinimumDuration(300);
    closing_->setCancelButton(nullptr);
    liveTimer_->stop();
    UpdateCaption();
    engine_->BeginShutDown(kWritePatience);
}

void Tfmmainsniffer::OnShutDownProgress(qulonglong rowsWaiting, const QString& lastError)
{
    if (closing_ == nullptr) return;
    QString text = QCoreApplication::translate("Tfmmainsniffer", "正在將 %1 列流量寫入資料庫…").arg(PlainNumber(int64_t(rowsWaiting)));
    if (!lastError.isEmpty()) text += QStringLiteral("\n") + lastError;
    closing_->setLabelText(text);
}

void Tfmmainsniffer::OnShutDownFinished(qulonglong rowsNotWritten)
{
    if (rowsNotWritten > 0)
        ShowStatus(QCoreApplication::translate("Tfmmainsniffer", "%1 列流量無法寫入資料庫").arg(PlainNumber(int64_t(rowsNotWritten))));
    closeAllowed_ = true;
    if (closing_ != nullptr) closing_->hide();
    QTimer::singleShot(0, this, &QWidget::close);
}

int Tfmmainsniffer::TimeLabelStep() const
{
    // A label needs its width and a little room; the per-second view spreads one interval's
    // seconds over the width, the intervals' view its points (a minute apart, nearly always).
    const bool seconds = engine_->ChartShowsSeconds();
    const double width = chart_->plotArea().width() > 0 ? chart_->plotArea().width() : DBChart1->width() - 80.0;
    const std::size_t points = seconds ? std::size_t{TFlushTickCounter::kFlushAfter} : engine_->ChartPoints().size();
    const double perPoint = width / static_cast<double>(std::max<std::size_t>(1, points));
    const QString widest = seconds ? QStringLiteral("00:00:00") : QStringLiteral("00:00");
    const double needed = QFontMetrics(timeAxis_->labelsFont()).horizontalAdvance(widest) + 10.0;
    static constexpr int kSecondSteps[] = {1, 2, 5, 10, 15, 20, 30};
    static constexpr int kMinuteSteps[] = {60, 120, 300, 600, 900, 1800};
    const int perPointSeconds = seconds ? 1 : 60;
    for (const int step : seconds ? std::span<const int>(kSecondSteps) : std::span<const int>(kMinuteSteps))
        if (step / perPointSeconds * perPoint >= needed) return step;
    return seconds ? 60 : 3600;
}

void Tfmmainsniffer::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (timeAxis_ != nullptr && engine_ != nullptr) UpdateTimeAxis(engine_->ChartPoints());
}
