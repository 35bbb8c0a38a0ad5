/*
 * Drives the main controller end to end on simulated play-start reports and checks what each play
 * leaves behind: billboard files, the view's now-playing fields, RDS text, log lines and the
 * as-run file. The fixture builds the category, message and music tables on the test database,
 * writes settings to Zentor.ini and starts a controller whose clock, log sink and upload worker it
 * controls. Each play advances the fake clock by a minute and then waits until the upload queue
 * and the pending posts are empty, so later checks see finished work. Settings are read when the
 * controller starts, so tests that change them close the controller and start a new one.
 */
#include "DatabaseFixture.h"
#include "FtpServer.h"
#include "LogFacade.h"
#include "Main.h"
#include "MainView.h"
#include "RecordingView.h"
#include "RdsTextQueue.h"
#include "TestWait.h"
#include "dmFTP_Thread.h"
#include "ffTable.h"
#include "nvIniFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// One parsed as-run line. Tests compare whole entries, so any field that differs fails the check.
struct TAsRun
{
    // Order matches the columns AsRun cuts from each line: cart, category, source, status,
    // message, detail.
    QString Cart, Category, Source, Status, Message, Detail;
    bool operator==(const TAsRun&) const = default;
};

// Lets gtest print an entry in failure messages as {cart|category|source|status|message|detail}
// instead of raw bytes.
void PrintTo(const TAsRun& e, std::ostream* os)
{
    *os << '{' << e.Cart.toStdString() << '|' << e.Category.toStdString() << '|' << e.Source.toStdString() << '|'
        << e.Status.toStdString() << '|' << e.Message.toStdString() << '|' << e.Detail.toStdString() << '}';
}

// Builds an expected entry from string literals; detail defaults to empty because most failed
// entries have none.
TAsRun Entry(const char* cart, const char* category, const char* source, const char* status, const char* message,
             const char* detail = "")
{
    return {QString::fromUtf8(cart),   QString::fromUtf8(category), QString::fromUtf8(source),
            QString::fromUtf8(status), QString::fromUtf8(message),  QString::fromUtf8(detail)};
}

// Stands in for the RDS queue and records every call, so tests can count sends and check their
// kind, text and length.
class TRds final : public IRdsTextQueue
{
public:
    // Length arrives as a fraction of a day; for example a 03:25 cart gives 205 / 86400.
    void QueueRDSText(int kind, const QString& text, double length) override { sent.push_back({kind, text, length}); }
    struct TSent
    {
        int kind;
        QString text;
        double length;
    };
    std::vector<TSent> sent;
};

// "1P" + cart, an optional "-AB" suffix, the status at 9 (12), the length, the channel at 17 (20),
// then the bracketed fields of an extended report.
QString Report(const QString& cart, QChar status, QChar channel, const QStringList& fields = {}, bool dash = false,
               const QString& length = QStringLiteral("03:25"))
{
    // With the defaults, Report("M001", '0', '0') is "1PM001  0 03:25 0": the status is at index 8
    // and the channel at index 16. The dash suffix shifts both by three.
    QString r = QStringLiteral("1P") + cart + (dash ? QStringLiteral("-AB") : QString()) + QStringLiteral("  ") + status
                + u' ' + length + u' ' + channel;
    // Each field is wrapped in brackets; callers pass an unused first field, then category, title
    // and artist.
    for (const QString& f : fields)
        r += u'[' + f + u']';
    return r;
}

