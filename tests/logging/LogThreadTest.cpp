/*
 * Exercises TnvLogThread with a manual clock, so every time stamp, day change and maintenance
 * interval is driven by the test rather than by the wall clock. Each test sets public fields on
 * the log, starts it with StartAndWaitReady and queues lines with Add, sometimes from other
 * threads. It then polls WriteErrorCount, CurrentFileSize or the queue count through WaitUntil,
 * and calls Terminate before reading the files back. Write failures are provoked by holding an
 * flock on the target file, by lowering the process file size limit, or by writing to a device
 * that rejects every write. Lines and Texts split the output into CR LF lines and strip the stamp,
 * so most checks compare message text only.
 */
#include "TestFileSizeLimit.h"
#include "TestHome.h"
#include "TestWait.h"
#include "nv_Log_Thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The manual clock starts here; its 45 ms appear as ".045" in the first stamp, which shows
// milliseconds are written as three digits.
const QDateTime kStart(QDate(2014, 3, 5), QTime(13, 5, 9, 45));

// Holds an exclusive advisory lock on a file, as another writer would.
class TFileLock
{
public:
    // Opens or creates the file and blocks until it gets LOCK_EX; if open fails, nothing is held
    // and Held reports false, so tests assert Held before relying on the lock.
    explicit TFileLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~TFileLock() { Release(); }
    // Closing the descriptor drops the flock; setting it to -1 turns a second Release, including
    // the one in the destructor, into a no-op.
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Terminate must come back; a writer that never lets go fails the run instead of hanging it.
void TerminateWithin(TnvLogThread& log, int seconds)
{
    // Terminate runs on a helper thread so the main thread can time it out; abort is used because
    // a failed expectation would still leave the helper blocked and the join would hang.
    std::promise<void> done;
    std::thread stopper([&] {
        log.Terminate();
        done.set_value();
    });
    if (done.get_future().wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "Terminate did not return within %d s\n", seconds);
        std::abort();
    }
    stopper.join();
}

class LogThreadTest : public TTempHomeTest
{
protected:
    // ItemWaitMs of 2 and a zero maintenance pause keep the writer's passes short, so WaitUntil
    // conditions are reached in milliseconds; the log file is placed in the fixture's home through
    // PathOf.
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        clock = std::make_shared<TManualClock>(kStart);
        log = std::make_unique<TnvLogThread>(clock);
        log->ItemWaitMs = 2;
        log->MaintenancePauseMs = 0;
        log->LogFileName = PathOf(QStringLiteral("Test_Log.txt"));
    }

    // Splits on LF and drops the empty piece after the final LF, so "a\r\nb\r\n" gives "a" and
    // "b"; every line must end in CR, which is then chopped, and an empty file gives an empty
    // list.
    QList<QByteArray> Lines(const QString& name) const
    {
        QList<QByteArray> lines = ReadFile(name).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        for (QByteArray& l : lines) {
            EXPECT_TRUE(l.endsWith('\r')) << l.toStdString();
            l.chop(1);
        }
        return lines;
    }

    // The text of each line, without its date and time.
    QStringList Texts(const QString& name) const
    {
        QStringList out;
        for (const QByteArray& l : Lines(name))
            out.append(QString::fromLatin1(l.mid(24)));
        return out;
    }

    std::shared_ptr<TManualClock> clock;
    std::unique_ptr<TnvLogThread> log;
};

