/*
 * Tests the logging facade: the fixed-width as-run entry format, the cutting of long peer text,
 * and the day-named as-run file and application log. Each fixture test injects a TManualClock with
 * SetLogClock, so time stamps and file names are predictable, and stops both logs before clearing
 * it. Entries written before a log is started are dropped. Tests that read the files while a log
 * runs poll with WaitUntil; the others read them after stopping the log. TFileSizeLimit and
 * planted old files drive the error and retention paths.
 */
#include "LogFacade.h"
#include "TestFileSizeLimit.h"
#include "TestHome.h"
#include "TestWait.h"
#include "nvClock.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// 5 blanks for the cart, 26 for the category, "None" and 7 blanks, "Start Pgrm" and 1 blank, the
// message and 46 blanks, 71 blanks for the artist.
const QByteArray kStartEntry = QByteArray(5, ' ') + QByteArray(26, ' ') + "None       " + "Start Pgrm "
                               + "---- Program Started ----" + QByteArray(46, ' ') + QByteArray(71, ' ');

// Fields are 5, 26, 11, 11, 71 and 71 characters wide, 195 in all, which is kAsRunLineWidth less
// the 24-character time stamp. Text is cut to one less than its field, so a blank always ends each
// field.
TEST(AsRunFormatTest, FieldsAreCutAndFilled)
{
    const QString start = FormatAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Start Pgrm"),
                                           QStringLiteral("---- Program Started ----"), QString());
    EXPECT_EQ(start.toLatin1(), kStartEntry);
    EXPECT_EQ(start.size(), kAsRunLineWidth - 24);

    const QString e = FormatAsRunEntry(QStringLiteral("M123"), QString(30, u'c'), QStringLiteral("MusicDB"),
                                       QStringLiteral("OK"), QStringLiteral("Title"), QStringLiteral("Artist"));
    EXPECT_EQ(e.mid(0, 5), QStringLiteral("M123 "));
    // 30 c's are cut to 25, so the 26-wide field ends in a blank.
    EXPECT_EQ(e.mid(5, 26), QString(25, u'c') + u' ');
    EXPECT_EQ(e.mid(31, 11), QStringLiteral("MusicDB    "));

    // Control characters and characters outside the code page keep the width.
    const QString odd = FormatAsRunEntry(QStringLiteral("12345"), QStringLiteral("A\tB"), QString(), QString(),
                                         QStringLiteral("Line one\r\nLine two \U0001F3B5 \u4e2d"), QString(80, u'a'));
    // The width holds whatever the input contains.
    EXPECT_EQ(odd.size(), kAsRunLineWidth - 24);
    EXPECT_EQ(odd.mid(0, 5), QStringLiteral("1234 "));
    EXPECT_EQ(odd.mid(5, 3), QStringLiteral("A B"));
    // The message field starts at 53. CR and LF turn into two blanks, and the emoji's surrogate
    // pair and the CJK character each turn into one '?'.
    EXPECT_EQ(odd.mid(53, 24), QStringLiteral("Line one  Line two ? ?  "));
    // The artist field runs from 124 to the end, so 80 letters are cut to 70 plus a blank.
    EXPECT_EQ(odd.mid(124), QString(70, u'a') + u' ');
}

// The 513 in the expected tail shows that kMaxLoggedPeerText is 512. Text up to that length is
// logged as is; longer text is cut to it and followed by its full length.
TEST(PeerTextForLogTest, LongTextIsCutWithItsLength)
{
    const struct
    {
        qsizetype length;
        QString expectedTail;
    } cases[] = {
        {0, QString()},
        {kMaxLoggedPeerText, QString()},
        {kMaxLoggedPeerText + 1, QStringLiteral("... (513 bytes)")},
        {70000, QStringLiteral("... (70000 bytes)")},
    };
    for (const auto& c : cases) {
        QString text;
        // The text cycles through a to z, so the cut point shows in the comparison.
        for (qsizetype i = 0; i < c.length; ++i)
            text += QChar(static_cast<char16_t>(u'a' + i % 26));
        const QString shown = PeerTextForLog(text);
        if (c.expectedTail.isEmpty()) {
            EXPECT_EQ(shown, text) << c.length;
        } else {
            EXPECT_EQ(shown, text.left(kMaxLoggedPeerText) + c.expectedTail) << c.length;
        }
    }
}

class LogFacadeTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // A fixed time with milliseconds, so time stamps and the day's file name can be compared
        // exactly.
        clock = std::make_shared<TManualClock>(QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9, 45)));
        SetLogClock(clock);
    }
    void TearDown() override
    {
        // The logs are stopped while they still have the test clock, before SetLogClock(nullptr).
        StopAsRunLog();
        StopAppLog();
        SetLogClock(nullptr);
        TTempHomeTest::TearDown();
    }
    std::shared_ptr<TManualClock> clock;
};

