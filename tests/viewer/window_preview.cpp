// window_preview DB [MENU_ITEM...]: the viewer's main window with the given menu items chosen, for
// looking at windows under a virtual display (a screenshot tool cannot click menus).
#include "viewer/frame/main_window.h"
#include "viewer/window_catalog.h"

#include <QAction>
#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) return 2;
    Tfmmain main(argv[1]);
    RegisterWindows(main);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    for (int i = 2; i < argc; ++i) {
        if (QAction* item = main.findChild<QAction*>(QLatin1String(argv[i]))) item->trigger();
    }
    return QApplication::exec();
}
