/*
 * Drives the host-protocol side of TMainController without a window. Each test writes its settings
 * into the temporary home's ini file with Ini, then builds the controller through Start. Host
 * records are fed either straight into HandleHostData or through a host simulator process over
 * TCP. The tests then check the captured log, the chat, IP-status and terminal lines, the host
 * info and the prompts that THeadlessOperator records. TearDown resets the controller before it
 * stops the as-run and application logs, and puts the tick length back.
 */
#include "LogFacade.h"
#include "Main.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmClient.h"
#include "nvIniFiles.h"
#include "nvTicks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

class HostProtocolTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // Ticks of 2 ms make tick-based waits and timers run fast; TearDown sets the length back
        // to 55 ms.
        nv::SetTickLengthMs(2);
    }
    void TearDown() override
    {
        // The controller is destroyed before StopAsRunLog and StopAppLog run, so it is gone before
        // the logs it writes to are stopped.
        controller.reset();
        StopAsRunLog();
        StopAppLog();
        nv::SetTickLengthMs(55);
        TTempHomeTest::TearDown();
    }

    void Ini(const char* section, const char* key, const QString& value)
    {
        // Writes one key straight into Zentor.ini in the temporary home; tests call it before
        // Start, or before CommsSetup when they switch mode.
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    // By default the controller gets /debug; FuzzedRecords passes an empty list instead.
    void Start(const QStringList& args = {QStringLiteral("/debug")})
    {
        controller = std::make_unique<TMainController>(op, args);
        // Every log call is captured as "[tag] message", the exact form the expectations compare
        // against.
        controller->SetLogSink([this](const QString& tag, const QString& msg) { log.append(u'[' + tag + QStringLiteral("] ") + msg); });
        // A fixed clock makes the timestamps in terminal and status lines predictable, so tests
        // can compare whole lines.
        controller->SetClock([] { return QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9)); });
        controller->FormCreate();
        ASSERT_TRUE(controller->CreateHostLink());
        // Clearing after set-up leaves only what the test's own records produce.
        log.clear();
    }

    void Data(QChar type, int code, const QString& data, int bytes = 0)
    {
        // One host record: its type letter, numeric code, text, and for 'Y' records the reported
        // size of the received file.
        controller->HandleHostData(type, code, data, bytes);
    }

    // Records every prompt the controller would show; Asked() returns them in order with their
    // text and timeout.
    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    QStringList log;
};

TEST_F(HostProtocolTest, CodeSixLineIsHandledLikeTheSerialReport)
{
    Start();
    const QString report = QStringLiteral("1PM001  0 03:25 1");
    // A 'P' record and a 'Z' line whose leading code is 6 carry the same report.
    Data(u'P', 9, report);
    Data(u'Z', 9, QStringLiteral("6") + report);
    // Both paths reach PlayStart with the 6 already stripped, so the report is logged twice in the
    // same form.
    EXPECT_EQ(log, (QStringList{QStringLiteral("[PlayStart] ") + report, QStringLiteral("[PlayStart] ") + report}));
    EXPECT_EQ(controller->TerminalLines().back(), QStringLiteral("13:05:09 Recv: ") + report);
}

