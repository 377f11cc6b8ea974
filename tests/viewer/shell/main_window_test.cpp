// Tests of the main window, the child window base and the statistics grid base, offscreen.
#include "viewer/frame/calc_any_form.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "support/query_wait.h"
#include "support/secret_uris.h"
#include "support/temp_folder.h"
#include "viewer/frame/window_memory.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"
#include "viewer/shell/test_queries.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QToolButton>

#include <QFile>
#include <QLabel>

#include <deque>
#include <fstream>

namespace {


// Answers the boxes from a script and records what was asked.
class TScriptedMessages final : public TMessagePresenter {
public:
    int Present(const QString& caption, const QString& text, TMsgKind kind) override
    {
        asked.push_back({caption, text, kind});
        if (kind != mkConfirm) return kIdOk;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return kIdNo;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    struct TAsked {
        QString Caption;
        QString Text;
        TMsgKind Kind;
    };
    std::vector<TAsked> asked;
    std::deque<int> answers;
};

// Plain child windows of several classes for the gate; a derived class is a class of its own.
class TWindowA : public TChildForm {
    Q_OBJECT
public:
    explicit TWindowA(Tfmmain& main, TChildForm* owner = nullptr) : TChildForm(main, owner) { setWindowTitle("Window A"); }
};
class TWindowB : public TChildForm {
    Q_OBJECT
public:
    explicit TWindowB(Tfmmain& main) : TChildForm(main) { setWindowTitle("Window B"); }
};
class TWindowDerivedA : public TWindowA {
    Q_OBJECT
public:
    explicit TWindowDerivedA(Tfmmain& main) : TWindowA(main) { setWindowTitle("Derived A"); }
};
// Eleven more classes for the limit (the gate tells classes by their meta-object).
class TWindow1 : public TChildForm { Q_OBJECT public: explicit TWindow1(Tfmmain& m) : TChildForm(m) { setWindowTitle("Window 1"); } };
class TWindow2 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow3 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow4 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow5 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow6 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow7 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow8 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow9 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow10 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };
class TWindow11 : public TChildForm { Q_OBJECT public: using TChildForm::TChildForm; };

// A statistics window over the fixture's senders.
class TSendersWindow : public Tcalcanylform {
    Q_OBJECT
public:
    explicit TSendersWindow(Tfmmain& main) : Tcalcanylform(main) { setWindowTitle("Senders"); }
};

// A statistics window of the menus with a chart below its grid: the senders of 2026/03/01.
class TChartWindow : public Tcalcanylform {
    Q_OBJECT
public:
    explicit TChartWindow(Tfmmain& main) : Tcalcanylform(main)
    {
        setObjectName("fmchart");
        setWindowTitle("Chart");
        AddBelowGrid(new QLabel("chart", &ClientArea()));
        RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/01"));
    }
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        fixture = std::make_unique<TViewerFixture>();
        main = std::make_unique<Tfmmain>(fixture->Path());
        main->resize(1000, 700);
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        fixture.reset();
    }
    int ChildCount() const { return static_cast<int>(main->ChildWindows().size()); }

    TScriptedMessages messages;
    TScopedMessagePresenter presenter{messages};
    std::unique_ptr<TViewerFixture> fixture;
    std::unique_ptr<Tfmmain> main;
};

