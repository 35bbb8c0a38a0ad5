// The controller with its outputs: billboards expire at the item's end, and extra outputs run
// beside the billboards without holding them up.

#include "DatabaseFixture.h"
#include "HttpServer.h"
#include "LogFacade.h"
#include "Main.h"
#include "OutputsWiring.h"
#include "StatusFile.h"
#include "TestWait.h"
#include "dmFTP_Thread.h"
#include "nvIniFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// An extended play-start report: the host names category, title and artist itself.
QString Report(const QString& cart, const QString& length, const QString& title, const QString& artist)
{
    // The four values fill the placeholders in order: cart and length go into the fixed fields,
    // title and artist into the bracketed ones, with the category always MUSIC.
    return QStringLiteral("1P%1  0 %2 0[x][MUSIC][%3][%4]").arg(cart, length, title, artist);
}

// Runs a whole main controller on the database fixture, collecting its log lines in log. Each line
// is "[tag] message", which is what the log.filter checks match on.
class OutputsControllerTest : public TDatabaseTest
{
protected:
    void SetUp() override
    {
        TDatabaseTest::SetUp();
        // Billboard files are written to the fixture's home directory, where ReadFile looks for
        // Post.txt and User.txt.
        Ini(u"Posting", u"TextDir", Home());
        Ini(u"Posting", u"TxtBB", QStringLiteral("Now playing"));
        Ini(u"Posting", u"UserDefTxtFile", PathOf(QStringLiteral("User.txt")));
    }

    void TearDown() override
    {
        // Only if Start ran: the form is closed and then destroyed before the controller is freed,
        // and the logs are stopped after.
        if (controller) {
            controller->FormClose();
            controller->FormDestroy();
            controller.reset();
        }
        StopAsRunLog();
        StopAppLog();
        TDatabaseTest::TearDown();
    }

    void Ini(QStringView section, QStringView key, const QString& value)
    {
        // Each call opens the ini file and writes one value, so settings written after Start only
        // take effect through ApplyChangedSettings.
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(section.toString(), key.toString(), value);
    }

    void Start()
    {
        controller = std::make_unique<TMainController>(op, QStringList());
        // The sink is set before FormCreate, so messages from startup, such as a broken output
        // section, are captured too.
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
        });
        // Shorter sleeps between the FTP worker's passes keep the waits short. The worker does not
        // keep its own log.
        controller->SetFtpWorkerSetup([](TnvFTPThread& w) {
            w.PassSleepMs = 2;
            w.OwnLog = false;
        });
        controller->FormCreate();
        controller->CreateFtpWorker();
        // An item of 2 s ends after 400 ms.
        controller->Outputs().Timings().MsPerSecond = 200;
    }

    void Play(const QString& report)
    {
        // Waits until the FTP queue is empty and no posts are pending, so a test reads the files
        // only once the play start has been fully posted.
        controller->HandlePlayStart(report);
        ASSERT_TRUE(WaitUntil([&] {
            return controller->FtpWorker()->QueueCount() == 0 && controller->PendingPosts().empty();
        }));
    }

    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    QStringList log;
};

TEST_F(OutputsControllerTest, BillboardsShowTheExpiryTextOnceTheItemHasEnded)
{
    // The CR and LF tokens in the expiry text become a CRLF in Post.txt. The user-defined file
    // gets its own expiry text, "Off air".
    Ini(u"Posting", u"ExpiryTxt", QStringLiteral("KZEN 101.5|<%CR%><%LF%>"));
    Ini(u"Posting", u"PostUserDefTxtFile", QStringLiteral("True"));
    Ini(u"Posting", u"UserDefTxtBB", QStringLiteral("<%SongTitle%>"));
    Ini(u"Posting", u"UserDefExpiryTxt", QStringLiteral("Off air"));
    Start();
    Play(Report(QStringLiteral("M001"), QStringLiteral("00:02"), QStringLiteral("Tommy"),
                QStringLiteral("The Who")));
    // The item is 2 s long, which the scaled clock turns into 400 ms, after which both files must
    // hold their expiry text.
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(QStringLiteral("Post.txt")) == "KZEN 101.5|\r\n" &&
               ReadFile(QStringLiteral("User.txt")) == "Off air";
    })) << log.join(u'\n').toStdString();
    // The expiry posts are confirmed as such, not looked for among the play starts' posts.
    ASSERT_TRUE(WaitUntil([&] { return log.filter(QStringLiteral(" written.")).size() == 2; }));
    // The item id is the last word of the line, with its trailing character cut off.
    for (const QString& queued : log.filter(QStringLiteral("expiry text queued as item "))) {
        const QString id = queued.section(u' ', -1).chopped(1);
        EXPECT_TRUE(log.filter(QStringLiteral("Item ") + id + QStringLiteral(" not found")).isEmpty())
            << id.toStdString();
    }

    // The next item comes before the first one's end: the first one's expiry is dropped, and an
    // item without a length does not expire.
    Play(Report(QStringLiteral("M002"), QStringLiteral("00:02"), QStringLiteral("First"),
                QStringLiteral("A")));
    // M003 comes right after M002, so M002's expiry is dropped. "xx:yy" is no length at all, so
    // M003 never expires.
    Play(Report(QStringLiteral("M003"), QStringLiteral("xx:yy"), QStringLiteral("Second"),
                QStringLiteral("B")));
    // A predicate that never holds turns this into a plain 800 ms wait, twice an item's 400 ms.
    WaitUntil([] { return false; }, 800);
    EXPECT_EQ(ReadFile(QStringLiteral("User.txt")), QByteArray("Second"));
    EXPECT_TRUE(ReadFile(QStringLiteral("Post.txt")).contains("Second"));
}

