/*
 * Tests for TffMusicImportClass, which loads song files into the MUSIC table, opened on CartIdx so
 * rows can be looked up by cart. Three byte builders make the formats read here: a 256-byte header
 * followed by 218-byte records (type 3), text lines that hold a song after an at sign (types 0 and
 * 1), and 1024-byte records whose fields carry a length byte (type 2). Each test writes a file,
 * calls fImportMusicFile or fImportMusicAsk, and then checks the row count, single fields by cart,
 * ErrorCount and the Messages list. The fixture's op holds the queued answers for the import that
 * asks questions.
 */
#include "DatabaseFixture.h"
#include "ffMusicUtil.h"
#include "ffTable.h"
#include "nvOperator.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the header as a 4-byte version in host byte order at offset 0 and the ident text at
// offset 4, zero-padded to 256 bytes. Each song then adds a 218-byte record: the cart at 0 (cut to
// 8 bytes), the title at 8 and the artist at 78. For example, two songs give 256 + 2 × 218 = 692
// bytes. The text fields are copied without their NUL, so the zero fill ends them.
QByteArray Version1(const std::vector<std::array<const char*, 3>>& songs, const char* ident = "Music Data File Version 1",
                    qint32 version = 1)
{
    QByteArray f(256, '\0');
    std::memcpy(f.data(), &version, 4);
    std::memcpy(f.data() + 4, ident, std::strlen(ident));
    for (const auto& s : songs) {
        QByteArray r(218, '\0');
        std::memcpy(r.data(), s[0], std::min<std::size_t>(std::strlen(s[0]), 8));
        std::memcpy(r.data() + 8, s[1], std::strlen(s[1]));
        std::memcpy(r.data() + 78, s[2], std::strlen(s[2]));
        f += r;
    }
    return f;
}

// One CCC line: the at sign, the cart, two more characters, the artist in 37 and the title.
QByteArray CccLine(const char* cart, const char* artist, const char* title)
{
    // Puts the cart at offset 5, the artist at offset 11 and the title at offset 48, and ends the
    // line with CR LF. For example, CccLine("m001", "The Who", "Live At Leeds") holds "m001" in
    // bytes 5 to 8, and the tests find it again as "M001".
    return "  xx@" + QByteArray(cart).leftJustified(4, ' ') + "01" + QByteArray(artist).leftJustified(37, ' ')
           + QByteArray(title) + "\r\n";
}

// The title's length byte is at 4, so its text can fill bytes 5 to 44 (40 bytes). The artist's
// length byte is at 45, so its text can fill 46 to 167 (122 bytes). The cart's length byte is at
// 168. A nonzero flag in the first 4 bytes makes the importer skip the record, as
// PowerGoldSongFile checks with flag 5.
QByteArray PowerGoldRecord(qint32 flag, const char* title, const char* artist, const char* cart)
{
    QByteArray r(1024, '\0');
    std::memcpy(r.data(), &flag, 4);
    const auto put = [&](int at, const char* text) {
        r[at] = static_cast<char>(std::strlen(text));
        std::memcpy(r.data() + at + 1, text, std::strlen(text));
    };
    put(4, title);
    put(45, artist);
    put(168, cart);
    return r;
}

