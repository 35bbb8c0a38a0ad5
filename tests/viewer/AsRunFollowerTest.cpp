/*
 * Checks that TAsRunFollower keeps a TGeneralDataSet in step with the current day's as-run log in
 * a temporary home. Each test writes log lines with Entry, drives the follower through Start, Poll
 * and Stop under a manual clock, and reads back the loaded titles with Titles. Every test follows
 * the same order: append to the file, then poll or wait for the watcher, then inspect the set.
 * QSignalSpy on Reloaded and RowsAppended tells a full reread apart from an incremental append.
 */
#include "AsRunFollower.h"

#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "LogFacade.h"
#include "TestHome.h"
#include "TestWait.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Fixed start time for the manual clock; Today() derives the day's file name from it, so every
// test that leaves the clock alone writes to the same file.
const QDateTime kMorning(QDate(2014, 3, 5), QTime(9, 0));

// An entry as Zentor writes it, line end included.
QByteArray Entry(const char* time, const char* cart, const char* title)
{
    // Only the date part is fixed, so the caller's time must carry milliseconds to fill the stamp;
    // each entry ends in CRLF, and the first test shows a line is taken only once that line end
    // has arrived.
    return QByteArray("2014-03-05 ") + time + ' ' +
           FormatAsRunEntry(QString::fromLatin1(cart), QStringLiteral("MUSIC"), QStringLiteral("MusicDB"),
                            QStringLiteral("OK"), QString::fromLatin1(title), QStringLiteral("Artist"))
               .toLatin1() +
           "\r\n";
}

