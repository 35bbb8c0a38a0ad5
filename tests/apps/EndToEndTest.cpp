// Zentor as a station runs it: the real binary, headless, against the host simulator over TCP,
// a real FTP server and the encoder simulator, with a seeded database; and Ranvue following
// the as-run file it writes.

#include "AsRunFile.h"
#include "AsRunFollower.h"
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "FtpServer.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dbSchema.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "nvIniFiles.h"
#include "nvScramble.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test gets a temporary home with a freshly created and seeded Zentor database. Zentor and
// the simulators are started by StartAll inside the test, so SetUp leaves nothing running.
class EndToEndTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        // The base class makes the temporary home first; PathOf and Home below resolve inside it.
        TTempHomeTest::SetUp();
        // The database as Zentor's first start makes it, then filled.
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
        {
            // The block scope destroys TdmData before the test's own TffDatabase opens the same
            // alias, so the two never hold the database at once.
            THeadlessOperator op;
            TdmData data(op, {});
            QString location;
            // On failure, location carries the text streamed into the assertion message.
            ASSERT_TRUE(data.fActivateDb(false, QString(), &location)) << location.toStdString();
        }
        // Zentor itself reads this alias, so TearDown deletes it again; otherwise the next test
        // would find a stale one.
        db.AliasName = QStringLiteral("Zentor");
        db.Open();
        Seed();
        db.Close();
    }

    // If an assertion stopped the test before the SIGTERM step, Zentor may still be running; it is
    // killed and reaped so the next test's home is not shared with a live process.
    void TearDown() override
    {
        if (zentor.state() != QProcess::NotRunning) {
            zentor.kill();
            zentor.waitForFinished();
        }
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }

    // Writes only what the tests look for: MUSIC and JINGLE categories with cart masks, one jingle
    // message whose lines make the alternate billboard, and the music cart M001 with its title and
    // artist.
    void Seed()
    {
        TffTable cats(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
        TffTable msgs(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
        // Every posted message record passes through ZentorSchema::MessageBeforePost, just as
        // records written through the schema's own path would.
        msgs.BeforePost = ZentorSchema::MessageBeforePost;
        TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
        cats.Open();
        msgs.Open();
        music.Open();
        // A category found by FindKey on CatIdx is edited in place and only its Masks change; a
        // missing one is inserted with its name. Seeding therefore does not depend on which
        // categories the first start made.
        for (const auto& [name, masks] : {std::pair{"MUSIC", "M###"}, std::pair{"JINGLE", "J###"}}) {
            // The first start makes some categories already; those get the demo's masks.
            if (cats.FindKey({QString::fromLatin1(name)})) {
                cats.Edit();
            } else {
                cats.Insert();
                cats.FieldByName(QStringLiteral("Category")).SetAsString(QString::fromLatin1(name));
            }
            cats.FieldByName(QStringLiteral("Masks")).SetAsString(QString::fromLatin1(masks));
            cats.Post();
        }
        msgs.Insert();
        msgs.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("JINGLE"));
        msgs.FieldByName(QStringLiteral("Desc")).SetAsString(QStringLiteral("Station promo"));
        msgs.FieldByName(QStringLiteral("Line1")).SetAsString(QStringLiteral("KZEN 101.5"));
        msgs.FieldByName(QStringLiteral("Line2")).SetAsString(QStringLiteral("The sound of the valley"));
        msgs.FieldByName(QStringLiteral("Line3")).SetAsString(QString());
        // The date range is wide enough that the promo counts as current on any run date.
        msgs.FieldByName(QStringLiteral("BegDate")).SetAsDate(QDate(2000, 1, 1));
        msgs.FieldByName(QStringLiteral("EndDate")).SetAsDate(QDate(2999, 12, 31));
        msgs.Post();
        music.Insert();
        music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
        music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Live At Leeds"));
        music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("The Who"));
        music.Post();
    }

    // Each call opens the editor anew and writes a single key, so the order of calls in StartAll
    // does not matter.
    void Ini(const char* section, const char* key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    // The name is built from the date at the moment of the call, for example yyyyMMdd followed by
    // _Zentor_Log.Txt, in the home directory.
    QString AsRunFile() const
    {
        return PathOf(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                      QStringLiteral("_Zentor_Log.Txt"));
    }

    // The peers, the settings that point Zentor at them, and Zentor itself, headless.
    void StartAll()
    {
        // Each peer starts before the ini is written, because the ports it ends up on go into the
        // settings.
        ASSERT_TRUE(host.Start());
        ASSERT_TRUE(ftp.Start());
        // With port 0 the simulator picks its own port, which encoder.Port() then reports. Model 2
        // matches the RDS Encoder setting below.
        ASSERT_TRUE(encoder.Start(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2")}));
        out = PathOf(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        Ini("General", "ConnectType", QStringLiteral("1"));
        Ini("General", "AltMessages", QStringLiteral("True"));
        Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
        Ini("TCPIP", "ListenPort", QString::number(host.TextPort()));
        Ini("TCPIP", "XfrPort", QString::number(host.XfrPort()));
        Ini("Music", "UseMusic", QStringLiteral("True"));
        Ini("Posting", "TextDir", out);
        Ini("Posting", "TxtBB", QStringLiteral("Now playing on KZEN..."));
        Ini("Posting", "PostTxtFTP", QStringLiteral("True"));
        Ini("Posting", "PostUserDefTxtFile", QStringLiteral("True"));
        Ini("Posting", "UserDefTxtFile", out + QStringLiteral("/nowplaying.xml"));
        Ini("Posting", "UserDefTxtBB",
            QStringLiteral(
                "<song title=\"<%SongTitle%>\" artist=\"<%SongArtist%>\" length=\"<%SongLength%>\"/>"));
        Ini("Posting", "UserDefAltTxtBB", QStringLiteral("<promo><%Line1%> - <%Line2%></promo>"));
        Ini("FTP", "ServerURL", QStringLiteral("127.0.0.1"));
        Ini("FTP", "Port", QString::number(ftp.Port()));
        Ini("FTP", "PassiveMode", QStringLiteral("True"));
        Ini("FTP", "UserName", ftp.User());
        // The FTP password is stored only in scrambled form, through nv::ScrambleByPosition.
        Ini("FTP", "Pwd", nv::ScrambleByPosition(ftp.Password()));
        Ini("RDS", "Enabled", QStringLiteral("True"));
        Ini("RDS", "Encoder", QStringLiteral("2"));
        Ini("RDS", "CommMode", QStringLiteral("1"));
        Ini("RDS", "RDS_IP_Addr", QStringLiteral("127.0.0.1"));
        Ini("RDS", "RDS_IP_Port", QString::number(encoder.Port()));

        // Without DISPLAY or WAYLAND_DISPLAY no display server can be reached, so the test also
        // shows that --headless needs none.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        zentor.setProcessEnvironment(env);
        zentor.start(QStringLiteral(ZENTOR_BINARY),
                     {QStringLiteral("--headless"), QStringLiteral("--home"), Home()});
        // The wait for the host to log "recv 1Zentor" proves that Zentor read the ini and
        // connected. On a time-out, the message carries the host's output and Zentor's stderr.
        ASSERT_TRUE(zentor.waitForStarted(10000));
        // Logged in at the host once start-up has run.
        ASSERT_TRUE(WaitUntil([&] { return host.Output().contains(QStringLiteral("recv 1Zentor")); }, 20000))
            << host.Output().toStdString()
            << QString::fromLocal8Bit(zentor.readAllStandardError()).toStdString();
    }

    // Reads the copy on the FTP server, not the local file.
    QByteArray Uploaded() const { return ftp.ReadFile(QStringLiteral("Post.txt")); }

    // Opened only while seeding; Zentor has the database to itself while it runs.
    TffDatabase db;
    QProcess zentor;
    THostSimProcess host;
    TFtpServer ftp;
    TRdsSimProcess encoder;
    QString out;
};

TEST_F(EndToEndTest, PlayedCartsArePostedUploadedSentToTheEncoderAndLogged)
{
    StartAll();
    // An ASSERT failing inside StartAll returns only from StartAll, so the test has to check for
    // it and stop here.
    if (HasFatalFailure())
        return;

    // The host plays M001. Its length, 03:25, turns up later in the user-defined billboard.
    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    ASSERT_TRUE(
        WaitUntil([&] { return ftp.ReadFile(QStringLiteral("Post.txt")).contains("Live At Leeds"); }, 20000))
        << ReadFile(QStringLiteral("ZentorAppInfo.txt")).toStdString();
    QFile local(out + QStringLiteral("/Post.txt"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    const QByteArray billboard = local.readAll();
    // The billboard begins with the Posting TxtBB text and then carries the cart's data.
    EXPECT_TRUE(billboard.startsWith("Now playing on KZEN...")) << billboard.toStdString();
    EXPECT_TRUE(billboard.contains("The Who"));
    // The upload must match the local Post.txt byte for byte.
    EXPECT_EQ(ftp.ReadFile(QStringLiteral("Post.txt")), billboard);
    const QString billboard2 = out + QStringLiteral("/nowplaying.xml");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(billboard2); }));
    QFile user(billboard2);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    // Each <%...%> field of UserDefTxtBB is replaced by the cart's title, artist and length.
    EXPECT_EQ(user.readAll(),
              QByteArray("<song title=\"Live At Leeds\" artist=\"The Who\" length=\"03:25\"/>"));
    // The filter is case-sensitive, so this checks that the title reaches the encoder in upper
    // case.
    ASSERT_TRUE(WaitUntil(
        [&] { return !encoder.Commands().filter(QStringLiteral("LIVE AT LEEDS")).isEmpty(); }, 10000))
        << encoder.Output().toStdString();

    // A jingle posts the alternate message of its category.
    host.Send(QStringLiteral("1PJ001  0 00:10 0"));
    ASSERT_TRUE(WaitUntil(
        [&] { return ftp.ReadFile(QStringLiteral("Post.txt")).contains("The sound of the valley"); }, 20000))
        << ReadFile(QStringLiteral("ZentorAppInfo.txt")).toStdString();
    // The jingle's alternate template is filled with Line1 and Line2 of the seeded promo. The loop
    // polls until the whole file matches, because it may be read halfway through a rewrite.
    ASSERT_TRUE(WaitUntil([&] {
        QFile f(billboard2);
        return f.open(QIODevice::ReadOnly) &&
               f.readAll() == "<promo>KZEN 101.5 - The sound of the valley</promo>";
    }));

    // SIGHUP applies changed settings: the RDS output moves to another encoder.
    TRdsSimProcess second;
    ASSERT_TRUE(second.Start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2")}));
    // Only the port changes in the ini; the signal that follows makes the running Zentor read it
    // again, without a restart.
    Ini("RDS", "RDS_IP_Port", QString::number(second.Port()));
    ::kill(static_cast<pid_t>(zentor.processId()), SIGHUP);
    ASSERT_TRUE(
        WaitUntil([&] { return second.Output().contains(QStringLiteral("connection from")); }, 10000));
    // The play comes once the settings pass has ended: a text handed over while the encoder link
    // is still being set up is not kept for later.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The first "Comms Setup complete" comes from start-up and the second from the SIGHUP
            // pass.
            return ReadFile(QStringLiteral("ZentorAppInfo.txt")).count("[CommsSetup] Comms Setup complete") >=
                   2;
        },
        10000));
    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    ASSERT_TRUE(WaitUntil(
        [&] { return !second.Commands().filter(QStringLiteral("LIVE AT LEEDS")).isEmpty(); }, 10000))
        << second.Output().toStdString();

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    // SIGTERM must give a clean exit with code 0, which also writes the Stop Pgrm entry.
    ASSERT_TRUE(zentor.waitForFinished(10000));
    EXPECT_EQ(zentor.exitCode(), 0);

    const QByteArray appLog = ReadFile(QStringLiteral("ZentorAppInfo.txt"));
    // The app log must hold no "Error" at all, the SIGHUP pass and encoder switch included.
    EXPECT_FALSE(appLog.contains("Error")) << appLog.toStdString();
    EXPECT_FALSE(appLog.contains("Tables need updating")) << appLog.toStdString();

    QFile asRun(AsRunFile());
    ASSERT_TRUE(asRun.open(QIODevice::ReadOnly));
    QStringList statuses;
    for (const QByteArray& line : asRun.readAll().split('\n')) {
        // Only full-width as-run lines are read; shorter ones, such as the empty piece after the
        // last newline, are skipped. The cart sits in columns 24–27 and the status in columns
        // 66–75. A start line with a blank cart gives "    |Start Pgrm", which trims to "|Start
        // Pgrm".
        if (line.size() >= 219)
            statuses.append(QString::fromLatin1(line.mid(24, 4) + u'|' + line.mid(66, 10)).trimmed());
    }
    // One Start and one Stop around the three plays, in play order, the M001 sent after SIGHUP
    // included.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("|Start Pgrm"), QStringLiteral("M001|OK"),
                                     QStringLiteral("J001|OK"), QStringLiteral("M001|OK"),
                                     QStringLiteral("|Stop Pgrm")}));
}

