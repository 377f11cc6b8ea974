// Tests of the banded report renderer: pages, repeated headers, page numbers, number columns, XLSX and ODT files.
#include "viewer/report/banded_report.h"
#include "viewer/query/safe_cells.h"
#include "support/report_files.h"
#include "support/temp_folder.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// With the system's thousands separator, as the report prints it.
QString Grouped(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char(','), QLocale::system().groupSeparator());
}

TReportLayout UsersLayout()
{
    TReportLayout layout;
    layout.Title = QStringLiteral("使用者統計");
    layout.DateLabel = QStringLiteral("統計日期區間:");
    layout.DateCaption = QStringLiteral("2026/12/01~2026/12/10    傳送流量");
    layout.Columns = {
        {QStringLiteral("u_localip"), QStringLiteral("IP"), 6.4, 2.1, 32.0},
        {QStringLiteral("lhost"), QStringLiteral("電腦名稱"), 66.7, 65.6, 91.0},
        {QStringLiteral("csendlen"), QStringLiteral("流量"), 116.4, 92.0, 124.4, TColumnFormat::Count},
        {QStringLiteral("percent"), QStringLiteral("流量百分比"), 160.0, 150.0, 185.0, TColumnFormat::TwoDecimals},
    };
    return layout;
}

// Rows host-1 ... host-N with volumes 1000 + i and a share of i.25 percent.
TStatisticsTable Users(int count)
{
    const QStringList fields{QStringLiteral("u_localip"), QStringLiteral("lhost"), QStringLiteral("csendlen"), QStringLiteral("percent")};
    TStatisticsTable table(fields, {false, true, true, true}, {});
    for (int i = 1; i <= count; ++i)
        table.AddRow({QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("host-%1").arg(i), qlonglong(1000 + i), i + 0.25});
    return table;
}

class BandedReportTest : public testing::Test {
protected:
    void SetUp() override { GuiTestApplication(); }

    QString Write(const TBandedReport& report, const char* name)
    {
        const QString path = QString::fromStdString(folder.File(name));
        QString error;
        bool written = false;
        if (path.endsWith(QLatin1String(".pdf"))) written = report.WritePdf(path, error);
        else if (path.endsWith(QLatin1String(".xlsx"))) written = report.WriteXlsx(path, error);
        else written = report.WriteOdt(path, error);
        EXPECT_TRUE(written) << error.toStdString();
        return path;
    }

    TTempFolder folder;
};

TEST_F(BandedReportTest, EveryPageRepeatsTheHeaderAndColumnTitlesAndIsNumbered)
{
    const TReportLayout layout = UsersLayout();
    const int perPage = ReportRowsPerPage(layout);
    ASSERT_EQ(perPage, 24);   // 277 mm less a 35.7 mm header and a 9.5 mm footer, 9.5 mm a row
    const int rows = 2 * perPage + 3;
    const TBandedReport report(layout, Users(rows));
    ASSERT_EQ(report.PageCount(), 3);

    const QStringList pages = PdfPages(Write(report, "users.pdf"));
    ASSERT_EQ(pages.size(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        const QString& text = pages[page];
        EXPECT_TRUE(text.contains(QStringLiteral("使用者統計")));
        EXPECT_TRUE(text.contains(QStringLiteral("統計日期區間:")));
        EXPECT_TRUE(text.contains(QStringLiteral("2026/12/01~2026/12/10")));
        EXPECT_TRUE(text.contains(QStringLiteral("傳送流量")));
        EXPECT_TRUE(text.contains(QStringLiteral("電腦名稱")));
        EXPECT_TRUE(text.contains(QStringLiteral("流量百分比")));
        EXPECT_TRUE(text.contains(QStringLiteral("Page.%1").arg(page + 1)));
        // Each page holds its own rows only: the first and last of its share.
        const int first = page * perPage + 1;
        const int last = std::min(rows, first + perPage - 1);
        const QRegularExpression firstRow(QStringLiteral("\\bhost-%1\\b").arg(first));
        const QRegularExpression lastRow(QStringLiteral("\\bhost-%1\\b").arg(last));
        EXPECT_TRUE(text.contains(firstRow));
        EXPECT_TRUE(text.contains(lastRow));
        if (page > 0) {
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\bhost-%1\\b").arg(first - 1))));
        }
        if (last < rows) {
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\bhost-%1\\b").arg(last + 1))));
        }
    }
}

TEST_F(BandedReportTest, AReportWithoutRowsIsOnePageWithItsHeader)
{
    const TBandedReport report(UsersLayout(), Users(0));
    EXPECT_EQ(report.PageCount(), 1);
    const QStringList pages = PdfPages(Write(report, "empty.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("使用者統計")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("傳送流量")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("電腦名稱")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page.1")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("host-")));
}