class NowPlayingTest : public TDatabaseTest
{
protected:
    // The messages table is linked to the categories table as master on the Category field, so
    // message rows belong to the category cats is positioned on. The three Posting keys set the
    // billboard folder, the first billboard line and the user-defined output file for every test.
    void SetUp() override
    {
        TDatabaseTest::SetUp();
        cats = std::make_unique<TffTable>(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
        msgs = std::make_unique<TffTable>(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
        msgs->SetMasterSource(cats.get(), QStringLiteral("Category"), QStringLiteral("Category"));
        msgs->BeforePost = ZentorSchema::MessageBeforePost;
        music = std::make_unique<TffTable>(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
        cats->Open();
        msgs->Open();
        music->Open();
        Ini(u"Posting", u"TextDir", Home());
        Ini(u"Posting", u"TxtBB", QStringLiteral("Now playing on your station..."));
        Ini(u"Posting", u"UserDefTxtFile", PathOf(QStringLiteral("User.txt")));
    }

    // The controller is closed and destroyed before the logs stop, so entries written while
    // closing still reach the as-run file. Tables are released before the base teardown because
    // they were built on its database.
    void TearDown() override
    {
        if (controller) {
            controller->FormClose();
            controller->FormDestroy();
            controller.reset();
        }
        StopAsRunLog();
        StopAppLog();
        cats.reset();
        msgs.reset();
        music.reset();
        TDatabaseTest::TearDown();
    }

    // Every call opens, writes and releases the ini file; a running controller does not see the
    // change until it is started again.
    void Ini(QStringView section, QStringView key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(section.toString(), key.toString(), value);
    }

    // The controller with the current settings, its lookups and, unless asked not to, an
    // upload worker.
    void Start(bool withWorker = true)
    {
        // Assigning replaces any earlier controller; tests close the previous one before changing
        // settings and restarting.
        controller = std::make_unique<TMainController>(op, QStringList());
        controller->SetView(&view);
        // Log lines are captured as "[tag] message", which is the form the tests filter and
        // compare against.
        controller->SetLogSink([this](const QString& tag, const QString& msg) { log.append(u'[' + tag + QStringLiteral("] ") + msg); });
        // The controller reads time only from this member, so Play can move it forward
        // deterministically.
        controller->SetClock([this] { return now; });
        // The setup runs when a worker is created; a 2 ms pass interval keeps uploads fast and
        // OwnLog off keeps the worker from writing its own log.
        controller->SetFtpWorkerSetup([](TnvFTPThread& w) {
            w.PassSleepMs = 2;
            w.OwnLog = false;
        });
        controller->FormCreate();
        // The catalogue is handed over after FormCreate, so startup runs without tables.
        controller->SetCatalogue({cats.get(), msgs.get(), music.get()});
        if (withWorker)
            controller->CreateFtpWorker();
        // Cleared so startup lines never count in a test's log checks.
        log.clear();
    }

    // Plays the report and waits until every post it made is written and confirmed.
    void Play(const QString& report)
    {
        // One minute per play: the first play of a test runs at 13:06:09, the second at 13:07:09,
        // which the error timestamps rely on.
        now = now.addSecs(60);
        controller->HandlePlayStart(report);
        // Done when there is no worker or its queue is empty, and the controller holds no delayed
        // posts.
        ASSERT_TRUE(WaitUntil([&] {
            const TnvFTPThread* w = controller->FtpWorker();
            return (!w || w->QueueCount() == 0) && controller->PendingPosts().empty();
        }));
        // Delivers events still queued to the controller, so view and log updates from the play
        // have landed before the test checks them.
        QCoreApplication::sendPostedEvents(controller.get());
    }

    void AddCategory(const QString& name, const QString& masks)
    {
        // Masks decide by cart pattern which category a standard report belongs to; for example
        // "M###" matches M001.
        cats->Insert();
        cats->FieldByName(QStringLiteral("Category")).SetAsString(name);
        cats->FieldByName(QStringLiteral("Masks")).SetAsString(masks);
        cats->Post();
    }

    void AddMessage(const QString& category, const QString& desc, const QString& l1, const QString& l2, const QString& l3,
                    const QDate& begin = QDate(2000, 1, 1), const QDate& end = QDate(2999, 12, 31))
    {
        // Positions the master table first so the inserted message falls under that category;
        // fails the test if the category was never added.
        ASSERT_TRUE(cats->FindKey({category}));
        msgs->Insert();
        msgs->FieldByName(QStringLiteral("Desc")).SetAsString(desc);
        msgs->FieldByName(QStringLiteral("Line1")).SetAsString(l1);
        msgs->FieldByName(QStringLiteral("Line2")).SetAsString(l2);
        msgs->FieldByName(QStringLiteral("Line3")).SetAsString(l3);
        // The window defaults to one that covers any test date; a null date passed here is stored
        // as given.
        msgs->FieldByName(QStringLiteral("BegDate")).SetAsDate(begin);
        msgs->FieldByName(QStringLiteral("EndDate")).SetAsDate(end);
        msgs->Post();
    }

    void AddSong(const QString& cart, const QString& title, const QString& artist)
    {
        music->Insert();
        music->FieldByName(QStringLiteral("CartNo")).SetAsString(cart);
        music->FieldByName(QStringLiteral("Title")).SetAsString(title);
        music->FieldByName(QStringLiteral("Artist")).SetAsString(artist);
        music->Post();
    }

    // Uses its own table on the description index so it finds a message whatever category the
    // shared messages table is positioned on; a missing message gives a null date.
    QDateTime LastDate(const QString& desc)
    {
        TffTable all(db, ZentorSchema::MessagesTable(), QStringLiteral("DescIdx"));
        all.Open();
        return all.FindKey({desc}) ? all.FieldByName(QStringLiteral("LastDate")).AsDateTime() : QDateTime();
    }

    // The as-run entries of this run after its start entry; stops the as-run log.
    // file: the one of a run already closed.
    std::vector<TAsRun> AsRun(QString file = {})
    {
        // Captured before the log stops, because it is the file of the current run.
        if (file.isEmpty())
            file = CurrentAsRunFileName();
        // Stopping first flushes and closes the file so its full contents can be read.
        StopAsRunLog();
        QFile f(file);
        std::vector<TAsRun> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Shorter lines cannot hold every fixed-width field, so they are skipped rather than
            // parsed.
            if (line.size() < 219)
                continue;
            const QString l = QString::fromLatin1(line);
            // Fixed columns: cart at 24 (4 wide), category at 29 (25), source at 55 (10), status
            // at 66 (10), message at 77 (70), detail at 148 (70), each trimmed.
            TAsRun e{l.mid(24, 4).trimmed(),  l.mid(29, 25).trimmed(), l.mid(55, 10).trimmed(),
                     l.mid(66, 10).trimmed(), l.mid(77, 70).trimmed(), l.mid(148, 70).trimmed()};
            // Run start and stop markers are dropped, so results hold only play entries.
            if (e.Status != QStringLiteral("Start Pgrm") && e.Status != QStringLiteral("Stop Pgrm"))
                out.push_back(e);
        }
        return out;
    }

    THeadlessOperator op;
    TRecordingView view;
    TRds rds;
    std::unique_ptr<TffTable> cats;
    std::unique_ptr<TffTable> msgs;
    std::unique_ptr<TffTable> music;
    std::unique_ptr<TMainController> controller;
    QStringList log;
    // The fake clock's start; Play adds a minute before every report.
    QDateTime now{QDate(2014, 3, 5), QTime(13, 5, 9)};
};

// Checks which reports are accepted, which only log, and which fail, by the status and channel
// positions in the report.
TEST_F(NowPlayingTest, StatusAndChannelPositions)
{
    // With channel 2 unmonitored, reports on channel 1 play without posting or entries.
    Ini(u"Serial", u"MonCh2", QStringLiteral("False"));
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    AddSong(QStringLiteral("M001"), QStringLiteral("Title"), QStringLiteral("Artist"));
    Start();

    // Status 0 on channel 1 produces no log line at all.
    Play(Report(QStringLiteral("M001"), u'0', u'1')); // channel 2 off: nothing at all
    EXPECT_TRUE(log.isEmpty());
    // Channel 7 is not handled: a Skip line but no as-run entry.
    Play(Report(QStringLiteral("M001"), u'0', u'7'));
    Play(Report(QStringLiteral("M001"), u'5', u'0'));
    // A start error on unmonitored channel 1 still logs, but writes no as-run entry, unlike M003
    // on channel 7.
    Play(Report(QStringLiteral("M002"), u'5', u'1')); // unmonitored: log line only
    Play(Report(QStringLiteral("M003"), u'5', u'7'));
    // Index 11 is the status in a dashed report; writing 9 there makes it a start error.
    Play(Report(QStringLiteral("M004"), u'0', u'0', {}, true).replace(11, 1, u'9')); // "-" suffix: status at 12
    Play(QStringLiteral("1PM0"));                                                 // too short for a status
    // Extended reports that end before their channel position are short reports too.
    const QString cutShort = QStringLiteral("1PM005  0 03:25[");
    const QString cutShortDashed = QStringLiteral("1PM006-AB  0 03:25[");
    Play(cutShort);
    Play(cutShortDashed);
    Play(Report(QStringLiteral("M001"), u'0', u'0', {}, true));                    // good, with suffix
    const QString r5 = Report(QStringLiteral("M001"), u'5', u'0');
    // A start error is reported before the channel is looked at: M003 on channel 7 logs a start
    // error, not an unhandled channel.
    EXPECT_EQ(log.filter(QStringLiteral("[Skip]")), (QStringList{
                       QStringLiteral("[Skip] Unhandled channel 7."),
                       QStringLiteral("[Skip] Cart start error. Data: ") + r5,
                       QStringLiteral("[Skip] Cart start error. Data: ") + Report(QStringLiteral("M002"), u'5', u'1'),
                       QStringLiteral("[Skip] Cart start error. Data: ") + Report(QStringLiteral("M003"), u'5', u'7'),
                       QStringLiteral("[Skip] Cart start error. Data: ")
                           + Report(QStringLiteral("M004"), u'0', u'0', {}, true).replace(11, 1, u'9'),
                       QStringLiteral("[Skip] Cart start error. Data: 1PM0"),
                       QStringLiteral("[Skip] Cart start error. Data: ") + cutShort,
                       QStringLiteral("[Skip] Cart start error. Data: ") + cutShortDashed,
                   }))
        << log.join(u'\n').toStdString();
    // Each failed start is logged under its cart field, even the two-character one from "1PM0";
    // only the last good report is looked up.
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{
                           Entry("M001", "", "", "Failed", "Host system play start error"),
                           Entry("M003", "", "", "Failed", "Host system play start error"),
                           Entry("M004", "", "", "Failed", "Host system play start error"),
                           Entry("M0", "", "", "Failed", "Host system play start error"),
                           Entry("M005", "", "", "Failed", "Host system play start error"),
                           Entry("M006", "", "", "Failed", "Host system play start error"),
                           Entry("M001", "Music", "MusicDB", "OK", "Title", "Artist"),
                       }));
}

