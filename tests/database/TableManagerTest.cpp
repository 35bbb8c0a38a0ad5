/*
 * Tests the table update machinery. It checks how dictionary comparison results combine and which
 * field type conversions are allowed. It checks TffTableCheck, which compares a table on disk with
 * its wanted dictionary and then packs it, restructures it or refuses it. It also checks the
 * TdmData data module, which opens the database, creates or updates the table set under a stored
 * version number and logs to the event file. In these cases UpdateTable returns 0 for success, 1
 * when the backup name is taken, 4 when the table can't be updated and 5 when the copy throws. An
 * update renames the table to its backup name, copies the rows into a new table and keeps the
 * backup.
 */
#include "AsgFFCG1.h"
#include "DatabaseFixture.h"
#include "TableChecks.h"
#include "dmDB.h"
#include "ffTable.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(ComparisonTest, CombinationTableAndConversions)
{
    // cmpUnknown yields the other value, and cmpIdentical with cmpEqual gives cmpEqual in either
    // order. A subset combined with a superset, or with data loss, gives cmpDifferent, and
    // cmpFirstItemMissing outranks cmpIdentical.
    EXPECT_EQ(CombineComparison(cmpUnknown, cmpSubSet), cmpSubSet);
    EXPECT_EQ(CombineComparison(cmpSubSet, cmpSuperSet), cmpDifferent);
    EXPECT_EQ(CombineComparison(cmpIdentical, cmpEqual), cmpEqual);
    EXPECT_EQ(CombineComparison(cmpEqual, cmpIdentical), cmpEqual);
    EXPECT_EQ(CombineComparison(cmpSubSet, cmpCompatible), cmpCompatibleSubSet);
    EXPECT_EQ(CombineComparison(cmpCompatibleDataLoss, cmpSubSet), cmpDifferent);
    EXPECT_EQ(CombineComparison(cmpFirstItemMissing, cmpIdentical), cmpFirstItemMissing);
    // Widening conversions such as boolean to text and date to date-time are allowed. Text to
    // integer and integer to boolean are not.
    EXPECT_TRUE(ConversionAllowed(TffFieldType::fftBoolean, TffFieldType::fftShortString));
    EXPECT_TRUE(ConversionAllowed(TffFieldType::fftStDate, TffFieldType::fftDateTime));
    EXPECT_FALSE(ConversionAllowed(TffFieldType::fftShortString, TffFieldType::fftInt32));
    EXPECT_FALSE(ConversionAllowed(TffFieldType::fftInt32, TffFieldType::fftBoolean));
    EXPECT_EQ(ComparisonName(cmpCompatibleDataLoss), QStringLiteral("cmpCompatibleDataLoss"));
}

class TableManagerTest : public TDatabaseTest
{
protected:
    // An older MUSIC table with three songs.
    void OldMusic(const TffDataDictionary& dictionary)
    {
        // CreateTable replaces any existing MUSIC, so every call starts from exactly M001 to M003.
        // All three share one Title, which is what lets a unique Title index fail later.
        db.CreateTable(QStringLiteral("MUSIC"), dictionary);
        TffTable t(db, QStringLiteral("MUSIC"));
        t.Open();
        for (int i = 1; i <= 3; ++i) {
            t.Insert();
            t.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M00%1").arg(i));
            t.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Same title"));
            t.Post();
        }
    }

    // UpdateTable returns the integer result code that the tests compare.
    int Run(TffTableCheck& check) { return check.UpdateTable(&db); }
    QString Doc(const TffTableCheck& check) const { return check.UpdateDocumentation().join(u'\n'); }
    int MusicRows()
    {
        TffTable t(db, QStringLiteral("MUSIC"));
        t.Open();
        return t.RecordCount();
    }

    // Relies on the MUSIC check being the third entry of TableChecks.
    ZentorSchema::TTableCheck Music() const { return ZentorSchema::TableChecks()[2]; }
};

