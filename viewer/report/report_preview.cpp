// The report preview: the print preview of a banded report, zoomed to fit, with export to PDF, XLSX and ODT.
#include "viewer/report/report_preview.h"

#include "viewer/frame/show_msg.h"

#include <QAction>
#include <QFileDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>

namespace {

// Puts the report's A4 portrait page with equal millimetre margins on the printer before the
// dialog exists. It returns the printer so the call can sit in the base-class initializer.
QPrinter* ReportPrinter(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kReportMargin, kReportMargin, kReportMargin, kReportMargin),
                                      QPageLayout::Millimeter));
    return &printer;
}

}

TReportPreview::TReportPreview(const TBandedReport& report, QPrinter& printer, QWidget* parent)
    : QPrintPreviewDialog(ReportPrinter(printer), parent), report_(report)
{
    setWindowTitle(report.Layout().Title);
    // The dialog asks for pages whenever the preview must be redrawn. Each request paints the
    // whole report onto the printer it passes.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { report_.Print(*printer); });

    // The preview widget and the toolbar are the dialog's own children, found by type. If the
    // toolbar is not found, no export actions are added.
    if (auto* preview = findChild<QPrintPreviewWidget*>()) {
        preview->setZoomMode(QPrintPreviewWidget::FitInView);
        preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    }
    if (auto* toolbar = findChild<QToolBar*>()) {
        toolbar->addSeparator();
        exportPdf_ = toolbar->addAction(QStringLiteral("匯出 PDF"));
        exportXlsx_ = toolbar->addAction(QStringLiteral("匯出 Excel"));
        exportOdt_ = toolbar->addAction(QStringLiteral("匯出 ODT"));
        connect(exportPdf_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Pdf); });
        connect(exportXlsx_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Xlsx); });
        connect(exportOdt_, &QAction::triggered, this, [this] { ExportChosen(TExportFormat::Odt); });
    }
    // A normal window of a comfortable size, not maximized.
    setWindowState(Qt::WindowNoState);
    // The size is in pixels and applies to the normal, unmaximized state set just above.
    resize(900, 1000);
}

TReportPreview::~TReportPreview() = default;

QAction* TReportPreview::ExportAction(TExportFormat format) const
{
    switch (format) {
    case TExportFormat::Pdf: return exportPdf_;
    case TExportFormat::Xlsx: return exportXlsx_;
    case TExportFormat::Odt: return exportOdt_;
    }
    return nullptr;
}

// Writes to the given name without asking the user. On failure, the report's reason becomes one
// error message, and the result says whether the file was written.
bool TReportPreview::ExportTo(const QString& fileName, TExportFormat format)
{
    QString error;
    bool done = false;
    switch (format) {
    case TExportFormat::Pdf: done = report_.WritePdf(fileName, error); break;
    case TExportFormat::Xlsx: done = report_.WriteXlsx(fileName, error); break;
    case TExportFormat::Odt: done = report_.WriteOdt(fileName, error); break;
    }
    if (!done) ShowMsg(error, mkError);
    return done;
}

void TReportPreview::ExportChosen(TExportFormat format)
{
    static const struct {
        const char* Filter;
        const char* Suffix;
    } kKinds[] = {{"PDF (*.pdf)", ".pdf"}, {"Excel (*.xlsx)", ".xlsx"}, {"OpenDocument (*.odt)", ".odt"}};
    // The table is indexed by the format's value, so Pdf, Xlsx and Odt must be the values 0, 1 and
    // 2 in that order.
    const auto& kind = kKinds[static_cast<int>(format)];
    QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("匯出"), QString(), QString::fromLatin1(kind.Filter));
    // An empty name means the dialog was cancelled, so nothing is written.
    if (fileName.isEmpty()) return;
    // The suffix check ignores case: "a.PDF" is kept as it is, while "a" becomes "a.pdf".
    if (!fileName.endsWith(QLatin1String(kind.Suffix), Qt::CaseInsensitive)) fileName += QLatin1String(kind.Suffix);
    ExportTo(fileName, format);
}

void PreviewReport(const TBandedReport& report, QWidget* parent)
{
    // The dialog keeps a pointer to this printer, so the printer is declared first and outlives
    // the modal dialog.
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer, parent);
    preview.exec();
}