// Checks the billboard file byte by byte, the view fields and a single logged confirmation per
// post.
TEST_F(NowPlayingTest, Billboard1TextIsByteExactAndConfirmedOnce)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    // Blanks around title and artist are removed before they are written or shown.
    AddSong(QStringLiteral("M001"), QStringLiteral("  Live At Leeds "), QStringLiteral(" The Who "));
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    Ini(u"Posting", u"IncludeCartLength", QStringLiteral("True"));
    Start();
    Play(Report(QStringLiteral("M001"), u'0', u'0'));
    // Lines end in "|\r\n": first line, artist, title, then the length when IncludeCartLength is
    // set; the last line has no CRLF.
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")),
              QByteArray("Now playing on your station...|\r\nThe Who|\r\nLive At Leeds|\r\n03:25|"));
    EXPECT_EQ(view.nowPlaying, (QStringList{QStringLiteral("M001"), QStringLiteral("Music"), QStringLiteral("Live At Leeds"),
                                            QStringLiteral("The Who")}));
    // The view gets the same lines joined without line breaks.
    EXPECT_EQ(view.lastPosts, QStringList{QStringLiteral("Now playing on your station...|The Who|Live At Leeds|03:25|")});
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" logged to as-run file."))) << log.join(u'\n').toStdString();

    // Without the length and with an empty first line.
    controller->FormClose();
    Ini(u"Posting", u"IncludeCartLength", QStringLiteral("False"));
    Ini(u"Posting", u"TxtBB", QString());
    Start();
    // A lowercase cart still matches the M### mask and song M001.
    Play(Report(QStringLiteral("m001"), u'0', u'0'));
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("|\r\nThe Who|\r\nLive At Leeds|"));
    const auto entries = AsRun();
    // Two entries because the first run's entry is in the same as-run file.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], Entry("m001", "Music", "MusicDB", "OK", "Live At Leeds", "The Who"));
}