TEST_F(TableManagerTest, EqualDictionariesOnlyPack)
{
    OldMusic(ZentorSchema::MusicDictionary());
    // A seed of 17 must survive the pack, and the report must log it.
    db.SetAutoIncSeed(QStringLiteral("MUSIC"), 17);
    TffTableCheck check(Music());
    EXPECT_EQ(Run(check), 0);
    const QString doc = Doc(check);
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Table has the wanted structure.")));
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Attempt to pack a table.")));
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: 100% done.")));
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Value of autoinc seed on stop: 17")));
    EXPECT_FALSE(doc.contains(QStringLiteral("rename")));
    EXPECT_EQ(MusicRows(), 3);
    EXPECT_EQ(db.AutoIncSeed(QStringLiteral("MUSIC")), 17);
    // The first report line is a prefix, then a space, then "INFO: Start of table update."
    EXPECT_TRUE(check.UpdateDocumentation().front().endsWith(QStringLiteral(" INFO: Start of table update.")));
}

TEST_F(TableManagerTest, AppendedFieldUpdatesKeepingEveryRow)
{
    TffDataDictionary old = ZentorSchema::MusicDictionary();
    // pop_back drops the last field, Misc, so the wanted dictionary is a superset of the table on
    // disk and the comparison gives cmpSubSet.
    old.Fields.pop_back(); // no Misc yet
    OldMusic(old);
    TffTableCheck check(Music());
    std::vector<std::pair<qint64, qint64>> progress;
    // The callback receives rows done and the row total; its last call must be 3 of 3.
    check.OnUpdateProgressDisplay = [&](qint64 used, qint64 max) { progress.emplace_back(used, max); };
    EXPECT_EQ(Run(check), 0);
    EXPECT_EQ(check.LastComparisonResult(), cmpSubSet);
    const QString doc = Doc(check);
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Dictionary comparison returns \"cmpSubSet\""))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Attempt to rename a table.")));
    EXPECT_TRUE(doc.contains(QStringLiteral("INFO: Attempt to copy a table.")));
    EXPECT_EQ(db.GetDictionary(QStringLiteral("MUSIC")), ZentorSchema::MusicDictionary());
    EXPECT_EQ(MusicRows(), 3);
    TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    music.Open();
    ASSERT_TRUE(music.FindKey({QStringLiteral("M002")}));
    EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("Same title"));
    EXPECT_TRUE(music.FieldByName(QStringLiteral("Misc")).IsNull());
    // The update renames MUSIC to OldMUSIC and copies the rows into a new MUSIC, so the old table
    // stays as a backup.
    EXPECT_TRUE(db.TableExists(QStringLiteral("OldMUSIC"))); // the backup stays
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(3), qint64(3)));
}

TEST_F(TableManagerTest, ResultsOfChangedDictionaries)
{
    struct Case
    {
        const char* what;
        // Each case starts from the wanted MUSIC dictionary and alters the copy that is written to
        // disk.
        std::function<void(TffDataDictionary&)> change; // applied to the table on disk
        bool aggressive;
        int result;
        TAsgFFDictComparisonResult comparison;
    };
    // On disk, Title at 100 units compares as cmpCompatibleDataLoss, which is refused (4) unless
    // BeAggressive, and then done (0). An extra field or index on disk gives cmpSuperSet and is
    // refused even when aggressive. A changed description alone gives cmpEqual.
    const Case cases[] = {
        {"longer text on disk", [](TffDataDictionary& d) { d.Fields[1].Units = 100; }, false, 4, cmpCompatibleDataLoss},
        {"longer text on disk, aggressive", [](TffDataDictionary& d) { d.Fields[1].Units = 100; }, true, 0,
         cmpCompatibleDataLoss},
        {"field removed from the wanted set",
         [](TffDataDictionary& d) { d.AddField(QStringLiteral("Year"), QString(), TffFieldType::fftInt32, 0); }, true, 4,
         cmpSuperSet},
        {"index removed from the wanted set",
         [](TffDataDictionary& d) { d.AddIndex(QStringLiteral("MiscIdx"), QString(), {QStringLiteral("Misc")}, true); }, true, 4,
         cmpSuperSet},
        {"more fields, fewer indexes",
         [](TffDataDictionary& d) {
             d.Fields.pop_back();
             d.AddIndex(QStringLiteral("MiscIdx"), QString(), {QStringLiteral("Artist")}, true);
         },
         true, 4, cmpDifferent},
        {"description changed", [](TffDataDictionary& d) { d.Fields[2].Description = QStringLiteral("Performer"); }, true, 0,
         cmpEqual},
    };
    for (const Case& c : cases) {
        TffDataDictionary old = ZentorSchema::MusicDictionary();
        c.change(old);
        // A backup left by an earlier case would trigger the name-in-use refusal (1), so it is
        // removed first.
        if (db.TableExists(QStringLiteral("OldMUSIC")))
            db.DeleteTable(QStringLiteral("OldMUSIC"));
        OldMusic(old);
        ZentorSchema::TTableCheck settings = Music();
        settings.BeAggressive = c.aggressive;
        TffTableCheck check(settings);
        EXPECT_EQ(Run(check), c.result) << c.what << "\n" << Doc(check).toStdString();
        EXPECT_EQ(check.LastComparisonResult(), c.comparison) << c.what;
        EXPECT_EQ(MusicRows(), 3) << c.what;
        if (c.result == 4) {
            EXPECT_TRUE(Doc(check).contains(QStringLiteral("ERROR: Table can't be updated."))) << c.what;
            // A refused table keeps the dictionary it had and all three rows.
            EXPECT_EQ(db.GetDictionary(QStringLiteral("MUSIC")), old) << c.what; // untouched
        }
    }
}

