// Tests of the toolbar controls the statistics windows share: the date box, the quick ranges, the range check, the mode buttons.
#include "viewer/frame/show_msg.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/query/traffic_dates.h"
#include "support/widget_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>

namespace {

// Stands in for the message boxes by recording each message's text and kind and answering kIdOk to
// every one; the title is ignored because no test checks it.
class TRecordedMessages final : public TMessagePresenter {
public:
    int Present(const QString&, const QString& text, TMsgKind kind) override
    {
        asked.push_back({text, kind});
        return kIdOk;
    }
    std::vector<std::pair<QString, TMsgKind>> asked;
};

class ToolbarControlsTest : public testing::Test {
protected:
    // Each test builds widgets, so WidgetApplication() runs before every test.
    void SetUp() override { WidgetApplication(); }
    // Sends a FocusIn event with the chosen reason straight to the box, so the box sees that
    // reason without a window being shown or activated.
    static void GiveFocus(QWidget& box, Qt::FocusReason reason)
    {
        QFocusEvent event(QEvent::FocusIn, reason);
        QApplication::sendEvent(&box, &event);
    }
};

TEST_F(ToolbarControlsTest, TypingAWholeDateReplacesTheDateShownWhereverTheCursorWas)
{
    const struct {
        QDateTimeEdit::Section CursorIn;
        Qt::FocusReason Reason;
        const char* Typed;
        QDate Expected;
    } cases[] = {
        {QDateTimeEdit::DaySection, Qt::MouseFocusReason, "2025/03/04", QDate(2025, 3, 4)},
        {QDateTimeEdit::MonthSection, Qt::MouseFocusReason, "2025/03/04", QDate(2025, 3, 4)},
        {QDateTimeEdit::YearSection, Qt::TabFocusReason, "2024/12/31", QDate(2024, 12, 31)},
        {QDateTimeEdit::DaySection, Qt::OtherFocusReason, "2026/1/9", QDate(2026, 1, 9)},
    };
    // Each case gets a fresh box on 2026/12/13, so no case starts from the date an earlier case
    // typed.
    for (const auto& c : cases) {
        TDateBox box(QDate(2026, 12, 13));
        box.setCurrentSection(c.CursorIn);
        GiveFocus(box, c.Reason);
        // The section is set again after the focus event, so the case starts with the cursor in
        // the chosen section whatever the focus handling moved.
        box.setCurrentSection(c.CursorIn);
        QTest::keyClicks(&box, QString::fromLatin1(c.Typed));
        // interpretText commits the typed text, so date() shows it without waiting for focus to
        // leave.
        box.interpretText();
        EXPECT_EQ(box.date(), c.Expected) << c.Typed << " typed with the cursor in section " << c.CursorIn;
    }
}

// Return and Enter each emit ReturnPressed exactly once, and the date read inside the slot is
// already the typed 2026/11/05, so the text is taken before the signal goes out.
TEST_F(ToolbarControlsTest, EnterTakesWhatWasTypedAndTellsOnce)
{
    TDateBox box(QDate(2026, 12, 13));
    std::vector<QDate> told;
    QObject::connect(&box, &TDateBox::ReturnPressed, [&] { told.push_back(box.date()); });
    GiveFocus(box, Qt::MouseFocusReason);
    QTest::keyClicks(&box, QStringLiteral("2026/11/05"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Enter);
    EXPECT_EQ(told, (std::vector<QDate>{QDate(2026, 11, 5), QDate(2026, 11, 5)}));
}

TEST_F(ToolbarControlsTest, AQuickRangeSetsBothBoxesAndRunsOnce)
{
    QWidget parent;
    // The boxes start far from the clock's day, which is a Wednesday.
    QDateEdit* start = DateBox(&parent, "ed_startdate", QDate(2020, 1, 1));
    QDateEdit* end = DateBox(&parent, "ed_enddate", QDate(2020, 1, 1));
    const QDate today(2026, 3, 4);
    int runs = 0;
    // Today comes from the lambda, so every expected range is fixed; both boxes start on
    // 2020/01/01, so each range visibly moves them.
    QToolButton* button = QuickRangeButton(&parent, *start, *end, [&] { return today; }, [&] { ++runs; });
    EXPECT_EQ(button->objectName(), "QuickRanges");
    const QList<QAction*> ranges = button->menu()->actions();
    // The menu's actions are paired with QuickRanges() by index, so both must hold the same ranges
    // in the same order.
    ASSERT_EQ(ranges.size(), static_cast<qsizetype>(QuickRanges().size()));
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        ranges[i]->trigger();
        const TDateRange expected = QuickRangeDates(QuickRanges()[i].Range, today);
        EXPECT_EQ(start->date(), expected.Start) << ranges[i]->text().toStdString();
        EXPECT_EQ(end->date(), expected.End) << ranges[i]->text().toStdString();
        // Each trigger runs the callback exactly once, so after action i the count is i + 1.
        EXPECT_EQ(runs, i + 1);
    }
}

TEST_F(ToolbarControlsTest, AStartAfterTheEndIsRefusedWithOneWarning)
{
    TRecordedMessages messages;
    TScopedMessagePresenter scoped(messages);
    QWidget parent;
    QDateEdit* start = DateBox(&parent, "ed_startdate", QDate(2026, 3, 4));
    QDateEdit* end = DateBox(&parent, "ed_enddate", QDate(2026, 3, 4));
    start->setDate(QDate(2026, 3, 4));
    end->setDate(QDate(2026, 3, 4));
    // Equal dates are accepted without a message, because the single recorded warning comes from
    // the reversed range that follows.
    EXPECT_TRUE(RangeAccepted(*start, *end));
    end->setDate(QDate(2026, 3, 3));
    EXPECT_FALSE(RangeAccepted(*start, *end));
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].second, mkWarning);
    EXPECT_TRUE(messages.asked[0].first.contains("2026/03/04") && messages.asked[0].first.contains("2026/03/03"))
        << messages.asked[0].first.toStdString();
}

TEST_F(ToolbarControlsTest, ModeButtonsStartOnSendAndRunTheirClick)
{
    QToolBar bar;
    int runs = 0;
    const TModeButtons modes = ModeButtons(bar, [&] { ++runs; });
    EXPECT_EQ(modes.Send->objectName(), "rb_send");
    EXPECT_EQ(modes.Receive->objectName(), "rb_rec");
    // Send is checked before any click.
    EXPECT_EQ(modes.Mode(), TTrafficMode::Send);
    modes.Receive->click();
    EXPECT_EQ(modes.Mode(), TTrafficMode::Receive);
    EXPECT_EQ(runs, 1);
    modes.SetMode(TTrafficMode::Send);
    EXPECT_TRUE(modes.Send->isChecked());
    // SetMode checks Send without running the click callback, so the count stays at 1.
    EXPECT_EQ(runs, 1);
}

}
