/*
 * Runs the RDS worker thread against a simulator process, reached over TCP or through a
 * pseudo-terminal pair, and against bare Qt sockets. Each test checks what reaches the encoder,
 * which messages the worker posts to its main window, and what it writes to its log file. The
 * fixture replaces the worker's clock with a mutex-guarded QDateTime that tests move forward, so
 * time-outs and PS block cycling happen on demand. It also sets a 2 ms tick, restored to 55
 * afterwards. Tests follow one order: set fields, StartAndWaitReady, RDS_Setup, OpenRDSPort, queue
 * text, and Terminate before reading the log.
 */
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmRDS.h"
#include "nvIniFiles.h"
#include "nvTicks.h"
#include "nvWinMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Stands in for the main window and keeps every posted RDS message as (type, value, text), in
// arrival order.
class TReceiver final : public QObject
{
public:
    std::vector<std::tuple<int, int, QString>> messages;
    // An empty text matches any text of that type, so Count(0) counts every error message.
    int Count(int type, const QString& text = {}) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const auto& m) {
            return std::get<0>(m) == type && (text.isEmpty() || std::get<2>(m) == text);
        }));
    }

protected:
    // Other event types are ignored, and only records that convert to TWM_RDS_MESSAGE are kept.
    void customEvent(QEvent* e) override
    {
        if (e->type() != TWinMessageEvent::EventType())
            return;
        if (auto rec = RecordAs<TWM_RDS_MESSAGE>(static_cast<TWinMessageEvent*>(e)->TakeRecord()))
            messages.emplace_back(rec->MsgType, rec->Value, rec->Msg);
    }
};

class RdsWorkerTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        nv::SetTickLengthMs(2);
        worker = std::make_unique<TRDSThread>();
        // Posted messages land on the receiver, which the tests then count.
        worker->MainWnd = &receiver;
        worker->LogFileName = PathOf(QStringLiteral("RDS_Log.txt"));
        // A short reconnect interval and password wait let the reconnect and login paths finish
        // within the tests' waits.
        worker->ReconnectIntervalMs = 50;
        worker->PasswordWaitMs = 200;
        // The worker reads the clock from its own thread while Advance changes it from the test
        // thread, hence the lock.
        worker->Now = [this] {
            std::lock_guard lock(clockLock);
            return now;
        };
    }
    void TearDown() override
    {
        // The worker goes first, while the temporary home that holds its log file still exists.
        worker.reset();
        nv::SetTickLengthMs(55);
        TTempHomeTest::TearDown();
    }
    // The worker sees the new time on its next call to Now; nothing else wakes it.
    void Advance(int seconds)
    {
        std::lock_guard lock(clockLock);
        now = now.addSecs(seconds);
    }
    QString Log() const { return QString::fromLatin1(ReadFile(QStringLiteral("RDS_Log.txt"))); }

    TReceiver receiver;
    std::unique_ptr<TRDSThread> worker;
    std::mutex clockLock;
    QDateTime now{QDate(2014, 3, 5), QTime(13, 0, 0)};
    // A one-shot hook that a test's own Now runs at a chosen moment.
    std::function<void()> onClock; // guarded by clockLock
};

