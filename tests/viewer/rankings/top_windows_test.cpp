// Tests of the Top User, Top Service and Top Dest windows, offscreen, and of their export views.
#include "support/child_process.h"
#include "support/held_query.h"
#include "support/query_wait.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"
#include "viewer/rankings/ranking_fixture.h"
#include "viewer/rankings/top_windows.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QDateEdit>
#include <QHeaderView>
#include <QSplitter>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QToolButton>
#include <QMenu>

namespace {

// The day the main window's clock says it is: after the fixture's days.
const QDate kToday(2026, 3, 9);

// Records each message instead of showing a dialog. Confirmations are answered yes and everything
// else OK. Tests can then run unattended and count the warnings a window raised.
class TRecordedMessages final : public TMessagePresenter {
public:
    int Present(const QString&, const QString& text, TMsgKind kind) override
    {
        asked.push_back({text, kind});
        return kind == mkConfirm ? kIdYes : kIdOk;
    }
    // Each entry is the message text and its kind, in the order the windows raised them.
    std::vector<std::pair<QString, TMsgKind>> asked;
};

// The main window's clock is fixed at noon on kToday, after both fixture days. A ranking therefore
// opens on a day with no traffic unless a test adds some for kToday.
class TopWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        FillRankingFixture(fixture);
        main = std::make_unique<Tfmmain>(fixture.Path());
        main->SetClock([] { return QDateTime(kToday, QTime(12, 0)); });
        main->resize(1100, 800);
        main->show();
    }

    // OpenChild's result is returned even when it is nullptr, which happens when the window is
    // already open. The wait covers the query a window runs as it opens.
    template <class TWindow>
    TWindow* Open()
    {
        auto* opened = main->OpenChild<TWindow>();
        EXPECT_TRUE(WaitForQueries(*main));
        return opened;
    }
    // A viewer on a rollback-journal copy of the file whose connections would wait ten minutes
    // for a lock (TExclusiveLock holds its queries).
    void ReopenPatient()
    {
        // The current viewer is destroyed before the file's journal mode is changed and a new
        // viewer is built on the patient source.
        main.reset();
        UseRollbackJournal(fixture);
        main = std::make_unique<Tfmmain>(PatientSource(fixture.Path()));
        main->SetClock([] { return QDateTime(kToday, QTime(12, 0)); });
        main->resize(1100, 800);
        main->show();
    }
    // The dates are parsed in yyyy/MM/dd, the form of kDay1 and kDay2. Text in any other form
    // would give an invalid date.
    static void SetRange(TTopWindow& window, const char* start, const char* end)
    {
        window.findChild<QDateEdit*>("ed_startdate")->setDate(QDate::fromString(start, "yyyy/MM/dd"));
        window.findChild<QDateEdit*>("ed_enddate")->setDate(QDate::fromString(end, "yyyy/MM/dd"));
    }
    static std::vector<std::vector<std::string>> Rows(const TTopWindow& window)
    {
        return VisibleRows(window.Model().Table());
    }
    // The rows trafview --export gives, as JSON, in the same text form as VisibleRows.
    std::vector<std::vector<std::string>> Exported(const std::vector<std::string>& arguments, const TTopWindow& window)
    {
        std::vector<std::string> all = arguments;
        for (const char* extra : {"--format", "json", "--db"}) all.push_back(extra);
        all.push_back(fixture.Path());
        TChildProcess program(TRAFVIEW_PROGRAM, all, {});
        EXPECT_EQ(program.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << program.Errors();
        std::vector<std::vector<std::string>> rows;
        const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(program.Output())).array();
        for (const QJsonValue& value : array) {
            std::vector<std::string> row;
            for (const TStatisticsColumn& column : window.Model().Table().Columns()) {
                const QJsonValue field = value.toObject().value(column.Field);
                // JSON numbers are turned into integer text, so 2500000000 reads as "2500000000",
                // as VisibleRows gives it, and not as a double's text. Other values are taken as
                // strings.
                row.push_back(field.isDouble() ? QString::number(field.toInteger()).toStdString() : field.toString().toStdString());
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Messages is declared before presenter. Members are destroyed in reverse order, so the
    // presenter holding a reference to messages goes first.
    QApplication& application = WidgetApplication();
    TRecordedMessages messages;
    TScopedMessagePresenter presenter{messages};
    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
};

// The grid above and the pie below share the window's height, the grid the larger part, with a
// line between them to drag.
void ExpectGridOverPie(TTopWindow& window)
{
    // Pending events are processed first so the splitter's layout has given the grid and the pie
    // their real heights before they are compared.
    QCoreApplication::processEvents();
    const QSplitter& splitter = window.GridSplitter();
    ASSERT_EQ(splitter.count(), 2);
    EXPECT_EQ(splitter.widget(0), &window.Grid());
    EXPECT_EQ(splitter.widget(1), &window.Pie());
    EXPECT_GT(window.Grid().height(), window.Pie().height());
    EXPECT_GT(window.Pie().height(), 100);
}

TEST_F(TopWindowsTest, OpenOnTodaysTopTenSendersWithTheirLayout)
{
    const QString today = kToday.toString("yyyy/MM/dd");
    for (int i = 1; i <= 12; ++i)
        fixture.AddTraffic({today.toStdString(), "10.0.0." + std::to_string(i), kMac10, "8.8.8.8", kRemote1, "6", "443", 1000 * i, i, "out"});
    fixture.AddLocalHost("10.0.0.12", kMac10, "boss-pc");
    Tfmtopuser* user = Open<Tfmtopuser>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->windowTitle(), "Top User");
    EXPECT_TRUE(user->isMaximized());
    EXPECT_EQ(user->findChild<QDateEdit*>("ed_startdate")->date(), kToday);
    EXPECT_EQ(user->findChild<TIEdit*>("ed_top")->text(), "10");
    EXPECT_TRUE(user->findChild<QRadioButton*>("rb_send")->isChecked());
    EXPECT_EQ(user->findChild<QToolButton*>("ToolButton1")->text(), "   查詢   ");
    ExpectGridOverPie(*user);
    ASSERT_EQ(user->Model().rowCount(), 10);
    EXPECT_EQ(user->Model().index(0, 0).data().toString(), "10.0.0.12");
    // The legend names the users as the grid does: by host name, by address where there is none.
    ASSERT_EQ(user->Pie().Legend().count(), 10);
    // A legend item's UserRole text is the percentage followed by the label. The suffix shows .12
    // named by its host and .11, which has none, by its address.
    EXPECT_TRUE(user->Pie().Legend().item(0)->data(Qt::UserRole).toString().endsWith(" boss-pc"));
    EXPECT_TRUE(user->Pie().Legend().item(1)->data(Qt::UserRole).toString().endsWith(" 10.0.0.11"));

    Tfmtopservice* service = Open<Tfmtopservice>();
    ASSERT_NE(service, nullptr);
    ExpectGridOverPie(*service);
    EXPECT_EQ(VisibleRows(service->Model().Table()), (std::vector<std::vector<std::string>>{{"TCP", "https", "78000", "78"}}));
    Tfmtopdest* dest = Open<Tfmtopdest>();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->windowTitle(), "Top Dest.");
    ExpectGridOverPie(*dest);
    // The gate: each window once.
    EXPECT_EQ(Open<Tfmtopuser>(), nullptr);
    // The refused second open added nothing: one window of each kind remains.
    EXPECT_EQ(main->ChildWindows().size(), 3);
    EXPECT_TRUE(messages.asked.empty());
}

