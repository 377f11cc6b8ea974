// Responsiveness of the viewer's window thread while the user windows query the whole month: the
// lateness of a 10 ms timer during each query and drill-down, and how long closing takes mid-query.
#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/user/user_windows.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kTickMs = 10.0;
constexpr double kStallLimitMs = 50.0;

// Confirms every question (closing a window asks first).
class TYesToAll final : public TMessagePresenter {
public:
    int Present(const QString&, const QString&, TMsgKind kind) override { return kind == mkConfirm ? kIdYes : kIdOk; }
};

double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// The 10 ms probe on the window thread: each tick's lateness and the thread's own CPU time since
// the tick before (a tick can come late on a loaded machine because the thread was not
// scheduled, not because it was busy), into whatever phase is being measured.
class TProbe {
public:
    TProbe()
    {
        clock_.start();
        previous_ = clock_.nsecsElapsed();
        previousCpu_ = bench::ThreadCpuSeconds();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(kTickMs));
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = bench::ThreadCpuSeconds();
            lateness_.push_back(std::max(0.0, static_cast<double>(now - previous_) / 1e6 - kTickMs));
            busy_.push_back((cpu - previousCpu_) * 1e3);
            previous_ = now;
            previousCpu_ = cpu;
        });
        timer_.start();
    }
    // Starts a phase: the figures gathered so far are dropped.
    void Restart()
    {
        lateness_.clear();
        busy_.clear();
    }
    const std::vector<double>& Lateness() const { return lateness_; }
    const std::vector<double>& Busy() const { return busy_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 previous_ = 0;
    double previousCpu_ = 0.0;
    std::vector<double> lateness_;
    std::vector<double> busy_;
};

// Runs the event loop (as the program does) until no window waits for rows.
void WaitForRows(const Tfmmain& main)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!main.QueriesRunning()) loop.quit();
    });
    poll.start();
    loop.exec();
}

// Lets the event loop run for a moment (the window settles, the probe ticks).
void Idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TPhase {
    std::string Name;
    std::vector<double> Seconds;    // from the request to the rows shown, per run
    std::vector<double> Lateness;   // every tick of every run
    std::vector<double> Busy;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::optional<monthdb::TBenchArguments> arguments = monthdb::BenchArguments("window_query_bench", argc, argv, 3);
    if (!arguments) return 0;
    const QDate first = QDate::fromString(QString::fromStdString(arguments->Options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QDate last = first.addDays(arguments->Options.Days - 1);

    TYesToAll yes;
    const TScopedMessagePresenter presenter(yes);
    Tfmmain main(arguments->Path);
    main.resize(1200, 900);
    main.show();
    auto* users = new Tfminsideinuser(main);
    main.AddChild(users);
    WaitForRows(main);
    users->ed_startdate->setDate(first);
    users->ed_enddate->setDate(last);
    if (!main.ProblemLine().isEmpty()) {
        std::printf("window_query_bench: %s\n", main.ProblemLine().toStdString().c_str());
        return 1;
    }

    TProbe probe;
    std::vector<TPhase> phases;
    const auto measure = [&](const std::string& name, const std::function<void()>& request) {
        TPhase* phase = nullptr;
        for (TPhase& known : phases)
            if (known.Name == name) phase = &known;
        if (phase == nullptr) phase = &phases.emplace_back(TPhase{name, {}, {}, {}});
        Idle(50);
        probe.Restart();
        QElapsedTimer wall;
        wall.start();
        request();
        WaitForRows(main);
        phase->Seconds.push_back(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        Idle(30);   // the ticks right after the rows arrived, when the grid and the pie are drawn
        phase->Lateness.insert(phase->Lateness.end(), probe.Lateness().begin(), probe.Lateness().end());
        phase->Busy.insert(phase->Busy.end(), probe.Busy().begin(), probe.Busy().end());
    };

    for (int run = 0; run < arguments->Runs; ++run) {
        measure("users of the month, sent", [&] {
            users->rb_send->setChecked(true);
            users->ToolButton6Click();
        });
        // The heaviest sender's drill-downs over the whole month.
        users->Grid().setCurrentIndex(users->Model().index(0, 0));
        measure("destination drill-down, sent", [&] { users->ToolButton1Click(); });
        Tfminsideuserdest* dest = users->DestWindow();
        if (dest != nullptr) {
            measure("destination drill-down, received", [&] { dest->rb_recClick(); });
            measure("destination drill-down, next page", [&] {
                dest->Cb_count->setCurrentIndex(std::min(1, dest->Cb_count->count() - 1));
                dest->Cb_countClick();
            });
        }
        measure("service drill-down, sent", [&] { users->ToolButton4Click(); });
        measure("users of the month, received, superseding sent", [&] {
            users->rb_send->setChecked(true);
            users->ToolButton6Click();
            users->rb_rec->setChecked(true);
            users->ToolButton6Click();
        });
    }

    std::printf("%-48s %9s %30s %16s %s\n", "phase (month range)", "rows in", "10 ms timer lateness", "thread CPU/tick",
                "  stalls over 50 ms");
    std::printf("%-48s %9s %10s %9s %9s %16s %s\n", "", "median s", "median ms", "99% ms", "worst ms", "worst ms",
                "  (thread CPU in them)");
    double worst = 0.0;
    double worstBusyInStall = 0.0;
    for (const TPhase& phase : phases) {
        const double phaseWorst = phase.Lateness.empty() ? 0.0 : *std::max_element(phase.Lateness.begin(), phase.Lateness.end());
        worst = std::max(worst, phaseWorst);
        // A stall in which the window thread itself ran little is the machine's (the thread was
        // not scheduled), not the window's.
        int stalls = 0;
        double busyInStalls = 0.0;
        for (std::size_t i = 0; i < phase.Lateness.size(); ++i) {
            if (phase.Lateness[i] <= kStallLimitMs) continue;
            ++stalls;
            busyInStalls = std::max(busyInStalls, phase.Busy[i]);
        }
        worstBusyInStall = std::max(worstBusyInStall, busyInStalls);
        std::printf("%-48s %9.2f %10.2f %9.2f %9.2f %16.2f   %d (max %.1f ms)\n", phase.Name.c_str(),
                    Percentile(phase.Seconds, 0.5), Percentile(phase.Lateness, 0.5), Percentile(phase.Lateness, 0.99),
                    phaseWorst, phase.Busy.empty() ? 0.0 : *std::max_element(phase.Busy.begin(), phase.Busy.end()),
                    stalls, busyInStalls);
    }

    // Closing the interval window (and its drill-downs) while its month query runs.
    users->rb_send->setChecked(true);
    users->ToolButton6Click();
    Idle(20);
    const bool running = main.QueriesRunning();
    QElapsedTimer closing;
    closing.start();
    users->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double closeMs = static_cast<double>(closing.nsecsElapsed()) / 1e6;
    std::printf("closing the users window %s its month query: %.1f ms\n", running ? "during" : "after", closeMs);
    std::printf("worst lateness %.1f ms: %s (target: no stall over %.0f ms; the window thread's own CPU in the "
                "stalls at most %.1f ms; load average %s)\n",
                worst, worst <= kStallLimitMs ? "met" : "NOT met", kStallLimitMs, worstBusyInStall, bench::LoadAverage().c_str());
    return worst <= kStallLimitMs ? 0 : 1;
}
