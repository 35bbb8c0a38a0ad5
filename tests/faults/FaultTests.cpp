// Faults a station meets, caused for real while Zentor runs headless against real peers. Each
// test ends with the same checks: Zentor is up (or came back), every play start the host sent
// has exactly one as-run entry saying what happened, every as-run line is 219 columns wide and
// the database is sound; it prints how many play starts were sent and logged.

#include "FaultRun.h"
#include "TestWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Holds an exclusive lock on the file (Zentor's log writer locks it the same way while it
// appends) until standard input closes.
const QString kLockFile = QStringLiteral(R"(
import fcntl, sys
f = open(sys.argv[1], 'ab')
fcntl.flock(f, fcntl.LOCK_EX)
print('holding', flush=True)
sys.stdin.read()
)");

// Holds the database's write lock in an open transaction until standard input closes.
const QString kLockDatabase = QStringLiteral(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
db.execute('BEGIN EXCLUSIVE')
db.execute("UPDATE MUSIC SET Title = Title WHERE CartNo = 'M001'")
print('holding', flush=True)
sys.stdin.read()
db.execute('COMMIT')
)");

class FaultTest : public TFaultRunTest
{
protected:
    void Begin()
    {
        StartPeers();
        if (HasFatalFailure())
            return;
        StartZentor();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitForLogin(1)) << host.Output().toStdString() << Diagnostics().toStdString();
    }

    void PlaySeveral(int n)
    {
        for (int i = 0; i < n; ++i)
            Play();
    }

    void End()
    {
        ExpectEveryPlayLoggedOnce();
        EXPECT_TRUE(ZentorRunning()) << Diagnostics().toStdString();
        EXPECT_TRUE(StopZentor()) << Diagnostics().toStdString();
    }

    // The encoder was sent the title of the cart.
    bool EncoderHas(const QString& cart)
    {
        return !encoder.Commands().filter(QStringLiteral("SONG ") + cart).isEmpty();
    }

    QString AsRunFile() const
    {
        return PathOf(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                      QStringLiteral("_Zentor_Log.Txt"));
    }
};

TEST_F(FaultTest, HostDropsAndReturnsWhileCartsPlay)
{
    Begin();
    if (HasFatalFailure())
        return;
    PlaySeveral(3);
    host.Send(QStringLiteral("!drop"));
    ASSERT_TRUE(WaitForLogin(2)) << host.Output().toStdString();
    PlaySeveral(2);
    host.Send(QStringLiteral("!drop"));
    ASSERT_TRUE(WaitForLogin(3)) << host.Output().toStdString();
    PlaySeveral(2);
    End();
}

TEST_F(FaultTest, FtpServerRefusesLoginsThenIsStoppedThenReturns)
{
    Begin();
    if (HasFatalFailure())
        return;
    const int port = ftp.Port();
    const QString password = ftp.Password();
    ftp.Stop();
    ftp.SetPassword(QStringLiteral("not-the-one-zentor-has"));
    ASSERT_TRUE(ftp.Start(port));
    PlaySeveral(2);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(QStringLiteral("FTP_Log.txt")).contains("530"); }, 20000))
        << ReadFile(QStringLiteral("FTP_Log.txt")).toStdString();
    ftp.Stop();
    PlaySeveral(2);
    ftp.SetPassword(password);
    ASSERT_TRUE(ftp.Start(port));
    const QString last = Play();
    // The uploads carry on by themselves once the server takes the login again.
    ASSERT_TRUE(
        WaitUntil([&] { return ftp.ReadFile(QStringLiteral("Post.txt")).contains(last.toLatin1()); }, 30000))
        << ReadFile(QStringLiteral("FTP_Log.txt")).right(4000).toStdString();
    End();
}

TEST_F(FaultTest, EncoderDropsAndReturns)
{
    Begin();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(
        WaitUntil([&] { return encoder.Output().contains(QStringLiteral("connection from")); }, 20000));
    PlaySeveral(2);
    encoder.Send(QStringLiteral("!drop"));
    PlaySeveral(2);
    ASSERT_TRUE(
        WaitUntil([&] { return encoder.Output().count(QStringLiteral("connection from")) >= 2; }, 20000))
        << encoder.Output().toStdString();
    PlaySeveral(1);
    ASSERT_TRUE(WaitUntil([&] { return EncoderHas(sent.back()); }, 10000)) << encoder.Output().toStdString();
    End();
}

TEST_F(FaultTest, AsRunFileLockedByAnotherProcess)
{
    Begin();
    if (HasFatalFailure())
        return;
    PlaySeveral(1);
    ASSERT_TRUE(WaitUntil([&] { return QFile(AsRunFile()).size() > 0 && AsRunLines().size() >= 2; }, 20000));
    THoldingProcess locker;
    ASSERT_TRUE(locker.Start(kLockFile, {AsRunFile()}));
    const qsizetype before = AsRunLines().size();
    PlaySeveral(3);
    // Nothing is written past the lock; the entries wait for it.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(QStringLiteral("ZentorAppInfo.txt")).count("logged to as-run file.") >= 4; },
        20000))
        << Diagnostics().toStdString();
    EXPECT_EQ(AsRunLines().size(), before);
    locker.Release();
    End();
}