TEST_F(MainWindowTest, MenuTreeWithDisabledItemsUntilRegistered)
{
    EXPECT_EQ(main->windowTitle(), "Orvane Kestrom  封包流量統計");
    const struct {
        const char* Name;
        const char* Caption;
        bool Enabled;
    } items[] = {{"opuser1", "Top User", false},      {"opservice1", "Top Service", false}, {"opDest1", "Top Dest", false},
                 {"N2", "區間流量統計", false},        {"N3", "每日流量統計", false},        {"N5", "區間流量統計", false},
                 {"WinStateMenu", "視窗重疊", true},  {"N6", "關於", true},                 {"op1", "Top 統計", true},
                 {"N1", "使用者別統計", true},        {"N4", "服務別統計", true},           {"WinMenu", "視窗", true},
                 {"FileMenu", "檔案", true},          {"OpenDatabaseAction", "開啟資料庫...", true},
                 {"ViewMenu", "檢視", true},          {"VolumeUnitsAction", "流量以 K/M/G/T 單位顯示", true},
                 {"TileAction", "並排顯示", true},    {"CloseAllAction", "全部關閉", true},
                 {"NextWindowAction", "下一個視窗", true}, {"PreviousWindowAction", "上一個視窗", true},
                 {"HelpMenu", "說明", true},          {"ShortcutsAction", "鍵盤快速鍵", true}};
    for (const auto& item : items) {
        const QAction* action = main->findChild<QAction*>(item.Name);
        ASSERT_NE(action, nullptr) << item.Name;
        EXPECT_EQ(action->text().toStdString(), item.Caption);
        EXPECT_EQ(action->isEnabled(), item.Enabled) << item.Name;
    }
    // About is the Help menu's.
    EXPECT_TRUE(main->findChild<QMenu*>("HelpMenu")->actions().contains(main->findChild<QAction*>("N6")));
    main->RegisterWindow<TWindowA>("opuser1");
    QAction* opuser1 = main->findChild<QAction*>("opuser1");
    EXPECT_TRUE(opuser1->isEnabled());
    opuser1->trigger();
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(ChildCount(), 1);
    EXPECT_EQ(main->ChildWindows()[0]->metaObject(), &TWindowA::staticMetaObject);
}

TEST_F(MainWindowTest, StatusPanelsAndNoProblemWithAGoodDatabase)
{
    EXPECT_FALSE(main->StatusPanel(0).isEmpty());
    EXPECT_EQ(main->StatusPanel(1), "");
    ASSERT_TRUE(WaitForQueries(*main));   // the check of the file at start
    EXPECT_EQ(main->ProblemLine(), "");
    TWindowA* a = main->OpenChild<TWindowA>();
    TWindowB* b = main->OpenChild<TWindowB>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(main->StatusPanel(2), "Window B");
    main->MdiArea().setActiveSubWindow(a);
    EXPECT_EQ(main->StatusPanel(2), "Window A");
}

TEST_F(MainWindowTest, OneInstancePerExactClassRestoredOrRaised)
{
    TWindowA* a = main->OpenChild<TWindowA>();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(main->OpenChild<TWindowB>(), nullptr);
    // A derived class is not the same class.
    ASSERT_NE(main->OpenChild<TWindowDerivedA>(), nullptr);
    EXPECT_EQ(ChildCount(), 3);

    a->showMinimized();
    EXPECT_EQ(main->OpenChild<TWindowA>(), nullptr);
    EXPECT_EQ(ChildCount(), 3);
    EXPECT_FALSE(a->isMinimized());
    EXPECT_EQ(main->MdiArea().activeSubWindow(), a);

    main->MdiArea().setActiveSubWindow(main->ChildWindows().back());
    EXPECT_EQ(main->OpenChild<TWindowA>(), nullptr);
    EXPECT_EQ(main->MdiArea().activeSubWindow(), a);
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(MainWindowTest, LimitCountsEveryClassAndOpenClassesStillShow)
{
    main->MaxChildWindows = 3;
    ASSERT_NE(main->OpenChild<TWindow1>(), nullptr);
    ASSERT_NE(main->OpenChild<TWindow2>(), nullptr);
    ASSERT_NE(main->OpenChild<TWindowA>(), nullptr);
    EXPECT_EQ(main->OpenChild<TWindowB>(), nullptr);
    EXPECT_EQ(ChildCount(), 3);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].Kind, mkWarning);
    EXPECT_EQ(messages.asked[0].Caption, "警告");
    EXPECT_EQ(messages.asked[0].Text, "目前執行之視窗超出限制,請先結束一些不使用之視窗");

    // At the limit a request for an open class shows it with no warning.
    EXPECT_EQ(main->OpenChild<TWindow1>(), nullptr);
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(main->MdiArea().activeSubWindow()->windowTitle(), "Window 1");
}

