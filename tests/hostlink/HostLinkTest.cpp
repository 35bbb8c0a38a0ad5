/*
 * Tests the host link from the packet framer upward. TdmIp is run with its serial client on socat
 * pseudo-terminals, and with its text and transfer TCP clients against a host simulator process or
 * a local QTcpServer. TReceiver takes the place of the main window: the link posts packet and
 * error records to it as events, and the tests wait on its counts. The fixture shortens the tick
 * to 5 ms and sets short timer intervals so that timeouts, reconnects and queue checks finish
 * quickly. It writes both event logs into the temporary home and restores the 55 ms tick on
 * teardown.
 */
#include "LogFacade.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmClient.h"
#include "nvIniFiles.h"
#include "nvTicks.h"
#include "nvWinMessages.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects the records the host link posts to the main window.
class TReceiver final : public QObject
{
public:
    struct TPkt
    {
        // This is the packet's second character; the tests show it is NUL for a one-character
        // packet.
        QChar Type;
        int Code;
        QString Data;
        int ByteCount;
    };
    std::vector<TPkt> packets;
    std::vector<std::pair<int, QString>> errors;

    int Count(QChar type, int code) const
    {
        return static_cast<int>(std::count_if(packets.begin(), packets.end(),
                                              [&](const TPkt& p) { return p.Type == type && p.Code == code; }));
    }
    int ErrorCount(int code) const
    {
        return static_cast<int>(
            std::count_if(errors.begin(), errors.end(), [&](const auto& e) { return e.first == code; }));
    }

protected:
    // Takes the record out of the event, so the record is freed when this handler returns. Events
    // of other types, and records of any other class, are ignored.
    void customEvent(QEvent* e) override
    {
        if (e->type() != TWinMessageEvent::EventType())
            return;
        auto record = static_cast<TWinMessageEvent*>(e)->TakeRecord();
        if (auto* p = dynamic_cast<TWM_SERIALDATAPKT*>(record.get()))
            packets.push_back({p->PktType, p->Code, p->Data, p->ByteCount});
        else if (auto* err = dynamic_cast<TWM_SERIALDATAERR*>(record.get()))
            errors.emplace_back(err->ErrCode, err->ErrMsg);
    }
};

TEST(PacketFramerTest, CutsPacketsAtEscAndCr)
{
    TnvDataPacket framer;
    QStringList got;
    QObject::connect(&framer, &TnvDataPacket::StringPacket, [&](const QString& p) { got.append(p); });
    // The literal is split after the escape because "\x1b1" would be read as a single hexadecimal
    // escape. Bytes before the first ESC are skipped, and a packet may span several Feed calls.
    framer.Feed("noise\x1b" "1PM0");
    framer.Feed("01  0 03:25 0\r\x1b" "X\r\x1b\r");
    // The length is passed explicitly because the bytes contain a NUL. The output shows that the
    // bytes are widened one by one (0xE9 becomes é) and that NUL is kept as data.
    framer.Feed(QByteArray("\x1b" "\xe9\x00z\r", 5));
    EXPECT_EQ(got, (QStringList{QStringLiteral("1PM001  0 03:25 0"), QStringLiteral("X"), QString(),
                                QStringLiteral("\u00e9") + QChar(u'\0') + u'z'}));
    // The 16-character packet below is longer than 8, so it is discarded. The packet after it is
    // framed normally.
    framer.MaxSize = 8;
    framer.Feed("\x1b" "0123456789abcdef");
    framer.Feed("\r\x1b" "ok\r");
    EXPECT_EQ(got.back(), QStringLiteral("ok")); // the oversize packet was dropped
}

