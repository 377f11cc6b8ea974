// The banded report renderer: page header, detail rows and page footer on A4 pages; PDF, XLSX and ODT output.
#include "viewer/report/banded_report.h"

#include "viewer/query/safe_cells.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace {

// The Ming face for every text of the page, the Kai face for the report title, as in the
// viewer's windows; named explicitly so that the Traditional Chinese glyphs are used.
QFont ReportFont(const QString& family, double points, const QPaintDevice& device)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Building the font for the device sets its point size against the device's resolution, so the
    // metrics measured later match what is drawn.
    return QFont(font, &device);
}

const QString kMing = QStringLiteral("AR PL UMing TW");
const QString kKai = QStringLiteral("AR PL UKai TW");

QPageLayout ReportPageLayout()
{
    // A4 portrait with a margin of kReportMargin millimetres on each side. PaintPage's band width
    // takes both side margins off the page width.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kReportMargin, kReportMargin, kReportMargin, kReportMargin), QPageLayout::Millimeter);
}

// Millimetres to device pixels for the painter's device.
class TMillimetres {
public:
    // On the PDF writer's 600 dpi this is 600 / 25.4 ≈ 23.6 pixels per millimetre, so the 0.25 mm
    // pen is about 5.9 pixels wide.
    explicit TMillimetres(const QPaintDevice& device) : perMm_(device.logicalDpiY() / 25.4) {}
    double operator()(double mm) const { return mm * perMm_; }

private:
    double perMm_;
};

void DrawLeft(QPainter& painter, const QString& text, double left, double top, double width)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double needed = metrics.horizontalAdvance(text);
    // A width of 0 or less means no limit, and the text is drawn as it is.
    if (width > 0 && needed > width) {
        // A text too wide for its column is first drawn narrower, down to 40 % of its width (the
        // longest IPv6 address in the reports' IP column), and only then cut with an ellipsis.
        constexpr double kNarrowest = 0.4;
        // With a column 150 wide and a text needing 200, the factor is 0.75: the text is scaled to
        // fit exactly, and eliding against 150 / 0.75 = 200 keeps all of it. A text needing 500
        // hits the 0.4 floor, is cut to 375 and then scaled to 150.
        const double factor = std::max(kNarrowest, width / needed);
        painter.save();
        // Moves the origin to the text's baseline at the left edge, so scaling shrinks the text
        // toward that edge and not toward the page's.
        painter.translate(left, top + metrics.ascent());
        painter.scale(factor, 1.0);
        painter.drawText(QPointF(0, 0), metrics.elidedText(text, Qt::ElideRight, width / factor));
        painter.restore();
        return;
    }
    painter.drawText(QPointF(left, top + metrics.ascent()), text);
}

void DrawRight(QPainter& painter, const QString& text, double right, double top)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Right alignment: the text starts its own advance to the left of the right edge.
    painter.drawText(QPointF(right - metrics.horizontalAdvance(text), top + metrics.ascent()), text);
}

std::string Utf8(const QString& text)
{
    // toStdString gives UTF-8, which is the form libxlsxwriter takes its file names and cell
    // strings in.
    return text.toStdString();
}

}

bool TBandedReport::Print(QPagedPaintDevice& device) const
{
    // The layout is set before the painter begins, so painting starts on an A4 page with the
    // report's margins.
    device.setPageLayout(ReportPageLayout());
    QPainter painter;
    if (!painter.begin(&device)) return false;
    for (int page = 1; page <= PageCount(); ++page) {
        // Page 1 is the page the painter opened; each later page needs newPage. A failure stops
        // the whole print.
        if (page > 1 && !device.newPage()) return false;
        PaintPage(painter, page);
    }
    return painter.end();
}