// Checks the order of sources for title and artist: report fields, music table and the inventory
// file.
TEST_F(NowPlayingTest, SourcesMaestroMusicDbAndInventory)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    AddSong(QStringLiteral("M001"), QStringLiteral("From Table"), QStringLiteral("Table Artist"));
    // A 55-byte inventory record: cart at offset 0 and a blank-padded title at offset 9.
    QByteArray inv(55, '\0');
    std::memcpy(inv.data(), "X100", 4);
    std::memcpy(inv.data() + 9, "  Station Jingle  ", 18);
    WriteFile(QStringLiteral("CMINVZZ.DAT"), inv);
    Ini(u"Inventory", u"UseInvFile", QStringLiteral("True"));
    Ini(u"Inventory", u"InvFileName", PathOf(QStringLiteral("CMINVZZ.DAT")));
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    Start();
    ASSERT_TRUE(controller->InventoryLoaded());

    // Extended: the report's fields, or the music table for a MUSIC cart it knows.
    Play(Report(QStringLiteral("M001"), u'0', u'0',
                {QStringLiteral("x"), QStringLiteral(" MUSIC "), QStringLiteral(" Report Title "), QStringLiteral("Report Artist")}));
    // M009 is not in the table, so the report's own fields are posted, with source Maestro.
    Play(Report(QStringLiteral("M009"), u'0', u'0',
                {QStringLiteral("x"), QStringLiteral("MUSIC"), QStringLiteral("Report Title"), QStringLiteral("Report Artist")}));
    Play(Report(QStringLiteral("N001"), u'0', u'0',
                {QStringLiteral("x"), QStringLiteral("News"), QStringLiteral("Headlines"), QString()}, true));
    // Standard: masks, then the inventory for a cart without category.
    Play(Report(QStringLiteral("M001"), u'0', u'0'));
    // X100 matches no mask, so the inventory title is used with its blanks removed and no
    // category.
    Play(Report(QStringLiteral("X100"), u'0', u'0'));
    Play(Report(QStringLiteral("X200"), u'0', u'0')); // nowhere: nothing posted
    // An unknown cart still updates the view with empty fields but leaves no entry.
    EXPECT_EQ(view.nowPlaying, (QStringList{QStringLiteral("X200"), QString(), QString(), QString()}));
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{
                           Entry("M001", "MUSIC", "MusicDB", "OK", "From Table", "Table Artist"),
                           Entry("M009", "MUSIC", "Maestro", "OK", "Report Title", "Report Artist"),
                           Entry("N001", "News", "Maestro", "OK", "Headlines", ""),
                           Entry("M001", "Music", "MusicDB", "OK", "From Table", "Table Artist"),
                           Entry("X100", "", "Inventory", "OK", "Station Jingle", ""),
                       }));
}

// Checks that alternate messages rotate by their last posting and that messages outside their date
// window are never picked.
TEST_F(NowPlayingTest, AlternateMessagesRotateAndSkipMessagesOutOfTheirWindow)
{
    Ini(u"General", u"AltMessages", QStringLiteral("True"));
    Ini(u"Posting", u"PostUserDefTxtFile", QStringLiteral("True"));
    Ini(u"Posting", u"UserDefAltTxtBB", QStringLiteral("<%Line1%> / <%Line2%> / <%Line3%> <%SongTitle%><%CR%><%LF%>"));
    AddCategory(QStringLiteral("Promos"), QStringLiteral("P###"));
    const QDate today(2014, 3, 5);
    // A, C and NoEnd-less messages use the default window; B is current only today; Ended stopped
    // yesterday; Future starts tomorrow; NoEnd has a null end date.
    AddMessage(QStringLiteral("Promos"), QStringLiteral("A"), QStringLiteral(" a1 "), QStringLiteral("a2"), QStringLiteral("a3"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("B"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"),
               today, today);
    AddMessage(QStringLiteral("Promos"), QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("Ended"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
               QDate(2014, 1, 1), today.addDays(-1));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("Future"), QStringLiteral("x"), QStringLiteral("x"),
               QStringLiteral("x"), today.addDays(1));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("NoEnd"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
               QDate(2014, 1, 1), QDate());
    Start();
    QStringList posted;
    // Four plays of the same promo cart; the first field of each billboard is the message's first
    // line.
    for (int i = 0; i < 4; ++i) {
        Play(Report(QStringLiteral("P001"), u'0', u'0'));
        posted.append(QString::fromLatin1(ReadFile(QStringLiteral("Post.txt")).split('|').front()));
    }
    // Ended, Future and NoEnd were never current; never posted messages go in index order.
    EXPECT_EQ(posted.mid(1), (QStringList{QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("a1")}));
    EXPECT_EQ(posted.front(), QStringLiteral("a1")); // surrounding blanks removed
    // Message lines are filled in, while a song tag with no song behind it stays as written.
    EXPECT_EQ(ReadFile(QStringLiteral("User.txt")), QByteArray("a1 / a2 / a3 <%SongTitle%>\r\n"));
    // Messages never chosen keep the never-posted mark.
    for (const QString& skipped : {QStringLiteral("Ended"), QStringLiteral("Future"), QStringLiteral("NoEnd")})
        EXPECT_EQ(LastDate(skipped), ZentorSchema::NeverPosted()) << skipped.toStdString();
    const auto entries = AsRun();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], Entry("P001", "Promos", "AltMsg", "OK", "Posted alternate message", "A"));
    // The fourth entry's detail shows the rotation wrapped round to A.
    EXPECT_EQ(entries[3].Detail, QStringLiteral("A"));
}

