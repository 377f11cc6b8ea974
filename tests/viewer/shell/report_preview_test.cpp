// Tests of the report preview, offscreen: fitted zoom, normal window, its pages and the three exports.
#include "viewer/frame/report_preview.h"
#include "viewer/frame/show_msg.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include <vector>

namespace {

QApplication& WidgetApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class TRecordedMessages final : public TMessagePresenter {
public:
    int Present(const QString&, const QString& text, TMsgKind kind) override
    {
        shown.push_back({text, kind});
        return kIdOk;
    }
    std::vector<std::pair<QString, TMsgKind>> shown;
};

TBandedReport Report(int rows, const QString& fileName = {})
{
    TReportLayout layout;
    layout.FileName = fileName;
    layout.Title = QStringLiteral("服務統計");
    layout.DateLabel = QStringLiteral("統計日期區間:");
    layout.DateCaption = QStringLiteral("2026/12/01~2026/12/10    接收流量");
    layout.Columns = {{QStringLiteral("u_sname"), QStringLiteral("服務名稱"), 32.8, 32.8, 72.0},
                      {QStringLiteral("csendlen"), QStringLiteral("流量"), 102.4, 73.0, 110.0, TColumnFormat::Count}};
    TStatisticsTable table({QStringLiteral("u_sname"), QStringLiteral("csendlen")}, {true, true}, {});
    for (int i = 0; i < rows; ++i) table.AddRow({QStringLiteral("svc-%1").arg(i), qlonglong(i)});
    return TBandedReport(layout, table);
}

class ReportPreviewTest : public testing::Test {
protected:
    void SetUp() override { WidgetApplication(); }
    TTempFolder folder;
};

TEST_F(ReportPreviewTest, OpensAsANormalWindowFittedToThePagesWidthWithEveryPage)
{
    // Thirty rows overflow one A4 portrait page, and the checks below expect the preview to
    // paginate them into exactly two pages.
    const TBandedReport report = Report(30);
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer);
    // Showing the window and processing events lets the preview lay out and paginate before its
    // QPrintPreviewWidget child is looked up and measured.
    preview.show();
    QApplication::processEvents();
    auto* pages = preview.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    // The page's width fills the window: at 1024x768 the text is read at nearly its printed size.
    EXPECT_EQ(pages->zoomMode(), QPrintPreviewWidget::FitToWidth);
    // Resizes to the size PreviewSize gives a 1024x768 screen, so the fit-to-width zoom factor is
    // checked at the window size a small screen would really get.
    preview.resize(PreviewSize(QRect(0, 0, 1024, 768)));
    QApplication::processEvents();
    EXPECT_GT(pages->zoomFactor(), 0.8) << "a 1024x768 screen shows the page at " << pages->zoomFactor() * 100 << " %";
    // Neither flag may be set, so the preview stays a normal window.
    EXPECT_FALSE(preview.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    EXPECT_EQ(pages->pageCount(), 2);
    // These read the printer passed in, so they check the page setup the preview's constructor
    // applied to it. The 0.01 tolerance absorbs rounding when the margin is converted to
    // millimetres.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Millimeter).left(), 10.0, 0.01);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("服務統計"));
    preview.close();
}

TEST_F(ReportPreviewTest, ExportsToEachFormatAndReportsAFileItCannotWrite)
{
    const TBandedReport report = Report(3);
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer);
    // Each format with a file name and the bytes a correctly written file starts with. A PDF
    // begins with "%PDF"; XLSX and ODT files are ZIP containers, which begin with "PK".
    const struct {
        TReportPreview::TExportFormat Format;
        const char* Name;
        QByteArray Start;   // the file's signature
    } formats[] = {
        {TReportPreview::TExportFormat::Pdf, "r.pdf", "%PDF"},
        {TReportPreview::TExportFormat::Xlsx, "r.xlsx", "PK"},
        {TReportPreview::TExportFormat::Odt, "r.odt", "PK"},
    };
    TRecordedMessages messages;
    // While scoped lives, the exports' messages go to messages instead of a dialog, so their text
    // and kind can be checked after the loop.
    const TScopedMessagePresenter scoped(messages);
    for (const auto& format : formats) {
        SCOPED_TRACE(format.Name);
        ASSERT_NE(preview.ExportAction(format.Format), nullptr);
        const QString path = QString::fromStdString(folder.File(format.Name));
        // ExportTo returns true when the file was written, and the file must then open and begin
        // with the format's signature.
        EXPECT_TRUE(preview.ExportTo(path, format.Format));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(format.Start));

