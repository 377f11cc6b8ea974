// Tfminsideinuser and its drill-downs Tfminsideuserdest and Tfminsideuserservice: grids and pies over the user queries.
#pragma once

#include "viewer/frame/calc_any_form.h"
#include "viewer/query/pie_slices.h"
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_queries.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

#include <memory>

class TBarChart;
class TStatisticsPie;

// The page of one user's drill-down: labels of the user, the page list, the mode, the page's
// rows and a pie of their shares of the user's whole total. Filled through ShowDetail only.
class TUserDetailWindow : public Tcalcanylform {
    Q_OBJECT
public:
    // Start date, end date ("yyyy/mm/dd"), the user's address and hardware address, the mode and
    // the page (a decimal text, 0 first).
    void ShowDetail(const QString& date1, const QString& date2, const QString& ip, const QString& mac,
                    TTrafficMode mode, const QString& page);

    // The page list's choice and the radio buttons, as a click runs them.
    void Cb_countClick();
    void rb_sendClick();
    void rb_recClick();

    QLabel* st_ip = nullptr;
    QLabel* st_mac = nullptr;
    QLabel* st_date = nullptr;
    QLabel* st_name = nullptr;
    QComboBox* Cb_count = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    TStatisticsPie& Pie() const { return *DBChart1; }
    // The slices the pie shows: the page's rows as shares of the user's whole total.
    const std::vector<TPieSlice>& Slices() const { return slices_; }
    // The user's whole total of the last ShowDetail (0 when the user has no traffic).
    int64_t TotalVolume() const { return totalVolume_; }

protected:
    struct TLayout {
        QString Caption;
        QString ExportView;   // the trafview --export view of the same page
    };
    TUserDetailWindow(Tfmmain& main, TChildForm* owner, const TLayout& layout);
    virtual std::unique_ptr<TUserPageQuery> MakeQuery(const TUserDetailRequest& request) const = 0;
    // The page a change of mode shows: the destinations keep the page, the services go back to
    // the first one.
    virtual int PageAfterModeChange() const = 0;

private:
    void BuildLabels();
    TTrafficMode Mode() const;

    QString FIP;
    QString FMAC;
    QString FDate1;
    QString FDate2;
    int64_t totalVolume_ = 0;
    TStatisticsPie* DBChart1 = nullptr;
    std::vector<TPieSlice> slices_;
};

// 使用者目地IP統計: the addresses the user sent to, or that sent to the user.
class Tfminsideuserdest final : public TUserDetailWindow {
    Q_OBJECT
public:
    Tfminsideuserdest(Tfmmain& main, TChildForm* owner);

protected:
    std::unique_ptr<TUserPageQuery> MakeQuery(const TUserDetailRequest& request) const override;
    int PageAfterModeChange() const override;
};

// 使用者服務統計: the user's services.
class Tfminsideuserservice final : public TUserDetailWindow {
    Q_OBJECT
public:
    Tfminsideuserservice(Tfmmain& main, TChildForm* owner);

protected:
    std::unique_ptr<TUserPageQuery> MakeQuery(const TUserDetailRequest& request) const override;
    int PageAfterModeChange() const override { return 0; }
};

// 使用者統計: every user of an interval, with the interval's protocol pie, the starting point
// of the drill-downs.
class Tfminsideinuser final : public Tcalcanylform {
    Q_OBJECT
public:
    explicit Tfminsideinuser(Tfmmain& main);

    // Start and end ("yyyy/mm/dd") and the mode.
    void QueryUsers(const QString& start, const QString& end, TTrafficMode mode);
    // The mode of the radio buttons.
    TTrafficMode Mode() const;

    // 查詢, either radio button and Enter in a date box; a start after the end is refused with a
    // warning and runs nothing.
    void ToolButton6Click();
    void ToolButton1Click();   // 目地IP統計, and a double click on a user
    void ToolButton4Click();   // 服務統計

    QDateEdit* ed_startdate = nullptr;
    QDateEdit* ed_enddate = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton9 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    TStatisticsPie& Pie() const { return *DBChart1; }
    // The protocol classes the pie shows.
    const std::vector<TPieSlice>& Slices() const { return slices_; }
    // Beside the pie: the current user's traffic day by day over the dates shown, rebuilt when
    // the current user changes; a click on a day opens the user daily window on it.
    TBarChart& DayChart() const { return *dayChart_; }
    // The rows behind the day chart (TTrafficSeriesQuery's), and whose they are.
    const TStatisticsTable& Days() const { return days_; }
    // The current user's days (the current row changed).
    void ShowUserDays();
    // A day of the day chart: the user daily window on that day, this user chosen there.
    void DayClicked(int index);
    // The drill-downs this window opened and owns, while they are open.
    Tfminsideuserdest* DestWindow() const { return dest_.data(); }
    Tfminsideuserservice* ServiceWindow() const { return service_.data(); }

private:
    void BuildToolbar();
    // The drill-down of that class through the window gate: a new one owned by this window, the
    // open one brought forward, or none when the window limit is reached.
    template <class TWindow>
    TWindow* DrillDown(QPointer<TWindow>& window);
    void FillDrillDown(TUserDetailWindow& window);

    TStatisticsPie* DBChart1 = nullptr;
    std::vector<TPieSlice> slices_;
    TBarChart* dayChart_ = nullptr;
    TStatisticsTable days_;
    bool usersPending_ = false;   // a list of users was asked for and has not arrived
    TUsersRequest usersShown_;     // the dates and mode of the users listed
    // The user, dates and mode of the days shown.
    TUsersRequest daysRequest_;
    QString daysIp_;
    QString daysMac_;
    QPointer<Tfminsideuserdest> dest_;
    QPointer<Tfminsideuserservice> service_;
};
