// Tfmoverview: the overview of a date range: its totals beside the range before, traffic over time, the top fives.
#pragma once

#include "viewer/frame/child_form.h"
#include "viewer/overview/overview_queries.h"
#include "viewer/query/query_worker.h"

#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

class TBarChart;

class Tfmoverview final : public TChildForm {
    Q_OBJECT
public:
    using TClock = std::function<QDate()>;

    // Opens on this month (from `today`, the clock's date), sent traffic for the top fives.
    explicit Tfmoverview(Tfmmain& main, TClock today = {});
    ~Tfmoverview() override;

    // Shows the range ("yyyy/mm/dd", both included) with the top fives of the mode.
    void ShowRange(const QString& start, const QString& end, TTrafficMode mode);
    // "查詢", a mode button, Enter in a date box or a quick range: the boxes' range; a start
    // after the end is refused with a warning and runs nothing.
    void ToolButton1Click();
    // A day of the time chart: the overview of that day. An hour of a one-day overview: the
    // user daily window on that day.
    void TimeClicked(int index);
    // A bar of a top five (part user, service or dest): its Top window on the range and mode.
    void TopClicked(const QString& part, int index);

    TTrafficMode Mode() const;
    QString StartText() const;
    QString EndText() const;
    // The rows on show (TOverviewQuery's table).
    const TStatisticsTable& Overview() const { return overview_; }
    bool QueryBusy() const { return worker_->Busy(); }

    TBarChart& TimeChart() const { return *timeChart_; }
    TBarChart& TopChart(const QString& part) const;
    const QLabel& SentTotal() const { return *sentTotal_; }
    const QLabel& ReceivedTotal() const { return *receivedTotal_; }

    QDateEdit* ed_startdate = nullptr;
    QDateEdit* ed_enddate = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    QToolButton* ToolButton1 = nullptr;

private:
    void BuildToolbar(QToolBar& bar);
    void ShowOverview(TStatisticsResult& result);
    void FillTotals();
    void FillTime();
    void FillTop(const QString& part);
    // The rows of one part, in order.
    std::vector<std::size_t> PartRows(const QString& part) const;

    TClock today_;
    std::unique_ptr<TQueryWorker> worker_;
    TStatisticsTable overview_;
    TOverviewRequest shown_;   // the request of the rows on show
    QLabel* sentTotal_ = nullptr;
    QLabel* receivedTotal_ = nullptr;
    TBarChart* timeChart_ = nullptr;
    TBarChart* userBars_ = nullptr;
    TBarChart* serviceBars_ = nullptr;
    TBarChart* destBars_ = nullptr;
};
