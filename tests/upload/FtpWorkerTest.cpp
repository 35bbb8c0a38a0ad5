/*
 * Runs the FTP posting worker against a temporary home, a local test FTP server and a receiver
 * that records every message the worker sends. Each test builds queue items with Item (local
 * billboard file only) or Upload (local file plus FTP upload), queues them, waits with Deliver
 * until the receiver or the queue reaches an expected state, then stops the worker and checks the
 * written files, the server's stored files, the receiver's messages and FTP_Log.txt. The fixture
 * creates a fresh worker per test with a short pass interval and timeout. The worker's MainWnd
 * points at the receiver, so the receiver must outlive the worker.
 */
#include "FtpReceiver.h"
#include "FtpServer.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmFTP_Thread.h"
#include "nvFtpClient.h"
#include "nvWinMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <mutex>

namespace {

// A port on which nothing listens.
int ClosedPort()
{
    // The server is destroyed on return, so the returned port was free a moment ago and now has no
    // listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

class FtpWorkerTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first so the temporary home exists before the worker starts
        // logging into it.
        TTempHomeTest::SetUp();
        worker = std::make_unique<TnvFTPThread>();
        // Routes every worker message into the receiver, which the tests inspect.
        worker->MainWnd = &receiver;
        worker->Verbose = true;
        // A 5 ms pass interval and a 5 s FTP timeout keep retry loops short enough for the test
        // timeouts.
        worker->PassSleepMs = 5;
        worker->FtpTimeoutSec = 5;
    }

    void TearDown() override
    {
        // The worker is released first, while the temporary home and the receiver it writes to
        // still exist.
        worker.reset();
        TTempHomeTest::TearDown();
    }

    std::unique_ptr<TQueueObject> Item(const QString& id, const QString& file, const QString& text)
    {
        auto item = std::make_unique<TQueueObject>();
        item->ID = id;
        // PathOf places the billboard file inside the temporary home, so tests read it back with
        // ReadFile by the same relative name.
        item->LocalFileName = PathOf(file);
        item->MsgText = text;
        // Text mode: the upload tests rely on this when they compare line endings on the server.
        item->Binary = false;
        return item;
    }

    std::unique_ptr<TQueueObject> Upload(const QString& id, const QString& file, const QString& text,
                                         bool passive, const QString& folder = {})
    {
        auto item = Item(id, file, text);
        // HostDirName left empty sends the file to the server root, where the tests read Post.txt
        // directly.
        item->PostToFTP = true;
        item->Passive = passive;
        item->HostName = QStringLiteral("127.0.0.1");
        item->Port = QString::number(server.Port());
        item->UserName = server.User();
        item->PassWord = server.Password();
        item->HostDirName = folder;
        return item;
    }

    // Terminate stops the worker; after it, AddToQueue refuses new items.
    void StopWorker() { worker->Terminate(); }

    // Read as Latin-1 so any byte in the log maps to one character and can be searched for the
    // password.
    QString FtpLog() const { return QString::fromLatin1(ReadFile(QStringLiteral("FTP_Log.txt"))); }

    // Messages and the log never hold the password.
    void ExpectPasswordHidden()
    {
        const QString pw = server.Password();
        EXPECT_FALSE(FtpLog().contains(pw));
        for (const auto& m : receiver.messages)
            EXPECT_FALSE(m.Text.contains(pw)) << m.Text.toStdString();
    }

    bool Deliver(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        // Polls done until it returns true or timeoutMs passes; the 20 s default allows several
        // retry passes.
        return WaitUntil(done, timeoutMs);
    }

    // Declared before worker, so even without TearDown the worker is destroyed before the receiver
    // and server it uses.
    TReceiver receiver;
    TFtpServer server;
    std::unique_ptr<TnvFTPThread> worker;
};