TEST_F(MainWindowTest, DefaultLimitIsTenWindows)
{
    EXPECT_EQ(main->MaxChildWindows, 10);
    main->OpenChild<TWindow1>(); main->OpenChild<TWindow2>(); main->OpenChild<TWindow3>();
    main->OpenChild<TWindow4>(); main->OpenChild<TWindow5>(); main->OpenChild<TWindow6>();
    main->OpenChild<TWindow7>(); main->OpenChild<TWindow8>(); main->OpenChild<TWindow9>();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_NE(main->OpenChild<TWindow10>(), nullptr);
    EXPECT_EQ(main->OpenChild<TWindow11>(), nullptr);
    EXPECT_EQ(ChildCount(), 10);
    EXPECT_EQ(messages.asked.size(), 1u);
}

TEST_F(MainWindowTest, CloseAsksAndNoKeepsTheWindowAndStatus)
{
    QPointer<TWindowA> a = main->OpenChild<TWindowA>();
    ASSERT_TRUE(a);
    messages.answers = {kIdNo};
    a->close();
    QApplication::processEvents();
    ASSERT_TRUE(a);
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_EQ(main->StatusPanel(2), "Window A");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].Caption, "確認");
    EXPECT_EQ(messages.asked[0].Text, "是否確定關閉 Window A視窗");
    EXPECT_EQ(messages.asked[0].Kind, mkConfirm);

    messages.answers = {kIdYes};
    a->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(main->StatusPanel(2), "");
}

TEST_F(MainWindowTest, FreeingAWindowFreesTheWindowsItOwns)
{
    TWindowA* owner = main->OpenChild<TWindowA>();
    ASSERT_NE(owner, nullptr);
    QPointer<TChildForm> owned = new TWindowA(*main, owner);
    main->AddChild(owned);
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(ChildCount(), 2);
    messages.answers = {kIdYes};   // only the owner is asked
    owner->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(owned);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(messages.asked.size(), 1u);
}

TEST_F(MainWindowTest, ClosingTheProgramAsksNothing)
{
    main->OpenChild<TWindowA>();
    main->OpenChild<TWindowB>();
    main->close();
    main.reset();
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(MainWindowTest, CascadeStepsByOneFrameAndRestoresMinimized)
{
    main->WinStateMenuClick();   // nothing to place
    TWindowA* a = main->OpenChild<TWindowA>();
    TWindowB* b = main->OpenChild<TWindowB>();
    TWindowDerivedA* c = main->OpenChild<TWindowDerivedA>();
    a->move(300, 200);
    b->showMinimized();
    const QList<QMdiSubWindow*> order = main->ChildWindows();
    main->WinStateMenuClick();
    EXPECT_FALSE(b->isMinimized());
    const int frameWidth = order[0]->width() - order[0]->widget()->width();
    const int frameHeight = order[0]->height() - order[0]->widget()->height();
    EXPECT_GT(frameHeight, 0);
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i]->pos(), QPoint(i * frameWidth, i * frameHeight)) << i;
    }
    EXPECT_EQ(main->MdiArea().activeSubWindow(), order.back());
    // Every window, the one in front too, ends inside the area.
    const QRect area = main->MdiArea().viewport()->rect();
    for (const QMdiSubWindow* window : order) EXPECT_TRUE(area.contains(window->geometry())) << window->windowTitle().toStdString();
    (void)c;
}

TEST_F(MainWindowTest, TileFillsTheAreaWithoutOverlap)
{
    const std::vector<QMdiSubWindow*> windows{main->OpenChild<TWindowA>(), main->OpenChild<TWindowB>(), main->OpenChild<TWindow1>()};
    windows[1]->showMinimized();
    main->findChild<QAction*>("TileAction")->trigger();
    const QRect area = main->MdiArea().viewport()->rect();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_FALSE(windows[i]->isMinimized());
        EXPECT_TRUE(area.contains(windows[i]->geometry())) << i;
        for (std::size_t j = i + 1; j < windows.size(); ++j) EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << i << j;
    }
}