TEST_F(OutputsControllerTest, HungOutputDelaysNeitherTheBillboardNorTheOtherOutput)
{
    THttpTestServer hook;
    THttpTestServer hung;
    ASSERT_TRUE(hook.Start());
    ASSERT_TRUE(hung.Start());
    // Output3 has a 2 s timeout and no retries, so a single unanswered request ends in one error.
    hung.Script({0, 0});
    Ini(u"Output1", u"Name", QStringLiteral("Web"));
    Ini(u"Output1", u"Kind", QStringLiteral("webhook"));
    Ini(u"Output1", u"Enabled", QStringLiteral("True"));
    Ini(u"Output1", u"URL", hook.BaseUrl() + QStringLiteral("/np"));
    Ini(u"Output3", u"Name", QStringLiteral("Stuck"));
    Ini(u"Output3", u"Enabled", QStringLiteral("True"));
    Ini(u"Output3", u"URL", hung.BaseUrl());
    Ini(u"Output3", u"TimeoutSecs", QStringLiteral("2"));
    Ini(u"Output3", u"Retries", QStringLiteral("0"));
    // A broken section is named and left out; the others run.
    Ini(u"Output4", u"Enabled", QStringLiteral("True"));
    // This section has no Name, and its ftp URL makes it unusable. It is logged under its section
    // name and not run.
    Ini(u"Output4", u"URL", QStringLiteral("ftp://example.org/"));
    Start();
    TStatusFile status(*controller, PathOf(QStringLiteral("status.json")));
    EXPECT_TRUE(log.filter(QStringLiteral("[Outputs] Output4 [Output4] is not used")).size() == 1)
        << log.join(u'\n').toStdString();

    Play(Report(QStringLiteral("M001"), QStringLiteral("03:25"), QStringLiteral("Tommy"),
                QStringLiteral("The Who")));
    // Both servers have their request, but the stuck output's timeout has not run out yet.
    ASSERT_TRUE(WaitUntil([&] { return !hook.Requests().isEmpty() && !hung.Requests().isEmpty(); }));
    // The billboard was written and the as-run entry made while the stuck output still waits.
    EXPECT_TRUE(ReadFile(QStringLiteral("Post.txt")).contains("Tommy"));
    EXPECT_TRUE(log.filter(QStringLiteral("[Stuck] ERROR")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(hook.Requests()[0].Body).object().value(QStringLiteral("title")).toString(),
        QStringLiteral("Tommy"));

    // The 2 s timeout passes without retries: the error is logged and also kept as the
    // controller's last error.
    ASSERT_TRUE(WaitUntil([&] {
        return !log.filter(QStringLiteral("[Stuck] ERROR: Stuck post not sent")).isEmpty();
    })) << log.join(u'\n').toStdString();
    EXPECT_TRUE(controller->LastError().contains(QStringLiteral("Stuck post not sent")));
    EXPECT_EQ(log.filter(QStringLiteral("[Web] Post sent: The Who - Tommy")).size(), 1);

    // Only the two outputs that run appear. Output3 is listed under its section with one failure
    // and an error text.
    const QJsonArray outputs = status.Document().value(QStringLiteral("outputs")).toArray();
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Web"));
    EXPECT_EQ(outputs[0].toObject().value(QStringLiteral("posted")).toInt(), 1);
    EXPECT_EQ(outputs[1].toObject().value(QStringLiteral("section")).toString(), QStringLiteral("Output3"));
    EXPECT_EQ(outputs[1].toObject().value(QStringLiteral("failed")).toInt(), 1);
    EXPECT_FALSE(outputs[1].toObject().value(QStringLiteral("lastError")).toString().isEmpty());
}

TEST_F(OutputsControllerTest, SettingsChangeLeavesUnchangedOutputsWithWhatTheyHaveWaiting)
{
    THttpTestServer late;
    THttpTestServer added;
    ASSERT_TRUE(late.Start());
    ASSERT_TRUE(added.Start());
    Ini(u"Output1", u"Name", QStringLiteral("Late"));
    Ini(u"Output1", u"Enabled", QStringLiteral("True"));
    Ini(u"Output1", u"URL", late.BaseUrl());
    // The one-second delay keeps Late's post waiting while the settings change below is applied.
    Ini(u"Output1", u"DelaySecs", QStringLiteral("1"));
    Start();
    Play(Report(QStringLiteral("M001"), QStringLiteral("03:25"), QStringLiteral("Tommy"),
                QStringLiteral("The Who")));
    // Another output is added while the first one's post still waits for its delay.
    Ini(u"Output2", u"Name", QStringLiteral("Added"));
    Ini(u"Output2", u"Enabled", QStringLiteral("True"));
    Ini(u"Output2", u"URL", added.BaseUrl());
    // Only the new section starts. Late is not restarted, so its waiting post is still sent.
    controller->ApplyChangedSettings();
    EXPECT_EQ(log.filter(QStringLiteral("[Added] Output started")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("[Late] Output started")).size(), 1) << log.join(u'\n').toStdString();
    ASSERT_TRUE(late.WaitForRequests(1, 5000)) << log.join(u'\n').toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(late.Requests()[0].Body).object().value(QStringLiteral("title")).toString(),
        QStringLiteral("Tommy"));
    // A changed section starts its output anew; the others go on.
    Ini(u"Output1", u"TimeoutSecs", QStringLiteral("5"));
    controller->ApplyChangedSettings();
    EXPECT_EQ(log.filter(QStringLiteral("[Late] Output started")).size(), 2);
    EXPECT_EQ(log.filter(QStringLiteral("[Added] Output started")).size(), 1);
    // Both outputs remain, and Late is still listed first.
    ASSERT_EQ(controller->Outputs().States().size(), 2u);
    EXPECT_EQ(controller->Outputs().States()[0].Name, QStringLiteral("Late"));
}

} // namespace
