// Command-line export of the statistics views: arguments, the view registry, CSV and JSON output.
#include "viewer/export/export_view.h"

#include "viewer/query/traffic_dates.h"

#include "capture/file_descriptor.h"
#include "capture/ip_address.h"
#include "storage/database_name.h"
#include "storage/traffic_store.h"
#include "viewer/query/safe_cells.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace {

// One entry of the option table: the spelling of an option that takes a value, and the view flag
// or flags that allow it.
struct TOptionName {
    const char* Name;
    unsigned Flag;   // 0: every view takes it
};

// Every option that takes a value; ParseExportRequest refuses any other argument except --export.
// --from carries both kExportDates and kExportDay, so range views and one-day views both accept
// it. --to carries only kExportDates, so a one-day view refuses it. --format, --out and --db have
// flag 0 and are accepted for every view.
constexpr TOptionName kValueOptions[] = {
    {"--from", kExportDates | kExportDay}, {"--to", kExportDates}, {"--mode", kExportMode}, {"--top", kExportTop},
    {"--user", kExportUser},  {"--hour", kExportHour}, {"--page", kExportPage}, {"--format", 0},
    {"--out", 0},             {"--db", 0},
};

std::string Text(const QString& value)
{
    return value.toStdString();
}

// Both tests must pass: the pattern fixes the width at 4/2/2 digits (which ParseExportRequest
// relies on to compare dates as text), and the QDate parse with kDateFormat must give a valid
// date.
bool ValidDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
    return form.match(text).hasMatch() && QDate::fromString(text, kDateFormat).isValid();
}

// A positive whole number of plain digits that fits a signed 32-bit integer.
std::optional<int> PositiveWhole(const QString& text)
{
    // At most ten digits keeps toLongLong within range, so the bounds test below sees the true
    // value: "9999999999" passes the pattern but is refused by the range, and "0" or "00" fail
    // value < 1.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const qlonglong value = text.toLongLong();
    // Example: "2147483647" is accepted; "2147483648" is refused; "+5", "-1" and " 5" never reach
    // here because the pattern has digits only.
    if (value < 1 || value > 2147483647) return std::nullopt;
    return static_cast<int>(value);
}

// The text is split at its first comma: the address before it, the hardware address after it. A
// second comma ends up in the hardware part, where the dash-separated pattern rejects it. The
// hardware address is returned upper-cased, so "aa-bb-cc-dd-ee-ff" and "AA-BB-CC-DD-EE-FF" look
// for the same rows.
std::optional<std::pair<QString, QString>> ParseUser(const QString& text)
{
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}$"));
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const QString ip = text.left(comma);
    const QString hardware = text.mid(comma + 1);
    if (!mac.match(hardware).hasMatch()) return std::nullopt;
    // An IPv6 address is looked for in its stored form, as RFC 5952 writes it.
    if (ip.contains(QLatin1Char(':'))) {
        // An IPv6 address is parsed and written back out, so different spellings of one address
        // give the same text.
        const std::optional<TIpv6Address> address = TextToIpv6(ip.toStdString());
        if (!address) return std::nullopt;
        return std::make_pair(QString::fromStdString(Ipv6ToText(*address)), hardware.toUpper());
    }
    // Exactly four groups of one to three digits, so "1.2.3" and "1.2.3.4.5" fail here before the
    // range and zero checks.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch octets = dotted.match(ip);
    if (!octets.hasMatch()) return std::nullopt;
    // The stored form has no leading zeros: "192.168.001.010" would match no row of the file.
    for (int i = 1; i <= 4; ++i)
        if (octets.captured(i).toInt() > 255 || (octets.captured(i).size() > 1 && octets.captured(i).startsWith(QLatin1Char('0'))))
            return std::nullopt;
    // An IPv4 address that passes those checks is already in its stored form, so it is returned as
    // typed.
    return std::make_pair(ip, hardware.toUpper());
}

// Exact name match, first hit wins; null when nothing matches, including the empty name left when
// --export was never given.
const TExportView* FindView(std::span<const TExportView> views, const QString& name)
{
    for (const TExportView& view : views)
        if (view.Name == name) return &view;
    return nullptr;
}

