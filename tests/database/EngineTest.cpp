/*
 * Exercises the table engine from end to end: data dictionaries and their serialized form,
 * creating, renaming, replacing and deleting tables, record navigation and editing through
 * TffTable handles, transactions, background restructure and pack tasks, clear errors for bad
 * files, locks and missing tables, and the server event log. The fixture tests start from the
 * fixture's database `db`, which holds the four schema tables. Several tests also open the same
 * file through the SQLite C API. This checks that rows on disk are plain SQLite rows, and that
 * changes or locks from another connection are seen or reported. Handles follow Open, then
 * Insert/Append or Edit, then field writes, then Post or Cancel; a Post that throws leaves the
 * handle in its edit state, so Cancel must follow.
 */
#include "DatabaseFixture.h"
#include "ffTable.h"
#include "ffTask.h"
#include "TestWait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

TEST(DictionaryTest, SerializationRoundTripIsCanonical)
{
    // Each wanted dictionary must validate and survive a serialize/deserialize round trip with
    // identical bytes. Later tests rely on this when they compare serialized forms to decide
    // whether a table on disk matches.
    for (const auto& check : ZentorSchema::TableChecks()) {
        const TffDataDictionary& d = check.Wanted;
        EXPECT_EQ(d.Validate(), QString()) << check.Table.toStdString();
        const QByteArray bytes = d.Serialize();
        TffDataDictionary back;
        ASSERT_TRUE(back.Deserialize(bytes));
        EXPECT_EQ(back, d);
        EXPECT_EQ(back.Serialize(), bytes);
    }
    // Only one field's Units changes here, yet the bytes must differ, so field sizes are part of
    // the serialized form.
    TffDataDictionary changed = ZentorSchema::MusicDictionary();
    changed.Fields[1].Units = 80;
    EXPECT_NE(changed.Serialize(), ZentorSchema::MusicDictionary().Serialize());

    // A rejected Deserialize, whether from malformed JSON or from a field list the dictionary
    // refuses, must leave the target exactly as it was. The malformed case must also fill the
    // error text.
    TffDataDictionary untouched = ZentorSchema::MusicDictionary();
    QString error;
    EXPECT_FALSE(untouched.Deserialize("{not json", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(untouched.Deserialize(R"({"fields":[{"name":"a","type":"fftFloat"}]})", &error));
    EXPECT_EQ(untouched, ZentorSchema::MusicDictionary());

    // Index lookup ignores case, so "cartidx" finds index 1. An unknown name gives -1, and the
    // empty name maps to 0.
    EXPECT_EQ(untouched.IndexNumber(QString()), 0);
    EXPECT_EQ(untouched.IndexNumber(QStringLiteral("cartidx")), 1);
    EXPECT_EQ(untouched.IndexNumber(QStringLiteral("ArtistIdx")), 3);
    EXPECT_EQ(untouched.IndexNumber(QStringLiteral("Nope")), -1);

    TffDataDictionary bad;
    // The field name holds a quote and SQL text, and Validate must return a non-empty error for
    // it.
    bad.AddField(QStringLiteral("x\"; DROP TABLE MUSIC; --"), QString(), TffFieldType::fftInt32, 0);
    EXPECT_FALSE(bad.Validate().isEmpty());
}

// Uses TDatabaseTest unchanged; `db` is its open database.
class EngineTest : public TDatabaseTest
{
};

TEST_F(EngineTest, TablesAreCreatedReadBackRenamedAndDeleted)
{
    // The fresh database holds exactly these four tables in this order, and TableExists ignores
    // case ("sysdata").
    EXPECT_EQ(db.TableNames(), (QStringList{QStringLiteral("CARTCAT"), QStringLiteral("MESSAGES"), QStringLiteral("MUSIC"),
                                            QStringLiteral("SysData")}));
    EXPECT_TRUE(db.TableExists(QStringLiteral("sysdata")));
    EXPECT_EQ(db.GetDictionary(QStringLiteral("SysData")), ZentorSchema::SysDataDictionary());
    // The auto-increment seed starts at 0 and is kept per table, so the 41 set here must follow
    // the table through RenameTable.
    EXPECT_EQ(db.AutoIncSeed(QStringLiteral("MUSIC")), 0);
    db.SetAutoIncSeed(QStringLiteral("MUSIC"), 41);
    EXPECT_EQ(db.AutoIncSeed(QStringLiteral("MUSIC")), 41);

    db.RenameTable(QStringLiteral("MUSIC"), QStringLiteral("OldMUSIC"));
    EXPECT_FALSE(db.TableExists(QStringLiteral("MUSIC")));
    EXPECT_EQ(db.GetDictionary(QStringLiteral("OldMUSIC")), ZentorSchema::MusicDictionary());
    EXPECT_EQ(db.AutoIncSeed(QStringLiteral("OldMUSIC")), 41);
    // The unique index went with it.
    TffTable old(db, QStringLiteral("OldMUSIC"), QStringLiteral("CartIdx"));
    old.Open();
    old.Insert();
    old.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("A001"));
    old.Post();
    old.Insert();
    old.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("a001"));
    // A001 and a001 differ only in case, so the unique CartIdx that moved with the rename rejects
    // the second Post. Cancel then drops the pending row.
    EXPECT_THROW(old.Post(), TffError);
    old.Cancel();
    old.Close();

    // MUSIC is created again before the backup is deleted. Deleting an absent table and asking for
    // the dictionary of an unknown table must both throw.
    db.CreateTable(QStringLiteral("MUSIC"), ZentorSchema::MusicDictionary());
    db.DeleteTable(QStringLiteral("OldMUSIC"));
    EXPECT_FALSE(db.TableExists(QStringLiteral("OldMUSIC")));
    EXPECT_THROW(db.DeleteTable(QStringLiteral("OldMUSIC")), TffError);
    EXPECT_THROW(db.GetDictionary(QStringLiteral("Nope")), TffError);

    // Creating a table of an existing name replaces it.
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    music.Open();
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
    music.Post();
    music.Close();
    // The handle is closed before the table is replaced, and reopening it must find the new, empty
    // MUSIC.
    db.CreateTable(QStringLiteral("MUSIC"), ZentorSchema::MusicDictionary());
    music.Open();
    EXPECT_EQ(music.RecordCount(), 0);
}