// For each ranking, the grid must equal the program's export with the same range, count and mode.
// The send export passes only --from, while the receive export also passes --to. Both are expected
// to match the one-day grid. Switching back to send must restore the first rows exactly.
TEST_F(TopWindowsTest, QueryButtonAndRadioButtonsRerunAndMatchTheExport)
{
    const struct {
        const char* View;
        std::function<TTopWindow*()> Open;
    } windows[] = {{"top-users", [&] { return Open<Tfmtopuser>(); }},
                   {"top-services", [&] { return Open<Tfmtopservice>(); }},
                   {"top-dests", [&] { return Open<Tfmtopdest>(); }}};
    for (const auto& w : windows) {
        TTopWindow* window = w.Open();
        ASSERT_NE(window, nullptr) << w.View;
        SetRange(*window, kDay1, kDay1);
        window->findChild<TIEdit*>("ed_top")->setText("3");
        window->findChild<QToolButton*>("ToolButton1")->click();
        EXPECT_TRUE(WaitForQueries(*main));
        const auto sent = Rows(*window);
        EXPECT_EQ(sent.size(), 3u) << w.View;
        EXPECT_EQ(sent, Exported({"--export", w.View, "--from", kDay1, "--top", "3"}, *window)) << w.View;

        // A click on the receive button runs the receive ranking at once.
        window->findChild<QRadioButton*>("rb_rec")->click();
        EXPECT_TRUE(WaitForQueries(*main));
        const auto received = Rows(*window);
        EXPECT_NE(received, sent) << w.View;
        EXPECT_EQ(received, Exported({"--export", w.View, "--from", kDay1, "--to", kDay1, "--mode", "rec", "--top", "3"}, *window))
            << w.View;
        window->findChild<QRadioButton*>("rb_send")->click();
        EXPECT_TRUE(WaitForQueries(*main));
        EXPECT_EQ(Rows(*window), sent) << w.View;
    }
    EXPECT_TRUE(messages.asked.empty());
}

