/*
 * Tests the reader for the host's directory-listing file, its filtered views, and the check on
 * host file names. DirInfoBytes serialises a listing, optionally under a given version.
 * LoadDirInfoFile reads a listing back into an existing TDirListing and returns a TDirInfoLoad
 * status together with a warning text. DirViewRows, DirViewInfo and DirViewRowTexts pick and
 * format the rows for each view, and DirInfoRequest builds the name used to ask for a file.
 * HostFileLocalName accepts only names that reduce to a plain last component.
 */
#include "HostFileName.h"
#include "TestHome.h"
#include "XfrDirInfo.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The three records have types LOG, adt and DAF in different folders. The lower-case adt lets the
// views show that their type match ignores case.
TDirListing SampleListing()
{
    TDirListing listing;
    listing.BaseDir = QStringLiteral("C:\\DCS");
    const QDateTime when(QDate(2014, 3, 5), QTime(13, 5, 9));
    listing.Records = {
        {QStringLiteral("C:\\DCS\\"), QStringLiteral("0305.LOG"), when, 1234567},
        {QStringLiteral("C:\\DCS\\AUDIT\\"), QStringLiteral("0305.adt"), when.addDays(-1), 42},
        {QStringLiteral("C:\\DCS\\AUDIO\\"), QStringLiteral("M001.DAF"), when.addSecs(-3600), 3000000},
    };
    return listing;
}

