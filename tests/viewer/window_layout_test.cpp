// Tests of the windows' layouts at 1024x768 in both languages: every menu window at its normal size
// keeps its query and export buttons in view, and the report preview its export buttons.
#include "support/query_wait.h"
#include "support/visible_texts.h"
#include "support/widget_application.h"
#include "viewer/frame/calc_any_form.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/report_preview.h"
#include "viewer/user/user_fixture.h"
#include "viewer/window_catalog.h"

#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include <optional>

namespace {

// Answers every confirmation with No and every other kind of message with OK, and shows nothing
// itself.
class TAnswerNo final : public TMessagePresenter {
public:
    int Present(const QString&, const QString&, TMsgKind kind) override { return kind == mkConfirm ? kIdNo : kIdOk; }
};

// Each menu item and the button that runs its window's query.
const std::pair<const char*, const char*> kMenuWindows[] = {{"opuser1", "ToolButton1"}, {"opservice1", "ToolButton1"},
                                                            {"opDest1", "ToolButton1"}, {"N2", "ToolButton6"},
                                                            {"N3", "ToolButton6"},      {"N5", "ToolButton1"}};

// Whether the widget is shown whole inside the window's frame and the main window's area.
testing::AssertionResult WhollyInView(const QWidget* widget, const QMdiSubWindow& window, const QMdiArea& area)
{
    // A null widget fails with "missing", so a renamed or absent button gives a readable failure
    // instead of a crash.
    if (widget == nullptr) return testing::AssertionFailure() << "missing";
    if (!widget->isVisible()) return testing::AssertionFailure() << widget->objectName().toStdString() << " hidden";
    // The widget's rectangle is mapped into the subwindow and into the area's viewport, and it
    // must lie whole in both. For example, a button at x 990 that is 60 wide in a 1000-wide
    // viewport ends at 1050 and fails, even if the subwindow itself still holds it.
    const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    const QRect inArea(widget->mapTo(area.viewport(), QPoint(0, 0)), widget->size());
    if (!window.rect().contains(inWindow) || !area.viewport()->rect().contains(inArea))
        return testing::AssertionFailure() << widget->objectName().toStdString() << " at " << inArea.x() << "," << inArea.y() << " "
                                           << inArea.width() << "x" << inArea.height() << " outside the area "
                                           << area.viewport()->width() << "x" << area.viewport()->height();
    return testing::AssertionSuccess();
}

// Whether a tool bar shows every item itself, none behind its overflow button "»".
bool NothingOverflows(const QWidget& window)
{
    // findChildren searches recursively, so every tool bar in the window is checked, including
    // nested ones.
    for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
        // Qt gives a tool bar's extension button this object name and shows it only when some
        // items do not fit. A visible one means a button is hidden behind it.
        const auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        if (extension != nullptr && extension->isVisible()) return false;
    }
    return true;
}

// The parameter is true for the English texts and false for the untranslated Chinese ones, as the
// instantiation's names show.
class WindowLayoutTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        WidgetApplication();
        // The English texts are loaded only for the true parameter, and the optional keeps them
        // for the whole test.
        if (GetParam()) {
            english.emplace();
        }
        TOffice::Fill(fixture);
    }
    std::optional<TEnglishTexts> english;
    TAnswerNo answers;
    // Declared after answers so it is built after the presenter it refers to and destroyed before
    // it, because members are destroyed in reverse order.
    TScopedMessagePresenter presenter{answers};
    TViewerFixture fixture;
};

TEST_P(WindowLayoutTest, EveryMenuWindowAtItsNormalSizeKeepsItsQueryAndExportButtonsInView)
{
    if (english) {
        // Asserting the load stops an English run from quietly checking the Chinese layout.
        ASSERT_TRUE(english->Loaded());
    }
    Tfmmain main(fixture.Path());
    RegisterWindows(main);
    // The state is cleared first so the resize gives a 1024x768 main window instead of being
    // overridden by a maximized state.
    main.setWindowState(Qt::WindowNoState);
    main.resize(1024, 768);
    main.show();
    for (const auto& [item, query] : kMenuWindows) {
        main.findChild<QAction*>(item)->trigger();
        // The window's queries must finish before its layout is measured. A failed wait ends the
        // test.
        ASSERT_TRUE(WaitForQueries(main));
        QMdiSubWindow* window = main.MdiArea().activeSubWindow();
        // Processing events after showNormal applies the new geometry and layout before any
        // position is mapped.
        window->showNormal();
        QCoreApplication::processEvents();
        // Labels every failure below with the menu item, because the same checks repeat for each
        // window.
        SCOPED_TRACE(item);
        EXPECT_TRUE(WhollyInView(window->findChild<QToolButton*>(query), *window, main.MdiArea()));
        EXPECT_TRUE(WhollyInView(window->findChild<QToolButton*>("ExportCsv"), *window, main.MdiArea()));
        EXPECT_TRUE(WhollyInView(window->findChild<QToolButton*>("ExportXlsx"), *window, main.MdiArea()));
        EXPECT_TRUE(NothingOverflows(*window));
        // Maximized, as the windows open, the same holds.
        window->showMaximized();
        QCoreApplication::processEvents();
        EXPECT_TRUE(WhollyInView(window->findChild<QToolButton*>(query), *window, main.MdiArea()));
        EXPECT_TRUE(NothingOverflows(*window));
    }
}