TEST_F(LogFacadeTest, AsRunEntriesAre219CharactersInTheDaysFile)
{
    // Before StartAsRunLog there is no file name, and the entry written then is dropped, as the
    // three-way split below shows.
    EXPECT_EQ(CurrentAsRunFileName(), QString());
    WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Start Pgrm"),
                    QStringLiteral("dropped: no log yet"), QString());
    StartAsRunLog();
    // The file is named from the clock's day in yyyyMMdd form, inside the temporary home.
    EXPECT_EQ(CurrentAsRunFileName(), PathOf(QStringLiteral("20140305_Zentor_Log.Txt")));
    WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Start Pgrm"),
                    QStringLiteral("---- Program Started ----"), QString());
    // Advancing the clock one second keeps both entries on the same day and so in the same file.
    clock->AdvanceMs(1000);
    WriteAsRunEntry(QStringLiteral("M123"), QStringLiteral("MUSIC"), QStringLiteral("MusicDB"), QStringLiteral("OK"),
                    QStringLiteral("Caf\u00e9"), QStringLiteral("Artist"));
    StopAsRunLog();
    EXPECT_EQ(CurrentAsRunFileName(), QString());

    const QList<QByteArray> lines = ReadFile(QStringLiteral("20140305_Zentor_Log.Txt")).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last LF
    // Each line is the 24-character time stamp, the 195-character entry and CR, so with LF a line
    // takes kAsRunLineWidth + 2 bytes.
    EXPECT_EQ(lines[0], QByteArray("2014-03-05 13:05:09.045 ") + kStartEntry + '\r');
    EXPECT_EQ(lines[0].size(), kAsRunLineWidth + 1);
    EXPECT_EQ(lines[1].size(), kAsRunLineWidth + 1);
    // The cart field starts right after the time stamp, at 24.
    EXPECT_EQ(lines[1].mid(24, 5), QByteArray("M123 "));
    // The message field starts at 24 + 53 = 77 and is written in Latin-1, so the accented letter
    // is the single byte given.
    EXPECT_EQ(lines[1].mid(77, 5), QByteArray("Caf\xe9 "));
}

TEST_F(LogFacadeTest, RestartOnTheSameDayAppends)
{
    for (int run = 0; run < 2; ++run) {
        StartAsRunLog();
        WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Start Pgrm"),
                        QStringLiteral("---- Program Started ----"), QString());
        WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Stop Pgrm"),
                        QStringLiteral("---- Program Stopped ----"), QString());
        StopAsRunLog();
    }
    const QList<QByteArray> lines = ReadFile(QStringLiteral("20140305_Zentor_Log.Txt")).split('\n');
    // Two runs of two entries each give four lines and the empty rest.
    ASSERT_EQ(lines.size(), 5);
    // The status field is at 24 + 42 = 66. The first run's last entry is followed by the second
    // run's first, so the file was appended to, not replaced.
    EXPECT_EQ(lines[1].mid(66, 10), QByteArray("Stop Pgrm "));
    EXPECT_EQ(lines[2].mid(66, 10), QByteArray("Start Pgrm"));
}

// Plays made while the disk is full reach the as-run file once there is room again, whole and
// in order, and the trouble is told in the application log.
TEST_F(LogFacadeTest, AsRunEntriesWaitOutAFullDiskAndTheAppLogSaysSo)
{
    StartAppLog(PathOf(QStringLiteral("ZentorAppInfo.txt")), false);
    StartAsRunLog();
    WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("Start Pgrm"),
                    QStringLiteral("---- Program Started ----"), QString());
    const QString asRun = QStringLiteral("20140305_Zentor_Log.Txt");
    // The first entry is awaited on disk before the size limit is set.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(asRun).size() == kAsRunLineWidth + 2; }));
    {
        // Room for half an entry more; the application log stays far below the limit.
        TFileSizeLimit full(kAsRunLineWidth + 2 + 100);
        ASSERT_TRUE(full.Set());
        // None of the six entries fits. They must stay queued rather than be written in part.
        for (int play = 1; play <= 6; ++play)
            WriteAsRunEntry(QStringLiteral("M00%1").arg(play), QStringLiteral("MUSIC"), QStringLiteral("MusicDB"),
                            QStringLiteral("OK"), QStringLiteral("Title %1").arg(play), QStringLiteral("Artist"));
        // The application log reports the failure while the as-run file still holds only its first
        // entry, with no partial line.
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(QStringLiteral("ZentorAppInfo.txt")).contains("[AsRun] "); }));
        EXPECT_EQ(ReadFile(asRun).size(), kAsRunLineWidth + 2);
    }
    // Stderr is captured from the moment the limit is lifted, to show that recovery prints nothing
    // there.
    testing::internal::CaptureStderr();
    // Once the limit object is gone, the queued entries are written, seven in all.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(asRun).size() == 7 * (kAsRunLineWidth + 2); }));
    StopAsRunLog();
    StopAppLog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());

    const QList<QByteArray> lines = ReadFile(asRun).split('\n');
    ASSERT_EQ(lines.size(), 8);
    for (int play = 1; play <= 6; ++play) {
        EXPECT_EQ(lines[play].size(), kAsRunLineWidth + 1) << play;
        EXPECT_EQ(lines[play].mid(24, 5), QByteArrayLiteral("M00") + QByteArray::number(play) + ' ');
    }
    const QByteArray app = ReadFile(QStringLiteral("ZentorAppInfo.txt"));
    // The application log names the as-run file in its file-system encoding and reports the error
    // count.
    EXPECT_TRUE(app.contains("Unable to write queue item to disk. " + QFile::encodeName(PathOf(asRun))))
        << app.toStdString();
    EXPECT_TRUE(app.contains("[AsRun] [TnvLogThread: ")) << app.toStdString();
    EXPECT_TRUE(app.contains("Last write error count: ")) << app.toStdString();
}