TEST_F(EngineTest, CartKeysAreCutAndMatchWithoutCase)
{
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    music.Open();
    // An open, empty table is at Bof and Eof at the same time.
    EXPECT_TRUE(music.Eof());
    EXPECT_TRUE(music.Bof());
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("Z1Z9-extra"));
    music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Title"));
    music.Post();
    // The CartNo written was "Z1Z9-extra", but only the first four characters are stored, as the
    // read after Post shows.
    EXPECT_EQ(music.FieldByName(QStringLiteral("CartNo")).AsString(), QStringLiteral("Z1Z9"));

    // FindKey ignores case, so "z1z9" finds the row stored as "Z1Z9".
    ASSERT_TRUE(music.FindKey({QStringLiteral("z1z9")}));
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("Title"));
    EXPECT_TRUE(music.FindKey({QStringLiteral("Z1Z9whatever")})); // cut to 4 before the search
    EXPECT_FALSE(music.FindKey({QStringLiteral("Z1Z8")}));

    // "z1z9" collides with "Z1Z9" under the case-blind unique index. Post throws a message
    // containing "Key violation" and leaves the handle in dsInsert, so Cancel is needed and the
    // count stays at 1.
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("z1z9"));
    try {
        music.Post();
        FAIL() << "two cart numbers differing in case must collide";
    } catch (const TffError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Key violation"))) << e.Text().toStdString();
    }
    EXPECT_EQ(music.State(), TDataSetState::dsInsert);
    music.Cancel();
    EXPECT_EQ(music.RecordCount(), 1);

    // The raw file holds plain SQLite rows any tool can read.
    sqlite3* raw = nullptr;
    // A second, independent SQLite connection reads the row without the engine. Column 0 must hold
    // the cut key, and Artist, which was never set, must be NULL.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DbFile()).constData(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT CartNo, Title, Artist FROM MUSIC", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Z1Z9");
    EXPECT_EQ(sqlite3_column_type(st, 2), SQLITE_NULL); // empty is NULL
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(EngineTest, NavigationEditingHooksAndOrder)
{
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("TitleIdx"));
    music.Open();
    int newRows = 0;
    int posts = 0;
    // OnNewRecord fires once for each Append, before the caller writes fields, so every row gets
    // Misc = "new". BeforePost fires once for each Post.
    music.OnNewRecord = [&](TffTable& t) {
        ++newRows;
        t.FieldByName(QStringLiteral("Misc")).SetAsString(QStringLiteral("new"));
    };
    music.BeforePost = [&](TffTable&) { ++posts; };
    // Rows are appended out of title order, so the walk below shows TitleIdx order and not
    // insertion order.
    const std::pair<const char*, const char*> rows[] = {{"C003", "beta"}, {"C001", "Alpha"}, {"C002", "gamma"}};
    for (const auto& [cart, title] : rows) {
        music.Append();
        music.FieldByName(QStringLiteral("CartNo")).SetAsString(QString::fromLatin1(cart));
        music.FieldByName(QStringLiteral("Title")).SetAsString(QString::fromLatin1(title));
        music.Post();
    }
    EXPECT_EQ(newRows, 3);
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(music.RecordCount(), 3);

    QStringList titles;
    for (music.First(); !music.Eof(); music.Next())
        titles.append(music.FieldByName(QStringLiteral("Title")).AsString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    music.Last();
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("gamma"));
    music.Prior();
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("beta"));
    EXPECT_EQ(music.FieldByName(QStringLiteral("Misc")).AsString(), QStringLiteral("new"));

    // Edit moves the row in the order; Cancel leaves it as it was.
    music.Edit();
    music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("zeta"));
    music.Cancel();
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("beta"));
    music.Edit();
    music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("zeta"));
    // After Post, "zeta" sorts after "gamma", and the handle stays on the edited row, so a single
    // Next reaches Eof.
    music.Post();
    music.Next();
    EXPECT_TRUE(music.Eof()); // zeta is last now

    // Delete makes the following row current.
    music.First();
    int deletes = 0;
    music.BeforeDelete = [&](TffTable&) { ++deletes; };
    // The order is now Alpha, gamma, zeta. Deleting Alpha fires BeforeDelete once and makes gamma
    // current, which leaves 2 rows.
    music.Delete();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("gamma"));
    EXPECT_EQ(music.RecordCount(), 2);

    // Order by a field list, then back to the index.
    music.SetOrderByFields({QStringLiteral("CartNo")});
    music.First();
    EXPECT_EQ(music.FieldByName(QStringLiteral("CartNo")).AsString(), QStringLiteral("C002"));
    // The index is switched to CartIdx and the field list is cleared, so the index order applies
    // again and Last is C003.
    music.SetIndexName(QStringLiteral("CartIdx"));
    music.SetOrderByFields({});
    music.Last();
    EXPECT_EQ(music.FieldByName(QStringLiteral("CartNo")).AsString(), QStringLiteral("C003"));

    // An unknown field name throws. Writing a field while the handle is only browsing, with no
    // Insert or Edit, throws too.
    EXPECT_THROW(music.FieldByName(QStringLiteral("NoSuchField")), TffError);
    EXPECT_THROW(music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("x")), TffError);
}