class MusicImportTest : public TDatabaseTest
{
protected:
    void SetUp() override
    {
        TDatabaseTest::SetUp();
        // Opening the table on CartIdx lets FindKey in Title and Field look a row up by its cart
        // alone.
        music = std::make_unique<TffTable>(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
        music->Open();
    }
    void TearDown() override
    {
        music.reset();
        TDatabaseTest::TearDown();
    }
    QString Title(const QString& cart)
    {
        return music->FindKey({cart}) ? music->FieldByName(QStringLiteral("Title")).AsString() : QStringLiteral("<none>");
    }
    QString Field(const QString& cart, const char* field)
    {
        return music->FindKey({cart}) ? music->FieldByName(QString::fromLatin1(field)).AsString() : QStringLiteral("<none>");
    }
    bool Messages(const TffMusicImportClass& e, const QString& text) const
    {
        // Matches by suffix, so whatever comes before the text of each message is ignored.
        return std::any_of(e.Messages.begin(), e.Messages.end(), [&](const QString& m) { return m.endsWith(text); });
    }

    // Gives the dialog answers queued with QueueAnswer and records each question in Asked.
    THeadlessOperator op;
    std::unique_ptr<TffTable> music;
};

TEST_F(MusicImportTest, Version1Files)
{
    WriteFile(QStringLiteral("empty.cmr"), Version1({}));
    TffMusicImportClass e;
    // The arguments are the path, the import type (3 reads the version-1 layout), two flags and
    // the target table. A last flag of false replaces the rows, as the start message checked next
    // shows.
    EXPECT_TRUE(e.fImportMusicFile(PathOf(QStringLiteral("empty.cmr")), 3, false, false, music.get()));
    EXPECT_TRUE(Messages(e, QStringLiteral("Music imported from %1. 0 records processed. [pImportNVMVer01]").arg(PathOf(QStringLiteral("empty.cmr")))));
    EXPECT_TRUE(e.Messages.front().contains(QStringLiteral(" [ffMusicUtil] Auto-Update Start: Do not append records.")));

    QByteArray file = Version1({{{"A001", "Song One", "Artist One"}}, {{"B00234", "Song Two", "Artist Two"}}});
    file += QByteArray(100, 'x'); // a partial record at the end is ignored
    WriteFile(QStringLiteral("music.cmr"), file);
    EXPECT_TRUE(e.fImportMusicFile(PathOf(QStringLiteral("music.cmr")), 3, false, false, music.get()));
    // The trailing 100 bytes are fewer than one 218-byte record, so only the two full records
    // become rows.
    EXPECT_EQ(music->RecordCount(), 2);
    EXPECT_EQ(Title(QStringLiteral("A001")), QStringLiteral("Song One"));
    // The file held "B00234", and the row is found under "B002", so only the first four characters
    // of the cart are kept.
    EXPECT_EQ(Field(QStringLiteral("B002"), "Artist"), QStringLiteral("Artist Two"));
    // Misc gets an "Added: " stamp when a row is inserted.
    EXPECT_TRUE(Field(QStringLiteral("B002"), "Misc").startsWith(QStringLiteral("Added: ")));

    WriteFile(QStringLiteral("bad.cmr"), Version1({}, "Something Else"));
    EXPECT_FALSE(e.fImportMusicFile(PathOf(QStringLiteral("bad.cmr")), 3, false, true, music.get()));
    EXPECT_TRUE(Messages(e, QStringLiteral("Invalid music data file (%1) 1:Something Else").arg(PathOf(QStringLiteral("bad.cmr")))));
    WriteFile(QStringLiteral("v2.cmr"), Version1({}, "Music Data File Version 2", 2));
    EXPECT_FALSE(e.fImportMusicFile(PathOf(QStringLiteral("v2.cmr")), 3, false, true, music.get()));
    EXPECT_TRUE(Messages(e, QStringLiteral("Unknown version of music data file (%1) 2:Music Data File Version 2").arg(PathOf(QStringLiteral("v2.cmr")))));
    // A file of zero bytes fails before anything else is read.
    WriteFile(QStringLiteral("zero.cmr"), QByteArray());
    EXPECT_FALSE(e.fImportMusicFile(PathOf(QStringLiteral("zero.cmr")), 3, false, true, music.get()));
    EXPECT_TRUE(Messages(e, QStringLiteral("File length of %1 is zero.").arg(PathOf(QStringLiteral("zero.cmr")))));
    // A file of 100 bytes is shorter than the 256-byte header.
    WriteFile(QStringLiteral("short.cmr"), QByteArray(100, '\1'));
    EXPECT_FALSE(e.fImportMusicFile(PathOf(QStringLiteral("short.cmr")), 3, false, true, music.get()));
    EXPECT_EQ(e.ErrorCount, 0); // a bad version-1 file fails without counting an error
    // Each failing import here ran with the append flag set and left the two rows from the earlier
    // import in place.
    EXPECT_EQ(music->RecordCount(), 2);
}

TEST_F(MusicImportTest, CccExportsReplaceAndAppend)
{
    QByteArray ccc;
    // The header line, the empty line and the line of spaces have no at sign at offset 4, so they
    // are not counted as records.
    ccc += "header line\r\n\r\n   \r\n";
    ccc += CccLine("m001", "The Who", "Live At Leeds");
    for (int i = 0; i < 4; ++i)
        ccc += "filler " + QByteArray::number(i) + "\r\n";
    ccc += CccLine("M002", "Artist Two", "Title Two");
    ccc += "last\r\nend\r\na\r\nb\r\nc\r\n"; // 12 non-blank lines in all
    WriteFile(QStringLiteral("export.dat"), ccc);

    TffMusicImportClass e;
    ASSERT_TRUE(e.fImportMusicFile(PathOf(QStringLiteral("export.dat")), 0, false, false, music.get()));
    // Only the two lines with an at sign are processed, out of the 12 non-blank lines.
    EXPECT_TRUE(Messages(e, QStringLiteral("2 records processed. [pImportGenericCCC]")));
    EXPECT_EQ(music->RecordCount(), 2);
    // The cart "m001" from the file is stored upper-cased as "M001".
    EXPECT_EQ(Title(QStringLiteral("M001")), QStringLiteral("Live At Leeds"));
    EXPECT_EQ(Field(QStringLiteral("M001"), "Artist"), QStringLiteral("The Who"));

    // Append: rows not in the file stay; known carts are updated, their Misc kept.
    music->Insert();
    music->FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("X999"));
    music->Post();
    // Taken before the append, so the check below proves the update left Misc as it was.
    const QString miscBefore = Field(QStringLiteral("M001"), "Misc");
    WriteFile(QStringLiteral("update.dat"), CccLine("M001", "The Who", "Live At Leeds (Deluxe)"));
    TffMusicImportClass a;
    // Type 1 reads the same line layout. The last flag true keeps rows the file does not name.
    ASSERT_TRUE(a.fImportMusicFile(PathOf(QStringLiteral("update.dat")), 1, false, true, music.get()));
    // Three rows remain: M001 updated, M002 and X999, which are not in the file, left untouched.
    EXPECT_EQ(music->RecordCount(), 3);
    EXPECT_EQ(Title(QStringLiteral("M001")), QStringLiteral("Live At Leeds (Deluxe)"));
    EXPECT_EQ(Field(QStringLiteral("M001"), "Misc"), miscBefore);
    EXPECT_NE(Title(QStringLiteral("X999")), QStringLiteral("<none>"));

