/*
 * Links the program to the host over three channels. A serial port's bytes are framed into
 * packets, a line client carries commands and text, and a stream client receives one file at a
 * time into a temporary file. Everything heard is posted to the main window as records carrying a
 * type character and a code. Transfer requests wait in fixed slots and the queue timer hands them
 * on one at a time. A watchdog, a byte limit and AbortTransfer end a stalled or oversized
 * transfer, and the disconnect handler renames a complete file into place. A timer redials the
 * text server.
 */
#include "dmClient.h"

#include "HostFileName.h"
#include "LogFacade.h"
#include "nvHome.h"
#include "nvTicks.h"
#include "nvWinMessages.h"

#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString Padded(const QString& tag)
{
    // Pads tags to nine columns so the event log texts line up: "QUEUE:" becomes "QUEUE:   ".
    return tag.leftJustified(9, u' ');
}

} // namespace

TdmIp::TdmIp(QObject* mainWnd, QObject* parent)
    : QObject(parent)
    , MainWnd(mainWnd)
    , m_comPort(new TnvSerialPort(this))
    , m_packet(new TnvDataPacket(this))
    , m_dcs(new TnvLineClient(TnvLineClient::TMode::Line, this))
    , m_xfr(new TnvLineClient(TnvLineClient::TMode::Stream, this))
{
    m_comPort->ComNumber = 1;
    m_comPort->Baud = 2400;
    m_xfr->EventLogDateFormat = QStringLiteral("yyyy.MM.dd HH:mm:ss");
    // Each serial chunk goes out raw as SerialData before the packet framer sees it.
    connect(m_comPort, &TnvSerialPort::DataReceived, this, [this](const QByteArray& bytes) {
        emit SerialData(bytes);
        m_packet->Feed(bytes);
    });
    connect(m_comPort, &TnvSerialPort::PortLost, this, [](const QString& reason) {
        WriteAppLog(QStringLiteral("ApdComPortClient"), QStringLiteral("COM port closed. ") + reason);
    });
    connect(m_packet, &TnvDataPacket::StringPacket, this, &TdmIp::ApdDataPacketClientStringPacket);
    connect(m_packet, &TnvDataPacket::PacketDropped, this, &TdmIp::ApdDataPacketClientPacketDropped);
    connect(m_dcs, &TnvLineClient::StatusConnected, this, &TdmIp::IpClientDCSStatusConnected);
    // A dropped text connection is posted as code 101, and the connect as code 100, both with data
    // "9".
    connect(m_dcs, &TnvLineClient::StatusDisconnected, this, [this] { PostPacket(u'Z', 101, QStringLiteral("9"), 0); });
    connect(m_dcs, &TnvLineClient::ReadLine, this, &TdmIp::IpClientDCSReadLine);
    connect(m_dcs, &TnvLineClient::Error, this, &TdmIp::IpClientDCSError);
    connect(m_xfr, &TnvLineClient::StatusConnected, this, &TdmIp::IpClientXfrConnected);
    connect(m_xfr, &TnvLineClient::StatusDisconnected, this, &TdmIp::IpClientXfrDisconnected);
    connect(m_xfr, &TnvLineClient::Error, this, &TdmIp::IpClientXfrError);
    // Each progress report either aborts at the size limit or restarts the watchdog, so the 60 s
    // timeout counts from the last bytes, not from the start.
    connect(m_xfr, &TnvLineClient::StreamBytes, this, [this](qint64 total) {
        if (total > XfrMaxBytes) {
            AbortTransfer(QStringLiteral("%1 is larger than the limit of %2 bytes.").arg(XfrRequestName).arg(XfrMaxBytes));
            return;
        }
        m_xfrWatchdog.start();
    });
    m_xfrWatchdog.setSingleShot(true);
    m_xfrWatchdog.setInterval(60000);
    connect(&m_xfrWatchdog, &QTimer::timeout, this, [this] {
        AbortTransfer(QStringLiteral("No answer from the transfer server for %1 s.").arg(m_xfrWatchdog.interval() / 1000.0));
    });

    m_timerQChk.setInterval(45000);
    connect(&m_timerQChk, &QTimer::timeout, this, &TdmIp::CheckXfrQueue);
    // The queue timer runs from construction on; the reconnect timer starts only through
    // SetAutoReconnect.
    m_timerQChk.start();
    m_timerAutoReconnect.setInterval(3000);
    connect(&m_timerAutoReconnect, &QTimer::timeout, this, &TdmIp::TimerAutoReconnectTimer);
}

