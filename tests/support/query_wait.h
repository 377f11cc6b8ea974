// Waits for the viewer's asynchronous queries, running the window thread's events meanwhile.
#pragma once

#include "viewer/frame/main_window.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

// Runs the window thread's events until busy() turns false; false when it is still busy after
// the patience (a query that never ends).
inline bool WaitWhileBusy(const std::function<bool()>& busy, std::chrono::seconds patience = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!busy()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Until every window of the main window (and every print report they started) has its rows.
inline bool WaitForQueries(const Tfmmain& main)
{
    return WaitWhileBusy([&main] { return main.QueriesRunning(); });
}