// A valid run first fills three rows. Each bad count is then tried through the receive button. The
// grid must keep those rows, and each refusal adds one warning, so five counts give five messages.
TEST_F(TopWindowsTest, BadCountIsRefusedWithAMessageAndRunsNothing)
{
    Tfmtopuser* window = Open<Tfmtopuser>();
    ASSERT_NE(window, nullptr);
    SetRange(*window, kDay1, kDay1);
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    const auto before = Rows(*window);
    ASSERT_EQ(before.size(), 3u);
    for (const char* count : {"0", "-1", "abc", "3 or 1=1", ""}) {
        window->findChild<TIEdit*>("ed_top")->setText(count);
        window->findChild<QRadioButton*>("rb_rec")->click();
        EXPECT_TRUE(WaitForQueries(*main));
        EXPECT_EQ(Rows(*window), before) << count;
    }
    ASSERT_EQ(messages.asked.size(), 5u);
    EXPECT_EQ(messages.asked[0].second, mkWarning);
    EXPECT_TRUE(messages.asked[0].first.contains("Top")) << messages.asked[0].first.toStdString();
}

// Enter works in every box and uses that moment's values. A count of 2 on day 1 gives 2 rows. Days
// 1 to 2 with count 2 give 2. Day 1 with count 3 gives all three day-1 senders.
TEST_F(TopWindowsTest, EnterInAnyToolbarBoxRunsTheRankingAndAStartAfterTheEndRunsNothing)
{
    Tfmtopuser* window = Open<Tfmtopuser>();
    ASSERT_NE(window, nullptr);
    auto* start = window->findChild<QDateEdit*>("ed_startdate");
    auto* end = window->findChild<QDateEdit*>("ed_enddate");
    auto* top = window->findChild<TIEdit*>("ed_top");
    ASSERT_TRUE(start && end && top);
    // Each box in turn: a new count or range, then Enter in that box.
    const struct {
        QWidget* Box;
        const char* Start;
        const char* End;
        const char* Top;
        std::size_t Rows;
    } presses[] = {
        {top, kDay1, kDay1, "2", 2},
        {start, kDay1, kDay2, "2", 2},
        {end, kDay1, kDay1, "3", 3},
    };
    for (const auto& press : presses) {
        SetRange(*window, press.Start, press.End);
        top->setText(press.Top);
        QTest::keyClick(press.Box, Qt::Key_Return);
        EXPECT_TRUE(WaitForQueries(*main));
        EXPECT_EQ(Rows(*window).size(), press.Rows) << press.Box->objectName().toStdString();
    }
    EXPECT_TRUE(messages.asked.empty());

    // With the start after the end, both the button and Enter refuse before any query starts. Each
    // refusal raises one warning, so the count reaches two and the rows stay as they were.
    const auto before = Rows(*window);
    SetRange(*window, kDay2, kDay1);
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_FALSE(main->QueriesRunning());
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_FALSE(main->QueriesRunning());
    EXPECT_EQ(Rows(*window), before);
    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_EQ(messages.asked[0].second, mkWarning);

    // A quick range sets both boxes and runs at once.
    window->findChild<QToolButton*>("QuickRanges")->menu()->actions().at(0)->trigger();
    // The first quick range sets both boxes to kToday. Nothing was sent that day, so the ranking
    // runs empty without another warning.
    EXPECT_EQ(start->date(), kToday);
    EXPECT_EQ(end->date(), kToday);
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_TRUE(Rows(*window).empty());
    EXPECT_EQ(messages.asked.size(), 2u);
}

