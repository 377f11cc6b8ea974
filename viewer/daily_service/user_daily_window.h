// Tfminsideuserdialy: every user's traffic on one day, with the hourly breakdown of the current user.
#pragma once

#include "viewer/frame/calc_any_form.h"
#include "viewer/user/user_time_dest_window.h"

#include <QDateEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

class QAreaSeries;
class QLabel;
class QChart;
class QChartView;
class QLineSeries;

class Tfminsideuserdialy : public Tcalcanylform {
    Q_OBJECT
public:
    // The main window's clock gives today's date and, for today, the last hour of the breakdown.
    explicit Tfminsideuserdialy(Tfmmain& main);

    // Lists the users of the day ("yyyy/mm/dd") in the mode; the first row's hours follow.
    void QueryUsers(const QString& date, TTrafficMode mode);
    // Puts the day and the mode into the toolbar and lists the day's users; the user of that
    // address and hardware address, when given and listed, becomes the current row (else the first).
    void ShowDay(const QString& date, TTrafficMode mode, const QString& ip = {}, const QString& mac = {});
    // Rebuilds the chart and the hour table for one user of the day.
    void ShowHours(const QString& date, const QString& ip, const QString& mac, TTrafficMode mode);

    void rb_sendClick();
    void rb_recClick();
    // "查詢": the users of the chosen day, and the analysis hour back to "00".
    void ToolButton6Click();
    // The current user row changed.
    void mDataSetAfterScroll();
    // A row of the hour table was chosen.
    void GridSelectCell(int row);
    // "目地IP分析": opens or re-targets the analysis window for the current user and SelectedHour.
    void ToolButton1Click();
    // A double click on an hour (the chart's point or the table's row): that hour's analysis.
    void OpenHour(int row);
    // The hour chart, where a double click on an hour opens its analysis.
    QChartView& HourChart() const { return *chartView_; }

    QString DateText() const;
    TTrafficMode Mode() const;
    // The analysis window this window opened, while it is open.
    Tfminsideusertimedest* TimeDest() const { return timeDest_; }
    // The hourly rows behind the chart and the hour table.
    const TStatisticsTable& Hours() const { return hours_; }
    QChart& Chart() const { return *DBChart1; }
    QLineSeries& ChartPoints() const { return *points_; }

    // The hour label last chosen in the hour table; "00" after the query button.
    QString SelectedHour;

    QDateEdit* DateEdit1 = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    // The hour table: column 0 the hour label ("時段"), column 1 its volume text ("流量"; the
    // exact count in its tooltip).
    QTableWidget* HourTable = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBottomPanel();
    void ClearHours(const QString& title);
    void FillHours();
    // Keeps the hour table's highlight on SelectedHour without choosing a row.
    void HighlightSelectedHour();
    void ModelReset();
    // The hour axis's labels: every hour, or every step-th where the chart is too narrow for all.
    void LabelHours();
    QString CurrentUserField(const QString& field) const;

    bool usersPending_ = false;   // a list of users was asked for and has not arrived
    // The user ShowDay asked for, made current when the list arrives.
    QString pendingIp_;
    QString pendingMac_;
    QChart* DBChart1 = nullptr;
    QChartView* chartView_ = nullptr;
    QLabel* chartEmpty_ = nullptr;
    QAreaSeries* Series1 = nullptr;
    QLineSeries* points_ = nullptr;
    TStatisticsTable hours_;
    int labelledStep_ = 0;   // the step of the hour labels shown; 0 before the first
    QPointer<Tfminsideusertimedest> timeDest_;
};