// The Window menu lists the open windows in the order they were opened, the active one checked;
// choosing one brings it forward.
TEST_F(MainWindowTest, WindowMenuListsTheOpenWindowsAndChecksTheActiveOne)
{
    QMenu* menu = main->findChild<QMenu*>("WinMenu");
    ASSERT_NE(menu, nullptr);
    TWindowA* a = main->OpenChild<TWindowA>();
    TWindowB* b = main->OpenChild<TWindowB>();
    ASSERT_TRUE(a && b);
    b->setWindowTitle("R&D");
    emit menu->aboutToShow();
    const auto listed = [&] {
        std::vector<std::pair<std::string, bool>> entries;
        for (const QAction* action : main->WindowListActions()) {
            EXPECT_TRUE(menu->actions().contains(action));
            entries.emplace_back(action->text().toStdString(), action->isChecked());
        }
        return entries;
    };
    using TEntries = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(listed(), (TEntries{{"&1 Window A", false}, {"&2 R&&D", true}}));
    main->WindowListActions()[0]->trigger();
    EXPECT_EQ(main->MdiArea().activeSubWindow(), a);
    EXPECT_EQ(listed(), (TEntries{{"&1 Window A", true}, {"&2 R&&D", false}}));
    messages.answers = {kIdYes};
    a->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit menu->aboutToShow();
    EXPECT_EQ(listed(), (TEntries{{"&1 R&&D", true}}));
}

// Ctrl+Tab goes to the window activated before, Ctrl+Shift+Tab the other way, also while a grid
// inside a window has the focus.
TEST_F(MainWindowTest, ControlTabSwitchesWindowsFromInsideAGrid)
{
    TSendersWindow* first = main->OpenChild<TSendersWindow>();
    TWindowA* second = main->OpenChild<TWindowA>();
    TWindowB* third = main->OpenChild<TWindowB>();
    ASSERT_TRUE(first && second && third);
    for (QMdiSubWindow* window : std::initializer_list<QMdiSubWindow*>{first, second, third}) window->showNormal();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMdiSubWindow* from;
        QMdiSubWindow* to;
    } cases[] = {
        {"next from the first", Qt::Key_Tab, Qt::ControlModifier, first, second},
        {"next from the last goes round", Qt::Key_Tab, Qt::ControlModifier, third, first},
        {"previous", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, second, first},
        {"previous from the first goes round", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, first, third},
        {"previous as Tab with Shift", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, third, second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main->MdiArea().setActiveSubWindow(c.from);
        QWidget* focus = c.from == first ? static_cast<QWidget*>(&first->Grid()) : c.from->widget();
        focus->setFocus();
        QTest::keyClick(focus, c.key, c.modifiers);
        EXPECT_EQ(main->MdiArea().activeSubWindow(), c.to) << main->MdiArea().activeSubWindow()->windowTitle().toStdString();
    }
}

