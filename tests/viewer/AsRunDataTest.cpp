/*
 * Tests how as-run log lines are cut into fixed-position fields, how whole log files are loaded
 * into a data set, and how the data set and its table model behave. Entry builds a line the way
 * the log writer does, a 23-character date and time stamp, a space, then FormatAsRunEntry's six
 * padded fields and CRLF. CutAsRunLine turns one line into ten values: the file name, the date,
 * the hour, the full stamp, then the six fields. TAsRunFileReader counts and appends lines from a
 * file, reports progress and waits a bounded time for a file locked by the writer.
 */
#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "LogFacade.h"
#include "TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList Row(const TGeneralDataSet& set, int index)
{
    // Reads every column of one record as text.
    QStringList values;
    for (int c = 0; c < kAsRunColumnCount; ++c)
        values.append(set.GetRecord(index).Value(c).toString());
    return values;
}

// As Zentor writes them: date and time, then the six fields.
QByteArray Entry(const char* stamp, const QString& cart, const QString& category, const QString& source,
                 const QString& status, const QString& message, const QString& detail)
{
    // Stamp, one space, the fixed-width fields, then CRLF.
    return QByteArray(stamp) + ' ' + FormatAsRunEntry(cart, category, source, status, message, detail).toLatin1() + "\r\n";
}

class AsRunDataTest : public TTempHomeTest
{
};

TEST_F(AsRunDataTest, LinesAreCutByTheirFixedPositions)
{
    const QByteArray start = Entry("2014-03-05 13:05:09.045", QString(), QString(), QStringLiteral("None"),
                                   QStringLiteral("Start Pgrm"), QStringLiteral("---- Program Started ----"), QString());
    // A full line is 219 characters before its CRLF.
    ASSERT_EQ(start.size(), 219 + 2);
    const QString file = QStringLiteral("/var/zentor/20140305_Zentor_Log.Txt");
    // The CRLF is cut off first, as a reader would do.
    std::vector<QVariant> v = CutAsRunLine(QString::fromLatin1(start.chopped(2)), file);
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[0].toString(), file);
    EXPECT_EQ(v[1].toString(), QStringLiteral("2014-03-05"));
    // The hour is taken from the stamp.
    EXPECT_EQ(v[2].toString(), QStringLiteral("13"));
    EXPECT_EQ(v[3].toString(), QStringLiteral("2014-03-05 13:05:09.045"));
    // Empty fields come back as empty strings after the padding is trimmed.
    EXPECT_EQ(v[4].toString(), QString());
    EXPECT_EQ(v[5].toString(), QString());
    EXPECT_EQ(v[6].toString(), QStringLiteral("None"));
    EXPECT_EQ(v[7].toString(), QStringLiteral("Start Pgrm"));
    EXPECT_EQ(v[8].toString(), QStringLiteral("---- Program Started ----"));
    EXPECT_EQ(v[9].toString(), QString());

    // Full-width fields end exactly at their last position.
    const QByteArray full = Entry("2014-03-05 23:59:59.999", QStringLiteral("M001"), QString(25, u'C'),
                                  QString(10, u'S'), QString(10, u'T'), QString(70, u'x'), QString(70, u'y'));
    v = CutAsRunLine(QString::fromLatin1(full.chopped(2)), file);
    EXPECT_EQ(v[4].toString(), QStringLiteral("M001"));
    EXPECT_EQ(v[5].toString(), QString(25, u'C'));
    EXPECT_EQ(v[6].toString(), QString(10, u'S'));
    EXPECT_EQ(v[7].toString(), QString(10, u'T'));
    EXPECT_EQ(v[8].toString(), QString(70, u'x'));
    EXPECT_EQ(v[9].toString(), QString(70, u'y'));

    // A short line: the title is what there is of it, the artist empty.
    const QString hundred = QString::fromLatin1(full.left(100));
    v = CutAsRunLine(hundred, file);
    EXPECT_EQ(v[8].toString(), QString(23, u'x'));
    EXPECT_EQ(v[9].toString(), QString());
    // A line shorter than the date gives what there is as the date and empty values after it.
    v = CutAsRunLine(QStringLiteral("x"), file);
    EXPECT_EQ(v[1].toString(), QStringLiteral("x"));
    EXPECT_EQ(v[2].toString(), QString());
}

