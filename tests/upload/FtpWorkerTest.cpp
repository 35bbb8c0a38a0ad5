#include "FtpServer.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmFTP_Thread.h"
#include "nvFtpClient.h"
#include "nvWinMessages.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Collects what the worker posts to the main window.
class TReceiver final : public QObject
{
public:
    struct TMsg
    {
        quint32 ThreadID;
        int Type;
        int Value;
        QString ItemID;
        QString Text;
    };
    std::vector<TMsg> messages;

    int Count(int type, const QString& text = {}) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const TMsg& m) {
            return m.Type == type && (text.isEmpty() || m.Text == text);
        }));
    }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != TWinMessageEvent::EventType())
            return;
        auto rec = RecordAs<TWM_FTP_MESSAGE>(static_cast<TWinMessageEvent*>(e)->TakeRecord());
        if (rec)
            messages.push_back({rec->ThreadID, rec->MsgType, rec->Value, rec->ItemID, rec->Msg});
    }
};

// A port on which nothing listens.
int ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

class FtpWorkerTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        worker = std::make_unique<TnvFTPThread>();
        worker->MainWnd = &receiver;
        worker->Verbose = true;
        worker->PassSleepMs = 5;
        worker->FtpTimeoutSec = 5;
    }

    void TearDown() override
    {
        worker.reset();
        TTempHomeTest::TearDown();
    }

    std::unique_ptr<TQueueObject> Item(const QString& id, const QString& file, const QString& text)
    {
        auto item = std::make_unique<TQueueObject>();
        item->ID = id;
        item->LocalFileName = PathOf(file);
        item->MsgText = text;
        item->Binary = false;
        return item;
    }

    std::unique_ptr<TQueueObject> Upload(const QString& id, const QString& file, const QString& text, bool passive,
                                         const QString& folder = {})
    {
        auto item = Item(id, file, text);
        item->PostToFTP = true;
        item->Passive = passive;
        item->HostName = QStringLiteral("127.0.0.1");
        item->Port = QString::number(server.Port());
        item->UserName = server.User();
        item->PassWord = server.Password();
        item->HostDirName = folder;
        return item;
    }

    void StopWorker() { worker->Terminate(); }

    QString FtpLog() const { return QString::fromLatin1(ReadFile(QStringLiteral("FTP_Log.txt"))); }

    // Messages and the log never hold the password.
    void ExpectPasswordHidden()
    {
        const QString pw = server.Password();
        EXPECT_FALSE(FtpLog().contains(pw));
        for (const auto& m : receiver.messages)
            EXPECT_FALSE(m.Text.contains(pw)) << m.Text.toStdString();
    }

    bool Deliver(const std::function<bool()>& done, int timeoutMs = 20000) { return WaitUntil(done, timeoutMs); }

    TReceiver receiver;
    TFtpServer server;
    std::unique_ptr<TnvFTPThread> worker;
};

TEST(FtpTicksTest, ElapsedTimeSurvivesTheWrapOfTheCounter)
{
    EXPECT_EQ(TicksSince(1000, 6000), 5000u);
    EXPECT_EQ(TicksSince(0xFFFFFF00u, 0x100u), 0xFFu + 0x100u);
    EXPECT_EQ(TnvFtpClient::ObscurePassword(QStringLiteral("PASS secret"), QStringLiteral("secret")),
              QStringLiteral("PASS (password obscured)"));
    EXPECT_EQ(TnvFtpClient::ObscurePassword(QStringLiteral("230 welcome secret user"), QStringLiteral("secret")),
              QStringLiteral("230 welcome (password obscured)"));
    EXPECT_EQ(TnvFtpClient::ObscurePassword(QStringLiteral("PASS x"), QString()), QStringLiteral("PASS x"));
    EXPECT_EQ(TnvFtpClient::StateName(9), QStringLiteral("Pasv Ready"));
    EXPECT_EQ(TnvFtpClient::StateName(12), QStringLiteral("Unknown State"));
    int port = 0;
    EXPECT_TRUE(TnvFtpClient::ResolvePort(QStringLiteral("ftp"), &port));
    EXPECT_EQ(port, 21);
    EXPECT_FALSE(TnvFtpClient::ResolvePort(QStringLiteral("nosuchservice"), &port));
    EXPECT_FALSE(TnvFtpClient::ResolvePort(QStringLiteral("70000"), &port));
}