TEST_F(LogThreadTest, SettersKeepTheirRanges)
{
    TnvLogThread fresh;
    // An out-of-range value is ignored, not clamped: 0 leaves the count at 10, kMaxDailyLogCount +
    // 1 after 31 leaves 31, and kMaxDailyLogCount itself is accepted.
    fresh.SetDailyLogCount(0);
    EXPECT_EQ(fresh.DailyLogCount(), 10);
    fresh.SetDailyLogCount(31);
    fresh.SetDailyLogCount(TnvLogThread::kMaxDailyLogCount + 1);
    EXPECT_EQ(fresh.DailyLogCount(), 31);
    fresh.SetDailyLogCount(TnvLogThread::kMaxDailyLogCount);
    EXPECT_EQ(fresh.DailyLogCount(), TnvLogThread::kMaxDailyLogCount);
    // The interval is in minutes: 1440 (a whole day) and 0 are refused and keep the previous
    // value, while 1439 is taken.
    fresh.SetMaintenanceInterval(1440);
    EXPECT_EQ(fresh.MaintenanceInterval(), 10);
    fresh.SetMaintenanceInterval(1439);
    fresh.SetMaintenanceInterval(0);
    EXPECT_EQ(fresh.MaintenanceInterval(), 1439);
    // The default name is the date as yyyyMMdd plus "_EventLog.txt" in the home folder; below,
    // folder, suffix and extension are joined as folder/date+suffix+"."+extension, with the
    // extension's case kept.
    EXPECT_EQ(fresh.DailyFileName(QDate(2014, 3, 5)), PathOf(QStringLiteral("20140305_EventLog.txt")));
    fresh.LogFolder = QStringLiteral("/var/log/zentor");
    fresh.DailyFileSuffix = QStringLiteral("_Zentor_Log");
    fresh.FileExtension = QStringLiteral("Txt");
    EXPECT_EQ(fresh.DailyFileName(QDate(2014, 3, 5)), QStringLiteral("/var/log/zentor/20140305_Zentor_Log.Txt"));
}

TEST_F(LogThreadTest, LinesAreStampedWhenQueuedAndWrittenInWindows1252)
{
    // With own messages off the file holds only the lines passed to Add.
    log->LogOwnMessages = false;
    ASSERT_TRUE(log->StartAndWaitReady());
    EXPECT_TRUE(log->ReadySignalled());
    log->Add(QStringLiteral("[Start] ---- Program starting. ----"));
    // The second line is stamped one second later although the writer thread writes both after
    // this, so the stamp is taken when the line is queued.
    clock->AdvanceMs(1000);
    log->Add(QStringLiteral("Caf\u00e9 \u20ac"));
    log->Terminate();
    EXPECT_EQ(ReadFile(QStringLiteral("Test_Log.txt")),
              QByteArray("2014-03-05 13:05:09.045 [Start] ---- Program starting. ----\r\n"
                         "2014-03-05 13:05:10.045 Caf\xe9 \x80\r\n"));
    // Terminate clears the ready flag that StartAndWaitReady set.
    EXPECT_FALSE(log->ReadySignalled());
}

TEST_F(LogThreadTest, DetailedLoggingWritesBannerUpTimeAndTerminatingLines)
{
    log->DetailedLogging = true;
    log->AutoMaintenance = true;
    log->SetMaintenanceInterval(120);
    ASSERT_TRUE(log->StartAndWaitReady());
    clock->AdvanceMs(3723000); // 1:02:03 later
    log->Terminate();
    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    const QString p = log->MessagePrefix();
    // Only the start and end of the prefix are fixed; the text between them is not checked.
    EXPECT_TRUE(p.startsWith(QStringLiteral("[TnvLogThread: ")) && p.endsWith(QStringLiteral("] ")));
    // The expected lines are the start banner, one line per enabled option, then the up time and
    // the terminating line written by Terminate.
    ASSERT_GE(texts.size(), 6);
    // The version is formatted with the system locale, so the expected text is built the same way
    // and does not depend on the decimal separator.
    EXPECT_EQ(texts[0], p + QStringLiteral("Started. Version: ") + QLocale::system().toString(2.6));
    EXPECT_EQ(texts[1], p + QStringLiteral("Single log file enabled."));
    EXPECT_EQ(texts[2], p + QStringLiteral("Automatic log maintenance enabled."));
    // SetMaintenanceInterval(120) is shown as hh:mm:ss.
    EXPECT_EQ(texts[3], p + QStringLiteral("Log maintenance interval: 02:00:00"));
    EXPECT_TRUE(texts[4].startsWith(p + QStringLiteral("Up time: 0 day(s), 01:02:03 ("))) << texts[4].toStdString();
    EXPECT_TRUE(texts[5].startsWith(p + QStringLiteral("Terminating. "))) << texts[5].toStdString();
}