// Members are built in declaration order (set, clock, follower) and destroyed in reverse, so the
// follower never outlives the set it fills.
class AsRunFollowerTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // The clock is shared with the follower, so a later clock->Set moves the follower's notion
        // of today as well.
        clock = std::make_shared<TManualClock>(kMorning);
        // The base SetUp must run first so that Home() names the temporary folder the follower
        // watches.
        follower = std::make_unique<TAsRunFollower>(set, Home(), clock);
        // Only the test's own polls and the file watcher run.
        follower->PollIntervalMs = 3600000;
    }

    // Follows the clock, so after the clock moves past midnight this names the new day's file.
    QString Today() const { return TAsRunFollower::DayFileName(Home(), clock->Now().date()); }

    // Opens in append mode and creates the file if it is missing; as in any gtest helper, a failed
    // ASSERT here ends only this helper, not the test.
    void Append(const QByteArray& bytes, const QString& file = {}) const
    {
        QFile f(file.isEmpty() ? Today() : file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Reads the title column in record order, which is load order, not the order the view shows.
    QStringList Titles() const
    {
        QStringList out;
        for (int r = 0; r < set.RecordCount(); ++r)
            out.append(set.GetRecord(r).Value(static_cast<int>(TAsRunColumn::Title)).toString());
        return out;
    }

    TGeneralDataSet set;
    std::shared_ptr<TManualClock> clock;
    std::unique_ptr<TAsRunFollower> follower;
};

TEST_F(AsRunFollowerTest, NewCompleteLinesArriveInTheModelKeepingGroupsAndSelection)
{
    // Two entries in hours 09 and 10 exist before Start, so Start takes both in its single reload.
    Append(Entry("09:00:01.000", "M001", "Baba") + Entry("10:00:02.000", "M002", "Dreams"));
    TAsRunViewModel model(set);
    // The fatal tester checks the model's consistency on every signal, including the appends
    // driven below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reloaded(follower.get(), &TAsRunFollower::Reloaded);
    QSignalSpy appended(follower.get(), &TAsRunFollower::RowsAppended);
    QObject::connect(follower.get(), &TAsRunFollower::Reloaded, &model, &TAsRunViewModel::Refresh);
    QObject::connect(follower.get(), &TAsRunFollower::RowsAppended, &model,
                     &TAsRunViewModel::RecordsAppended);
    follower->Start();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(follower->FileName(), Today());
    ASSERT_EQ(Titles(), (QStringList{QStringLiteral("Baba"), QStringLiteral("Dreams")}));

    model.SetGroupColumn(static_cast<int>(TAsRunColumn::Hour));
    model.SetSortColumn(static_cast<int>(TAsRunColumn::Title), Qt::DescendingOrder);
    // Column 8 is the title; record 1 is Dreams. Persistent indexes must be carried along as rows
    // are inserted.
    const QPersistentModelIndex selected = model.IndexOfRecord(1).siblingAtColumn(8); // Dreams, hour 10
    const QPersistentModelIndex group09 = model.index(0, 0);
    ASSERT_EQ(model.GroupValue(group09.row()), QStringLiteral("09"));

    // A whole line and half of the next: the half waits for its line end.
    const QByteArray third = Entry("09:30:00.000", "M003", "Heart of Glass");
    // The third entry is cut after 150 bytes, so its CRLF is held back and only Roxanne is
    // complete.
    Append(Entry("10:15:00.000", "M004", "Roxanne") + third.left(150));
    follower->Poll();
    ASSERT_EQ(appended.count(), 1);
    // 2 is the index of the Roxanne record, the first new one, and 1 matches the single complete
    // line taken.
    EXPECT_EQ(appended[0], (QList<QVariant>{2, 1}));
    EXPECT_EQ(Titles().size(), 3);
    // The rest of the third entry completes its line, so the next poll appends Heart of Glass as
    // record 3.
    Append(third.mid(150));
    follower->Poll();
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Baba"), QStringLiteral("Dreams"),
                                     QStringLiteral("Roxanne"), QStringLiteral("Heart of Glass")}));
    // With no new bytes no signal fires: appended stays at 2 and reloaded at 1, so no append fell
    // back to a full reload.
    follower->Poll(); // nothing new
    EXPECT_EQ(appended.count(), 2);
    EXPECT_EQ(reloaded.count(), 1);

    // Grouping and sorting stay; the selected row and the group still stand for the same.
    EXPECT_EQ(model.GroupColumn(), static_cast<int>(TAsRunColumn::Hour));
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(model.RecordOf(selected), 1);
    EXPECT_EQ(selected.data().toString(), QStringLiteral("Dreams"));
    // Group 10 now holds Roxanne (10:15) and Dreams; sorted by title descending, Roxanne is row 0
    // and Dreams row 1.
    EXPECT_EQ(selected.row(), 1); // under Roxanne, sorted by title descending
    ASSERT_TRUE(group09.isValid());
    // Group 09 gains Heart of Glass (09:30) next to Baba; descending by title, Heart of Glass
    // comes first.
    EXPECT_EQ(model.rowCount(group09), 2);
    EXPECT_EQ(model.data(model.index(0, 8, group09)).toString(), QStringLiteral("Heart of Glass"));
}

