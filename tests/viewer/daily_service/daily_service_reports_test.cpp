// Tests of the daily and service reports: the windows' rows under the report headers, in the preview and from trafview.
#include "viewer/daily_service/res_inside_in_service.h"
#include "viewer/daily_service/res_inside_user_dialy.h"
#include "viewer/daily_service/service_window.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "support/held_query.h"
#include "support/query_wait.h"
#include "support/child_process.h"
#include "support/report_files.h"
#include "support/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>

#include <optional>

namespace {

// The day every test here reports on: SetUp puts four rows on it and one on the following day, so
// a one-day report must leave that last row out.
constexpr const char* kDay = "2026/03/05";

// Creates one QApplication on the first call and returns it on every later call. The statics keep
// argc and argv alive as long as the application, which keeps references to them. The object is
// never deleted, so it outlives every test.
QApplication& WidgetApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Records each message text in place of a box, and answers a confirmation with yes and any other
// kind with OK. Tests can then count the messages, and a window asking before it closes goes on
// closing.
class TRecordedMessages final : public TMessagePresenter {
public:
    int Present(const QString&, const QString& text, TMsgKind kind) override
    {
        shown << text;
        return kind == mkConfirm ? kIdYes : kIdOk;
    }
    // Texts in the order they were presented; the tests compare only its size.
    QStringList shown;
};

// What the preview was given.
struct TPreviewed {
    // Copied when the preview is called, so it stays valid after the report goes away.
    TReportLayout Layout;
    TStatisticsTable Table;
    // Compared with 1 in the tests: the few rows here fit on one page.
    int Pages = 0;
};

using TTexts = std::vector<std::vector<std::string>>;

// The fields of every row as text; shares with two decimals.
TTexts Rows(const TStatisticsTable& table, const QStringList& fields)
{
    // One inner vector per table row, with values in the order of the fields asked for.
    TTexts rows;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> values;
        for (const QString& field : fields) {
            const QVariant value = table.Value(row, field);
            // A share such as 1234567 / 1239666 = 0.995886… × 100 shows as "99.59", so rounding
            // noise does not fail a comparison; every other field is taken as QVariant::toString.
            values.push_back((field == QLatin1String("percent") ? QString::number(value.toDouble(), 'f', 2) : value.toString()).toStdString());
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// The fixture's users of kDay in each mode: u_localip, u_lmac, lhost, csendlen, csendpacket.
const TTexts kSentUsers{{"192.168.1.10", "00-11-22-33-44-55", "front-desk", "1234567", "900"},
                        {"192.168.1.30", "00-11-22-33-44-77", "", "5099", "11"}};
const TTexts kReceivedUsers{{"192.168.1.20", "00-11-22-33-44-66", "", "4099", "5"}};
// Its services sent on kDay: u_stype, u_sname, csendlen, csendpacket, percent.
const TTexts kSentServices{{"TCP", "https", "1234567", "900", "99.59"}, {"UDP", "domain", "5099", "11", "0.41"}};

// Each test gets a fresh fixture database filled by SetUp, so no test sees another test's rows.
class DailyServiceReportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Called before any report or window is built, because those need a QApplication to exist.
        WidgetApplication();
        // Names ports 443 and 53 so the rows show https and domain in u_sname.
        fixture.ReplaceServices("('443','https'),('53','domain')");
        // Two senders, one receiver; the front desk's 1234567 bytes lead the send mode.
        fixture.AddTraffic({kDay, "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "6", "443", 1234567, 900});
        // Marked inout, so this row is counted both as sent by .30 and as received by .20.
        fixture.AddTraffic({kDay, "192.168.1.30", "00-11-22-33-44-77", "192.168.1.20", "00-11-22-33-44-66", "17", "53", 99, 1, "inout"});
        fixture.AddTraffic({kDay, "192.168.1.30", "00-11-22-33-44-77", "1.1.1.1", "AA-BB-CC-DD-EE-FF", "17", "53", 5000, 10});
        // A received-only row: it counts for .20 in receive mode and never in send mode.
        fixture.AddTraffic({kDay, "8.8.8.8", "AA-BB-CC-DD-EE-FF", "192.168.1.20", "00-11-22-33-44-66", "6", "443", 4000, 4, "in"});
        // The only row on the next day; only the service report over 03/05–03/06 picks it up.
        fixture.AddTraffic({"2026/03/06", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "6", "443", 777, 7});
        // Gives the front desk the name that the lhost column shows.
        fixture.AddLocalHost("192.168.1.10", "00-11-22-33-44-55", "front-desk");
    }

    // The dates (texts) and then the mode go to the report's PrintReport.
    template <class TReport, class... TDates>
    std::optional<TPreviewed> Print(bool& printed, TTrafficMode mode, const TDates&... dates)
    {
        // Stays empty unless the report calls Preview before it finishes.
        std::optional<TPreviewed> previewed;
        TReport report(TDatabaseSource{fixture.Path()}, nullptr);
        // Replaces the on-screen preview: it copies layout, table and page count out of the report
        // it is handed. Nothing is shown, and the test reads the copy afterwards.
        report.Preview = [&](const TBandedReport& shown, QWidget*) { previewed = TPreviewed{shown.Layout(), shown.Table(), shown.PageCount()}; };
        // The pack expansion turns each date into a QString, so the daily report gets one date and
        // the service report two, followed by the mode.
        printed = Finish(report, [&] { report.PrintReport(QString::fromLatin1(dates)..., mode); });
        return previewed;
    }

    // Starts a report and waits for its end; true when it was previewed.
    static bool Finish(TPrintReport& report, const std::function<void()>& start)
    {
        // Empty until Finished is emitted.
        std::optional<bool> previewed;
        // The connection belongs to report, so it ends with it and never writes to previewed after
        // this function returns.
        QObject::connect(&report, &TPrintReport::Finished, [&previewed](bool shown) { previewed = shown; });
        // Started only after the connection exists, so a report that finishes at once still sets
        // previewed.
        start();
        // Runs events until Finished has arrived; the check fails the test if the wait gives up
        // first.
        EXPECT_TRUE(WaitWhileBusy([&] { return !previewed.has_value(); }));
        // A report whose Finished never came counts as not previewed.
        return previewed.value_or(false);
    }

    // Status is -1 when the program did not end within the wait.
    struct TOutcome {
        int Status;
        std::string Errors;
    };
    TOutcome Trafview(std::vector<std::string> arguments)
    {
        // Appended after the test's own arguments, so every run reads the fixture's database.
        arguments.insert(arguments.end(), {"--db", fixture.Path()});
        // The offscreen platform lets the program build its widgets and paint pages without a
        // display.
        TChildProcess program(TRAFVIEW_PROGRAM, arguments, {"QT_QPA_PLATFORM=offscreen"});
        const std::optional<int> status = program.Wait(std::chrono::seconds(60));
        // Errors are kept so a failed status can print what the program wrote.
        return {status.value_or(-1), program.Errors()};
    }
    // Output files go into the fixture's folder.
    std::string Out(const char* name) const { return fixture.Folder().File(name); }

    TViewerFixture fixture;
};

TEST_F(DailyServiceReportsTest, TheDailyReportHoldsTheWindowsRowsUnderTheDayAndMode)
{
    // In the same order as the columns of kSentUsers and kReceivedUsers.
    const QStringList fields{"u_localip", "u_lmac", "lhost", "csendlen", "csendpacket"};
    const struct {
        const char* Mode;
        TTrafficMode Side;
        const char* Caption;
        const char* FileName;   // what its exports propose, as a grid's export names itself
        const TTexts& Users;
    } cases[] = {
        {"send", TTrafficMode::Send, "2026/03/05    傳送流量", "day-report_2026-03-05_send", kSentUsers},
        {"rec", TTrafficMode::Receive, "2026/03/05    接收流量", "day-report_2026-03-05_rec", kReceivedUsers},
    };
    // The same report is printed once per mode; SCOPED_TRACE names the mode in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        bool printed = false;
        const auto previewed = Print<Tresinsideuserdialy>(printed, c.Side, kDay);
        ASSERT_TRUE(printed);
        ASSERT_TRUE(previewed.has_value());
        EXPECT_EQ(previewed->Layout.Title, QStringLiteral("使用者每日流量統計"));
        EXPECT_EQ(previewed->Layout.DateLabel, QStringLiteral("統計日期:"));
        EXPECT_EQ(previewed->Layout.DateCaption, QString::fromUtf8(c.Caption));
        // Compared as std::string so a mismatch prints readable text.
        EXPECT_EQ(previewed->Layout.FileName.toStdString(), c.FileName);
        EXPECT_EQ(Rows(previewed->Table, fields), c.Users);
        EXPECT_EQ(previewed->Pages, 1);
    }
}

TEST_F(DailyServiceReportsTest, TheServiceReportHoldsTheWindowsRowsAndShares)
{
    const QStringList fields{"u_stype", "u_sname", "csendlen", "csendpacket", "percent"};
    bool printed = false;
    // The range includes the next day's https row. The shares stay the same: 1235344 / (1235344 +
    // 5099) = 0.995889…, which is still 99.59 and 0.41.
    const auto previewed = Print<Tresinsideinservice>(printed, TTrafficMode::Send, kDay, "2026/03/06");
    ASSERT_TRUE(printed && previewed.has_value());
    EXPECT_EQ(previewed->Layout.Title, QStringLiteral("服務統計"));
    EXPECT_EQ(previewed->Layout.DateCaption, QStringLiteral("2026/03/05~2026/03/06    傳送流量"));
    EXPECT_EQ(previewed->Layout.FileName, QStringLiteral("service-report_2026-03-05_2026-03-06_send"));
    // The 6th adds 777 bytes in 7 packets to https.
    EXPECT_EQ(Rows(previewed->Table, fields),
              (TTexts{{"TCP", "https", "1235344", "907", "99.59"}, {"UDP", "domain", "5099", "11", "0.41"}}));
}

// Expects exactly one error message, no preview, and a Finished that reports false.
TEST_F(DailyServiceReportsTest, AFailingStatementShowsOneErrorAndNoPreview)
{
    // The viewer opens the file read-only, so a missing file fails the statement.
    TRecordedMessages messages;
    // Active for the rest of the test, so the report's error goes to messages and no box opens.
    const TScopedMessagePresenter scoped(messages);
    Tresinsideuserdialy report(TDatabaseSource{fixture.Folder().File("missing.sqlite")}, nullptr);
    bool previewed = false;
    report.Preview = [&](const TBandedReport&, QWidget*) { previewed = true; };
    // A false here means Finished(false) arrived or Finished never came; either way no preview
    // must have happened.
    EXPECT_FALSE(Finish(report, [&] { report.PrintReport(kDay, TTrafficMode::Send); }));
    EXPECT_FALSE(previewed);
    EXPECT_EQ(messages.shown.size(), 1);
}

TEST_F(DailyServiceReportsTest, TrafviewPrintsTheDailyReportPagesWithoutADisplay)
{
    const std::string pdf = Out("day.pdf");
    // No --mode is given, and the page shows the send caption, so send is the mode used when none
    // is asked for.
    const TOutcome outcome = Trafview({"--export", "day-report", "--from", kDay, "--format", "pdf", "--out", pdf});
    ASSERT_EQ(outcome.Status, 0) << outcome.Errors;
    const QStringList pages = PdfPages(QString::fromStdString(pdf));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("使用者每日流量統計")));
    // pdftotext gives the four blanks between the date and the mode as some blanks.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("2026/03/05 +傳送流量"))));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("front-desk")));
    // The volume is printed with the system locale's group separator, so the expected text swaps
    // the commas for that separator.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1,234,567").replace(QLatin1Char(','), QLocale::system().groupSeparator())));
    // The page footer's text, expected once since the report has a single page.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page.1")));