TEST(PacketFramerTest, NewEscStartsANewPacketAndReportsTheUnfinishedOne)
{
    struct TCase
    {
        const char* name;
        QByteArray line;
        QStringList packets;
        QStringList dropped;
    };
    const TCase cases[] = {
        {"CR lost", "\x1b" "1PM001  0 03:2" "\x1b" "1PM002  0 03:25 0\r", {QStringLiteral("1PM002  0 03:25 0")},
         {QStringLiteral("1PM001  0 03:2")}},
        {"two CRs lost", "\x1b" "1PM001\x1b" "1PM002\x1b" "1PM003  0 03:25 0\r", {QStringLiteral("1PM003  0 03:25 0")},
         {QStringLiteral("1PM001"), QStringLiteral("1PM002")}},
        {"ESC straight after ESC", "\x1b\x1b" "1I01001" "1\r", {QStringLiteral("1I010011")}, {}},
        {"whole packets untouched", "\x1b" "A\r\x1b" "B\r", {QStringLiteral("A"), QStringLiteral("B")}, {}},
    };
    // Each line is fed byte by byte and then all at once into the same framer, so every expected
    // list appears twice.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TnvDataPacket framer;
        QStringList got;
        QStringList dropped;
        QObject::connect(&framer, &TnvDataPacket::StringPacket, [&](const QString& p) { got.append(p); });
        QObject::connect(&framer, &TnvDataPacket::PacketDropped, [&](const QString& p) { dropped.append(p); });
        // Byte by byte as a slow line delivers it, and all at once.
        for (char b : c.line)
            framer.Feed(QByteArray(1, b));
        framer.Feed(c.line);
        EXPECT_EQ(got, c.packets + c.packets);
        EXPECT_EQ(dropped, c.dropped + c.dropped);
    }

    // A framer without a start string (the encoder's replies) has nothing to restart on.
    TnvDataPacket replies;
    // With no start string, a packet is cut at CR alone and ESC stays as data.
    replies.StartString.clear();
    QStringList got;
    QObject::connect(&replies, &TnvDataPacket::StringPacket, [&](const QString& p) { got.append(p); });
    replies.Feed("OK\r" "\x1bX\r");
    EXPECT_EQ(got, (QStringList{QStringLiteral("OK"), QStringLiteral("\x1bX")}));
}

class HostLinkTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // The tick is shortened so that tick-based waits inside the link finish within the test's
        // timeouts.
        nv::SetTickLengthMs(5);
        // The receiver is the target for every record the link posts.
        ip = std::make_unique<TdmIp>(&receiver);
        ip->SetTimerIntervals(50, 20);
        ip->HostUserName = QStringLiteral("Zentor");
        ip->XfrTempFile = PathOf(QStringLiteral("nvRcvFile.Tmp"));
        ip->IpClientDCS().EventLogEnabled = true;
        ip->IpClientDCS().EventLogFile = PathOf(QStringLiteral("ZentorTxtEvt.Log"));
        ip->IpClientXfr().EventLogEnabled = true;
        ip->IpClientXfr().EventLogFile = PathOf(QStringLiteral("ZentorXfrEvt.Log"));
    }
    void TearDown() override
    {
        // The link is destroyed before the tick is restored and before the base teardown runs.
        ip.reset();
        nv::SetTickLengthMs(55);
        TTempHomeTest::TearDown();
    }

    TReceiver receiver;
    std::unique_ptr<TdmIp> ip;
};