TdmIp::~TdmIp()
{
    m_timerQChk.stop();
    m_timerAutoReconnect.stop();
    if (m_dcs->Connected())
        m_dcs->Disconnect();
    if (m_packet->Enabled) {
        m_packet->Enabled = false;
        nv::WaitTicks(9);
    }
    if (m_comPort->IsOpen()) {
        m_comPort->Close();
        nv::WaitTicks(9);
    }
}

void TdmIp::SetTimerIntervals(int queueCheckMs, int reconnectMs)
{
    m_timerQChk.setInterval(queueCheckMs);
    m_timerAutoReconnect.setInterval(reconnectMs);
}

void TdmIp::PostPacket(QChar type, int code, const QString& data, int byteCount)
{
    auto rec = std::make_unique<TWM_SERIALDATAPKT>();
    rec->PktType = type;
    rec->Code = code;
    rec->Data = data;
    rec->ByteCount = byteCount;
    PostWinMessage(MainWnd, std::move(rec));
}

void TdmIp::PostSerialError(int code, const QString& text)
{
    auto rec = std::make_unique<TWM_SERIALDATAERR>();
    rec->ErrCode = code;
    rec->ErrMsg = text;
    PostWinMessage(MainWnd, std::move(rec));
}

bool TdmIp::SendCommand(int connectType, const QString& command, QString* result)
{
    *result = QStringLiteral("Command executed OK.");
    if (connectType == 0) {
        // Serial commands are framed as ESC, the text and CR. Characters outside Latin-1 become
        // '?' in toLatin1.
        const QByteArray packet = '\x1b' + command.toLatin1() + '\r';
        if (!m_comPort->IsOpen()) {
            *result = QStringLiteral("Failed with error: COM port not open.");
            return false;
        }
        // The whole packet must fit the output buffer, so a command is never sent in part.
        if (m_comPort->OutBuffFree() < packet.size()) {
            *result = QStringLiteral("Failed with error: Not enough COM port buffer space to complete command.");
            return false;
        }
        m_comPort->PutString(packet);
        return true;
    }
    if (connectType == 1) {
        if (!m_dcs->Connected()) {
            *result = QStringLiteral("Failed with error: IP Client not connected.");
            return false;
        }
        // Over TCP the command is prefixed with "5" and ends with CRLF.
        m_dcs->Send(QStringLiteral("5") + command + QStringLiteral("\r\n"));
        return true;
    }
    return true;
}

void TdmIp::AddToXfrQueue(int type, const QString& name)
{
    // The first free slot takes the request. When every slot is in use, the name is reported as
    // error 4 and not queued.
    for (TQueueRec& slot : m_queue) {
        if (slot.InUse)
            continue;
        slot = {true, type, name};
        m_xfr->WriteEventLog(Padded(QStringLiteral("QUEUE:")) + QStringLiteral("Added ") + name
                             + QStringLiteral(" to the receive queue."));
        return;
    }
    PostSerialError(4, QStringLiteral("Unable to add item ") + name + QStringLiteral(" to the xfr queue."));
}

void TdmIp::CheckXfrQueue()
{
    // Only one transfer runs at a time: while the transfer client is connected or connecting, the
    // queue waits for the next tick.
    if (m_xfr->Connected() || m_xfr->Connecting())
        return;
    for (TQueueRec& slot : m_queue) {
        if (!slot.InUse)
            continue;
        PostPacket(u'F', slot.XfrType, slot.FileName, 0);
        // The slot is freed as its request is posted, one per tick. With the 45 s interval, the
        // third of three queued files can wait up to about 135 s.
        slot = TQueueRec{};
        return;
    }
}

void TdmIp::SetAutoReconnect(bool on)
{
    if (on == m_autoReconnect)
        return;
    m_autoReconnect = on;
    if (on) {
        m_timerAutoReconnect.start();
    } else {
        m_timerAutoReconnect.stop();
        // Turning this off clears the failure count, so a later enable starts reporting afresh.
        m_reconnectCount = 0;
    }
    m_dcs->WriteEventLog(m_timerAutoReconnect.isActive() ? QStringLiteral("Auto-Reconnect ENABLED.")
                                                         : QStringLiteral("Auto-Reconnect DISABLED."));
}