TEST_F(AsRunDataTest, FileLoadSkipsBlankLinesAndReportsProgress)
{
    QByteArray bytes;
    // Each message contains a non-ASCII Latin-1 character, to check it survives the load.
    for (int i = 0; i < 250; ++i)
        bytes += Entry("2014-03-05 13:05:09.045", QStringLiteral("M%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("MUSIC"),
                       QStringLiteral("MusicDB"), QStringLiteral("OK"), QStringLiteral("Caf\u00e9 Song"), QStringLiteral("Artist"));
    // Blank lines before, between and after the entries.
    bytes.insert(0, "\r\n  \r\n");
    // Blank lines after the 6-byte prefix and the first three entries, every entry being the same
    // length.
    bytes.insert(Entry("2014-03-05 13:05:09.045", {}, {}, {}, {}, {}, {}).size() * 3 + 6, "\r\n\r\n");
    bytes += "\r\n\t\r\n   ";
    WriteFile(QStringLiteral("20140305_Zentor_Log.Txt"), bytes);
    const QString file = PathOf(QStringLiteral("20140305_Zentor_Log.Txt"));

    TAsRunFileReader reader;
    std::vector<int> progress;
    reader.OnProgress = [&](int rows) { progress.push_back(rows); };
    // Only the 250 entries count, not the blank or whitespace-only lines.
    EXPECT_EQ(reader.CountLines(file), 250);
    TGeneralDataSet set;
    ASSERT_TRUE(reader.AppendRows(set, file));
    // A second load adds to the rows already in the set instead of replacing them.
    ASSERT_TRUE(reader.AppendRows(set, file)); // appends
    EXPECT_EQ(set.RecordCount(), 500);
    // Progress is reported every 100 rows and counts from zero on each load.
    EXPECT_EQ(progress, (std::vector<int>{100, 200, 100, 200}));
    EXPECT_EQ(Row(set, 249).mid(4, 6), (QStringList{QStringLiteral("M249"), QStringLiteral("MUSIC"), QStringLiteral("MusicDB"),
                                                     QStringLiteral("OK"), QStringLiteral("Caf\u00e9 Song"), QStringLiteral("Artist")}));

    // A missing file gives -1, with the file named in the error text.
    EXPECT_EQ(reader.CountLines(PathOf(QStringLiteral("missing.txt"))), -1);
    EXPECT_TRUE(reader.ErrorText().contains(QStringLiteral("missing.txt")));
}

TEST_F(AsRunDataTest, AFileZentorIsWritingIsWaitedForThenGivenUp)
{
    WriteFile(QStringLiteral("a.txt"), "line\r\n");
    const QString file = PathOf(QStringLiteral("a.txt"));
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // An exclusive flock held on the file for the rest of the first read.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // as the log writer holds it during a batch
    TAsRunFileReader reader;
    // Short wait, so the read gives up quickly while the lock is held.
    reader.LockWaitMs = 100;
    TGeneralDataSet set;
    EXPECT_FALSE(reader.AppendRows(set, file));
    EXPECT_TRUE(reader.ErrorText().contains(QStringLiteral("in use"))) << reader.ErrorText().toStdString();
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Once the lock is released, the same set takes the file's one line.
    EXPECT_TRUE(reader.AppendRows(set, file));
    EXPECT_EQ(set.RecordCount(), 1);
}

TEST(GeneralDataSetTest, FindTextAnywhereOrAtTheStartIgnoringCase)
{
    TGeneralDataSet set;
    for (const char* v : {"Maestro", "Summa", "other", "MAESTRO"})
        set.AddRecord({QString(), QString::fromLatin1(v)});
    struct TCase
    {
        const char* text;
        bool anywhere, backward;
        int start, found;
    };
    // Each case gives text, anywhere, backward, the start record and the expected record, -1 if
    // none; for example "MA" at the start only, from record 1, skips Summa and other and finds
    // MAESTRO at 3, ignoring case.
    const TCase cases[] = {
        {"ma", false, false, 0, 0}, {"MA", false, false, 1, 3}, {"ma", true, false, 1, 1},
        {"ma", false, true, 2, 0},  {"ma", true, true, 2, 1},   {"ma", false, true, 0, 0},
        {"su", false, true, 0, -1}, // backward from 0 looks at record 0 only
        {"ma", false, false, 4, -1}, {"zz", true, false, 0, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(set.FindText(QString::fromLatin1(c.text), c.anywhere, c.backward, c.start, 1), c.found)
            << c.text << " anywhere=" << c.anywhere << " backward=" << c.backward << " start=" << c.start;
}

TEST(GeneralDataSetTest, RecordsInsertDeleteAndTheModelFollows)
{
    TGeneralDataSet set;
    // The model reads from the set and takes the ten as-run captions as its headers.
    TUserDataSource model(set, AsRunColumnCaptions());
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Event Time"));
    set.AddRecord({QStringLiteral("a")});
    set.InsertRecord(0, {QStringLiteral("b")});
    // The model is told of changes made straight to the set.
    model.DataChanged();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("b"));
    // A column never given a value returns an invalid variant.
    EXPECT_FALSE(model.data(model.index(0, 9)).isValid()); // never given: null
    EXPECT_FALSE(model.Modified());
    // Returns the index of the new row, here 2.
    EXPECT_EQ(model.AppendRecord(), 2);
    EXPECT_TRUE(model.setData(model.index(2, 5), QStringLiteral("x")));
    EXPECT_EQ(set.GetRecord(2).Value(5).toString(), QStringLiteral("x"));
    // Deleting through the model marks it modified.
    model.DeleteRecord(0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.Modified());
    // An index past the end throws instead of being ignored.
    EXPECT_THROW(model.DeleteRecord(5), std::out_of_range);
    // Each call returns the same details object, not a copy.
    EXPECT_EQ(&set.GetRecord(0).Details(), &set.GetRecord(0).Details());
    EXPECT_EQ(set.GetRecord(0).Owner(), &set);
    set.Clear();
    EXPECT_EQ(set.RecordCount(), 0);
}

} // namespace