TEST_F(HostProtocolTest, InformationReportsAndHostLabel)
{
    Start();
    QStringList labels;
    QObject::connect(controller.get(), &TMainController::HostLabelChanged, [&](const QString& l) { labels.append(l); });
    // An information report is "1I", a two-digit item, a three-digit value length, then the value:
    // item 01 of length 001 carries node 1.
    Data(u'I', 9, QStringLiteral("1I01001") + QStringLiteral("1"));
    Data(u'I', 9, QStringLiteral("1I02007C:\\DCS\\"));
    // Item 03 is 16 characters holding two names; with node 1 the station comes out as ONAIR,
    // while nodes 0 and 99 below give STUDIO-A.
    Data(u'I', 9, QStringLiteral("1I03016STUDIO-A  ONAIR "));
    // The lower-case 'i' type is handled like 'I'; item 04 with length 002 sets the audit station
    // to 12.
    Data(u'i', 9, QStringLiteral("1I04002") + QStringLiteral("12"));
    EXPECT_EQ(controller->HostInfo().NodeNumber, 1);
    EXPECT_EQ(controller->HostInfo().WorkDirectory, QStringLiteral("C:\\DCS\\"));
    EXPECT_EQ(controller->HostInfo().StationName, QStringLiteral("ONAIR"));
    EXPECT_EQ(controller->HostInfo().AuditStation, 12);
    // The label pads the station name to a fixed width and shows the node as two digits.
    EXPECT_EQ(labels.back(), QStringLiteral("WorkStation: ONAIR     Node: 01"));
    for (const QString& node : {QStringLiteral("0"), QStringLiteral("99")}) {
        // The length field is built from the value's size: "1I01001" + "0", then "1I01002" + "99".
        Data(u'I', 9, QStringLiteral("1I01%1").arg(node.size(), 3, 10, QLatin1Char('0')) + node);
        Data(u'I', 9, QStringLiteral("1I03016STUDIO-A  ONAIR "));
        EXPECT_EQ(controller->HostInfo().StationName, QStringLiteral("STUDIO-A"));
    }
    // A length field that points past the report reads only what is there.
    Data(u'I', 9, QStringLiteral("1I02999short"));
    EXPECT_EQ(controller->HostInfo().WorkDirectory, QStringLiteral("short"));
    // Reports too short to hold an item and a length are only checked not to crash or change
    // anything asserted above.
    Data(u'I', 9, QStringLiteral("1Ixx"));
    Data(u'I', 9, QStringLiteral("1"));
}

TEST_F(HostProtocolTest, ServerLinesChatUsersStatusAndUnknownCodes)
{
    Start();
    // A server line starts with a code digit: 2 is a public chat line, and 4 is private and gains
    // the "Private message from" prefix.
    Data(u'Z', 9, QStringLiteral("2alice: hi"));
    Data(u'Z', 9, QStringLiteral("4bob: psst"));
    EXPECT_EQ(controller->ChatLines(), (QStringList{QStringLiteral("alice: hi"), QStringLiteral("Private message from bob: psst")}));
    // Code 3 carries the user list; a name counts only when a tab ends it, so dropping the final
    // tab drops bob.
    Data(u'Z', 9, QStringLiteral("3alice\tbob\t"));
    EXPECT_EQ(controller->ChatUsers(), (QStringList{QStringLiteral("alice "), QStringLiteral("bob")}));
    Data(u'Z', 9, QStringLiteral("3alice\tbob"));
    EXPECT_EQ(controller->ChatUsers(), QStringList{QStringLiteral("alice ")});

    // Code 5 is a status line whose next letter picks its kind: D is a new listing, l recorder
    // control, z rejection and S an error, and an unknown letter such as Q gives UNRECOGNIZED
    // COMMAND.
    Data(u'Z', 9, QStringLiteral("5DNew listing"));
    Data(u'Z', 9, QStringLiteral("5lLive"));
    Data(u'Z', 9, QStringLiteral("5zNope"));
    Data(u'Z', 9, QStringLiteral("5QWhat"));
    Data(u'Z', 9, QStringLiteral("5SDisk full"));
    const QStringList lines = controller->IpStatusLines();
    ASSERT_EQ(lines.size(), 5);
    // Each status line starts with the clock in month/day/year and 12-hour form, then " - ", the
    // kind and a tab.
    EXPECT_EQ(lines[0], QStringLiteral("03/05/14 01:05:09 pm - STATUS:\tUpdated directory listing available from server."));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("RECCTRL:\tLive")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("REJECTED:\tNope")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("STATUS:\tUNRECOGNIZED COMMAND: What")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("ERROR:\tDisk full")));
    // An S line also prompts the operator with the error text after a CRLF.
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Host server reports error:\r\nDisk full"));
    // Auto-refresh is off: the announcement fetched nothing.
    EXPECT_FALSE(controller->HostLink()->IpClientXfr().Connecting() || controller->HostLink()->IpClientXfr().Connected());

    // Only a digit with no handler is logged as unknown; a line without a digit, an empty line and
    // a bare 9 produce no log line.
    Data(u'Z', 9, QStringLiteral("7odd"));
    Data(u'Z', 9, QStringLiteral("xnot a code"));
    Data(u'Z', 9, QString());
    Data(u'Z', 9, QStringLiteral("9"));
    EXPECT_EQ(log, QStringList{QStringLiteral("[WMSerialDataPkt] Received unknown IP message Code: \"7\" Data: 7odd")});

    for (int i = 0; i < 305; ++i)
        controller->ShowIpStatus(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(controller->IpStatusLines().size(), 300);
    EXPECT_TRUE(controller->IpStatusLines().front().endsWith(QStringLiteral("line 5")));
}