TEST_F(FaultTest, DatabaseLockedByAnotherWriter)
{
    Begin();
    if (HasFatalFailure())
        return;
    PlaySeveral(1);
    THoldingProcess writer;
    ASSERT_TRUE(writer.Start(kLockDatabase, {DatabaseFile()}));
    // The jingle's message goes out; noting when it did waits for the lock and then gives up.
    Play(QStringLiteral("J001"));
    PlaySeveral(2);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReadFile(QStringLiteral("ZentorAppInfo.txt"))
                .contains("Unable to note when the message was posted");
        },
        30000))
        << Diagnostics().toStdString();
    writer.Release();
    Play(QStringLiteral("J002"));
    PlaySeveral(1);
    End();
}

TEST_F(FaultTest, KilledMidRunAndStartedAgain)
{
    Begin();
    if (HasFatalFailure())
        return;
    PlaySeveral(3);
    ASSERT_TRUE(WaitUntil([&] { return AsRunLines().size() >= 4; }, 20000)) << Diagnostics().toStdString();
    KillZentor();
    // Started again on the same home folder: the instance lock, the database and the logs of
    // the killed run do not stand in its way.
    StartZentor();
    ASSERT_TRUE(WaitForLogin(2)) << host.Output().toStdString() << Diagnostics().toStdString();
    PlaySeveral(3);
    End();
}

// Mounts made in a mount namespace of the test process's own (and so of the Zentor it starts)
// are seen by no other process and go with the last of them, also when the test is killed
// before its guard unmounts. Made once, on the thread that starts Zentor.
bool OwnMountNamespace()
{
    static const bool made =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

// The test's home folder becomes the mount point of a small tmpfs of its own, unmounted when
// the guard goes; needs root for the mount.
struct TSmallDisk
{
    QByteArray Path;
    ~TSmallDisk()
    {
        if (!Path.isEmpty())
            ::umount2(Path.constData(), MNT_DETACH);
    }
};

#define MOUNT_SMALL_DISK(guard)                                                                              \
    if (::geteuid() != 0)                                                                                    \
        GTEST_SKIP() << "the disk-full tests mount a small tmpfs and need root; skipped";                    \
    if (!OwnMountNamespace())                                                                                \
        GTEST_SKIP() << "cannot make a mount namespace (" << std::strerror(errno) << "); skipped";           \
    if (::mount("zentor-faults", Home().toLocal8Bit().constData(), "tmpfs", 0, "size=16m") != 0)             \
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); skipped";               \
    (guard).Path = Home().toLocal8Bit();                                                                     \
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));                                              \
    SeedDatabase()

// Writes to the file until the disk takes no byte more; the file is the room given back.
void FillDisk(QFile& filler)
{
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    for (const int size : {64 * 1024, 4096, 1}) {
        const QByteArray block(size, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.unsetError();
    }
}

TEST_F(FaultTest, DiskFillsUp)
{
    TSmallDisk disk;
    MOUNT_SMALL_DISK(disk);
    Begin();
    if (HasFatalFailure())
        return;
    // Filled before the first play start, so the billboard file has no room to be made in.
    ASSERT_TRUE(WaitUntil([&] { return AsRunLines().size() >= 1; }, 20000)) << Diagnostics().toStdString();

    QFile filler(PathOf(QStringLiteral("filler")));
    FillDisk(filler);
    if (HasFatalFailure())
        return;
    PlaySeveral(3);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFile(QStringLiteral("FTP_Log.txt")).contains("Unable to write"); }, 20000))
        << ReadFile(QStringLiteral("FTP_Log.txt")).toStdString();
    filler.close();
    filler.remove();
    PlaySeveral(1);
    End();
}

// The billboard goes out from another disk, so the posts are uploaded and confirmed while the
// as-run file itself has no room: its entries wait for the room and none is lost or cut.
TEST_F(FaultTest, DiskFillsUpUnderTheAsRunFile)
{
    TSmallDisk disk;
    MOUNT_SMALL_DISK(disk);
    // The application log, on another disk as well, shows the as-run writer meeting the full disk.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString appLog = elsewhere.filePath(QStringLiteral("ZentorAppInfo.txt"));
    ASSERT_TRUE(QFile(appLog).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(appLog, PathOf(QStringLiteral("ZentorAppInfo.txt"))));
    StartPeers();
    if (HasFatalFailure())
        return;
    Ini("Posting", "TextDir", elsewhere.path());
    StartZentor();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLogin(1)) << host.Output().toStdString() << Diagnostics().toStdString();
    PlaySeveral(1);
    ASSERT_TRUE(WaitUntil([&] { return AsRunLines().size() >= 2; }, 20000)) << Diagnostics().toStdString();

    QFile filler(PathOf(QStringLiteral("filler")));
    FillDisk(filler);
    if (HasFatalFailure())
        return;
    // More entries than the last page of the as-run file holds.
    PlaySeveral(30);
    const auto appLogHas = [&](const char* text, int times) {
        QFile f(appLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().count(text) >= times;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            return appLogHas("logged to as-run file.", static_cast<int>(sent.size())) &&
                   appLogHas("Unable to write queue item to disk", 1);
        },
        30000))
        << Diagnostics().toStdString();
    // The start entry and fewer than every play start's: the rest wait for room.
    EXPECT_LT(AsRunLines().size(), sent.size() + 1);
    filler.close();
    filler.remove();
    End();
}

} // namespace
