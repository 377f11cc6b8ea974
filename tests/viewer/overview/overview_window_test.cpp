// Tests of the overview window and the windows its charts lead to, and of the user window's days, offscreen.
#include "support/held_query.h"
#include "support/query_wait.h"
#include "support/temp_folder.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/frame/bar_chart.h"
#include "viewer/frame/main_window.h"
#include "viewer/overview/overview_fixture.h"
#include "viewer/overview/overview_window.h"
#include "viewer/rankings/top_windows.h"
#include "viewer/user/user_windows.h"
#include "viewer/window_catalog.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QAction>
#include <QChart>
#include <QDateEdit>
#include <QRadioButton>
#include <QTest>

namespace {

class OverviewWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        FillOverviewFixture(fixture);
        main = std::make_unique<Tfmmain>(fixture.Path());
        RegisterWindows(*main);
        main->resize(1100, 800);
        main->show();
    }

    // The overview on a clock that says 2026/03/31: this month is the whole of March.
    Tfmoverview* OpenOverview()
    {
        auto* window = new Tfmoverview(*main, [] { return QDate(2026, 3, 31); });
        main->AddChild(window);
        EXPECT_TRUE(WaitForQueries(*main));
        return window;
    }
    template <class TWindow>
    TWindow* Open() const
    {
        for (QMdiSubWindow* window : main->ChildWindows())
            if (auto* found = qobject_cast<TWindow*>(window)) return found;
        return nullptr;
    }
    // A click on a bar of the chart, as a person makes it.
    void Click(TBarChart& chart, int category)
    {
        // The chart's window in front, as a person sees it before clicking into it.
        for (QWidget* parent = chart.parentWidget(); parent != nullptr; parent = parent->parentWidget())
            if (auto* window = qobject_cast<QMdiSubWindow*>(parent)) main->MdiArea().setActiveSubWindow(window);
        chart.viewport()->repaint();
        const QPoint at = chart.CategoryPoint(category);
        ASSERT_FALSE(at.isNull());
        ASSERT_TRUE(chart.viewport()->rect().contains(at)) << at.x() << "," << at.y();
        QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(WaitForQueries(*main));
    }
    // A set's values in the order of the categories.
    static std::vector<qreal> Values(const TBarChart& chart, int set)
    {
        std::vector<qreal> values;
        for (int category = 0; category < chart.Categories().size(); ++category)
            values.push_back(static_cast<qreal>(chart.Value(set, category)));
        return values;
    }

    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
};

TEST_F(OverviewWindowTest, OpensFromTheMenuOnceAndAtStartOnlyWhenNoWindowWasOpen)
{
    TTempFolder settings;
    const QString file = QString::fromStdString(settings.File("trafview.ini"));
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    // Nothing remembered: the overview.
    OpenStartWindows(*main);
    ASSERT_EQ(main->ChildWindows().size(), 1);
    EXPECT_NE(Open<Tfmoverview>(), nullptr);
    EXPECT_EQ(Open<Tfmoverview>()->windowTitle(), QStringLiteral("流量總覽"));
    ASSERT_TRUE(WaitForQueries(*main));

    // Top User was open when the viewer closed: it comes back, the overview does not.
    delete Open<Tfmoverview>();
    main->findChild<QAction*>("opuser1")->trigger();
    ASSERT_TRUE(WaitForQueries(*main));
    main->close();
    main = std::make_unique<Tfmmain>(fixture.Path());
    RegisterWindows(*main);
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    main->show();
    OpenStartWindows(*main);
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(main->ChildWindows().size(), 1);
    EXPECT_NE(Open<Tfmtopuser>(), nullptr);

    // The View menu opens it, once.
    QAction* item = main->findChild<QAction*>("OverviewAction");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    item->trigger();
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(main->ChildWindows().size(), 2);
    EXPECT_NE(Open<Tfmoverview>(), nullptr);
}

TEST_F(OverviewWindowTest, ShowsThisMonthWithItsDaysAndTopFives)
{
    Tfmoverview* overview = OpenOverview();
    EXPECT_EQ(overview->StartText(), "2026/03/01");
    EXPECT_EQ(overview->EndText(), "2026/03/31");
    // Every day of March, sent and received, zero where there was nothing.
    const TBarChart& days = overview->TimeChart();
    ASSERT_EQ(days.Categories().size(), 31);
    EXPECT_EQ(days.Categories().front(), "03/01");
    const std::vector<qreal> sent = Values(days, 0);
    const std::vector<qreal> received = Values(days, 1);
    EXPECT_EQ((std::vector<qreal>(sent.begin(), sent.begin() + 5)), (std::vector<qreal>{1000, 3500, 0, 1040, 5000}));
    EXPECT_EQ((std::vector<qreal>(received.begin(), received.begin() + 5)), (std::vector<qreal>{0, 6000, 0, 900, 0}));
    // The five largest senders, named as the grids name them, largest first.
    EXPECT_EQ(overview->TopChart("user").Categories(), (QStringList{"pc-a", "pc-b", "192.168.1.30", "192.168.1.40", "192.168.1.50"}));
    EXPECT_EQ(Values(overview->TopChart("user"), 0).front(), 9000);
    EXPECT_EQ(overview->TopChart("service").Categories().front(), "TCP https");
    EXPECT_EQ(overview->TopChart("dest").Categories().front(), "8.8.8.8");
    EXPECT_NE(overview->SentTotal().text().indexOf("10.3K"), -1) << overview->SentTotal().text().toStdString();

    // The mode changes the top fives' side, not the totals or the days.
    overview->rb_rec->click();
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(overview->TopChart("user").Categories(), (QStringList{"pc-a", "pc-b"}));
    EXPECT_EQ(Values(overview->TimeChart(), 0), sent);
}