TEST_F(LogThreadTest, OwnMessagesOffWritesOnlyTheGivenLines)
{
    log->LogOwnMessages = false;
    log->DetailedLogging = true;
    log->AutoMaintenance = true;
    log->SetMaintenanceInterval(1);
    ASSERT_TRUE(log->StartAndWaitReady());
    {
        // The lock makes every write of "one" fail until the block ends.
        TFileLock lock(log->LogFileName);
        log->Add(QStringLiteral("one"));
        // Three failed attempts show the writer is retrying while the lock is held.
        ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() >= 3; }));
        clock->AdvanceMs(86400000 + 120000); // past midnight and past the maintenance interval
        log->RequestMaintenance();
        // The result is not asserted: the wait only gives the writer time to handle the day change
        // and the requested maintenance while the file is still locked.
        WaitUntil([&] { return log->WriteErrorCount() >= 6; });
    }
    log->Add(QStringLiteral("two"));
    log->Terminate();
    // Despite detailed logging, maintenance, a day change and write errors, only the two added
    // lines appear: no banner, error report or maintenance message.
    EXPECT_EQ(Texts(QStringLiteral("Test_Log.txt")), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(LogThreadTest, LockedFileReportsThinnedErrorsAndLosesNoLine)
{
    log->ItemWaitMs = 10; // 50 passes between counts 250 and 300 leave the test half a second to let go
    ASSERT_TRUE(log->StartAndWaitReady());
    TFileLock lock(log->LogFileName);
    ASSERT_TRUE(lock.Held());
    for (int i = 1; i <= 3; ++i)
        log->Add(QStringLiteral("line %1").arg(i));
    // Up to 30 seconds for 250 failures at 10 ms per pass.
    ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() >= 250; }, 30000));
    lock.Release();
    const int failed = log->WriteErrorCount();
    // At 300 failures a further report could appear, and the expected list below stops at the
    // report for 200.
    ASSERT_LT(failed, 300) << "the test was too slow to release the lock in time";
    log->Add(QStringLiteral("line 4"));
    log->Terminate();

    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    const QString p = log->MessagePrefix();
    const QStringList lines = {QStringLiteral("line 1"), QStringLiteral("line 2"), QStringLiteral("line 3")};
    QStringList reports;
    // Reports are expected at failure 1, at every tenth failure up to 100, and then at 200, with
    // none between 200 and 299.
    for (const int c : {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200})
        reports.append(p + QStringLiteral("Unable to open log file %1 for write. (%2)").arg(log->LogFileName).arg(c));
    // first is 3 lines plus 12 reports, 15 entries; everything after them was written once the
    // lock was released.
    const qsizetype first = lines.size() + reports.size();
    ASSERT_GE(texts.size(), first + 2);
    // The first report may come between the lines: the writer can try the file before the
    // test queued them all. Each kind keeps its own order.
    QStringList gotLines;
    QStringList gotReports;
    for (const QString& t : texts.mid(0, first))
        (t.startsWith(p) ? gotReports : gotLines).append(t);
    EXPECT_EQ(gotLines, lines);
    EXPECT_EQ(gotReports, reports);
    const QStringList rest = texts.mid(first);
    EXPECT_TRUE(rest.contains(QStringLiteral("line 4")));
    const auto errorCountLines = std::count_if(rest.begin(), rest.end(), [&](const QString& t) {
        return t.startsWith(p + QStringLiteral("Last write error count: "));
    });
    // After the lock is released, exactly one line states the final error count, and
    // WriteErrorCount returns to 0.
    EXPECT_EQ(errorCountLines, 1);
    EXPECT_EQ(log->WriteErrorCount(), 0);
}

