// Parsing of the trafcap command line.
#include "collector/command_line.h"

#include <QCoreApplication>
#include <QString>

#include <charconv>
#include <optional>

namespace {

using Mode = TCollectorOptions::Mode;

// Options that take a value, and where the value goes.
std::string* ValueTarget(const std::string& option, TCollectorOptions& options)
{
    // Maps each option that takes a value to the field that receives the next argument; nullptr
    // for anything else, which sends the caller on to the remaining checks.
    if (option == "--interface") return &options.InterfaceName;
    if (option == "--read") return &options.CapturePath;
    if (option == "--db") return &options.DatabasePath;
    if (option == "--prefixes") return &options.PrefixesPath;
    if (option == "--settings") return &options.SettingsFolder;
    return nullptr;
}

// Options that choose the run mode; --read also chooses one (Replay), but the caller handles it
// because it takes a value as well.
std::optional<Mode> ExclusiveMode(const std::string& option)
{
    if (option == "--headless") return Mode::Headless;
    if (option == "--build-summaries") return Mode::BuildSummaries;
    if (option == "--list-interfaces") return Mode::ListInterfaces;
    if (option == "--help" || option == "-h") return Mode::Help;
    if (option == "--version") return Mode::Version;
    return std::nullopt;
}

// A whole number from least to 1,000,000,000.
bool ParseCount(const std::string& text, int64_t least, int64_t& count)
{
    // At most ten digits are accepted, so the running value stays below 10,000,000,000 and cannot
    // overflow int64_t. Signs, blanks and separators are refused by the digit check.
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // The range check runs only after all digits are read; for example, "1000000001" passes the
    // length test but fails here, and "0" fails when least is 1. On failure, count keeps its
    // previous value.
    if (value < least || value > 1'000'000'000) return false;
    count = value;
    return true;
}

// A message of the command line in the interface's language.
std::string Text(const char* text, const std::string& argument = {})
{
    // The translation context "CommandLine" matches the QT_TRANSLATE_NOOP markers below. The
    // argument is substituted only when the translated text has %1, so messages without it ignore
    // the argument.
    QString translated = QCoreApplication::translate("CommandLine", text);
    if (translated.contains(QLatin1String("%1"))) translated = translated.arg(QString::fromStdString(argument));
    return translated.toStdString();
}

TCommandLine Failure(std::string error)
{
    // A failed parse keeps Ok false and leaves Options at their defaults.
    TCommandLine result;
    result.Error = std::move(error);
    return result;
}

} // namespace

TCommandLine ParseCollectorArguments(const std::vector<std::string>& arguments)
{
    TCommandLine result;
    TCollectorOptions& options = result.Options;
    std::optional<Mode> mode;
    bool lookupsGiven = false;
    bool liveOptionGiven = false;
    bool appendGiven = false;
    bool summaryStepGiven = false;
    bool ipv4OnlyGiven = false;
    // The first pass makes --help or -h win over everything else: "--bogus --help" prints the
    // usage instead of reporting the unknown argument.
    for (const std::string& argument : arguments) {
        if (ExclusiveMode(argument) == Mode::Help) {   // --help wins wherever it stands
            options.RunMode = Mode::Help;
            result.Ok = true;
            return result;
        }
    }

    // The second pass does the real parsing, with one argument (or an option and its value) per
    // step.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::optional<Mode> requested = ExclusiveMode(argument);
        // --read is both a mode and a value option: it is marked as Replay here, and ValueTarget
        // below stores its path.
        if (argument == "--read") requested = Mode::Replay;
        if (requested) {
            // Repeating the same mode is accepted, but two different modes fail; for example,
            // "--read a.pcap --headless" fails on --headless.
            if (mode && *mode != *requested) return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "%1 cannot be combined with the other mode given"), argument));
            mode = requested;
        }
        if (std::string* target = ValueTarget(argument, options)) {
            // Only a missing or empty next argument fails here. Any other next argument, even one
            // starting with "--", is taken as the value.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "%1 needs a value"), argument));
            *target = arguments[++i];
            // Among the value options, only --interface counts as a live-capture option for the
            // check after the loop.
            if (argument == "--interface") liveOptionGiven = true;
            continue;
        }
        // --tick-ms is accepted in every mode. When it is the last argument, it gets an empty
        // value and fails.
        if (argument == "--tick-ms") {
            const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
            int milliseconds = 0;
            // from_chars must consume the whole text: "10ms" stops at 'm' and fails, while "-5"
            // parses but fails the range 1 to 1000.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || milliseconds < 1 ||
                milliseconds > 1000)
                return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--tick-ms needs a whole number of milliseconds from 1 to 1000")));
            options.TickMilliseconds = milliseconds;
            continue;
        }
        // Mode options have nothing more to read; skipping them here keeps them out of the
        // unknown-argument branch.
        if (requested) continue;
        if (argument == "--raw-socket") {
            options.RawSocket = true;
            liveOptionGiven = true;
        } else if (argument == "--key-budget") {
            if (i + 1 >= arguments.size() || !ParseCount(arguments[i + 1], 0, options.KeyBudget))
                return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--key-budget needs a whole number of records from 0 (no limit) to 1000000000")));
            ++i;
        } else if (argument == "--summary-step") {
            if (i + 1 >= arguments.size() || !ParseCount(arguments[i + 1], 1, options.SummaryStepRows))
                return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--summary-step needs a whole number of rows from 1 to 1000000000")));
            ++i;
            summaryStepGiven = true;
            // The local flag feeds the mode check after the loop; the option field tells the
            // summary builder to use this step size throughout.
            options.SummaryStepGiven = true;
        } else if (argument == "--ipv4-only") {
            options.Ipv4Only = true;
            ipv4OnlyGiven = true;
        } else if (argument == "--append") {
            options.Append = true;
            appendGiven = true;
        } else if (argument == "--lookups" || argument == "--no-lookups") {
            // When both --lookups and --no-lookups are given, the last one wins.
            options.Lookups = argument == "--lookups";
            lookupsGiven = true;
        } else {
            return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "unknown argument: %1"), argument));
        }
    }

    // Mode checks run after the loop, so argument order does not matter: "--interface eth0 --read
    // x.pcap" fails here just as the reverse order does.
    options.RunMode = mode.value_or(Mode::Window);
    if (liveOptionGiven && options.RunMode != Mode::Headless && options.RunMode != Mode::Window)
        return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--interface and --raw-socket apply to live capture only")));
    if (appendGiven && options.RunMode != Mode::Replay) return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--append applies to --read only")));
    if (summaryStepGiven && options.RunMode != Mode::BuildSummaries)
        return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--summary-step applies to --build-summaries only")));
    // --ipv4-only is allowed only in Window, Headless and Replay, the modes that count traffic.
    if (ipv4OnlyGiven && options.RunMode != Mode::Window && options.RunMode != Mode::Headless &&
        options.RunMode != Mode::Replay)
        return Failure(Text(QT_TRANSLATE_NOOP("CommandLine", "--ipv4-only applies to capture and --read only")));
    // Replay turns lookups off by default. Either --lookups or --no-lookups counts as given, so
    // --no-lookups keeps them off too.
    if (options.RunMode == Mode::Replay && !lookupsGiven) options.Lookups = false;
    result.Ok = true;
    return result;
}

