// window_preview DB [--lang en|zh_TW] [STEP...]: the viewer's main window with the steps taken in
// order, for looking at windows under a virtual display (a screenshot tool cannot click menus).
// A step is a menu item's object name (opens its window; any other action of the main window is
// triggered too), date:yyyy/MM/dd (every date box of the active window), dates:FROM~TO (its first
// date box FROM, the others TO), text:NAME=VALUE (a line edit), row:N (the grid's current row), click:NAME (a button of the active window, after its queries), normal or
// maximized (the active window's state) or size:WxH (the main window's size). A modal dialog
// opened by a click (the print preview) stays unpainted under a bare X server without a window
// manager once size: has changed the main window; for a 1024x768 look with dialogs, give the
// display that size instead (Xvfb -screen 0 1024x768x24).
#include "common/qt_translations.h"
#include "support/query_wait.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/window_catalog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStringList steps = QApplication::arguments().mid(1);
    const TLanguageOption language = TakeLanguageOption(steps);
    InstallInterfaceLanguage(application, language.Language.value_or(SystemInterfaceLanguage()), QStringLiteral(TRAF_TRANSLATIONS_DIR));
    UseViewerFonts(language.Language.value_or(SystemInterfaceLanguage()));
    if (steps.isEmpty()) return 2;
    Tfmmain main(steps.takeFirst().toStdString());
    RegisterWindows(main);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    QTimer::singleShot(200, &main, [&main, steps] {
        for (const QString& step : steps) {
            WaitForQueries(main);
            QMdiSubWindow* active = main.MdiArea().activeSubWindow();
            if (step.startsWith(QLatin1String("dates:")) && active != nullptr) {
                // dates:FROM~TO: the first date box of the window gets FROM, the others TO.
                const QList<QDateEdit*> boxes = active->findChildren<QDateEdit*>();
                for (qsizetype i = 0; i < boxes.size(); ++i)
                    boxes[i]->setDate(QDate::fromString(step.mid(6).section(QLatin1Char('~'), i == 0 ? 0 : 1, i == 0 ? 0 : 1), QStringLiteral("yyyy/MM/dd")));
            } else if (step.startsWith(QLatin1String("text:")) && active != nullptr) {
                // text:NAME=VALUE: a line edit of the active window.
                if (auto* box = active->findChild<QLineEdit*>(step.mid(5).section(QLatin1Char('='), 0, 0)))
                    box->setText(step.section(QLatin1Char('='), 1));
            } else if (step.startsWith(QLatin1String("row:")) && active != nullptr) {
                // row:N: the grid's row N becomes the current one.
                if (auto* grid = active->findChild<QTableView*>(QStringLiteral("wwDBGrid")))
                    grid->setCurrentIndex(grid->model()->index(step.mid(4).toInt(), 0));
            } else if (step.startsWith(QLatin1String("date:")) && active != nullptr) {
                for (QDateEdit* box : active->findChildren<QDateEdit*>()) box->setDate(QDate::fromString(step.mid(5), QStringLiteral("yyyy/MM/dd")));
            } else if (step.startsWith(QLatin1String("click:")) && active != nullptr) {
                if (auto* button = active->findChild<QAbstractButton*>(step.mid(6))) button->click();
            } else if (step == QLatin1String("normal") && active != nullptr) {
                active->showNormal();
            } else if (step == QLatin1String("maximized") && active != nullptr) {
                active->showMaximized();
            } else if (step.startsWith(QLatin1String("size:"))) {
                main.setWindowState(Qt::WindowNoState);
                main.resize(step.mid(5).section(QLatin1Char('x'), 0, 0).toInt(), step.mid(5).section(QLatin1Char('x'), 1, 1).toInt());
            } else if (QAction* item = main.findChild<QAction*>(step)) {
                item->trigger();
            }
        }
    });
    return QApplication::exec();
}