TEST(FtpTicksTest, ElapsedTimeSurvivesTheWrapOfTheCounter)
{
    // Plain case: from tick 1000 to tick 6000 is 5000.
    EXPECT_EQ(TicksSince(1000, 6000), 5000u);
    // Across the wrap the expected count is the distance from 0xFFFFFF00 to 0xFFFFFFFF (0xFF) plus
    // the new value 0x100, 511 in all.
    EXPECT_EQ(TicksSince(0xFFFFFF00u, 0x100u), 0xFFu + 0x100u);
    EXPECT_EQ(TnvFtpClient::ObscurePassword(QStringLiteral("PASS secret"), QStringLiteral("secret")),
              QStringLiteral("PASS (password obscured)"));
    // The password and everything after it on the line is replaced, so "secret user" becomes one
    // marker.
    EXPECT_EQ(
        TnvFtpClient::ObscurePassword(QStringLiteral("230 welcome secret user"), QStringLiteral("secret")),
        QStringLiteral("230 welcome (password obscured)"));
    // An empty password leaves the line unchanged.
    EXPECT_EQ(TnvFtpClient::ObscurePassword(QStringLiteral("PASS x"), QString()), QStringLiteral("PASS x"));
    EXPECT_EQ(TnvFtpClient::StateName(9), QStringLiteral("Pasv Ready"));
    // A state number past the known ones maps to "Unknown State".
    EXPECT_EQ(TnvFtpClient::StateName(12), QStringLiteral("Unknown State"));
    int port = 0;
    // A service name is resolved to its port, here ftp to 21.
    EXPECT_TRUE(TnvFtpClient::ResolvePort(QStringLiteral("ftp"), &port));
    EXPECT_EQ(port, 21);
    EXPECT_FALSE(TnvFtpClient::ResolvePort(QStringLiteral("nosuchservice"), &port));
    // A number outside the TCP port range is rejected like an unknown name.
    EXPECT_FALSE(TnvFtpClient::ResolvePort(QStringLiteral("70000"), &port));
}

TEST_F(FtpWorkerTest, WriteFileOnlyItemIsWrittenReportedOnceAndRemoved)
{
    // Items are queued only after the worker reports ready; the queue starts empty.
    ASSERT_TRUE(worker->StartAndWaitReady());
    EXPECT_EQ(worker->QueueCount(), 0);
    ASSERT_TRUE(worker->AddToQueue(Item(QStringLiteral("{ID-1}"), QStringLiteral("Post.txt"),
                                        QStringLiteral("Now playing|\r\nThe Who|\r\nLive At Leeds|"))));
    // Waits for exactly one type 3 message and an empty queue, so the item was handled and
    // removed.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == 1 && worker->QueueCount() == 0; }));
    // The file keeps the text byte for byte, CRLFs included.
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("Now playing|\r\nThe Who|\r\nLive At Leeds|"));
    const auto& m = receiver.messages.back();
    EXPECT_EQ(m.ItemID, QStringLiteral("{ID-1}"));
    // The reported text is the same message with its CRLF line breaks dropped.
    EXPECT_EQ(m.Text, QStringLiteral("Now playing|The Who|Live At Leeds|"));
    StopWorker();
    EXPECT_EQ(receiver.Count(3), 1);
    const QString log = FtpLog();
    // Every worker log line carries the thread ID that the message reports, so the log and the
    // messages can be matched.
    const QString prefix = QStringLiteral("[TnvFTPThread: %1] ").arg(m.ThreadID);
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Thread starting.")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Posting Queue: Added message. (ID = {ID-1})")));
    EXPECT_TRUE(log.contains(prefix +
                             QStringLiteral("Posting Queue: Message written to file. (ID = {ID-1} FN = ") +
                             PathOf(QStringLiteral("Post.txt")) + u')'));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Posting Queue: Item count = 0")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Thread execution complete.")));
    // After StopWorker the queue no longer accepts items.
    EXPECT_FALSE(
        worker->AddToQueue(Item(QStringLiteral("{late}"), QStringLiteral("x.txt"), QStringLiteral("x"))));
}

TEST_F(FtpWorkerTest, MissingBillboardFolderIsMade)
{
    ASSERT_TRUE(worker->StartAndWaitReady());
    // Both missing folders, www and now, must be created before the file is written.
    worker->AddToQueue(
        Item(QStringLiteral("{F}"), QStringLiteral("www/now/Post.txt"), QStringLiteral("made")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == 1; }));
    EXPECT_EQ(ReadFile(QStringLiteral("www/now/Post.txt")), QByteArray("made"));
}