// The as-run files a station keeps: keepDays to 2 x keepDays - 1 days old go at each
// maintenance run, 0 keeps every file, a value out of range keeps the default of 31.
TEST_F(LogFacadeTest, AsRunFilesAreKeptForTheConfiguredNumberOfDays)
{
    struct Case
    {
        int keepDays;
        QList<int> kept;
        QList<int> deleted;
    };
    // Ages are in days. With keepDays 3, the files 3 to 5 days old go and those at 1, 2, 6 and 8
    // stay. With 400, the deleted range is 400 to 799. -5 falls back to 31, so age 31 goes and 30
    // stays.
    const Case cases[] = {
        {3, {1, 2, 6, 8}, {3, 4, 5}},
        {kAsRunKeepDaysDefault, {30, 62}, {31, 61}},
        {400, {399, 800}, {400, 799}},
        {0, {1, 31, 61, 400}, {}},
        {-5, {30}, {31}},
    };
    const QDate today(2014, 3, 5);
    // Gives the name of the as-run file from age days before the test day.
    const auto fileOf = [&](int age) {
        return QStringLiteral("%1_Zentor_Log.Txt").arg(today.addDays(-age).toString(QStringLiteral("yyyyMMdd")));
    };
    for (const Case& c : cases) {
        // Each case restarts from the same time of day, since the previous case moved the clock.
        clock->Set(QDateTime(today, QTime(13, 5, 9, 45)));
        // Today's file is removed so the entry count below starts from zero in every case.
        QFile::remove(PathOf(fileOf(0)));
        // Kept and deleted files are planted alike; only their age decides which go.
        for (const int age : c.kept + c.deleted)
            WriteFile(fileOf(age), "old\r\n");
        StartAsRunLog(c.keepDays);
        clock->AdvanceMs(121 * 60000); // past the two-hour maintenance interval
        // The second entry is written on the pass after the one that ran the maintenance.
        for (const int entry : {1, 2}) {
            WriteAsRunEntry(QString(), QString(), QStringLiteral("None"), QStringLiteral("OK"), QString(), QString());
            // The file is polled until it holds entry whole lines. Once the second has landed, the
            // maintenance pass has finished.
            ASSERT_TRUE(WaitUntil([&] { return ReadFile(fileOf(0)).size() == entry * (kAsRunLineWidth + 2); }));
        }
        StopAsRunLog();
        for (const int age : c.kept)
            EXPECT_TRUE(QFile::exists(PathOf(fileOf(age)))) << c.keepDays << " days, age " << age;
        for (const int age : c.deleted)
            EXPECT_FALSE(QFile::exists(PathOf(fileOf(age)))) << c.keepDays << " days, age " << age;
    }
}

TEST_F(LogFacadeTest, AppLogLinesCarryTheirSourceTag)
{
    // This line is dropped, since the application log is not started yet.
    WriteAppLog(QStringLiteral("Start"), QStringLiteral("dropped: no log yet"));
    StartAppLog(PathOf(QStringLiteral("ZentorAppInfo.txt")), false);
    EXPECT_EQ(CurrentAppLogFileName(), PathOf(QStringLiteral("ZentorAppInfo.txt")));
    WriteAppLog(QStringLiteral("Start"), QStringLiteral("---- Program starting. ----"));
    StopAppLog();
    const QByteArray text = ReadFile(QStringLiteral("ZentorAppInfo.txt"));
    // A line is the time stamp, the tag in brackets, the text and CRLF.
    EXPECT_TRUE(text.startsWith("2014-03-05 13:05:09.045 [Start] ---- Program starting. ----\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("dropped"));
    // The up time is zero because the manual clock never moved.
    EXPECT_TRUE(text.contains("Up time: 0 day(s), 00:00:00")); // the application log reports its own lines
}

} // namespace