// Received on day 1, the three services get 7000, 3000 and 900 bytes out of 10900. The slice texts
// are therefore 64.22 %, 27.52 % and 8.26 %, formatted in the system locale as the loop computes
// them.
TEST_F(TopWindowsTest, PieSlicesAndLegendShowPercentages)
{
    Tfmtopservice* window = Open<Tfmtopservice>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->DBChart1().title(), "流量統計圖");
    // The window first ran on kToday, when there was no traffic, so the pie starts without slices.
    EXPECT_EQ(window->Series1().count(), 0);   // nothing today
    SetRange(*window, kDay1, kDay1);
    window->findChild<QRadioButton*>("rb_rec")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    // 7000 + 3000 + 900 bytes: three services, three slices in the grid's order.
    const QList<QPieSlice*> slices = window->Series1().slices();
    ASSERT_EQ(slices.size(), 3);
    const double total = 10900.0;
    const char* labels[] = {"9999", "TYPE8", "https"};
    const double values[] = {7000, 3000, 900};
    const QListWidget& legend = window->Pie().Legend();
    ASSERT_EQ(legend.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString percent = QLocale::system().toString(100.0 * values[i] / total, 'f', 2) + " %";
        EXPECT_EQ(slices[i]->value(), values[i]);
        EXPECT_EQ(slices[i]->label(), percent);
        EXPECT_TRUE(slices[i]->isLabelVisible());
        EXPECT_EQ(legend.item(i)->data(Qt::UserRole).toString(), percent + " " + labels[i]);
    }
    // A range without traffic empties the pie.
    SetRange(*window, "2026/03/05", "2026/03/05");
    // The button reruns on 2026/03/05, which has no rows. Both the pie and the grid must be
    // emptied, not left holding day 1.
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->Series1().count(), 0);
    EXPECT_EQ(window->Model().rowCount(), 0);
}