// Close all asks each window as its own close does and keeps those answered No; a drill-down
// goes with its owner without a question of its own.
TEST_F(MainWindowTest, CloseAllAsksEachWindowAndKeepsTheOnesAnsweredNo)
{
    const struct {
        const char* name;
        std::deque<int> answers;
        std::vector<std::string> left;
    } cases[] = {
        {"all yes", {kIdYes, kIdYes}, {}},
        {"owner and drill-down no", {kIdNo, kIdNo, kIdYes}, {"Window A", "Window A"}},
        {"owner no, drill-down yes", {kIdNo, kIdYes, kIdYes}, {"Window A"}},
        {"second no", {kIdYes, kIdNo}, {"Window B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWindowA* owner = main->OpenChild<TWindowA>();
        ASSERT_NE(owner, nullptr);
        main->AddChild(new TWindowA(*main, owner));
        ASSERT_NE(main->OpenChild<TWindowB>(), nullptr);
        messages.asked.clear();
        messages.answers = c.answers;
        main->findChild<QAction*>("CloseAllAction")->trigger();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::string> left;
        for (const QMdiSubWindow* window : main->MdiArea().subWindowList(QMdiArea::CreationOrder)) left.push_back(window->windowTitle().toStdString());
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(messages.answers.empty());
        // Back to no window for the next case.
        main->MaxChildWindows = 10;
        for (QMdiSubWindow* window : main->MdiArea().subWindowList()) {
            messages.answers.push_back(kIdYes);
            window->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        messages.answers.clear();
    }
}

// The volume columns show exact counts or K/M/G/T as the View menu says, the other form in the
// tooltip, in every window open and every window opened later; the choice outlives the run; the
// export keeps the exact number.
TEST_F(MainWindowTest, VolumeOptionSwitchesEveryGridAndIsRemembered)
{
    fixture->AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 1234567, 3});
    TTempFolder settings;
    const QString file = QString::fromStdString(settings.File("trafview.ini"));
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    main->RegisterWindow<TChartWindow>("opuser1");
    auto* window = main->OpenChild<TChartWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForQueries(*main));
    const QModelIndex volume = window->Model().index(0, 2);
    EXPECT_EQ(volume.data().toString(), "1,234,567");
    EXPECT_EQ(volume.data(Qt::ToolTipRole).toString(), "1.18M  (100.00 %)");
    EXPECT_EQ(volume.data(Qt::TextAlignmentRole).value<int>() & Qt::AlignRight, Qt::AlignRight);

    QAction* units = main->findChild<QAction*>("VolumeUnitsAction");
    ASSERT_TRUE(units->isCheckable());
    units->trigger();
    EXPECT_TRUE(main->VolumeUnits());
    EXPECT_EQ(volume.data().toString(), "1.18M");
    EXPECT_EQ(volume.data(Qt::ToolTipRole).toString(), "1,234,567  (100.00 %)");
    EXPECT_EQ(volume.data(Qt::TextAlignmentRole).value<int>() & Qt::AlignRight, Qt::AlignRight);
    // Packets are no volume.
    EXPECT_EQ(window->Model().index(0, 3).data().toString(), "3");
    const std::string exported = fixture->Folder().File("senders.csv");
    messages.answers.clear();
    ASSERT_TRUE(window->ExportGridTo(QString::fromStdString(exported), TGridFormat::Csv));
    std::ifstream csv(exported);
    const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("1234567"), std::string::npos) << text;
    EXPECT_EQ(text.find("1.18M"), std::string::npos) << text;

    // The next run starts with the option, and so does its first window.
    main->close();
    main = std::make_unique<Tfmmain>(fixture->Path());
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    main->RegisterWindow<TChartWindow>("opuser1");
    EXPECT_TRUE(main->findChild<QAction*>("VolumeUnitsAction")->isChecked());
    auto* again = main->OpenChild<TChartWindow>();
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(again->Model().index(0, 2).data().toString(), "1.18M");
    main->findChild<QAction*>("VolumeUnitsAction")->trigger();
    EXPECT_EQ(again->Model().index(0, 2).data().toString(), "1,234,567");
    EXPECT_FALSE(TWindowMemory(file).VolumeUnits());
}

// Where the line between grid and chart is left is the window's, and comes back in the next run;
// the grid's columns fill its width.
TEST_F(MainWindowTest, GridAndChartSplitIsRememberedPerWindowAndColumnsFillTheGrid)
{
    TTempFolder settings;
    const QString file = QString::fromStdString(settings.File("trafview.ini"));
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    auto* window = main->OpenChild<TChartWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForQueries(*main));
    window->showNormal();
    // Wider than the columns' own widths, they fill the grid; narrower, they keep them and scroll.
    const auto columns = [&] {
        int sum = 0;
        for (int column = 0; column < window->Model().columnCount(); ++column) sum += window->Grid().columnWidth(column);
        return sum;
    };
    window->resize(400, 600);
    QApplication::processEvents();
    const int own = columns();
    EXPECT_GT(own, window->Grid().viewport()->width());
    window->resize(own + 200, 600);
    QApplication::processEvents();
    EXPECT_EQ(columns(), window->Grid().viewport()->width());
    window->resize(800, 600);
    QApplication::processEvents();
    QSplitter& splitter = window->GridSplitter();
    ASSERT_EQ(splitter.count(), 2);

    const int total = splitter.sizes()[0] + splitter.sizes()[1];
    splitter.setSizes({total / 4, total - total / 4});
    emit splitter.splitterMoved(total / 4, 1);
    const QList<int> left = splitter.sizes();

    main->close();
    main = std::make_unique<Tfmmain>(fixture->Path());
    main->resize(1000, 700);
    main->show();
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    auto* again = main->OpenChild<TChartWindow>();
    ASSERT_TRUE(WaitForQueries(*main));
    again->showNormal();
    again->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(again->GridSplitter().sizes(), left);
    // Another window's line is its own.
    EXPECT_TRUE(TWindowMemory(file).Splitter("fmother").isEmpty());
}