TEST_F(HostProtocolTest, ConnectionRecordsTransfersAndChatWithoutConnection)
{
    Ini("TCPIP", "IPAddress", QStringLiteral("10.1.2.3"));
    Start();
    // Codes 100 and 101 report the text connection opening and closing; with no ListenPort
    // written, the port shown is 5390.
    Data(u'Z', 100, QStringLiteral("9"));
    Data(u'Z', 101, QStringLiteral("9"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("[WMSerialDataPkt] Connected to Audio Host: 10.1.2.3:5390"),
                                QStringLiteral("[WMSerialDataPkt] Disconnected from Audio Host: 10.1.2.3:5390")}));
    EXPECT_EQ(op.Asked().back().Text,
              QStringLiteral("Disconnected from audio server at 10.1.2.3:5390.\r\nZentor WILL NOT attempt to re-connect."));
    // The disconnect prompt carries a 10-second timeout, so it does not hold an unattended
    // station.
    EXPECT_EQ(op.Asked().back().TimeoutMs, 10000);

    // With no connection, sending chat only prompts the operator.
    controller->SendChat(QStringLiteral("hello"), false, QString());
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Send failed - the IP connection is closed."));
    // Requesting host info fails, and the prompt names the closed COM port.
    EXPECT_FALSE(controller->RequestHostInfo());
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Unable to get host DCS/Maestro info.\r\nFailed with error: COM port not open."));

    // 'Y' records report received files: 99 with no size is a zero-length error, a code-20 file
    // other than the lookup inventory adds no status line, and code 24 reports the listing size
    // with a thousands separator.
    Data(u'Y', 99, QStringLiteral("/x/missing.wav"));
    Data(u'Y', 20, QStringLiteral("/x/CMINVZZ.DAT"), 110); // not the inventory used for lookups
    Data(u'Y', 24, QStringLiteral("/x/nvDirInfo.Dat"), 1234);
    const QStringList lines = controller->IpStatusLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("ERROR:\tReceived zero-length file. Receive unsuccessful. [/x/missing.wav]")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("STATUS:\tReceived directory contents file. Size: 1,234 bytes.")));
}