void TBandedReport::PaintPage(QPainter& painter, int page) const
{
    const QPaintDevice& device = *painter.device();
    const TMillimetres mm(device);
    // The width of every band in millimetres: the page width less both margins.
    const double bandWidth = kReportPageWidth - 2 * kReportMargin;
    painter.save();
    painter.setPen(QPen(Qt::black, mm(0.25)));

    // Page header.
    painter.setFont(ReportFont(kKai, layout_.TitlePoints, device));
    const QFontMetricsF titleMetrics(painter.font(), &device);
    // Centres the title over the band, with its baseline an ascent below TitleTop.
    painter.drawText(QPointF((mm(bandWidth) - titleMetrics.horizontalAdvance(layout_.Title)) / 2,
                             mm(layout_.TitleTop) + titleMetrics.ascent()),
                     layout_.Title);
    const QFont text = ReportFont(kMing, layout_.TextPoints, device);
    painter.setFont(text);
    DrawLeft(painter, layout_.DateLabel, mm(layout_.DateLabelLeft), mm(layout_.DateTop), 0);
    // The date caption stops 2 mm short of the page number and is narrowed or cut before it
    // reaches it.
    DrawLeft(painter, layout_.DateCaption, mm(layout_.DateLeft), mm(layout_.DateTop), mm(layout_.PageNumberLeft - layout_.DateLeft - 2));
    DrawLeft(painter, ReportPageNumberText(page), mm(layout_.PageNumberLeft), mm(layout_.PageNumberTop), 0);
    painter.drawLine(QPointF(0, mm(layout_.TitleBoxTop)), QPointF(mm(bandWidth), mm(layout_.TitleBoxTop)));
    painter.drawLine(QPointF(0, mm(layout_.TitleBoxBottom)), QPointF(mm(bandWidth), mm(layout_.TitleBoxBottom)));
    for (const TReportColumn& column : layout_.Columns)
        DrawLeft(painter, column.Title, mm(column.TitleLeft), mm(layout_.ColumnTitleTop), 0);

    // Detail rows of this page.
    const std::size_t perPage = static_cast<std::size_t>(ReportRowsPerPage(layout_));
    // With 40 rows a page, page 3 draws rows 80 to 119. The last page stops at the table's end, so
    // it may hold fewer rows.
    const std::size_t first = static_cast<std::size_t>(page - 1) * perPage;
    const std::size_t last = std::min(table_.RowCount(), first + perPage);
    for (std::size_t row = first; row < last; ++row) {
        // The row's top in millimetres: the header band, then the row's place on this page times
        // the detail height, plus the offset of text within the band.
        const double top = layout_.HeaderHeight + static_cast<double>(row - first) * layout_.DetailHeight + layout_.DetailTop;
        const std::size_t count = layout_.Columns.size();
        std::vector<QString> cells(count);
        // All cell texts are made first, so that a text column can measure the number drawn to its
        // right.
        for (std::size_t c = 0; c < count; ++c)
            cells[c] = ReportCellText(layout_.Columns[c], table_.Value(row, layout_.Columns[c].Field));
        for (std::size_t c = 0; c < count; ++c) {
            const TReportColumn& column = layout_.Columns[c];
            if (column.AlignedRight()) {
                DrawRight(painter, cells[c], mm(column.Right), mm(top));
                continue;
            }
            // A text runs up to its column's end, or up to the number that follows it in this
            // row, whichever comes first; longer texts end in an ellipsis.
            double end = mm(column.Right);
            // If the next column ends at 100 mm and its number is 20 mm wide, the text must end by
            // 100 − 1.5 − 20 = 78.5 mm, or earlier if its own column ends sooner.
            if (c + 1 < count && layout_.Columns[c + 1].AlignedRight()) {
                const double numberWidth = QFontMetricsF(text, &device).horizontalAdvance(cells[c + 1]);
                end = std::min(end, mm(layout_.Columns[c + 1].Right - 1.5) - numberWidth);
            }
            // The width is at least 1 mm. A crowded column therefore still gets a positive limit,
            // because 0 or less would mean no limit in DrawLeft.
            DrawLeft(painter, cells[c], mm(column.Left), mm(top), std::max(end - mm(column.Left), mm(1.0)));
        }
    }
    // The page footer band is empty; it only keeps its height free at the foot of the page.
    painter.restore();
}

QByteArray TBandedReport::PdfBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PDF is written into this in-memory array; nothing touches the file until the whole
    // report has been drawn.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Sets the device pixels that the mm() conversions and the fonts are measured in.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("trafview"));
        writer.setTitle(layout_.Title);
        // A failed print gives an empty array, which WritePdf reports as a report that could not
        // be drawn.
        if (!Print(writer)) return {};
    }
    return bytes;
}