TEST_F(TableManagerTest, LeftoverBackupAndAFailingCopy)
{
    OldMusic(ZentorSchema::MusicDictionary());
    // An existing OldMUSIC blocks the run that is not aggressive with result 1. Since only
    // BeAggressive differs, the default check must be aggressive: it deletes the old backup and
    // proceeds.
    db.CreateTable(QStringLiteral("OldMUSIC"), ZentorSchema::MusicDictionary());
    ZentorSchema::TTableCheck timid = Music();
    timid.BeAggressive = false;
    TffTableCheck first(timid);
    EXPECT_EQ(Run(first), 1);
    EXPECT_TRUE(Doc(first).contains(QStringLiteral("ERROR: TableName \"OldMUSIC\" is in use.")));
    TffTableCheck second(Music());
    EXPECT_EQ(Run(second), 0);
    EXPECT_TRUE(Doc(second).contains(QStringLiteral("INFO: Attempt to delete a table.")));
    EXPECT_FALSE(db.TableExists(QStringLiteral("OldMUSIC")));

    // A wanted unique index the old rows break: the copy fails half way. The table stays as it
    // was, under its own name with every row, and the next run fails the same way instead of
    // taking a partial copy for a finished update.
    ZentorSchema::TTableCheck strict = Music();
    // The last argument false gives a unique index, and the three rows share one Title, so copying
    // the second row fails.
    strict.Wanted.AddIndex(QStringLiteral("UniqueTitle"), QString(), {QStringLiteral("Title")}, false);
    // Two runs show that the failed first run leaves no OldMUSIC or partial table behind that
    // would send the second run down another path.
    for (int run = 1; run <= 2; ++run) {
        TffTableCheck failing(strict);
        EXPECT_EQ(Run(failing), 5) << run;
        EXPECT_TRUE(Doc(failing).contains(QStringLiteral("EXCEPTION: "))) << Doc(failing).toStdString();
        EXPECT_EQ(MusicRows(), 3) << run;
        EXPECT_EQ(db.GetDictionary(QStringLiteral("MUSIC")), ZentorSchema::MusicDictionary()) << run;
        EXPECT_FALSE(db.TableExists(QStringLiteral("OldMUSIC"))) << run;
    }
}

class DataModuleTest : public TTempHomeTest
{
protected:
    void TearDown() override
    {
        // The data module is destroyed before the alias is removed and before the base class
        // clears the temporary home.
        data.reset();
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }
    void Make()
    {
        // The callback gathers each tag and message into `log`, apart from the event file that
        // EventLog reads.
        data = std::make_unique<TdmData>(op, [this](const QString& tag, const QString& msg) { log.append(tag + u' ' + msg); });
    }
    QString EventLog() const { return QString::fromLatin1(ReadFile(QStringLiteral("nvServerEvents.log"))); }

    THeadlessOperator op;
    QStringList log;
    std::unique_ptr<TdmData> data;
};

