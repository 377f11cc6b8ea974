// Export of what a statistics grid shows, to CSV or XLSX, through the command line's writers.
#include "viewer/export/grid_export.h"

#include <sstream>

QString GridFormatSuffix(TGridFormat format)
{
    // Any format other than Csv gives ".xlsx".
    return format == TGridFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
}

QString SuggestedExportName(const QString& view, const QString& start, const QString& end, const QString& mode,
                            TGridFormat format)
{
    return ExportBaseName(view, start, end, mode) + GridFormatSuffix(format);
}

// Each part is trimmed, "/" becomes "-", and characters a file name cannot hold become "-"; empty
// parts are dropped. For example ("top users", "2026/03/01", "", "send") gives
// "top-users_2026-03-01_send", and four empty parts give "export".
QString ExportBaseName(const QString& view, const QString& start, const QString& end, const QString& mode)
{
    QStringList parts;
    for (const QString& part : {view, start, end, mode}) {
        QString cleaned = part.trimmed();
        cleaned.replace(QLatin1Char('/'), QLatin1Char('-'));
        // Characters a file name cannot hold in one of the usual file systems.
        static const QString kUnsafe = QStringLiteral("\\\\:*?\"<>| ");
        for (QChar& c : cleaned)
            if (kUnsafe.contains(c)) c = QLatin1Char('-');
        if (!cleaned.isEmpty()) parts << cleaned;
    }
    if (parts.isEmpty()) parts << QStringLiteral("export");
    return parts.join(QLatin1Char('_'));
}

// Each grid column's field, title and format are copied into the layout in grid order.
TReportLayout GridLayout(const TStatisticsTable& table, const QString& title, const QString& caption)
{
    TReportLayout layout;
    layout.Title = title;
    layout.DateCaption = caption;
    for (const TStatisticsColumn& column : table.Columns()) {
        TReportColumn shown;
        shown.Field = column.Field;
        shown.Title = column.Title;
        shown.Format = column.Format;
        layout.Columns.push_back(shown);
    }
    return layout;
}

bool GridExportBytes(const TStatisticsTable& table, TGridFormat format, const QString& title, const QString& caption,
                     const TReportExporter& reports, QByteArray& bytes, QString& error)
{
    // CSV is built in memory with the command line's own writer and never fails.
    if (format == TGridFormat::Csv) {
        std::ostringstream out;
        WriteCsv(table, out);
        const std::string text = out.str();
        bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        return true;
    }
    // XLSX goes through the report exporter, so without one the export fails with a reason.
    if (!reports) {
        error = QStringLiteral("XLSX needs the report writer");
        return false;
    }
    return reports(GridLayout(table, title, caption), table, QStringLiteral("xlsx"), bytes, error);
}