        // The subfolder is never created, so the write cannot succeed, and ExportTo must return
        // false and report an error.
        const QString unwritable = QString::fromStdString(folder.File("missing-folder/")) + QLatin1String(format.Name);
        EXPECT_FALSE(preview.ExportTo(unwritable, format.Format));
    }
    // Each export says where it wrote, with the whole path; each failure names the file.
    ASSERT_EQ(messages.shown.size(), 6u);
    // Each format adds two messages in loop order: its success, then its failure. So an even index
    // is the info message for format i / 2 and an odd index is the error. For example, i = 3 is
    // the failure of format 1, the XLSX export.
    for (std::size_t i = 0; i < messages.shown.size(); ++i) {
        const auto& [text, kind] = messages.shown[i];
        const bool written = i % 2 == 0;
        EXPECT_EQ(kind, written ? mkInfo : mkError) << text.toStdString();
        EXPECT_TRUE(text.contains(written ? QString::fromStdString(folder.File(formats[i / 2].Name)) : QStringLiteral("missing-folder")))
            << text.toStdString();
    }
}

// The file dialog proposes the report's name as the grids' exports build theirs, and the buttons
// are named as the grids' are.
TEST_F(ReportPreviewTest, ProposesTheReportsFileNameAndNamesTheButtonsAsTheGrids)
{
    // A named report proposes its FileName plus the format's extension. A report with an empty
    // FileName falls back to "report" plus the extension.
    const TBandedReport named = Report(3, QStringLiteral("service-report_2026-12-01_2026-12-10_rec"));
    const TBandedReport unnamed = Report(3);
    QPrinter printer(QPrinter::HighResolution);
    const TReportPreview preview(named, printer);
    // Both previews share one printer; only their actions and suggested names are read, so neither
    // is shown.
    const TReportPreview other(unnamed, printer);
    const struct {
        TReportPreview::TExportFormat Format;
        const char* Button;
        const char* File;
        const char* Unnamed;
    } formats[] = {
        {TReportPreview::TExportFormat::Pdf, "匯出 PDF", "service-report_2026-12-01_2026-12-10_rec.pdf", "report.pdf"},
        {TReportPreview::TExportFormat::Xlsx, "匯出 XLSX", "service-report_2026-12-01_2026-12-10_rec.xlsx", "report.xlsx"},
        {TReportPreview::TExportFormat::Odt, "匯出 ODT", "service-report_2026-12-01_2026-12-10_rec.odt", "report.odt"},
    };
    for (const auto& format : formats) {
        EXPECT_EQ(preview.ExportAction(format.Format)->text().toStdString(), format.Button);
        // The test requires some tooltip on each button, but not any particular text.
        EXPECT_FALSE(preview.ExportAction(format.Format)->toolTip().isEmpty());
        EXPECT_EQ(preview.SuggestedFileName(format.Format).toStdString(), format.File);
        EXPECT_EQ(other.SuggestedFileName(format.Format).toStdString(), format.Unnamed);
    }
}


TEST_F(ReportPreviewTest, FitsTheScreenAndShowsEveryExportButton)
{
    // In these expected sizes the window is at most 900 wide and 1000 high. On shorter screens the
    // height is 48 below the available height, so 800 gives 752 and 768 gives 720. The 800-wide
    // screen gives a width of 784, which is 16 less.
    const struct {
        QRect Available;
        QSize Expected;
    } screens[] = {
        {QRect(0, 0, 1920, 1080), QSize(900, 1000)},
        {QRect(0, 0, 1280, 800), QSize(900, 752)},
        {QRect(0, 0, 1024, 768), QSize(900, 720)},
        {QRect(0, 30, 800, 570), QSize(784, 522)},
    };
    // Streaming the available height identifies which screen case failed.
    for (const auto& screen : screens) EXPECT_EQ(PreviewSize(screen.Available), screen.Expected) << screen.Available.height();

    const TBandedReport report = Report(3);
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer);
    preview.show();
    QApplication::processEvents();
    // The export toolbar is found by its object name, so renaming it in the preview breaks this
    // lookup.
    auto* exports = preview.findChild<QToolBar*>("ExportBar");
    ASSERT_NE(exports, nullptr);
    for (auto format : {TReportPreview::TExportFormat::Pdf, TReportPreview::TExportFormat::Xlsx, TReportPreview::TExportFormat::Odt}) {
        QWidget* button = exports->widgetForAction(preview.ExportAction(format));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // Each button must lie wholly inside the toolbar's rectangle, not cut off at its edge.
        EXPECT_TRUE(exports->rect().contains(button->geometry())) << preview.ExportAction(format)->text().toStdString();
    }
    preview.close();
}

}