TEST_F(HostLinkTest, SerialPacketsAndCommandsOverAPseudoTerminal)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM3"), pty.First());
    TnvSerialPort& port = ip->ApdComPortClient();
    port.IniFileName = ini;
    port.ComNumber = 3;

    QString result;
    // Channel 0 is the serial port. While the port is closed, the command fails with this text.
    EXPECT_FALSE(ip->SendCommand(0, QStringLiteral("I01"), &result));
    EXPECT_EQ(result, QStringLiteral("Failed with error: COM port not open."));
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    // The host link uses no flow control: nothing may wait for CTS or swallow XON/XOFF bytes.
    const QStringList settings = TSocatPair::TerminalSettings(pty.First());
    ASSERT_FALSE(settings.isEmpty());
    for (const char* flag : {"-crtscts", "-ixon", "-ixoff"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(flag))) << flag << "\n" << settings.join(u' ').toStdString();

    QSerialPort host(pty.Second());
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    host.setFlowControl(QSerialPort::NoFlowControl);
    // Three packets arrive. The first has type P and code 9. "Z" has no second character, so its
    // type is NUL. ESC followed directly by CR gives an empty packet.
    host.write("\x1b" "1PM001  0 03:25 0\r" "\x1b" "Z\r\x1b\r");
    host.waitForBytesWritten(1000);
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.size() == 3; }));
    EXPECT_EQ(receiver.packets[0].Type, QChar(u'P'));
    EXPECT_EQ(receiver.packets[0].Code, 9);
    EXPECT_EQ(receiver.packets[0].Data, QStringLiteral("1PM001  0 03:25 0"));
    EXPECT_EQ(receiver.packets[1].Type, QChar(u'\0')); // one character: no second one
    EXPECT_EQ(receiver.packets[2].Data, QString());

    // Each command goes out as ESC, three characters and CR, so four commands make 20 bytes.
    for (const char* c : {"I01", "I02", "I04", "I03"})
        EXPECT_TRUE(ip->SendCommand(0, QString::fromLatin1(c), &result));
    EXPECT_EQ(result, QStringLiteral("Command executed OK."));
    QByteArray sent;
    ASSERT_TRUE(WaitUntil([&] {
        host.waitForReadyRead(10);
        sent += host.readAll();
        return sent.size() >= 20;
    }));
    EXPECT_EQ(sent, QByteArray("\x1bI01\r\x1bI02\r\x1bI04\r\x1bI03\r"));

    // An output buffer of 3 bytes cannot hold the 5-byte framed command, so channel 0 refuses it.
    // Channel 7 is not refused by that limit. Channel 1 needs the IP client, which is not
    // connected.
    port.OutSize = 3;
    EXPECT_FALSE(ip->SendCommand(0, QStringLiteral("I01"), &result));
    EXPECT_EQ(result, QStringLiteral("Failed with error: Not enough COM port buffer space to complete command."));
    EXPECT_TRUE(ip->SendCommand(7, QStringLiteral("I01"), &result));
    EXPECT_EQ(result, QStringLiteral("Command executed OK."));
    EXPECT_FALSE(ip->SendCommand(1, QStringLiteral("I01"), &result));
    EXPECT_EQ(result, QStringLiteral("Failed with error: IP Client not connected."));
}

TEST_F(HostLinkTest, ReportWhoseCrWasLostDoesNotSwallowTheNextOne)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM4"), pty.First());
    ip->ApdComPortClient().IniFileName = ini;
    ip->ApdComPortClient().ComNumber = 4;
    ip->ApdComPortClient().Open();
    ASSERT_TRUE(ip->ApdComPortClient().IsOpen());
    StartAppLog(PathOf(QStringLiteral("ZentorAppInfo.txt")), false);

    QSerialPort host(pty.Second());
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    host.setFlowControl(QSerialPort::NoFlowControl);
    // The first packet lacks its CR. The next ESC starts a new packet, so only the second packet
    // is posted, and the first is logged as dropped.
    host.write("\x1b" "1PM001  0 03");
    host.waitForBytesWritten(1000);
    host.write("\x1b" "1PM002  0 03:25 0\r");
    host.waitForBytesWritten(1000);
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.size() == 1; }));
    EXPECT_EQ(receiver.packets[0].Type, QChar(u'P'));
    EXPECT_EQ(receiver.packets[0].Data, QStringLiteral("1PM002  0 03:25 0"));
    StopAppLog();
    const QByteArray log = ReadFile(QStringLiteral("ZentorAppInfo.txt"));
    EXPECT_TRUE(log.contains("[ApdDataPacketClient] Packet without its CR dropped, a new packet began: 1PM001  0 03\r\n"))
        << log.toStdString();
}

// A serial device that goes away under the open port (adapter unplugged, peer hung up) closes
// the port with a line in the log, rather than signalling without end and spinning a core.
TEST_F(HostLinkTest, SerialDeviceThatGoesAwayClosesThePort)
{
    // The pair is held by a pointer so that resetting it removes the device from under the open
    // port.
    auto pty = std::make_unique<TSocatPair>();
    ASSERT_TRUE(pty->Start());
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM5"), pty->First());
    TnvSerialPort& port = ip->ApdComPortClient();
    port.IniFileName = ini;
    port.ComNumber = 5;
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    StartAppLog(PathOf(QStringLiteral("ZentorAppInfo.txt")), false);
    pty.reset();
    EXPECT_TRUE(WaitUntil([&] { return !port.IsOpen(); }));
    StopAppLog();
    const QByteArray log = ReadFile(QStringLiteral("ZentorAppInfo.txt"));
    EXPECT_TRUE(log.contains("[ApdComPortClient] COM port closed. ")) << log.toStdString();
}

