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
#include <QToolBar>

namespace {

// The boxes a statistics window's toolbar holds.
struct TBoxes {
    QToolBar Bar;
    QDateEdit* Start = DateBox(&Bar, "ed_startdate");
    QDateEdit* End = DateBox(&Bar, "ed_enddate");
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
    EXPECT_EQ(other.Start->date(), QDate::currentDate());
    EXPECT_EQ(other.Modes.Mode(), TTrafficMode::Send);
    EXPECT_EQ(other.Top->text(), "10");
}

class TRemembered final : public TChildForm {
    Q_OBJECT
public:
    explicit TRemembered(Tfmmain& main) : TChildForm(main) { setWindowTitle("Remembered"); }
};

TEST_F(WindowMemoryTest, TheMainWindowReopensTheWindowsThatWereOpenAndItsGeometry)
{
    TViewerFixture fixture;
    QRect geometry;
    {
        Tfmmain main(fixture.Path());
        main.UseMemory(std::make_unique<TWindowMemory>(File()));
        main.RegisterWindow<TRemembered>("opuser1");
        main.setGeometry(40, 30, 900, 640);
        main.show();
        main.findChild<QAction*>("opuser1")->trigger();
        ASSERT_EQ(main.ChildWindows().size(), 1);
        geometry = main.geometry();
        main.close();
    }
    Tfmmain main(fixture.Path());
    main.UseMemory(std::make_unique<TWindowMemory>(File()));
    main.RegisterWindow<TRemembered>("opuser1");
    EXPECT_TRUE(main.RestoreLayout());
    ASSERT_EQ(main.ChildWindows().size(), 1);
    EXPECT_NE(qobject_cast<TRemembered*>(main.ChildWindows().front()), nullptr);
    EXPECT_EQ(main.geometry(), geometry);

    // Without a memory (tests, the preview program) nothing is restored or saved.
    Tfmmain plain(fixture.Path());
    plain.RegisterWindow<TRemembered>("opuser1");
    EXPECT_FALSE(plain.RestoreLayout());
    EXPECT_TRUE(plain.ChildWindows().isEmpty());
}

}

#include "window_memory_test.moc"
