// Controls the statistics windows share.
#include "viewer/frame/toolbar_controls.h"

#include "viewer/frame/calc_any_form.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/traffic_dates.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

// The calendar popup lets a date be picked with the mouse, and kDateFormat fixes the order in
// which the typed parts (year, month, day) are filled.
TDateBox::TDateBox(QDate date, QWidget* parent) : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    setDisplayFormat(kDateFormat);
}

void TDateBox::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Set after the base handler so the next digit typed can restart the date at the year.
    freshFocus_ = true;
}

void TDateBox::keyPressEvent(QKeyEvent* event)
{
    // Both Return and Enter commit and signal, and the key is accepted here without reaching
    // QDateEdit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // What was typed becomes the date before the query reads it.
        interpretText();
        emit ReturnPressed();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Keys without text, such as arrows or modifiers, give an empty text and so count as neither
    // digit nor typing.
    const bool digit = !text.isEmpty() && text.front().isDigit();
    // The first digit after the box got the focus starts a new date at the year; the box would
    // otherwise type into the part the cursor is in and keep the others.
    if (freshFocus_ && digit) {
        setCurrentSection(QDateTimeEdit::YearSection);
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    // Only keys that produce text end the fresh state. For example, after pressing Left and then
    // "2", the "2" still starts at the year.
    if (!text.isEmpty()) freshFocus_ = false;
    // A part typed in full moves on by itself; the "/" typed after it then belongs to that move,
    // not to a second one that would skip the month.
    if (!digit && advanced_ && (text == QLatin1String("/") || text == QLatin1String("-"))) {
        advanced_ = false;
        event->accept();
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    // advanced_ is true only when this key was a digit and the section changed during the base
    // handler.
    advanced_ = digit && currentSectionIndex() != before;
}

TDateBox* DateBox(QWidget* parent, const char* name, QDate date)
{
    auto* box = new TDateBox(date, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QString DateText(const QDateEdit& box)
{
    return DateText(box.date());
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setMinimumSize(87, 23);
    return button;
}

TTrafficMode TModeButtons::Mode() const
{
    // If neither button is checked, this reports Receive.
    return Send->isChecked() ? TTrafficMode::Send : TTrafficMode::Receive;
}

void TModeButtons::SetMode(TTrafficMode mode) const
{
    // Both buttons are set explicitly rather than relying on radio exclusivity to uncheck the
    // other.
    Send->setChecked(mode == TTrafficMode::Send);
    Receive->setChecked(mode != TTrafficMode::Send);
}

TModeButtons ModeButtons(QWidget* parent, const std::function<void()>& clicked)
{
    const auto button = [&](const QString& text, const char* name) {
        auto* radio = new QRadioButton(text, parent);
        radio->setObjectName(QLatin1String(name));
        radio->setFont(ViewerFont(13));
        // With an empty function nothing is connected. Parent is the context object, so the
        // connection ends when parent is destroyed.
        if (clicked) QObject::connect(radio, &QRadioButton::clicked, parent, clicked);
        return radio;
    };
    TModeButtons buttons{button(QCoreApplication::translate("ToolbarControls", "傳送流量"), "rb_send"),
                         button(QCoreApplication::translate("ToolbarControls", "接收流量"), "rb_rec")};
    // Send is the starting mode.
    buttons.Send->setChecked(true);
    return buttons;
}

TModeButtons ModeButtons(QToolBar& bar, const std::function<void()>& clicked)
{
    // The cast selects the QWidget overload; without it this call would resolve to itself.
    const TModeButtons buttons = ModeButtons(static_cast<QWidget*>(&bar), clicked);
    bar.addWidget(buttons.Send);
    bar.addWidget(buttons.Receive);
    return buttons;
}

TStatisticsPie* PieStrip(Tcalcanylform& window, const QString& title)
{
    // The pie is parented to the window's client area before AddBelowGrid places it.
    auto* pie = new TStatisticsPie(title, &window.ClientArea());
    pie->setMinimumHeight(140);
    window.AddBelowGrid(pie);
    return pie;
}

QToolButton* QuickRangeButton(QWidget* parent, QDateEdit& start, QDateEdit& end, std::function<QDate()> today,
                              std::function<void()> chosen)
{
    QToolButton* button = ToolButton(parent, "QuickRanges", QCoreApplication::translate("ToolbarControls", "日期範圍"),
                                     QCoreApplication::translate("ToolbarControls", "選一個常用的日期範圍並查詢"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    for (const TQuickRangeEntry& entry : QuickRanges()) {
        QAction* action = menu->addAction(QCoreApplication::translate("TrafficDates", entry.Caption));
        // The boxes are captured by reference and must outlive the button. today() is called when
        // the entry is chosen, not when the menu is built.
        QObject::connect(action, &QAction::triggered, button, [&start, &end, today, chosen, range = entry.Range] {
            const TDateRange dates = QuickRangeDates(range, today());
            start.setDate(dates.Start);
            end.setDate(dates.End);
            if (chosen) chosen();
        });
    }
    button->setMenu(menu);
    return button;
}

bool RangeAccepted(const QDateEdit& start, const QDateEdit& end)
{
    // Equal dates pass, so a one-day range is allowed.
    if (start.date() <= end.date()) return true;
    ShowMsg(QCoreApplication::translate("ToolbarControls", "開始日期 %1 晚於結束日期 %2,請修正日期區間").arg(DateText(start), DateText(end)),
            mkWarning);
    return false;
}
