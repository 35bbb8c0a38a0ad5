#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// A process a test starts ends with the test's own process, also when no destructor runs
// because the test runner killed it at its time-out or a sanitizer aborted it: a simulator
// or a Zentor left behind would hold its ports and folders on the build machine for good.
// The signal comes when the starting thread ends, so start it on the test's main thread.
inline void EndsWithTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks the process to end, and kills it when it does not within waitMs.
inline void StopProcess(QProcess& process, int waitMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(waitMs);
    }
}