    // Replace with a duplicate cart: the second insert fails and is reported.
    WriteFile(QStringLiteral("dup.dat"), CccLine("D001", "A", "First") + CccLine("d001", "B", "Second"));
    TffMusicImportClass r;
    ASSERT_TRUE(r.fImportMusicFile(PathOf(QStringLiteral("dup.dat")), 0, false, false, music.get()));
    // The replace removed the three earlier rows, and only the first D001 went in.
    EXPECT_EQ(music->RecordCount(), 1);
    EXPECT_EQ(Title(QStringLiteral("D001")), QStringLiteral("First"));
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_TRUE(std::any_of(r.Messages.begin(), r.Messages.end(), [](const QString& m) {
        return m.contains(QStringLiteral("Record insert failed.  CartNo: D001 Reason: ")) && m.endsWith(QStringLiteral("[pImportGenericCCC]"));
    }));

    TffMusicImportClass missing;
    EXPECT_FALSE(missing.fImportMusicFile(PathOf(QStringLiteral("nope.dat")), 0, false, true, music.get()));
    // Type 7 is refused even though the file exists and could be read.
    EXPECT_FALSE(missing.fImportMusicFile(PathOf(QStringLiteral("dup.dat")), 7, false, true, music.get()));
}

// A replacing import that cannot finish leaves the table as it was, whether it runs unattended
// or for the operator.
TEST_F(MusicImportTest, FailedReplaceKeepsTheSongs)
{
    // Two rows that every failed replace below must leave in place.
    for (const char* cart : {"K001", "K002"}) {
        music->Insert();
        music->FieldByName(QStringLiteral("CartNo")).SetAsString(QString::fromLatin1(cart));
        music->FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Kept"));
        music->Post();
    }
    WriteFile(QStringLiteral("bad.cmr"), Version1({{{"N001", "New", "Song"}}}, "Something Else"));
    WriteFile(QStringLiteral("good.dat"), CccLine("N001", "New", "Song"));
    struct TCase
    {
        const char* what;
        const char* file;
        int type;
    };
    // Each case fails for another reason: a wrong header ident, an import type that is refused,
    // and a missing file for the line and record readers.
    const TCase cases[] = {
        {"bad version-1 header", "bad.cmr", 3},
        {"import type 4", "good.dat", 4},
        {"missing file", "missing.dat", 0},
        {"missing POWERGOLD file", "missing.dat", 2},
    };
    for (const TCase& c : cases) {
        const QString file = PathOf(QString::fromLatin1(c.file));
        TffMusicImportClass unattended;
        // The first path replaces without asking, because the last flag is false.
        EXPECT_FALSE(unattended.fImportMusicFile(file, c.type, false, false, music.get())) << c.what;
        EXPECT_EQ(music->RecordCount(), 2) << c.what;
        EXPECT_EQ(Title(QStringLiteral("K002")), QStringLiteral("Kept")) << c.what;

        op.QueueAnswer(TModalResult::mrNo); // replace
        // Built with the operator, so the append question goes to op, and the queued No chooses to
        // replace.
        TffMusicImportClass asked(&op);
        EXPECT_FALSE(asked.fImportMusicAsk(file, c.type, music.get())) << c.what;
        EXPECT_EQ(music->RecordCount(), 2) << c.what;
        EXPECT_EQ(Title(QStringLiteral("K001")), QStringLiteral("Kept")) << c.what;
    }

    // A file that holds no songs (a scheduler's export caught while it is being rewritten, the
    // wrong music system chosen) must not replace the songs with nothing.
    WriteFile(QStringLiteral("blank.dat"), QByteArray());
    WriteFile(QStringLiteral("notes.dat"), QByteArray("no songs in here\r\njust text\r\n"));
    // An empty file and a file with only text lines both make the replace fail with a counted
    // error, and the two rows stay.
    for (const char* blank : {"blank.dat", "notes.dat"}) {
        TffMusicImportClass unattended;
        EXPECT_FALSE(
            unattended.fImportMusicFile(PathOf(QString::fromLatin1(blank)), 0, false, false, music.get()))
            << blank;
        EXPECT_EQ(music->RecordCount(), 2) << blank;
        EXPECT_GT(unattended.ErrorCount, 0) << blank;
    }

    // A good file replaces the songs in the same single step.
    TffMusicImportClass good;
    ASSERT_TRUE(good.fImportMusicFile(PathOf(QStringLiteral("good.dat")), 0, false, false, music.get()));
    // The good file replaced the two kept rows with its one song.
    EXPECT_EQ(music->RecordCount(), 1);
    EXPECT_EQ(Title(QStringLiteral("N001")), QStringLiteral("Song"));
    // No transaction is left open once the replace has finished.
    EXPECT_FALSE(music->Database().InTransaction());
}

