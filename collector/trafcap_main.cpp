// trafcap: the collector's entry: headless collection, capture-file replay, the summaries' build and interface listing.
#include "capture/naming.h"
#include "capture/pcap_api.h"
#include "collector/collector_engine.h"
#include "collector/collector_window.h"
#include "collector/command_line.h"
#include "collector/local_addresses.h"
#include "collector/replay.h"
#include "collector/stop_signals.h"
#include "collector/summary_catch_up.h"
#include "storage/database_name.h"
#include "storage/traffic_store.h"
#include "common/qt_translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <optional>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
constexpr std::chrono::milliseconds kWritePatience{60'000};

void Say(const std::string& line)
{
    std::cerr << "trafcap: " << line << std::endl;
}

// Whether this process may open packet sockets (root usually holds the capability).
bool HasCaptureCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_NET_RAW / 32].effective & (1u << (CAP_NET_RAW % 32))) != 0;
}

// apppath, read without creating or writing the settings file (a replay changes nothing there).
// Nothing when the file exists but cannot be read: the reason was said.
std::optional<std::string> AppPath(const TCollectorOptions& options)
{
    try {
        return TEasyReg(options.SettingsFolder).ReadExistingRegString("apppath");
    } catch (const std::exception& error) {
        Say(error.what());
        return std::nullopt;
    }
}

// Whether IPv6 is counted: not with --ipv4-only, else as the setting ipv6 says. A replay cannot be
// taken back, so a value that is neither on nor off ends it (nothing when it is said why).
std::optional<bool> Ipv6Setting(const TCollectorOptions& options)
{
    if (options.Ipv4Only) return false;
    try {
        const std::string text = TEasyReg(options.SettingsFolder).ReadExistingRegString("ipv6");
        const std::optional<bool> on = ParseIpv6Setting(text);
        if (!on) Say("the setting ipv6 \"" + text + "\" is refused: it must be 1 or 0 (on or off)");
        return on;
    } catch (const std::exception& error) {
        Say(error.what());
        return std::nullopt;
    }
}

// The settings file exists but cannot be read: running on would quietly put the database in the
// working directory. Says why and returns true.
bool SettingsUnreadable(const TCollectorOptions& options)
{
    try {
        const std::optional<std::string> problem = TEasyReg(options.SettingsFolder).KeyFileProblem();
        if (problem) Say(*problem);
        return problem.has_value();
    } catch (const std::exception& error) {
        Say(std::string("settings: ") + error.what());
        return true;
    }
}

// The first IPv4 address of an interface; for one without IPv4 its first IPv6 address (one
// that leaves the link before a link-local one); empty text when it has none.
std::string InterfaceAddress(const std::string& name)
{
    for (const auto& addresses : {LocalIpv4Addresses(), LocalIpv6Addresses()})
        for (const TLocalAddress& address : addresses)
            if (address.Interface == name) return address.Address;
    return {};
}

int ListInterfaces()
{
    if (!LoadPacketApi()) {
        Say("cannot list interfaces: " + PacketApiLoadErrorText());
        return EXIT_FAILURE;
    }
    std::vector<std::string> names, descriptions;
    std::string error;
    ListAdapters(&names, &descriptions, error);
    if (!error.empty()) {
        Say("cannot list interfaces: " + error);
        return EXIT_FAILURE;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        IPAddrArray addresses{}, masks{}, broadcasts{};
        const int32_t count = ReadAdapterAddresses(names[i], addresses, masks, broadcasts, error);
        std::cout << i << "\t" << names[i];
        for (int32_t a = 0; a < count; ++a) std::cout << "\t" << IpToText(addresses[static_cast<std::size_t>(a)]);
        if (descriptions[i] != names[i]) std::cout << "\t(" << descriptions[i] << ")";
        std::cout << "\n";
    }
    return EXIT_SUCCESS;
}