    // A day without traffic: one page with the header and column titles, no rows.
    const std::string empty = Out("empty.pdf");
    // 03/01 has no rows in the fixture, so the report is empty apart from its header.
    ASSERT_EQ(Trafview({"--export", "day-report", "--from", "2026/03/01", "--mode", "rec", "--format", "pdf", "--out", empty}).Status, 0);
    const QStringList emptyPages = PdfPages(QString::fromStdString(empty));
    ASSERT_EQ(emptyPages.size(), 1);
    EXPECT_TRUE(emptyPages[0].contains(QRegularExpression(QStringLiteral("2026/03/01 +接收流量"))));
    // One of the column titles: the header still prints when there are no rows.
    EXPECT_TRUE(emptyPages[0].contains(QStringLiteral("電腦名稱")));
    EXPECT_TRUE(emptyPages[0].contains(QStringLiteral("Page.1")));
    // None of the fixture's addresses may appear on the empty day.
    EXPECT_FALSE(emptyPages[0].contains(QStringLiteral("192.168.")));
}

// The longest IPv6 address is printed whole in the IP column, drawn narrower rather than cut.
TEST_F(DailyServiceReportsTest, TheDailyReportPrintsIpv6AddressesWhole)
{
    // Every group is written in full, giving the longest text form an IPv6 address can take.
    const std::string longest = "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff";
    // Put on 03/07, a day with no other rows, so the page holds this one user.
    fixture.AddTraffic({"2026/03/07", longest, "00-11-22-33-44-99", "2a00:1450::200e", "AA-BB-CC-DD-EE-FF", "6", "443", 4321, 5});
    fixture.AddLocalHost(longest, "00-11-22-33-44-99", "dual-stack-pc");
    const std::string pdf = Out("ipv6.pdf");
    const TOutcome outcome = Trafview({"--export", "day-report", "--from", "2026/03/07", "--format", "pdf", "--out", pdf});
    ASSERT_EQ(outcome.Status, 0) << outcome.Errors;
    const QStringList pages = PdfPages(QString::fromStdString(pdf));
    ASSERT_EQ(pages.size(), 1);
    // On failure the page's whole text is printed, to show how the address was broken.
    EXPECT_TRUE(pages[0].contains(QString::fromStdString(longest))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("00-11-22-33-44-99")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("dual-stack-pc")));
}

