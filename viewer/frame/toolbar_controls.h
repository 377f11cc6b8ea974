// Controls the statistics windows share: the toolbars' date boxes, mode buttons and buttons, the pie strip below the grid.
#pragma once

#include "viewer/query/statistics_query.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>

#include <functional>

class QToolBar;
class QVBoxLayout;
class TStatisticsPie;
class Tcalcanylform;

// A date box showing a date (today, as the window's clock says) as "yyyy/MM/dd", the form
// ov_traffic stores, with a calendar popup.
// Typing a whole date replaces the date shown: typing starts at the year whichever part the
// cursor was in, and "/" goes on to the month and the day.
class TDateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateBox(QDate date, QWidget* parent = nullptr);

signals:
    // Enter or Return in the box, once what was typed is the box's date.
    void ReturnPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool freshFocus_ = false;   // nothing typed since the box got the focus
    bool advanced_ = false;     // the last digit filled its part and moved to the next one
};

TDateBox* DateBox(QWidget* parent, const char* name, QDate date);
// The date of a box in the stored form.
QString DateText(const QDateEdit& box);

// A flat toolbar button of at least 87 by 23 pixels, with a tooltip saying what it does.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption, const QString& toolTip);

// The send/receive pair of a statistics window: rb_send "傳送流量" (checked) and rb_rec
// "接收流量", navy 標楷體 at 15 pixels. A click on either runs `clicked`, when given.
struct TModeButtons {
    QRadioButton* Send = nullptr;
    QRadioButton* Receive = nullptr;

    TTrafficMode Mode() const;
    void SetMode(TTrafficMode mode) const;
};
TModeButtons ModeButtons(QWidget* parent, const std::function<void()>& clicked = {});
// The same, added to a toolbar.
TModeButtons ModeButtons(QToolBar& bar, const std::function<void()>& clicked = {});

// The pie below a window's grid, across its width, the line between them dragged by a person.
TStatisticsPie* PieStrip(Tcalcanylform& window, const QString& title);

// The quick ranges button "日期範圍" (object name QuickRanges): its menu lists 今天, 昨天, 本週,
// 上週, 本月, 上月, 最近 7 天 and 最近 30 天; choosing one sets both boxes to the range around the
// date `today` gives at that moment and runs `chosen`.
QToolButton* QuickRangeButton(QWidget* parent, QDateEdit& start, QDateEdit& end, std::function<QDate()> today,
                              std::function<void()> chosen);
// Whether the interval of the boxes may be queried: false, after a warning, when the start is
// after the end.
bool RangeAccepted(const QDateEdit& start, const QDateEdit& end);