TEST_F(HostProtocolTest, InventoryIsFetchedFromTheHostAndReloaded)
{
    const QString served = PathOf(QStringLiteral("host"));
    QDir().mkpath(served);
    // One 55-byte inventory record: text at offset 0, the description at offset 9, and zeros
    // elsewhere. RecordDescription reads the description back.
    QByteArray inv(55, '\0');
    std::memcpy(inv.data(), "X100", 4);
    std::memcpy(inv.data() + 9, "Fetched Jingle", 14);
    QFile f(served + QStringLiteral("/CMINVZZ.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inv);
    f.close();
    THostSimProcess sim;
    // The simulator serves that folder on its transfer port; the test reads what the simulator
    // received from its output.
    ASSERT_TRUE(sim.Start({QStringLiteral("--files"), served}));

    // TCP mode with the simulator's text and transfer ports, a transfer folder, and the Inventory
    // keys turning on the inventory file and its automatic refresh.
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(sim.TextPort()));
    Ini("TCPIP", "XfrPort", QString::number(sim.XfrPort()));
    Ini("TCPIP", "XfrDir", PathOf(QStringLiteral("xfr")));
    Ini("Inventory", "UseInvFile", QStringLiteral("True"));
    Ini("Inventory", "InvSrc", QStringLiteral("1"));
    Ini("Inventory", "AutoRefreshInv", QStringLiteral("True"));
    QDir().mkpath(PathOf(QStringLiteral("xfr")));
    Start();
    EXPECT_FALSE(controller->InventoryLoaded());
    EXPECT_FALSE(controller->InventoryAutoRefresh()); // no file at start

    // As at start-up in TCP mode: the controller posts itself the request.
    auto rec = std::make_unique<TWM_SERIALDATAPKT>();
    // 'F' code 20 requests the inventory file; WaitUntil keeps the event loop running so the
    // posted message and the transfer can complete.
    rec->PktType = u'F';
    rec->Code = 20;
    PostWinMessage(controller.get(), std::move(rec));
    ASSERT_TRUE(WaitUntil([&] { return controller->InventoryLoaded(); }));
    EXPECT_EQ(TnvCCCInventory::RecordDescription(controller->Inventory()[0]), QStringLiteral("Fetched Jingle"));
    // The fetched file is saved in XfrDir under its own name and loaded from there.
    EXPECT_TRUE(log.contains(QStringLiteral("[RefreshInv] Inventory updated: ") + PathOf(QStringLiteral("xfr/CMINVZZ.DAT"))));
    EXPECT_TRUE(controller->IpStatusLines().back().endsWith(QStringLiteral("STATUS:\tReceived inventory file. Size: 55 bytes.")));

    // The first fetched file starts the refresh, so the host's announcement of a newer
    // inventory is followed.
    EXPECT_TRUE(controller->InventoryAutoRefresh());
    Data(u'Z', 0, QStringLiteral("5I"));
    ASSERT_TRUE(WaitUntil([&] {
        return log.filter(QStringLiteral("[RefreshInv] Inventory updated: ")).size() == 2;
    })) << log.join(u'\n').toStdString();

    // Connected to the text server: log-in, host information, the code-8 line.
    controller->ConnectToTcpServer();
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("recv 8")); }));
    ASSERT_TRUE(WaitUntil([&] { return controller->HostInfo().StationName == QStringLiteral("STUDIO-B"); }));
    EXPECT_TRUE(sim.Output().contains(QStringLiteral("recv 1Zentor")));
    EXPECT_TRUE(sim.Output().contains(QStringLiteral("recv 5I03")));
    controller->DisconnectFromTcpServer();
    // Disconnecting clears the host info, shown by the node number going back to -1.
    EXPECT_EQ(controller->HostInfo().NodeNumber, -1);
}

