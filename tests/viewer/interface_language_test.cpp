// Tests of the viewer's languages: in English every window, drill-down, box, report and export view
// is free of Chinese script but its data; in Chinese the texts are the windows' own, and Qt's
// dialogs speak Chinese too; --lang chooses for the program and its exports.
#include "common/qt_translations.h"
#include "support/child_process.h"
#include "support/query_wait.h"
#include "support/visible_texts.h"
#include "support/widget_application.h"
#include "viewer/export_catalog.h"
#include "viewer/frame/about_box.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/report_preview.h"
#include "viewer/user/user_fixture.h"
#include "viewer/user/user_windows.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/window_catalog.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolButton>

#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace {

// The day every date box is set to before its query runs; ExportArguments passes the same day as
// --from, so the windows and the exports read the same traffic.
const QDate kDay(2026, 3, 2);

// Records every box, answering No to questions so that windows stay open.
class TRecordedMessages final : public TMessagePresenter {
public:
    // Each box adds two entries to shown, caption first and then text. A confirm box gets kIdNo,
    // so a window's close question leaves the window open; every other kind gets kIdOk.
    int Present(const QString& caption, const QString& text, TMsgKind kind) override
    {
        shown << caption << text;
        return kind == mkConfirm ? kIdNo : kIdOk;
    }
    // Captions and texts alternate, so n boxes leave 2n entries.
    QStringList shown;
};

// Each menu item and the button that runs its window's query.
const std::pair<const char*, const char*> kMenuWindows[] = {{"opuser1", "ToolButton1"}, {"opservice1", "ToolButton1"},
                                                            {"opDest1", "ToolButton1"}, {"N2", "ToolButton6"},
                                                            {"N3", "ToolButton6"},      {"N5", "ToolButton1"}};

class InterfaceLanguageTest : public testing::Test {
protected:
    // The widget application has to exist before the fixture is filled and before any window is
    // built.
    void SetUp() override
    {
        WidgetApplication();
        TOffice::Fill(fixture);
    }

    // Every menu window on the fixture's day, with the user window's two drill-downs and the daily
    // window's analysis, at 1024x768.
    std::unique_ptr<Tfmmain> EveryWindow()
    {
        // The windows are registered before any menu item below is triggered.
        auto main = std::make_unique<Tfmmain>(fixture.Path());
        RegisterWindows(*main);
        // The normal state comes first, so the resize to 1024x768 takes effect even if the main
        // window would otherwise open maximized.
        main->setWindowState(Qt::WindowNoState);
        main->resize(1024, 768);
        main->show();
        // For each pair, the item is triggered and the active sub-window is taken as the window it
        // just opened. Every date box in it is set to kDay, and the named button is clicked. A
        // wait follows each step, so the next window opens only after the last query is done.
        for (const auto& [item, query] : kMenuWindows) {
            main->findChild<QAction*>(item)->trigger();
            EXPECT_TRUE(WaitForQueries(*main));
            QMdiSubWindow* window = main->MdiArea().activeSubWindow();
            for (QDateEdit* box : window->findChildren<QDateEdit*>()) box->setDate(kDay);
            window->findChild<QToolButton*>(query)->click();
            EXPECT_TRUE(WaitForQueries(*main));
        }
        // This pass runs once all six menu windows are open. ToolButton1 and ToolButton4 of the
        // user window open its two drill-downs.
        for (QMdiSubWindow* window : main->ChildWindows()) {
            if (auto* users = qobject_cast<Tfminsideinuser*>(window)) {
                users->ToolButton1->click();
                EXPECT_TRUE(WaitForQueries(*main));
                users->ToolButton4->click();
                EXPECT_TRUE(WaitForQueries(*main));
            }
        }
        // This is a fresh pass over ChildWindows, so it sees the list as it stands after the
        // drill-downs. The daily window's ToolButton1 opens the hour analysis, the ninth window.
        for (QMdiSubWindow* window : main->ChildWindows()) {
            if (auto* daily = qobject_cast<Tfminsideuserdialy*>(window)) {
                daily->ToolButton1->click();
                EXPECT_TRUE(WaitForQueries(*main));
            }
        }
        // The sub-windows are the main window's children, so the caller owns all of them through
        // this pointer.
        return main;
    }