// Checks that every failing alternate message path writes a failed entry and leaves last posting
// dates untouched.
TEST_F(NowPlayingTest, AlternateMessageFailuresLeaveLastDate)
{
    Ini(u"General", u"AltMessages", QStringLiteral("True"));
    AddCategory(QStringLiteral("Empty"), QStringLiteral("E###"));
    AddCategory(QStringLiteral("Old"), QStringLiteral("O###"));
    AddCategory(QStringLiteral("Good"), QStringLiteral("G###"));
    AddMessage(QStringLiteral("Old"), QStringLiteral("Gone"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
               QDate(2013, 1, 1), QDate(2013, 12, 31));
    AddMessage(QStringLiteral("Good"), QStringLiteral("Fine"), QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3"));
    // Without a worker the Good category's message cannot be posted.
    Start(false); // no upload worker
    Play(Report(QStringLiteral("E001"), u'0', u'0'));
    // Errors carry the fake clock as MM/dd/yyyy hh:mm:ss, then CRLF, the text, cart and category.
    EXPECT_EQ(view.errors.last(), QStringLiteral("03/05/2014 13:06:09\r\nThere are no messages in the category. E001 Empty"));
    Play(Report(QStringLiteral("O001"), u'0', u'0'));
    EXPECT_EQ(view.errors.last(), QStringLiteral("03/05/2014 13:07:09\r\nAll messages for category are out-of-date. O001 Old"));
    Play(Report(QStringLiteral("G001"), u'0', u'0'));
    // Gone was out of date and Fine failed to post, so neither is stamped.
    EXPECT_EQ(LastDate(QStringLiteral("Gone")), ZentorSchema::NeverPosted());
    EXPECT_EQ(LastDate(QStringLiteral("Fine")), ZentorSchema::NeverPosted());
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{
                           Entry("E001", "Empty", "AltMsg", "Failed", "There are no messages in the category."),
                           Entry("O001", "Old", "AltMsg", "Failed", "All messages for category are out-of-date"),
                           Entry("G001", "Good", "AltMsg", "Failed", "Unable to post alternate info", "Fine"),
                       }));
}

// Checks that a report category not in the table falls back to the "* Unknown *" category.
TEST_F(NowPlayingTest, UnknownCategoryFallbacks)
{
    Ini(u"General", u"AltMessages", QStringLiteral("True"));
    Start();
    // Jingles is not a known category, so the view shows the fallback name.
    Play(Report(QStringLiteral("J001"), u'0', u'0', {QStringLiteral("x"), QStringLiteral("Jingles")}));
    EXPECT_EQ(view.nowPlaying, (QStringList{QStringLiteral("J001"), QStringLiteral("* Unknown *"), QString(), QString()}));
    // Adding the fallback category with a message lets the next unknown category post it.
    AddCategory(QStringLiteral("* Unknown *"), QString());
    AddMessage(QStringLiteral("* Unknown *"), QStringLiteral("Fallback"), QStringLiteral("u1"), QStringLiteral("u2"),
               QStringLiteral("u3"));
    Play(Report(QStringLiteral("J002"), u'0', u'0', {QStringLiteral("x"), QStringLiteral("Jingles")}));
    // An extended report with an empty category is classified by masks (none match here).
    Play(Report(QStringLiteral("J003"), u'0', u'0', {QStringLiteral("x"), QString(), QStringLiteral("t")}));
    EXPECT_EQ(view.nowPlaying, (QStringList{QStringLiteral("J003"), QString(), QString(), QString()}));
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{
                           Entry("J001", "* Unknown *", "AltMsg", "Failed", "* Unknown * category not found"),
                           Entry("J002", "* Unknown *", "AltMsg", "OK", "Posted alternate message", "Fallback"),
                       }));
}

