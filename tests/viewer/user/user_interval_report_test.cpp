// Tests of the user interval report: the window's users under the interval and mode, previewed and from trafview.
#include "viewer/user/res_inside_in_user.h"
#include "viewer/user/user_windows.h"
#include "viewer/frame/main_window.h"
#include "support/query_wait.h"
#include "support/child_process.h"
#include "support/report_files.h"
#include "viewer/user/user_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QLocale>

#include <optional>

namespace {

QApplication& WidgetApplication()
{
    // argc and argv are static because QApplication keeps referring to them for its whole life.
    // The application is created on the first call and shared by every later test.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The columns compared in previews and in the workbook alike.
const std::vector<QString> kFields{"u_localip", "u_lmac", "lhost", "csendlen", "csendpacket"};
// The office's users of TOffice::kDay in each mode, in kFields.
const TCells kSentUsers{{"9.9.9.9", "AA-BB-CC-DD-EE-FF", "", "77777", "7"},
                        {"192.168.1.20", "00-11-22-33-44-66", "", "41510", "57"},
                        {"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "24675", "325"},
                        {"1.1.1.1", "AA-BB-CC-DD-EE-FF", "", "300", "3"}};
// Receive mode names the receiver; both lists run largest volume first.
const TCells kReceivedUsers{{"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "5300", "53"},
                            {"192.168.1.30", "00-11-22-33-44-77", "", "10", "1"}};

class UserIntervalReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        TOffice::Fill(fixture);
    }
    int Trafview(std::vector<std::string> arguments)
    {
        // --db with the fixture's path is appended after the test's own words.
        arguments.insert(arguments.end(), {"--db", fixture.Path()});
        TChildProcess program(TRAFVIEW_PROGRAM, arguments, {"QT_QPA_PLATFORM=offscreen"});
        // A timeout gives no status and counts as -1, which fails the expectation below.
        const int status = program.Wait(std::chrono::seconds(60)).value_or(-1);
        EXPECT_EQ(status, 0) << program.Errors();
        return status;
    }
    TViewerFixture fixture;
};

TEST_F(UserIntervalReportTest, PrintsTheWindowsUsersInEachMode)
{
    const struct {
        const char* Mode;
        TTrafficMode Side;
        const char* Caption;
        const TCells& Users;
    } cases[] = {
        {"send", TTrafficMode::Send, "2026/03/02~2026/03/02    傳送流量", kSentUsers},
        {"rec", TTrafficMode::Receive, "2026/03/02~2026/03/02    接收流量", kReceivedUsers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        // The report reads the fixture's file with no parent widget. Its Preview hook is replaced
        // so the laid-out report is captured rather than shown.
        Tresinsideinuser report(TDatabaseSource{fixture.Path()}, nullptr);
        std::optional<TBandedReport> shown;
        report.Preview = [&](const TBandedReport& previewed, QWidget*) { shown.emplace(previewed); };
        report.PrintReport(TOffice::kDay, TOffice::kDay, c.Side);
        // The report's work is waited on while Busy is true; only after that is the captured
        // preview checked.
        ASSERT_TRUE(WaitWhileBusy([&] { return report.Busy(); }));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->Layout().Title, QStringLiteral("使用者統計"));
        EXPECT_EQ(shown->Layout().DateLabel, QStringLiteral("統計日期區間:"));
        // The caption is start~end, four spaces, then the mode's word.
        EXPECT_EQ(shown->Layout().DateCaption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(Cells(shown->Table(), kFields), c.Users);
    }
}

// The PDF in receive mode is one page holding the title, the caption, the page marker and each
// received user's address. The workbook has no --mode, so it lists the sent users.
TEST_F(UserIntervalReportTest, TrafviewWritesThePagesAndTheWorkbookOfTheSameRows)
{
    const std::string pdf = fixture.Folder().File("users.pdf");
    ASSERT_EQ(Trafview({"--export", "user-report", "--from", TOffice::kDay, "--mode", "rec", "--format", "pdf", "--out", pdf}), 0);
    const QStringList pages = PdfPages(QString::fromStdString(pdf));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("使用者統計")));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("2026/03/02~2026/03/02 +接收流量"))));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page.1")));
    for (const std::vector<std::string>& user : kReceivedUsers)
        EXPECT_TRUE(pages[0].contains(QString::fromStdString(user[0]))) << user[0];

    const std::string xlsx = fixture.Folder().File("users.xlsx");
    ASSERT_EQ(Trafview({"--export", "user-report", "--from", TOffice::kDay, "--format", "xlsx", "--out", xlsx}), 0);
    const QMap<QString, QVariant> cells = XlsxCells(QString::fromStdString(xlsx));
    // Users start at worksheet row 5, with columns A to E in kFields order.
    for (std::size_t row = 0; row < kSentUsers.size(); ++row) {
        const QString line = QString::number(5 + row);
        const std::vector<std::string>& expected = kSentUsers[row];
        EXPECT_EQ(cells.value("A" + line).toString().toStdString(), expected[0]);
        EXPECT_EQ(cells.value("B" + line).toString().toStdString(), expected[1]);
        EXPECT_EQ(cells.value("C" + line).toString().toStdString(), expected[2]);
        // Volume is stored as a number, not as text.
        EXPECT_EQ(cells.value("D" + line).metaType().id(), QMetaType::Double);
        EXPECT_EQ(cells.value("D" + line).toLongLong(), std::stoll(expected[3]));
        EXPECT_EQ(cells.value("E" + line).toLongLong(), std::stoll(expected[4]));
    }
    // Nothing follows the last user row.
    EXPECT_FALSE(cells.contains("A" + QString::number(5 + kSentUsers.size())));
}

// Drives the real window: dates are set through its date edits, the receive button and print
// button are clicked, and the scoped hook records each preview and checks it has an owner widget.
TEST_F(UserIntervalReportTest, ThePrintButtonPreviewsTheReportOfTheDatesAndModeShown)
{
    std::vector<TBandedReport> previewed;
    const TScopedReportPreview scoped([&](const TBandedReport& report, QWidget* owner) {
        EXPECT_NE(owner, nullptr);
        previewed.push_back(report);
    });
    Tfmmain main(fixture.Path());
    auto* window = new Tfminsideinuser(main);
    main.AddChild(window);
    // The dates span two days, so the caption reads start~end across both.
    window->ed_startdate->setDate(QDate(2026, 3, 2));
    window->ed_enddate->setDate(QDate(2026, 3, 3));
    window->rb_rec->click();
    ASSERT_TRUE(window->ToolButton9->isEnabled());
    window->ToolButton9->click();
    // WaitForQueries waits for the main window's queries before the preview is checked.
    EXPECT_TRUE(WaitForQueries(main));
    // One click gives exactly one preview.
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0].Layout().DateCaption, QStringLiteral("2026/03/02~2026/03/03    接收流量"));
    // The row of the 3rd is sent: the two days receive what the 2nd did.
    EXPECT_EQ(Cells(previewed[0].Table(), kFields), kReceivedUsers);
}

}
