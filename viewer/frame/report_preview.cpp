// The report preview: the print preview of a banded report, zoomed to fit, with export to PDF, XLSX and ODT.
#include "viewer/frame/report_preview.h"

#include "viewer/frame/show_msg.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace {

// Sets A4 portrait with kReportMargin millimetres on every side. It returns the printer so the
// page is set before the base dialog receives it in the initializer list.
QPrinter* ReportPrinter(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kReportMargin, kReportMargin, kReportMargin, kReportMargin),
                                      QPageLayout::Millimeter));
    return &printer;
}

}

// Keeps only a reference to the report, which must outlive the dialog.
TReportPreview::TReportPreview(const TBandedReport& report, QPrinter& printer, QWidget* parent)
    : QPrintPreviewDialog(ReportPrinter(printer), parent), report_(report)
{
    setWindowTitle(report.Layout().Title);
    // The preview asks for a new painting whenever it redraws or prints; each request paints the
    // whole report on the given printer.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { report_.Print(*printer); });

    // When the internal preview widget is not found, the preview keeps its default zoom and view.
    if (auto* preview = findChild<QPrintPreviewWidget*>()) {
        // The page's width fills the preview, so that its text is read at a size near print;
        // the page scrolls down.
        preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
        preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    }
    // The export buttons have a row of their own below the preview's toolbar, so that none of
    // them goes behind the toolbar's overflow button on a narrow window.
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
        auto* toolbar = new QToolBar(this);
        toolbar->setObjectName(QStringLiteral("ExportBar"));
        toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Index 1 places the export bar just below the first item of the dialog's layout. When the
        // layout is not a box layout no bar is made, the three actions stay null, and ExportAction
        // returns null.
        column->insertWidget(1, toolbar);
        exportPdf_ = toolbar->addAction(QCoreApplication::translate("TReportPreview", "匯出 PDF"));
        exportXlsx_ = toolbar->addAction(QCoreApplication::translate("TReportPreview", "匯出 XLSX"));
        exportOdt_ = toolbar->addAction(QCoreApplication::translate("TReportPreview", "匯出 ODT"));
        exportPdf_->setToolTip(QCoreApplication::translate("TReportPreview", "把報表的頁面存成 PDF 檔"));
        exportXlsx_->setToolTip(QCoreApplication::translate("TReportPreview", "把報表的資料存成 Excel 活頁簿"));
        exportOdt_->setToolTip(QCoreApplication::translate("TReportPreview", "把報表存成 OpenDocument 文件"));
        connect(exportPdf_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Pdf); });
        connect(exportXlsx_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Xlsx); });
        connect(exportOdt_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Odt); });
    }
    // A normal window of a comfortable size that fits the screen, not maximized.
    setWindowState(Qt::WindowNoState);
    // Sizes for the parent's screen when there is one, else the primary screen.
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // 900 by 1000 is the size used when no screen is known.
    resize(screen != nullptr ? PreviewSize(screen->availableGeometry()) : QSize(900, 1000));
}

QSize PreviewSize(const QRect& available)
{
    // The title bar and the borders of the window manager's frame.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    // 1920×1080 available gives clamp(1904)=900 by clamp(1032)=1000; 1366×768 gives 900 by 720. A
    // 300×200 area still gets the minimum 320 by 240.
    return {std::clamp(available.width() - kFrameWidth, 320, 900), std::clamp(available.height() - kFrameHeight, 240, 1000)};
}

TReportPreview::~TReportPreview() = default;

QString TReportPreview::SuggestedFileName(TExportFormat format) const
{
    // Indexed by the enum's value, so the order must stay Pdf, Xlsx, Odt.
    static const char* const kSuffixes[] = {".pdf", ".xlsx", ".odt"};
    const QString base = report_.Layout().FileName.isEmpty() ? QStringLiteral("report") : report_.Layout().FileName;
    return base + QLatin1String(kSuffixes[static_cast<int>(format)]);
}

QAction* TReportPreview::ExportAction(TExportFormat format) const
{
    switch (format) {
    case TExportFormat::Pdf: return exportPdf_;
    case TExportFormat::Xlsx: return exportXlsx_;
    case TExportFormat::Odt: return exportOdt_;
    }
    // Reached only by a value outside the three formats.
    return nullptr;
}

bool TReportPreview::ExportTo(const QString& fileName, TExportFormat format)
{
    // The writer that fails fills error, and it is shown as is.
    QString error;
    bool done = false;
    switch (format) {
    case TExportFormat::Pdf: done = report_.WritePdf(fileName, error); break;
    case TExportFormat::Xlsx: done = report_.WriteXlsx(fileName, error); break;
    case TExportFormat::Odt: done = report_.WriteOdt(fileName, error); break;
    }
    if (!done) {
        ShowMsg(error, mkError);
        return false;
    }
    // The message gives the file's absolute path with the platform's separators, even when a
    // relative name was given.
    ShowMsg(QCoreApplication::translate("TReportPreview", "已把報表匯出到 %1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())), mkInfo);
    return true;
}

void TReportPreview::ExportChosen(TExportFormat format)
{
    static const struct {
        const char* Filter;
        const char* Suffix;
    } kKinds[] = {{"PDF (*.pdf)", ".pdf"}, {"Excel (*.xlsx)", ".xlsx"}, {"OpenDocument (*.odt)", ".odt"}};
    const auto& kind = kKinds[static_cast<int>(format)];
    QString fileName = QFileDialog::getSaveFileName(this, QCoreApplication::translate("TReportPreview", "匯出"),
                                                    SuggestedFileName(format), QString::fromLatin1(kind.Filter));
    // An empty name means the save dialog was cancelled; nothing is written.
    if (fileName.isEmpty()) return;
    // The suffix is added only when it is missing, ignoring case: "traffic" becomes "traffic.pdf",
    // while "A.PDF" stays as it is.
    if (!fileName.endsWith(QLatin1String(kind.Suffix), Qt::CaseInsensitive)) fileName += QLatin1String(kind.Suffix);
    // The result is not needed here, since ExportTo has already shown success or failure.
    ExportTo(fileName, format);
}

void PreviewReport(const TBandedReport& report, QWidget* parent)
{
    // The printer lives on the stack for the whole exec(), as long as the constructor requires.
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer, parent);
    preview.exec();
}
