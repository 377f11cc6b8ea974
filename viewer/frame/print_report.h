// TPrintReport: the base of the print reports: one query on a worker thread, previewed when its rows arrive.
#pragma once

#include "viewer/report/banded_report.h"
#include "viewer/query/query_worker.h"
#include "viewer/query/statistics_query.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// A print report lives for one print request: its window creates it (as the owner, see
// Tcalcanylform::NewReport) and calls the subclass's PrintReport, which starts the query on the
// report's own worker thread and returns. When the rows arrive the preview opens; Finished
// follows when it is closed, or after the error box of a failed query. Freeing the report
// before drops its query.
class TPrintReport : public QObject {
    Q_OBJECT
public:
    using TPreview = std::function<void(const TBandedReport&, QWidget* owner)>;

    TPrintReport(TDatabaseSource source, QWidget* owner);

    // Shows the report and returns when it is closed; the preview dialog by default, tests
    // replace it.
    TPreview Preview;

    // The query runs and its rows have not arrived yet.
    bool Busy() const { return worker_.Busy(); }

signals:
    void BusyChanged(bool busy);
    // previewed: the preview was shown and closed; false after a failed query's error box.
    void Finished(bool previewed);

protected:
    // Starts the query; a failure is one error box and no preview.
    void Show(std::shared_ptr<const TStatisticsQuery> query, TReportLayout layout);

private:
    TQueryWorker worker_;
    QPointer<QWidget> owner_;
};

// Every print report created while this object lives shows its report here instead of in the
// preview dialog (tests of the windows' print buttons).
class TScopedReportPreview {
public:
    explicit TScopedReportPreview(TPrintReport::TPreview preview);
    ~TScopedReportPreview();
    TScopedReportPreview(const TScopedReportPreview&) = delete;
    TScopedReportPreview& operator=(const TScopedReportPreview&) = delete;

private:
    TPrintReport::TPreview previous_;
};
