// The one QCoreApplication of a test program, and waiting while its events are delivered.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

inline QCoreApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Delivers queued events until done() holds or the time is up; returns done().
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    TestApplication();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
