#include "nvInstanceLock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Each TInstanceLock opens the file on its own, so two of them in one process contend just as
// two processes do.
TEST(InstanceLockTest, SecondHolderIsRefusedAndToldTheFirstOnesProcess)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qint64 pid = -1;
    QString error;
    TInstanceLock first;
    ASSERT_TRUE(first.Acquire(home.path(), QStringLiteral("Zentor.lock"), &pid, &error))
        << error.toStdString();

    TInstanceLock second;
    EXPECT_FALSE(second.Acquire(home.path(), QStringLiteral("Zentor.lock"), &pid, &error));
    EXPECT_EQ(pid, static_cast<qint64>(::getpid()));
    EXPECT_TRUE(error.isEmpty());

    // Released (as when the holder ends), the folder can be taken again.
    first.Release();
    EXPECT_TRUE(second.Acquire(home.path(), QStringLiteral("Zentor.lock"), &pid, &error));
    EXPECT_TRUE(second.Held());
}

TEST(InstanceLockTest, UnopenableLockFileSaysWhy)
{
    qint64 pid = -1;
    QString error;
    TInstanceLock lock;
    EXPECT_FALSE(
        lock.Acquire(QStringLiteral("/proc/no-such-folder"), QStringLiteral("Zentor.lock"), &pid, &error));
    EXPECT_EQ(pid, 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to open the lock file /proc/no-such-folder")))
        << error.toStdString();
}

} // namespace