// Two statistics windows tiled at 1024x768 sit side by side inside the area, and the grid of a
// maximized ranking takes the larger part of its height, its columns across its width.
TEST_P(WindowLayoutTest, TwoTiledWindowsFitTheAreaAndAGridFillsItsWidth)
{
    if (english) {
        ASSERT_TRUE(english->Loaded());
    }
    Tfmmain main(fixture.Path());
    RegisterWindows(main);
    main.setWindowState(Qt::WindowNoState);
    main.resize(1024, 768);
    main.show();
    for (const char* item : {"opuser1", "N5"}) {
        main.findChild<QAction*>(item)->trigger();
        ASSERT_TRUE(WaitForQueries(main));
    }
    // Tiling is applied by processing events before any geometry is read.
    main.findChild<QAction*>("TileAction")->trigger();
    QCoreApplication::processEvents();
    // Subwindow geometries are in the viewport's coordinates, so they are compared directly with
    // its rectangle.
    const QRect area = main.MdiArea().viewport()->rect();
    const QList<QMdiSubWindow*> windows = main.MdiArea().subWindowList();
    // Exactly two windows are required, which also makes the indexing below valid.
    ASSERT_EQ(windows.size(), 2);
    for (const QMdiSubWindow* window : windows) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(window->geometry())) << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
        EXPECT_TRUE(WhollyInView(window->findChild<QToolButton*>("ExportXlsx"), *window, main.MdiArea()));
    }
    // Side by side means the two tiled frames must not overlap at all.
    EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry()));

    // subWindowList defaults to creation order, so windows[0] is the window opened by "opuser1".
    auto* ranking = qobject_cast<Tcalcanylform*>(windows[0]);
    ASSERT_NE(ranking, nullptr);
    ranking->showMaximized();
    QCoreApplication::processEvents();
    const QList<int> split = ranking->GridSplitter().sizes();
    ASSERT_EQ(split.size(), 2);
    // The grid's pane must be larger than the second pane, and the second must still be over 150
    // pixels high.
    EXPECT_GT(split[0], split[1]);
    EXPECT_GT(split[1], 150);
    int columns = 0;
    for (int column = 0; column < ranking->Model().columnCount(); ++column) columns += ranking->Grid().columnWidth(column);
    // The column widths must add up exactly to the viewport's width. For example, 300 + 400 + 324
    // against a 1024-wide viewport passes, while any gap or horizontal scrolling fails.
    EXPECT_EQ(columns, ranking->Grid().viewport()->width());
}

TEST_P(WindowLayoutTest, ThePrintPreviewOnA1024By768ScreenShowsEveryExportButton)
{
    TReportLayout layout;
    layout.Title = QStringLiteral("Title");
    layout.Columns = {{QStringLiteral("u_sname"), QStringLiteral("Service"), 32.8, 32.8, 72.0}};
    // A report with one column, built without widgets, so that only the preview's own tool bar is
    // measured.
    const TBandedReport report(layout, TStatisticsTable({QStringLiteral("u_sname")}, {true}, {}));
    QPrinter printer(QPrinter::HighResolution);
    TReportPreview preview(report, printer);
    // The preview is sized the way PreviewSize sizes it for a 1024x768 screen.
    preview.resize(PreviewSize(QRect(0, 0, 1024, 768)));
    preview.show();
    QCoreApplication::processEvents();
    const auto* bar = preview.findChild<QToolBar*>(QStringLiteral("ExportBar"));
    ASSERT_NE(bar, nullptr);
    for (const auto format : {TReportPreview::TExportFormat::Pdf, TReportPreview::TExportFormat::Xlsx, TReportPreview::TExportFormat::Odt}) {
        // widgetForAction returns null when the action is not on this bar, and the assert catches
        // that.
        const QWidget* button = bar->widgetForAction(preview.ExportAction(format));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(preview.rect().contains(QRect(button->mapTo(&preview, QPoint(0, 0)), button->size())));
    }
    EXPECT_TRUE(NothingOverflows(preview));
}

// Names the two instances, so a failure shows the language it happened in.
INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowLayoutTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "English" : "Chinese"; });

}