TEST_F(FtpWorkerTest, DelayedItemWaitsItsSeconds)
{
    // Fake tick counter read by the worker in place of the system clock, so the test moves time by
    // hand.
    std::atomic<quint32> now{1000};
    worker->TickCount = [&] {
        return now.load();
    };
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto item = Item(QStringLiteral("{D}"), QStringLiteral("Delayed.txt"), QStringLiteral("later"));
    item->DelaySecs = 5;
    item->CreatedTick = 1000;
    worker->AddToQueue(std::move(item));
    // Created at tick 1000 with 5 s delay: at 6000 exactly 5000 ms have passed, and the item must
    // still wait, so the due test is strictly greater.
    now = 6000; // exactly 5000 ms: still waiting
    // At a 5 ms pass interval, 100 ms gives the worker many passes to act too early if it would.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Delayed.txt"))));
    EXPECT_EQ(worker->QueueCount(), 1);
    // One more millisecond makes the item due.
    now = 6001;
    ASSERT_TRUE(Deliver([&] { return QFile::exists(PathOf(QStringLiteral("Delayed.txt"))); }));
}

TEST_F(FtpWorkerTest, UploadsPassiveAndActiveIntoAFolderWithTheSameLines)
{
    ASSERT_TRUE(server.Start());
    // The upload folder must exist on the server; a missing one fails the CWD, as tested below.
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("www")));
    ASSERT_TRUE(worker->StartAndWaitReady());
    const QString text = QStringLiteral("Now playing|\r\nThe Who|\r\nLive At Leeds|\r\n03:25|");
    // Passive upload into a relative folder name.
    worker->AddToQueue(
        Upload(QStringLiteral("{P}"), QStringLiteral("Post.txt"), text, true, QStringLiteral("www")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    // Active upload into the same folder given as an absolute path, after the passive one has a
    // type 2 message.
    worker->AddToQueue(
        Upload(QStringLiteral("{A}"), QStringLiteral("Active.txt"), text, false, QStringLiteral("/www")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 2; }));
    StopWorker();

    for (const QString& name : {QStringLiteral("www/Post.txt"), QStringLiteral("www/Active.txt")}) {
        const QByteArray stored = server.ReadFile(name);
        // A text-mode upload of CRLF lines must not double the CR; the comparison then ignores
        // whether the server stores LF or CRLF.
        EXPECT_FALSE(stored.contains("\r\r")) << name.toStdString();
        QByteArray normalized = stored;
        normalized.replace("\r\n", "\n");
        EXPECT_EQ(normalized, QByteArray("Now playing|\nThe Who|\nLive At Leeds|\n03:25|"))
            << stored.toStdString();
    }
    EXPECT_EQ(receiver.Count(3), 2);
    EXPECT_EQ(receiver.Count(4), 0);
    // The first type 2 message belongs to the first upload, {P}.
    const auto complete = std::find_if(receiver.messages.begin(), receiver.messages.end(),
                                       [](const auto& m) { return m.Type == 2; });
    EXPECT_EQ(complete->ItemID, QStringLiteral("{P}"));
    // The reported value must exceed 40; the text being sent is 46 characters.
    EXPECT_GT(complete->Value, 40);
    EXPECT_TRUE(complete->Text.startsWith(QStringLiteral("226"))) << complete->Text.toStdString();
    // With Verbose on, each upload reports its connection once.
    EXPECT_EQ(receiver.Count(0, QStringLiteral("Client connected to remote host.")), 2);

    const QString log = FtpLog();
    // The log shows the PASS command only with the password masked.
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = PASS (password obscured)")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client active mode transfer set.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client passive mode transfer set.")));
    // The client logs the non-default port taken from the item.
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client port updated to %1").arg(server.Port())));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client State Change = Ready")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client Ready to Transmit.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = QUIT")));
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, WithoutVerboseNoConnectedStatus)
{
    // Set before the worker starts so it applies to the whole run.
    worker->Verbose = false;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(
        Upload(QStringLiteral("{Q}"), QStringLiteral("Post.txt"), QStringLiteral("quiet"), true));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    StopWorker();
    EXPECT_EQ(receiver.Count(0, QStringLiteral("Client connected to remote host.")), 0);
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("Client connected to remote host.")));
    // Without Verbose, sent commands are not logged at all.
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("ftp: Command = ")));
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: < 230"))); // display lines are always logged
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, WrongPasswordFailsLoginAndTheNextPassRetries)
{
    ASSERT_TRUE(server.Start());
    // Kept so the server can come back on the same port the queued item names.
    const int port = server.Port();
    // While the server restarts, refused connections use up retries at the short test pace.
    worker->MaxRetries = 1000;
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto item = Upload(QStringLiteral("{W}"), QStringLiteral("Post.txt"), QStringLiteral("retry me"), true);
    item->PassWord = QStringLiteral("Wrong-pw-41");
    worker->AddToQueue(std::move(item));
    // The server still has its own password, so the first attempt must fail the login.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) >= 1; }));
    // The server now takes that password: the item goes up on a later pass.
    server.SetPassword(QStringLiteral("Wrong-pw-41"));
    ASSERT_TRUE(server.Start(port));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }, 30000));
    StopWorker();
    // The local file is written once, even though the upload is retried.
    EXPECT_EQ(receiver.Count(3), 1); // written and reported once
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: Client login failed.")));
    // The uploaded file holds the item text after the failed tries.
    EXPECT_EQ(server.ReadFile(QStringLiteral("Post.txt")), QByteArray("retry me"));
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, MissingFolderFailsTheCwd)
{
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(worker->StartAndWaitReady());
    // The folder does not exist on the server, so the CWD fails.
    worker->AddToQueue(Upload(QStringLiteral("{C}"), QStringLiteral("Post.txt"), QStringLiteral("x"), true,
                              QStringLiteral("nosuchfolder")));
    // The failure is reported as a type 4 message with this text.
    ASSERT_TRUE(
        Deliver([&] { return receiver.Count(4, QStringLiteral("Client CWD command failed.")) >= 1; }));
    StopWorker();
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: Client CWD command failed.")));
}

