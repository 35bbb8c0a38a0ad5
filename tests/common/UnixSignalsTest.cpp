#include "nvUnixSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Signals that came before the event loop read them are reported once each, in the order they
// first came, as the kernel merges a pending signal: a burst of SIGHUP is one reload.
TEST(UnixSignalWatcherTest, ABurstOfOneSignalIsReportedOnce)
{
    TUnixSignalWatcher watcher({SIGUSR1, SIGUSR2});
    std::vector<int> got;
    QObject::connect(&watcher, &TUnixSignalWatcher::SignalReceived, [&](int number) { got.push_back(number); });
    for (int i = 0; i < 5; ++i)
        std::raise(SIGUSR1);
    std::raise(SIGUSR2);
    std::raise(SIGUSR1);
    QElapsedTimer t;
    t.start();
    while (got.size() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(got, (std::vector<int>{SIGUSR1, SIGUSR2}));
}

} // namespace