// File -> Open database: a database that cannot be shown says why and changes nothing; one that
// can takes the windows with it and heads the recent databases.
TEST_F(MainWindowTest, OpeningAnotherDatabaseReopensTheWindowsOrSaysWhyNot)
{
    fixture->AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
    TViewerFixture other;
    other.AddTraffic({"2026/03/01", "10.1.1.1", "00-00-00-00-00-01", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 5000, 5});
    other.AddTraffic({"2026/03/01", "10.1.1.2", "00-00-00-00-00-02", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 4000, 4});
    TTempFolder settings;
    main->UseMemory(std::make_unique<TWindowMemory>(QString::fromStdString(settings.File("trafview.ini"))));
    main->RegisterWindow<TChartWindow>("opuser1");
    QPointer<TChartWindow> window = main->OpenChild<TChartWindow>();
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(window->Model().rowCount(), 1);

    const std::string text = fixture->Folder().File("notes.sqlite");
    std::ofstream(text) << "these are notes, not a database\n";
    const struct {
        const char* name;
        std::string database;
        const char* cause;
    } bad[] = {
        {"missing", fixture->Folder().File("absent.sqlite"), "找不到資料庫檔案"},
        {"not SQLite", text, "不是 SQLite 資料庫"},
        {"a folder", fixture->Folder().Path().string(), "這是一個資料夾"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        messages.asked.clear();
        main->OpenDatabase(QString::fromStdString(c.database));
        ASSERT_TRUE(WaitForQueries(*main));
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_EQ(messages.asked[0].Kind, mkError);
        EXPECT_TRUE(messages.asked[0].Text.contains(c.cause)) << messages.asked[0].Text.toStdString();
        EXPECT_TRUE(window) << "the window stays";
        EXPECT_EQ(main->DatabaseSource().Path, fixture->Path());
        EXPECT_EQ(window->Model().rowCount(), 1);
        EXPECT_TRUE(main->RecentDatabases().isEmpty());
    }

    messages.asked.clear();
    main->OpenDatabase(QString::fromStdString(other.Path()));
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(main->DatabaseSource().Path, other.Path());
    EXPECT_EQ(main->RecentDatabases(), QStringList{QString::fromStdString(other.Path())});
    EXPECT_FALSE(window);
    ASSERT_EQ(main->ChildWindows().size(), 1);
    auto* reopened = qobject_cast<TChartWindow*>(main->ChildWindows()[0]);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->Model().rowCount(), 2);
    EXPECT_EQ(reopened->Model().index(0, 0).data().toString(), "10.1.1.1");
    EXPECT_EQ(main->findChild<QLabel*>("DatabaseName")->text(), QString::fromStdString(other.Path()));
    // Back to the first: it heads the list.
    main->OpenDatabase(QString::fromStdString(fixture->Path()));
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(main->RecentDatabases(), (QStringList{QString::fromStdString(fixture->Path()), QString::fromStdString(other.Path())}));
    EXPECT_EQ(main->findChild<QMenu*>("RecentDatabases")->actions().size(), 2);
}

// A URI that carries a password is refused; neither the box, the status line nor the database's
// name in the status bar repeats the user or the password.
TEST_F(MainWindowTest, AUrisPasswordIsNeverShown)
{
    Tfmmain secret("postgresql://alice:s3cret@127.0.0.1:1/traffic");
    ASSERT_TRUE(WaitForQueries(secret));
    ASSERT_EQ(messages.asked.size(), 1u);
    const QString shown[] = {messages.asked[0].Text, secret.ProblemLine(), secret.findChild<QLabel*>("DatabaseName")->text()};
    for (const QString& text : shown) EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
    EXPECT_TRUE(messages.asked[0].Text.contains("postgresql://alice:***@127.0.0.1:1/traffic")) << messages.asked[0].Text.toStdString();
}