// A server's reply goes into the FTP and application logs cut to its first characters and its
// length, so a broken server cannot fill them with one endless greeting.
TEST_F(FtpWorkerTest, LongServerRepliesAreLoggedCutWithTheirLength)
{
    QTcpServer ftp;
    ASSERT_TRUE(ftp.listen(QHostAddress::LocalHost));
    // A multi-line reply start of 10000 characters, built from a repeating alphabet so cut points
    // can be checked by content.
    QByteArray greeting = "220-";
    while (greeting.size() < 10000)
        greeting += static_cast<char>('a' + greeting.size() % 26);
    QObject::connect(&ftp, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = ftp.nextPendingConnection();
        // The long greeting, then the final 220 line that ends the reply.
        peer->write(greeting + "\r\n220 ready\r\n");
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            while (peer->canReadLine()) {
                // USER is answered with 530, so the login fails and the test has a point to wait
                // for.
                if (peer->readLine().startsWith("USER"))
                    peer->write("530 Not logged in.\r\n");
            }
        });
    });
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto item = Item(QStringLiteral("{L}"), QStringLiteral("Post.txt"), QStringLiteral("x"));
    item->PostToFTP = true;
    item->HostName = QStringLiteral("127.0.0.1");
    item->Port = QString::number(ftp.serverPort());
    item->UserName = QStringLiteral("zentor");
    item->PassWord = QStringLiteral("pw");
    worker->AddToQueue(std::move(item));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) >= 1; }));
    StopWorker();
    // The logged form: the first 512 characters, then "..." and the full length, 10000, which
    // counts the line without its CRLF.
    const QString shown =
        QStringLiteral("< ") + QString::fromLatin1(greeting.left(512)) + QStringLiteral("... (10000 bytes)");
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: ") + shown + QStringLiteral("\r\n")))
        << FtpLog().left(3000).toStdString();
    // The 513th character never reaches the log.
    EXPECT_FALSE(FtpLog().contains(QString::fromLatin1(greeting.left(513))));
    EXPECT_EQ(receiver.Count(0, shown), 1); // the same text for the application log
}