TEST_F(FtpWorkerTest, WriteFileOnlyItemIsWrittenReportedOnceAndRemoved)
{
    ASSERT_TRUE(worker->StartAndWaitReady());
    EXPECT_EQ(worker->QueueCount(), 0);
    ASSERT_TRUE(worker->AddToQueue(Item(QStringLiteral("{ID-1}"), QStringLiteral("Post.txt"),
                                        QStringLiteral("Now playing|\r\nThe Who|\r\nLive At Leeds|"))));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(3) == 1 && worker->QueueCount() == 0; }));
    EXPECT_EQ(ReadFile(QStringLiteral("Post.txt")), QByteArray("Now playing|\r\nThe Who|\r\nLive At Leeds|"));
    const auto& m = receiver.messages.back();
    EXPECT_EQ(m.ItemID, QStringLiteral("{ID-1}"));
    EXPECT_EQ(m.Text, QStringLiteral("Now playing|The Who|Live At Leeds|"));
    StopWorker();
    EXPECT_EQ(receiver.Count(3), 1);
    const QString log = FtpLog();
    const QString prefix = QStringLiteral("[TnvFTPThread: %1] ").arg(m.ThreadID);
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Thread starting.")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Posting Queue: Added message. (ID = {ID-1})")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Posting Queue: Message written to file. (ID = {ID-1} FN = ")
                             + PathOf(QStringLiteral("Post.txt")) + u')'));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Posting Queue: Item count = 0")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Thread execution complete.")));
    EXPECT_FALSE(worker->AddToQueue(Item(QStringLiteral("{late}"), QStringLiteral("x.txt"), QStringLiteral("x"))));
}

TEST_F(FtpWorkerTest, DelayedItemWaitsItsSeconds)
{
    std::atomic<quint32> now{1000};
    worker->TickCount = [&] { return now.load(); };
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto item = Item(QStringLiteral("{D}"), QStringLiteral("Delayed.txt"), QStringLiteral("later"));
    item->DelaySecs = 5;
    item->CreatedTick = 1000;
    worker->AddToQueue(std::move(item));
    now = 6000; // exactly 5000 ms: still waiting
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Delayed.txt"))));
    EXPECT_EQ(worker->QueueCount(), 1);
    now = 6001;
    ASSERT_TRUE(Deliver([&] { return QFile::exists(PathOf(QStringLiteral("Delayed.txt"))); }));
}