int Replay(const TCollectorOptions& options)
{
    const std::optional<std::string> appPath = AppPath(options);
    if (!appPath) return EXIT_FAILURE;
    const std::string prefixesPath = options.PrefixesPath.empty() ? *appPath + "kestromip.txt" : options.PrefixesPath;
    TLocalPrefixList prefixes;
    switch (prefixes.Load(prefixesPath)) {
    case TLocalPrefixList::TFileState::Read:
        break;
    case TLocalPrefixList::TFileState::Missing:
        // Without it every row would be stored as "in", and a replay cannot be taken back.
        Say("the local prefix file " + prefixesPath + " does not exist");
        return EXIT_FAILURE;
    case TLocalPrefixList::TFileState::Unreadable:
        Say("cannot read the local prefix file " + prefixesPath);
        return EXIT_FAILURE;
    }

    TReplayOptions replay;
    const std::optional<bool> ipv6 = Ipv6Setting(options);
    if (!ipv6) return EXIT_FAILURE;
    replay.DecodeIpv6 = *ipv6;
    replay.CapturePath = options.CapturePath;
    replay.DatabasePath = options.DatabasePath.empty() ? *appPath + TTrafficStore::kDefaultFileName : options.DatabasePath;
    replay.Lookups = options.Lookups;
    replay.Resolver = ResolverFor(options);
    replay.WritePatience = kWritePatience;
    replay.Append = options.Append;
    replay.KeyBudget = options.KeyBudget;
    replay.Log = Say;
    replay.StopRequested = [] { return StopSignalReceived() != 0; };
    const TReplaySummary summary = RunReplay(replay, prefixes);
    const int stopSignal = StopSignalReceived();
    if (summary.Opened) {
        std::cout << "Read " << summary.PacketsRead << " packets, wrote " << summary.RowsWritten << " records in "
                  << summary.Flushes << " flushes";
        if (summary.MalformedFrames > 0) std::cout << ", " << summary.MalformedFrames << " malformed frames refused";
        if (summary.RowsNotWritten > 0) std::cout << ", " << summary.RowsNotWritten << " records not written";
        if (summary.Interrupted) std::cout << " (interrupted by " << StopSignalName(stopSignal) << ")";
        if (prefixes.ListsNoNetwork()) std::cout << "; the local prefix file " << prefixesPath << " lists no network, so every record is \"in\"";
        std::cout << std::endl;
    }
    if (!summary.Ok) {
        Say(summary.Error);
        return EXIT_FAILURE;
    }
    // As a program ended by the signal would report it, after the last flush was written.
    if (summary.Interrupted) return 128 + stopSignal;
    return EXIT_SUCCESS;
}

// Waits up to `pause`, or less when a stop signal comes.
void PauseUnlessStopped(std::chrono::milliseconds pause)
{
    pollfd stop{StopSignalDescriptor(), POLLIN, 0};
    poll(&stop, 1, static_cast<int>(pause.count()));
}

// Rows of the next step of --build-summaries. Each step writes the groups of its rows once, so a
// group that spans several steps is written several times: long steps build fastest. They stay
// around a second or two, so that a collector's flush waiting for the write lock (five seconds
// at most) is let in between two of them.
constexpr int64_t kFirstBuildStepRows = 100'000;

int64_t NextStepRows(int64_t rows, std::chrono::steady_clock::duration took)
{
    constexpr int64_t kMostRows = 2'000'000;
    if (took < std::chrono::milliseconds(1000)) return std::min(rows * 2, kMostRows);
    if (took > std::chrono::milliseconds(2500)) return std::max<int64_t>(rows / 2, kDefaultSummaryStepRows);
    return rows;
}

