// Tests of the user daily window, offscreen: users, hour table and chart, SelectedHour, the analysis window.
#include "support/held_query.h"
#include "support/query_wait.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/frame/main_window.h"
#include "viewer/user/user_time_dest_window.h"
#include "support/timed_traffic.h"
#include "support/temp_folder.h"
#include "support/widget_application.h"
#include "viewer/frame/show_msg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QFile>
#include <QHeaderView>
#include <QLineSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QMdiSubWindow>
#include <QTest>

namespace {

constexpr const char* kToday = "2026/03/05";
constexpr const char* kPastDay = "2026/03/02";
using namespace timed_hosts;

class UserDailyWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        // Today (the clock says 09:30): Alice at 08 and at 11 (after the clock's hour).
        AddTimedTraffic(fixture, {kToday, "08:15:00", kAlice, kAliceMac, kServer, kServerMac, "out", 4000, 4});
        AddTimedTraffic(fixture, {kToday, "11:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 100, 1});
        // A past day: Alice out at 08 and inside the LAN to Bob at 10; Bob 1536 bytes at 11; the
        // server sends to Bob at 13.
        AddTimedTraffic(fixture, {kPastDay, "08:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 3000, 3, "6", "443"});
        AddTimedTraffic(fixture, {kPastDay, "10:30:00", kAlice, kAliceMac, kBob, kBobMac, "inout", 2000, 2, "6", "445"});
        AddTimedTraffic(fixture, {kPastDay, "11:00:00", kBob, kBobMac, kServer, kServerMac, "out", 1536, 2, "17", "53"});
        AddTimedTraffic(fixture, {kPastDay, "13:00:00", kServer, kServerMac, kBob, kBobMac, "in", 9000, 9, "6", "443"});
        fixture.AddLocalHost(kAlice, kAliceMac, "alice-pc");
        main = std::make_unique<Tfmmain>(fixture.Path());
        main->show();
    }

    // A window whose clock stands at 09:30 today, inside the main window.
    Tfminsideuserdialy* Open()
    {
        main->SetClock([] { return QDateTime(QDate::fromString(kToday, QStringLiteral("yyyy/MM/dd")), QTime(9, 30)); });
        auto* window = new Tfminsideuserdialy(*main);
        main->AddChild(window);
        EXPECT_TRUE(WaitForQueries(*main));
        return window;
    }

    void ShowDay(Tfminsideuserdialy& window, const char* day)
    {
        window.DateEdit1->setDate(QDate::fromString(day, QStringLiteral("yyyy/MM/dd")));
        window.ToolButton6->click();
        EXPECT_TRUE(WaitForQueries(*main));
    }

    static QString Cell(const Tfminsideuserdialy& window, int row, int column)
    {
        const QTableWidgetItem* item = window.HourTable->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }

    static int Analyses(const Tfmmain& main)
    {
        int count = 0;
        for (QMdiSubWindow* child : main.ChildWindows()) count += qobject_cast<Tfminsideusertimedest*>(child) != nullptr;
        return count;
    }

    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
};

TEST_F(UserDailyWindowTest, OpensOnTodayUpToTheCurrentHour)
{
    Tfminsideuserdialy* window = Open();
    EXPECT_EQ(window->windowTitle(), "使用者每日流量統計");
    EXPECT_EQ(window->DateText(), kToday);
    EXPECT_TRUE(window->rb_send->isChecked());
    EXPECT_TRUE(window->ToolButton4->isEnabled());   // prints the daily report
    EXPECT_EQ(window->SelectedHour, "");
    ASSERT_EQ(window->Model().rowCount(), 1);
    EXPECT_EQ(window->Grid().currentIndex().row(), 0);
    // "00" to "09" under their titles; 08 holds 4000 bytes (the exact count in its tooltip), 11
    // is after the clock's hour.
    ASSERT_EQ(window->HourTable->rowCount(), 10);
    EXPECT_FALSE(window->HourTable->horizontalHeader()->isHidden());
    EXPECT_EQ(window->HourTable->horizontalHeaderItem(0)->text(), "時段");
    EXPECT_EQ(window->HourTable->horizontalHeaderItem(1)->text(), "流量");
    EXPECT_EQ(Cell(*window, 9, 0), "09");
    EXPECT_EQ(Cell(*window, 8, 1), "3.91K");
    EXPECT_EQ(window->HourTable->item(8, 1)->toolTip(), "4,000");
    // The analysis button is drawn as a button, not as a flat heading.
    EXPECT_FALSE(window->ToolButton1->autoRaise());
    EXPECT_FALSE(window->ToolButton1->toolTip().isEmpty());
    ASSERT_EQ(window->ChartPoints().count(), 10);
    EXPECT_EQ(window->ChartPoints().at(8).y(), 4000);
    EXPECT_EQ(window->Chart().title(), QStringLiteral("192.168.1.10 分時流量統計圖"));
}

TEST_F(UserDailyWindowTest, PastDayHasEveryHourAndZeros)
{
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, kPastDay);
    ASSERT_EQ(window->Model().rowCount(), 2);
    // The grid shows whole numbers with separators: Alice 5,000, Bob 1,536.
    EXPECT_EQ(window->Model().data(window->Model().index(0, 2)).toString(), "alice-pc");
    EXPECT_EQ(window->Model().data(window->Model().index(1, 3)).toString(), "1,536");

    // Alice: 24 points and 24 rows under the title row, zeros where there was nothing.
    ASSERT_EQ(window->HourTable->rowCount(), 24);
    ASSERT_EQ(window->ChartPoints().count(), 24);
    EXPECT_EQ(Cell(*window, 0, 0), "00");
    EXPECT_EQ(Cell(*window, 23, 0), "23");
    EXPECT_EQ(Cell(*window, 9, 1), "0");
    EXPECT_EQ(window->ChartPoints().at(9).y(), 0);
    EXPECT_EQ(Cell(*window, 10, 1), "1.95K");

    // Another user row rebuilds the breakdown for that user: Bob's 1536 bytes are '1.50K'.
    window->Grid().setCurrentIndex(window->Model().index(1, 0));
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->Chart().title(), QStringLiteral("192.168.1.20 分時流量統計圖"));
    ASSERT_EQ(window->HourTable->rowCount(), 24);
    EXPECT_EQ(Cell(*window, 11, 1), "1.50K");
    EXPECT_EQ(window->ChartPoints().at(11).y(), 1536);
    EXPECT_EQ(Cell(*window, 8, 1), "0");

    // The hour table exports its 24 hours as the grids export their rows, from its menu.
    struct TRecorded final : TMessagePresenter {
        int Present(const QString&, const QString& text, TMsgKind) override
        {
            shown << text;
            return kIdOk;
        }
        QStringList shown;
    } messages;
    const TScopedMessagePresenter scoped(messages);
    EXPECT_EQ(window->HourTable->actions().size(), 2);
    TTempFolder folder;
    const QString path = QString::fromStdString(folder.File("hours.csv"));
    ASSERT_TRUE(window->ExportRowsTo(window->Hours(), path, TGridFormat::Csv));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_EQ(csv.count('\n'), 25) << csv.toStdString();
    EXPECT_TRUE(csv.contains("1.50K")) << csv.toStdString();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains(path)) << messages.shown[0].toStdString();
}

