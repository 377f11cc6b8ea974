// The collector window: adapter and address choice, start/stop, live chart, log and status.
#pragma once

#include "collector/collector_engine.h"

#include <QMainWindow>

#include <chrono>
#include <memory>

class QCheckBox;
class QComboBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableView;
class QTabWidget;
class QTimer;
class TPacketLogModel;
class TRecentTrafficModel;

class QChart;
class QChartView;
class QLineSeries;
class QCategoryAxis;

// The window arranges controls over the engine and calls it; everything it shows comes from
// the engine (log lines, chart points, recent rows, counters, messages).
class Tfmmainsniffer : public QMainWindow {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kWritePatience{60'000};

    explicit Tfmmainsniffer(TCollectorEngine::TConfig config, QWidget* parent = nullptr);
    ~Tfmmainsniffer() override;

    // The creation steps, with the remembered adapter's automatic start when autoStart is set.
    void FormCreate(bool autoStart = true);

    TCollectorEngine& Engine() { return *engine_; }
    TPacketLogModel& LogModel() { return *logModel_; }
    TRecentTrafficModel& RecentModel() { return *recentModel_; }
    QLineSeries& Series() { return *series_; }
    QChart& Chart() { return *chart_; }
    // Seconds between two time labels of the live chart: the fewest (whole minutes for the
    // intervals, round seconds for the per-second view) that keep neighbouring labels apart at
    // the chart's width.
    int TimeLabelStep() const;

    // The size the window opens with on a screen of that available area: the rows of the log it
    // promises below (kDefaultLogRows at 1024x768), as far as the screen allows.
    static constexpr int kDefaultLogRows = 15;
    static QSize DefaultSize(const QRect& availableScreen);

    // Takes the waiting log lines and refreshes the status bar (the 100 ms timer's work).
    void RefreshLive();

public slots:
    void AdapterListClick(int index);
    void doMonitorClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The time labels follow the chart's width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildChart();
    void FillLists();
    void ShowError(const QString& text);
    // A box naming the adapter and why capturing on it did not start, when it did not.
    void ShowCaptureProblem();
    void UpdateCaption();
    void RedrawChart();
    void UpdateTimeAxis(const std::vector<TChartPoint>& points);
    void OnShutDownProgress(qulonglong rowsWaiting, const QString& lastError);
    void OnShutDownFinished(qulonglong rowsNotWritten);
    void ShowStatus(const QString& text);
    void ShowRates(int64_t packetsPerSecond, int64_t bytesPerSecond);
    // The payload box: remembered in the settings as showdata ("1" shown, else hidden).
    void ReadShowData();
    void ShowDataClick(bool checked);

    TCollectorEngine* engine_ = nullptr;   // child of this window
    QFrame* Panel1 = nullptr;
    QComboBox* AdapterList = nullptr;
    QComboBox* MonIpList = nullptr;
    QPushButton* doMonitor = nullptr;
    QCheckBox* UseWinPCap = nullptr;
    QCheckBox* IgnoreData = nullptr;
    QCheckBox* FullData = nullptr;
    QCheckBox* IgnoreNonIp = nullptr;
    QCheckBox* Promiscuous = nullptr;
    QCheckBox* IgnoreLAN = nullptr;
    QLineEdit* IpMask = nullptr;
    QFrame* Panel2 = nullptr;
    QChartView* DBChart1 = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* series_ = nullptr;
    QCategoryAxis* timeAxis_ = nullptr;
    QCategoryAxis* bytesAxis_ = nullptr;   // volumes at round marks, in K, M and G
    QTabWidget* tabs_ = nullptr;
    QTableView* logList = nullptr;
    QCheckBox* ShowData = nullptr;   // payloads in the log, hidden until checked
    QTableView* recentList_ = nullptr;
    QFrame* Panel3 = nullptr;
    TPacketLogModel* logModel_ = nullptr;
    TRecentTrafficModel* recentModel_ = nullptr;
    QTimer* liveTimer_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QLabel* flushLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* databaseLabel_ = nullptr;
    QProgressDialog* closing_ = nullptr;
    bool closeAllowed_ = false;
    int64_t lastPackets_ = 0;
    int64_t lastBytes_ = 0;
    std::chrono::steady_clock::time_point lastRateTime_;
    uint64_t logDropped_ = 0;
    TPacketLogBatch logBatch_;   // handed back and forth with the engine's queue
};
