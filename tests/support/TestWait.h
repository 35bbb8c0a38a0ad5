#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <thread>

// Waits until the condition holds, handling events meanwhile; false when timeoutMs passed.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return done();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