TEST_F(UserDailyWindowTest, ReceiveModeShowsTheReceivingSide)
{
    Tfminsideuserdialy* window = Open();
    window->DateEdit1->setDate(QDate(2026, 3, 2));
    window->rb_rec->click();
    EXPECT_TRUE(WaitForQueries(*main));
    // Bob received 9000 from outside and 2000 from Alice; the "out" rows are nobody's received
    // traffic.
    ASSERT_EQ(window->Model().rowCount(), 1);
    EXPECT_EQ(window->Model().Table().Value(0, "u_localip").toString(), kBob);
    EXPECT_EQ(window->Model().Table().Value(0, "csendlen").toLongLong(), 11000);
    EXPECT_EQ(window->Chart().title(), QStringLiteral("192.168.1.20 分時流量統計圖"));
    EXPECT_EQ(window->ChartPoints().at(13).y(), 9000);
    EXPECT_EQ(window->ChartPoints().at(10).y(), 2000);
    EXPECT_EQ(window->ChartPoints().at(11).y(), 0);

    window->rb_send->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->Model().Table().Value(0, "u_localip").toString(), kAlice);
}

TEST_F(UserDailyWindowTest, DayWithoutTrafficClearsTheBreakdown)
{
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, "2026/01/01");
    EXPECT_EQ(window->Model().rowCount(), 0);
    EXPECT_EQ(window->HourTable->rowCount(), 0);
    EXPECT_EQ(window->ChartPoints().count(), 0);
    EXPECT_EQ(window->Chart().title(), "分時流量統計圖");
}