TEST_F(DataModuleTest, FirstStartCreatesTheTableSetAndTheSecondFindsItCurrent)
{
    // Data must exist as a folder, because the database file is created there.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    Make();
    QString location;
    // Local start with no server name. On an empty database this creates all four tables and logs
    // that it did so.
    ASSERT_TRUE(data->fActivateDb(false, QString(), &location)) << location.toStdString();
    ASSERT_TRUE(data->fActivateTables(&location)) << location.toStdString();
    EXPECT_EQ(data->ffDb1.TableNames(), (QStringList{QStringLiteral("CARTCAT"), QStringLiteral("MESSAGES"),
                                                    QStringLiteral("MUSIC"), QStringLiteral("SysData")}));
    // The first start adds the "* Unknown *" and "Music" categories to CARTCAT.
    EXPECT_TRUE(data->ffMainCat->FindKey({QStringLiteral("* Unknown *")}));
    EXPECT_TRUE(data->ffMainCat->FindKey({QStringLiteral("Music")}));
    EXPECT_FALSE(data->fChkIfTableUpdateNeeded());
    const QString events = EventLog();
    EXPECT_TRUE(events.contains(QStringLiteral("==== Datamodule Start ====")));
    EXPECT_TRUE(events.contains(QStringLiteral("No tables in database, calling fChkTableUpdates [fActivateDb]")));
    EXPECT_TRUE(events.contains(QStringLiteral("\"* Unknown *\" category added to CartCat table. [pCheckForUnknownCartCat]")));
    EXPECT_TRUE(events.contains(QStringLiteral("Tables are up-to-date. [fChkIfTableUpdateNeeded]")));
    EXPECT_TRUE(events.contains(QStringLiteral("ffSysData activated [fActivateTables]")));
    EXPECT_TRUE(op.Asked().empty());

    // A second start: nothing to create, the tables are current.
    data.reset();
    Make();
    // The second start is remote, with server name "Studio". Nothing is created, and a forced
    // update run reports success for each of the four tables.
    ASSERT_TRUE(data->fActivateDb(true, QStringLiteral("Studio"), &location));
    EXPECT_EQ(data->RemoteServerName(), QStringLiteral("Studio"));
    ASSERT_TRUE(data->fActivateTables(&location));
    EXPECT_FALSE(data->fChkIfTableUpdateNeeded());
    QStringList report;
    EXPECT_TRUE(data->fChkTableUpdates(report));
    EXPECT_EQ(report.filter(QStringLiteral("Table update completed successfully.")).size(), 4);
    EXPECT_TRUE(report.front().endsWith(QStringLiteral("Starting table update check. [Zentor Tables Version 2]")));
    EXPECT_TRUE(data->ffMusic->Active()); // the tables were reopened
}

TEST_F(DataModuleTest, StoredVersionsOtherThanTwoAskForAnUpdate)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    Make();
    QString location;
    ASSERT_TRUE(data->fActivateDb(false, QString(), &location));
    // Stored versions 1, 3 and 0 all call for an update; only "2" counts as current.
    for (const char* v : {"1", "3", "0"}) {
        ASSERT_TRUE(data->fUpdateDbVersionNumber(QString::fromLatin1(v)));
        EXPECT_TRUE(data->fChkIfTableUpdateNeeded()) << v;
    }
    ASSERT_TRUE(data->fUpdateDbVersionNumber(QStringLiteral("2")));
    EXPECT_FALSE(data->fChkIfTableUpdateNeeded());
    // Without SysData, reading the version fails, which yields "0" and logs the failure.
    data->ffDb1.DeleteTable(QStringLiteral("SysData"));
    QString version;
    data->fGetCurrentTablesVersion(&version);
    EXPECT_EQ(version, QStringLiteral("0"));
    EXPECT_TRUE(EventLog().contains(QStringLiteral("Table version retrieval failed ( 0 ). [fGetCurrentTablesVersion]")));
}