    // The command line of a view on the fixture, with what it requires.
    QStringList ExportArguments(const TExportView& view, const QString& format) const
    {
        // View.Options is a set of flags. A view taking a range or a single day gets only --from.
        // A user view gets "ip,mac" of the fixture's accounting host, and an hour view gets hour
        // 10.
        QStringList arguments{"--export", view.Name, "--format", format, "--db", QString::fromStdString(fixture.Path())};
        if (view.Options & (kExportDates | kExportDay)) arguments << "--from" << "2026/03/02";
        if (view.Options & kExportUser) arguments << "--user" << QStringLiteral("%1,%2").arg(TOffice::kAccountingIp, TOffice::kAccountingMac);
        if (view.Options & kExportHour) arguments << "--hour" << "10";
        return arguments;
    }
    // RunExport runs in this process with the full catalog. On failure, the view's name and its
    // error text go into the test's message, and whatever was written is still returned.
    std::string Export(const TExportView& view, const QString& format) const
    {
        const std::vector<TExportView> views = ExportViews();
        std::ostringstream out;
        std::ostringstream errors;
        EXPECT_EQ(RunExport(ExportArguments(view, format), views, out, errors), kExportDone) << view.Name.toStdString() << ": " << errors.str();
        return out.str();
    }

    // Members are built in declaration order, so messages exists before presenter takes it. While
    // the fixture lives, every box goes to messages.
    TRecordedMessages messages;
    TScopedMessagePresenter presenter{messages};
    TViewerFixture fixture;
};

TEST_F(InterfaceLanguageTest, InEnglishNoWindowDrillDownOrBoxShowsChineseScript)
{
    // English texts are in force while english lives; the tooltip test gets its Chinese pass by
    // leaving its optional empty.
    TEnglishTexts english;
    ASSERT_TRUE(english.Loaded());
    const std::unique_ptr<Tfmmain> main = EveryWindow();
    // Six menu windows, two drill-downs and the hour analysis.
    EXPECT_EQ(main->ChildWindows().size(), 9);
    // A box of each kind: a range the wrong way round, a window's close question, the window limit.
    for (QMdiSubWindow* window : main->ChildWindows()) {
        // The first window with two date boxes is a range window. Its start is set to the day
        // after kDay, and the query then raises the wrong-way-round box. Closing it asks the close
        // question, which is answered No, so the count of 9 still holds for the limit box.
        const QList<QDateEdit*> boxes = window->findChildren<QDateEdit*>();
        if (boxes.size() == 2) {
            boxes[0]->setDate(kDay.addDays(1));
            window->findChild<QToolButton*>("ToolButton1")->click();
            window->close();
            break;
        }
    }
    // Nine windows are already open against a limit of one, so opening another raises the
    // window-limit box.
    main->MaxChildWindows = 1;
    main->findChild<QAction*>("opuser1")->trigger();
    // The gathered texts are the main window's visible texts, every recorded box and the about
    // box.
    QStringList texts = VisibleTexts(*main);
    texts << messages.shown;
    const Tfmver about(main.get());
    texts << VisibleTexts(about);
    // At least four entries means at least two boxes were recorded.
    EXPECT_GE(messages.shown.size(), 4);
    const QStringList chinese = ChineseTexts(texts);
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join('\n').toStdString();
    // The menu reads in English, and every menu and item has a mnemonic of its own in its menu.
    EXPECT_EQ(main->findChild<QMenu*>("N1")->title(), "By &User");
    // "&&" is a literal ampersand, so the search skips two characters past it. For "Save && &Quit"
    // the '&' at index 5 is followed by '&', the next search starts at 7 and finds index 8, and
    // 'q' is returned. The result is lowercased, so "&Quit" and "&quit" count as the same letter.
    // A trailing '&' or no '&' at all gives a null QChar.
    const auto mnemonic = [](const QString& text) {
        for (qsizetype at = text.indexOf('&'); at >= 0 && at + 1 < text.size(); at = text.indexOf('&', at + 2))
            if (text[at + 1] != '&') return text[at + 1].toLower();
        return QChar();
    };
    // The menu bar, every named QMenu and the window list are each checked on their own; menus
    // without an object name are left out.
    std::vector<std::pair<QString, QList<QAction*>>> menus{{"menu bar", main->menuBar()->actions()}};
    for (const QMenu* menu : main->findChildren<QMenu*>())
        if (!menu->objectName().isEmpty()) menus.emplace_back(menu->objectName(), menu->actions());
    // Sending aboutToShow fills the window list's actions without opening the menu.
    emit main->findChild<QMenu*>("WinMenu")->aboutToShow();   // its list of windows too
    menus.emplace_back("window list", main->WindowListActions());
    // In each menu, separators are skipped. Every other item needs a mnemonic, and no letter may
    // repeat within that menu.
    for (const auto& [name, actions] : menus) {
        QString letters;
        for (const QAction* action : actions) {
            if (action->isSeparator()) continue;
            const QChar letter = mnemonic(action->text());
            EXPECT_FALSE(letter.isNull()) << name.toStdString() << ": " << action->text().toStdString();
            EXPECT_FALSE(letters.contains(letter)) << name.toStdString() << ": " << action->text().toStdString();
            letters += letter;
        }
    }
}