// The hour axis labels every hour where the chart is wide enough and every n-th hour where it is
// not, each label with room for itself.
TEST_F(UserDailyWindowTest, ANarrowChartLabelsEveryNthHourWhole)
{
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, kPastDay);
    ASSERT_EQ(window->ChartPoints().count(), 24);
    auto* hours = qobject_cast<QCategoryAxis*>(window->Chart().axes(Qt::Horizontal).value(0));
    ASSERT_NE(hours, nullptr);
    const struct {
        const char* name;
        int width;
        bool everyHour;
    } cases[] = {{"wide", 1200, true}, {"narrow", 260, false}, {"wide again", 1200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->HourChart().resize(c.width, 240);
        QApplication::processEvents();
        const QStringList labels = hours->categoriesLabels();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.front(), "00");
        EXPECT_EQ(labels.size() == 24, c.everyHour) << labels.join(' ').toStdString();
        // Each label shown has room for itself and a gap before the next.
        const double each = window->Chart().plotArea().width() / 24 * (24.0 / labels.size());
        EXPECT_GE(each, QFontMetrics(hours->labelsFont()).horizontalAdvance("00") + 6) << labels.size();
    }
}

TEST_F(UserDailyWindowTest, SelectedHourFollowsTheQueryButtonAndTheHourTable)
{
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, kPastDay);
    EXPECT_EQ(window->SelectedHour, "00");
    EXPECT_EQ(window->HourTable->currentRow(), 0);

    window->HourTable->setCurrentCell(10, 1);
    EXPECT_EQ(window->SelectedHour, "10");
    // A rebuild for another user keeps it, and keeps the row shown as chosen.
    window->Grid().setCurrentIndex(window->Model().index(1, 0));
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->SelectedHour, "10");
    EXPECT_EQ(window->HourTable->currentRow(), 10);
    window->ToolButton6->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->SelectedHour, "00");
}

// A double click on an hour, in the table or on the chart, opens that hour's destinations (and
// re-targets the analysis once it is open).
TEST_F(UserDailyWindowTest, DoubleClickOnAnHourOpensItsDestinations)
{
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, kPastDay);
    window->Grid().setCurrentIndex(window->Model().index(0, 0));
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(window->HourTable->rowCount(), 24);
    main->resize(1000, 700);
    window->showMaximized();
    QApplication::processEvents();

    window->HourTable->scrollToItem(window->HourTable->item(10, 1));
    // A double click as the window system delivers it: a click, then the second press.
    const QPoint hour10 = window->HourTable->visualItemRect(window->HourTable->item(10, 1)).center();
    QTest::mouseClick(window->HourTable->viewport(), Qt::LeftButton, {}, hour10);
    QTest::mouseDClick(window->HourTable->viewport(), Qt::LeftButton, {}, hour10);
    EXPECT_TRUE(WaitForQueries(*main));
    QPointer<Tfminsideusertimedest> analysis = window->TimeDest();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(window->SelectedHour, "10");
    EXPECT_EQ(analysis->FHour, "10");
    EXPECT_EQ(analysis->st_ip->text(), kAlice);
    ASSERT_EQ(analysis->Model().rowCount(), 1);
    EXPECT_EQ(analysis->Model().Table().Value(0, "u_remoteip").toString(), kBob);

    // On the chart: the point of hour 08, and a place outside the plot that opens nothing.
    main->MdiArea().setActiveSubWindow(window);
    QChartView& chart = window->HourChart();
    const QPointF at = window->Chart().mapToPosition(window->ChartPoints().at(8), window->Chart().series().value(0));
    const QPoint hour8 = chart.mapFromScene(window->Chart().mapToScene(at));
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, hour8);
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, hour8);
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->TimeDest(), analysis.data());
    EXPECT_EQ(analysis->FHour, "08");
    EXPECT_EQ(window->SelectedHour, "08");
    EXPECT_EQ(window->HourTable->currentRow(), 8);
    ASSERT_EQ(analysis->Model().rowCount(), 1);
    EXPECT_EQ(analysis->Model().Table().Value(0, "u_remoteip").toString(), kServer);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(analysis->FHour, "08");
}