std::optional<bool> ParseIpv6Setting(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string lower(text);
    // Only ASCII letters are lowered, which is enough for the words compared below.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Text left empty after trimming (for example "  ") counts as on, the same as an unset
    // setting.
    if (lower.empty() || lower == "1" || lower == "on" || lower == "yes" || lower == "true") return true;
    if (lower == "0" || lower == "off" || lower == "no" || lower == "false") return false;
    // Any other text, such as "2" or "enabled", gives no answer and leaves the decision to the
    // caller.
    return std::nullopt;
}

std::string CollectorUsage()
{
    // The whole usage text is one translatable string in the "CommandLine" context, so a
    // translation replaces it as a whole.
    return QCoreApplication::translate("CommandLine",
           "Usage:\n"
           "  trafcap [--ipv4-only] [--db FILE] [--prefixes FILE] [--settings DIR]\n"
           "      the collector window\n"
           "  trafcap --headless [--interface NAME] [--raw-socket] [--no-lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]\n"
           "      collect without a window until SIGINT or SIGTERM\n"
           "  trafcap --read CAPTURE [--append] [--lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]\n"
           "      replay a capture file (pcap or pcapng) on its own clock, then exit\n"
           "  trafcap --build-summaries [--db FILE] [--settings DIR]\n"
           "      bring the daily summaries of an existing database up to date, then exit\n"
           "      (the collector also keeps them up to date by itself while it runs)\n"
           "  trafcap --list-interfaces | --help | --version\n"
           "One collector (window, --headless, --read) per database file: a second one is refused.\n"
           "Several collectors may write to one PostgreSQL database at once.\n"
           "Exit status: 0 done; 1 a file, interface, privilege or database problem (one line on stderr), or\n"
           "headless collection that ended with traffic rows not written (its last line counts them); 2 a usage\n"
           "error; 130 or 143 a replay or a summaries' build stopped by SIGINT or SIGTERM.\n"
           "\n"
           "Options:\n"
           "  --db FILE|URI     traffic database: an SQLite file, or a PostgreSQL URI\n"
           "                    postgresql://user@host:port/dbname?sslmode=... or connection string\n"
           "                    \"host=... dbname=...\" (password from ~/.pgpass, PGPASSFILE or a service\n"
           "                    file: one with a password or sslpassword is refused); default: the\n"
           "                    settings' dburl, else apppath + ovethpacket.sqlite\n"
           "  --prefixes FILE   local network prefixes (default: apppath + kestromip.txt);\n"
           "                    --headless and --read refuse to run without it\n"
           "  --settings DIR    folder of the settings files, instead of /etc/xdg\n"
           "  --interface NAME  adapter to capture on (default: the remembered one, else the first)\n"
           "  --raw-socket      capture through a packet socket instead of libpcap (on an interface\n"
           "                    without IPv4, through its IPv6 address)\n"
           "  --append          replay into a database that already holds rows of the capture's dates\n"
           "                    (refused without it: the capture was most likely replayed before)\n"
           "  --lookups         name hosts by reverse lookup during a replay (off by default)\n"
           "  --no-lookups      no reverse lookups during live capture (hosts stay unnamed)\n"
           "  --key-budget N    records held before an early flush, live and in a replay (default 250000;\n"
           "                    0: no limit)\n"
           "  --ipv4-only       count IPv4 traffic only, as the setting ipv6=0 does (IPv6 is counted by default)\n"
           "  --lang en|zh_TW   language of the window and its messages (default: the user's interface\n"
           "                    languages; Chinese when none is English)\n"
           "\n"
           "For testing:\n"
           "  --tick-ms N       the flush tick in milliseconds instead of 1000 (a flush every 61 ticks)\n"
           "  --summary-step N  rows --build-summaries adds per transaction (default 20000)\n")
        .toStdString();
}