// The view names joined by ", ", for the messages that list what --export accepts.
QString ViewNames(std::span<const TExportView> views)
{
    QStringList names;
    for (const TExportView& view : views) names << view.Name;
    return names.join(QStringLiteral(", "));
}

// Only the views with a MakeReport, listed when pdf or xlsx is asked of a view without one.
QString ReportViewNames(std::span<const TExportView> views)
{
    QStringList names;
    for (const TExportView& view : views)
        if (view.MakeReport) names << view.Name;
    return names.join(QStringLiteral(", "));
}

// A parse result with no request and one line of error.
TExportParse Refuse(std::string error)
{
    return {std::nullopt, std::move(error)};
}

// A refusal in the interface's language: the text, marked for translation, with %1, %2... filled.
template <class... TValues>
TExportParse Refuse(const char* text, const TValues&... values)
{
    return Refuse(QCoreApplication::translate("CommandLine", text).arg(values...).toStdString());
}

// A field is quoted only when it holds a comma, a quote, CR or LF; quotes inside are doubled, so
// a"b becomes "a""b" and plain text passes unchanged.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}


std::string JsonString(const QString& value)
{
    std::string out = "\"";
    for (const unsigned char c : value.toStdString()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + '"';
}

// Integer and double values are written bare, a null value as null, and anything else as a quoted
// string of its text.
std::string JsonValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return value.toString().toStdString();
    case QMetaType::Double:
        // The shortest text that reads back as the same number, as the CSV writes it: a
        // percentage rounded to 33.33 stays 33.33, not 33.329999999999998.
        return value.toString().toStdString();
    default:
        return value.isNull() ? "null" : JsonString(value.toString());
    }
}

}

namespace {

namespace fs = std::filesystem;

// The path a name stands for once every link in it is followed, also when its last part does not
// exist yet (or is a link to a file that does not): the real folder and the last name.
fs::path ResolvedPath(fs::path path)
{
    // The error_code overloads keep the filesystem calls from throwing. The count of 40 stops a
    // loop of links. A relative link target is taken from the link's own folder.
    std::error_code error;
    path = fs::absolute(path, error);
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++links) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    // Only the folder is canonicalised, so a last part that does not exist yet still resolves. If
    // that fails, the unresolved folder is used.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    return (error ? path.parent_path() : folder) / path.filename();
}

// Compares device and inode, so two spellings of one file, or two hard links to it, match. It is
// false whenever either path cannot be stat'ed, for example when the output file does not exist
// yet.
bool SameFile(const fs::path& a, const fs::path& b)
{
    struct stat first{}, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The mode a new file gets from open(2): 0666 less the process's umask, read without changing it.
mode_t NewFileMode()
{
    // Reads the octal Umask line of /proc/self/status; a umask of 022 gives 0666 & ~022 = 0644.
    // When the file or the line is missing, 0644 is used.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

} // namespace

// Every check is skipped for a PostgreSQL database. The database is tried both fully resolved and
// merely made absolute, each with five suffixes. Path equality catches a target that does not
// exist yet, and SameFile catches hard links and other spellings of an existing file.
std::string ExportTargetProblem(const std::string& out, const std::string& database)
{
    // A database on a server has no files beside it here.
    if (IsPostgresDatabase(database)) return {};
    const fs::path target = ResolvedPath(out);
    std::error_code ignored;
    for (const fs::path& base : {ResolvedPath(database), fs::absolute(database, ignored)}) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"}) {
            const fs::path companion = base.string() + suffix;
            if (target == companion || SameFile(out, companion))
                return "--out " + out + " is " +
                       (suffix[0] == '\0' ? "the database" : "the database's " + std::string(suffix + 1) + " file") + " (" +
                       companion.string() + "); an export never writes there";
        }
    }
    return {};
}