// The rest of an over-long line is dropped, not read as a line of its own: a chat text could
// otherwise carry a play-start report.
TEST_F(HostLinkTest, RestOfAnOverlongLineIsNotALine)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    // The link posts a Z record with code 100 once connected, which the wait below relies on.
    ip->IpClientDCS().MaxLineLength = 100;
    ip->IpClientDCS().Connect(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    ASSERT_TRUE(WaitUntil([&] { return peer && receiver.Count(u'Z', 100) == 1; }));

    // The 121-character chat has no line end. Its first 100 characters are posted as one line. The
    // next 21 characters, together with the play report that follows up to CR LF, are the rest of
    // that line and must not be posted. Only "2next" is posted after it.
    const QByteArray chat = "2" + QByteArray(120, 'x');
    peer->write(chat);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 9) == 1; }));
    peer->write("61PM001  0 03:25 0\r\n2next\r\n");
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.back().Data == QStringLiteral("2next"); }));
    QStringList lines;
    for (const auto& p : receiver.packets) {
        if (p.Type == u'Z' && p.Code == 9)
            lines.append(p.Data);
    }
    EXPECT_EQ(lines, (QStringList{QString::fromLatin1(chat.left(100)), QStringLiteral("2next")}));
}

TEST_F(HostLinkTest, TextClientLogsInRelaysLinesAndReconnectsWithThrottledReports)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.TextPort());
    ip->SetTargetServer(address);
    ip->IpClientDCS().Connect(address);
    // The first connect report carries the data "9".
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 100) == 1; }));
    EXPECT_EQ(receiver.packets[0].Data, QStringLiteral("9"));
    // The log-in line is "1" followed by HostUserName.
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("recv 1Zentor")); }));
    // The user list comes back at log-in.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 9) >= 1; }));
    EXPECT_EQ(receiver.packets.back().Data, QStringLiteral("3Zentor\t"));

    QString result;
    EXPECT_TRUE(ip->SendCommand(1, QStringLiteral("I01"), &result));
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.back().Data == QStringLiteral("61I01001") + QStringLiteral("1"); }));
    sim.Send(QStringLiteral("1PM001  0 03:25 0"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.back().Data == QStringLiteral("61PM001  0 03:25 0"); }));
    // The server relays chat back with the sender's name placed after the "2" prefix.
    ip->IpClientDCS().Send(QStringLiteral("2hello all\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.packets.back().Data == QStringLiteral("2Zentor: hello all"); }));

    // The server drops the connection; auto-reconnect brings it back.
    ip->SetAutoReconnect(true);
    sim.Send(QStringLiteral("!drop"));
    // Code 101 reports the drop, and a second code 100 reports the reconnection.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 101) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 100) == 2; }));

    // A server that stays down: the first error is reported, then every 20th attempt.
    sim.Stop();
    // The first error is reported, and the next report comes only after 20 more attempts, hence
    // the long timeout. After the pause below, at most three reports are allowed.
    ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(1) >= 2; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The predicate never holds, so this call only spends its 100 ms timeout.
    WaitUntil([] { return false; }, 100);
    EXPECT_LE(receiver.ErrorCount(1), 3);
    EXPECT_TRUE(receiver.errors.front().second.startsWith(QStringLiteral("Text IP Socket Error: ")));
    ip->SetAutoReconnect(false);
    // Disabling auto-reconnect sets the attempt count back to zero.
    EXPECT_EQ(ip->ReconnectCount(), 0);
    const QByteArray log = ReadFile(QStringLiteral("ZentorTxtEvt.Log"));
    EXPECT_TRUE(log.contains("Auto-Reconnect ENABLED.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Auto-Reconnect DISABLED."));
    EXPECT_TRUE(log.contains("Target TCP server changed to: " + address.toLatin1()));
}

TEST_F(HostLinkTest, TransfersFetchFilesAndReportEmptyOnes)
{
    const QString served = PathOf(QStringLiteral("served"));
    ASSERT_TRUE(QDir().mkpath(served));
    QFile inv(served + QStringLiteral("/CMINVZZ.DAT"));
    ASSERT_TRUE(inv.open(QIODevice::WriteOnly));
    inv.write(QByteArray(110, 'A'));
    inv.close();
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--files"), served}));
    ip->XfrServerAddr = QStringLiteral("127.0.0.1:%1").arg(sim.XfrPort());

    // The local file takes only the last component of the requested name, and the connect starts
    // the transfer.
    const auto fetch = [&](int type, const QString& name) {
        ip->XfrRequestType = type;
        ip->XfrRequestName = name;
        ip->XfrLocalFile = PathOf(QFileInfo(name).fileName());
        ip->IpClientXfr().Connect(ip->XfrServerAddr);
    };
    fetch(20, QStringLiteral("CMINVZZ.DAT"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Y', 20) == 1; }));
    EXPECT_EQ(receiver.packets.back().Data, PathOf(QStringLiteral("CMINVZZ.DAT")));
    EXPECT_EQ(receiver.packets.back().ByteCount, 110);
    EXPECT_EQ(ReadFile(QStringLiteral("CMINVZZ.DAT")), QByteArray(110, 'A'));
    // The transfer server first receives a "25" line with the user name, then the request, whose
    // type is the prefix.
    EXPECT_TRUE(sim.Output().contains(QStringLiteral("xfr recv 25Zentor")));
    EXPECT_TRUE(sim.Output().contains(QStringLiteral("xfr recv 20CMINVZZ.DAT")));

    // A name that Qt would read as a resource path of its own still lands in the transfer
    // folder, not in the working folder.
    QFile colon(served + QStringLiteral("/:notes.txt"));
    ASSERT_TRUE(colon.open(QIODevice::WriteOnly));
    colon.write("notes");
    colon.close();
    fetch(23, QStringLiteral(":notes.txt"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Y', 23) == 1; })) << sim.Output().toStdString();
    EXPECT_EQ(ReadFile(QStringLiteral(":notes.txt")), QByteArray("notes"));

    // A file the host does not have arrives with zero bytes: code 99, the temporary file stays.
    fetch(23, QStringLiteral("C:\\Music\\missing.wav"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Y', 99) == 1; }));
    EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("nvRcvFile.Tmp"))));
    const QByteArray log = ReadFile(QStringLiteral("ZentorXfrEvt.Log"));
    EXPECT_TRUE(log.contains("ERROR:   Received zero-length file. Receive unsuccessful. [")) << log.toStdString();
    EXPECT_TRUE(log.contains("STATUS:  Send request sent: 20CMINVZZ.DAT"));

    // The queue: ten slots, checked while the transfer client is idle, lowest slot first.
    for (int i = 0; i < 10; ++i)
        ip->AddToXfrQueue(23, QStringLiteral("file%1").arg(i));
    ip->AddToXfrQueue(24, QStringLiteral("nvDirInfo.Dat"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(4) == 1; }));
    EXPECT_EQ(receiver.errors.back().second, QStringLiteral("Unable to add item nvDirInfo.Dat to the xfr queue."));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'F', 23) == 10; }));
    EXPECT_EQ(receiver.packets[receiver.packets.size() - 10].Data, QStringLiteral("file0"));
    EXPECT_FALSE(ip->XfrQueue()[9].InUse);

    // A server that is not there: a transfer error.
    sim.Stop();
    fetch(20, QStringLiteral("CMINVZZ.DAT"));
    ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(2) == 1; }));
    EXPECT_TRUE(receiver.errors.back().second.startsWith(QStringLiteral("ERROR:   File Xfr Error: ")));
}

