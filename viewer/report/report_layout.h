// The layout of a printed statistics report: header texts, band heights and column places in millimetres.
#pragma once

#include "viewer/query/statistics_query.h"
#include "viewer/query/statistics_table.h"

#include <QString>

#include <vector>

// One column of the report: its title in the page header and its field in the detail band.
// A text column starts at Left and is cut short (with an ellipsis) before Right, or before the
// number column that follows it in the row; a number column ends at Right, formatted by Format
// (Left only documents where its widest numbers begin).
struct TReportColumn {
    QString Field;
    QString Title;
    double TitleLeft = 0;
    double Left = 0;
    double Right = 0;
    TColumnFormat Format = TColumnFormat::Text;

    bool AlignedRight() const { return Format != TColumnFormat::Text; }
};

// Positions are millimetres from the top-left corner of their band; the page is A4 portrait
// with 10 mm margins, so a band is 190 mm wide.
struct TReportLayout {
    QString Title;
    double TitlePoints = 16;
    double TitleTop = 6.4;
    QString DateLabel;        // e.g. "統計日期區間:"
    double DateLabelLeft = 7.4;
    QString DateCaption;      // the date or interval and the mode
    double DateLeft = 34.4;
    double DateTop = 16.9;
    double PageNumberLeft = 170.4;
    double PageNumberTop = 18.0;
    double TitleBoxTop = 25.4;      // the lines above and below the column titles
    double TitleBoxBottom = 34.1;
    double ColumnTitleTop = 27.5;
    double HeaderHeight = 35.7;
    double DetailHeight = 9.5;
    double DetailTop = 2.1;
    double FooterHeight = 9.5;
    double TextPoints = 10;
    std::vector<TReportColumn> Columns;
    // The name its exports suggest, without the suffix: built as the grids' exports build theirs
    // (ExportBaseName: the export view, the dates and the mode).
    QString FileName;
};

// The page size and margins every report uses, in millimetres.
constexpr double kReportPageWidth = 210.0;
constexpr double kReportPageHeight = 297.0;
constexpr double kReportMargin = 10.0;

// The caption of a mode as the report headers print it: "傳送流量" (sent) or "接收流量" (received).
QString ReportModeCaption(TTrafficMode mode);

// The date caption of a report: the date or "start~end", four blanks, the mode's caption.
QString ReportDateCaption(const QString& start, const QString& end, TTrafficMode mode);

// Detail rows that fit one page between the page header and the page footer.
int ReportRowsPerPage(const TReportLayout& layout);
// Pages the rows need; a report without rows still has its one page.
int ReportPageCount(const TReportLayout& layout, std::size_t rows);

// The text a detail cell prints: numbers in the grids' "#,##0" or "#,##0.00" form.
QString ReportCellText(const TReportColumn& column, const QVariant& value);

// "Page." and the page number.
QString ReportPageNumberText(int page);