// The host relays whatever its users send: what is kept of it, and what is logged, stays bounded.
TEST_F(HostProtocolTest, ChatAndHostLinesStayBounded)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start());
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(sim.TextPort()));
    Start();
    controller->ConnectToTcpServer();
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("recv 8")); }));

    const QString huge(60000, u'x'); // within what the line reader hands over whole
    for (int i = 0; i < TChatModel::kMaxLines + 100; ++i)
        sim.Send(QStringLiteral("!raw 2line %1").arg(i));
    sim.Send(QStringLiteral("!raw 4bob: ") + huge);
    sim.Send(QStringLiteral("!raw 7") + huge);
    sim.Send(QStringLiteral("!raw 5L") + huge);
    sim.Send(QStringLiteral("!raw 61P") + huge);
    // The 61P line is sent last, so once its x's reach the terminal every earlier line has been
    // handled.
    ASSERT_TRUE(WaitUntil([&] { return controller->TerminalLines().size() >= 1 && controller->TerminalLines().back().contains(u'x'); }));

    const QStringList chat = controller->ChatLines();
    ASSERT_EQ(chat.size(), TChatModel::kMaxLines);
    EXPECT_EQ(chat.front(), QStringLiteral("line 101"));
    EXPECT_EQ(chat[chat.size() - 2], QStringLiteral("line 399"));
    // The capped private line keeps kHostLineMaxLength - 26 characters of text after the
    // 26-character prefix, then "... [60026 characters]", the full length of prefix plus text.
    const QString longest = QStringLiteral("... [%1 characters]").arg(huge.size() + 26);
    EXPECT_EQ(chat.back(), QStringLiteral("Private message from bob: ") + huge.left(kHostLineMaxLength - 26) + longest);

    // Allows 100 characters beyond the cap for timestamps, tags and the length note.
    const auto bounded = [](const QString& line) { return line.size() < kHostLineMaxLength + 100; };
    EXPECT_TRUE(bounded(controller->IpStatusLines().back())) << controller->IpStatusLines().back().size();
    EXPECT_TRUE(controller->IpStatusLines().back().contains(QStringLiteral("RECCTRL:\txxx")));
    EXPECT_TRUE(bounded(controller->TerminalLines().back())) << controller->TerminalLines().back().size();
    const auto unknown = std::find_if(log.begin(), log.end(), [](const QString& l) { return l.contains(QStringLiteral("Code: \"7\"")); });
    ASSERT_NE(unknown, log.end());
    EXPECT_TRUE(bounded(*unknown)) << unknown->size();
    for (const QString& line : log)
        EXPECT_TRUE(bounded(line)) << line.left(80).toStdString();

    // A short line is kept as it came.
    EXPECT_EQ(CappedHostLine(QStringLiteral("2hello")), QStringLiteral("2hello"));
    // A line exactly at the cap is kept whole; cutting starts only above it.
    EXPECT_EQ(CappedHostLine(QString(kHostLineMaxLength, u'y')), QString(kHostLineMaxLength, u'y'));
}

// Host lines go into the application log cut to their first characters and their length: a
// host that sent endless unknown lines once made 124 MB of log in twenty seconds.
TEST_F(HostProtocolTest, LongHostLinesAreLoggedCutWithTheirLength)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start());
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(sim.TextPort()));
    Ini("TCPIP", "XfrPort", QString::number(sim.XfrPort()));
    Start();
    controller->ConnectToTcpServer();
    ASSERT_TRUE(WaitUntil([&] { return sim.Output().contains(QStringLiteral("recv 1Zentor")); }));

    // Builds a line of exactly 60000 characters: head, then letters a to z repeating by position,
    // then last.
    const auto padded = [](const QString& head, const QString& last) {
        QString text = head;
        while (text.size() < 60000 - last.size())
            text += QChar(static_cast<char16_t>(u'a' + text.size() % 26));
        return text + last;
    };
    // The expected log form is the first 512 characters followed by the full length in
    // parentheses.
    const auto shown = [](const QString& text) { return text.left(512) + QStringLiteral("... (60000 bytes)"); };
    const QString unknown = padded(QStringLiteral("7"), QString());
    // A 60000-character play-start report with a failure status, expected both as a PlayStart line
    // and as a Skip line.
    const QString failedStart = padded(QStringLiteral("1PM001  1 03:25 "), QStringLiteral("1"));
    sim.Send(QStringLiteral("!raw ") + unknown);
    sim.Send(failedStart);
    const QString skipped = QStringLiteral("[Skip] Cart start error. Data: ") + shown(failedStart);
    ASSERT_TRUE(WaitUntil([&] { return log.contains(skipped); })) << log.join(u'\n').left(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[WMSerialDataPkt] Received unknown IP message Code: \"7\" Data: ")
                             + shown(unknown)));
    EXPECT_TRUE(log.contains(QStringLiteral("[PlayStart] ") + shown(failedStart)));
    for (const QString& line : log)
        EXPECT_LT(line.size(), 700) << line.left(80).toStdString();
    controller->DisconnectFromTcpServer();
}