// Peers that go away and come back: Zentor stays up, reports, and carries on by itself.
TEST_F(EndToEndTest, HostEncoderAndFtpServerComeBackWithoutARestart)
{
    StartAll();
    if (HasFatalFailure())
        return;
    // The encoder link must be up before it is dropped; otherwise the later count of two
    // connections would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return encoder.Output().contains(QStringLiteral("connection from")); }));

    host.Send(QStringLiteral("!drop"));
    // A second "recv 1Zentor" means Zentor logged in again by itself after the host simulator
    // dropped it.
    ASSERT_TRUE(WaitUntil([&] { return host.Output().count(QStringLiteral("recv 1Zentor")) >= 2; }, 20000))
        << host.Output().toStdString();

    encoder.Send(QStringLiteral("!drop"));
    ASSERT_TRUE(
        WaitUntil([&] { return encoder.Output().count(QStringLiteral("connection from")) >= 2; }, 20000))
        << encoder.Output().toStdString();

    // The FTP server is down when the post is made: the file is written, the upload waits.
    const int ftpPort = ftp.Port();
    // Stopping FTP before the play shows that the local file and the encoder output do not wait on
    // the upload.
    ftp.Stop();
    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile local(out + QStringLiteral("/Post.txt"));
            return local.open(QIODevice::ReadOnly) && local.readAll().contains("Live At Leeds");
        },
        20000));
    ASSERT_TRUE(WaitUntil(
        [&] { return !encoder.Commands().filter(QStringLiteral("LIVE AT LEEDS")).isEmpty(); }, 10000))
        << encoder.Output().toStdString();
    ASSERT_TRUE(ftp.Start(ftpPort));
    // The upload lands only after the restart, with no new play; a failure shows Zentor's FTP log.
    ASSERT_TRUE(WaitUntil([&] { return Uploaded().contains("Live At Leeds"); }, 20000))
        << ReadFile(QStringLiteral("FTP_Log.txt")).toStdString();
    EXPECT_EQ(zentor.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    ASSERT_TRUE(zentor.waitForFinished(10000));
    EXPECT_EQ(zentor.exitCode(), 0);
    const QByteArray ftpLog = ReadFile(QStringLiteral("FTP_Log.txt"));
    // The failed connection during the outage has to be in the FTP log, followed by the completed
    // transfer.
    EXPECT_TRUE(ftpLog.contains("Couldn't connect to server"))
        << ftpLog.toStdString(); // the outage was reported
    EXPECT_TRUE(ftpLog.contains("226 Transfer complete."));
}