TEST_F(LogThreadTest, LineQueuedBeforeMidnightLandsInTheNewDaysFile)
{
    // Five milliseconds before midnight, so the line is stamped on the old day.
    clock->Set(QDateTime(QDate(2014, 3, 5), QTime(23, 59, 59, 995)));
    // The log is built again so that it is constructed with the clock already set to the late
    // time; the one from SetUp saw kStart.
    log = std::make_unique<TnvLogThread>(clock);
    log->ItemWaitMs = 2;
    log->DailyLogFile = true;
    log->LogOwnMessages = false;
    ASSERT_TRUE(log->StartAndWaitReady());
    const QString oldDay = log->DailyFileName(QDate(2014, 3, 5));
    {
        TFileLock lock(oldDay); // the old day's file is busy until after midnight
        log->Add(QStringLiteral("late"));
        // Two failures show that the writer has tried the old day's file while it was locked.
        ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() >= 2; }));
        // The clock moves 100 ms past midnight while "late" is still queued.
        clock->Set(QDateTime(QDate(2014, 3, 6), QTime(0, 0, 0, 100)));
        // An attempt that took the old day's name before the clock moved may still be waiting
        // on the lock; the old file stays busy until the line is in the new one.
        ASSERT_TRUE(WaitUntil([&] { return !ReadFile(QStringLiteral("20140306_EventLog.txt")).isEmpty(); }));
    }
    log->Terminate();
    // The line keeps the stamp it got when it was queued, but lands in the new day's file: the
    // stamp is taken at Add and the file is chosen when the line is written.
    EXPECT_EQ(ReadFile(QStringLiteral("20140306_EventLog.txt")), QByteArray("2014-03-05 23:59:59.995 late\r\n"));
    // The old day's file, created by the lock, is left with nothing in it.
    EXPECT_EQ(ReadFile(QStringLiteral("20140305_EventLog.txt")), QByteArray());
}

TEST_F(LogThreadTest, DayChangeWritesAnUpTimeLine)
{
    log->DailyLogFile = true;
    ASSERT_TRUE(log->StartAndWaitReady());
    log->Add(QStringLiteral("before"));
    // Waiting for an empty queue makes "before" go out while the clock is still on the first day.
    ASSERT_TRUE(WaitUntil([&] { return log->Queue()->Count() == 0; }));
    // One day and five seconds after the start, which the up time line shows as 1 day(s),
    // 00:00:05.
    clock->AdvanceMs(86400000 + 5000);
    log->Add(QStringLiteral("after"));
    // The new day's file appears once the writer handles "after" at the new time.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(PathOf(QStringLiteral("20140306_EventLog.txt"))); }));
    log->Terminate();
    const QStringList next = Texts(QStringLiteral("20140306_EventLog.txt"));
    const QString upTime = log->MessagePrefix() + QStringLiteral("Up time: 1 day(s), 00:00:05 (");
    EXPECT_TRUE(std::any_of(next.begin(), next.end(), [&](const QString& t) { return t.startsWith(upTime); }))
        << next.join(u'|').toStdString();
    EXPECT_TRUE(next.contains(QStringLiteral("after")));
    // The test expects the first day's file to hold "before" and nothing else.
    EXPECT_EQ(Texts(QStringLiteral("20140305_EventLog.txt")), QStringList{QStringLiteral("before")});
}

TEST_F(LogThreadTest, SizeMaintenanceKeepsTheNewestHalf)
{
    // 19801 lines of 99 characters and one of 98: 2,000,001 bytes with their CR LF.
    QByteArray content;
    for (int i = 0; i < 19801; ++i)
        content += QByteArray::number(i).rightJustified(8, '0') + QByteArray(91, 'x') + "\r\n";
    content += QByteArray(98, 'z') + "\r\n";
    ASSERT_EQ(content.size(), 2000001);
    WriteFile(QStringLiteral("Test_Log.txt"), content);

    // 2000 KB is taken as 2,000,000 bytes, as the size report in the next test shows.
    log->MaxLogSizeKB = 2000;
    ASSERT_TRUE(log->StartAndWaitReady());
    log->RequestMaintenance();
    ASSERT_TRUE(WaitUntil([&] { return log->CurrentFileSize() < 1500000; }));
    log->Terminate();

    // Text of at least 2,000,001 - 1,000,000 characters is dropped: 10102 lines of 99.
    const QList<QByteArray> lines = Lines(QStringLiteral("Test_Log.txt"));
    ASSERT_GT(lines.size(), 9700);
    // The first kept line is index 10102, so indices 10102 to 19800 (9699 lines) remain, the 98-z
    // line is at index 9699, and the messages written during maintenance follow from index 9700.
    EXPECT_EQ(lines[0].left(8), QByteArray("00010102"));
    EXPECT_EQ(lines[9699], QByteArray(98, 'z'));
    const QString p = log->MessagePrefix();
    QStringList after;
    for (qsizetype i = 9700; i < lines.size(); ++i)
        after.append(QString::fromLatin1(lines[i].mid(24)));
    // The start message carries the size before the trim, 2,000,001 bytes.
    EXPECT_TRUE(after.contains(p + QStringLiteral("Log file maintenance started. [2000001]")));
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const QString& t) {
        return t.startsWith(p + QStringLiteral("Log file maintenance complete. ["));
    }));
    // No .BK1 backup is left in the folder after a successful trim.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Test_Log.BK1"))));
}

