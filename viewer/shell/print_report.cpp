// TPrintReport: the base of the print reports: one query on the main window's connection, previewed and freed.
#include "viewer/shell/print_report.h"

#include "viewer/shell/report_preview.h"
#include "viewer/shell/show_msg.h"

namespace {

// The override lives in a function-local static. It stays empty unless a TScopedReportPreview has
// installed one.
TPrintReport::TPreview& ScopedPreview()
{
    static TPrintReport::TPreview preview;
    return preview;
}

}

// The override is read once, here. A report created while a scope lives keeps that preview even
// after the scope ends.
TPrintReport::TPrintReport(TTrafficDatabase& database, QWidget* owner)
    : QObject(owner), Preview(ScopedPreview() ? ScopedPreview() : TPreview(&PreviewReport)), database_(database), owner_(owner)
{
}

// Saves the current override and installs the new one, so nested scopes restore in reverse order.
TScopedReportPreview::TScopedReportPreview(TPrintReport::TPreview preview) : previous_(std::move(ScopedPreview()))
{
    ScopedPreview() = std::move(preview);
}

TScopedReportPreview::~TScopedReportPreview()
{
    ScopedPreview() = std::move(previous_);
}

TTrafficMode TPrintReport::ModeOf(const QString& mode)
{
    return mode == QLatin1String("send") ? TTrafficMode::Send : TTrafficMode::Receive;
}

bool TPrintReport::Show(const TStatisticsQuery& query, TReportLayout layout)
{
    TStatisticsResult result = query.Run(database_);
    if (!result.Ok) {
        ShowMsg(QString::fromStdString(result.Error), mkError);
        return false;
    }
    const TBandedReport report(std::move(layout), std::move(result.Table));
    // owner_ is a QPointer, so an owner that has been destroyed is passed as null.
    Preview(report, owner_.data());
    return true;
}