// Checks that the music-only switch decides which billboards are written and whether RDS text is
// sent.
TEST_F(NowPlayingTest, MusicOnlySwitchesTemplatesAndRds)
{
    Ini(u"Posting", u"PostTxtMusicOnly", QStringLiteral("True"));
    Ini(u"Posting", u"PostUserDefTxtFile", QStringLiteral("True"));
    Ini(u"Posting", u"UserDefTxtBB", QStringLiteral("<%SongTitle%> by <%SongArtist%> (<%SongLength%>) <%Line1%><%CR%><%LF%>"));
    Ini(u"RDS", u"Enabled", QStringLiteral("True"));
    Ini(u"RDS", u"SendExtraText", QStringLiteral("True"));
    // SendExtraText puts this text in front of title and artist in the RDS message.
    Ini(u"RDS", u"ExtraText", QStringLiteral("KZEN"));
    Ini(u"RDS", u"SendOptions", QStringLiteral("2"));
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    AddCategory(QStringLiteral(" Music"), QStringLiteral("M###"));
    AddSong(QStringLiteral("M001"), QStringLiteral("Song"), QStringLiteral("Singer"));
    Start();
    controller->SetRdsQueue(&rds);

    // A category with a leading space is music for the lookup but not for the switches:
    // Billboard 1 is skipped and Billboard 2 posted, so Billboard 2's post carries the entry.
    Play(Report(QStringLiteral("M001"), u'0', u'0'));
    // Billboard 1 is skipped, so no Post.txt exists yet.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Post.txt"))));
    // Title, artist and length are filled in from the song; the message line tag has nothing to
    // fill and stays.
    EXPECT_EQ(ReadFile(QStringLiteral("User.txt")), QByteArray("Song by Singer (03:25) <%Line1%>\r\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Zentor] Billboard 1 posting skipped, non-music category [ Music]")))
        << log.join(u'\n').toStdString();
    ASSERT_EQ(rds.sent.size(), 1u);
    EXPECT_EQ(rds.sent[0].kind, 3);
    EXPECT_EQ(rds.sent[0].text, QStringLiteral("KZEN Song Singer"));
    // 03:25 is 205 seconds, sent as a fraction of a day.
    EXPECT_DOUBLE_EQ(rds.sent[0].length, 205.0 / 86400.0);

    // Mixed case counts as music.
    Play(Report(QStringLiteral("M002"), u'0', u'0',
                {QStringLiteral("x"), QStringLiteral("mUsIc"), QStringLiteral("Other"), QStringLiteral("Band")}, false,
                QStringLiteral("xx:yy")));
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("Now playing on your station...|\r\nBand|\r\nOther|"));
    EXPECT_EQ(rds.sent.back().length, 0.0);

    // No RDS worker; an unknown encoder.
    controller->SetRdsQueue(nullptr);
    // With no RDS queue set, only an error line is logged.
    Play(Report(QStringLiteral("M003"), u'0', u'0', {QStringLiteral("x"), QStringLiteral("Music"), QStringLiteral("T")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] RDS datamodule does not exist.")));
    controller->FormClose();
    // An encoder number that is not handled stops the send, so the count stays at two.
    Ini(u"RDS", u"Encoder", QStringLiteral("9"));
    Start();
    controller->SetRdsQueue(&rds);
    Play(Report(QStringLiteral("M004"), u'0', u'0', {QStringLiteral("x"), QStringLiteral("Music"), QStringLiteral("T4")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[RDS] RDS message not sent, unknown encoder.")));
    EXPECT_EQ(rds.sent.size(), 2u);

    const auto entries = AsRun();
    // The M003 entry, third, is counted but not compared.
    ASSERT_EQ(entries.size(), 4u) << testing::PrintToString(entries); // exactly one entry per event
    EXPECT_EQ(entries[0], Entry("M001", "Music", "MusicDB", "OK", "Song", "Singer"));
    EXPECT_EQ(entries[1], Entry("M002", "mUsIc", "Maestro", "OK", "Other", "Band"));
    EXPECT_EQ(entries[3], Entry("M004", "Music", "Maestro", "OK", "T4", ""));
}

// Without an upload worker a song's post fails, and the entry still records the title and artist.
TEST_F(NowPlayingTest, WithoutWorkerSongPostsFail)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    AddSong(QStringLiteral("M001"), QStringLiteral("T"), QStringLiteral("A"));
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    Start(false);
    Play(Report(QStringLiteral("M001"), u'0', u'0'));
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{Entry("M001", "Music", "MusicDB", "Failed", "T", "A")}));
}

// Uploads the billboard to a local FTP server and checks the stored file.
TEST_F(NowPlayingTest, PostIsUploadedToTheStationsServer)
{
    TFtpServer server;
    ASSERT_TRUE(server.Start());
    Ini(u"Posting", u"PostTxtFTP", QStringLiteral("True"));
    Ini(u"FTP", u"ServerURL", QStringLiteral("127.0.0.1"));
    Ini(u"FTP", u"Port", QString::number(server.Port()));
    Ini(u"FTP", u"PassiveMode", QStringLiteral("True"));
    Ini(u"FTP", u"UserName", server.User());
    TFtpTarget target;
    target.ServerURL = QStringLiteral("127.0.0.1");
    target.Port = QString::number(server.Port());
    target.PassiveMode = true;
    target.UserName = server.User();
    target.Password = server.Password();
    // Writes the full target, password included, in the form the controller reads.
    StoreFtpTarget(TZentorIni(PathOf(QStringLiteral("Zentor.ini"))), "FTP", target);
    Start();
    Play(Report(QStringLiteral("Z001"), u'0', u'0', {QStringLiteral("x"), QStringLiteral("Music"), QStringLiteral("Up"),
                                                     QStringLiteral("Loaded")}));
    // The upload runs on the worker, so the test waits for the file to appear on the server.
    ASSERT_TRUE(WaitUntil([&] { return !server.ReadFile(QStringLiteral("Post.txt")).isEmpty(); }));
    QByteArray stored = server.ReadFile(QStringLiteral("Post.txt"));
    // Line endings are normalised so the check does not depend on how the transfer treats them.
    stored.replace("\r\n", "\n");
    EXPECT_EQ(stored, QByteArray("Now playing on your station...|\nLoaded|\nUp|"));
    EXPECT_EQ(AsRun().size(), 1u);
}

// A port on which nothing listens: the station's FTP server is down.
int ClosedPort()
{
    // The server is destroyed on return, leaving a port on which nothing listens.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// An extended Music report with title and artist, for tests that do not need masks or tables.
QString Extended(const QString& cart, const QString& title, const QString& artist)
{
    return Report(cart, u'0', u'0', {QStringLiteral("x"), QStringLiteral("Music"), title, artist});
}

// Checks that a failing upload with on-air retry settings never holds up later billboards or their
// entries.
TEST_F(NowPlayingTest, FailingUploadNeverDelaysLaterBillboardsOrEntries)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    Ini(u"Posting", u"PostTxtFTP", QStringLiteral("True"));
    Ini(u"FTP", u"ServerURL", QStringLiteral("127.0.0.1"));
    Ini(u"FTP", u"Port", QString::number(ClosedPort()));
    Start();
    // The worker's own pass interval and retry count, as on air.
    controller->SetFtpWorkerSetup([](TnvFTPThread& w) { w.OwnLog = false; });
    controller->CreateFtpWorker();
    // Ten plays, with carts M000 to M009 and titles Song 0 to Song 9.
    for (int i = 0; i < 10; ++i) {
        const QString cart = QStringLiteral("M%1").arg(i, 3, 10, QChar(u'0'));
        const QByteArray title = QStringLiteral("Song %1").arg(i).toLatin1();
        QElapsedTimer played;
        played.start();
        controller->HandlePlayStart(Extended(cart, QString::fromLatin1(title), QStringLiteral("Band")));
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(QStringLiteral("Post.txt")).contains(title) && controller->PendingPosts().empty(); },
                              10000))
            << i;
        // Each billboard must be on disk within one second of its play, even while uploads keep
        // failing.
        EXPECT_LE(played.elapsed(), 1000) << "cart " << i << " waited for the failing upload";
        // A 200 ms pause between plays; the condition never holds, so it always waits out the
        // timeout.
        WaitUntil([] { return false; }, 200);
    }
    const auto entries = AsRun();
    ASSERT_EQ(entries.size(), 10u) << testing::PrintToString(entries);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].Message, QStringLiteral("Song %1").arg(i));
}