TEST_F(HostLinkTest, UncreatableReceiveFileEndsTheTransferAndFreesTheClient)
{
    const QString served = PathOf(QStringLiteral("served"));
    ASSERT_TRUE(QDir().mkpath(served));
    QFile dir(served + QStringLiteral("/nvDirInfo.Dat"));
    ASSERT_TRUE(dir.open(QIODevice::WriteOnly));
    dir.write("listing");
    dir.close();
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--files"), served}));
    ip->XfrServerAddr = QStringLiteral("127.0.0.1:%1").arg(sim.XfrPort());
    // The temporary file cannot be created in a folder that does not exist. The transfer ends
    // before the request is sent, and no empty-file record is posted.
    ip->XfrTempFile = PathOf(QStringLiteral("no-such-folder/nvRcvFile.Tmp"));
    ip->XfrRequestType = 24;
    ip->XfrRequestName = QStringLiteral("nvDirInfo.Dat");
    ip->XfrLocalFile = PathOf(QStringLiteral("nvDirInfo.Dat"));
    ip->ConnectXfr();
    ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(2) == 1; }));
    EXPECT_EQ(receiver.errors.back().second,
              QStringLiteral("ERROR:   File Xfr Error: Unable to create file stream: ") + ip->XfrTempFile);
    ASSERT_TRUE(WaitUntil([&] { return !ip->IpClientXfr().Connected() && !ip->IpClientXfr().Connecting(); }));
    EXPECT_FALSE(sim.Output().contains(QStringLiteral("xfr recv 24nvDirInfo.Dat")));
    EXPECT_EQ(receiver.Count(u'Y', 99), 0);

    // The next transfer runs as usual.
    ip->XfrTempFile = PathOf(QStringLiteral("nvRcvFile.Tmp"));
    ip->ConnectXfr();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Y', 24) == 1; }));
    EXPECT_EQ(ReadFile(QStringLiteral("nvDirInfo.Dat")), QByteArray("listing"));
}