TEST_F(RdsWorkerTest, TcpEncoderWithPasswordBlocksTimeOutAndReconnection)
{
    TRdsSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2"),
                           QStringLiteral("--password"), QStringLiteral("Enc0der!")}));
    // Model 2 over TCP (CommMode 1), cycling PS blocks every two seconds of the fake clock.
    worker->EncoderType = 2;
    worker->CommMode = 1;
    worker->BlockMode = true;
    worker->BlockInterval = 2;
    worker->DefaultText = QStringLiteral("KZEN FM");
    ASSERT_TRUE(worker->StartAndWaitReady());
    ASSERT_TRUE(worker->RDS_Setup(1, 1, true, QStringLiteral("Enc0der!"), sim.Port(), QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());
    // Text is queued only once the simulator has accepted the password.
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("password accepted")); }));

    // 180 / 86400 of a day is a three-minute message.
    worker->QueueRDSText(3, QStringLiteral("Live At Leeds The Who"), 180.0 / 86400.0);
    // Message type 1 carrying the text is the worker's report that it was sent.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(1, QStringLiteral("Live At Leeds The Who")) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 2; }));
    QStringList commands = sim.Commands();
    // RadioText goes first, then the first centred block: "LIVE AT" has seven characters, so it
    // gets one space on the right.
    EXPECT_EQ(commands.mid(0, 2), (QStringList{QStringLiteral("TEXT=LIVE AT LEEDS THE WHO"), QStringLiteral("DPS=LIVE AT ")}));

    // The blocks cycle every two seconds of the worker's clock.
    Advance(2);
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 3; }));
    Advance(2);
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 4; }));
    Advance(2);
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 5; }));
    // The blocks go " LEEDS  " (five letters, 1 space left and 2 right), "THE WHO ", and then back
    // to the first block.
    commands = sim.Commands();
    EXPECT_EQ(commands.mid(2, 3), (QStringList{QStringLiteral("DPS= LEEDS  "), QStringLiteral("DPS=THE WHO "),
                                               QStringLiteral("DPS=LIVE AT ")}));

    // 3:00 + 10 s after the send: the default text, then silence.
    Advance(185);
    // Three two-second steps already moved the clock 6 s, so 185 more puts it 191 s after the
    // send, past the 190 s mark.
    ASSERT_TRUE(WaitUntil([&] { return worker->SendState() == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 7; }));
    commands = sim.Commands();
    // The default text goes out as a centred PS block, then as RadioText.
    EXPECT_EQ(commands.mid(commands.size() - 2), (QStringList{QStringLiteral("DPS=KZEN FM "), QStringLiteral("TEXT=KZEN FM")}));
    // After the default text nothing more is sent; the always-false wait simply lets 150 ms pass.
    const qsizetype sent = commands.size();
    Advance(30);
    WaitUntil([] { return false; }, 150);
    EXPECT_EQ(sim.Commands().size(), sent);

    // The encoder drops the link: the worker reconnects and answers the password again.
    sim.Send(QStringLiteral("!drop"));
    // "!drop" makes the simulator close the link; the worker reports one reconnect attempt.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(2, QStringLiteral("Attempting TCP re-connect")) == 1; }));
    // A second "password accepted" shows the worker logged in again on the new connection.
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().count(QStringLiteral("password accepted")) == 2; }));
    worker->Terminate();
    const QString log = Log();
    // The log shows that a password was sent but never its value.
    EXPECT_TRUE(log.contains(QStringLiteral("Password sent to host: \"(password obscured)\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("Enc0der!")));
    EXPECT_TRUE(log.contains(QStringLiteral("RDSText: \"TEXT=LIVE AT LEEDS THE WHO\r\" sent to encoder.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Message time-out occurred.")));
    EXPECT_TRUE(log.contains(QStringLiteral("--- RDS Thread Properties ---")));
    EXPECT_TRUE(log.contains(QStringLiteral("Encoder: Inovonics 713")));
    EXPECT_TRUE(log.contains(QStringLiteral("dmRBDS RDS datamodule destroyed")));
}

TEST_F(RdsWorkerTest, InitialisationAskedWhileConnectingGoesOutAfterThePassword)
{
    TRdsSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2"),
                           QStringLiteral("--password"), QStringLiteral("Enc0der!")}));
    worker->EncoderType = 2;
    worker->CommMode = 1;
    // For model 2 a scroll rate of 4 becomes DRTS=4, as in RDSInit.
    worker->ScrollRate = 4;
    ASSERT_TRUE(worker->StartAndWaitReady());
    // The start-up order: set up, open (an asynchronous connect), initialise at once.
    ASSERT_TRUE(worker->RDS_Setup(1, 1, true, QStringLiteral("Enc0der!"), sim.Port(), QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());
    // Type 0 asks for initialisation; it is queued while the connect and login may still be in
    // progress.
    worker->QueueRDSText(0, QString(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().contains(QStringLiteral("DRTS=4")); })) << sim.Output().toStdString();
    const QString output = sim.Output();
    // The simulator received DRTS=4 only after accepting the password.
    EXPECT_LT(output.indexOf(QStringLiteral("password accepted")), output.indexOf(QStringLiteral("recv DRTS=4")));

    // Once connected, an initialisation goes out at once, and only once per request.
    worker->QueueRDSText(0, QString(), 0);
    // A second request adds exactly one more DRTS=4.
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().count(QStringLiteral("DRTS=4")) == 2; }));
    worker->Terminate();
    // Checked again after Terminate, so no late duplicate went out.
    EXPECT_EQ(sim.Commands().count(QStringLiteral("DRTS=4")), 2);
    // The early request waited for the connection instead of failing with "port not open".
    EXPECT_FALSE(Log().contains(QStringLiteral("RDSInit:  TCP port not open")));
}