TEST_F(EngineTest, HandlesSeeEachOthersAndOtherProgramsChanges)
{
    // Two handles on one table: a row posted through `a` must be visible to `b` at its next First,
    // without reopening `b`.
    TffTable a(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    TffTable b(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    a.Open();
    b.Open();
    EXPECT_EQ(b.RecordCount(), 0);
    a.Insert();
    a.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("A001"));
    a.Post();
    b.First();
    EXPECT_EQ(b.FieldByName(QStringLiteral("CartNo")).AsString(), QStringLiteral("A001"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DbFile()).constData(), &other), SQLITE_OK);
    // A separate connection inserts A000, which sorts before A001 in CartIdx, so b.First() lands
    // on the foreign row and the count becomes 2.
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO MUSIC (CartNo, Title) VALUES ('A000', 'From elsewhere')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    b.First();
    EXPECT_EQ(b.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("From elsewhere"));
    EXPECT_EQ(b.RecordCount(), 2);
}

TEST_F(EngineTest, TransactionsCommitOrRollBack)
{
    TffTable cats(db, QStringLiteral("CARTCAT"), QStringLiteral("CatIdx"));
    cats.Open();
    // Rollback must drop the row posted inside the transaction, and the open handle must see a
    // count of 0 again. A nested StartTransaction throws.
    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    cats.Insert();
    cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("Jingles"));
    cats.Post();
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(cats.RecordCount(), 0);
    db.StartTransaction();
    EXPECT_THROW(db.StartTransaction(), TffError);
    cats.Insert();
    cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("Jingles"));
    cats.Post();
    db.Commit();
    EXPECT_EQ(cats.RecordCount(), 1);
}