TEST_F(LogThreadTest, SizeMaintenanceAtTheLimitOnlyReports)
{
    // 1,999,998 a's plus CR LF make exactly 2,000,000 bytes, equal to the limit but not over it.
    WriteFile(QStringLiteral("Test_Log.txt"), QByteArray(2000000 - 2, 'a') + "\r\n");
    log->MaxLogSizeKB = 2000;
    ASSERT_TRUE(log->StartAndWaitReady());
    log->RequestMaintenance();
    const QString report = log->MessagePrefix() + QStringLiteral("Log file maximum size: 2000000 Current Size: 2000000");
    // The report itself takes the file past the limit, and so is followed by a trim.
    ASSERT_TRUE(WaitUntil([&] { return log->CurrentFileSize() > 0 && log->CurrentFileSize() < 2000000; }));
    log->Terminate();
    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    ASSERT_FALSE(texts.isEmpty());
    // The report comes first because the trim that followed it removed the original line of a's.
    EXPECT_EQ(texts.front(), report);
    const QStringList started = texts.filter(QStringLiteral("Log file maintenance started."));
    // The size at which the trim started: the 2,000,000 bytes, a 24-character stamp, the report
    // text and its CR LF.
    const qint64 withReport = 2000000 + 24 + report.size() + 2;
    // Exactly one start message, so the file was trimmed once, after the report took it past the
    // limit.
    EXPECT_EQ(started, QStringList{log->MessagePrefix() + QStringLiteral("Log file maintenance started. [%1]").arg(withReport)});
}

// A peer that floods the log (a faulty encoder wrote 212 MB in ten seconds) must not outrun
// the two-hourly maintenance: the file is trimmed as soon as a line takes it past its limit.
TEST_F(LogThreadTest, FloodedFileIsTrimmedAsItIsWritten)
{
    log->LogOwnMessages = true;
    log->MaxLogSizeKB = 20; // no scheduled maintenance runs: AutoMaintenance is off
    ASSERT_TRUE(log->StartAndWaitReady());
    const QString text(100, u'x');
    const qint64 lineSize = 24 + text.size() + 7 + 2; // stamp, text, " nnnnn", CR LF
    std::atomic<bool> done{false};
    // Another thread floods the log while this one samples the file size every 200 µs until the
    // flood is done and the queue has drained.
    std::thread flood([&] {
        for (int i = 0; i < 3000; ++i)
            log->Add(text + QStringLiteral(" %1").arg(i, 5, 10, QLatin1Char('0')));
        done = true;
    });
    qint64 largest = 0;
    while (!done || log->Queue()->Count() > 0) {
        largest = std::max(largest, QFileInfo(log->LogFileName).size());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    flood.join();
    log->Terminate();

    const qint64 limit = 20000;
    // 3000 lines are about 400 KB; the file never held more than one line past the limit.
    EXPECT_LE(largest, limit + lineSize);
    // Once the flood is written, the file ends at or below the limit, without a backup left beside
    // it.
    EXPECT_LE(QFileInfo(log->LogFileName).size(), limit);
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Test_Log.BK1"))));
    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    ASSERT_FALSE(texts.isEmpty());
    const QStringList flooded = texts.filter(text);
    ASSERT_FALSE(flooded.isEmpty());
    EXPECT_EQ(flooded.back(), text + QStringLiteral(" 02999")); // the newest lines are kept
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
        return t.startsWith(log->MessagePrefix() + QStringLiteral("Log file maintenance complete. ["));
    })) << texts.join(u'|').toStdString();
}