// Every button of every window's toolbars says what it does, in both languages.
TEST_F(InterfaceLanguageTest, EveryToolbarButtonHasATooltip)
{
    // The Chinese pass runs first, with no English texts. Each pass builds its own main window,
    // because EveryWindow is called inside the loop.
    for (const bool inEnglish : {false, true}) {
        SCOPED_TRACE(inEnglish ? "English" : "Chinese");
        std::optional<TEnglishTexts> english;
        if (inEnglish) english.emplace();
        const std::unique_ptr<Tfmmain> main = EveryWindow();
        int buttons = 0;
        for (const QToolButton* button : main->findChildren<QToolButton*>()) {
            const QString name = button->objectName();
            // Qt's own buttons (the calendar's, the toolbar's overflow, the filter's clear button).
            if (name.isEmpty() || name.startsWith("qt_") || name.startsWith("_q_")) continue;
            ++buttons;
            EXPECT_FALSE(button->toolTip().trimmed().isEmpty()) << name.toStdString() << " of "
                                                                << button->window()->objectName().toStdString();
        }
        // More than twenty counted buttons shows the loop went through the windows' toolbars and
        // not just a few widgets.
        EXPECT_GT(buttons, 20);
    }
}

TEST_F(InterfaceLanguageTest, InEnglishEveryExportViewAndReportIsFreeOfChineseScriptAndJsonKeysStay)
{
    // The JSON is taken while the texts are still Chinese, before english is constructed, so each
    // English export can be compared with it.
    std::map<QString, std::string> chineseJson;
    for (const TExportView& view : ExportViews()) chineseJson[view.Name] = Export(view, "json");
    TEnglishTexts english;
    ASSERT_TRUE(english.Loaded());
    for (const TExportView& view : ExportViews()) {
        const std::string csv = Export(view, "csv");
        EXPECT_FALSE(HoldsChineseScript(QString::fromStdString(csv))) << view.Name.toStdString() << ":\n" << csv;
        // Scripts read the JSON: its keys are the fields' names in every language.
        EXPECT_EQ(Export(view, "json"), chineseJson[view.Name]) << view.Name.toStdString();
        // Only views with a report builder get the report check. The report's layout comes from
        // the same request that a pdf export would parse.
        if (!view.MakeReport) continue;
        TExportParse parsed = ParseExportRequest(ExportArguments(view, "pdf"), ExportViews());
        ASSERT_TRUE(parsed.Request) << parsed.Error;
        const TReportLayout layout = view.MakeReport(*parsed.Request);
        QStringList texts{layout.Title, layout.DateLabel, layout.DateCaption};
        for (const TReportColumn& column : layout.Columns) texts << column.Title;
        // The report has one column, u_sname, and no rows, so the preview shows the layout's own
        // texts with no data.
        const TBandedReport report(layout, TStatisticsTable({QStringLiteral("u_sname")}, {true}, {}));
        QPrinter printer(QPrinter::HighResolution);
        const TReportPreview preview(report, printer);
        texts << VisibleTexts(preview);
        const QStringList chinese = ChineseTexts(texts);
        EXPECT_TRUE(chinese.isEmpty()) << view.Name.toStdString() << ": " << chinese.join('\n').toStdString();
    }
}