TEST_F(DailyServiceReportsTest, TrafviewWritesTheServiceReportAsPagesAndAsAWorkbook)
{
    const std::string pdf = Out("services.pdf");
    ASSERT_EQ(Trafview({"--export", "service-report", "--from", kDay, "--format", "pdf", "--out", pdf}).Status, 0);
    const QStringList pages = PdfPages(QString::fromStdString(pdf));
    ASSERT_EQ(pages.size(), 1);
    // The UDP row reads "UDP" in the TYPE column, beside its service name.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\n\\s*UDP\\s+domain\\s"))));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\n\\s*TCP\\s+https\\s"))));

    const std::string xlsx = Out("services.xlsx");
    const TOutcome outcome = Trafview({"--export", "service-report", "--from", kDay, "--format", "xlsx", "--out", xlsx});
    ASSERT_EQ(outcome.Status, 0) << outcome.Errors;
    const QMap<QString, QVariant> cells = XlsxCells(QString::fromStdString(xlsx));
    // The column title sits in row 4, so data rows start at 5.
    EXPECT_EQ(cells.value("A4").toString(), QStringLiteral("TYPE"));
    for (std::size_t row = 0; row < kSentServices.size(); ++row) {
        const QString line = QString::number(5 + row);
        const std::vector<std::string>& expected = kSentServices[row];
        EXPECT_EQ(cells.value("A" + line).toString().toStdString(), expected[0]);
        EXPECT_EQ(cells.value("B" + line).toString().toStdString(), expected[1]);
        // The volume is stored as a number, not as text, so a spreadsheet can sum it.
        EXPECT_EQ(cells.value("C" + line).metaType().id(), QMetaType::Double);
        EXPECT_EQ(cells.value("C" + line).toLongLong(), std::stoll(expected[2]));
        EXPECT_EQ(cells.value("D" + line).toLongLong(), std::stoll(expected[3]));
        // Rounded to two decimals the same way kSentServices was written.
        EXPECT_EQ(QString::number(cells.value("E" + line).toDouble(), 'f', 2).toStdString(), expected[4]);
    }
    EXPECT_FALSE(cells.contains("A7"));
}