// Arbitrary records never crash the protocol and never read past their data.
TEST_F(HostProtocolTest, FuzzedRecords)
{
    // An empty argument list, so /debug is not passed.
    Start({});
    // A fixed seed makes every run feed the same 3000 records, so a crash can be reproduced.
    QRandomGenerator rng(20141205);
    const QString alphabet = QStringLiteral("0123456789PpIiZzFfYy[]-: \t\r\n\x1b\x01\u00e9\u20ac");
    for (int run = 0; run < 3000; ++run) {
        const int length = static_cast<int>(rng.bounded(40));
        QString data;
        for (int i = 0; i < length; ++i)
            data += rng.bounded(4) == 0 ? QChar(static_cast<char16_t>(rng.bounded(0x10000)))
                                        : alphabet[static_cast<qsizetype>(rng.bounded(alphabet.size()))];
        // The type is drawn from the first 20 alphabet characters: the ten digits and the ten
        // record letters.
        const QChar type = alphabet[static_cast<qsizetype>(rng.bounded(20))];
        // Codes range from -10 to 109, covering negative codes and the 100 and 101 connection
        // codes.
        const int code = static_cast<int>(rng.bounded(120)) - 10;
        // Transfer requests would connect for real; the protocol's parsing is what is fuzzed.
        if (type.toUpper() == u'F')
            continue;
        controller->HandleHostData(type, code, data, static_cast<int>(rng.bounded(1000)));
        // Each string also goes through the play-start parser directly, apart from its record
        // type.
        controller->HandlePlayStart(data);
    }
    SUCCEED();
}

// The host's listing names files in sub-folders; what is fetched lands in the transfer folder
// under its own name, and a name that would leave that folder is refused before any request.
TEST_F(HostProtocolTest, RemoteFilesAreFetchedIntoTheTransferFolderOnly)
{
    const QString served = PathOf(QStringLiteral("host"));
    QDir().mkpath(served + QStringLiteral("/LOGS"));
    WriteFile(QStringLiteral("host/LOGS/0305.LOG"), "log of the day");
    WriteFile(QStringLiteral("host/CMINVZZ.DAT"), QByteArray(55, 'i'));
    THostSimProcess sim;
    // --workdir makes the listing's base folder C:\DCS, so listed paths come back in that form.
    ASSERT_TRUE(sim.Start({QStringLiteral("--files"), served, QStringLiteral("--workdir"), QStringLiteral("C:\\DCS\\")}));
    const QString xfr = PathOf(QStringLiteral("xfr"));
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "XfrPort", QString::number(sim.XfrPort()));
    Ini("TCPIP", "XfrDir", xfr);
    Start();
    std::vector<bool> busy;
    QObject::connect(controller.get(), &TMainController::XfrBusyChanged, [&](bool b) { busy.push_back(b); });

    // 'F' code 24 fetches the directory listing; XfrBusyChanged reports true and then false around
    // the transfer.
    Data(u'F', 24, QString());
    ASSERT_TRUE(WaitUntil([&] { return controller->DirListing().Records.size() == 2; }));
    const TDirListing& listing = controller->DirListing();
    EXPECT_EQ(listing.BaseDir, QStringLiteral("C:\\DCS"));
    const auto log0305 = std::find_if(listing.Records.begin(), listing.Records.end(),
                                      [](const TDirInfoRecord& r) { return r.Name == QStringLiteral("0305.LOG"); });
    ASSERT_NE(log0305, listing.Records.end());
    // A record's Path is the base folder plus its sub-folder, with backslashes and a trailing
    // separator.
    EXPECT_EQ(log0305->Path, QStringLiteral("C:\\DCS\\LOGS\\"));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // DirInfoRequest turns the record into a name relative to the base, LOGS\0305.LOG, and that is
    // what the simulator receives.
    Data(u'F', 23, DirInfoRequest(*log0305, listing.BaseDir));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(xfr + QStringLiteral("/0305.LOG")); }));
    ASSERT_TRUE(WaitUntil([&] { return !controller->XfrBusy(); }));
    EXPECT_TRUE(sim.Output().contains(QStringLiteral("xfr recv 23LOGS\\0305.LOG")));

    // Parent steps and absolute paths in either separator style are refused: one log line, an
    // error status, no busy flag and nothing sent.
    for (const QString& name : {QStringLiteral("..\\..\\x"), QStringLiteral("/etc/x"), QStringLiteral("../x")}) {
        log.clear();
        Data(u'F', 23, name);
        EXPECT_FALSE(controller->XfrBusy()) << name.toStdString();
        ASSERT_EQ(log.size(), 1) << name.toStdString();
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("[FileXfr] Refused host file name \"") + name)) << log[0].toStdString();
        EXPECT_TRUE(controller->IpStatusLines().back().contains(QStringLiteral("ERROR:\tRefused host file name")));
    }
    // Waiting 20 ticks gives any request that did go out time to reach the simulator before its
    // output is searched.
    nv::WaitTicks(20);
    EXPECT_FALSE(sim.Output().contains(QStringLiteral("xfr recv 23..")));
    EXPECT_FALSE(sim.Output().contains(QStringLiteral("xfr recv 23/etc")));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(Home() + QStringLiteral("/../x")));
    // Only the fetched log and the listing file end up in the transfer folder.
    EXPECT_EQ(QDir(xfr).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("0305.LOG"), QStringLiteral("nvDirInfo.Dat")}));
}