bool WriteFileInPlace(const std::string& path, std::string_view bytes, std::string& error)
{
    // Through a link the file it names is replaced, and the link stays.
    const fs::path target = ResolvedPath(path);
    struct stat existing{};
    // An existing target keeps its permission bits. A new one gets what open would have given,
    // because fchmod below replaces the owner-only mode mkostemp creates with.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    // The temporary sits in the target's own folder, so the final rename stays within one file
    // system.
    std::string temporary = target.string() + ".tmp-XXXXXX";
    TFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        error = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    bool written = ::fchmod(file.Get(), mode) == 0;
    // Repeats until every byte is out: a short write advances rest, an EINTR retries, and any
    // other failure or a count of 0 stops the loop as a failure.
    for (std::string_view rest = bytes; written && !rest.empty();) {
        const ssize_t count = ::write(file.Get(), rest.data(), rest.size());
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(count));
    }
    // The bytes are forced to disk before the rename makes them the target.
    written = written && ::fsync(file.Get()) == 0;
    if (!written) error = std::strerror(errno);
    // A close failure counts only when nothing failed before, so the first error is the one
    // reported.
    if (!file.Close() && written) {
        written = false;
        error = std::strerror(errno);
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = std::strerror(errno);
    }
    // On any failure the temporary is removed and the target is left as it was.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

// Two passes: the first collects each option with its value and refuses unknown, valueless or
// repeated options. The second checks them against the chosen view and fills a TExportRequest
// whose defaults stand for anything not given.
TExportParse ParseExportRequest(const QStringList& arguments, std::span<const TExportView> views)
{
    std::map<QString, QString> given;
    QString viewName;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // --export may appear anywhere; if it is given twice, the later name is used.
        if (argument == QLatin1String("--export")) {
            if (i + 1 >= arguments.size()) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--export needs a view name: %1"), ViewNames(views));
            viewName = arguments[++i];
            continue;
        }
        const auto option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const TOptionName& known) { return argument == QLatin1String(known.Name); });
        if (option == std::end(kValueOptions)) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "unknown argument %1"), argument);
        if (i + 1 >= arguments.size()) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "%1 needs a value"), argument);
        if (given.count(argument) != 0) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "%1 is given twice"), argument);
        given[argument] = arguments[++i];
    }

    // Options are only checked against a view once the view is known, after the whole list has
    // been read.
    const TExportView* view = FindView(views, viewName);
    if (view == nullptr) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "unknown view \"%1\"; the views are: %2"), viewName, ViewNames(views));
    for (const auto& [name, value] : given) {
        // This search always finds an entry, because every key in given came from kValueOptions.
        const auto option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const TOptionName& known) { return name == QLatin1String(known.Name); });
        // A flag-0 option passes for any view; a flagged option needs at least one of its bits in
        // the view's Options.
        if (option->Flag != 0 && (view->Options & option->Flag) == 0)
            return Refuse(QT_TRANSLATE_NOOP("CommandLine", "the view %1 takes no %2"), view->Name, name);
    }
    const auto value = [&](const char* name) -> std::optional<QString> {
        const auto found = given.find(QLatin1String(name));
        return found == given.end() ? std::nullopt : std::optional<QString>(found->second);
    };

    TExportRequest request;
    request.View = view->Name;
    // For a one-day view, --to was already refused above, so To becomes From. Example: --from
    // 2024/03/01 alone gives From = To = 2024/03/01.
    if (view->Options & (kExportDates | kExportDay)) {
        if (!value("--from")) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "the view %1 needs --from yyyy/mm/dd"), view->Name);
        request.From = *value("--from");
        request.To = value("--to").value_or(request.From);
        for (const QString& date : {request.From, request.To})
            if (!ValidDate(date)) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "\"%1\" is not a date of the form yyyy/mm/dd"), date);
        // The fixed-width form orders as text.
        if (request.To < request.From)
            return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--to %1 is before --from %2"), request.To, request.From);
    }
    // Reached only for views with kExportMode, since the check above refuses --mode elsewhere;
    // without it Mode stays Send.
    if (const auto mode = value("--mode")) {
        const std::optional<TTrafficMode> named = TrafficModeOf(*mode);
        if (!named) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--mode is send or rec, not \"%1\""), *mode);
        request.Mode = *named;
    }
    if (const auto top = value("--top")) {
        const std::optional<int> count = PositiveWhole(*top);
        if (!count) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--top needs a positive whole number, not \"%1\""), *top);
        request.Top = *count;
    }
    if (view->Options & kExportUser) {
        const auto user = value("--user");
        if (!user) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "the view %1 needs --user IP,MAC"), view->Name);
        const auto parsed = ParseUser(*user);
        if (!parsed) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--user needs an IPv4 or IPv6 address and a hardware address (192.168.1.10,00-11-22-33-44-55), not \"%1\""), *user);
        request.UserIp = parsed->first;
        request.UserMac = parsed->second;
    }
    if (view->Options & kExportHour) {
        // Exactly two digits: "07" gives Hour 7, while "7" and "24" are refused.
        static const QRegularExpression hour(QStringLiteral("^([01][0-9]|2[0-3])$"));
        const auto text = value("--hour");
        if (!text) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "the view %1 needs --hour HH"), view->Name);
        if (!hour.match(*text).hasMatch()) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--hour is two digits from 00 to 23, not \"%1\""), *text);
        request.Hour = text->toInt();
    }
    if (const auto page = value("--page")) {
        const std::optional<int> number = PositiveWhole(*page);
        if (!number) return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--page needs a positive whole number, not \"%1\""), *page);
        request.Page = *number;
    }
    if (const auto format = value("--format")) {
        // pdf and xlsx are the report formats, and only a view with a MakeReport may ask for them;
        // csv and json work for every view.
        const bool report = *format == QLatin1String("xlsx") || *format == QLatin1String("pdf");
        if (*format != QLatin1String("csv") && *format != QLatin1String("json") && !report)
            return Refuse(QT_TRANSLATE_NOOP("CommandLine", "--format is csv, json, xlsx or pdf, not \"%1\""), *format);
        if (report && !view->MakeReport)
            return Refuse(QT_TRANSLATE_NOOP("CommandLine", "the view %1 has no printed report; --format %2 is for the views %3"), view->Name, *format,
                          ReportViewNames(views));
        request.Format = *format;
    }
    // An empty Out means standard output, and --db replaces the default database name.
    request.Out = value("--out").value_or(QString());
    request.Database = value("--db").value_or(request.Database);
    return {request, {}};
}