TEST_F(TopWindowsTest, SumsAboveThirtyTwoBitsShowWhole)
{
    Tfmtopuser* window = Open<Tfmtopuser>();
    ASSERT_NE(window, nullptr);
    SetRange(*window, kDay1, kDay1);
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->Model().index(0, 3).data(TStatisticsModel::RawValueRole).toLongLong(), 2'500'000'000LL);
    const QString shown = window->Model().index(0, 3).data().toString();
    EXPECT_EQ(shown, FormatCount(2'500'000'000LL));
    EXPECT_EQ(QString(shown).remove(QRegularExpression("[^0-9]")), "2500000000");
    // Title clicks sort by the query's own columns only: the IP column, not the volume.
    emit window->Grid().horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(window->Model().index(0, 0).data().toString(), "192.168.1.10");
    emit window->Grid().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(window->Model().index(0, 0).data().toString(), "192.168.1.30");
}

// The file is locked, so four requests pile up: a send on day 1, then a receive, then days 1 to 2
// with count 2, then a send. Counting model resets shows that only the last request, a send over
// days 1 to 2 with count 2, reaches the grid once the lock is released.
TEST_F(TopWindowsTest, WhileTheFileIsLockedTheWindowIsBusyAndShowsOnlyTheLastRequest)
{
    ReopenPatient();
    Tfmtopuser* window = Open<Tfmtopuser>();
    ASSERT_NE(window, nullptr);
    int resets = 0;
    QObject::connect(&window->Model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    TExclusiveLock lock(fixture.Path());
    SetRange(*window, kDay1, kDay1);
    window->findChild<QToolButton*>("ToolButton1")->click();
    // While its query waits, the window reports itself busy, shows a busy cursor, and the main
    // window names it on the query line.
    EXPECT_TRUE(window->QueryBusy());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(main->QueryLine(), "查詢中: Top User");
    // The other mode, then other dates and count in the first mode: each supersedes the one before.
    window->findChild<QRadioButton*>("rb_rec")->click();
    SetRange(*window, kDay1, kDay2);
    window->findChild<TIEdit*>("ed_top")->setText("2");
    window->findChild<QRadioButton*>("rb_send")->click();
    QCoreApplication::processEvents();
    // Nothing reaches the model while the lock is held.
    EXPECT_EQ(resets, 0);
    lock.Release();
    ASSERT_TRUE(WaitForQueries(*main));
    // One reset: the superseded requests' rows (or failures) never reached the grid.
    EXPECT_EQ(resets, 1);
    // A separate store run of the last request gives the rows the grid must hold.
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    const TStatisticsResult last = TTopUserQuery({kDay1, kDay2, 2, TTrafficMode::Send}).Run(database);
    ASSERT_TRUE(last.Ok) << last.Error;
    EXPECT_EQ(Rows(*window).size(), 2u);
    EXPECT_EQ(Rows(*window), VisibleRows(last.Table));
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    // After the last request ends, both status lines are empty: nothing is still running and
    // nothing failed.
    EXPECT_EQ(main->QueryLine(), "");
    EXPECT_EQ(main->ProblemLine(), "");
}

// Two runs, one closing the user window and one closing the whole viewer, each while both rankings
// wait on the lock. Either close must return instead of waiting for the connections' lock timeout.
TEST_F(TopWindowsTest, ClosingAWindowOrTheViewerDuringALockedQueryReturns)
{
    enum class TClose { Window, Viewer };
    for (const TClose close : {TClose::Window, TClose::Viewer}) {
        SCOPED_TRACE(close == TClose::Window ? "the window" : "the viewer");
        ReopenPatient();
        QPointer<Tfmtopuser> user = Open<Tfmtopuser>();
        Tfmtopservice* service = Open<Tfmtopservice>();
        ASSERT_TRUE(user != nullptr && service != nullptr);
        TExclusiveLock lock(fixture.Path());
        user->findChild<QToolButton*>("ToolButton1")->click();
        service->findChild<QToolButton*>("ToolButton1")->click();
        ASSERT_TRUE(main->QueriesRunning());
        // The connections would wait ten minutes for the lock: closing returns only because
        // the waits are stopped.
        if (close == TClose::Window) {
            EXPECT_TRUE(user->close());
            // Delivering the deferred deletes destroys the closed window now, so the QPointer can
            // be checked for null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(user.isNull());
            // With the user window gone, only the service query remains on the query line. After
            // the lock is released, only the service window is left.
            EXPECT_EQ(main->QueryLine(), "查詢中: Top Service");
            lock.Release();
            EXPECT_TRUE(WaitForQueries(*main));
            EXPECT_EQ(main->ChildWindows().size(), 1);
        } else {
            main->close();
            main.reset();
        }
    }
}

}
