// Every statistics window the viewer's menu opens, one line each (the menu item's object name).
#include "viewer/window_catalog.h"

#include <QAction>

#include "viewer/daily_service/service_window.h"
#include "viewer/daily_service/user_daily_window.h"
#include "viewer/rankings/top_windows.h"
#include "viewer/frame/main_window.h"
#include "viewer/overview/overview_window.h"
#include "viewer/user/user_windows.h"

void RegisterWindows(Tfmmain& main)
{
    main.RegisterWindow<Tfmtopuser>("opuser1");
    main.RegisterWindow<Tfmtopservice>("opservice1");
    main.RegisterWindow<Tfmtopdest>("opDest1");
    main.RegisterWindow<Tfminsideinuser>("N2");
    main.RegisterWindow<Tfminsideuserdialy>("N3");
    main.RegisterWindow<Tfminsideinservice>("N5");
    main.RegisterWindow<Tfmoverview>("OverviewAction");
    main.OpenUserDay = [&main](const QString& date, TTrafficMode mode, const QString& ip, const QString& mac) {
        if (Tfminsideuserdialy* daily = main.OpenOrShowChild<Tfminsideuserdialy>()) daily->ShowDay(date, mode, ip, mac);
    };
}

void OpenStartWindows(Tfmmain& main)
{
    main.RestoreLayout();
    // Nothing was open last time (or ever): the overview is where to start.
    if (!main.ChildWindows().isEmpty()) return;
    if (QAction* overview = main.findChild<QAction*>(QStringLiteral("OverviewAction")); overview != nullptr && overview->isEnabled())
        overview->trigger();
}