TEST_F(MainWindowTest, ShortcutsBoxListsTheMenusKeys)
{
    QDialog* box = main->ShowShortcuts();
    ASSERT_NE(box, nullptr);
    const auto* keys = box->findChild<QTableWidget*>("Keys");
    ASSERT_NE(keys, nullptr);
    QStringList rows;
    for (int row = 0; row < keys->rowCount(); ++row) rows << keys->item(row, 0)->text() + " = " + keys->item(row, 1)->text();
    for (const char* name : {"OpenDatabaseAction", "NextWindowAction", "PreviousWindowAction", "ShortcutsAction", "ExitAction"}) {
        const QAction* action = main->findChild<QAction*>(name);
        const QString expected = action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const QString& row) { return row.startsWith(expected); }))
            << name << ": " << rows.join(" | ").toStdString();
    }
    box->close();
}

TEST_F(MainWindowTest, MissingDatabaseIsOneBoxAndOneLineInTheStatusBar)
{
    Tfmmain absent(fixture->Folder().File("absent.sqlite"));
    ASSERT_TRUE(WaitForQueries(absent));
    // One box at start names the file and the cause, in the interface's language.
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].Kind, mkError);
    EXPECT_EQ(messages.asked[0].Caption, "錯誤");
    EXPECT_TRUE(messages.asked[0].Text.contains("absent.sqlite")) << messages.asked[0].Text.toStdString();
    EXPECT_TRUE(messages.asked[0].Text.contains("找不到資料庫檔案")) << messages.asked[0].Text.toStdString();
    EXPECT_NE(absent.ProblemLine().indexOf("absent.sqlite"), -1) << absent.ProblemLine().toStdString();
    auto* window = absent.OpenChild<TSendersWindow>();
    ASSERT_NE(window, nullptr);
    window->RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/01"));
    EXPECT_TRUE(WaitForQueries(absent));
    EXPECT_EQ(window->Model().rowCount(), 0);
    EXPECT_EQ(window->Model().columnCount(), 4);
    EXPECT_NE(absent.ProblemLine().indexOf("absent.sqlite"), -1);
    // The windows then show their empty state; no other box.
    EXPECT_TRUE(window->EmptyText().isVisibleTo(window));
    EXPECT_EQ(messages.asked.size(), 1u);
}

// A database named with a secret: the box at start, the status bar's line and a window's query
// name it with the secret replaced.
TEST_F(MainWindowTest, SecretsOfADatabaseNameAreNeverShown)
{
    for (const TSecretUri& secret : SecretUris()) {
        SCOPED_TRACE(secret.Uri);
        messages.asked.clear();
        Tfmmain refused(secret.Uri);
        ASSERT_TRUE(WaitForQueries(refused));
        auto* window = refused.OpenChild<TSendersWindow>();
        ASSERT_NE(window, nullptr);
        window->RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/01"));
        ASSERT_TRUE(WaitForQueries(refused));
        ASSERT_EQ(messages.asked.size(), 1u);
        const QString box = messages.asked[0].Text;
        EXPECT_EQ(SecretIn(box.toStdString()), "") << box.toStdString();
        EXPECT_TRUE(box.contains(QString::fromUtf8(secret.Printable))) << box.toStdString();
        EXPECT_EQ(SecretIn(refused.ProblemLine().toStdString()), "") << refused.ProblemLine().toStdString();
        EXPECT_TRUE(refused.ProblemLine().contains(QString::fromUtf8(secret.Printable))) << refused.ProblemLine().toStdString();
    }
}