// --build-summaries: the daily summaries of an existing file brought up to date in the
// foreground, step by step. Each step is one transaction, so an interruption (a signal between
// steps, or a kill during one) leaves summaries that the next run, or the collector, goes on from.
int BuildSummaries(const TCollectorOptions& options)
{
    using Clock = std::chrono::steady_clock;
    // A collector writing to the same file gets the write lock between two steps: its flush
    // retries about every 100 ms while it waits.
    constexpr std::chrono::milliseconds kPauseBetweenSteps{100};
    const std::optional<std::string> appPath = AppPath(options);
    if (!appPath) return EXIT_FAILURE;
    const std::string path = options.DatabasePath.empty() ? *appPath + TTrafficStore::kDefaultFileName : options.DatabasePath;
    // Opening a missing file would only create an empty database to summarize.
    std::error_code ignored;
    if (!IsPostgresDatabase(path) && std::filesystem::status(path, ignored).type() == std::filesystem::file_type::not_found) {
        Say("Traffic database not found: " + PrintableDatabaseName(path));
        return EXIT_FAILURE;
    }
    TStoreOptions databaseOptions;
    databaseOptions.BusyTimeout = std::chrono::seconds(30);   // a collector's flush is over well before
    databaseOptions.CacheKibibytes = 256 * 1024;
    TTrafficStore database(path, databaseOptions);
    if (const TStoreResult opened = database.Open(); !opened.Ok) {
        Say(opened.Error);
        return EXIT_FAILURE;
    }

    // On a terminal one line follows the build; otherwise (a log, a pipe) a line now and then.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    bool progressShown = false;
    const auto endProgressLine = [&] {
        if (progressShown) std::cerr << "\r\x1b[K" << std::flush;
        progressShown = false;
    };
    TSummaryCatchUp catchUp;
    int64_t stepRows = options.SummaryStepGiven ? options.SummaryStepRows : kFirstBuildStepRows;
    int64_t rows = 0;
    const auto started = Clock::now();
    // Summaries that held sums before this run are checked day by day against ov_traffic once
    // every row is summed, rather than trusted: a change made with their triggers off is found.
    const TSummaryStatus before = database.SummaryStatus();
    bool check = before.Present && before.Valid && before.Covered > 0;
    bool complete = false;
    bool failed = false;
    const auto sumEverything = [&] {
        while (true) {
            const auto stepStarted = Clock::now();
            const TSummaryProgress progress = database.AddToSummaries(stepRows, !options.SummaryStepGiven);
            if (!options.SummaryStepGiven) stepRows = NextStepRows(stepRows, Clock::now() - stepStarted);
            if (!progress.Ok) {
                endProgressLine();
                Say(progress.Error + " (" + database.Name() + ")");
                failed = true;
                return;
            }
            rows += progress.RowsAdded;
            complete = progress.Complete();
            check = check && !progress.Rebuilt;   // built again from nothing: nothing kept to check
            // The last line below says how it ended; on a terminal the progress line says how far it is.
            const TSummaryLines lines = catchUp.Step(progress, Clock::now());
            for (const TNotice& line : lines.Notices) {
                endProgressLine();
                Say(line.English());
            }
            if (!terminal && !lines.Progress.Empty()) Say(lines.Progress.English());
            if (terminal && !complete) {
                std::cerr << "\rtrafcap: summaries built up to " << SummaryProgressText(progress) << "\x1b[K" << std::flush;
                progressShown = true;
            }
            if (complete || StopSignalReceived() != 0) return;
            PauseUnlessStopped(kPauseBetweenSteps);
            if (StopSignalReceived() != 0) return;
        }
    };
    sumEverything();
    if (failed) return EXIT_FAILURE;
    if (complete && check) {
        int64_t days = 0, differed = 0;
        for (TSummaryProgress verified = database.VerifySummaryDayAfter({}); ; verified = database.VerifySummaryDayAfter(verified.DayVerified)) {
            if (!verified.Ok) {
                endProgressLine();
                Say(verified.Error + " (" + database.Name() + ")");
                return EXIT_FAILURE;
            }
            if (verified.DayVerified.empty()) break;
            ++days;
            differed += verified.DayDiffered ? 1 : 0;
            if (terminal) {
                std::cerr << "\rtrafcap: summaries checked up to " << verified.DayVerified << "\x1b[K" << std::flush;
                progressShown = true;
            }
            if (StopSignalReceived() != 0) {
                complete = false;
                break;
            }
        }
        endProgressLine();
        if (complete) {
            Say("Checked the summaries of " + std::to_string(days) + " days against ov_traffic: " +
                (differed == 0 ? std::string("every one held its rows")
                               : std::to_string(differed) + " differed and " + (differed == 1 ? "is" : "are") + " summed again"));
            if (differed > 0) sumEverything();
            if (failed) return EXIT_FAILURE;
        }
    }
    endProgressLine();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    std::cout << "Summarized " << rows << " rows of " << database.Name() << " in " << elapsed << " s";
    const int stopSignal = StopSignalReceived();
    if (!complete) {
        std::cout << " (interrupted by " << StopSignalName(stopSignal) << "; run again to go on)" << std::endl;
        return 128 + stopSignal;
    }
    std::cout << std::endl;
    return EXIT_SUCCESS;
}