// Checks that every post that is given up, whether cleared, failing or still waiting at close,
// ends in exactly one entry.
TEST_F(NowPlayingTest, EveryPostGivenUpGetsOneFailedEntry)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    // A delay of 3600 keeps posts pending for the whole test.
    Ini(u"Posting", u"DelayPost", QStringLiteral("3600"));
    Start();
    // Cleared by the operator before its delay was over.
    controller->HandlePlayStart(Extended(QStringLiteral("M001"), QStringLiteral("Cleared"), QStringLiteral("A")));
    // Clearing drops the pending post; it ends in a failed entry, not a written file.
    controller->ClearPendingPostItemsQueue();
    ASSERT_TRUE(WaitUntil([&] { return controller->PendingPosts().empty(); }));
    // Still waiting at close: written then, and logged.
    controller->HandlePlayStart(Extended(QStringLiteral("M002"), QStringLiteral("Flushed"), QStringLiteral("B")));
    // Closing writes the post still waiting, so the file exists and its entry is OK.
    controller->FormClose();
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("Now playing on your station...|\r\nB|\r\nFlushed|"));

    // A billboard folder that cannot be made: given up after the retries, or at close.
    WriteFile(QStringLiteral("blocker"), "not a folder");
    Ini(u"Posting", u"TextDir", PathOf(QStringLiteral("blocker")));
    Ini(u"Posting", u"DelayPost", QStringLiteral("0"));
    Start();
    controller->HandlePlayStart(Extended(QStringLiteral("M003"), QStringLiteral("Unwritable"), QStringLiteral("C")));
    // Waits until the post is given up after the worker's retries.
    ASSERT_TRUE(WaitUntil([&] { return controller->PendingPosts().empty(); }));
    controller->SetFtpWorkerSetup([](TnvFTPThread& w) {
        w.PassSleepMs = 2;
        w.OwnLog = false;
        // A retry count that is never reached keeps M004 waiting, so only closing ends it.
        w.MaxRetries = 1000000;
    });
    controller->CreateFtpWorker();
    controller->HandlePlayStart(Extended(QStringLiteral("M004"), QStringLiteral("Unwritable at close"), QStringLiteral("D")));
    // Captured before closing so the entries of this run are read.
    const QString asRunFile = CurrentAsRunFileName();
    controller->FormClose();

    EXPECT_EQ(AsRun(asRunFile), (std::vector<TAsRun>{
                           Entry("M001", "Music", "Maestro", "Failed", "Post queue cleared before posting", "Cleared"),
                           Entry("M002", "Music", "Maestro", "OK", "Flushed", "B"),
                           Entry("M003", "Music", "Maestro", "Failed", "Billboard file could not be written", "Unwritable"),
                           Entry("M004", "Music", "Maestro", "Failed", "not posted before shutdown", "Unwritable at close"),
                       }));
}