// The main thread may hand a message over at any point of the worker's turn; the worker's clock
// is where this test does it, on the worker's own thread, at the two moments that used to lose it.
TEST_F(RdsWorkerTest, MessageHandedOverDuringSendOrTimeOutIsNotLost)
{
    TRdsSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2")}));
    // The hook fires once, taken with std::exchange under the lock. It runs while SendState is 2
    // or once the clock passes 13:01:00, and only after the lock is released, so it never runs
    // while clockLock is held.
    worker->Now = [this] {
        std::function<void()> hook;
        QDateTime t;
        {
            std::lock_guard lock(clockLock);
            t = now;
            if (onClock && (worker->SendState() == 2 || now > QDateTime(QDate(2014, 3, 5), QTime(13, 1, 0))))
                hook = std::exchange(onClock, nullptr);
        }
        if (hook)
            hook();
        return t;
    };
    worker->EncoderType = 2;
    worker->CommMode = 1;
    worker->DefaultText = QStringLiteral("KZEN FM");
    ASSERT_TRUE(worker->StartAndWaitReady());
    // No password is given here, so the worker can send as soon as it is connected.
    ASSERT_TRUE(worker->RDS_Setup(1, 1, true, QString(), sim.Port(), QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());
    // Queuing waits for the connection, so the first send is not refused.
    ASSERT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("Connected to: ")); }));

    // Handed over while the first message is being sent.
    {
        std::lock_guard lock(clockLock);
        // The first hook queues "Second" from the worker's own thread, while "First" is being
        // sent.
        onClock = [&] { worker->QueueRDSText(1, QStringLiteral("Second"), 30.0 / 86400.0); };
    }
    worker->QueueRDSText(1, QStringLiteral("First"), 30.0 / 86400.0);
    // Both messages must be reported, each exactly once.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(1, QStringLiteral("Second")) == 1; }, 3000));
    EXPECT_EQ(receiver.Count(1, QStringLiteral("First")), 1);

    // Handed over just as the time-out of the second one is due: the new message wins.
    {
        std::lock_guard lock(clockLock);
        // The next hook queues "Third", with a length of 0.
        onClock = [&] { worker->QueueRDSText(1, QStringLiteral("Third"), 0); };
    }
    // 13:02 is past the 13:01 trigger, and well past Second's 30-second length, so the hook fires
    // just as the time-out falls due.
    Advance(120);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(1, QStringLiteral("Third")) == 1; }, 3000));
    // Both conditions are awaited so the final command list is complete before it is compared.
    ASSERT_TRUE(WaitUntil([&] { return worker->SendState() == 0 && sim.Commands().size() >= 3; }));
    worker->Terminate();
    // No default text was sent, so the time-out did not override "Third".
    EXPECT_EQ(sim.Commands(), (QStringList{QStringLiteral("TEXT=FIRST"), QStringLiteral("TEXT=SECOND"), QStringLiteral("TEXT=THIRD")}));
}

TEST_F(RdsWorkerTest, UnreachableEncoderReportsAndRetries)
{
    worker->EncoderType = 7;
    worker->CommMode = 1;
    ASSERT_TRUE(worker->StartAndWaitReady());
    // Binding an ephemeral port and closing it leaves a local port that nothing listens on.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const int port = closed.serverPort();
    closed.close();
    ASSERT_TRUE(worker->RDS_Setup(1, 1, true, QString(), port, QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(0) >= 1; }));
    // The first message posted is a type 0 error naming the host.
    EXPECT_TRUE(std::get<2>(receiver.messages.front()).startsWith(QStringLiteral("Cannot connect to RDS host (127.0.0.1), error #")));
    // Reconnect attempts keep coming; the wait is long because each failed connect takes time.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(2, QStringLiteral("Attempting TCP re-connect")) >= 2; }, 20000));
    // Not connected: the text is not sent and that is reported.
    worker->QueueRDSText(1, QStringLiteral("lost"), 0);
    // Sending while disconnected is reported as a type 0 error, and no type 1 success is posted.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(0, QStringLiteral("RDS message not sent. Reason: TCP port not open")) == 1; }));
    EXPECT_EQ(receiver.Count(1), 0);
}