void WriteCsv(const TStatisticsTable& table, std::ostream& out)
{
    const auto& columns = table.Columns();
    // The header row holds the column titles, each passed through SafeCsvText before quoting; rows
    // end in CRLF, and a table with no rows gives just the header.
    for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << CsvField(SafeCsvText(Text(columns[c].Title)));
    out << "\r\n";
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            out << (c ? "," : "") << CsvField(CsvCellText(table.Value(row, columns[c].Field)));
        out << "\r\n";
    }
}

// Keys are the columns' Field names, not their titles. Each row is an object on its own line, and
// an empty table gives "[]" followed by a newline.
void WriteJson(const TStatisticsTable& table, std::ostream& out)
{
    const auto& columns = table.Columns();
    out << "[";
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        out << (row ? ",\n " : "\n ") << "{";
        for (std::size_t c = 0; c < columns.size(); ++c)
            out << (c ? ", " : "") << JsonString(columns[c].Field) << ": " << JsonValue(table.Value(row, columns[c].Field));
        out << "}";
    }
    out << (table.RowCount() ? "\n]\n" : "]\n");
}

// Checks run before any work: the arguments, then the --out target, both before the database is
// opened. A usage problem returns 2, and a query, report or write problem returns 1.
int RunExport(const QStringList& arguments, std::span<const TExportView> views, std::ostream& out, std::ostream& errors,
              const TReportExporter& reports)
{
    const TExportParse parse = ParseExportRequest(arguments, views);
    if (!parse.Request) {
        errors << "trafview: " << parse.Error << std::endl;
        return kExportUsage;
    }
    const TExportRequest& request = *parse.Request;
    if (!request.Out.isEmpty()) {
        // Only a named --out can collide with the database; standard output never does.
        if (const std::string refusal = ExportTargetProblem(Text(request.Out), Text(request.Database)); !refusal.empty()) {
            errors << "trafview: " << refusal << std::endl;
            return kExportUsage;
        }
    }
    // The parse succeeded with the same views, so this lookup finds the view.
    const TExportView* view = FindView(views, request.View);
    TTrafficStore database(Text(request.Database), TStoreOptions{TStoreMode::Viewer});
    const TStatisticsResult result = view->MakeQuery(request)->Run(database);
    if (!result.Ok) {
        errors << "trafview: " << result.Error << std::endl;
        return kExportFailed;
    }
    std::ostringstream text;
    if (request.Format == QLatin1String("json")) {
        WriteJson(result.Table, text);
    } else if (request.Format == QLatin1String("csv")) {
        WriteCsv(result.Table, text);
    } else {
        QByteArray bytes;
        QString error = QStringLiteral("this program cannot write reports");
        // With no exporter, the preset message is reported; otherwise the exporter fills error
        // with its own reason.
        if (!reports || !reports(view->MakeReport(request), result.Table, request.Format, bytes, error)) {
            errors << "trafview: " << Text(error) << std::endl;
            return kExportFailed;
        }
        text.write(bytes.constData(), bytes.size());
    }
    if (request.Out.isEmpty()) {
        // The status reflects the stream's state after the flush, so a failed write to standard
        // output returns 1.
        out << text.str() << std::flush;
        return out ? kExportDone : kExportFailed;
    }
    // The file is replaced as a whole, so a failure here leaves the old file.
    if (std::string error; !WriteFileInPlace(Text(request.Out), text.str(), error)) {
        errors << "trafview: cannot write " << Text(request.Out) << ": " << error << std::endl;
        return kExportFailed;
    }
    return kExportDone;
}