TEST_F(MusicImportTest, PowerGoldSongFile)
{
    // The second record has flag 5, so it is read but not stored. The cart "P00123" is cut to
    // "P001".
    QByteArray song = PowerGoldRecord(0, "Title A", "Artist A", "P00123") + PowerGoldRecord(5, "Skipped", "X", "S001")
                      + PowerGoldRecord(0, "Title B", "Artist B", "P002");
    // A record with empty title and artist and a damaged cart length byte. It must still be read
    // without a crash.
    QByteArray broken = PowerGoldRecord(0, "", "", "P003");
    broken[1023 - 0] = 'z';
    broken[168] = static_cast<char>(250); // points past the record's end
    // The 10 extra bytes are less than one record, so they are not counted.
    song += broken + QByteArray(10, '\0');
    WriteFile(QStringLiteral("SONG.DAT"), song);
    TffMusicImportClass e;
    ASSERT_TRUE(e.fImportMusicFile(PathOf(QStringLiteral("SONG.DAT")), 2, false, false, music.get()));
    // Four full 1024-byte records are counted, the skipped one among them.
    EXPECT_TRUE(Messages(e, QStringLiteral("4 records processed. [pImportPOWERGOLD]")));
    EXPECT_EQ(Title(QStringLiteral("P001")), QStringLiteral("Title A"));
    EXPECT_EQ(Title(QStringLiteral("P002")), QStringLiteral("Title B"));
    EXPECT_EQ(Title(QStringLiteral("S001")), QStringLiteral("<none>"));
    // Three rows: P001, P002 and the damaged fourth record. The flagged S001 is not among them.
    EXPECT_EQ(music->RecordCount(), 3);

    TffMusicImportClass gone;
    EXPECT_FALSE(gone.fImportMusicFile(PathOf(QStringLiteral("NONE.DAT")), 2, false, true, music.get()));
    // A missing file counts one error, and its message names the path.
    EXPECT_EQ(gone.ErrorCount, 1);
    EXPECT_TRUE(Messages(gone, QStringLiteral(". Error: ") + PathOf(QStringLiteral("NONE.DAT")) + QStringLiteral(" does not exist.")));
}

