// The command line's report formats: a report's pages as PDF or its rows as XLSX, in memory.
#pragma once

#include "viewer/report/report_layout.h"
#include "viewer/query/statistics_table.h"

#include <QByteArray>
#include <QString>

// "pdf" or "xlsx"; false with a reason for another format or a failure. Needs a QGuiApplication.
bool ExportReport(const TReportLayout& layout, const TStatisticsTable& table, const QString& format, QByteArray& bytes,
                  QString& error);
