// Tests of the service interval window, offscreen: the menu, the modes, the family pie and the export view.
#include "viewer/daily_service/service_window.h"
#include "support/child_process.h"
#include "support/query_wait.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"
#include "viewer/export/export_view.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadioButton>
#include <QToolButton>

#include <sstream>

namespace {

// The day the main window's clock says it is.
const QDate kTodayDate(2026, 3, 9);
// Written the way the fixture stores dates, so the rows added in SetUp fall on the day the clock
// reports.
const QString kToday = kTodayDate.toString(QStringLiteral("yyyy/MM/dd"));

class ServiceWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 443 is left unnamed here on purpose; one test expects the collector's name for it.
        fixture.ReplaceServices("('80','http'),('53','domain')");
        const std::string today = kToday.toStdString();
        // Today: 750 and 250 bytes sent; 400, 250, 100 and 50 received; the inout row counts in both.
        Add(today, "6", "80", 750, 7, "out");
        Add(today, "17", "53", 250, 3, "inout");
        Add(today, "6", "80", 400, 4, "in");
        Add(today, "1", "8", 100, 1, "in");
        Add(today, "2", "0", 50, 1, "in");   // IGMP
        // The only row outside today; it shows only when the range is moved to 03/01.
        Add("2026/03/01", "6", "443", 9000, 9, "out");
        main = std::make_unique<Tfmmain>(fixture.Path());
        // The window's default dates come from this clock, so the tests do not depend on the real
        // date.
        main->SetClock([] { return QDateTime(kTodayDate, QTime(12, 0)); });
        // The window opens from the menu action named N5.
        main->RegisterWindow<Tfminsideinservice>("N5");
        main->resize(1100, 800);
        main->show();
    }

    void Add(const std::string& date, const char* type, const char* service, int64_t bytes, int64_t packets, const char* dir)
    {
        fixture.AddTraffic({date, "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", type, service, bytes, packets, dir});
    }
    Tfminsideinservice* OpenFromMenu()
    {
        QAction* item = main->findChild<QAction*>(QStringLiteral("N5"));
        EXPECT_NE(item, nullptr);
        // Stops here, so a missing action is one failure, not a crash.
        if (item == nullptr) return nullptr;
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_TRUE(WaitForQueries(*main));
        // Returns the first such child; each test opens only one window.
        return main->findChild<Tfminsideinservice*>();
    }
    static void SetRange(Tfminsideinservice& window, const QString& start, const QString& end)
    {
        window.findChild<QDateEdit*>("ed_startdate")->setDate(QDate::fromString(start, "yyyy/MM/dd"));
        window.findChild<QDateEdit*>("ed_enddate")->setDate(QDate::fromString(end, "yyyy/MM/dd"));
    }
    // The grid as the person sees it: "TYPE|name|traffic|packets|share".
    static std::vector<std::string> Grid(const Tfminsideinservice& window)
    {
        std::vector<std::string> lines;
        // Reads the text the view would show, formatting included.
        const TStatisticsModel& model = window.Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column) cells << model.index(row, column).data().toString();
            lines.push_back(cells.join(QLatin1Char('|')).toStdString());
        }
        return lines;
    }
    // The pie as "label=value" per slice, in order.
    static std::vector<std::string> Pie(const Tfminsideinservice& window)
    {
        std::vector<std::string> slices;
        const QListWidget& legend = window.DBChart1().Legend();
        for (qsizetype i = 0; i < window.DBChart1().Series().count(); ++i) {
            const QPieSlice* slice = window.DBChart1().Series().slices()[i];
            // An entry is left empty when the legend has fewer items than the pie has slices, so
            // the mismatch shows in the comparison.
            const QString entry = i < legend.count() ? legend.item(static_cast<int>(i))->data(Qt::UserRole).toString() : QString();
            slices.push_back(QStringLiteral("%1=%2").arg(entry).arg(slice->value()).toStdString());
        }
        return slices;
    }
    // The expected slices: the legend shows each family's percentage of the whole pie.
    static std::vector<std::string> Slices(const std::vector<std::pair<const char*, int64_t>>& families)
    {
        double total = 0;
        // Summed as double so the percentages are not truncated by integer division.
        for (const auto& [family, value] : families) total += static_cast<double>(value);
        std::vector<std::string> slices;
        for (const auto& [family, value] : families)
            slices.push_back(QStringLiteral("%1 %2=%3").arg(PercentText(100.0 * static_cast<double>(value) / total), family).arg(value).toStdString());
        return slices;
    }
    static std::string Count(int64_t value) { return FormatCount(value).toStdString(); }
    static std::string Share(double value) { return FormatDecimals(value, 2).toStdString(); }

    // Built before the fixture and the main window, as members start in order of declaration.
    QApplication& application = WidgetApplication();
    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
};

using TLines = std::vector<std::string>;

