/*
 * Checks the column key comparison that lets raw Windows-1252 file bytes sort and group like their
 * decoded text. First, every pair from a table of byte strings is compared with
 * CompareWin1252NoCase, and only the sign is checked against a case-insensitive QString::compare
 * of the decoded texts. Then ColumnKeysOrderTest builds the same entries twice, as decoded values
 * through CutAsRunLine and as file bytes through TAsRunFileReader::AppendBytes. It checks that the
 * view model orders and groups both sets alike for every column, and that a value set on a
 * byte-backed record is what shows and sorts.
 */
#include "ColumnKeys.h"

#include "AsRunFile.h"
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "LogFacade.h"
#include "nvTextCodec.h"

#include <gtest/gtest.h>

namespace {

// Only the sign of a comparison is defined, so results are reduced to -1, 0 or 1; for example, -7
// gives 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(ColumnKeysTest, BytesCompareAsTheirTextWithoutCase)
{
    // Windows-1252 letters outside ASCII (é É, Š š, Œ œ, Ÿ ÿ), digits against letters,
    // prefixes, and the undefined bytes that decode to C1 controls.
    const char* const texts[] = {"",
                                 "a",
                                 "A",
                                 "ab",
                                 "Ab c",
                                 "abc",
                                 "b",
                                 "Z",
                                 "caf\xe9",
                                 "CAF\xc9",
                                 "caf",
                                 "cafe",
                                 "\x8a"
                                 "a",
                                 "\x9a"
                                 "A",
                                 "\x8c"
                                 "uvre",
                                 "\x9cUVRE",
                                 "\x9f",
                                 "\xff",
                                 "0",
                                 "10",
                                 "9",
                                 "\x81",
                                 "\x80 euro",
                                 "_",
                                 "~"};
    // All pairs in both orders, each string against itself too, so equality and symmetry are
    // checked as well as order.
    for (const char* a : texts) {
        for (const char* b : texts) {
            const QByteArrayView ba(a);
            const QByteArrayView bb(b);
            // The expectation comes from decoding both byte strings first, which is the order the
            // byte comparison must reproduce.
            const int expected = Sign(QString::compare(nv::FromWin1252(a, ba.size()),
                                                       nv::FromWin1252(b, bb.size()), Qt::CaseInsensitive));
            // The message prints both raw strings so a failing pair can be found.
            EXPECT_EQ(Sign(CompareWin1252NoCase(ba, bb)), expected) << "'" << a << "' against '" << b << "'";
        }
    }
}

// The same entries kept as file bytes and as values sort and group alike by every column;
// titles that agree over their first 16 characters, case aside, are told apart after them.
class ColumnKeysOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct TRowText
        {
            const char *file, *stamp, *cart, *category, *status, *title, *artist;
        };
        // The paths differ only in a directory's case, the carts and categories differ in case,
        // and the program-start row has an empty cart and category.
        const TRowText rows[] = {
            {"/logs/b/20140305_Zentor_Log.Txt", "2014-03-05 13:05:09.045", "M002", "MUSIC", "OK",
             "Once in a Lifetime (live)", "The Who"},
            {"/logs/A/20140305_Zentor_Log.Txt", "2014-03-05 07:00:00.000", "m001", "music", "Failed",
             "Caf\xe9", "blondie"},
            {"/logs/b/20140305_Zentor_Log.Txt", "2014-03-05 13:10:00.000", "J001", "JINGLE", "OK",
             "ONCE IN A LIFETIME", "Blondie"},
            {"/logs/a/20140305_Zentor_Log.Txt", "2014-03-06 07:30:00.000", "M003", "MUSIC", "No Match",
             "\x8a"
             "ibelius",
             ""},
            {"/logs/b/20140305_Zentor_Log.Txt", "2014-03-05 23:59:59.999", "", "", "Start Pgrm",
             "---- Program Started ----", ""},
            {"/logs/A/20140305_Zentor_Log.Txt", "2014-03-05 00:00:00.001", "M010", "Music", "OK",
             "\x9a"
             "ibelius",
             "\x9cuvre"},
            {"/logs/b/20140305_Zentor_Log.Txt", "2014-03-05 12:00:00.000", "M011", "MUSIC", "OK",
             "once in a lifetime", "CAF\xc9"},
        };
        for (const TRowText& r : rows) {
            // Title and artist are decoded from their bytes, so both sets start from the same
            // text.
            const QString line =
                QString::fromLatin1(r.stamp) + u' ' +
                FormatAsRunEntry(QString::fromLatin1(r.cart), QString::fromLatin1(r.category),
                                 QStringLiteral("MusicDB"), QString::fromLatin1(r.status),
                                 nv::FromWin1252(r.title, qstrlen(r.title)),
                                 nv::FromWin1252(r.artist, qstrlen(r.artist)));
            const QString file = QString::fromLatin1(r.file);
            // The value set receives the fields already cut, with the file name as the first
            // column.
            values.AddRecord(CutAsRunLine(line, file));
            // The byte set receives the same line encoded back to Windows-1252 with CRLF, as a
            // file would hold it.
            reader.AppendBytes(lines, nv::ToWin1252(line) + "\r\n", file);
        }
    }

    // Every record's value of a column, in the order the model shows them.
    static QStringList Shown(const TAsRunViewModel& model, int column)
    {
        QStringList out;
        // EditRole is read so stored values are compared, not display text such as hours in words.
        const auto add = [&](const QModelIndex& parent) {
            for (int r = 0; r < model.rowCount(parent); ++r)
                out.append(model.data(model.index(r, column, parent), Qt::EditRole).toString());
        };
        if (model.GroupColumn() < 0) {
            add({});
            return out;
        }
        for (int g = 0; g < model.rowCount(); ++g) {
            // Each group caption is bracketed into the list, so a difference in grouping shows up
            // as a mismatch.
            out.append(QStringLiteral("[") + model.GroupCaption(g) + u']');
            add(model.index(g, 0));
        }
        return out;
    }

    TAsRunFileReader reader;
    TGeneralDataSet values;
    TGeneralDataSet lines;
};