TEST_F(HostLinkTest, ReceivedFileThatCannotTakeItsNameEndsTheTransferWithAnError)
{
    // A folder of the file's name stands in the way: the transfer is over, as failed, so that
    // the remote files window takes requests again.
    const QString served = PathOf(QStringLiteral("served"));
    ASSERT_TRUE(QDir().mkpath(served));
    QFile inv(served + QStringLiteral("/CMINVZZ.DAT"));
    ASSERT_TRUE(inv.open(QIODevice::WriteOnly));
    inv.write(QByteArray(110, 'A'));
    inv.close();
    // A folder with the file's name makes the final rename fail.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("CMINVZZ.DAT/inside"))));
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--files"), served}));
    ip->XfrServerAddr = QStringLiteral("127.0.0.1:%1").arg(sim.XfrPort());
    ip->XfrRequestType = 20;
    ip->XfrRequestName = QStringLiteral("CMINVZZ.DAT");
    ip->XfrLocalFile = PathOf(QStringLiteral("CMINVZZ.DAT"));
    ip->ConnectXfr();
    ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(2) == 1; }));
    EXPECT_TRUE(receiver.errors.back().second.contains(QStringLiteral("Unable to rename temp file")))
        << receiver.errors.back().second.toStdString();
    EXPECT_EQ(receiver.Count(u'Y', 20), 0);
    EXPECT_TRUE(QFileInfo(PathOf(QStringLiteral("CMINVZZ.DAT"))).isDir());
}

// A fake transfer server that answers each request in its own broken way.
TEST_F(HostLinkTest, StalledOversizedOrBrokenTransfersKeepTheOldFile)
{
    struct TCase
    {
        const char* name;
        QByteArray answer;  // sent after the request line
        bool close;         // then the server closes (else it stalls)
        const char* reason; // start of the reported reason
    };
    const TCase cases[] = {
        {"silent server", {}, false, "No answer from the transfer server for 0.3 s."},
        {"partial then stalled", QByteArray(300, 'p'), false, "No answer from the transfer server for 0.3 s."},
        {"larger than the limit", QByteArray(5000, 'x'), true, "CMINVZZ.DAT is larger than the limit of 1000 bytes."},
    };
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const TCase* current = nullptr;
    std::vector<QTcpSocket*> held;
    // Each connection counts newlines in its own shared counter. The server answers only after two
    // lines arrive, the log-in and the request, and then either closes or stalls as the case
    // requires.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        held.push_back(socket);
        auto lines = std::make_shared<int>(0);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, lines] {
            *lines += static_cast<int>(socket->readAll().count('\n'));
            if (*lines < 2)
                return;
            socket->write(current->answer);
            if (current->close)
                socket->disconnectFromHost();
        });
    });
    QFile good(PathOf(QStringLiteral("CMINVZZ.DAT")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("the good inventory");
    good.close();
    ip->XfrServerAddr = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    // The 1000-byte limit and the 300 ms timeout are what produce the reasons expected in the
    // cases.
    ip->XfrMaxBytes = 1000;
    ip->SetXfrTimeout(300);

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // The errors are cleared so that each case waits for its own single error.
        receiver.errors.clear();
        ip->XfrRequestType = 20;
        ip->XfrRequestName = QStringLiteral("CMINVZZ.DAT");
        ip->XfrLocalFile = PathOf(QStringLiteral("CMINVZZ.DAT"));
        ip->ConnectXfr();
        ASSERT_TRUE(WaitUntil([&] { return receiver.ErrorCount(2) == 1; }));
        EXPECT_EQ(receiver.errors.back().second, QStringLiteral("ERROR:   File Xfr Error: ") + QString::fromLatin1(c.reason));
        EXPECT_FALSE(ip->IpClientXfr().Connected() || ip->IpClientXfr().Connecting());
        // Every failure leaves the file that was on disk before untouched.
        EXPECT_EQ(ReadFile(QStringLiteral("CMINVZZ.DAT")), QByteArray("the good inventory"));
        EXPECT_EQ(receiver.Count(u'Y', 20), 0);
        EXPECT_EQ(receiver.Count(u'Y', 99), 0);
    }

    // A whole answer within the limit replaces it.
    const TCase whole{"whole", QByteArray("the new inventory"), true, ""};
    current = &whole;
    ip->ConnectXfr();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Y', 20) == 1; }));
    EXPECT_EQ(ReadFile(QStringLiteral("CMINVZZ.DAT")), QByteArray("the new inventory"));
}

