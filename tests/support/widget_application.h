// The one QApplication of a widget test program (offscreen platform under CTest).
#pragma once

#include <QApplication>

inline QApplication& WidgetApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt SQL's globals are gone before a static application would go.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