TEST_F(BandedReportTest, NumberColumnsAreGroupedAndEndAtTheirRightEdge)
{
    TStatisticsTable table = Users(0);
    table.AddRow({QStringLiteral("10.0.0.1"), QStringLiteral("big"), qlonglong(1234567), 99.5});
    table.AddRow({QStringLiteral("10.0.0.2"), QStringLiteral("small"), qlonglong(12), 0.5});
    table.AddRow({QStringLiteral("10.0.0.3"), QStringLiteral("huge"), qlonglong(5'000'000'000), 0.0});
    const TReportLayout layout = UsersLayout();
    const std::vector<TPdfWord> words = PdfWords(Write(TBandedReport(layout, table), "numbers.pdf"));

    const struct {
        QString Text;
        double RightMm;   // from the band's left edge
    } expected[] = {
        {Grouped("1,234,567"), 124.4}, {QStringLiteral("12"), 124.4}, {Grouped("5,000,000,000"), 124.4},
        {QStringLiteral("99") + QLocale::system().decimalPoint() + QStringLiteral("50"), 185.0},
        {QStringLiteral("0") + QLocale::system().decimalPoint() + QStringLiteral("50"), 185.0},
    };
    for (const auto& cell : expected) {
        SCOPED_TRACE(cell.Text.toStdString());
        const auto word = std::find_if(words.begin(), words.end(), [&](const TPdfWord& w) { return w.Text == cell.Text; });
        ASSERT_NE(word, words.end());
        EXPECT_NEAR(word->Right, (kReportMargin + cell.RightMm) * kPointsPerMm, 1.0);
    }
    // Left-aligned texts start at their column.
    const auto address = std::find_if(words.begin(), words.end(), [](const TPdfWord& w) { return w.Text == QLatin1String("10.0.0.1"); });
    ASSERT_NE(address, words.end());
    EXPECT_NEAR(address->Left, (kReportMargin + 2.1) * kPointsPerMm, 1.0);
}

TEST_F(BandedReportTest, ChineseTextsUseTheTraditionalChineseFaces)
{
    const QString pdf = Write(TBandedReport(UsersLayout(), Users(1)), "fonts.pdf");
    const QString fonts = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {pdf}));
    EXPECT_TRUE(fonts.contains(QStringLiteral("UMing"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("UKai"))) << fonts.toStdString();
}

TEST_F(BandedReportTest, TheWorkbookHoldsTheRowsWithNumbersAsNumbers)
{
    TStatisticsTable table = Users(2);
    table.AddRow({QStringLiteral("10.0.0.9"), QStringLiteral("電腦"), qlonglong(5'000'000'000), 12.34});
    const QMap<QString, QVariant> cells = XlsxCells(Write(TBandedReport(UsersLayout(), table), "users.xlsx"));
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.value("A1").toString(), QStringLiteral("使用者統計"));
    EXPECT_EQ(cells.value("B2").toString(), QStringLiteral("2026/12/01~2026/12/10    傳送流量"));
    const QStringList titles{QStringLiteral("IP"), QStringLiteral("電腦名稱"), QStringLiteral("流量"), QStringLiteral("流量百分比")};
    const QStringList columns{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(cells.value(columns[c] + "4").toString(), titles[c]);

    const struct {
        const char* Row;
        QString Address, Host;
        double Volume, Percent;
    } rows[] = {
        {"5", QStringLiteral("10.0.0.1"), QStringLiteral("host-1"), 1001, 1.25},
        {"6", QStringLiteral("10.0.0.2"), QStringLiteral("host-2"), 1002, 2.25},
        {"7", QStringLiteral("10.0.0.9"), QStringLiteral("電腦"), 5e9, 12.34},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        EXPECT_EQ(cells.value(QStringLiteral("A") + row.Row), row.Address);
        EXPECT_EQ(cells.value(QStringLiteral("B") + row.Row), row.Host);
        // Stored as numbers (a QVariant double), not as the grouped text.
        EXPECT_EQ(cells.value(QStringLiteral("C") + row.Row).metaType().id(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("C") + row.Row).toDouble(), row.Volume);
        EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("D") + row.Row).toDouble(), row.Percent);
    }
    EXPECT_FALSE(cells.contains(QStringLiteral("A8")));
}

// A host name longer than a workbook cell holds is cut with its mark, not left out of the file.
TEST_F(BandedReportTest, AnOverlongCellIsCutNotLeftOut)
{
    TStatisticsTable table = Users(0);
    table.AddRow({QStringLiteral("10.0.0.9"), QString(40'000, QLatin1Char('n')), qlonglong(1), 1.0});
    const QMap<QString, QVariant> cells = XlsxCells(Write(TBandedReport(UsersLayout(), table), "long.xlsx"));
    const QString host = cells.value(QStringLiteral("B5")).toString();
    EXPECT_EQ(host.size(), kXlsxCellLimit);
    EXPECT_TRUE(host.endsWith(kXlsxCutMark)) << host.right(40).toStdString();
    EXPECT_EQ(cells.value(QStringLiteral("A5")).toString(), QStringLiteral("10.0.0.9"));
}

TEST_F(BandedReportTest, TheRichTextFileIsAnOpenDocumentWithTheRows)
{
    TStatisticsTable table = Users(1);
    table.AddRow({QStringLiteral("10.0.0.2"), QStringLiteral("電腦"), qlonglong(1234567), 2.0});
    const QString odt = Write(TBandedReport(UsersLayout(), table), "users.odt");
    QString error;
    EXPECT_EQ(ZipPart(odt, QStringLiteral("mimetype"), &error), QByteArray("application/vnd.oasis.opendocument.text")) << error.toStdString();
    const QString content = QString::fromUtf8(ZipPart(odt, QStringLiteral("content.xml"), &error));
    ASSERT_FALSE(content.isEmpty()) << error.toStdString();
    QXmlStreamReader xml(content);
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const QString& text : {QStringLiteral("使用者統計"), QStringLiteral("傳送流量"), QStringLiteral("電腦名稱"),
                                QStringLiteral("host-1"), QStringLiteral("電腦"), Grouped("1,234,567")})
        EXPECT_TRUE(content.contains(text)) << text.toStdString();
}

TEST(ReportLayoutTest, CaptionsPagesAndPageNumbers)
{
    EXPECT_EQ(ReportDateCaption(QStringLiteral("2026/12/01"), QStringLiteral("2026/12/10"), TTrafficMode::Receive),
              QStringLiteral("2026/12/01~2026/12/10    接收流量"));
    EXPECT_EQ(ReportDateCaption(QStringLiteral("2026/12/10"), QString(), TTrafficMode::Send), QStringLiteral("2026/12/10    傳送流量"));
    EXPECT_EQ(ReportPageNumberText(12), QStringLiteral("Page.12"));
    const TReportLayout layout;
    const struct {
        std::size_t Rows;
        int Pages;
    } cases[] = {{0, 1}, {1, 1}, {24, 1}, {25, 2}, {48, 2}, {49, 3}};
    for (const auto& c : cases) EXPECT_EQ(ReportPageCount(layout, c.Rows), c.Pages) << c.Rows;
}

}
