// The command line's report formats: a report's pages as PDF or its rows as XLSX, in memory.
#include "viewer/report/report_export.h"

#include "viewer/report/banded_report.h"

#include <QFile>
#include <QTemporaryDir>

bool ExportReport(const TReportLayout& layout, const TStatisticsTable& table, const QString& format, QByteArray& bytes,
                  QString& error)
{
    const TBandedReport report(layout, table);
    if (format == QLatin1String("pdf")) {
        bytes = report.PdfBytes();
        if (bytes.isEmpty()) error = QStringLiteral("the report could not be drawn");
        return !bytes.isEmpty();
    }
    if (format != QLatin1String("xlsx")) {
        error = QStringLiteral("no report format \"%1\"").arg(format);
        return false;
    }
    // The spreadsheet library writes files only; the workbook passes through a private folder.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        error = QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString());
        return false;
    }
    const QString path = folder.filePath(QStringLiteral("report.xlsx"));
    if (!report.WriteXlsx(path, error)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read back %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    return true;
}