void TdmIp::SetTargetServer(const QString& address)
{
    if (address == m_targetServer)
        return;
    m_targetServer = address;
    m_dcs->WriteEventLog(QStringLiteral("Target TCP server changed to: ") + address);
}

void TdmIp::XfrLog(const QString& tag, const QString& text)
{
    m_xfr->WriteEventLog(Padded(tag) + text);
}

void TdmIp::ConnectXfr()
{
    // The watchdog is armed before connecting, so a connect that never completes is aborted after
    // 60 s. If Connect throws, the watchdog is stopped before the rethrow so no abort follows.
    m_xfrWatchdog.start();
    try {
        m_xfr->Connect(XfrServerAddr);
    } catch (...) {
        m_xfrWatchdog.stop();
        throw;
    }
}

void TdmIp::AbortTransfer(const QString& reason)
{
    m_xfrWatchdog.stop();
    m_xfr->SetStreamFile(nullptr);
    m_receiveFile.close();
    // The close reaches IpClientXfrDisconnected (now, or after the bytes that came with it),
    // which must not take the partial file; the next connection clears the mark.
    m_xfrAborted = true;
    m_xfr->Abort();
    const QString message = Padded(QStringLiteral("ERROR:")) + QStringLiteral("File Xfr Error: ") + reason;
    m_xfr->WriteEventLog(message);
    // Code 2 is the error code every transfer failure in this class posts.
    PostSerialError(2, message);
}

void TdmIp::IpClientXfrConnected()
{
    m_xfrAborted = false;
    m_xfrWatchdog.start();
    m_xfr->Send(QStringLiteral("25") + HostUserName + QStringLiteral("\r\n"));
    nv::WaitTicks(18, nv::TTickWait::Sleep);
    m_receiveFile.close();
    // The old temp file is deleted and recreated empty, so its size afterwards holds only this
    // transfer's bytes, which the disconnect handler compares.
    QFile::remove(XfrTempFile);
    m_receiveFile.setFileName(XfrTempFile);
    if (!m_receiveFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        XfrLog(QStringLiteral("STATUS:"), QStringLiteral("Unable to create file stream: ") + XfrTempFile);
        // Without a request the server would keep the connection, and every later transfer would wait.
        AbortTransfer(QStringLiteral("Unable to create file stream: ") + XfrTempFile);
        return;
    }
    // Streaming into the file starts only once it is open. The request is the type code followed
    // directly by the name: type 21 with "LOGS\0305.LOG" gives "21LOGS\0305.LOG".
    m_xfr->SetStreamFile(&m_receiveFile);
    const QString request = QString::number(XfrRequestType) + XfrRequestName;
    m_xfr->Send(request + QStringLiteral("\r\n"));
    XfrLog(QStringLiteral("STATUS:"), QStringLiteral("Send request sent: ") + request);
}

void TdmIp::IpClientXfrDisconnected(qint64 received)
{
    m_xfrWatchdog.stop();
    // The file is closed before the size checks so that buffered bytes reach the disk.
    m_receiveFile.close();
    m_xfr->SetStreamFile(nullptr);
    XfrLog(QStringLiteral("STATUS:"), QStringLiteral("Connection dropped. Recv: ") + QLocale(QLocale::English).toString(received));
    // After an abort, the partial file is left as it is and nothing more is posted.
    if (m_xfrAborted)
        return;
    // An empty transfer is posted as code 99 rather than as an error.
    if (received == 0) {
        XfrLog(QStringLiteral("ERROR:"),
               QStringLiteral("Received zero-length file. Receive unsuccessful. [") + XfrLocalFile + u']');
        PostPacket(u'Y', 99, XfrLocalFile, 0);
        return;
    }
    // Bytes the client counted but the file lacks, as after a failed write, abort the transfer.
    if (QFileInfo(XfrTempFile).size() != received) {
        AbortTransfer(QStringLiteral("Only %1 of %2 received bytes reached %3.")
                          .arg(QFileInfo(XfrTempFile).size())
                          .arg(received)
                          .arg(XfrTempFile));
        return;
    }
    QString fileName;
    QString why;
    // The local name is reduced to its last component and checked. A refused name also deletes the
    // temp file, so nothing of it is kept.
    if (!HostFileLocalName(QFileInfo(XfrLocalFile).fileName(), &fileName, &why)) {
        QFile::remove(XfrTempFile);
        AbortTransfer(why);
        return;
    }
    // Joined as text: QDir takes a name that begins with ":" for a resource path of its own
    // and would hand it back as it is, a name in the working folder.
    const QString target = nv::JoinPath(QFileInfo(XfrTempFile).absolutePath(), fileName);
    // rename(2) replaces the old file in one step, so it stays until the new one is in place.
    if (::rename(QFile::encodeName(XfrTempFile).constData(), QFile::encodeName(target).constData()) == 0) {
        XfrLog(QStringLiteral("STATUS:"), QStringLiteral("File rename complete: ") + XfrTempFile + QStringLiteral(" to ") + target);
        // Only request types 20 to 24 announce a completed file, and the byte count is clamped to
        // fit an int.
        if (XfrRequestType >= 20 && XfrRequestType <= 24)
            PostPacket(u'Y', XfrRequestType, XfrLocalFile, static_cast<int>(std::min<qint64>(received, INT32_MAX)));
    } else {
        // errno is read right after rename, before any other call can change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        const QString failure = QStringLiteral("Unable to rename temp file: ") + XfrTempFile +
                                QStringLiteral(" to ") + fileName + QStringLiteral(" (") + reason + u')';
        XfrLog(QStringLiteral("STATUS:"), failure);
        // No "Y" record follows: the transfer ends as failed, so the station hears of it and
        // the remote files window takes requests again.
        PostSerialError(2, Padded(QStringLiteral("ERROR:")) + QStringLiteral("File Xfr Error: ") + failure);
    }
}

