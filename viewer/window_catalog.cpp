// Every statistics window the viewer's menu opens, one line each (the menu item's object name).
#include "viewer/window_catalog.h"

#include "viewer/daily_service/service_window.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/rankings/top_windows.h"
#include "viewer/frame/main_window.h"
#include "viewer/user/user_windows.h"

void RegisterWindows(Tfmmain& main)
{
    main.RegisterWindow<Tfmtopuser>("opuser1");
    main.RegisterWindow<Tfmtopservice>("opservice1");
    main.RegisterWindow<Tfmtopdest>("opDest1");
    main.RegisterWindow<Tfminsideinuser>("N2");
    main.RegisterWindow<Tfminsideuserdialy>("N3");
    main.RegisterWindow<Tfminsideinservice>("N5");
}