TEST_F(AsRunFollowerTest, ABatchBeingWrittenIsReadOnceZentorLetsGo)
{
    Append(Entry("09:00:01.000", "M001", "Baba"));
    follower->Start();
    // A raw descriptor is used because flock needs one; QFile offers no advisory lock.
    const int fd = ::open(QFile::encodeName(Today()).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // as the log writer holds it during a batch
    const QByteArray line = Entry("09:00:02.000", "M002", "Dreams");
    ASSERT_EQ(::write(fd, line.constData(), static_cast<size_t>(line.size())), line.size());
    // While the exclusive lock is held the written line is not taken, and this is not reported as
    // an error.
    follower->Poll();
    EXPECT_EQ(set.RecordCount(), 1);
    EXPECT_TRUE(follower->ErrorText().isEmpty()) << follower->ErrorText().toStdString();
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Once the lock is released, the same poll path picks up the line that was waiting.
    follower->Poll();
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Baba"), QStringLiteral("Dreams")}));
}

TEST_F(AsRunFollowerTest, AShortenedReplacedOrRemovedFileIsReadAgainWhole)
{
    // name labels the trace, change alters the file in place, and titles are the records expected
    // after one poll.
    struct TCase
    {
        const char* name;
        std::function<void(const QString& file)> change;
        QStringList titles;
    };
    const TCase cases[] = {
        {"cut short in place",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // The file drops from two entries to one.
             f.write(Entry("11:00:00.000", "M009", "Trimmed"));
         },
         {QStringLiteral("Trimmed")}},
        // The log writer trims by renaming the file and writing the newest half anew: the
        // new file may well be longer than what was read.
        {"replaced by a longer file",
         [](const QString& file) {
             // The entries are written to a sibling file that is then renamed over the followed
             // path; three entries against the two already read means the file did not get
             // shorter, yet Reloaded must still fire.
             const QString next = file + QStringLiteral(".next");
             QFile f(next);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             for (int i = 0; i < 3; ++i)
                 f.write(Entry("11:00:00.000", "M009", "New"));
             f.close();
             ASSERT_TRUE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) ==
                         0);
         },
         {QStringLiteral("New"), QStringLiteral("New"), QStringLiteral("New")}},
        {"removed", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh file; on the first round there is nothing to remove, and
        // that result is ignored.
        QFile::remove(Today());
        Append(Entry("09:00:01.000", "M001", "Baba") + Entry("09:00:02.000", "M002", "Dreams"));
        // Start rereads from scratch, and Stop at the end of each round keeps rounds independent.
        follower->Start();
        ASSERT_EQ(set.RecordCount(), 2);
        // The spy is made after Start, so it counts only the reload caused by the change.
        QSignalSpy reloaded(follower.get(), &TAsRunFollower::Reloaded);
        c.change(Today());
        follower->Poll();
        EXPECT_EQ(reloaded.count(), 1);
        EXPECT_EQ(Titles(), c.titles);
        follower->Stop();
    }
}

TEST_F(AsRunFollowerTest, AtMidnightTheNewDaysFileTakesOver)
{
    // One second before midnight, so the next clock move crosses into a new day.
    clock->Set(QDateTime(QDate(2014, 3, 5), QTime(23, 59, 59)));
    Append(Entry("23:59:58.000", "M001", "Late"));
    follower->Start();
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("Late")});
    // The old day's path is kept before the clock moves, because Today() will follow the clock.
    const QString yesterday = Today();

    // After midnight a poll switches to the new day's file even though it does not exist yet,
    // reloading to zero records.
    clock->Set(QDateTime(QDate(2014, 3, 6), QTime(0, 0, 1)));
    QSignalSpy reloaded(follower.get(), &TAsRunFollower::Reloaded);
    follower->Poll();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(set.RecordCount(), 0); // not written yet
    EXPECT_TRUE(follower->FileName().endsWith(QStringLiteral("20140306_Zentor_Log.Txt")));

    // A late line in the previous day's file must be ignored once the follower has switched.
    Append(Entry("23:59:59.500", "M002", "Too late for yesterday"), yesterday);
    Append(Entry("00:00:02.000", "M003", "Early"));
    follower->Poll();
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Early")});
}

TEST_F(AsRunFollowerTest, TheWatcherBringsLinesWithoutAPoll)
{
    follower->Start(); // before Zentor made today's file: the folder is watched
    EXPECT_EQ(set.RecordCount(), 0);
    Append(Entry("09:00:01.000", "M001", "Baba"));
    // No Poll is called here, so only the folder or file watcher can bring the line in within the
    // bounded wait.
    ASSERT_TRUE(WaitUntil([&] { return set.RecordCount() == 1; }, 5000));
    Append(Entry("09:00:02.000", "M002", "Dreams"));
    ASSERT_TRUE(WaitUntil([&] { return set.RecordCount() == 2; }, 5000));
    follower->Stop();
    Append(Entry("09:00:03.000", "M003", "Roxanne"));
    // Pending watcher events are delivered, then a manual poll runs; the count still stays at 2,
    // so Stop halts both paths.
    QCoreApplication::processEvents();
    follower->Poll();
    EXPECT_EQ(set.RecordCount(), 2); // stopped: the rows stay as they were
}

} // namespace