TEST_F(FtpWorkerTest, UploadsPassiveAndActiveIntoAFolderWithTheSameLines)
{
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("www")));
    ASSERT_TRUE(worker->StartAndWaitReady());
    const QString text = QStringLiteral("Now playing|\r\nThe Who|\r\nLive At Leeds|\r\n03:25|");
    worker->AddToQueue(Upload(QStringLiteral("{P}"), QStringLiteral("Post.txt"), text, true, QStringLiteral("www")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    worker->AddToQueue(Upload(QStringLiteral("{A}"), QStringLiteral("Active.txt"), text, false, QStringLiteral("/www")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 2; }));
    StopWorker();

    for (const QString& name : {QStringLiteral("www/Post.txt"), QStringLiteral("www/Active.txt")}) {
        const QByteArray stored = server.ReadFile(name);
        EXPECT_FALSE(stored.contains("\r\r")) << name.toStdString();
        QByteArray normalized = stored;
        normalized.replace("\r\n", "\n");
        EXPECT_EQ(normalized, QByteArray("Now playing|\nThe Who|\nLive At Leeds|\n03:25|")) << stored.toStdString();
    }
    EXPECT_EQ(receiver.Count(3), 2);
    EXPECT_EQ(receiver.Count(4), 0);
    const auto complete = std::find_if(receiver.messages.begin(), receiver.messages.end(),
                                       [](const auto& m) { return m.Type == 2; });
    EXPECT_EQ(complete->ItemID, QStringLiteral("{P}"));
    EXPECT_GT(complete->Value, 40);
    EXPECT_TRUE(complete->Text.startsWith(QStringLiteral("226"))) << complete->Text.toStdString();
    EXPECT_EQ(receiver.Count(0, QStringLiteral("Client connected to remote host.")), 2);

    const QString log = FtpLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = PASS (password obscured)")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client active mode transfer set.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client passive mode transfer set.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client port updated to %1").arg(server.Port())));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client State Change = Ready")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client Ready to Transmit.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = QUIT")));
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, WithoutVerboseNoConnectedStatus)
{
    worker->Verbose = false;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(Upload(QStringLiteral("{Q}"), QStringLiteral("Post.txt"), QStringLiteral("quiet"), true));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    StopWorker();
    EXPECT_EQ(receiver.Count(0, QStringLiteral("Client connected to remote host.")), 0);
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("Client connected to remote host.")));
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("ftp: Command = ")));
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: < 230"))); // display lines are always logged
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, WrongPasswordFailsLoginAndTheNextPassRetries)
{
    ASSERT_TRUE(server.Start());
    const int port = server.Port();
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto item = Upload(QStringLiteral("{W}"), QStringLiteral("Post.txt"), QStringLiteral("retry me"), true);
    item->PassWord = QStringLiteral("Wrong-pw-41");
    worker->AddToQueue(std::move(item));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) >= 1; }));
    // The server now takes that password: the item goes up on a later pass.
    server.SetPassword(QStringLiteral("Wrong-pw-41"));
    ASSERT_TRUE(server.Start(port));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }, 30000));
    StopWorker();
    EXPECT_EQ(receiver.Count(3), 1); // written and reported once
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: Client login failed.")));
    EXPECT_EQ(server.ReadFile(QStringLiteral("Post.txt")), QByteArray("retry me"));
    ExpectPasswordHidden();
}

TEST_F(FtpWorkerTest, MissingFolderFailsTheCwd)
{
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(Upload(QStringLiteral("{C}"), QStringLiteral("Post.txt"), QStringLiteral("x"), true,
                              QStringLiteral("nosuchfolder")));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client CWD command failed.")) >= 1; }));
    StopWorker();
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: Client CWD command failed.")));
}

// A server's reply goes into the FTP and application logs cut to its first characters and its
// length, so a broken server cannot fill them with one endless greeting.
TEST_F(FtpWorkerTest, LongServerRepliesAreLoggedCutWithTheirLength)
{
    QTcpServer ftp;
    ASSERT_TRUE(ftp.listen(QHostAddress::LocalHost));
    QByteArray greeting = "220-";
    while (greeting.size() < 10000)
        greeting += static_cast<char>('a' + greeting.size() % 26);
    QObject::connect(&ftp, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = ftp.nextPendingConnection();
        peer->write(greeting + "\r\n220 ready\r\n");
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            while (peer->canReadLine()) {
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
    const QString shown = QStringLiteral("< ") + QString::fromLatin1(greeting.left(512)) + QStringLiteral("... (10000 bytes)");
    EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: ") + shown + QStringLiteral("\r\n"))) << FtpLog().left(3000).toStdString();
    EXPECT_FALSE(FtpLog().contains(QString::fromLatin1(greeting.left(513))));
    EXPECT_EQ(receiver.Count(0, shown), 1); // the same text for the application log
}

TEST_F(FtpWorkerTest, ServerDownForAWhileThenBack)
{
    ASSERT_TRUE(server.Start());
    const int port = server.Port();
    server.Stop();
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->AddToQueue(Upload(QStringLiteral("{S}"), QStringLiteral("Post.txt"), QStringLiteral("eventually"), true));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(4, QStringLiteral("Client login failed.")) >= 3; }));
    ASSERT_TRUE(server.Start(port));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(2) == 1; }));
    StopWorker();
    EXPECT_EQ(receiver.Count(3), 1);
    EXPECT_EQ(server.ReadFile(QStringLiteral("Post.txt")), QByteArray("eventually"));
}