void TdmIp::IpClientXfrError(const QString& text)
{
    // Whatever arrived before the error is not the whole file.
    AbortTransfer(text);
}

void TdmIp::IpClientDCSStatusConnected()
{
    PostPacket(u'Z', 100, QStringLiteral("9"), 0);
    m_dcs->Send(QStringLiteral("1") + HostUserName + QStringLiteral("\r\n"));
}

void TdmIp::IpClientDCSReadLine(const QString& line)
{
    if (!MainWnd) {
        const QString shown = PeerTextForLog(line);
        m_dcs->WriteEventLog(QStringLiteral("Error: Could not post TEXT received. Data: ") + shown);
        PostSerialError(1, QStringLiteral("Could not post TEXT received. Data: ") + shown);
        return;
    }
    PostPacket(u'Z', 9, line, 0);
}

void TdmIp::IpClientDCSError(const QString& text)
{
    if (m_dcs->Connected())
        m_dcs->Disconnect();
    // Errors are posted only while the count is 0 or a multiple of 20, so a server that stays down
    // does not flood the window on every retry.
    if (m_reconnectCount == 0 || m_reconnectCount % 20 == 0)
        PostSerialError(1, QStringLiteral("Text IP Socket Error: ") + text);
}

void TdmIp::ApdDataPacketClientStringPacket(const QString& payload)
{
    // A packet of one character has no second one: its type is the character 0.
    PostPacket(payload.size() >= 2 ? payload[1] : QChar(u'\0'), 9, payload, 0);
}

void TdmIp::ApdDataPacketClientPacketDropped(const QString& partial)
{
    WriteAppLog(QStringLiteral("ApdDataPacketClient"),
                QStringLiteral("Packet without its CR dropped, a new packet began: ") + PeerTextForLog(partial));
}

void TdmIp::TimerAutoReconnectTimer()
{
    // A live connection resets the failure count, and the reset is logged only when there was a
    // count to clear.
    if (m_dcs->Connected()) {
        if (m_reconnectCount > 0) {
            m_reconnectCount = 0;
            m_dcs->WriteEventLog(QStringLiteral("Auto-reconnect counter reset to 0."));
        }
        return;
    }
    // No attempt is made while auto-reconnect is off, while there is no target, or while a connect
    // is pending.
    if (!m_autoReconnect || m_targetServer.isEmpty() || m_dcs->Connecting())
        return;
    try {
        m_dcs->Connect(m_targetServer);
    } catch (const std::exception& e) {
        m_dcs->WriteEventLog(QStringLiteral("Exception: ") + QString::fromLocal8Bit(e.what()));
    }
    // Every attempt counts. After the 20th, the total is logged and the count starts over at 0,
    // which also lets IpClientDCSError post its next error.
    if (++m_reconnectCount >= 20) {
        m_dcs->WriteEventLog(QStringLiteral("%1 auto-reconnect attempts failed.").arg(m_reconnectCount));
        m_reconnectCount = 0;
    }
}
