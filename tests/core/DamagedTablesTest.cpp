/*
 * Checks how the controller copes with a MUSIC table damaged between runs. A first run seeds the
 * tables of the current version with categories, a message and a song. The test then damages MUSIC
 * directly through TffDatabase. A second run checks the tables, declines or accepts the offered
 * update, posts plays through a quick FTP worker, and reads the as-run log back. Start and Stop
 * build and dispose of one controller per run, and AsRun keeps only the entries after the last
 * program start, so the seeding run's entries drop out.
 */
#include "LogFacade.h"
#include "Main.h"
#include "MainView.h"
#include "RecordingView.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dbSchema.h"
#include "dmDB.h"
#include "dmFTP_Thread.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "nvIniFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The station's database as a previous run of Zentor left it (tables of the current version,
// categories, a message and a song), then damaged before the next start.
class DamagedTablesTest : public TTempHomeTest
{
protected:
    // Settings shared by every run: posting into the home, a billboard text, alternate messages,
    // and music lookups switched on.
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        Ini(u"Posting", u"TextDir", Home());
        Ini(u"Posting", u"TxtBB", QStringLiteral("Now playing"));
        Ini(u"General", u"AltMessages", QStringLiteral("True"));
        Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    }

    // A first run makes the tables; then a category with a message, the music category's masks
    // and a song.
    void Seed()
    {
        // Removing Data first makes Start create the tables anew for each case of a test.
        QDir(PathOf(QStringLiteral("Data"))).removeRecursively();
        Start();
        TdmData& data = *controller->DataModule();
        AddCategory(*data.ffCartCat, QStringLiteral("Promos"), QStringLiteral("P###"));
        // The first run made a Music category, so it is found and given the mask M###, which makes
        // M001 a music cart.
        ASSERT_TRUE(data.ffCartCat->FindKey({QStringLiteral("Music")}));
        data.ffCartCat->Edit();
        data.ffCartCat->FieldByName(QStringLiteral("Masks")).SetAsString(QStringLiteral("M###"));
        data.ffCartCat->Post();
        // Puts the category cursor on Promos before the message is inserted; P001 plays are later
        // logged with this message under Promos.
        ASSERT_TRUE(data.ffCartCat->FindKey({QStringLiteral("Promos")}));
        data.ffMsg->Insert();
        data.ffMsg->FieldByName(QStringLiteral("Desc")).SetAsString(QStringLiteral("Station ID"));
        data.ffMsg->FieldByName(QStringLiteral("Line1")).SetAsString(QStringLiteral("Your station"));
        data.ffMsg->FieldByName(QStringLiteral("BegDate")).SetAsDate(QDate(2000, 1, 1));
        data.ffMsg->FieldByName(QStringLiteral("EndDate")).SetAsDate(QDate(2999, 12, 31));
        data.ffMsg->Post();
        data.ffEditMusic->Insert();
        data.ffEditMusic->FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
        data.ffEditMusic->FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Song"));
        data.ffEditMusic->FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("Singer"));
        data.ffEditMusic->Post();
        // The controller is closed and destroyed, so the damage is done on a file no controller
        // holds open.
        Stop();
    }

    void TearDown() override
    {
        Stop();
        // Removes the Zentor alias after the last run of a test.
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }

    void Ini(QStringView section, QStringView key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(section.toString(), key.toString(), value);
    }

    static void AddCategory(TffTable& cats, const QString& name, const QString& masks)
    {
        cats.Insert();
        cats.FieldByName(QStringLiteral("Category")).SetAsString(name);
        cats.FieldByName(QStringLiteral("Masks")).SetAsString(masks);
        cats.Post();
    }

    void Start()
    {
        controller = std::make_unique<TMainController>(op, QStringList());
        controller->SetView(&view);
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
        });
        controller->SetClock([] { return QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9)); });
        // A 2 ms pass sleep makes posting quick; the worker keeps no log of its own.
        controller->SetFtpWorkerSetup([](TnvFTPThread& w) {
            w.PassSleepMs = 2;
            w.OwnLog = false;
        });
        controller->FormCreate();
        ASSERT_NE(controller->DataModule(), nullptr);
    }

    void Stop()
    {
        // The null check lets TearDown call Stop after a test already has.
        if (controller) {
            controller->FormClose();
            controller->FormDestroy();
            controller.reset();
        }
        StopAsRunLog();
        StopAppLog();
    }

    void Play(const QString& report)
    {
        controller->HandlePlayStart(report);
        // Waits until the worker's queue (when there is a worker) and the controller's pending
        // posts are empty. It then flushes the controller's events so the confirmations are
        // handled.
        ASSERT_TRUE(WaitUntil([&] {
            const TnvFTPThread* w = controller->FtpWorker();
            return (!w || w->QueueCount() == 0) && controller->PendingPosts().empty();
        }));
        QCoreApplication::sendPostedEvents(controller.get());
    }

    // Cart, category, source, status, message of each as-run entry after the last start entry.
    QStringList AsRun()
    {
        const QString file = CurrentAsRunFileName();
        StopAsRunLog();
        QFile f(file);
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Lines shorter than 219 characters cannot hold every column and are skipped.
            if (line.size() < 219)
                continue;
            const QString l = QString::fromLatin1(line);
            const QString status = l.mid(66, 10).trimmed();
            // Each start entry clears the list, so only the last run's entries remain; start and
            // stop entries are never added.
            if (status == QStringLiteral("Start Pgrm"))
                out.clear();
            if (status != QStringLiteral("Start Pgrm") && status != QStringLiteral("Stop Pgrm"))
                out.append(QStringList{l.mid(24, 4).trimmed(), l.mid(29, 25).trimmed(),
                                       l.mid(55, 10).trimmed(), status, l.mid(77, 70).trimmed()}
                               .join(u'|'));
        }
        return out;
    }

    THeadlessOperator op;
    TRecordingView view;
    std::unique_ptr<TMainController> controller;
    QStringList log;
};