// A monitor reading status.json sees play starts and a host drop, and never a half-written file.
TEST_F(EndToEndTest, StatusFileFollowsPlayStartsAndHostDrops)
{
    StartAll();
    if (HasFatalFailure())
        return;
    // Counts reads that opened the file but did not parse as a JSON object; a file that is not
    // there yet is not counted.
    int unreadable = 0;
    QJsonObject status;
    // Reads as often as it can, so a file written in place would be caught between two writes.
    const auto statusIs = [&](const std::function<bool(const QJsonObject&)>& wanted) {
        // Each predicate handed to WaitUntil re-reads the file. It keeps the last good object in
        // status, for the failure messages and the later checks.
        return [&, wanted] {
            QFile f(PathOf(QStringLiteral("status.json")));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                ++unreadable;
                return false;
            }
            status = doc.object();
            return wanted(status);
        };
    };
    const auto field = [](const QJsonObject& o, const char* part, const char* name) {
        return o.value(QString::fromLatin1(part)).toObject().value(QString::fromLatin1(name)).toString();
    };

    ASSERT_TRUE(WaitUntil(statusIs([&](const QJsonObject& s) {
                              return s.value(QStringLiteral("state")).toString() ==
                                         QStringLiteral("running") &&
                                     field(s, "host", "state") == QStringLiteral("connected");
                          }),
                          20000))
        << QJsonDocument(status).toJson().toStdString();
    // The pid in the file has to be that of the process the test started.
    EXPECT_EQ(status.value(QStringLiteral("pid")).toInteger(), zentor.processId());
    EXPECT_EQ(field(status, "host", "address"),
              QStringLiteral("127.0.0.1:") + QString::number(host.TextPort()));
    EXPECT_EQ(field(status, "ftp", "state"), QStringLiteral("running"));
    EXPECT_EQ(field(status, "encoder", "state"), QStringLiteral("running"));
    // No play has happened yet, so lastPost is null and not an empty object.
    EXPECT_TRUE(status.value(QStringLiteral("lastPost")).isNull());

    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    ASSERT_TRUE(WaitUntil(statusIs([&](const QJsonObject& s) {
                              return field(s, "lastPost", "cart") == QStringLiteral("M001");
                          }),
                          20000))
        << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(field(status, "lastPost", "title"), QStringLiteral("Live At Leeds"));
    EXPECT_EQ(field(status, "lastPost", "artist"), QStringLiteral("The Who"));
    // The category in the status file is "Music", not the database key "MUSIC".
    EXPECT_EQ(field(status, "lastPost", "category"), QStringLiteral("Music"));
    EXPECT_FALSE(field(status, "lastPost", "time").isEmpty());

    // The host goes away: the file says so within a second or so, and keeps the last post.
    host.Stop();
    // The host simulator stops for good here, unlike the drop in the test above, so Zentor can
    // only report the loss.
    ASSERT_TRUE(WaitUntil(statusIs([&](const QJsonObject& s) {
                              return field(s, "host", "state") == QStringLiteral("disconnected");
                          }),
                          20000))
        << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(field(status, "lastPost", "cart"), QStringLiteral("M001"));

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    ASSERT_TRUE(zentor.waitForFinished(10000));
    EXPECT_EQ(zentor.exitCode(), 0);
    // The predicate is called once, right away, with nothing to wait for: after exit the file must
    // already say "stopped".
    ASSERT_TRUE(statusIs([](const QJsonObject& s) {
        return s.value(QStringLiteral("state")).toString() == QStringLiteral("stopped");
    })())
        << QJsonDocument(status).toJson().toStdString();
    // Across every poll in the test, no read caught a partly written file.
    EXPECT_EQ(unreadable, 0);
}