TEST_F(DailyServiceReportsTest, ThePrintButtonsPreviewTheReportOfTheDatesAndModeShown)
{
    std::vector<TPreviewed> previewed;
    // Catches every preview opened while it exists, whichever window opens it.
    const TScopedReportPreview scoped([&](const TBandedReport& report, QWidget* owner) {
        // The print buttons must give the preview an owner widget.
        EXPECT_NE(owner, nullptr);
        previewed.push_back({report.Layout(), report.Table(), report.PageCount()});
    });
    Tfmmain main(fixture.Path());

    auto* daily = new Tfminsideuserdialy(main);
    main.AddChild(daily);
    daily->DateEdit1->setDate(QDate(2026, 3, 5));
    // Selects receive mode before printing, so the caption and rows are the receive ones.
    daily->rb_rec->click();
    ASSERT_TRUE(daily->ToolButton4->isEnabled());
    daily->ToolButton4->click();
    // Lets the report's query finish and the preview be called.
    EXPECT_TRUE(WaitForQueries(main));
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0].Layout.DateCaption, QStringLiteral("2026/03/05    接收流量"));
    EXPECT_EQ(Rows(previewed[0].Table, {"u_localip", "u_lmac", "lhost", "csendlen", "csendpacket"}), kReceivedUsers);

    auto* services = new Tfminsideinservice(main);
    main.AddChild(services);
    // The service window's controls are reached by object name; the daily window's are members.
    services->findChild<QDateEdit*>(QStringLiteral("ed_startdate"))->setDate(QDate(2026, 3, 5));
    services->findChild<QDateEdit*>(QStringLiteral("ed_enddate"))->setDate(QDate(2026, 3, 6));
    auto* print = services->findChild<QToolButton*>(QStringLiteral("ToolButton3"));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    print->click();
    EXPECT_TRUE(WaitForQueries(main));
    ASSERT_EQ(previewed.size(), 2u);
    EXPECT_EQ(previewed[1].Layout.Title, QStringLiteral("服務統計"));
    EXPECT_EQ(previewed[1].Layout.DateCaption, QStringLiteral("2026/03/05~2026/03/06    傳送流量"));
    // The two services of the range.
    EXPECT_EQ(previewed[1].Table.RowCount(), 2u);
}