// A music table lost or made again with other columns under a current version stamp: the
// start-up check asks for the update, and when the operator declines, only the music lookups
// are off. Jingles still get their messages, a MUSIC cart of an extended report is posted
// from the report, and every play that posts has its as-run entry.
TEST_F(DamagedTablesTest, AMissingOrBrokenMusicTableTurnsOffOnlyTheMusicLookups)
{
    struct TCase
    {
        const char* what;
        std::function<void(TffDatabase&)> damage;
        // Whether the damaged table can still serve the song lookups.
        bool songsFound = false;
    };
    const TCase cases[] = {
        {"dropped",
         [](TffDatabase& db) {
             db.DeleteTable(QStringLiteral("MUSIC"));
         }},
        {"made again without Artist",
         [](TffDatabase& db) {
             TffDataDictionary d;
             d.AddField(QStringLiteral("CartNo"), QString(), TffFieldType::fftShortString, 4);
             d.AddField(QStringLiteral("Title"), QString(), TffFieldType::fftShortString, 70);
             d.AddIndex(QStringLiteral("CartIdx"), QString(), {QStringLiteral("CartNo")}, false);
             db.CreateTable(QStringLiteral("MUSIC"), d);
             TffTable music(db, QStringLiteral("MUSIC"));
             music.Open();
             music.Insert();
             music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
             music.Post();
         }},
        {"Title dropped by an SQLite tool",
         [](TffDatabase& db) {
             // The indexes on Title and Artist are dropped first, since SQLite refuses to drop a
             // column that an index uses.
             db.Exec(QStringLiteral("DROP INDEX \"MUSIC_TitleIdx\""), QStringLiteral("tool"));
             db.Exec(QStringLiteral("DROP INDEX \"MUSIC_ArtistIdx\""), QStringLiteral("tool"));
             db.Exec(QStringLiteral("ALTER TABLE MUSIC DROP COLUMN Title"), QStringLiteral("tool"));
         }},
        // The lookups need only cart, title and artist: the songs are still named on air.
        {"Misc dropped by an SQLite tool",
         [](TffDatabase& db) {
             db.Exec(QStringLiteral("ALTER TABLE MUSIC DROP COLUMN Misc"), QStringLiteral("tool"));
         },
         true},
    };
    for (const TCase& c : cases) {
        Seed();
        {
            // The database is closed at the end of this block, before Start opens it.
            TffDatabase db;
            db.OpenFile(PathOf(QStringLiteral("Data/Zentor.db")));
            c.damage(db);
        }
        // Forgets the seeding run's questions so the indexes below count only this run's.
        op.ClearAsked();
        Start();
        op.QueueAnswer(TModalResult::mrNo);
        controller->CheckDatabaseTables(false);
        ASSERT_GE(op.Asked().size(), 2u) << c.what;
        // The second-to-last question is the update offer; the No answer is followed by one more
        // question.
        EXPECT_EQ(op.Asked()[op.Asked().size() - 2].Text, QStringLiteral("Tables need updating.  Proceed?"))
            << c.what;
        TdmData& data = *controller->DataModule();
        // The song lookup table stays open only where its remaining columns serve the lookups, and
        // the editing table is closed in every case.
        EXPECT_EQ(data.ffMusic->Active(), c.songsFound) << c.what;
        EXPECT_FALSE(data.ffEditMusic->Active()) << c.what;
        EXPECT_TRUE(data.ffMainCat->Active()) << c.what;
        EXPECT_TRUE(data.ffMainMsg->Active()) << c.what;
        EXPECT_TRUE(data.ffSysData->Active()) << c.what;

        controller->CreateFtpWorker();
        Play(QStringLiteral("1PP001  0 03:25 0"));
        // An extended report carries category, title and artist in brackets. Without the music
        // table the cart is posted from the report with the source Maestro.
        Play(QStringLiteral("1PM001  0 03:25 0[x][Music][Report Title][Report Artist]"));
        // Without the music table a plain report of M001 posts nothing and leaves no as-run entry.
        Play(QStringLiteral("1PM001  0 03:25 0")); // nothing to post without the music table
        const QStringList expected =
            c.songsFound ? QStringList{QStringLiteral("P001|Promos|AltMsg|OK|Posted alternate message"),
                                       QStringLiteral("M001|Music|MusicDB|OK|Song"),
                                       QStringLiteral("M001|Music|MusicDB|OK|Song")}
                         : QStringList{QStringLiteral("P001|Promos|AltMsg|OK|Posted alternate message"),
                                       QStringLiteral("M001|Music|Maestro|OK|Report Title")};
        EXPECT_EQ(AsRun(), expected) << c.what << '\n' << log.join(u'\n').toStdString();
        Stop();
    }
}

