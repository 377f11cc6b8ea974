// Tests of what the viewer remembers between runs: a window's boxes and the main window's open windows.
#include "viewer/frame/child_form.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/window_memory.h"
#include "support/temp_folder.h"
#include "support/viewer_fixture.h"
#include "support/widget_application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSettings>
#include <QToolBar>

namespace {

// The boxes a statistics window's toolbar holds.
// The day the boxes open on.
const QDate kToday(2026, 3, 9);

struct TBoxes {
    QToolBar Bar;
    QDateEdit* Start = DateBox(&Bar, "ed_startdate", kToday);
    QDateEdit* End = DateBox(&Bar, "ed_enddate", kToday);
    TModeButtons Modes = ModeButtons(Bar);
    QLineEdit* Top = new QLineEdit(QStringLiteral("10"), &Bar);
    TBoxes() { Top->setObjectName(QStringLiteral("ed_top")); }
};

class WindowMemoryTest : public testing::Test {
protected:
    void SetUp() override { WidgetApplication(); }
    QString File() const { return QString::fromStdString(folder.File("trafview.ini")); }
    TTempFolder folder;
};

TEST_F(WindowMemoryTest, AWindowsDatesModeAndTopCountComeBackInANewRunPerWindow)
{
    {
        TWindowMemory memory(File());
        TBoxes boxes;
        boxes.Start->setDate(QDate(2026, 11, 1));
        boxes.End->setDate(QDate(2026, 11, 30));
        boxes.Modes.SetMode(TTrafficMode::Receive);
        boxes.Top->setText(QStringLiteral("25"));
        memory.SaveControls(QStringLiteral("fmtopuser"), boxes.Bar);
        memory.Sync();
    }
    TWindowMemory memory(File());
    TBoxes same;
    memory.RestoreControls(QStringLiteral("fmtopuser"), same.Bar);
    EXPECT_EQ(same.Start->date(), QDate(2026, 11, 1));
    EXPECT_EQ(same.End->date(), QDate(2026, 11, 30));
    EXPECT_EQ(same.Modes.Mode(), TTrafficMode::Receive);
    EXPECT_EQ(same.Top->text(), "25");

    // Another window has nothing saved: its boxes keep today, send mode and 10.
    TBoxes other;
    memory.RestoreControls(QStringLiteral("fmtopdest"), other.Bar);
    EXPECT_EQ(other.Start->date(), kToday);
    EXPECT_EQ(other.Modes.Mode(), TTrafficMode::Send);
    EXPECT_EQ(other.Top->text(), "10");
}

class TRemembered final : public TChildForm {
    Q_OBJECT
public:
    explicit TRemembered(Tfmmain& main) : TChildForm(main) { setWindowTitle("Remembered"); }
};

class TRememberedToo final : public TChildForm {
    Q_OBJECT
public:
    explicit TRememberedToo(Tfmmain& main) : TChildForm(main) { setWindowTitle("Remembered too"); }
};

// A main window on the memory file with the two windows registered, shown as trafview shows it.
std::unique_ptr<Tfmmain> MainWith(const TViewerFixture& fixture, const QString& file)
{
    auto main = std::make_unique<Tfmmain>(fixture.Path());
    main->UseMemory(std::make_unique<TWindowMemory>(file));
    main->RegisterWindow<TRemembered>("opuser1");
    main->RegisterWindow<TRememberedToo>("opDest1");
    main->setWindowState(Qt::WindowNoState);
    main->setGeometry(40, 30, 900, 640);
    main->show();
    return main;
}

QMdiSubWindow* Open(Tfmmain& main, const char* item)
{
    main.findChild<QAction*>(item)->trigger();
    return main.MdiArea().activeSubWindow();
}

TEST_F(WindowMemoryTest, TheMainWindowReopensTheWindowsThatWereOpenWithTheirPlacesAndItsGeometry)
{
    TViewerFixture fixture;
    QRect geometry;
    const QRect userPlace(25, 15, 420, 300);
    const QRect destPlace(60, 50, 380, 260);
    {
        const std::unique_ptr<Tfmmain> main = MainWith(fixture, File());
        QMdiSubWindow* user = Open(*main, "opuser1");
        QMdiSubWindow* dest = Open(*main, "opDest1");
        ASSERT_EQ(main->ChildWindows().size(), 2);
        user->setGeometry(userPlace);
        dest->setGeometry(destPlace);
        dest->showMaximized();
        geometry = main->geometry();
        main->close();
        // Saving leaves the windows as they were.
        EXPECT_TRUE(dest->isMaximized());
    }
    const std::unique_ptr<Tfmmain> main = MainWith(fixture, File());
    main->setGeometry(0, 0, 300, 200);
    EXPECT_TRUE(main->RestoreLayout());
    EXPECT_EQ(main->geometry(), geometry);
    ASSERT_EQ(main->ChildWindows().size(), 2);
    // The last opened is in front again.
    QMdiSubWindow* dest = main->ChildWindows().at(0);
    QMdiSubWindow* user = main->ChildWindows().at(1);
    ASSERT_NE(qobject_cast<TRememberedToo*>(dest), nullptr);
    ASSERT_NE(qobject_cast<TRemembered*>(user), nullptr);
    EXPECT_EQ(user->geometry(), userPlace);
    EXPECT_FALSE(user->isMaximized());
    EXPECT_TRUE(dest->isMaximized());
    dest->showNormal();
    EXPECT_EQ(dest->geometry(), destPlace);

    // Without a memory (tests, the preview program) nothing is restored or saved.
    Tfmmain plain(fixture.Path());
    plain.RegisterWindow<TRemembered>("opuser1");
    EXPECT_FALSE(plain.RestoreLayout());
    EXPECT_TRUE(plain.ChildWindows().isEmpty());
}

TEST_F(WindowMemoryTest, ASavedPlaceOutsideTheAreaOrUnreadableStillOpensTheWindowWhereItCanBeGrabbed)
{
    TViewerFixture fixture;
    {
        QSettings file(File(), QSettings::IniFormat);
        file.setValue("main/openWindows", QStringList{"opuser1", "opDest1", "no/such", "opservice1"});
        file.setValue("layout/opuser1/geometry", QRect(5000, 4000, 3000, 2000));   // a larger screen's
        file.setValue("layout/opDest1/geometry", QStringLiteral("not a rectangle"));
    }
    const std::unique_ptr<Tfmmain> main = MainWith(fixture, File());
    EXPECT_TRUE(main->RestoreLayout());
    // opservice1 has no window registered: it stays closed.
    ASSERT_EQ(main->ChildWindows().size(), 2);
    const QRect area = main->MdiArea().viewport()->rect();
    const QMdiSubWindow* user = main->ChildWindows().at(1);
    ASSERT_NE(qobject_cast<const TRemembered*>(user), nullptr);
    EXPECT_TRUE(area.contains(user->geometry())) << user->geometry().x() << "," << user->geometry().y();
    // Without a readable place the window opens where the area puts a new one, at its own size.
    const QMdiSubWindow* dest = main->ChildWindows().at(0);
    EXPECT_FALSE(dest->isMaximized());
    EXPECT_FALSE(dest->size().isEmpty());
}

}

#include "window_memory_test.moc"