TEST_F(InterfaceLanguageTest, InChineseTheWindowsShowTheirOwnTextsAndQtsDialogsSpeakChinese)
{
    // Installing Chinese for the whole application also loads Qt's translation, which the check at
    // the end of this test relies on.
    EXPECT_TRUE(InstallInterfaceLanguage(*QCoreApplication::instance(), kChineseLanguage));
    const std::unique_ptr<Tfmmain> main = EveryWindow();
    // With a maximized window inside, the window's caption follows in brackets.
    EXPECT_TRUE(main->windowTitle().startsWith("Orvane Kestrom  封包流量統計 - [")) << main->windowTitle().toStdString();
    QStringList menus;
    for (const QAction* menu : main->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"檔案", "Top 統計", "使用者別統計", "服務別統計", "檢視", "視窗", "說明"}));
    QStringList userItems;
    for (const QAction* item : main->findChild<QMenu*>("N1")->actions()) userItems << item->text();
    EXPECT_EQ(userItems, (QStringList{"區間流量統計", "每日流量統計"}));

    QStringList titles;
    for (const QMdiSubWindow* window : main->ChildWindows()) titles << window->windowTitle();
    titles.sort();
    QStringList expected{"Top User", "Top Service", "Top Dest.", "使用者統計", "使用者每日流量統計", "服務統計",
                         "使用者目地IP統計", "使用者服務統計", "使用者日期時間目地IP分析"};
    expected.sort();
    EXPECT_EQ(titles, expected);

    // Only the user window is checked: its buttons, radio buttons and model headers.
    for (QMdiSubWindow* window : main->ChildWindows()) {
        auto* users = qobject_cast<Tfminsideinuser*>(window);
        if (users == nullptr) continue;
        EXPECT_EQ(users->ToolButton6->text(), "查詢");
        EXPECT_EQ(users->ToolButton9->text(), "列印");
        EXPECT_EQ(users->ToolButton1->text(), "目地IP統計");
        EXPECT_EQ(users->ToolButton4->text(), "服務統計");
        EXPECT_EQ(users->findChild<QRadioButton*>("rb_send")->text(), "傳送流量");
        EXPECT_EQ(users->findChild<QRadioButton*>("rb_rec")->text(), "接收流量");
        QStringList columns;
        for (int column = 0; column < users->Model().columnCount(); ++column) columns << users->Model().headerData(column, Qt::Horizontal).toString();
        EXPECT_TRUE(columns.contains("電腦名稱")) << columns.join(',').toStdString();
        EXPECT_TRUE(columns.contains("流量"));
        EXPECT_TRUE(columns.contains("封包"));
    }
    // Qt's own buttons come from Qt's Traditional Chinese translation.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

TEST_F(InterfaceLanguageTest, LangChoosesTheProgramsLanguageAndTheCsvTitles)
{
    const QString db = QString::fromStdString(fixture.Path());
    // Each call starts the real program under Qt's offscreen platform and waits up to 60 seconds.
    // A timeout gives status -1. The call returns the status, standard output and standard error.
    const auto run = [&](const QStringList& extra) {
        QStringList arguments{"--export", "users", "--from", "2026/03/02", "--db", db};
        arguments << extra;
        std::vector<std::string> words;
        for (const QString& word : arguments) words.push_back(word.toStdString());
        TChildProcess program(TRAFVIEW_PROGRAM, words, {"QT_QPA_PLATFORM=offscreen"});
        const int status = program.Wait(std::chrono::seconds(60)).value_or(-1);
        return std::tuple{status, program.Output(), program.Errors()};
    };
    // The CSV lines end in "\r\n", so cutting at the first '\r' leaves just the title line.
    const auto titles = [](const std::string& csv) { return csv.substr(0, csv.find('\r')); };
    const auto [englishStatus, english, englishErrors] = run({"--lang", "en"});
    EXPECT_EQ(englishStatus, 0) << englishErrors;
    EXPECT_EQ(titles(english), "IP,MAC,Host Name,Volume,Packets");
    const auto [chineseStatus, chinese, chineseErrors] = run({"--lang=zh_TW"});
    EXPECT_EQ(chineseStatus, 0) << chineseErrors;
    EXPECT_EQ(titles(chinese), "IP,MAC,電腦名稱,流量,封包");
    // Rows are the same in both.
    EXPECT_EQ(english.substr(english.find('\n')), chinese.substr(chinese.find('\n')));
    // The tests' locale (C.UTF-8) chooses Chinese; an English one English.
    EXPECT_EQ(std::get<1>(run({})), chinese);
    {
        // Here LC_ALL and LANG are set explicitly, and the output must equal the --lang en run.
        TChildProcess program(TRAFVIEW_PROGRAM, {"--export", "users", "--from", "2026/03/02", "--db", fixture.Path()},
                              {"QT_QPA_PLATFORM=offscreen", "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8"});
        EXPECT_EQ(program.Wait(std::chrono::seconds(60)), 0) << program.Errors();
        EXPECT_EQ(program.Output(), english);
    }
    // An unknown language is a usage error, and its message names both accepted values.
    const auto [wrongStatus, wrongOutput, wrongErrors] = run({"--lang", "fr"});
    EXPECT_EQ(wrongStatus, kExportUsage);
    EXPECT_NE(wrongErrors.find("--lang needs en or zh_TW"), std::string::npos) << wrongErrors;
}

}