// Looks only at the first --format and the argument after it, without parsing the rest, so
// "--format pdf" is seen even in a command line the parser would later refuse.
bool ExportWantsReport(const QStringList& arguments)
{
    const qsizetype format = arguments.indexOf(QLatin1String("--format"));
    if (format < 0 || format + 1 >= arguments.size()) return false;
    const QString& value = arguments[format + 1];
    return value == QLatin1String("pdf") || value == QLatin1String("xlsx");
}

std::string HelpText(std::span<const TExportView> views)
{
    // The fixed part is translated as one text; the view lines below are built from each view's
    // flags.
    std::string text = QCoreApplication::translate(
                           "CommandLine",
                           "Usage:\n"
                           "  trafview [--db FILE]                 the viewer window (default file: ./ovethpacket.sqlite)\n"
                           "                                       FILE may be a PostgreSQL URI: postgresql://user@host/dbname\n"
                           "  trafview --export VIEW [options]     write a view's rows to standard output or --out FILE\n"
                           "  trafview --help\n"
                           "\n"
                           "Export options:\n"
                           "  --from yyyy/mm/dd  --to yyyy/mm/dd (default: --from)  --mode send|rec (default send)\n"
                           "  --top N (positive, default 10)  --user IP,MAC  --hour HH  --page P\n"
                           "  --format csv|json|pdf|xlsx (default csv; pdf and xlsx: report views)  --out FILE  --db FILE\n"
                           "Exit status: 0 done, 1 a database or output problem, 2 a bad argument.\n"
                           "\n"
                           "Language (windows, CSV column titles, reports and messages):\n"
                           "  --lang en|zh_TW  (default: the user's interface languages; Chinese when none is English)\n"
                           "\n"
                           "Views:\n")
                           .toStdString();
    // Square brackets mark the options a view lets the user leave out.
    for (const TExportView& view : views) {
        std::string options;
        if (view.Options & kExportDates) options += " --from [--to]";
        if (view.Options & kExportDay) options += " --from";
        if (view.Options & kExportMode) options += " [--mode]";
        if (view.Options & kExportTop) options += " [--top]";
        if (view.Options & kExportUser) options += " --user";
        if (view.Options & kExportHour) options += " --hour";
        if (view.Options & kExportPage) options += " [--page]";
        std::string line = "  " + Text(view.Name) + options;
        // Short lines are padded to 44 columns so summaries line up; a longer line keeps just the
        // one space added next.
        if (line.size() < 44) line.resize(44, ' ');
        text += line + " " + Text(view.Summary) + "\n";
    }
    return text;
}
