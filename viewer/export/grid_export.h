// Export of what a statistics grid shows, to CSV or XLSX, through the command line's writers.
#pragma once

#include "viewer/export/export_view.h"

#include <QByteArray>
#include <QString>

// The formats a grid exports to.
enum class TGridFormat { Csv, Xlsx };

// The file suffix of a format, with its dot: ".csv", ".xlsx".
QString GridFormatSuffix(TGridFormat format);

// A file name for a grid's export: the view's name, the dates and the mode, joined by "_"
// ("top-users_2026-03-01_2026-03-31_send.csv"); an empty part is left out, and "/" in dates
// becomes "-".
QString SuggestedExportName(const QString& view, const QString& start, const QString& end, const QString& mode,
                            TGridFormat format);
// The same name without its suffix (a printed report's exports add theirs).
QString ExportBaseName(const QString& view, const QString& start, const QString& end, const QString& mode);

// The layout the XLSX writer takes for a grid: a title, a caption and the grid's columns.
TReportLayout GridLayout(const TStatisticsTable& table, const QString& title, const QString& caption);

// The bytes of a grid's rows: CSV as trafview --export writes it (WriteCsv), XLSX through the
// report exporter as trafview --export --format xlsx writes it. False with a reason otherwise.
bool GridExportBytes(const TStatisticsTable& table, TGridFormat format, const QString& title, const QString& caption,
                     const TReportExporter& reports, QByteArray& bytes, QString& error);