TEST_F(RdsWorkerTest, SerialEncoderWithErrorReplies)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    TRdsSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--serial"), pty.First(), QStringLiteral("--model"), QStringLiteral("5"),
                           QStringLiteral("--reject"), QStringLiteral("DPS1")}));
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    // The worker's ini file maps COM4 to the other pseudo-terminal.
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM4"), pty.Second());
    worker->IniFileName = ini;
    worker->EncoderType = 5;
    worker->CommMode = 0;
    ASSERT_TRUE(worker->StartAndWaitReady());
    ASSERT_TRUE(worker->RDS_Setup(0, 4, true, QString(), 10001, QStringLiteral("127.0.0.1"), 2400));
    ASSERT_TRUE(worker->OpenRDSPort());
    // DTR and RTS handshake only: sending never waits for CTS, and XON/XOFF bytes pass.
    const QStringList settings = TSocatPair::TerminalSettings(pty.Second());
    ASSERT_FALSE(settings.isEmpty());
    for (const char* flag : {"-crtscts", "-ixon", "-ixoff"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(flag))) << flag << "\n" << settings.join(u' ').toStdString();
    worker->QueueRDSText(0, QString(), 0);
    worker->QueueRDSText(3, QStringLiteral("Station Id"), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.Commands().size() >= 3; }));
    // Initialisation, RadioText, then dynamic PS, all in model 5's command forms.
    EXPECT_EQ(sim.Commands(), (QStringList{QStringLiteral("RT1EN=1"), QStringLiteral("RT1=STATION ID"), QStringLiteral("DPS1=STATION ID")}));
    // The rejected DPS1 comes back as "!", which CheckReply reports as an error for model 5.
    ASSERT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("dmRBDS ERROR:  response from encoder: !")); }));
    worker->Terminate();
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Serial Data Received: +")));
    EXPECT_TRUE(log.contains(QStringLiteral("Initialization string sent to encoder: RT1EN=1 ")));
    // Either line ending after the message is accepted.
    EXPECT_TRUE(log.contains(QStringLiteral("RDSText: \"RT1=STATION ID\r\" sent to encoder\n")) || log.contains(QStringLiteral("RDSText: \"RT1=STATION ID\r\" sent to encoder\r")));
    EXPECT_TRUE(log.contains(QStringLiteral("dmRBDS COM port closed.")));
    EXPECT_EQ(receiver.Count(1, QStringLiteral("Station Id")), 1);
}