TEST_F(DataModuleTest, AFailingTableCheckLeavesTheVersionUnwritten)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    Make();
    QString location;
    ASSERT_TRUE(data->fActivateDb(false, QString(), &location));
    ASSERT_TRUE(data->fUpdateDbVersionNumber(QStringLiteral("1")));
    // MUSIC on disk has a field the program no longer wants: it cannot be updated.
    TffDataDictionary extra = ZentorSchema::MusicDictionary();
    extra.AddField(QStringLiteral("Year"), QString(), TffFieldType::fftInt32, 0);
    data->ffDb1.CreateTable(QStringLiteral("MUSIC"), extra);
    QStringList report;
    EXPECT_FALSE(data->fChkTableUpdates(report));
    EXPECT_EQ(report.filter(QStringLiteral("Table could not be updated")).size(), 1);
    EXPECT_EQ(report.filter(QStringLiteral("Table update completed successfully.")).size(), 3);
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Table could not be updated"));
    QString version;
    data->fGetCurrentTablesVersion(&version);
    EXPECT_EQ(version, QStringLiteral("1"));
}

// Under a current version stamp, a table made again with other columns or indexes (by an
// older program through the engine, or by an SQLite tool behind its back) is found by the
// check and restructured by the update, keeping its rows.
TEST_F(DataModuleTest, ATableOfOtherStructureUnderACurrentVersionIsFoundAndRestructured)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    Make();
    QString location;
    ASSERT_TRUE(data->fActivateDb(false, QString(), &location));
    TffDatabase& db = data->ffDb1;
    // Writes the named table again from its wanted dictionary with one change applied. CreateTable
    // replaces the table, so any rows it held are gone.
    const auto recreate = [&db](const QString& table, const std::function<void(TffDataDictionary&)>& change) {
        TffDataDictionary d = table == QStringLiteral("MUSIC")     ? ZentorSchema::MusicDictionary()
                              : table == QStringLiteral("CARTCAT") ? ZentorSchema::CartCatDictionary()
                                                                   : ZentorSchema::MessagesDictionary();
        change(d);
        db.CreateTable(table, d);
    };
    const auto sql = [&db](const char* text) {
        db.Exec(QString::fromLatin1(text), QStringLiteral("test"));
    };
    struct TCase
    {
        const char* what;
        const char* table;
        // Damage done through the engine empties the table, so it happens before the song is
        // inserted. Damage done by raw SQL happens after, and the song must survive the update.
        bool beforeSong; // an engine table made again starts empty
        std::function<void()> damage;
    };
    const TCase cases[] = {
        {"column missing (engine)", "MUSIC", true,
         [&] {
             recreate(QStringLiteral("MUSIC"), [](TffDataDictionary& d) { d.Fields.pop_back(); });
         }},
        {"text shorter (engine)", "MUSIC", true,
         [&] {
             recreate(QStringLiteral("MUSIC"), [](TffDataDictionary& d) { d.Fields[1].Units = 40; });
         }},
        {"date of another type (engine)", "MESSAGES", true,
         [&] {
             recreate(QStringLiteral("MESSAGES"),
                      [](TffDataDictionary& d) { d.Fields[6].Type = TffFieldType::fftDateTime; });
         }},
        {"index missing (engine)", "MESSAGES", true,
         [&] {
             recreate(QStringLiteral("MESSAGES"), [](TffDataDictionary& d) { d.Indexes.pop_back(); });
         }},
        {"unique index allows duplicates (engine)", "CARTCAT", true,
         [&] {
             recreate(QStringLiteral("CARTCAT"),
                      [](TffDataDictionary& d) { d.Indexes[0].AllowDuplicates = true; });
         }},
        {"column dropped (SQLite tool)", "MUSIC", false,
         [&] {
             sql("ALTER TABLE MUSIC DROP COLUMN Misc");
         }},
        {"index dropped (SQLite tool)", "MUSIC", false,
         [&] {
             sql("DROP INDEX \"MUSIC_CartIdx\"");
         }},
        {"table dropped (SQLite tool)", "MUSIC", false,
         [&] {
             sql("DROP TABLE MUSIC");
         }},
    };
    for (const TCase& c : cases) {
        // Each case starts with all four tables as wanted, no backups and version "2" stored, so
        // only the damage can make the check fire.
        for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks()) {
            db.CreateTable(check.Table, check.Wanted);
            if (db.TableExists(check.BackupTable))
                db.DeleteTable(check.BackupTable);
        }
        ASSERT_TRUE(data->fUpdateDbVersionNumber(QStringLiteral("2")));
        if (c.beforeSong)
            c.damage();
        {
            TffTable music(db, QStringLiteral("MUSIC"));
            music.Open();
            music.Insert();
            music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
            music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Song"));
            music.Post();
        }
        if (!c.beforeSong)
            c.damage();
        EXPECT_TRUE(data->fChkIfTableUpdateNeeded()) << c.what;
        // Only the damaged table may be listed as differing, and the event log must name it.
        EXPECT_EQ(data->TablesNotAsWanted(), QStringList{QString::fromLatin1(c.table)}) << c.what;
        EXPECT_TRUE(EventLog().contains(
            QStringLiteral("Table %1 differs from its wanted structure. [fChkIfTableUpdateNeeded]")
                .arg(QString::fromLatin1(c.table))))
            << c.what;
        QStringList report;
        EXPECT_TRUE(data->fChkTableUpdates(report)) << c.what << "\n" << report.join(u'\n').toStdString();
        // After the update, every table's dictionary must serialize exactly like its wanted one.
        for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks())
            EXPECT_EQ(db.GetDictionary(check.Table).Serialize(), check.Wanted.Serialize())
                << c.what << ' ' << check.Table.toStdString();
        EXPECT_FALSE(data->fChkIfTableUpdateNeeded()) << c.what;
        // A dropped table cannot keep its rows, so the song check is skipped for that case.
        if (QByteArray(c.what) != "table dropped (SQLite tool)") {
            TffTable music(db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
            music.Open();
            // The key is written in lower case because lookups on CartIdx ignore case.
            ASSERT_TRUE(music.FindKey({QStringLiteral("m001")})) << c.what;
            EXPECT_EQ(music.FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("Song"))
                << c.what;
        }
    }
}