TEST_F(LogThreadTest, FileFoundPastItsLimitIsTrimmedAtTheFirstLine)
{
    QByteArray content;
    for (int i = 0; i < 600; ++i)
        content += "2014-03-05 12:00:00.000 " + QByteArray::number(i).rightJustified(5, '0') + QByteArray(69, 'o') + "\r\n";
    WriteFile(QStringLiteral("Test_Log.txt"), content); // 60,000 bytes
    log->LogOwnMessages = false;
    log->MaxLogSizeKB = 20;
    ASSERT_TRUE(log->StartAndWaitReady());
    // No maintenance is requested; the first line written is expected to bring the trim on its
    // own.
    log->Add(QStringLiteral("after the restart"));
    ASSERT_TRUE(WaitUntil([&] { return log->CurrentFileSize() <= 20000; }));
    log->Terminate();
    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.back(), QStringLiteral("after the restart"));
    // Every index starts with "00", so a first text starting so shows the trim cut at a line
    // boundary and not in the middle of a line.
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("00"))) << texts.front().toStdString(); // whole lines
}

// Daily files are the as-run record: they are never cut, whatever their size.
TEST_F(LogThreadTest, DailyFilesAreNotTrimmedAsTheyAreWritten)
{
    log->DailyLogFile = true;
    log->LogOwnMessages = false;
    // A 1 KB limit, which the 50 lines of about 95 bytes each pass several times over.
    log->MaxLogSizeKB = 1;
    ASSERT_TRUE(log->StartAndWaitReady());
    for (int i = 0; i < 50; ++i)
        log->Add(QStringLiteral("entry %1 ").arg(i) + QString(60, u'e'));
    log->Terminate();
    // All 50 lines remain in the daily file.
    EXPECT_EQ(Texts(QStringLiteral("20140305_EventLog.txt")).size(), 50);
}

// When the backup cannot be replaced the trim fails; it is tried again after another half of
// the limit, not after every batch of the flood.
TEST_F(LogThreadTest, FailedTrimIsNotRetriedForEveryBatch)
{
    // A non-empty folder where the backup would go cannot be replaced, so every trim attempt
    // fails.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Test_Log.BK1/keep"))));
    log->MaxLogSizeKB = 20;
    ASSERT_TRUE(log->StartAndWaitReady());
    for (int i = 0; i < 2000; ++i)
        log->Add(QStringLiteral("line %1 ").arg(i) + QString(80, u'f'));
    log->Terminate();
    const qint64 size = QFileInfo(log->LogFileName).size();
    EXPECT_GT(size, 200000); // nothing could be trimmed
    const QStringList started = Texts(QStringLiteral("Test_Log.txt")).filter(QStringLiteral("Log file maintenance started."));
    EXPECT_GE(started.size(), 1);
    // At most one attempt per 10,000 bytes of file (half the 20,000-byte limit), with two extra as
    // slack.
    EXPECT_LE(started.size(), size / 10000 + 2);
}

TEST_F(LogThreadTest, AutomaticDailyMaintenanceDeletesOnlyItsAgeWindow)
{
    log->DailyLogFile = true;
    log->SetDailyLogCount(3);
    log->AutoMaintenance = true;
    log->SetMaintenanceInterval(10);
    // Daily files for each of the eight days before the start.
    for (int age = 1; age <= 8; ++age)
        WriteFile(QStringLiteral("%1_EventLog.txt").arg(kStart.date().addDays(-age).toString(QStringLiteral("yyyyMMdd"))), "x\r\n");
    ASSERT_TRUE(log->StartAndWaitReady());
    // Ten minutes and one second, just past the maintenance interval.
    clock->AdvanceMs(10 * 60000 + 1000);
    // The added line gives the writer a pass after the clock moved.
    log->Add(QStringLiteral("wake"));
    ASSERT_TRUE(WaitUntil([&] { return !QFile::exists(PathOf(QStringLiteral("20140302_EventLog.txt"))); }));
    log->Terminate();
    for (int age = 1; age <= 8; ++age) {
        const QString name = QStringLiteral("%1_EventLog.txt").arg(kStart.date().addDays(-age).toString(QStringLiteral("yyyyMMdd")));
        // Only ages 3, 4 and 5 are deleted: with a count of 3, files aged 1 and 2 remain, and
        // files aged 6 to 8 are also left in place.
        EXPECT_EQ(QFile::exists(PathOf(name)), age < 3 || age > 5) << age;
    }
    const QStringList texts = Texts(QStringLiteral("20140305_EventLog.txt"));
    const QString tag = log->MessagePrefix() + QStringLiteral("Log file maintenance: ");
    EXPECT_TRUE(texts.contains(tag + QStringLiteral("Deleted file ") + PathOf(QStringLiteral("20140302_EventLog.txt"))));
    // The summary counts the three deleted files.
    EXPECT_TRUE(texts.contains(tag + QStringLiteral("Deleted 3 file(s).")));
}