TEST_F(MainWindowTest, GridSortsOnTitleClicksAndKeepsTheOrderOnRerun)
{
    fixture->AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
    fixture->AddTraffic({"2026/03/01", "192.168.0.10", "00-00-00-00-00-10", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 2000, 2});
    fixture->AddTraffic({"2026/03/02", "192.168.0.2", "00-00-00-00-00-02", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 1000, 1});
    auto* window = main->OpenChild<TSendersWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    window->RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/01"));
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_EQ(window->Model().rowCount(), 2);
    const auto first = [&] { return window->Model().index(0, 0).data().toString(); };
    emit window->Grid().horizontalHeader()->sectionClicked(2);   // volume: calculated
    EXPECT_EQ(first(), "192.168.0.9");
    emit window->Grid().horizontalHeader()->sectionClicked(0);   // descending, addresses as numbers
    EXPECT_EQ(first(), "192.168.0.10");
    emit window->Grid().horizontalHeader()->sectionClicked(0);   // ascending
    EXPECT_EQ(first(), "192.168.0.9");
    window->RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/02"));
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(first(), "192.168.0.2");
    EXPECT_EQ(window->Model().index(2, 0).data().toString(), "192.168.0.10");
    EXPECT_EQ(window->Grid().palette().color(QPalette::AlternateBase), QColor(240, 251, 255));
    EXPECT_TRUE(window->Grid().alternatingRowColors());
    EXPECT_EQ(window->findChild<QWidget*>("Panel1")->height(), 33);
}


TEST_F(MainWindowTest, GridFiltersSortsAnyColumnWithItsArrowAndSaysWhenItHasNoRows)
{
    fixture->AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
    fixture->AddTraffic({"2026/03/01", "192.168.0.10", "00-00-00-00-00-10", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 20000, 2});
    fixture->AddTraffic({"2026/03/01", "192.168.0.2", "00-00-00-00-00-02", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 1000, 9});
    auto* window = main->OpenChild<TSendersWindow>();
    ASSERT_NE(window, nullptr);
    window->RunQuery(std::make_shared<TSendersQuery>("2026/03/01", "2026/03/01"));
    EXPECT_TRUE(WaitForQueries(*main));
    const auto column0 = [&] {
        std::vector<QString> shown;
        for (int row = 0; row < window->Model().rowCount(); ++row) shown.push_back(window->Model().index(row, 0).data().toString());
        return shown;
    };
    const std::vector<QString> ranked{"192.168.0.10", "192.168.0.9", "192.168.0.2"};
    ASSERT_EQ(column0(), ranked);
    EXPECT_FALSE(window->EmptyText().isVisibleTo(window));

    // The packets, a calculated column, sort as numbers (9 before 3 before 2), with the arrow.
    QHeaderView* titles = window->Grid().horizontalHeader();
    emit titles->sectionClicked(3);
    EXPECT_EQ(column0(), (std::vector<QString>{"192.168.0.2", "192.168.0.9", "192.168.0.10"}));
    EXPECT_TRUE(titles->isSortIndicatorShown());
    EXPECT_EQ(titles->sortIndicatorSection(), 3);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    // The button beside the filter brings the ranking back and the arrow goes.
    window->findChild<QToolButton*>("ResetOrder")->click();
    EXPECT_EQ(column0(), ranked);
    EXPECT_FALSE(titles->isSortIndicatorShown());

    // Typing in the filter narrows the rows at once; a filter nothing matches says so.
    window->FilterBox().setText("0.1");
    EXPECT_EQ(column0(), (std::vector<QString>{"192.168.0.10"}));
    window->FilterBox().setText("10.0.0");
    EXPECT_EQ(window->Model().rowCount(), 0);
    EXPECT_TRUE(window->EmptyText().isVisibleTo(window));
    EXPECT_EQ(window->EmptyText().text(), "沒有符合篩選的資料");
    window->FilterBox().clear();
    EXPECT_EQ(column0(), ranked);
    EXPECT_FALSE(window->EmptyText().isVisibleTo(window));

    // A day without traffic: the grid says so in its middle.
    window->RunQuery(std::make_shared<TSendersQuery>("2026/03/05", "2026/03/05"));
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_TRUE(window->EmptyText().isVisibleTo(window));
    EXPECT_EQ(window->EmptyText().text(), "此期間無資料");
    EXPECT_EQ(window->EmptyText().geometry(), window->Grid().viewport()->rect());
}

}

#include "main_window_test.moc"