// Picks the adapter (or, for the raw socket, the address) to capture on; an error text when
// there is none.
std::string ChooseCapture(TCollectorEngine& engine, const TCollectorOptions& options)
{
    // Without the capture library the engine captures through the raw socket by itself; it has
    // said so already.
    if (options.RawSocket || !engine.PacketApiLoaded()) {
        engine.Options.UseWinPCap = false;
        if (options.InterfaceName.empty()) return engine.MonIpList().empty() ? "no local IPv4 address to capture on" : "";
        const std::string address = InterfaceAddress(options.InterfaceName);
        if (address.empty()) return "interface " + options.InterfaceName + " does not exist or has no IP address";
        engine.SelectMonIp(address);
        return "";
    }
    const auto& names = engine.AdapterNames();
    if (names.empty()) return "no network interface to capture on";
    int index = engine.AdapterIndex() >= 0 ? engine.AdapterIndex() : 0;
    if (!options.InterfaceName.empty()) {
        const auto found = std::find(names.begin(), names.end(), options.InterfaceName);
        if (found == names.end()) return "unknown interface " + options.InterfaceName + " (see --list-interfaces)";
        index = static_cast<int>(found - names.begin());
    }
    engine.AdapterListClick(index);
    return "";
}

int Headless(QCoreApplication& application, const TCollectorOptions& options)
{
    // Checked first: without it nothing else matters, and nothing is created on disk.
    if (!HasCaptureCapability()) {
        Say("capture needs root or the CAP_NET_RAW capability");
        return EXIT_FAILURE;
    }
    if (SettingsUnreadable(options)) return EXIT_FAILURE;

    TCollectorEngine::TConfig config = EngineConfig(options);
    config.RequirePrefixFile = true;
    TCollectorEngine engine(config);
    QObject::connect(&engine, &TCollectorEngine::StatusMessage, [](const QString& text) { Say(text.toStdString()); });
    uint64_t dropsLogged = 0;
    QObject::connect(&engine, &TCollectorEngine::FlushWritten,
                     [&engine, &dropsLogged, &options](qulonglong rows, qulonglong packets, bool early) {
                         const uint64_t drops = engine.KernelDrops();
                         Say("flush written: " + std::to_string(rows) + " rows, " + std::to_string(packets) +
                             " packets, " + std::to_string(drops - std::min(drops, dropsLogged)) +
                             " dropped by the kernel since the last flush, " +
                             std::to_string(engine.MalformedFrames()) + " malformed frames refused since the start" +
                             (early ? " (early: " + std::to_string(options.KeyBudget) + " keys reached)" : ""));
                         dropsLogged = drops;
                     });

    engine.FormCreate(false);
    if (!engine.PrefixesRead()) return EXIT_FAILURE;     // the reason was said already
    if (!engine.DatabaseOpened()) return EXIT_FAILURE;   // likewise
    if (const std::string problem = ChooseCapture(engine, options); !problem.empty()) {
        Say(problem);
        return EXIT_FAILURE;
    }
    try {
        engine.doMonitorClick();
    } catch (const std::exception& error) {
        Say(std::string("cannot store the chosen adapter in the settings: ") + error.what() +
            " (give a writable folder with --settings)");
        return EXIT_FAILURE;
    }
    if (!engine.MonitoringActive()) {
        Say("cannot start capture: " + engine.MonitorError());
        return EXIT_FAILURE;
    }
    const std::string on = !engine.RunOptions().UseWinPCap ? engine.MonIpList()[static_cast<std::size_t>(engine.MonIpIndex())]
                                             : engine.AdapterNames()[static_cast<std::size_t>(engine.AdapterIndex())];
    Say("capturing on " + on + ", writing to " + engine.DatabaseName());

    QSocketNotifier stopRequest(StopSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    application.exec();

    Say("stopping");
    const TRowsLost lost = engine.ShutDown(kWritePatience);
    if (lost.Total() > 0) {
        Say(DescribeLoss(lost, engine.Writer().LastError()));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// Our texts and Qt's dialogs in the chosen language.
void Speak(QCoreApplication& application, const QString& language)
{
    if (!InstallInterfaceLanguage(application, language, InstalledTranslations(QStringLiteral("trafcap"))))
        Say("the translation traf_" + language.toStdString() + ".qm is not installed; texts stay in Chinese");
}

// The collector window, until it is closed (or SIGINT/SIGTERM closes it the same way).
int Window(int argc, char** argv, const TCollectorOptions& options, const QString& language)
{
    const bool offscreen = qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen");
    if (!offscreen && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        Say("no display to open the window on; run with --headless to collect without one");
        return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane Pakweir Pro 封包流量監視"));
    Speak(application, language);
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    Tfmmainsniffer window(EngineConfig(options));
    window.show();
    window.FormCreate(true);
    QSocketNotifier stopRequest(StopSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &window, &QWidget::close);
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // --lang chooses the language of the window and the messages wherever it stands; without it
    // the user's interface languages choose.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const TLanguageOption languageOption = TakeLanguageOption(arguments);
    if (!languageOption.Language && !languageOption.Error.isEmpty()) {
        Say(languageOption.Error.toStdString());
        std::cerr << "Try 'trafcap --help'." << std::endl;
        return kUsageError;
    }
    const QString language = languageOption.Language.value_or(SystemInterfaceLanguage());
    const TCommandLine line = ParseCollectorArguments(arguments);
    if (!line.Ok) {
        Say(line.Error);
        std::cerr << "Try 'trafcap --help'." << std::endl;
        return kUsageError;
    }
    const TCollectorOptions& options = line.Options;
    using Mode = TCollectorOptions::Mode;
    switch (options.RunMode) {
    case Mode::Help:
        std::cout << CollectorUsage();
        return EXIT_SUCCESS;
    case Mode::Version:
        std::cout << "trafcap 1.0" << std::endl;
        return EXIT_SUCCESS;
    case Mode::ListInterfaces:
        return ListInterfaces();
    case Mode::Window:
    case Mode::Replay:
    case Mode::Headless:
    case Mode::BuildSummaries:
        break;
    }

    if (std::string error; !InstallStopSignals(error)) {
        Say(error);
        return EXIT_FAILURE;
    }

    if (options.RunMode == Mode::Window) return Window(argc, argv, options, language);
    QCoreApplication application(argc, argv);
    Speak(application, language);
    if (options.RunMode == Mode::BuildSummaries) return BuildSummaries(options);
    return options.RunMode == Mode::Replay ? Replay(options) : Headless(application, options);
}
