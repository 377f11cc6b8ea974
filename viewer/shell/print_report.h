// TPrintReport: the base of the print reports: one query on the main window's connection, previewed and freed.
#pragma once

#include "viewer/shell/banded_report.h"
#include "viewer/shell/statistics_query.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TTrafficDatabase;

// A print report lives for one print request: its window creates it (as the owner), calls the
// subclass's PrintReport, and frees it when that returns.
class TPrintReport : public QObject {
    Q_OBJECT
public:
    using TPreview = std::function<void(const TBandedReport&, QWidget* owner)>;

    TPrintReport(TTrafficDatabase& database, QWidget* owner);

    // Shows the report and returns when it is closed; the preview dialog by default, tests
    // replace it.
    TPreview Preview;

    // "send" selects the traffic sent; any other word the traffic received.
    static TTrafficMode ModeOf(const QString& mode);

protected:
    // Runs the query; a failure is one error box and no preview. True when it was previewed.
    bool Show(const TStatisticsQuery& query, TReportLayout layout);

private:
    TTrafficDatabase& database_;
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