TEST_F(FtpWorkerTest, ServerDownForAWhileThenBack)
{
    ASSERT_TRUE(server.Start());
    const int port = server.Port();
    // Stopped before the worker starts, so every early attempt is refused.
    server.Stop();
    // At the short test pace thirty retries can pass before the server is up again.
    worker->MaxRetries = 1000;
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(
        Upload(QStringLiteral("{S}"), QStringLiteral("Post.txt"), QStringLiteral("eventually"), true));
    // Three failed tries prove the item stays queued while the server is down.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) >= 3; }));
    // Same port as the queued item names.
    ASSERT_TRUE(server.Start(port));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    StopWorker();
    // The local write still happens only once over all the retries.
    EXPECT_EQ(receiver.Count(3), 1);
    EXPECT_EQ(server.ReadFile(QStringLiteral("Post.txt")), QByteArray("eventually"));
}

TEST_F(FtpWorkerTest, ThirtiethFailureDropsTheItemAndLaterItemsGoOn)
{
    // A folder that cannot be made: its parent is a plain file.
    WriteFile(QStringLiteral("blocker"), "not a folder");
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto refused =
        Item(QStringLiteral("{R}"), QStringLiteral("Post.txt"), QStringLiteral("line 1\r\nline 2"));
    refused->PostToFTP = true;
    refused->HostName = QStringLiteral("127.0.0.1");
    // Nothing listens there, so each upload attempt is refused.
    refused->Port = QString::number(ClosedPort());
    worker->AddToQueue(std::move(refused));
    auto unknownService = Item(QStringLiteral("{U}"), QStringLiteral("Post2.txt"), QStringLiteral("x"));
    unknownService->PostToFTP = true;
    unknownService->HostName = QStringLiteral("127.0.0.1");
    // The port is a service name that cannot be resolved.
    unknownService->Port = QStringLiteral("nosuchservice");
    // Checked at the end: this password must not appear in the log even though the item fails.
    unknownService->PassWord = QStringLiteral("Pw-unknown-1");
    worker->AddToQueue(std::move(unknownService));
    // The third bad item fails its local write, not an upload.
    worker->AddToQueue(
        Item(QStringLiteral("{N}"), QStringLiteral("blocker/dir/Post.txt"), QStringLiteral("x")));

    // The drop message gives the limit, 30, and the item text with CRLF removed.
    const QString dropped =
        QStringLiteral("Posting Queue: Item {R} deleted. Max retries (30) exceeded. Msg = line 1line 2");
    // Up to 60 s is allowed so the three items can reach 30 failures each.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(1, dropped) == 1; }, 60000));
    // Three type 1 messages and an empty queue: all three bad items are gone.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(1) == 3 && worker->QueueCount() == 0; }, 60000));
    // A good item queued after the drops is still handled, so the worker did not stop.
    worker->AddToQueue(Item(QStringLiteral("{OK}"), QStringLiteral("After.txt"), QStringLiteral("after")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == 3; }));
    StopWorker();
    EXPECT_EQ(ReadFile(QStringLiteral("After.txt")), QByteArray("after"));
    EXPECT_EQ(receiver.Count(1), 3); // each of the three bad items dropped once
    // Only the post whose file was never written is reported as not posted.
    ASSERT_EQ(receiver.Count(kFtpPostFailed), 1);
    EXPECT_EQ(receiver.Count(kFtpPostFailed, QStringLiteral("Billboard file could not be written")), 1);
    const QString log = FtpLog();
    EXPECT_TRUE(log.contains(dropped));
    const QString missing = PathOf(QStringLiteral("blocker/dir/Post.txt"));
    // Write failures are logged at the 1st try and every 5th try up to 30, not at each one.
    for (const int count : {1, 5, 10, 15, 20, 25, 30})
        EXPECT_TRUE(
            log.contains(QStringLiteral("Posting Queue: Unable to open file %1 for write. (ErrorCount: %2)")
                             .arg(missing)
                             .arg(count)))
            << count;
    // Tries between the logged counts, such as 2, leave no line.
    EXPECT_FALSE(log.contains(QStringLiteral("(ErrorCount: 2)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Posting Queue: Last write error count: 30")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("ftp: Client Error = Unknown port or service name \"nosuchservice\".")));
    EXPECT_FALSE(log.contains(QStringLiteral("Pw-unknown-1")));
}