TEST_F(EngineTest, RestructureAddsAFieldKeepingEveryRowAndReportsProgress)
{
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    music.Open();
    db.StartTransaction();
    // All 2500 inserts run inside one transaction. CartNo is zero-padded to four digits, for
    // example i = 42 gives "0042", which fits the four-character key.
    for (int i = 0; i < 2500; ++i) {
        music.Insert();
        music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Title %1").arg(i));
        music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("Artist %1").arg(i));
        music.Post();
    }
    db.Commit();
    music.Close();

    // Title becomes 100 units wide and a Year field is appended. The mapping pairs each kept field
    // by name, and Year has no source.
    TffDataDictionary wanted = ZentorSchema::MusicDictionary();
    wanted.Fields[1].Units = 100;
    wanted.AddField(QStringLiteral("Year"), QStringLiteral("Release year"), TffFieldType::fftInt32, 0);
    // RestructureTable returns a task that runs in the background. The loop polls Status until
    // Finished, and RecsRead may never exceed RecsTotal while it runs.
    auto task = db.RestructureTable(QStringLiteral("MUSIC"), wanted,
                                    {QStringLiteral("CartNo=CartNo"), QStringLiteral("Title=Title"),
                                     QStringLiteral("Artist=Artist"), QStringLiteral("Misc=Misc")});
    int polls = 0;
    while (!task->Status().Finished) {
        ++polls;
        const TffTaskStatus s = task->Status();
        EXPECT_LE(s.RecsRead, s.RecsTotal);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const TffTaskStatus done = task->Status();
    EXPECT_EQ(done.Error, QString());
    EXPECT_EQ(done.RecsTotal, 2500);
    EXPECT_EQ(done.RecsRead, 2500);
    EXPECT_EQ(done.PercentDone, 100);

    EXPECT_EQ(db.GetDictionary(QStringLiteral("MUSIC")), wanted);
    music.Open();
    EXPECT_EQ(music.RecordCount(), 2500);
    ASSERT_TRUE(music.FindKey({QStringLiteral("1234")}));
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("Title 1234"));
    EXPECT_EQ(music.FieldByName(QStringLiteral("Artist")).AsString(), QStringLiteral("Artist 1234"));
    // Year had no source in the mapping, so every copied row has it as NULL.
    EXPECT_TRUE(music.FieldByName(QStringLiteral("Year")).IsNull());
    music.Close();

    // Packing keeps the rows; a restructure that cannot complete leaves the table as it was.
    EXPECT_EQ(db.PackTable(QStringLiteral("MUSIC"))->Wait().Error, QString());
    TffDataDictionary narrow = wanted;
    narrow.Fields[0].Units = 1; // every cart number becomes one digit: the unique index fails
    // The empty mapping list still yields a task that finishes with an error. The dictionary stays
    // `wanted` and all 2500 rows remain findable.
    const TffTaskStatus failed = db.RestructureTable(QStringLiteral("MUSIC"), narrow, {})->Wait();
    EXPECT_TRUE(failed.Finished);
    EXPECT_FALSE(failed.Error.isEmpty());
    EXPECT_EQ(db.GetDictionary(QStringLiteral("MUSIC")), wanted);
    music.Open();
    EXPECT_EQ(music.RecordCount(), 2500);
    EXPECT_TRUE(music.FindKey({QStringLiteral("0042")}));
}

class BadDatabaseTest : public TTempHomeTest
{
};