TEST_F(ServiceWindowTest, OpensFromTheMenuWithTodaysSentTraffic)
{
    Tfminsideinservice* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "服務統計");
    EXPECT_EQ(window->findChild<QDateEdit*>("ed_startdate")->date(), kTodayDate);
    EXPECT_EQ(window->findChild<QDateEdit*>("ed_enddate")->date(), kTodayDate);
    EXPECT_TRUE(window->findChild<QRadioButton*>("rb_send")->isChecked());
    EXPECT_EQ(window->findChild<QToolButton*>("ToolButton1")->text(), "   查詢   ");
    // The print button is enabled as soon as the window opens.
    EXPECT_TRUE(window->findChild<QToolButton*>("ToolButton3")->isEnabled());   // prints the service report

    EXPECT_EQ(Grid(*window), (TLines{"TCP|http|750|7|" + Share(75), "UDP|domain|250|3|" + Share(25)}));
}

TEST_F(ServiceWindowTest, ReceiveModeChangesTheGridButNotThePie)
{
    Tfminsideinservice* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    // Every direction of the range, by sent bytes; protocol 2 is OTHER.
    const TLines pie = Slices({{"TCP", 1150}, {"UDP", 250}, {"ICMP", 100}, {"OTHER", 50}});
    EXPECT_EQ(Pie(*window), pie);

    window->findChild<QRadioButton*>("rb_rec")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    // The receive shares of the 800 bytes; the protocol 2 row has no type and no name.
    EXPECT_EQ(Grid(*window), (TLines{"TCP|http|400|4|" + Share(50), "UDP|domain|250|3|" + Share(31.25), "ICMP|TYPE8|100|1|" + Share(12.5),
                                     "||50|1|" + Share(6.25)}));
    EXPECT_EQ(Pie(*window), pie);

    window->findChild<QRadioButton*>("rb_send")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Grid(*window), (TLines{"TCP|http|750|7|" + Share(75), "UDP|domain|250|3|" + Share(25)}));
    EXPECT_EQ(Pie(*window), pie);
}

TEST_F(ServiceWindowTest, QueryButtonRunsTheBoxesRangeAndAnEmptyRangeEmptiesGridAndPie)
{
    Tfminsideinservice* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    SetRange(*window, "2026/03/01", "2026/03/01");
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    // 443 is not in this file's ov_service: the collector's name for it.
    EXPECT_EQ(Grid(*window), (TLines{"TCP|HTTPS|" + Count(9000) + "|9|" + Share(100)}));
    EXPECT_EQ(Pie(*window), Slices({{"TCP", 9000}}));

    SetRange(*window, "2026/02/01", "2026/02/28");
    window->findChild<QToolButton*>("ToolButton1")->click();
    EXPECT_TRUE(WaitForQueries(*main));
    // A range with no rows clears both grid and pie, and leaves no problem line.
    EXPECT_EQ(Grid(*window), TLines{});
    EXPECT_EQ(Pie(*window), TLines{});
    EXPECT_EQ(main->ProblemLine(), "");
}

TEST_F(ServiceWindowTest, ExportViewGivesTheWindowsRows)
{
    Tfminsideinservice* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    const std::pair<TTrafficMode, const char*> modes[] = {{TTrafficMode::Send, "send"}, {TTrafficMode::Receive, "rec"}};
    for (const auto& [side, mode] : modes) {
        // Runs the query directly, without touching the radio buttons.
        window->QueryServices(kToday, kToday, side);
        EXPECT_TRUE(WaitForQueries(*main));
        std::ostringstream shown;
        // The window's table is written as CSV, and the program's output must match it byte for
        // byte.
        WriteCsv(window->Model().Table(), shown);
        TChildProcess program(TRAFVIEW_PROGRAM, {"--export", "services", "--from", kToday.toStdString(), "--mode", mode, "--db", fixture.Path()}, {});
        ASSERT_EQ(program.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << program.Errors();
        EXPECT_EQ(program.Output(), shown.str()) << mode;
        // More than one row, so the CSV comparison is not between two empty tables.
        EXPECT_GT(window->Model().rowCount(), 1) << mode;
    }
}

TEST_F(ServiceWindowTest, MissingDatabaseLeavesAnEmptyWindowAndOneLine)
{
    // The start check's box, answered here.
    struct TRecorded final : TMessagePresenter {
        int Present(const QString&, const QString& text, TMsgKind kind) override
        {
            shown.push_back({text, kind});
            return kIdOk;
        }
        std::vector<std::pair<QString, TMsgKind>> shown;
    } messages;
    const TScopedMessagePresenter scoped(messages);
    // Replacing the pointer destroys the first main window; the new one points at a file that does
    // not exist.
    main = std::make_unique<Tfmmain>(fixture.Folder().File("absent.sqlite"));
    // The new main window needs the N5 action registered again.
    main->RegisterWindow<Tfminsideinservice>("N5");
    Tfminsideinservice* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Model().rowCount(), 0);
    EXPECT_EQ(Pie(*window), TLines{});
    // The main window's problem line names the missing file.
    EXPECT_NE(main->ProblemLine().toStdString().find("absent.sqlite"), std::string::npos) << main->ProblemLine().toStdString();
    // One box only: the start check's error, naming the file.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].second, mkError);
    EXPECT_TRUE(messages.shown[0].first.contains("absent.sqlite")) << messages.shown[0].first.toStdString();
}

}
