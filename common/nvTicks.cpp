/*
 * Keeps one process-wide tick length and turns a tick count into a wait, either by sleeping the
 * thread or by running a local event loop until a single-shot timer quits it.
 */
#include "nvTicks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace nv {
namespace {
std::atomic<int> g_tickMs{55};
}

int TickLengthMs()
{
    return g_tickMs.load(std::memory_order_relaxed);
}

void SetTickLengthMs(int ms)
{
    // Held at 1 ms or more, so a wait of several ticks never collapses to nothing.
    g_tickMs.store(ms < 1 ? 1 : ms, std::memory_order_relaxed);
}

void WaitTicks(int ticks, TTickWait mode)
{
    if (ticks <= 0)
        return;
    const int ms = ticks * TickLengthMs();
    // Without an application object no event loop can run, so the wait falls back to sleeping.
    if (mode == TTickWait::Sleep || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace nv