TEST_F(FtpWorkerTest, ThirtiethFailureDropsTheItemAndLaterItemsGoOn)
{
    ASSERT_TRUE(worker->StartAndWaitReady());
    auto refused = Item(QStringLiteral("{R}"), QStringLiteral("Post.txt"), QStringLiteral("line 1\r\nline 2"));
    refused->PostToFTP = true;
    refused->HostName = QStringLiteral("127.0.0.1");
    refused->Port = QString::number(ClosedPort());
    worker->AddToQueue(std::move(refused));
    auto unknownService = Item(QStringLiteral("{U}"), QStringLiteral("Post2.txt"), QStringLiteral("x"));
    unknownService->PostToFTP = true;
    unknownService->HostName = QStringLiteral("127.0.0.1");
    unknownService->Port = QStringLiteral("nosuchservice");
    unknownService->PassWord = QStringLiteral("Pw-unknown-1");
    worker->AddToQueue(std::move(unknownService));
    worker->AddToQueue(Item(QStringLiteral("{N}"), QStringLiteral("missing/dir/Post.txt"), QStringLiteral("x")));
    worker->AddToQueue(Item(QStringLiteral("{OK}"), QStringLiteral("After.txt"), QStringLiteral("after")));

    const QString dropped = QStringLiteral("Posting Queue: Item {R} deleted. Max retries (30) exceeded. Msg = line 1line 2");
    ASSERT_TRUE(Deliver([&] { return receiver.Count(1, dropped) == 1; }, 60000));
    ASSERT_TRUE(Deliver([&] { return receiver.Count(3) >= 3 && worker->QueueCount() == 0; }, 60000));
    StopWorker();
    EXPECT_EQ(ReadFile(QStringLiteral("After.txt")), QByteArray("after"));
    EXPECT_EQ(receiver.Count(1), 3); // each of the three bad items dropped once
    const QString log = FtpLog();
    EXPECT_TRUE(log.contains(dropped));
    const QString missing = PathOf(QStringLiteral("missing/dir/Post.txt"));
    for (const int count : {1, 5, 10, 15, 20, 25, 30})
        EXPECT_TRUE(log.contains(QStringLiteral("Posting Queue: Unable to open file %1 for write. (ErrorCount: %2)").arg(missing).arg(count)))
            << count;
    EXPECT_FALSE(log.contains(QStringLiteral("(ErrorCount: 2)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Posting Queue: Last write error count: 30")));
    EXPECT_TRUE(log.contains(QStringLiteral("ftp: Client Error = Unknown port or service name \"nosuchservice\".")));
    EXPECT_FALSE(log.contains(QStringLiteral("Pw-unknown-1")));
}

TEST_F(FtpWorkerTest, RestartAndClearReport)
{
    ASSERT_TRUE(worker->StartAndWaitReady());
    worker->ClearQueue();
    ASSERT_TRUE(Deliver([&] {
        return receiver.Count(0, QStringLiteral("Posting Queue: ClearQueue ignored. There are no items in the queue.")) == 1;
    }));
    worker->RestartFTP();
    ASSERT_TRUE(Deliver([&] { return receiver.Count(5, QStringLiteral("FTP service restarted successfully.")) == 1; }));
    EXPECT_EQ(receiver.messages.back().Value, 0);

    auto waiting = Item(QStringLiteral("{W1}"), QStringLiteral("w.txt"), QStringLiteral("w"));
    waiting->DelaySecs = 3600;
    worker->AddToQueue(std::move(waiting));
    worker->AddToQueue(Item(QStringLiteral("{W2}"), QStringLiteral("w2.txt"), QStringLiteral("w")));
    EXPECT_EQ(worker->QueueCount(), 2);
    worker->ClearQueue();
    ASSERT_TRUE(Deliver([&] { return receiver.Count(0, QStringLiteral("Posting Queue: Pending items have been cleared.")) == 1; }));
    EXPECT_EQ(worker->QueueCount(), 0);
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("w2.txt"))));
}

} // namespace
