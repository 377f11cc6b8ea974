// Command-line export of the statistics views: arguments, the view registry, CSV and JSON output.
#pragma once

#include "viewer/report/report_layout.h"
#include "viewer/query/statistics_query.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What a view reads from the command line, as flags.
enum TExportOption : unsigned {
    kExportDates = 1u << 0,   // --from (required) and --to (defaults to --from)
    kExportMode = 1u << 1,    // --mode send|rec (default send)
    kExportTop = 1u << 2,     // --top N (default 10)
    kExportUser = 1u << 3,    // --user IP,MAC (required)
    kExportHour = 1u << 4,    // --hour HH (required)
    kExportPage = 1u << 5,    // --page P (default 1)
    kExportDay = 1u << 6,     // --from (required) alone: one day, no --to
};

// A checked export command line. Dates are "yyyy/mm/dd", the form ov_traffic stores.
struct TExportRequest {
    QString View;
    QString From;
    QString To;
    TTrafficMode Mode = TTrafficMode::Send;
    int Top = 10;
    QString UserIp;
    QString UserMac;
    int Hour = 0;
    int Page = 1;
    QString Format = QStringLiteral("csv");
    QString Out;       // empty: standard output
    QString Database = QStringLiteral("ovethpacket.sqlite");
};

// One exportable view: its name on the command line, a line for --help, the options it takes,
// and the query class the window of that view runs, built from the request.
struct TExportView {
    QString Name;
    QString Summary;
    unsigned Options = 0;
    std::function<std::unique_ptr<TStatisticsQuery>(const TExportRequest&)> MakeQuery;
    // Views with a printed report: its layout, for --format pdf (the pages) and xlsx (its rows).
    std::function<TReportLayout(const TExportRequest&)> MakeReport = {};
};

// Renders a report of the rows in a format ("pdf" or "xlsx") into bytes; false with a reason
// when it cannot. The report renderer provides it; the export core only needs its result.
using TReportExporter = std::function<bool(const TReportLayout& layout, const TStatisticsTable& table,
                                           const QString& format, QByteArray& bytes, QString& error)>;

struct TExportParse {
    std::optional<TExportRequest> Request;
    std::string Error;   // one line when Request is empty
};

// Checks the arguments that follow the program name (starting with --export VIEW).
TExportParse ParseExportRequest(const QStringList& arguments, std::span<const TExportView> views);

// RFC 4180: UTF-8, CRLF line ends, a header row of column titles, a field quoted when it holds a
// comma, a quote or a line break, quotes doubled.
void WriteCsv(const TStatisticsTable& table, std::ostream& out);
// An array of objects keyed by field name, raw values: numbers as numbers.
void WriteJson(const TStatisticsTable& table, std::ostream& out);

// Why --out must not be written: it names the database, its -wal, -shm or -journal, or the
// collector's lock file, or is a link (symbolic or hard) to one of them. Empty when it may.
std::string ExportTargetProblem(const std::string& out, const std::string& database);
// Writes bytes to a file beside path and renames it into place, so that a failed export leaves
// the old file (or none), never half a file; through a symbolic link the linked file is replaced.
bool WriteFileInPlace(const std::string& path, std::string_view bytes, std::string& error);

// Exit statuses of the export.
constexpr int kExportDone = 0;
constexpr int kExportFailed = 1;     // the database or the output file
constexpr int kExportUsage = 2;      // a bad argument

// Runs an export command line; problems go to errors as one line.
// pdf and xlsx need the report exporter; without one those formats fail with a message.
int RunExport(const QStringList& arguments, std::span<const TExportView> views, std::ostream& out, std::ostream& errors,
              const TReportExporter& reports = {});

// True when the arguments ask for one of the printed-report formats (pdf, xlsx), which paint
// with fonts and so need a QGuiApplication.
bool ExportWantsReport(const QStringList& arguments);

// The text of trafview --help, with the views and the options each takes.
std::string HelpText(std::span<const TExportView> views);
