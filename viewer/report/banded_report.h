// The banded report renderer: page header, detail rows and page footer on A4 pages; PDF, XLSX and ODT output.
#pragma once

#include "viewer/report/report_layout.h"
#include "viewer/query/statistics_table.h"

#include <QString>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

#include <memory>

// A report of one table under one layout. Painting needs a QGuiApplication (fonts) but no
// display; the offscreen platform will do.
class TBandedReport {
public:
    TBandedReport(TReportLayout layout, TStatisticsTable table) : layout_(std::move(layout)), table_(std::move(table)) {}

    const TReportLayout& Layout() const { return layout_; }
    const TStatisticsTable& Table() const { return table_; }
    int PageCount() const { return ReportPageCount(layout_, table_.RowCount()); }

    // Sets the device to A4 portrait with 10 mm margins and paints every page on it.
    bool Print(QPagedPaintDevice& device) const;
    // One page (1-based) on a painter whose device has the report's page layout.
    void PaintPage(QPainter& painter, int page) const;

    // Each writes the whole file; on failure the reason goes to error.
    bool WritePdf(const QString& fileName, QString& error) const;
    QByteArray PdfBytes() const;
    // The header texts, the column titles, then one worksheet row per detail row: number
    // columns as numbers with the report's number format, text columns as text.
    bool WriteXlsx(const QString& fileName, QString& error) const;
    // Rich text: the header texts, then a table of the column titles and the rows.
    bool WriteOdt(const QString& fileName, QString& error) const;
    std::unique_ptr<QTextDocument> ToDocument() const;

private:
    TReportLayout layout_;
    TStatisticsTable table_;
};