bool TBandedReport::WritePdf(const QString& fileName, QString& error) const
{
    const QByteArray bytes = PdfBytes();
    if (bytes.isEmpty()) {
        error = QStringLiteral("the report could not be drawn");
        return false;
    }
    QFile file(fileName);
    // Truncate drops any tail of an older, longer file. A short write or a failed flush counts as
    // failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool TBandedReport::WriteXlsx(const QString& fileName, QString& error) const
{
    const std::string path = Utf8(fileName);
    // A null workbook means it could not be created; the file itself is written only when the
    // workbook is closed.
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) {
        error = QStringLiteral("cannot create %1").arg(fileName);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* count = workbook_add_format(workbook);
    format_set_num_format(count, "#,##0");
    lxw_format* decimals = workbook_add_format(workbook);
    format_set_num_format(decimals, "#,##0.00");
    lxw_format* boldRight = workbook_add_format(workbook);
    format_set_bold(boldRight);
    format_set_align(boldRight, LXW_ALIGN_RIGHT);

    worksheet_write_string(sheet, 0, 0, Utf8(layout_.Title).c_str(), bold);
    worksheet_write_string(sheet, 1, 0, Utf8(layout_.DateLabel).c_str(), nullptr);
    worksheet_write_string(sheet, 1, 1, Utf8(layout_.DateCaption).c_str(), nullptr);
    // Row 0 holds the title, row 1 the date, row 2 stays empty, row 3 holds the column titles, and
    // table row 0 lands on sheet row 4.
    constexpr lxw_row_t kTitleRow = 3;
    for (std::size_t c = 0; c < layout_.Columns.size(); ++c) {
        const TReportColumn& column = layout_.Columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_write_string(sheet, kTitleRow, col, Utf8(column.Title).c_str(), column.AlignedRight() ? boldRight : bold);
        // Number columns are 16 characters wide and text columns 20.
        worksheet_set_column(sheet, col, col, column.AlignedRight() ? 16 : 20, nullptr);
    }
    for (std::size_t row = 0; row < table_.RowCount(); ++row) {
        const auto line = static_cast<lxw_row_t>(kTitleRow + 1 + row);
        for (std::size_t c = 0; c < layout_.Columns.size(); ++c) {
            const TReportColumn& column = layout_.Columns[c];
            const QVariant value = table_.Value(row, column.Field);
            const auto col = static_cast<lxw_col_t>(c);
            switch (column.Format) {
            case TColumnFormat::Count:
                // Counts and decimals are written as numbers with a number format, so a
                // spreadsheet can calculate with them. Text goes through XlsxCellText.
                worksheet_write_number(sheet, line, col, static_cast<double>(value.toLongLong()), count);
                break;
            case TColumnFormat::TwoDecimals:
                worksheet_write_number(sheet, line, col, value.toDouble(), decimals);
                break;
            case TColumnFormat::Text:
                worksheet_write_string(sheet, line, col, Utf8(XlsxCellText(value.toString())).c_str(), nullptr);
                break;
            }
        }
    }
    // Closing writes the file and frees the workbook; a failure to write only shows up here.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return true;
}

std::unique_ptr<QTextDocument> TBandedReport::ToDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    QFont base(kMing);
    base.setPointSizeF(layout_.TextPoints);
    document->setDefaultFont(base);
    QTextCursor cursor(document.get());

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat titleFormat;
    titleFormat.setFontFamilies({kKai});
    titleFormat.setFontPointSize(layout_.TitlePoints);
    cursor.setBlockFormat(centred);
    cursor.insertText(layout_.Title, titleFormat);
    QTextCharFormat plain;
    plain.setFontFamilies({kMing});
    plain.setFontPointSize(layout_.TextPoints);
    cursor.insertBlock(QTextBlockFormat(), plain);
    cursor.insertText(layout_.DateLabel + QLatin1Char(' ') + layout_.DateCaption, plain);

    const int columns = static_cast<int>(layout_.Columns.size());
    // With no columns the document holds only the title and the date line.
    if (columns == 0) return document;
    QTextTableFormat tableFormat;
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tableFormat.setCellPadding(2);
    tableFormat.setHeaderRowCount(1);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // One title row plus one row per table row. The single header row is repeated when the table
    // runs over a page.
    QTextTable* table = cursor.insertTable(static_cast<int>(table_.RowCount()) + 1, columns, tableFormat);
    // Each cell gets its own block alignment, because the alignment belongs to the cell's
    // paragraph. Titles are set in bold.
    const auto fill = [&](int row, int column, const QString& text, bool right, bool bold) {
        QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
        QTextBlockFormat block;
        block.setAlignment(right ? Qt::AlignRight : Qt::AlignLeft);
        cell.setBlockFormat(block);
        QTextCharFormat format = plain;
        if (bold) format.setFontWeight(QFont::Bold);
        cell.insertText(text, format);
    };
    for (int c = 0; c < columns; ++c) {
        const TReportColumn& column = layout_.Columns[static_cast<std::size_t>(c)];
        fill(0, c, column.Title, column.AlignedRight(), true);
        for (std::size_t row = 0; row < table_.RowCount(); ++row)
            fill(static_cast<int>(row) + 1, c, ReportCellText(column, table_.Value(row, column.Field)), column.AlignedRight(), false);
    }
    return document;
}

bool TBandedReport::WriteOdt(const QString& fileName, QString& error) const
{
    const std::unique_ptr<QTextDocument> document = ToDocument();
    // "odf" selects the OpenDocument text format.
    QTextDocumentWriter writer(fileName, "odf");
    if (!writer.write(document.get())) {
        // The writer may have no device when the file was never opened, so the error text is taken
        // only when one exists.
        error = QStringLiteral("cannot write %1: %2").arg(fileName, writer.device() ? writer.device()->errorString() : QString());
        return false;
    }
    return true;
}