TEST_F(FtpWorkerTest, RestartAndClearReport)
{
    ASSERT_TRUE(worker->StartAndWaitReady());
    // On an empty queue ClearQueue only reports that it did nothing.
    worker->ClearQueue();
    ASSERT_TRUE(Deliver([&] {
        return receiver.Count(
                   0, QStringLiteral(
                          "Posting Queue: ClearQueue ignored. There are no items in the queue.")) == 1;
    }));
    // The restart is reported as a type 5 message with value 0.
    worker->RestartFTP();
    ASSERT_TRUE(Deliver(
        [&] { return receiver.Count(5, QStringLiteral("FTP service restarted successfully.")) == 1; }));
    EXPECT_EQ(receiver.messages.back().Value, 0);

    auto waiting = Item(QStringLiteral("{W1}"), QStringLiteral("w.txt"), QStringLiteral("w"));
    // An hour's delay keeps the item queued until the clear.
    waiting->DelaySecs = 3600;
    worker->AddToQueue(std::move(waiting));
    // A newer post for the same file waits behind the older one.
    worker->AddToQueue(Item(QStringLiteral("{W2}"), QStringLiteral("w.txt"), QStringLiteral("w")));
    EXPECT_EQ(worker->QueueCount(), 2);
    worker->ClearQueue();
    ASSERT_TRUE(Deliver([&] {
        return receiver.Count(0, QStringLiteral("Posting Queue: Pending items have been cleared.")) == 1;
    }));
    EXPECT_EQ(worker->QueueCount(), 0);
    // Neither cleared item wrote its file.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("w.txt"))));
    // Both cleared posts are reported, so each still gets its as-run entry.
    ASSERT_TRUE(Deliver([&] {
        return receiver.Count(kFtpPostFailed, QStringLiteral("Post queue cleared before posting")) == 2;
    }));
}

// Waits until the worker posted the display line, which the FTP client reports as it sends it.
bool SentCommand(const TReceiver& receiver, const QString& start)
{
    // A type 0 message with value 1 whose text starts with the command, such as "> PASS".
    return std::any_of(receiver.messages.begin(), receiver.messages.end(), [&](const auto& m) {
        return m.Type == 0 && m.Value == 1 && m.Text.startsWith(start);
    });
}

TEST_F(FtpWorkerTest, ClearingWhileAnUploadIsInWorkLeavesItToTheWorker)
{
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto refused = Upload(QStringLiteral("{A}"), QStringLiteral("Post.txt"), QStringLiteral("a"), true);
    // The wrong password makes the server refuse the login after a pause, so the upload is still
    // running when the queue is cleared.
    refused->PassWord = QStringLiteral("Wrong-pw-77");
    worker->AddToQueue(std::move(refused));
    // The server takes its time before it refuses the password: the upload is in work meanwhile.
    ASSERT_TRUE(Deliver([&] { return SentCommand(receiver, QStringLiteral("> PASS")); }));
    worker->ClearQueue();
    // Queued after the clear, so the clear must not touch it.
    worker->AddToQueue(Item(QStringLiteral("{B}"), QStringLiteral("B.txt"), QStringLiteral("b")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) == 1; }));
    ASSERT_TRUE(Deliver([&] { return worker->QueueCount() == 0; }));
    StopWorker();
    // The cleared upload is dropped by its owner, and the post queued after the clearing lives on.
    EXPECT_EQ(ReadFile(QStringLiteral("B.txt")), QByteArray("b"));
    // {A} was written locally before it was uploaded, and {B} was written, giving two type 3
    // messages.
    EXPECT_EQ(receiver.Count(3), 2);
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("Posting Queue: Upload of item {A} cleared.")));
    EXPECT_EQ(receiver.Count(kFtpPostFailed), 0); // {A} was written, so it was posted
}