TEST_F(DailyServiceReportsTest, APrintHeldByALockPreviewsWhenItsRowsArriveAndNeverAfterItsWindowCloses)
{
    // Makes an exclusive lock block readers, so the print's query can be held until the lock is
    // released.
    UseRollbackJournal(fixture);
    TRecordedMessages messages;
    const TScopedMessagePresenter presenter(messages);
    enum class TThen { Release, CloseWindow };
    // The same setup runs twice: once the lock is released, once the window is closed while the
    // query still waits.
    for (const TThen then : {TThen::Release, TThen::CloseWindow}) {
        SCOPED_TRACE(then == TThen::Release ? "the lock is released" : "the window is closed");
        std::vector<TPreviewed> previewed;
        const TScopedReportPreview scoped([&](const TBandedReport& report, QWidget*) {
            previewed.push_back({report.Layout(), report.Table(), report.PageCount()});
        });
        // Connections that would wait ten minutes for the lock.
        Tfmmain main(PatientSource(fixture.Path()));
        // Becomes null when the window is deleted, which the close case checks.
        QPointer<Tfminsideinservice> services = new Tfminsideinservice(main);
        main.AddChild(services);
        services->findChild<QDateEdit*>(QStringLiteral("ed_startdate"))->setDate(QDate(2026, 3, 5));
        // The window's first query runs before the lock is taken, so only the print is held.
        ASSERT_TRUE(WaitForQueries(main));
        TExclusiveLock lock(fixture.Path());
        services->findChild<QToolButton*>(QStringLiteral("ToolButton3"))->click();
        // One pass of events: the held print must not have previewed yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(previewed.empty());
        // While the print waits, the window reports itself busy, shows the busy cursor, and the
        // main window's line names the query.
        EXPECT_TRUE(services->QueryBusy());
        EXPECT_EQ(services->cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(main.QueryLine(), QStringLiteral("查詢中: 服務統計"));
        if (then == TThen::Release) {
            lock.Release();
            // The held query can now read its rows, and the preview follows.
            ASSERT_TRUE(WaitForQueries(main));
            ASSERT_EQ(previewed.size(), 1u);
            EXPECT_EQ(previewed[0].Table.RowCount(), 2u);
            EXPECT_NE(services->cursor().shape(), Qt::BusyCursor);
        } else {
            // Returns true because the confirmation box is answered yes.
            EXPECT_TRUE(services->close());
            // Runs the pending deleteLater so the window is really gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(services.isNull());
            // Closing the window ended its query; releasing the lock later must not bring back a
            // preview.
            EXPECT_FALSE(main.QueriesRunning());
            lock.Release();
            QCoreApplication::processEvents();
            EXPECT_TRUE(previewed.empty());
        }
        // In both cases the main window's query line is cleared.
        EXPECT_EQ(main.QueryLine(), "");
    }
    EXPECT_EQ(messages.shown.size(), 1);   // the question before closing
}

}