// A length byte that claims more than its field holds reads the field only: not its zero
// padding, not the length byte and text of the next field.
TEST_F(MusicImportTest, PowerGoldLengthBytesAreClampedToTheirFields)
{
    struct TCase
    {
        const char* cart;
        // The length byte at 4 is the title's, and the one at 45 is the artist's.
        int at;           // the length byte to damage
        unsigned char length;
        const char* title; // as stored
        const char* artist;
    };
    const QByteArray title40(40, 'T');
    const QByteArray artist122(122, 'A');
    // The title field holds at most 40 bytes and the artist field at most 122. A length of 60 or
    // 255 on "Short Title" must still give "Short Title", because the zero padding is dropped.
    // G004 and G005 fill their fields exactly and claim one byte more, which must not take in the
    // next length byte.
    const TCase cases[] = {
        {"G001", 4, 60, "Short Title", "The Artist"},
        {"G002", 4, 255, "Short Title", "The Artist"},
        {"G003", 45, 200, "Short Title", "The Artist"},
        {"G004", 4, 41, title40.constData(), "The Artist"},
        {"G005", 45, 123, "Short Title", artist122.constData()},
    };
    QByteArray song;
    for (const TCase& c : cases) {
        QByteArray r = PowerGoldRecord(0, c.title, c.artist, c.cart);
        r[c.at] = static_cast<char>(c.length);
        song += r;
    }
    // A cart whose length byte claims more than it holds: the zero bytes are not part of it.
    QByteArray shortCart = PowerGoldRecord(0, "Two", "Cart", "G6");
    // Claims 9 bytes for the two-byte cart "G6". The row must still be found under "G6".
    shortCart[168] = 9;
    song += shortCart;
    WriteFile(QStringLiteral("SONG.DAT"), song);
    TffMusicImportClass e;
    ASSERT_TRUE(e.fImportMusicFile(PathOf(QStringLiteral("SONG.DAT")), 2, false, false, music.get()));
    // Oversized length bytes are not counted as errors.
    EXPECT_EQ(e.ErrorCount, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cart);
        const QString cart = QString::fromLatin1(c.cart);
        // The table's own width (70) still cuts what the file's field holds.
        EXPECT_EQ(Title(cart), QString::fromLatin1(c.title).left(70));
        EXPECT_EQ(Field(cart, "Artist"), QString::fromLatin1(c.artist).left(70));
    }
    EXPECT_EQ(Title(QStringLiteral("G6")), QStringLiteral("Two"));
}

