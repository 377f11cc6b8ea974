// Tests of the main window, the child window base and the statistics grid base, offscreen.
#include "viewer/frame/calc_any_form.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "support/query_wait.h"
#include "support/secret_uris.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"
#include "viewer/shell/test_queries.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QToolButton>

#include <deque>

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
                 {"N1", "使用者別統計", true},        {"N4", "服務別統計", true},           {"WinMenu", "視窗", true}};
    for (const auto& item : items) {
        const QAction* action = main->findChild<QAction*>(item.Name);
        ASSERT_NE(action, nullptr) << item.Name;
        EXPECT_EQ(action->text().toStdString(), item.Caption);
        EXPECT_EQ(action->isEnabled(), item.Enabled) << item.Name;
    }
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
    (void)c;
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