TEST_F(OverviewWindowTest, AClickOnADayShowsThatDayAndOnAnHourItsUsers)
{
    Tfmoverview* overview = OpenOverview();
    Click(overview->TimeChart(), 3);   // 03/04
    EXPECT_EQ(overview->StartText(), "2026/03/04");
    EXPECT_EQ(overview->EndText(), "2026/03/04");
    ASSERT_EQ(overview->TimeChart().Categories().size(), 24);
    EXPECT_EQ(Values(overview->TimeChart(), 0)[12], 340);
    EXPECT_EQ(Values(overview->TimeChart(), 1)[8], 200);

    // An hour of that day: the user daily window on the day.
    Click(overview->TimeChart(), 23);
    auto* daily = Open<Tfminsideuserdialy>();
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->DateText(), "2026/03/04");
    EXPECT_EQ(daily->Model().Table().RowCount(), 5u);
}

TEST_F(OverviewWindowTest, AClickOnATopBarOpensItsRankingOnTheRangeAndMode)
{
    Tfmoverview* overview = OpenOverview();
    overview->rb_rec->click();
    ASSERT_TRUE(WaitForQueries(*main));
    const struct {
        const char* Part;
        const QMetaObject* Window;
    } cases[] = {{"user", &Tfmtopuser::staticMetaObject}, {"service", &Tfmtopservice::staticMetaObject}, {"dest", &Tfmtopdest::staticMetaObject}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Part);
        Click(overview->TopChart(c.Part), 1);
        if (HasFatalFailure()) return;
        TTopWindow* ranking = nullptr;
        for (QMdiSubWindow* window : main->ChildWindows())
            if (window->metaObject() == c.Window) ranking = static_cast<TTopWindow*>(window);
        ASSERT_NE(ranking, nullptr);
        EXPECT_EQ(ranking->findChild<QDateEdit*>("ed_startdate")->date(), QDate(2026, 3, 1));
        EXPECT_EQ(ranking->findChild<QDateEdit*>("ed_enddate")->date(), QDate(2026, 3, 31));
        EXPECT_TRUE(ranking->findChild<QRadioButton*>("rb_rec")->isChecked());
        // Its grid ranks the range: the same first row as the overview's bar.
        ASSERT_GT(ranking->Model().Table().RowCount(), 1u);
        EXPECT_EQ(ranking->Model().Table().Value(0, TStatisticsQuery::kVolumeField).toLongLong(),
                  static_cast<qlonglong>(Values(overview->TopChart(c.Part), 0).front()));
    }
}

// The user window shows the current user's days; a click on one opens the user daily window on
// that day with that user chosen, also when the user is not the day's first.
TEST_F(OverviewWindowTest, UserWindowsDaysLeadToTheUsersDay)
{
    main->findChild<QAction*>("N2")->trigger();
    auto* users = Open<Tfminsideinuser>();
    ASSERT_NE(users, nullptr);
    users->ed_startdate->setDate(QDate(2026, 3, 1));
    users->ed_enddate->setDate(QDate(2026, 3, 5));
    users->ToolButton6Click();
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(users->DayChart().Categories(), (QStringList{"03/01", "03/02", "03/03", "03/04", "03/05"}));
    EXPECT_EQ(Values(users->DayChart(), 0), (std::vector<qreal>{1000, 3000, 0, 0, 5000}));   // pc-a, the first row

    users->SetCurrentRow(1);   // pc-b
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Values(users->DayChart(), 0), (std::vector<qreal>{0, 500, 0, 700, 0}));
    EXPECT_NE(users->DayChart().Chart().title().indexOf("192.168.1.20"), -1);

    Click(users->DayChart(), 1);   // 03/02, where pc-a sent more
    auto* daily = Open<Tfminsideuserdialy>();
    ASSERT_NE(daily, nullptr);
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(daily->DateText(), "2026/03/02");
    const std::optional<std::size_t> current = daily->CurrentRow();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(daily->Model().Table().Value(*current, "u_localip").toString(), "192.168.1.20");
    EXPECT_EQ(daily->Hours().Value(14, TStatisticsQuery::kVolumeField).toLongLong(), 500);
}

// Choosing a row of the list on show while a new list is on its way does not supersede the new
// list with the old row's days.
TEST_F(OverviewWindowTest, ARowOfTheOldListDoesNotSupersedeTheNewUsers)
{
    main.reset();
    UseRollbackJournal(fixture);
    main = std::make_unique<Tfmmain>(PatientSource(fixture.Path()));
    RegisterWindows(*main);
    main->show();
    main->findChild<QAction*>("N2")->trigger();
    auto* users = Open<Tfminsideinuser>();
    ASSERT_NE(users, nullptr);
    users->ed_startdate->setDate(QDate(2026, 3, 1));
    users->ed_enddate->setDate(QDate(2026, 3, 5));
    users->ToolButton6Click();
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(users->Model().rowCount(), 6);
    {
        TExclusiveLock lock(fixture.Path());
        users->rb_rec->click();
        users->SetCurrentRow(1);
        EXPECT_TRUE(main->QueriesRunning());
    }
    ASSERT_TRUE(WaitForQueries(*main));
    // The received list, and its first user's days.
    ASSERT_EQ(users->Model().rowCount(), 2);
    EXPECT_EQ(Values(users->DayChart(), 0), (std::vector<qreal>{0, 6000, 0, 700, 0}));
}

}
