/*
 * Tests TStatusFile, which writes a TMainController's state to a JSON file. The file is written
 * once at construction, a burst of changes inside the interval becomes one rewrite, nothing is
 * rewritten without a change, SetState writes at once, and a folder that cannot be written is
 * reported only once. The fixture gives each test a controller with a headless operator and
 * collects its log lines. Rewrites are detected through the file's inode, since each rewrite
 * renames a new file into place.
 */
#include "StatusFile.h"

#include "Main.h"
#include "TestHome.h"
#include "TestWait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class StatusFileTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // The controller is made after TTempHomeTest::SetUp and reset before its TearDown, so it
        // lives entirely within the temporary home's lifetime.
        controller = std::make_unique<TMainController>(op, QStringList{});
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            // Log lines take the form "[tag] message", which the "[Status] Cannot write " filter
            // below relies on.
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
        });
    }

    void TearDown() override
    {
        controller.reset();
        TTempHomeTest::TearDown();
    }

    QJsonObject Read() const
    {
        return QJsonDocument::fromJson(ReadFile(QStringLiteral("status.json"))).object();
    }

    // Each rewrite renames a new file into place, so a new inode tells a write.
    ino_t Inode() const
    {
        struct stat st
        {};
        // Gives 0 when the file does not exist.
        return ::stat(QFile::encodeName(PathOf(QStringLiteral("status.json"))).constData(), &st) == 0
                   ? st.st_ino
                   : 0;
    }

    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    QStringList log;
};

TEST_F(StatusFileTest, FollowsTheControllerAtMostOncePerIntervalAndOnlyOnChange)
{
    TStatusFile status(*controller, PathOf(QStringLiteral("status.json")));
    // A fixed clock makes the timestamps exact: 13:05:09.045 UTC is written as
    // "2014-03-05T13:05:09.045Z".
    status.SetClock([] { return QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9, 45), Qt::UTC); });
    status.SetInterval(300);

    // Written at once, before anything happened.
    QJsonObject doc = Read();
    EXPECT_EQ(doc.value(QStringLiteral("state")).toString(), QStringLiteral("starting"));
    EXPECT_EQ(doc.value(QStringLiteral("pid")).toInteger(), QCoreApplication::applicationPid());
    EXPECT_EQ(doc.value(QStringLiteral("version")).toString(), controller->BuildText());
    EXPECT_FALSE(doc.value(QStringLiteral("started")).toString().isEmpty());
    EXPECT_TRUE(doc.value(QStringLiteral("lastPost")).isNull());
    EXPECT_TRUE(doc.value(QStringLiteral("lastError")).isNull());
    EXPECT_EQ(doc.value(QStringLiteral("host")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("disconnected"));
    EXPECT_EQ(doc.value(QStringLiteral("ftp")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("stopped"));
    EXPECT_EQ(doc.value(QStringLiteral("encoder")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("off"));

    // A burst of changes right after a write: nothing rewritten yet, then one file with the last of them.
    const ino_t first = Inode();
    emit controller->StartupSequenceFinished();
    emit controller->HostConnectionChanged(true, QStringLiteral("127.0.0.1"));
    emit controller->NowPlayingShown(QStringLiteral("M001"), QStringLiteral("MUSIC"),
                                     QStringLiteral("Baba O'Riley"), QStringLiteral("The Who"));
    emit controller->NowPlayingShown(QStringLiteral("M002"), QStringLiteral("MUSIC"),
                                     QStringLiteral("Live At Leeds"), QStringLiteral("The Who"));
    controller->SetLastError(QStringLiteral("Cannot connect to the encoder"));
    // A write happened at construction, so the burst just before this line is held back until the
    // interval has passed.
    EXPECT_EQ(Inode(), first);
    // The single rewrite must carry the last value of each change: M002, not M001.
    ASSERT_TRUE(WaitUntil([&] { return Inode() != first; }, 10000));
    doc = Read();
    EXPECT_EQ(doc.value(QStringLiteral("state")).toString(), QStringLiteral("running"));
    const QJsonObject host = doc.value(QStringLiteral("host")).toObject();
    EXPECT_EQ(host.value(QStringLiteral("state")).toString(), QStringLiteral("connected"));
    EXPECT_EQ(host.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
    const QJsonObject post = doc.value(QStringLiteral("lastPost")).toObject();
    EXPECT_EQ(post.value(QStringLiteral("cart")).toString(), QStringLiteral("M002"));
    EXPECT_EQ(post.value(QStringLiteral("category")).toString(), QStringLiteral("MUSIC"));
    EXPECT_EQ(post.value(QStringLiteral("title")).toString(), QStringLiteral("Live At Leeds"));
    EXPECT_EQ(post.value(QStringLiteral("artist")).toString(), QStringLiteral("The Who"));
    EXPECT_EQ(post.value(QStringLiteral("time")).toString(), QStringLiteral("2014-03-05T13:05:09.045Z"));
    const QJsonObject error = doc.value(QStringLiteral("lastError")).toObject();
    EXPECT_EQ(error.value(QStringLiteral("text")).toString(),
              QStringLiteral("Cannot connect to the encoder"));
    EXPECT_EQ(error.value(QStringLiteral("time")).toString(), QStringLiteral("2014-03-05T13:05:09.045Z"));

    // Nothing changed: the file stays as it is, however many intervals pass.
    const ino_t settled = Inode();
    // The predicate never holds, so this simply waits the full 1000 while intervals pass.
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(Inode(), settled);

    // The last word of a closing program is written at once.
    status.SetState(QStringLiteral("stopping"));
    status.SetState(QStringLiteral("stopped"));
    EXPECT_EQ(Read().value(QStringLiteral("state")).toString(), QStringLiteral("stopped"));
    // A successful run logs nothing.
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

TEST_F(StatusFileTest, AFolderItCannotWriteIsReportedOnce)
{
    // The "missing" folder is never created, so every write attempt fails.
    TStatusFile status(*controller, PathOf(QStringLiteral("missing/status.json")));
    status.SetInterval(50);
    for (int i = 0; i < 5; ++i) {
        // The host state alternates, so each round is a change that triggers another write
        // attempt.
        emit controller->HostConnectionChanged(i % 2 == 0, QStringLiteral("127.0.0.1"));
        WaitUntil([] { return false; }, 120);
    }
    // Five rounds of 120 against an interval of 50 make several failed attempts, yet only one log
    // line.
    EXPECT_EQ(log.filter(QStringLiteral("[Status] Cannot write ")).size(), 1)
        << log.join(u'\n').toStdString();
    // The writer does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("missing"))));
}

} // namespace