// A listing that arrives broken is refused with a warning that closes itself, and the rows
// loaded before stay.
TEST_F(HostProtocolTest, BrokenListingKeepsTheRowsAndDoesNotHoldTheStation)
{
    const QString xfr = PathOf(QStringLiteral("xfr"));
    QDir().mkpath(xfr);
    Ini("TCPIP", "XfrDir", xfr);
    TDirListing listing;
    listing.BaseDir = QStringLiteral("C:\\DCS");
    // One record; DirInfoBytes writes it in the listing file format that LoadDirInfo reads.
    listing.Records = {{QStringLiteral("C:\\DCS\\"), QStringLiteral("A.LOG"), QDateTime(QDate(2014, 3, 5), QTime(1, 2)), 5}};
    WriteFile(QStringLiteral("xfr/nvDirInfo.Dat"), DirInfoBytes(listing));
    Start();
    int loaded = 0;
    QObject::connect(controller.get(), &TMainController::DirListingLoaded, [&] { ++loaded; });
    // A valid listing loads and emits DirListingLoaded once.
    Data(u'Y', 24, xfr + QStringLiteral("/nvDirInfo.Dat"), 788);
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(controller->DirListing().Records.size(), 1);

    // An empty file makes loading fail: no signal, and the earlier row stays.
    WriteFile(QStringLiteral("xfr/nvDirInfo.Dat"), QByteArray());
    log.clear();
    Data(u'Y', 24, xfr + QStringLiteral("/nvDirInfo.Dat"), 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(controller->DirListing().Records.size(), 1);
    const QString warning = QStringLiteral("File length of ") + xfr + QStringLiteral("/nvDirInfo.Dat is zero.");
    EXPECT_TRUE(log.contains(QStringLiteral("[LoadDirInfo] ") + warning)) << log.join(u'\n').toStdString();
    EXPECT_EQ(op.Asked().back().Text, warning);
    // The warning closes itself after 10 seconds.
    EXPECT_EQ(op.Asked().back().TimeoutMs, 10000);
}

} // namespace