// Checks that a relative billboard folder is made under the home folder, not the working
// directory.
TEST_F(NowPlayingTest, BillboardsLandInTheHomeFolderWhateverTheWorkingDirectory)
{
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    Ini(u"Posting", u"TextDir", QStringLiteral("boards")); // relative, and not there yet
    // An empty user-defined file name gives UserPost.txt, read from the same place as the
    // billboards.
    Ini(u"Posting", u"UserDefTxtFile", QString());
    Ini(u"Posting", u"PostUserDefTxtFile", QStringLiteral("True"));
    Ini(u"Posting", u"UserDefTxtBB", QStringLiteral("<%SongTitle%>"));
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // Moves the working directory so any file written relative to it would show up there.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Start();
    Play(Extended(QStringLiteral("M001"), QStringLiteral("Title"), QStringLiteral("Artist")));
    EXPECT_EQ(ReadFile(QStringLiteral("boards/Post.txt")), QByteArray("Now playing on your station...|\r\nArtist|\r\nTitle|"));
    EXPECT_EQ(ReadFile(QStringLiteral("UserPost.txt")), QByteArray("Title"));
    // Nothing was written in the working directory.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    ASSERT_TRUE(QDir::setCurrent(previous));
}

} // namespace

namespace {

// A MUSIC cart is looked up only in a music table that is open and holds songs; otherwise
// nothing is posted, not even the category's alternate message.
TEST_F(NowPlayingTest, MusicCartWithTheMusicTableClosedOrEmptyPostsNothing)
{
    // Tables start empty; closing the music table is the second case.
    Ini(u"Music", u"UseMusic", QStringLiteral("True"));
    AddCategory(QStringLiteral("Music"), QStringLiteral("M###"));
    AddMessage(QStringLiteral("Music"), QStringLiteral("Station ID"), QStringLiteral("s1"),
               QStringLiteral("s2"), QStringLiteral("s3"));
    Start();
    struct TCase
    {
        const char* what;
        std::function<void()> prepare;
    };
    // First case leaves the music table empty; second closes it.
    const TCase cases[] = {
        {"empty",
         [] {
         }},
        {"closed",
         [this] {
             music->Close();
         }},
    };
    for (const TCase& c : cases) {
        c.prepare();
        // Neither case writes a billboard, though the view still shows cart and category.
        Play(Report(QStringLiteral("M001"), u'0', u'0'));
        EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Post.txt")))) << c.what;
        EXPECT_EQ(view.nowPlaying,
                  (QStringList{QStringLiteral("M001"), QStringLiteral("Music"), QString(), QString()}))
            << c.what;
    }
    // With songs in the table, a cart it lacks gets the alternate message.
    music->Open();
    AddSong(QStringLiteral("M002"), QStringLiteral("Song"), QStringLiteral("Singer"));
    Play(Report(QStringLiteral("M001"), u'0', u'0'));
    EXPECT_EQ(AsRun(), (std::vector<TAsRun>{Entry("M001", "Music", "AltMsg", "OK", "Posted alternate message",
                                                  "Station ID")}));
}

} // namespace

namespace {

// Opens a second connection to the same file so schema changes happen under the controller's open
// handle.
void ExecOn(const QString& file, const char* sql)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    char* error = nullptr;
    // The error text is printed when the statement fails.
    EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // sqlite3_free accepts a null pointer, so no check is needed.
    sqlite3_free(error);
    sqlite3_close(other);
}

// A database that refuses a write (a full disk) or loses a table under the handle (another
// program) costs the plays it hits no more than their own posting, and each play still ends in
// one as-run entry.
TEST_F(NowPlayingTest, DatabaseTroubleDuringAPlayLeavesOneEntryAndUsableTables)
{
    Ini(u"General", u"AltMessages", QStringLiteral("True"));
    AddCategory(QStringLiteral("Promos"), QStringLiteral("P###"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"));
    Start();
    // The trigger aborts every update of MESSAGES, so stamping a message's last date fails as on a
    // full disk.
    ExecOn(DbFile(), "CREATE TRIGGER refuse_stamp BEFORE UPDATE ON MESSAGES "
                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    Play(Report(QStringLiteral("P001"), u'0', u'0'));
    Play(Report(QStringLiteral("P002"), u'0', u'0'));
    // Both plays posted the message, yet the stamp was refused, so it is still the never-posted
    // mark.
    EXPECT_EQ(LastDate(QStringLiteral("A")), ZentorSchema::NeverPosted());
    ExecOn(DbFile(), "DROP TRIGGER refuse_stamp");
    // With the trigger gone the stamp succeeds and equals the fake clock of this play.
    Play(Report(QStringLiteral("P003"), u'0', u'0'));
    EXPECT_EQ(LastDate(QStringLiteral("A")), now);

    // Dropping the table under the open handle makes the next lookup fail.
    ExecOn(DbFile(), "DROP TABLE MESSAGES");
    Play(Report(QStringLiteral("P004"), u'0', u'0'));
    auto entries = AsRun();
    ASSERT_EQ(entries.size(), 4u);
    // The message text after the prefix comes from SQLite, so it is checked by prefix and then
    // cleared before the full comparison.
    EXPECT_TRUE(entries[3].Message.startsWith(QStringLiteral("Database error: "))) << entries[3].Message.toStdString();
    entries[3].Message.clear();
    EXPECT_EQ(entries, (std::vector<TAsRun>{
                           Entry("P001", "Promos", "AltMsg", "OK", "Posted alternate message", "A"),
                           Entry("P002", "Promos", "AltMsg", "OK", "Posted alternate message", "A"),
                           Entry("P003", "Promos", "AltMsg", "OK", "Posted alternate message", "A"),
                           Entry("P004", "", "", "Failed", ""),
                       }));
}

} // namespace