// Declining is not final: the update the check offers makes the music table whole again and
// the songs are looked up.
TEST_F(DamagedTablesTest, TheUpdateRestoresAMusicTableMadeWithOtherColumns)
{
    Seed();
    {
        TffDatabase db;
        db.OpenFile(PathOf(QStringLiteral("Data/Zentor.db")));
        // Drops the cart index and the Misc column behind a current version stamp.
        db.Exec(QStringLiteral("DROP INDEX \"MUSIC_CartIdx\""), QStringLiteral("tool"));
        db.Exec(QStringLiteral("ALTER TABLE MUSIC DROP COLUMN Misc"), QStringLiteral("tool"));
    }
    Start();
    // The Yes starts the update; the No answers the question after it.
    op.QueueAnswer(TModalResult::mrYes);
    op.QueueAnswer(TModalResult::mrNo);
    controller->CheckDatabaseTables(false);
    // The only table-check line is the success line.
    EXPECT_EQ(log.filter(QStringLiteral("[ChkTblUpdt]")),
              QStringList{QStringLiteral("[ChkTblUpdt] Database table updates succeeded!")});
    EXPECT_FALSE(controller->DataModule()->fChkIfTableUpdateNeeded());
    controller->CreateFtpWorker();
    Play(QStringLiteral("1PM001  0 03:25 0"));
    EXPECT_EQ(AsRun(), QStringList{QStringLiteral("M001|Music|MusicDB|OK|Song")});
}

} // namespace
