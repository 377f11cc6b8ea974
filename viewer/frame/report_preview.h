// The report preview: the print preview of a banded report, zoomed to fit, with export to PDF, XLSX and ODT.
#pragma once

#include "viewer/report/banded_report.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

class QAction;

class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    enum class TExportFormat { Pdf, Xlsx, Odt };

    // Paints the report on the printer, which the caller keeps for as long as the dialog
    // lives; its page becomes A4 portrait with 10 mm margins.
    TReportPreview(const TBandedReport& report, QPrinter& printer, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Writes the report to the file; a message then names the file written (its whole path), a
    // failure is shown in an error box and returns false.
    bool ExportTo(const QString& fileName, TExportFormat format);
    // The name the export's file dialog proposes: the layout's FileName and the format's suffix
    // ("day-report_2026-03-01_send.pdf"), "report.pdf" for a layout without one.
    QString SuggestedFileName(TExportFormat format) const;

    QAction* ExportAction(TExportFormat format) const;

private:
    void ExportChosen(TExportFormat format);

    const TBandedReport& report_;
    QAction* exportPdf_ = nullptr;
    QAction* exportXlsx_ = nullptr;
    QAction* exportOdt_ = nullptr;
};

// The preview's size on a screen of that available area: 900 by 1000 pixels where they fit,
// else what fits with room for the window's frame.
QSize PreviewSize(const QRect& available);

// Shows the report in the preview as a normal window, zoomed to fit, and returns when the user
// has closed it; printing goes through the preview's print button and the printer dialog.
void PreviewReport(const TBandedReport& report, QWidget* parent);
