// TPrintReport: the base of the print reports: one query on a worker thread, previewed when its rows arrive.
#include "viewer/frame/print_report.h"

#include "viewer/frame/report_preview.h"
#include "viewer/frame/show_msg.h"

namespace {

// Holds the one preview override shared by all reports. It stays empty until a
// TScopedReportPreview fills it, and is created on first use.
TPrintReport::TPreview& ScopedPreview()
{
    static TPrintReport::TPreview preview;
    return preview;
}

}

// Preview takes the override if one is set when the report is created, else PreviewReport. A scope
// opened later does not change reports that already exist.
TPrintReport::TPrintReport(TDatabaseSource source, QWidget* owner)
    : QObject(owner), Preview(ScopedPreview() ? ScopedPreview() : TPreview(&PreviewReport)), worker_(std::move(source)),
      owner_(owner)
{
    worker_.BusyChanged = [this](bool busy) { emit BusyChanged(busy); };
}

// Keeps the override it replaces, so nested scopes restore each other when destroyed in reverse
// order.
TScopedReportPreview::TScopedReportPreview(TPrintReport::TPreview preview) : previous_(std::move(ScopedPreview()))
{
    ScopedPreview() = std::move(preview);
}

TScopedReportPreview::~TScopedReportPreview()
{
    ScopedPreview() = std::move(previous_);
}

void TPrintReport::Show(std::shared_ptr<const TStatisticsQuery> query, TReportLayout layout)
{
    // The first callback runs the query on the worker with its database; the shared query lives as
    // long as that callback. The second callback receives the result. On failure it shows one
    // error box and emits Finished(false). On success it builds the report from the moved table,
    // and Preview returns only once the preview is closed, so Finished(true) follows the close.
    // owner_ is null if the owner widget is gone.
    worker_.Run<TStatisticsResult>([query](TTrafficStore& database) { return query->Run(database); },
                                   [this, layout = std::move(layout)](TStatisticsResult& result) {
                                       if (!result.Ok) {
                                           ShowMsg(QString::fromStdString(result.Error), mkError);
                                           emit Finished(false);
                                           return;
                                       }
                                       const TBandedReport report(layout, std::move(result.Table));
                                       Preview(report, owner_.data());
                                       emit Finished(true);
                                   });
}