TEST_F(BadDatabaseTest, NotADatabaseLockedOrMissingTableGiveClearErrors)
{
    // 200 copies of a text line make a file that is not a SQLite database.
    const QByteArray junk = QByteArray("This is not a database, it is a text file.\n").repeated(200);
    WriteFile(QStringLiteral("Zentor.db"), junk);
    TffDatabase db;
    try {
        // OpenFile must throw with a Step starting "Open database" and a Message containing "not a
        // database". It must not rewrite the file, and it must leave `db` disconnected.
        db.OpenFile(PathOf(QStringLiteral("Zentor.db")));
        FAIL() << "opened a text file";
    } catch (const TffError& e) {
        EXPECT_TRUE(e.Step().startsWith(QStringLiteral("Open database"))) << e.Text().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not a database"))) << e.Text().toStdString();
    }
    EXPECT_EQ(ReadFile(QStringLiteral("Zentor.db")), junk);
    EXPECT_FALSE(db.Connected());

    // Locked by another program for longer than the handle waits.
    db.LockWaitMs = 200;
    db.OpenFile(PathOf(QStringLiteral("Good.db")));
    db.CreateTable(QStringLiteral("MUSIC"), ZentorSchema::MusicDictionary());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(PathOf(QStringLiteral("Good.db"))).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    music.TimeoutMs = 200;
    music.Open();
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("L001"));
    try {
        music.Post();
        FAIL() << "wrote through another program's lock";
    } catch (const TffError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Lock not obtained"))) << e.Text().toStdString();
    }
    music.Cancel();
    // The other connection's lock is released before the file is used again.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Good.db only has MUSIC, so opening CARTCAT throws with the table name in the message and
    // leaves the handle inactive.
    TffTable missing(db, QStringLiteral("CARTCAT"), QStringLiteral("CatIdx"));
    try {
        missing.Open();
        FAIL() << "opened a missing table";
    } catch (const TffError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CARTCAT"))) << e.Text().toStdString();
    }
    EXPECT_FALSE(missing.Active());
}

} // namespace

#include "ffServerEngine.h"

namespace {

class EventLogTest : public TTempHomeTest
{
};

TEST_F(EventLogTest, LinesAreWrittenWhileOnAndTheFileIsCutAtItsCap)
{
    TffEventLog log;
    log.FileName = PathOf(QStringLiteral("nvServerEvents.log"));
    // While Enabled is false, WriteString returns false and writes nothing; lines[0] later
    // confirms that "off" never reached the file.
    EXPECT_FALSE(log.WriteString(QStringLiteral("off")));
    log.Enabled = true;
    TffServerEngine engine(&log);
    engine.Startup();
    EXPECT_TRUE(engine.Active());
    EXPECT_TRUE(log.WriteString(QStringLiteral("==== Datamodule Start ====")));
    engine.Shutdown();
    EXPECT_EQ(engine.State(), TffServerEngine::TState::Stopped);
    const QList<QByteArray> lines = ReadFile(QStringLiteral("nvServerEvents.log")).split('\n');
    // Startup and Shutdown write their own lines around the test line. Each line is a prefix, a
    // space, the text and CR LF, so splitting on LF gives three lines plus an empty tail.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].endsWith(" ==== Datamodule Start ====\r"));
    EXPECT_FALSE(lines[0].contains("off"));

    // The prefilled file is 22000 lines of 101 bytes, which is 2,222,000 bytes and over the 2 MiB
    // (2,097,152) cap. The next write therefore cuts it on a line boundary to about 1 MiB and then
    // appends the new line.
    log.MaxSizeBytes = 2 * 1024 * 1024;
    WriteFile(QStringLiteral("nvServerEvents.log"), QByteArray(99, 'a').append("\r\n").repeated(22000));
    EXPECT_TRUE(log.WriteString(QStringLiteral("after the cut")));
    const QByteArray text = ReadFile(QStringLiteral("nvServerEvents.log"));
    EXPECT_LE(text.size(), 1024 * 1024 + 200);
    EXPECT_TRUE(text.startsWith(QByteArray(99, 'a') + "\r\n")); // whole lines kept
    EXPECT_TRUE(text.endsWith(" after the cut\r\n"));
}

} // namespace