// Ranvue's live day against the real writer: the followed as-run file brings the entries
// Zentor writes into the rows and the grouped model, each once, in order.
TEST_F(EndToEndTest, ALiveDayViewFollowsTheEntriesZentorWrites)
{
    // The follower fills set; the model groups the same set by hour.
    TGeneralDataSet set;
    // Gathers one column over all current rows, in row order.
    const auto column = [&](TAsRunColumn c) {
        QStringList values;
        for (int r = 0; r < set.RecordCount(); ++r)
            values.append(set.GetRecord(r).Value(static_cast<int>(c)).toString());
        return values;
    };
    // Followed before Zentor has made today's file.
    TAsRunFollower follower(set, Home(), SystemClock());
    // Polls every 200 ms, so a new file or appended lines show up quickly in the wait loops.
    follower.PollIntervalMs = 200;
    TAsRunViewModel model(set);
    model.SetGroupColumn(static_cast<int>(TAsRunColumn::Hour));
    // A full reload rebuilds the grouped model; appended rows are added to it incrementally.
    QObject::connect(&follower, &TAsRunFollower::Reloaded, &model, &TAsRunViewModel::Refresh);
    QObject::connect(&follower, &TAsRunFollower::RowsAppended, &model, &TAsRunViewModel::RecordsAppended);
    follower.Start();
    // Zentor has not been started yet, so the follower has no file to read and no rows.
    EXPECT_EQ(set.RecordCount(), 0);

    StartAll();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return column(TAsRunColumn::Status).contains(QStringLiteral("Start Pgrm")); },
                          20000));
    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    // The two plays are sent back to back, so the follower may pick up both in one append.
    host.Send(QStringLiteral("1PJ001  0 00:10 0"));
    ASSERT_TRUE(
        WaitUntil([&] { return column(TAsRunColumn::CartNo).contains(QStringLiteral("J001")); }, 20000))
        << ReadFile(QStringLiteral("ZentorAppInfo.txt")).toStdString();
    EXPECT_TRUE(column(TAsRunColumn::Title).contains(QStringLiteral("Live At Leeds")));

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    // This test allows longer for exit than the others, and then waits for the follower to see the
    // Stop Pgrm line.
    ASSERT_TRUE(zentor.waitForFinished(20000));
    ASSERT_TRUE(
        WaitUntil([&] { return column(TAsRunColumn::Status).contains(QStringLiteral("Stop Pgrm")); }, 10000));

    TGeneralDataSet whole;
    TAsRunFileReader reader;
    // A single fresh read of the finished file is the reference. Equal counts and equal cells in
    // every row show that each entry arrived exactly once, in order.
    ASSERT_TRUE(reader.AppendRows(whole, follower.FileName())) << reader.ErrorText().toStdString();
    ASSERT_EQ(set.RecordCount(), whole.RecordCount());
    for (int r = 0; r < whole.RecordCount(); ++r) {
        for (int c = 0; c < kAsRunColumnCount; ++c)
            EXPECT_EQ(set.GetRecord(r).Value(c), whole.GetRecord(r).Value(c))
                << "row " << r << " column " << c;
    }
    // The children of all hour groups add up to the row count, so the grouped model holds every
    // row exactly once.
    int grouped = 0;
    for (int g = 0; g < model.rowCount(); ++g)
        grouped += model.rowCount(model.index(g, 0));
    EXPECT_EQ(grouped, set.RecordCount());
}

} // namespace