TEST_F(LogThreadTest, FinalFlushGivesUpOnAnUnopenableFileAndSaysWhatItLost)
{
    log->LogOwnMessages = false;
    // Terminate gives up on unwritten lines after 100 ms.
    log->FinalFlushLimitMs = 100;
    ASSERT_TRUE(log->StartAndWaitReady());
    // The lock stays held through Terminate, so the final flush cannot write.
    TFileLock lock(log->LogFileName);
    log->Add(QStringLiteral("kept somewhere"));
    testing::internal::CaptureStderr();
    log->Terminate();
    const std::string err = testing::internal::GetCapturedStderr();
    // The lost line and the number of lost lines are written to stderr.
    EXPECT_NE(err.find("kept somewhere"), std::string::npos) << err;
    EXPECT_NE(err.find("1 line(s)"), std::string::npos) << err;
}

TEST_F(LogThreadTest, WriteFailureOnAFullDeviceNeitherSpinsNorHoldsUpTheClose)
{
    // /dev/full opens fine and fails every write with "no space left".
    log->LogFileName = QStringLiteral("/dev/full");
    // 20 ms passes bound how often the writer can retry.
    log->ItemWaitMs = 20;
    log->FinalFlushLimitMs = 200;
    ASSERT_TRUE(log->StartAndWaitReady());
    log->Add(QStringLiteral("never on disk"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int attempts = log->WriteErrorCount();
    const int queued = log->Queue()->Count();

    testing::internal::CaptureStderr();
    TerminateWithin(*log, 30);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each retry waits a pass: about 25 in half a second, not thousands.
    EXPECT_GE(attempts, 1);
    EXPECT_LT(attempts, 200);
    // The queue holds the line and the thinned reports, not a report per retry.
    EXPECT_LT(queued, 10);
    EXPECT_NE(err.find("never on disk"), std::string::npos) << err;
    // The write error report, which never reached the device, is also on stderr.
    EXPECT_NE(err.find("Unable to write queue item to disk."), std::string::npos) << err;
}

TEST_F(LogThreadTest, FailedWritesStayQueuedInOrderAndAreWrittenWholeOnceThereIsRoom)
{
    std::mutex reportsLock;
    QStringList reports;
    log->LogOwnMessages = false;
    log->ItemWaitMs = 5;
    // The writer thread calls this, so the list is guarded by a mutex.
    log->TroubleReport = [&](const QString& text) {
        std::lock_guard lock(reportsLock);
        reports.append(text);
    };
    const QByteArray before = "2014-03-05 13:00:00.000 before\r\n";
    WriteFile(QStringLiteral("Test_Log.txt"), before);
    ASSERT_TRUE(log->StartAndWaitReady());
    {
        // Room for part of the first line only: it is cut off mid-line.
        TFileSizeLimit full(static_cast<rlim_t>(before.size() + 10));
        ASSERT_TRUE(full.Set());
        for (int i = 1; i <= 6; ++i)
            log->Add(QStringLiteral("play %1").arg(i));
        // Twelve failures go past the tenth, so the report for 10 exists.
        ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() >= 12; }));
        // After the failed writes the file holds "before" again, with none of the partial line
        // written within the 10 bytes of room.
        EXPECT_EQ(ReadFile(QStringLiteral("Test_Log.txt")), before); // no partial line left behind
        full.MakeRoom();
        // Once there is room the writer must catch up: the error count returns to 0 and the queue
        // is empty.
        ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() == 0 && log->Queue()->Count() == 0; }));
    }
    log->Add(QStringLiteral("after"));
    testing::internal::CaptureStderr();
    log->Terminate();
    // Nothing was lost, so Terminate writes nothing to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());

    EXPECT_EQ(Texts(QStringLiteral("Test_Log.txt")),
              (QStringList{QStringLiteral("before"), QStringLiteral("play 1"), QStringLiteral("play 2"),
                           QStringLiteral("play 3"), QStringLiteral("play 4"), QStringLiteral("play 5"),
                           QStringLiteral("play 6"), QStringLiteral("after")}));
    std::lock_guard lock(reportsLock);
    const QString p = log->MessagePrefix();
    ASSERT_GE(reports.size(), 3) << reports.join(u'|').toStdString();
    // Reported on the 1st and 10th failure, then the count once the lines went out.
    EXPECT_TRUE(reports[0].startsWith(p + QStringLiteral("Unable to write queue item to disk. ") + log->LogFileName))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].endsWith(QStringLiteral("(1)"))) << reports[0].toStdString();
    EXPECT_TRUE(reports[1].endsWith(QStringLiteral("(10)"))) << reports[1].toStdString();
    EXPECT_TRUE(reports.back().startsWith(p + QStringLiteral("Last write error count: ")))
        << reports.back().toStdString();
}