TEST_F(FtpWorkerTest, LocalWritesNeverWaitForAFailingUpload)
{
    ASSERT_TRUE(server.Start());
    // A 250 ms pass so that failing uploads are retried at a measurable pace.
    worker->PassSleepMs = 250;
    ASSERT_TRUE(worker->StartAndWaitReady());
    QStringList ids;
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("{P%1}").arg(i);
        auto item = Upload(id, QStringLiteral("Post.txt"), QStringLiteral("post %1").arg(i), true);
        // Every upload is refused, so uploads keep failing while later posts arrive.
        item->PassWord = QStringLiteral("Wrong-pw-5"); // refused, after the server's pause
        QElapsedTimer played;
        played.start();
        worker->AddToQueue(std::move(item));
        const auto written = [&] {
            return std::any_of(receiver.messages.begin(), receiver.messages.end(),
                               [&](const auto& m) { return m.Type == 3 && m.ItemID == id; });
        };
        ASSERT_TRUE(Deliver(written, 5000)) << i;
        // Each local write must come within a second, not after the failing upload.
        EXPECT_LE(played.elapsed(), 1000) << "post " << i << " waited for the failing upload";
        // The file holds the latest post, so each write replaced the previous text.
        EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QStringLiteral("post %1").arg(i).toLatin1());
        ids.append(id);
        // Waits 200 ms in every case, as a pause between posts.
        Deliver([] { return false; }, 200);
    }
    // Once refused, the older posts give way to the newest one for the same file.
    ASSERT_TRUE(Deliver([&] {
        const QString log = FtpLog();
        for (int i = 0; i < 9; ++i) {
            // Each of the nine older items must be dropped in favor of a newer item for the same
            // file.
            if (!log.contains(QStringLiteral("Upload of item {P%1} dropped, superseded by item {P").arg(i)))
                return false;
        }
        // Only the newest upload, {P9}, stays queued.
        return worker->QueueCount() == 1;
    }));
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("Upload of item {P9} dropped")));
    ASSERT_TRUE(Deliver([&] { return SentCommand(receiver, QStringLiteral("> PASS")); }));
    // Limits how long stopping waits for the upload in work.
    worker->CloseDeadlineMs = 500;
    // Recorded before the stop, to show the cut login adds no new failure report.
    const int loginFailures = receiver.Count(4, QStringLiteral("Client login failed."));
    QElapsedTimer stopping;
    stopping.start();
    StopWorker();
    // The refused login in work is cut at the close deadline, not waited out, and the cut is
    // no server fault to report.
    EXPECT_LT(stopping.elapsed(), 2500);
    EXPECT_EQ(receiver.Count(4, QStringLiteral("Client login failed.")), loginFailures);
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("Client login failed. Cancelled: Zentor is closing.")));
    EXPECT_EQ(receiver.Count(2), 0);
}

// The pass interval paces an idle worker only: a queued post is written at once, one after
// another, and stopping does not wait out the pass either.
TEST_F(FtpWorkerTest, QueuedPostsAreWrittenWithoutWaitingForThePass)
{
    // A ten-minute pass: any wait for it would blow the time limits below.
    worker->PassSleepMs = 600000;
    ASSERT_TRUE(worker->StartAndWaitReady());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("{Q%1}").arg(i);
        worker->AddToQueue(Item(id, QStringLiteral("Post.txt"), QStringLiteral("post %1").arg(i)));
        // Each post must be confirmed before the next is queued.
        ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == i + 1; }, 30000)) << i;
        EXPECT_EQ(receiver.messages.back().ItemID, id);
    }
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("post 19"));
    StopWorker();
    // Twenty posts and the stop finish far inside one pass interval.
    EXPECT_LT(t.elapsed(), 60000) << "posts or the stop waited for the pass interval";
}

// Posts for other files wake the worker, but a file that failed is tried again only at the
// pass pace: a stream of plays must not use up its retries in a moment.
TEST_F(FtpWorkerTest, FailedFileIsRetriedAtThePassPaceWhilePostsArrive)
{
    WriteFile(QStringLiteral("blocker"), "not a folder");
    // A ten-minute pass, so the blocked file should not be tried again during the test.
    worker->PassSleepMs = 600000;
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(
        Item(QStringLiteral("{BAD}"), QStringLiteral("blocker/Post.txt"), QStringLiteral("x")));
    // The first failed write of the blocked file.
    ASSERT_TRUE(Deliver([&] { return FtpLog().contains(QStringLiteral("(ErrorCount: 1)")); }));
    for (int i = 0; i < 12; ++i) {
        worker->AddToQueue(
            Item(QStringLiteral("{OK%1}").arg(i), QStringLiteral("Other.txt"), QStringLiteral("ok")));
        ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == i + 1; }, 30000)) << i;
    }
    // Each write of another file ends the run of errors, so every failed try logs its own line.
    EXPECT_EQ(FtpLog().count(QStringLiteral("blocker/Post.txt for write.")), 1) << "retried with every post";
    // The last post is confirmed a moment before the worker takes it off its queue.
    EXPECT_TRUE(Deliver([&] { return worker->QueueCount() == 1; })) << worker->QueueCount();
}