class DirInfoTest : public TTempHomeTest
{
protected:
    // Writes into the temporary home and returns the full path. A failed open is recorded as a
    // test failure, but the path is still returned.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = PathOf(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(DirInfoTest, ListingWithATrailingPartRecordShowsItsWholeRecords)
{
    QByteArray bytes = DirInfoBytes(SampleListing());
    // The size check implies a 260-byte header and 528 bytes per record. The 100 extra bytes make
    // less than one record, and the load still succeeds with exactly the three whole records.
    bytes.append(100, 'x'); // 260 + 528 x 3 + 100 bytes
    ASSERT_EQ(bytes.size(), 260 + 528 * 3 + 100);
    TDirListing listing;
    QString warning;
    ASSERT_EQ(LoadDirInfoFile(Write(QStringLiteral("nvDirInfo.Dat"), bytes), listing, &warning),
              TDirInfoLoad::Loaded);
    ASSERT_EQ(listing.Records.size(), 3);
    EXPECT_EQ(listing.BaseDir, QStringLiteral("C:\\DCS"));
    const TDirInfoRecord& r = listing.Records[0];
    EXPECT_EQ(r.Path, QStringLiteral("C:\\DCS\\"));
    EXPECT_EQ(r.Name, QStringLiteral("0305.LOG"));
    EXPECT_EQ(r.Size, 1234567);
    EXPECT_EQ(r.Type(), QStringLiteral("LOG"));
    // The full view has five columns: the date is shown as month/day/year with 24-hour time, and
    // the size has thousands separators.
    EXPECT_EQ(DirViewRowTexts(r, TDirView::AllInformation),
              (QStringList{QStringLiteral("C:\\DCS\\"), QStringLiteral("0305.LOG"),
                           QStringLiteral("03/05/2014 13:05:09"), QStringLiteral("1,234,567"),
                           QStringLiteral("LOG")}));
    EXPECT_EQ(DirInfoStatusLine(3, QDateTime(QDate(2014, 3, 6), QTime(7, 0))),
              QStringLiteral("File Count: 3 - List Date: 03/06/2014 07:00:00"));
}

TEST_F(DirInfoTest, ViewsFilterByTypeWithoutRegardToCase)
{
    const TDirListing listing = SampleListing();
    // Only AllInformation has five columns; every other view shows three.
    struct TCase
    {
        TDirView view;
        QStringList names;
        int columns;
    } cases[] = {
        {TDirView::AllFiles,
         {QStringLiteral("0305.LOG"), QStringLiteral("0305.adt"), QStringLiteral("M001.DAF")},
         3},
        {TDirView::LogFiles, {QStringLiteral("0305.LOG")}, 3},
        {TDirView::AuditFiles, {QStringLiteral("0305.adt")}, 3},
        {TDirView::AllInformation,
         {QStringLiteral("0305.LOG"), QStringLiteral("0305.adt"), QStringLiteral("M001.DAF")},
         5},
        {TDirView::AudioFiles, {QStringLiteral("M001.DAF")}, 3},
    };
    for (const TCase& c : cases) {
        QStringList names;
        for (const TDirInfoRecord& r : DirViewRows(listing, c.view))
            names.append(r.Name);
        // The caption is streamed so that a failure names the view it came from.
        EXPECT_EQ(names, c.names) << DirViewInfo(c.view).Caption.toStdString();
        EXPECT_EQ(DirViewInfo(c.view).Columns.size(), c.columns);
    }
}

TEST_F(DirInfoTest, RequestNamesTheFileAloneInTheBaseFolderElseItsSubFolder)
{
    const TDirListing listing = SampleListing();
    // A file in the base folder is requested by its name alone. A file in a subfolder is requested
    // by its path relative to the base, joined with a backslash.
    EXPECT_EQ(DirInfoRequest(listing.Records[0], listing.BaseDir), QStringLiteral("0305.LOG"));
    EXPECT_EQ(DirInfoRequest(listing.Records[1], listing.BaseDir), QStringLiteral("AUDIT\\0305.adt"));
    // A base folder stored with its backslash compares the same.
    EXPECT_EQ(DirInfoRequest(listing.Records[0], QStringLiteral("C:\\DCS\\")), QStringLiteral("0305.LOG"));
}

TEST_F(DirInfoTest, EmptyAndWrongVersionFilesAreRefusedAndKeepTheRows)
{
    TDirListing listing = SampleListing();
    QString warning;
    // Writing an empty array leaves a file of length zero.
    const QString empty = Write(QStringLiteral("empty.Dat"), {});
    EXPECT_EQ(LoadDirInfoFile(empty, listing, &warning), TDirInfoLoad::Empty);
    EXPECT_EQ(warning, QStringLiteral("File length of ") + empty + QStringLiteral(" is zero."));
    EXPECT_EQ(listing.Records.size(), 3);

    TDirListing other;
    other.BaseDir = QStringLiteral("D:\\OTHER");
    // The file is written with version 99 while the reader expects 100.
    const QString old = Write(QStringLiteral("old.Dat"), DirInfoBytes(other, 99));
    EXPECT_EQ(LoadDirInfoFile(old, listing, &warning), TDirInfoLoad::WrongVersion);
    EXPECT_EQ(warning, QStringLiteral("Expected file version [100] does not match the version of ") + old +
                           QStringLiteral(" [99]. The file will not be loaded."));
    EXPECT_EQ(listing.Records.size(), 3);
    // The refused file still leaves its base folder in the listing, while the records keep their
    // earlier three.
    EXPECT_EQ(listing.BaseDir, QStringLiteral("D:\\OTHER"));

    const QString missing = PathOf(QStringLiteral("missing.Dat"));
    // A path that was never written gives CannotOpen, and the warning carries that path.
    EXPECT_EQ(LoadDirInfoFile(missing, listing, &warning), TDirInfoLoad::CannotOpen);
    EXPECT_EQ(warning, QStringLiteral("Unable to open the file: ") + missing);
}

TEST(HostFileNameTest, KeepsTheLastComponentAndRefusesNamesLeavingTheFolder)
{
    struct TCase
    {
        const char* host;
        const char* local; // nullptr: refused
    } cases[] = {
        {"CMINVZZ.DAT", "CMINVZZ.DAT"},
        {"LOGS\\0305.LOG", "0305.LOG"},
        {"logs/sub\\a b.txt", "a b.txt"},
        {"..\\..\\x", nullptr},
        {"../x", nullptr},
        {"LOGS\\..\\..\\x", nullptr},
        {"/etc/x", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:\\DCS\\x", nullptr},
        {"c:x", nullptr},
        {"LOGS\\", nullptr},
        {"", nullptr},
        {"..", nullptr},
    };
    for (const TCase& c : cases) {
        QString local;
        QString why;
        // The reason text is checked only for refused names, and only by its prefix.
        const bool ok = HostFileLocalName(QString::fromLatin1(c.host), &local, &why);
        EXPECT_EQ(ok, c.local != nullptr) << c.host;
        if (c.local)
            EXPECT_EQ(local, QString::fromLatin1(c.local)) << c.host;
        else
            EXPECT_TRUE(why.startsWith(QStringLiteral("Refused host file name"))) << c.host;
    }
}

} // namespace