TEST_F(ColumnKeysOrderTest, SortingAndGroupingAgreeWithDecodedValues)
{
    ASSERT_EQ(lines.RecordCount(), values.RecordCount());
    TAsRunViewModel byValues(values);
    TAsRunViewModel byLines(lines);
    for (int c = 0; c < kAsRunColumnCount; ++c) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            byValues.SetSortColumn(c, order);
            byLines.SetSortColumn(c, order);
            // Title shows which record went where, whatever column is sorted.
            EXPECT_EQ(Shown(byLines, 8), Shown(byValues, 8)) << "sorted by " << c << " order " << order;
        }
        // The sort is reset to title before grouping, so rows within each group line up for
        // comparison.
        byValues.SetSortColumn(8, Qt::AscendingOrder);
        byLines.SetSortColumn(8, Qt::AscendingOrder);
        // Grouping is tried only where the value model accepts the column, and the byte model must
        // then accept it too.
        if (byValues.SetGroupColumn(c)) {
            ASSERT_TRUE(byLines.SetGroupColumn(c));
            EXPECT_EQ(Shown(byLines, 8), Shown(byValues, 8)) << "grouped by " << c;
        }
        // Grouping is cleared so the next column's sort is compared flat.
        byValues.SetGroupColumn(-1);
        byLines.SetGroupColumn(-1);
    }
}

TEST_F(ColumnKeysOrderTest, AValueSetOnALineRowIsWhatShowsAndSorts)
{
    // Record 1's title is decoded from its file byte when read.
    EXPECT_EQ(lines.GetRecord(1).Value(8).toString(), QStringLiteral("Caf\u00e9"));
    lines.GetRecord(1).SetValue(8, QStringLiteral("Aardvark"));
    EXPECT_EQ(lines.GetRecord(1).Value(8).toString(), QStringLiteral("Aardvark"));
    EXPECT_EQ(lines.GetRecord(1).Value(4).toString(), QStringLiteral("m001")); // the rest of the line stays
    EXPECT_EQ(lines.GetRecord(1).Value(0).toString(), QStringLiteral("/logs/A/20140305_Zentor_Log.Txt"));
    // Column 12 lies past the record's columns and reads as an invalid value.
    EXPECT_FALSE(lines.GetRecord(1).Value(12).isValid());
    TAsRunViewModel model(lines);
    model.SetSortColumn(8, Qt::AscendingOrder);
    // "---- Program Started ----" sorts first because '-' comes before letters, so the new title
    // is second.
    EXPECT_EQ(Shown(model, 8).value(1), QStringLiteral("Aardvark")); // after "---- Program Started ----"
}

} // namespace