TEST_F(UserDailyWindowTest, AnalysisOpensOnceAndFollowsTheUserAndHour)
{
    Tfminsideuserdialy* window = Open();
    // Before any hour is chosen the hour is empty: the whole day.
    window->ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    QPointer<Tfminsideusertimedest> analysis = window->TimeDest();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->st_ip->text(), kAlice);
    EXPECT_EQ(analysis->st_mac->text(), kAliceMac);
    EXPECT_EQ(analysis->st_name->text(), "alice-pc");
    EXPECT_EQ(analysis->st_date->text(), QStringLiteral("2026/03/05 時"));
    ASSERT_EQ(analysis->Model().rowCount(), 1);
    EXPECT_EQ(analysis->Model().Table().Value(0, "csendlen").toLongLong(), 4100);

    // Another day, hour and user: the same window, re-targeted and in front.
    ShowDay(*window, kPastDay);
    window->Grid().setCurrentIndex(window->Model().index(0, 0));
    EXPECT_TRUE(WaitForQueries(*main));
    window->HourTable->setCurrentCell(10, 0);
    window->ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->TimeDest(), analysis.data());
    EXPECT_EQ(Analyses(*main), 1);
    EXPECT_EQ(main->MdiArea().activeSubWindow(), analysis.data());
    EXPECT_EQ(analysis->st_date->text(), QStringLiteral("2026/03/02 10時"));
    ASSERT_EQ(analysis->Model().rowCount(), 1);
    EXPECT_EQ(analysis->Model().Table().Value(0, "u_remoteip").toString(), kBob);

    // The LAN box stays checked across a re-target; receive mode lists the senders.
    analysis->chk_lan->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(analysis->FHour, "10");
    window->HourTable->setCurrentCell(8, 0);
    window->ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_TRUE(analysis->chk_lan->isChecked());
    EXPECT_EQ(analysis->Model().rowCount(), 0);   // only "out" traffic at 08
    analysis->chk_lan->click();
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(analysis->Model().rowCount(), 1);
    EXPECT_EQ(analysis->Model().Table().Value(0, "u_remoteip").toString(), kServer);

    // Closing the daily window closes the analysis it owns.
    delete window;
    EXPECT_TRUE(analysis.isNull());
}

TEST_F(UserDailyWindowTest, MenuItemOpensTheWindowThroughTheGate)
{
    main->RegisterWindow<Tfminsideuserdialy>("N3");
    QAction* item = main->findChild<QAction*>("N3");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(WaitForQueries(*main));
    item->trigger();
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(main->ChildWindows().size(), 1);
    EXPECT_NE(qobject_cast<Tfminsideuserdialy*>(main->ChildWindows().front()), nullptr);
}

TEST_F(UserDailyWindowTest, ARowChosenInTheListOnShowDoesNotSupersedeTheNewListItWaitsFor)
{
    // Connections that would wait ten minutes for the lock below.
    main.reset();
    UseRollbackJournal(fixture);
    main = std::make_unique<Tfmmain>(PatientSource(fixture.Path()));
    main->show();
    Tfminsideuserdialy* window = Open();
    ShowDay(*window, kPastDay);
    ASSERT_EQ(window->Model().rowCount(), 2);
    {
        TExclusiveLock lock(fixture.Path());
        window->rb_rec->click();
        // Bob's row of the send list still on show: its hours are not worth the new list's wait.
        window->Grid().setCurrentIndex(window->Model().index(1, 0));
        EXPECT_TRUE(window->QueryBusy());
    }
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(window->Model().rowCount(), 1);
    EXPECT_EQ(window->Model().Table().Value(0, "u_localip").toString(), kBob);
    EXPECT_EQ(window->Chart().title(), QStringLiteral("192.168.1.20 分時流量統計圖"));
    EXPECT_EQ(window->ChartPoints().at(13).y(), 9000);
}

}