TEST_F(DataModuleTest, CorruptDatabaseOrUnusableFolderGivesTheLocation)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    const QByteArray junk = QByteArray("garbage that is no database at all\n").repeated(100);
    WriteFile(QStringLiteral("Data/Zentor.db"), junk);
    Make();
    QString location;
    // A corrupt file makes activation fail with a fixed location string. The file is left byte for
    // byte as it was, and the SQLite message reaches the event log.
    EXPECT_FALSE(data->fActivateDb(false, QString(), &location));
    EXPECT_EQ(location, QStringLiteral("Connect DB to server [fActivateDb]"));
    EXPECT_EQ(ReadFile(QStringLiteral("Data/Zentor.db")), junk);
    EXPECT_TRUE(EventLog().contains(QStringLiteral("not a database")));

    // "Data" is a file, not a folder.
    data.reset();
    QFile::remove(PathOf(QStringLiteral("Data/Zentor.db")));
    QDir().rmdir(PathOf(QStringLiteral("Data")));
    // Data now exists as a file instead of a folder. Activation fails with the same location and
    // leaves that file unchanged.
    WriteFile(QStringLiteral("Data"), "not a folder");
    Make();
    EXPECT_FALSE(data->fActivateDb(false, QString(), &location));
    EXPECT_EQ(location, QStringLiteral("Connect DB to server [fActivateDb]"));
    EXPECT_EQ(ReadFile(QStringLiteral("Data")), QByteArray("not a folder"));
}

TEST_F(DataModuleTest, PackingTheMusicTableReopensItsHandles)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    Make();
    QString location;
    ASSERT_TRUE(data->fActivateDb(false, QString(), &location));
    ASSERT_TRUE(data->fActivateTables(&location));
    data->ffEditMusic->Insert();
    data->ffEditMusic->FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("P001"));
    data->ffEditMusic->Post();
    // Packing must reopen both music handles, and the row posted through ffEditMusic must still be
    // counted.
    EXPECT_TRUE(data->fPackMusicTable());
    EXPECT_TRUE(data->ffMusic->Active());
    EXPECT_TRUE(data->ffEditMusic->Active());
    EXPECT_EQ(data->ffMusic->RecordCount(), 1);
    EXPECT_TRUE(EventLog().contains(QStringLiteral("Music table packed. [fPackMusicTable]")));
    QStringList fields;
    // Fields are listed in dictionary order.
    TdmData::fGetFieldList(*data->ffMusic, fields);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("CartNo"), QStringLiteral("Title"), QStringLiteral("Artist"),
                                   QStringLiteral("Misc")}));
    EXPECT_TRUE(data->EngineCommand(2560));
    EXPECT_FALSE(data->EngineCommand(42));
}

} // namespace