// A faulty encoder once wrote 212 MB of RDS log in ten seconds. Each reply goes into the log cut
// to its first characters and its length, and the log is trimmed as it passes its limit.
TEST_F(RdsWorkerTest, FloodingEncoderKeepsTheLogUnderItsLimit)
{
    QTcpServer encoder;
    ASSERT_TRUE(encoder.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    // On connect, 64 writes of 64 KB put 4 MB of 'x' on the wire with no line end.
    QObject::connect(&encoder, &QTcpServer::newConnection, [&] {
        peer = encoder.nextPendingConnection();
        // 4 MB of replies without a line end: each read of the worker is one reply.
        for (int i = 0; i < 64; ++i)
            peer->write(QByteArray(64 * 1024, 'x'));
    });
    worker->EncoderType = 3; // every reply is logged, as data from the encoder
    worker->CommMode = 1;
    ASSERT_TRUE(worker->StartAndWaitReady());
    ASSERT_TRUE(worker->RDS_Setup(1, 1, true, QString(), encoder.serverPort(), QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());

    // The file is watched until the worker and its log have ended.
    const QString file = PathOf(QStringLiteral("RDS_Log.txt"));
    // The size the log may not exceed once a write is complete.
    const qint64 limit = 2000000;
    std::atomic<qint64> largest{0};
    std::atomic<bool> watching{true};
    std::atomic<bool> shrank{false};
    // Polls the log every half millisecond for the largest size seen and for any drop in size,
    // which marks a trim.
    std::thread watcher([&] {
        qint64 last = 0;
        for (; watching; std::this_thread::sleep_for(std::chrono::microseconds(500))) {
            const qint64 size = QFileInfo(file).size();
            largest = std::max(largest.load(), size);
            if (size == 0)
                continue; // renamed away for the trim
            if (size < last)
                shrank = true;
            last = size;
        }
    });
    // Done when the whole flood has left the peer and the log has been trimmed at least once; the
    // result is asserted only after the threads stop.
    const bool sent = WaitUntil([&] { return peer && peer->bytesToWrite() == 0 && shrank; }, 60000);
    worker->Terminate();
    // The watcher keeps running until the worker is terminated, so late writes are measured too.
    watching = false;
    watcher.join();
    ASSERT_TRUE(sent);

    // One line over at most while it is written: a logged reply is about 600 bytes.
    EXPECT_LE(largest, limit + 1024);
    // Once the worker has ended, the file itself is within the limit.
    EXPECT_LE(QFileInfo(file).size(), limit);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("] Log file maintenance complete. ["))) << "the flood never reached the limit";
    // Each logged reply keeps 512 characters, then "... (" and its length; 513 x's in a row never
    // appear.
    const QString cut = QString(512, u'x') + QStringLiteral("... (");
    EXPECT_TRUE(log.contains(QStringLiteral("TCP Data Received: ") + cut));
    EXPECT_TRUE(log.contains(QStringLiteral("Data received from FMB80. Data: ") + cut));
    EXPECT_FALSE(log.contains(QString(513, u'x')));
}

// A serial reply may be up to 64 KB long before the framer gives up on it.
TEST_F(RdsWorkerTest, LongSerialReplyIsLoggedCutWithItsLength)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    TRdsSimProcess sim;
    // The simulator runs as model 3, so the worker logs each reply as data from the encoder.
    ASSERT_TRUE(sim.Start({QStringLiteral("--serial"), pty.First(), QStringLiteral("--model"), QStringLiteral("3")}));
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM4"), pty.Second());
    worker->IniFileName = ini;
    worker->EncoderType = 3;
    worker->CommMode = 0;
    ASSERT_TRUE(worker->StartAndWaitReady());
    ASSERT_TRUE(worker->RDS_Setup(0, 4, true, QString(), 10001, QStringLiteral("127.0.0.1"), 9600));
    ASSERT_TRUE(worker->OpenRDSPort());
    QString reply;
    // 60000 characters cycling A to Z, so any cut point can be told apart.
    for (int i = 0; i < 60000; ++i)
        reply += QChar(static_cast<char16_t>(u'A' + i % 26));
    // "!say " makes the simulator send the rest as one reply.
    sim.Send(QStringLiteral("!say ") + reply);
    // 512 characters, then the full length: "... (60000 bytes)".
    const QString shown = reply.left(512) + QStringLiteral("... (60000 bytes)");
    ASSERT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("Data received from FMB80. Data: ") + shown); }))
        << Log().right(2000).toStdString();
    worker->Terminate();
    const QString log = Log();
    // The serial log line ends in "\r\n" right after the length.
    EXPECT_TRUE(log.contains(QStringLiteral("Serial Data Received: ") + shown + QStringLiteral("\r\n")));
    EXPECT_FALSE(log.contains(reply.left(513)));
}

TEST_F(RdsWorkerTest, EmptyMessageInBlockModeSendsNoPsAndNoSuccess)
{
    // No port is ever opened; the message ends before any send is attempted.
    worker->EncoderType = 1;
    worker->CommMode = 0;
    worker->BlockMode = true;
    ASSERT_TRUE(worker->StartAndWaitReady());
    // Only spaces means zero PS blocks (see pCreateBlocks).
    worker->QueueRDSText(2, QStringLiteral("   "), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker->SendState() == 0; }));
    worker->Terminate();
    EXPECT_TRUE(Log().contains(QStringLiteral("pDoRDSMsg: No PS blocks are available.")));
    // No type 1 success is posted for a message that produced no blocks.
    EXPECT_EQ(receiver.Count(1), 0);
}

} // namespace