TEST_F(MusicImportTest, AskingCasingAndEmptying)
{
    WriteFile(QStringLiteral("export.dat"), CccLine("C001", "the who", "live at leeds (remastered)") + CccLine("C002", "ac/dc", "caf\xe9 song"));
    TffMusicImportClass first(&op);
    // An empty table has nothing to append to, so no question is asked.
    ASSERT_TRUE(first.fImportMusicAsk(PathOf(QStringLiteral("export.dat")), 0, music.get())); // empty table: no question
    EXPECT_TRUE(op.Asked().empty());

    TffMusicImportClass cancelled(&op);
    // Cancel at the append question stops the import before anything is logged or changed.
    op.QueueAnswer(TModalResult::mrCancel);
    EXPECT_FALSE(cancelled.fImportMusicAsk(PathOf(QStringLiteral("export.dat")), 0, music.get()));
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Do yu want to append the imported data?"));
    EXPECT_TRUE(cancelled.Messages.isEmpty());
    // Still only the two rows from the first import.
    EXPECT_EQ(music->RecordCount(), 2);

    TffMusicImportClass casing;
    // Mode 0 capitalizes the first letter of each word and lower-cases the rest, even after a
    // slash: "ac/dc" becomes "Ac/Dc".
    casing.pCapitalizeMusic(0, music.get(), false);
    EXPECT_EQ(Title(QStringLiteral("C001")), QStringLiteral("Live At Leeds (Remastered)"));
    EXPECT_EQ(Field(QStringLiteral("C002"), "Artist"), QStringLiteral("Ac/Dc"));
    EXPECT_TRUE(Messages(casing, QStringLiteral("Music Proper-Cased. 2 records processed. [pCapitalizeMusic]")));
    // Mode 1 upper-cases everything. The file's byte 0xE9 comes out as É, so the text was read as
    // Latin-1.
    casing.pCapitalizeMusic(1, music.get(), false);
    EXPECT_EQ(Title(QStringLiteral("C002")), QStringLiteral("CAF\u00c9 SONG"));
    EXPECT_EQ(casing.ErrorCount, 0);

    TffMusicImportClass empty;
    // The first call deletes both rows and reports how many it will process.
    EXPECT_TRUE(empty.fEmptyMusicTable(music.get(), true, false));
    EXPECT_EQ(music->RecordCount(), 0);
    EXPECT_TRUE(Messages(empty, QStringLiteral("Deleting music. 2 records to process.")));
    // On an already empty table the call still succeeds and reports that it skipped the work.
    EXPECT_TRUE(empty.fEmptyMusicTable(music.get(), true, false));
    EXPECT_TRUE(Messages(empty, QStringLiteral("Table MUSIC has no records, empty table process skipped.")));
    TffMusicImportClass none;
    // No table to import into counts one error and fails.
    EXPECT_FALSE(none.fImportMusicFile(PathOf(QStringLiteral("export.dat")), 0, false, true, nullptr));
    EXPECT_EQ(none.ErrorCount, 1);
    // The progress step grows with the record count: 100 gives 10, 101 gives 25, 1000 gives 50 and
    // 1001 gives 100.
    EXPECT_EQ(TffMusicImportClass::ProgressStep(100), 10);
    EXPECT_EQ(TffMusicImportClass::ProgressStep(101), 25);
    EXPECT_EQ(TffMusicImportClass::ProgressStep(1000), 50);
    EXPECT_EQ(TffMusicImportClass::ProgressStep(1001), 100);
}

// Arbitrary bytes through every reader: never a crash, never a read past the data.
TEST_F(MusicImportTest, FuzzedFilesForEveryReader)
{
    // A fixed seed makes every run feed the readers the same bytes.
    QRandomGenerator rng(77);
    for (int run = 0; run < 60; ++run) {
        QByteArray junk(static_cast<int>(rng.bounded(1, 5000)), '\0');
        for (char& c : junk)
            c = static_cast<char>(rng.bounded(256));
        // Every third file gets a valid version-1 header, so the type 3 reader goes past its
        // header check into the records. The memcpy copies 26 bytes, the ident's NUL included.
        if (run % 3 == 0 && junk.size() > 260) {
            const qint32 one = 1;
            std::memcpy(junk.data(), &one, 4);
            std::memcpy(junk.data() + 4, "Music Data File Version 1\0", 26);
        }
        // On runs 1, 4 and so on, the first 4 bytes are set to zero, so the record reader sees a
        // zero flag and reads the first record.
        if (run % 3 == 1 && junk.size() > 8)
            std::memset(junk.data(), 0, 4);
        WriteFile(QStringLiteral("fuzz.bin"), junk);
        for (const int type : {0, 2, 3}) {
            TffMusicImportClass e;
            // The result is ignored: the test passes as long as no reader crashes or reads past
            // the data.
            e.fImportMusicFile(PathOf(QStringLiteral("fuzz.bin")), type, false, true, music.get());
        }
    }
    SUCCEED();
}

} // namespace