TEST_F(LogThreadTest, QueueOfUnwrittenLinesIsBoundedAndKeepsTheOldest)
{
    std::mutex reportsLock;
    QStringList reports;
    log->LogOwnMessages = false;
    // At most three lines may wait in the queue.
    log->MaxQueuedLines = 3;
    log->FinalFlushLimitMs = 100;
    log->TroubleReport = [&](const QString& text) {
        std::lock_guard lock(reportsLock);
        reports.append(text);
    };
    ASSERT_TRUE(log->StartAndWaitReady());
    {
        TFileLock lock(log->LogFileName);
        for (int i = 1; i <= 5; ++i)
            log->Add(QStringLiteral("line %1").arg(i));
        ASSERT_TRUE(WaitUntil([&] { return log->WriteErrorCount() >= 2; }));
        EXPECT_EQ(log->Queue()->Count(), 3);
    }
    ASSERT_TRUE(WaitUntil([&] { return log->Queue()->Count() == 0; }));
    log->Add(QStringLiteral("line 6"));
    log->Terminate();
    EXPECT_EQ(Texts(QStringLiteral("Test_Log.txt")),
              (QStringList{QStringLiteral("line 1"), QStringLiteral("line 2"), QStringLiteral("line 3"),
                           QStringLiteral("line 6")}));
    std::lock_guard lock(reportsLock);
    // The drop report counts the two refused lines.
    EXPECT_TRUE(reports.contains(log->MessagePrefix()
                                 + QStringLiteral("2 line(s) dropped: the queue of unwritten lines was full.")))
        << reports.join(u'|').toStdString();
}

TEST_F(LogThreadTest, LinesFromManyThreadsAllArriveWhole)
{
    log->LogOwnMessages = false;
    ASSERT_TRUE(log->StartAndWaitReady());
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < 500; ++i)
                log->Add(QStringLiteral("w%1 n%2").arg(w).arg(i));
        });
    }
    for (auto& t : writers)
        t.join();
    log->Terminate();
    const QStringList texts = Texts(QStringLiteral("Test_Log.txt"));
    // Four writers with 500 lines each make 2000 lines.
    ASSERT_EQ(texts.size(), 2000);
    for (int w = 0; w < 4; ++w) {
        int last = -1;
        for (const QString& t : texts) {
            if (!t.startsWith(QStringLiteral("w%1 ").arg(w)))
                continue;
            // The number after the first 'n': the "wN " part contains no 'n', so "w0 n12" gives
            // 12.
            const int n = t.mid(t.indexOf(u'n') + 1).toInt();
            // Each writer's lines appear in the order it added them, with none missing or split.
            EXPECT_EQ(n, last + 1);
            last = n;
        }
        EXPECT_EQ(last, 499);
    }
}

} // namespace