// Of several uploads for one file queued behind an upload in work, only the newest is sent.
TEST_F(FtpWorkerTest, OnlyTheNewestQueuedUploadOfAFileIsSent)
{
    ASSERT_TRUE(server.Start());
    // One retry, so the refused busy upload is dropped after its failure.
    worker->MaxRetries = 1;
    ASSERT_TRUE(worker->StartAndWaitReady());
    // Keeps the server's lane busy: the server pauses before it refuses the password.
    auto busy = Upload(QStringLiteral("{BUSY}"), QStringLiteral("Other.txt"), QStringLiteral("busy"), true);
    // Refused after the server's pause, so it holds the server while the ten uploads queue.
    busy->PassWord = QStringLiteral("Wrong-pw-9");
    worker->AddToQueue(std::move(busy));
    ASSERT_TRUE(Deliver([&] { return SentCommand(receiver, QStringLiteral("> PASS")); }));
    // Ten uploads for one file, queued while the busy upload is in work.
    for (int i = 0; i < 10; ++i)
        worker->AddToQueue(Upload(QStringLiteral("{N%1}").arg(i), QStringLiteral("Post.txt"),
                                  QStringLiteral("post %1").arg(i), true));
    // Exactly one type 2 message and an empty queue: only one upload got through.
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1 && worker->QueueCount() == 0; }));
    StopWorker();
    EXPECT_EQ(receiver.Count(2), 1);
    // The upload that got through is the newest, post 9.
    EXPECT_EQ(server.ReadFile(QStringLiteral("Post.txt")), QByteArray("post 9"));
    // The busy post and the ten Post.txt posts each wrote their local file.
    EXPECT_EQ(receiver.Count(3), 11); // every post was written and confirmed
    const QString log = FtpLog();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(log.contains(
            QStringLiteral("Posting Queue: Upload of item {N%1} dropped, superseded by item {N9}.").arg(i)))
            << i;
}

TEST_F(FtpWorkerTest, StopWritesWhatItCanAndReportsTheRest)
{
    WriteFile(QStringLiteral("blocker"), "not a folder");
    // A high limit so the blocked item is still queued when the stop comes.
    worker->MaxRetries = 1000;
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto waiting = Item(QStringLiteral("{LATE}"), QStringLiteral("late.txt"), QStringLiteral("late"));
    // Not due for an hour; the stop must write it anyway.
    waiting->DelaySecs = 3600;
    worker->AddToQueue(std::move(waiting));
    worker->AddToQueue(
        Item(QStringLiteral("{BAD}"), QStringLiteral("blocker/Post.txt"), QStringLiteral("x")));
    ASSERT_TRUE(Deliver([&] { return FtpLog().contains(QStringLiteral("(ErrorCount: 1)")); }));
    StopWorker();
    // Delivers any events still posted to the receiver, so its message list is complete before it
    // is counted.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(ReadFile(QStringLiteral("late.txt")), QByteArray("late"));
    EXPECT_EQ(receiver.Count(3), 1);
    // Only the blocked item, which could not be written, is reported, with the shutdown reason.
    ASSERT_EQ(receiver.Count(kFtpPostFailed), 1);
    EXPECT_EQ(receiver.Count(kFtpPostFailed, QStringLiteral("not posted before shutdown")), 1);
    EXPECT_EQ(std::find_if(receiver.messages.begin(), receiver.messages.end(),
                           [](const auto& m) { return m.Type == kFtpPostFailed; })
                  ->ItemID,
              QStringLiteral("{BAD}"));
}

} // namespace