TEST_F(HostLinkTest, SimulatorOnTheSerialLinePlaysCartsAndAnswersRequests)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    THostSimProcess sim;
    // The simulator owns one end of the pair and the link opens the other end. The options name
    // the carts, the report interval and the channel, and turn on the extended fields that end
    // each play report.
    ASSERT_TRUE(sim.StartSerial(pty.First(), {QStringLiteral("--carts"), QStringLiteral("M001,M002"), QStringLiteral("--interval"),
                                              QStringLiteral("50"), QStringLiteral("--channel"), QStringLiteral("2"),
                                              QStringLiteral("--extended")}));
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName).WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM2"), pty.Second());
    ip->ApdComPortClient().IniFileName = ini;
    ip->ApdComPortClient().ComNumber = 2;
    ip->ApdComPortClient().Open();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'P', 9) >= 2; }));
    EXPECT_EQ(receiver.packets[0].Data.left(17), QStringLiteral("1PM001  0 03:25 2"));
    EXPECT_TRUE(receiver.packets[0].Data.endsWith(QStringLiteral("[1][MUSIC][Title M001][Artist M001]")));
    QString result;
    ASSERT_TRUE(ip->SendCommand(0, QStringLiteral("I02"), &result));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'I', 9) == 1; }));
    const auto info = std::find_if(receiver.packets.begin(), receiver.packets.end(), [](const auto& p) { return p.Type == u'I'; });
    EXPECT_EQ(info->Data, QStringLiteral("1I02007C:\\DCS\\"));
}

// A line that cannot be handed on goes into the event log cut to its first characters and its
// length, however long the host made it.
TEST_F(HostLinkTest, LineWithoutAMainWindowIsLoggedCutWithItsLength)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start());
    // With no main window, received lines cannot be posted and are written to the event log
    // instead.
    ip->MainWnd = nullptr;
    ip->IpClientDCS().Connect(QStringLiteral("127.0.0.1:%1").arg(sim.TextPort()));
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("recv 1Zentor")); }));
    // The line starts with "7" and continues with letters cycling from b, up to 60000 characters.
    QByteArray line = "7";
    while (line.size() < 60000)
        line += static_cast<char>('a' + line.size() % 26);
    sim.Send(QStringLiteral("!raw ") + QString::fromLatin1(line));
    const QByteArray shown = "Could not post TEXT received. Data: " + line.left(512) + "... (60000 bytes)\r\n";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(QStringLiteral("ZentorTxtEvt.Log")).contains(shown); }));
    // The 513th character must not be in the log, which confirms the cut at 512.
    EXPECT_FALSE(ReadFile(QStringLiteral("ZentorTxtEvt.Log")).contains(line.left(513)));
}

TEST_F(HostLinkTest, ServerThatClosesAtOnce)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--close-at-once")}));
    ip->IpClientDCS().Connect(QStringLiteral("127.0.0.1:%1").arg(sim.TextPort()));
    // A server that closes straight after accepting still produces the disconnect report, code
    // 101.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(u'Z', 101) == 1; }));
    // An address that cannot be parsed makes Connect throw rather than report an error.
    EXPECT_THROW(ip->IpClientDCS().Connect(QStringLiteral("no port here")), std::invalid_argument);
}

} // namespace
