/*
 * Runs the link to an RDS encoder on a thread of its own. TRDSThread::Execute creates a TdmRBDS
 * and polls a local event loop every 20 ms. TdmRBDS owns the serial port, a CR-delimited packet
 * splitter and a TCP socket. Callers hand over messages through QueueRDSText under m_messageLock
 * and the atomic m_sendState (0 idle, 1 queued, 2 sending, 3 after a time-out). The loop sends
 * queued messages, rotates PS blocks in block mode and falls back to DefaultText once a message's
 * length has passed. Setup, port and init calls run on the worker through OnWorker, and replies
 * from either link go through HandleReply into CheckReply.
 */
#include "dmRDS.h"

#include "LogFacade.h"
#include "RdsEncoders.h"
#include "nvHome.h"
#include "nvSerialPort.h"
#include "nvTextCodec.h"
#include "nvTicks.h"
#include "nvWinMessages.h"
#include "nv_Log_Thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString Shown(const QByteArray& command)
{
    // Commands are built with nv::ToWin1252, so they are decoded back the same way for the log.
    return nv::FromWin1252(command);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TdmRBDS

TdmRBDS::TdmRBDS(QObject* parent)
    : QObject(parent)
    , m_comPort(new TnvSerialPort(this))
    , m_packet(new TnvDataPacket(this))
    , m_socket(new QTcpSocket(this))
{
    // These are defaults until OpenRDSPort or RDS_Setup sets the configured port number and rate.
    m_comPort->ComNumber = 2;
    m_comPort->Baud = 9600;
    m_comPort->FlowControl = TnvSerialPort::TFlowControl::DtrRts;
    m_packet->StartString.clear();
    // With no start marker and CR as the end marker, each CR-terminated serial reply becomes one
    // StringPacket.
    m_packet->EndString = QByteArray(1, '\r');
    connect(m_comPort, &TnvSerialPort::DataReceived, m_packet, &TnvDataPacket::Feed);
    connect(m_comPort, &TnvSerialPort::PortLost, this, [this](const QString& reason) {
        Log(QStringLiteral("RDS COM port closed. ") + reason);
        Post(0, 0, QStringLiteral("RDS COM port closed. ") + reason);
    });
    connect(m_packet, &TnvDataPacket::StringPacket, this, [this](const QString& p) { HandleReply(p, false); });
    connect(m_socket, &QTcpSocket::connected, this, &TdmRBDS::OnConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TdmRBDS::OnReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A waitForReadyRead that runs out (the password wait) reports a time-out; the link is fine.
        if (e == QAbstractSocket::SocketTimeoutError)
            return;
        // wasConnected separates a failed connection attempt from an error on a link that was up.
        // Failed attempts are reported only while ReconnectCount is 0, so attempts that OnTimer
        // has already counted stay silent.
        const bool connecting = m_socket->state() != QAbstractSocket::ConnectedState
                                && !m_socket->property("wasConnected").toBool();
        if (connecting) {
            if (ReconnectCount == 0) {
                const QString text = QStringLiteral("Cannot connect to RDS host (%1), error #%2").arg(Address).arg(int(e));
                Log(text);
                Post(0, 0, text);
            }
        } else if (e != QAbstractSocket::RemoteHostClosedError) {
            const QString text = QStringLiteral("Cannot disconnect TCP, error #%1").arg(int(e));
            Log(text);
            Post(0, 0, text);
        }
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_socket->property("wasConnected").toBool() && ReconnectCount == 0)
            Log(QStringLiteral("Disconnected from TCP host."));
        // Cleared so that a later error on the unconnected socket counts as a failed connection
        // attempt.
        m_socket->setProperty("wasConnected", false);
    });
    m_timerAutoReconnect.setInterval(3000);
    connect(&m_timerAutoReconnect, &QTimer::timeout, this, &TdmRBDS::OnTimer);
}

TdmRBDS::~TdmRBDS()
{
    if (m_comPort->IsOpen()) {
        m_comPort->Close();
        nv::WaitTicks(9);
        Log(QStringLiteral("dmRBDS COM port closed."));
    }
    m_timerAutoReconnect.stop();
    if (SocketActive()) {
        // This object's connections are removed first, so abort cannot call the error or
        // disconnected handlers during destruction.
        m_socket->disconnect(this);
        m_socket->abort();
        nv::WaitTicks(9);
        Log(QStringLiteral("dmRBDS TCP port closed."));
    }
    Log(QStringLiteral("dmRBDS RDS datamodule destroyed"));
}

void TdmRBDS::Log(const QString& text)
{
    if (OnLog)
        OnLog(text);
}

void TdmRBDS::Post(quint8 type, qint32 value, const QString& message)
{
    // Without a main window nothing is posted. Otherwise the record is moved to PostWinMessage
    // along with its ownership.
    if (!MainWnd)
        return;
    auto rec = std::make_unique<TWM_RDS_MESSAGE>();
    rec->ThreadID = ThreadID;
    rec->MsgType = type;
    rec->Value = value;
    rec->Msg = message;
    PostWinMessage(MainWnd, std::move(rec));
}

bool TdmRBDS::SocketActive() const
{
    const auto s = m_socket->state();
    // Host lookup and connecting count as active, so OnTimer does not start a second attempt while
    // one is under way.
    return s == QAbstractSocket::ConnectedState || s == QAbstractSocket::ConnectingState
           || s == QAbstractSocket::HostLookupState;
}

void TdmRBDS::SetupSocket()
{
    // abort drops the connection and any pending data at once.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_socket->setProperty("wasConnected", false);
}

void TdmRBDS::ConnectSocket()
{
    m_socket->connectToHost(Address, Port);
}

void TdmRBDS::CloseSocket()
{
    if (SocketActive())
        m_socket->abort();
}

void TdmRBDS::SetAutoReconnect(bool on)
{
    // A call with the current value changes nothing and logs nothing.
    if (on == m_autoReconnect)
        return;
    m_autoReconnect = on;
    if (on) {
        m_timerAutoReconnect.start();
    } else {
        m_timerAutoReconnect.stop();
        // Turning it off resets the attempt count, so reporting of connection failures starts
        // afresh.
        ReconnectCount = 0;
    }
    Log(m_timerAutoReconnect.isActive() ? QStringLiteral("TCP Auto-Reconnect ENABLED.")
                                        : QStringLiteral("TCP Auto-Reconnect DISABLED."));
}

// Returns an empty string on success, or the reason nothing was sent, which is also logged.
// commMode 0 is serial, 1 is TCP, and any other value is refused.
QString TdmRBDS::SendCommand(int commMode, const QString& step, const QByteArray& command, bool isText)
{
    QString reason;
    bool tcp = false;
    if (commMode == 0) {
        // A command that would not fit the free serial output buffer is refused whole rather than
        // sent in part.
        if (!m_comPort->IsOpen())
            reason = QStringLiteral("COM port not open");
        else if (m_comPort->OutBuffFree() < command.size())
            reason = QStringLiteral("Not enough COM port buffer space to complete command.");
        else
            m_comPort->PutString(command);
    } else if (commMode == 1) {
        tcp = true;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            reason = QStringLiteral("TCP port not open");
        else
            m_socket->write(command);
    } else {
        reason = QStringLiteral("Unknown RDS communication method");
    }
    if (!reason.isEmpty()) {
        Log(step + QStringLiteral(":  ") + reason);
        return reason;
    }
    if (step == QStringLiteral("RDSInit")) {
        // CR and LF are shown as spaces, so the multi-line init command stays on one log line.
        QString shown = Shown(command);
        shown.replace(u'\r', u' ');
        shown.replace(u'\n', u' ');
        Log(QStringLiteral("Initialization string sent to encoder: ") + shown);
    } else {
        // Serial RadioText lines are logged without a closing period; every other line gets one.
        const bool period = tcp || !isText;
        Log(step + QStringLiteral(": \"") + Shown(command) + QStringLiteral("\" sent to encoder")
            + (period ? QStringLiteral(".") : QString()));
    }
    return {};
}

void TdmRBDS::OnConnected()
{
    m_socket->setProperty("wasConnected", true);
    Log(QStringLiteral("Connected to: %1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort()));
    // Keep-alive starts probing after 30 s of idle time and repeats every second, using the Linux
    // TCP options set on the raw descriptor.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    if (fd >= 0) {
        int idle = 30;
        int interval = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    }
    // A password prompt is answered once the encoder had time to send it.
    m_inPasswordWait = true;
    // Waits the full PasswordWaitMs, even after data has arrived, and stops early only if the link
    // drops. Incoming data stays buffered because OnReadyRead returns while m_inPasswordWait is
    // set.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < PasswordWaitMs && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(static_cast<int>(std::max<qint64>(1, PasswordWaitMs - t.elapsed())));
    m_inPasswordWait = false;
    // peek leaves the data in place, so a reply without PASSWORD is handled by OnReadyRead below;
    // a password prompt is consumed by read.
    const QByteArray waiting = m_socket->peek(1023);
    if (waiting.toUpper().contains("PASSWORD")) {
        QString text = nv::FromWin1252(m_socket->read(1023));
        text.remove(u'\r');
        text.remove(u'\n');
        Log(QStringLiteral("TCP Data Received: ") + PeerTextForLog(text));
        HandleReply(text, true);
    }
    if (m_socket->bytesAvailable() > 0)
        OnReadyRead();
    // OnSessionReady runs after any password answer has been written, and only while the link is
    // still up.
    if (OnSessionReady && m_socket->state() == QAbstractSocket::ConnectedState)
        OnSessionReady();
}

void TdmRBDS::OnReadyRead()
{
    // Data that arrives during the password wait is left for OnConnected to read.
    if (m_inPasswordWait)
        return;
    while (m_socket->bytesAvailable() > 0) {
        // Reads chunks of up to 1023 bytes with CR and LF removed, so one chunk may hold several
        // replies or part of one, and each chunk goes to CheckReply as a whole.
        QString text = nv::FromWin1252(m_socket->read(1023));
        text.remove(u'\r');
        text.remove(u'\n');
        if (text.isEmpty())
            continue;
        Log(QStringLiteral("TCP Data Received: ") + PeerTextForLog(text));
        HandleReply(text, true);
    }
}

void TdmRBDS::HandleReply(const QString& text, bool tcp)
{
    // Serial packets are logged here; TCP text has already been logged by its reader.
    if (!tcp) {
        if (text.isEmpty())
            return;
        Log(QStringLiteral("Serial Data Received: ") + PeerTextForLog(text));
    }
    const RdsEncoders::TReply r = RdsEncoders::CheckReply(EncoderType, text, tcp);
    if (!r.Log.isEmpty())
        Log(r.Log);
    if (r.Password) {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            // The password is sent with CR as its line end.
            m_socket->write(nv::ToWin1252(Password) + '\r');
            // The password itself never goes into the log.
            Log(QStringLiteral("Password sent to host: \"(password obscured)\""));
        } else {
            Log(QStringLiteral("Password send aborted. TCP port not open"));
        }
    }
}

void TdmRBDS::OnTimer()
{
    // While the link is up or being set up, a nonzero attempt count is reset and nothing else
    // happens.
    if (SocketActive()) {
        if (ReconnectCount > 0) {
            ReconnectCount = 0;
            Log(QStringLiteral("Auto-reconnect counter reset to 0."));
        }
        return;
    }
    if (!m_autoReconnect)
        return;
    // Only the first attempt of a series is posted to the main window.
    if (ReconnectCount == 0)
        Post(2, 1, QStringLiteral("Attempting TCP re-connect"));
    SetupSocket();
    ConnectSocket();
    // After 30 attempts the count starts again at 0, so the next attempt is posted again.
    if (++ReconnectCount >= 30) {
        Log(QStringLiteral("%1 TCP auto-reconnect attempts failed.").arg(ReconnectCount));
        ReconnectCount = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// TRDSThread

TRDSThread::TRDSThread()
{
    LogFileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RDS_Log.txt"));
}

TRDSThread::~TRDSThread()
{
    Terminate();
}

void TRDSThread::Log(const QString& text)
{
    if (m_log)
        m_log->Add(m_logPrefix + text);
}

bool TRDSThread::StartAndWaitReady()
{
    // A call while the thread already runs returns at once.
    if (m_thread.joinable())
        return true;
    m_stop.store(false);
    m_readyEvent = OpenNamedEvent(QStringLiteral("RDSThreadReady"));
    m_readyEvent->Reset();
    m_thread = std::thread([this] { Execute(); });
    // Waits in 100 ms steps, with no time limit, until Execute has set up the datamodule and
    // logged its properties.
    while (!m_readyEvent->Wait(100)) {
    }
    return true;
}

void TRDSThread::Terminate()
{
    if (!m_thread.joinable())
        return;
    // The worker checks m_stop once per turn, so join returns when the current turn and the
    // shutdown steps have finished.
    m_stop.store(true, std::memory_order_release);
    m_thread.join();
}

void TRDSThread::OnWorker(const std::function<void()>& f)
{
    // Before Execute sets the context, or after it clears it, f runs on the caller's thread.
    if (!m_context) {
        f();
        return;
    }
    // Calls from other threads block until the worker's loop runs them, which is why the setup
    // lambdas can capture locals by reference.
    if (QThread::currentThread() == m_context->thread())
        f();
    else
        QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
}

void TRDSThread::Execute()
{
    // The Linux thread id is used in the log prefix and in every message posted to the main
    // window.
    m_threadId.store(static_cast<quint32>(::syscall(SYS_gettid)));
    m_logPrefix = QStringLiteral("[TRDSThread: %1] ").arg(m_threadId.load());
    m_log = std::make_unique<TnvLogThread>();
    ConfigureSingleFileLog(*m_log, LogFileName, false);
    m_log->StartAndWaitReady();
    Log(QStringLiteral("Thread starting."));

    // The datamodule, the context and their port, socket and timer all live on this thread, so
    // their signals are handled by processEvents below.
    QEventLoop loop; // gives this thread its event dispatcher
    QObject context;
    m_context = &context;
    auto rbds = std::make_unique<TdmRBDS>();
    m_rbds = rbds.get();
    Log(QStringLiteral("RDS datamodule created"));
    rbds->OnLog = [this](const QString& t) { Log(t); };
    rbds->OnSessionReady = [this] {
        if (!m_initPending)
            return;
        m_initPending = false;
        SendInit();
    };
    rbds->ThreadID = m_threadId.load();
    rbds->MainWnd = MainWnd;
    rbds->EncoderType = EncoderType;
    rbds->Address = IPAddress;
    rbds->Port = IPPort;
    rbds->Password = Password;
    rbds->IniFileName = IniFileName;
    rbds->PasswordWaitMs = PasswordWaitMs;
    rbds->SetReconnectInterval(ReconnectIntervalMs);
    rbds->ComPort().IniFileName = IniFileName;

    Log(QStringLiteral("--- RDS Thread Properties ---"));
    Log(QStringLiteral("Encoder: ") + RdsEncoders::ModelName(EncoderType));
    Log(QStringLiteral("Encoder Communication Mode: ")
        + (CommMode == 0 ? QStringLiteral("Serial") : CommMode == 1 ? QStringLiteral("TCP/IP") : QStringLiteral("Unknown")));
    if (BlockMode) {
        Log(QStringLiteral("BlockMode: Enabled"));
        Log(QStringLiteral("BlockMode Interval: %1").arg(BlockInterval.load()));
    } else {
        Log(QStringLiteral("BlockMode: Disabled"));
    }
    Log(QStringLiteral("--- end RDS Thread Properties ---"));
    // StartAndWaitReady is released only after every property has been copied to the datamodule.
    m_readyEvent->Set();

    while (!m_stop.load(std::memory_order_acquire)) {
        try {
            loop.processEvents(QEventLoop::AllEvents);
            const int state = m_sendState.load(std::memory_order_acquire);
            if (state == 1) {
                pDoRDSMsg();
            } else if (state == 0) {
                const QDateTime now = Now();
                // The time-out comes when the active message's length plus 10 s has passed since
                // it was sent. Example: 0.0025 day is 216000 ms, so it fires 226 s after
                // m_lastMsgTime. A length of 0 never times out.
                if (m_lastMsgTime.isValid() && m_activeLength > 0
                    && now > m_lastMsgTime.addMSecs(qint64(m_activeLength * 86400000.0) + 10000)) {
                    // A message handed over meanwhile wins over the time-out and is sent next turn.
                    int idle = 0;
                    if (m_sendState.compare_exchange_strong(idle, 3, std::memory_order_acq_rel))
                        MessageTimeOut();
                    // continue skips this turn's 20 ms sleep. State 3 stays until the next message
                    // is queued, so the time-out fires once.
                    continue;
                }
                // Blocks rotate only for PS messages (kinds 2 and 3) on models that allow block
                // mode, one block per BlockInterval seconds, and the index wraps to 0 after the
                // last block.
                if (BlockMode && RdsEncoders::BlockModeAllowed(EncoderType) && !m_blocks.isEmpty()
                    && (!m_lastBlockTime.isValid() || m_lastBlockTime.addSecs(BlockInterval.load()) <= now)
                    && (m_activeKind == 2 || m_activeKind == 3)) {
                    SendPS(RdsEncoders::CenterBlock(m_blocks.value(m_blockIndex)));
                    m_lastBlockTime = now;
                    m_blockIndex = (m_blockIndex + 1) % static_cast<int>(m_blocks.size());
                }
            }
        } catch (const std::exception& e) {
            // An exception ends only the current turn; the loop goes on.
            Log(QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Events that are still pending are handled once more, and m_rbds is cleared before the
    // datamodule is freed.
    loop.processEvents(QEventLoop::AllEvents);
    m_rbds = nullptr;
    rbds.reset();
    m_context = nullptr;
    m_blocks.clear();
    m_log->Terminate();
    m_log.reset();
}

void TRDSThread::QueueRDSText(int kind, const QString& text, double length)
{
    // Before the worker has created the datamodule, or after it is gone, the message is dropped
    // and logged if a log exists.
    if (!m_rbds) {
        if (m_log)
            Log(QStringLiteral("RDS message received, datamodule not available. Msg: ") + text);
        return;
    }
    if (kind == 0) {
        OnWorker([this] {
            // An encoder still connecting would refuse it: it goes out once the link is up.
            if (CommMode == 1 && m_rbds && m_rbds->Socket().state() != QAbstractSocket::ConnectedState
                && (m_rbds->SocketActive() || m_rbds->AutoReconnect())) {
                m_initPending = true;
                Log(QStringLiteral("RDSInit: initialization string waits for the TCP connection."));
                return;
            }
            SendInit();
        });
        return;
    }
    // Kinds other than 0 to 3 are ignored.
    if (kind < 1 || kind > 3)
        return;
    // Only the newest message is kept: one queued before the worker picks up the previous one
    // overwrites it.
    std::lock_guard lock(m_messageLock);
    m_sendKind = kind;
    m_curText = text;
    m_msgLength = length;
    m_sendState.store(1, std::memory_order_release); // last, so the worker sees the whole message
}

void TRDSThread::SendInit()
{
    const RdsEncoders::TCommand cmd = RdsEncoders::RDSInit(EncoderType, ScrollRate);
    if (!cmd.Log.isEmpty())
        Log(cmd.Log);
    if (!cmd.Bytes.isEmpty() && m_rbds)
        m_rbds->SendCommand(CommMode, QStringLiteral("RDSInit"), cmd.Bytes, false);
}

bool TRDSThread::SendText(const QString& text)
{
    // The duration sent with RadioText is m_activeLength, the length of the message being sent
    // rather than the one queued.
    const RdsEncoders::TCommand cmd = RdsEncoders::RDSText(EncoderType, text, m_activeLength);
    if (!cmd.Log.isEmpty())
        Log(cmd.Log);
    if (cmd.Bytes.isEmpty() || !m_rbds)
        return false;
    const QString reason = m_rbds->SendCommand(CommMode, QStringLiteral("RDSText"), cmd.Bytes, true);
    // Failed RadioText is posted to the main window; a failed PS is only logged by SendCommand.
    if (!reason.isEmpty())
        m_rbds->Post(0, 0, QStringLiteral("RDS message not sent. Reason: ") + reason);
    return reason.isEmpty();
}

bool TRDSThread::SendPS(const QString& text)
{
    const RdsEncoders::TCommand cmd = RdsEncoders::RDSPSText(EncoderType, text, BlockMode);
    if (!cmd.Log.isEmpty())
        Log(cmd.Log);
    if (cmd.Bytes.isEmpty() || !m_rbds)
        return false;
    return m_rbds->SendCommand(CommMode, QStringLiteral("RDSPSText"), cmd.Bytes, false).isEmpty();
}

void TRDSThread::pDoRDSMsg()
{
    int kind;
    QString text;
    {
        // The message is copied and state 2 is stored under the lock, so a new QueueRDSText, which
        // stores 1, cannot be overwritten by finish.
        std::lock_guard lock(m_messageLock);
        kind = m_sendKind;
        text = m_curText;
        m_activeKind = kind;
        m_activeLength = m_msgLength;
        m_sendState.store(2, std::memory_order_release);
    }
    // A message handed over while this one was sent keeps its state 1 and goes out next turn.
    const auto finish = [this] {
        int sending = 2;
        m_sendState.compare_exchange_strong(sending, 0, std::memory_order_acq_rel);
    };
    // In block mode the blocks are rebuilt for every message, kind 1 included, but rotation only
    // runs for kinds 2 and 3.
    if (BlockMode) {
        QString log;
        m_blocks = RdsEncoders::pCreateBlocks(text, &log);
        if (!log.isEmpty())
            Log(log);
    }
    const auto sendPs = [&]() -> std::optional<bool> {
        if (!BlockMode)
            return SendPS(text);
        if (m_blocks.isEmpty()) {
            Log(QStringLiteral("pDoRDSMsg: No PS blocks are available."));
            return std::nullopt;
        }
        const bool ok = SendPS(RdsEncoders::CenterBlock(m_blocks[0]));
        // Block 0 goes out now. After BlockInterval the rotation in Execute continues with block
        // 1, or repeats block 0 when it is the only one.
        m_blockIndex = m_blocks.size() > 1 ? 1 : 0;
        m_lastBlockTime = Now();
        return ok;
    };
    bool result = false;
    if (kind == 1) {
        result = SendText(text);
    } else if (kind == 2 || kind == 3) {
        if (kind == 3) {
            result = SendText(text);
            // For kind 3 the optional delay separates the RadioText command from the PS command.
            if (AllSendDelay.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(SendDelayMs.load()));
        }
        const std::optional<bool> ps = sendPs();
        // With no blocks the message ends without updating m_lastMsgTime and without a post.
        if (!ps) {
            finish();
            return;
        }
        // For kind 3 only the RadioText result decides the post; for kind 2 the PS result does.
        if (kind == 2)
            result = *ps;
    }
    m_lastMsgTime = Now();
    // A type 1 post with the text goes to the main window only when the sending succeeded.
    if (result && m_rbds)
        m_rbds->Post(1, 0, text);
    finish();
}

void TRDSThread::MessageTimeOut()
{
    // Clearing the blocks stops the rotation in Execute.
    m_blocks.clear();
    if (EncoderType == 3 || EncoderType == 4) {
        Log(QStringLiteral("Message time-out occurred, no action taken. [FMB80]"));
        return;
    }
    // Unknown models leave the encoder as it is.
    if (EncoderType > 8 || EncoderType < 0)
        return;
    Log(QStringLiteral("Message time-out occurred."));
    const bool text = m_activeKind == 1 || m_activeKind == 3;
    const bool ps = m_activeKind == 2 || m_activeKind == 3;
    // With no default text, RadioText is blanked with an empty text command and PS is left as it
    // was.
    if (DefaultText.isEmpty()) {
        if (text)
            SendText(QString());
        return;
    }
    // The default PS is trimmed and centred in 8 characters and sent before the default RadioText.
    if (ps)
        SendPS(RdsEncoders::CenterBlock(DefaultText.trimmed()));
    if (text)
        SendText(DefaultText);
}

// When apply is set, the new settings are copied into the thread and the datamodule. The link for
// CommMode is then reopened only if it was open. Returns false when the datamodule is missing, the
// mode is unknown or a serial reopen fails.
bool TRDSThread::RDS_Setup(int commMode, int comPort, bool apply, const QString& password, int tcpPort,
                           const QString& address, int baud)
{
    bool ok = false;
    OnWorker([&] {
        if (!m_rbds)
            return;
        if (apply) {
            if (baud != BaudRate) {
                BaudRate = baud;
                Log(QStringLiteral("Baud Rate Updated: %1").arg(baud));
            }
            if (comPort != ComPort) {
                ComPort = comPort;
                Log(QStringLiteral("Com Port Updated: %1").arg(comPort));
            }
            if (address != IPAddress) {
                IPAddress = address;
                Log(QStringLiteral("IP Address Updated: ") + address);
            }
            if (tcpPort != IPPort) {
                IPPort = static_cast<quint16>(tcpPort);
                Log(QStringLiteral("IP Port Updated: %1").arg(tcpPort));
            }
            if (commMode != CommMode) {
                CommMode = commMode;
                Log(QStringLiteral("RDS Comm Method Updated: ") + (commMode == 0 ? QStringLiteral("Serial") : QStringLiteral("TCP/IP")));
            }
            if (password != Password) {
                Password = password;
                Log(QStringLiteral("RDS Password Updated."));
            }
            m_rbds->Address = IPAddress;
            m_rbds->Port = IPPort;
            m_rbds->Password = Password;
            m_rbds->EncoderType = EncoderType;
        }
        TnvSerialPort& port = m_rbds->ComPort();
        // In TCP mode the serial port is closed. An open port or an active socket counts as open,
        // and then the socket is reconnected to the current address.
        if (CommMode == 1) {
            bool wasOpen = port.IsOpen();
            port.Close();
            if (m_rbds->SocketActive()) {
                wasOpen = true;
                m_rbds->CloseSocket();
                nv::WaitTicks(18);
            }
            m_rbds->SetupSocket();
            if (wasOpen) {
                Log(QStringLiteral("RDS_Setup: Opening RDS TCP Address: %1:%2").arg(IPAddress).arg(IPPort));
                m_rbds->ConnectSocket();
            }
            ok = true;
        } else if (CommMode == 0) {
            // Serial mode stops auto-reconnect first, so OnTimer cannot reopen the socket.
            m_rbds->SetAutoReconnect(false);
            m_rbds->CloseSocket();
            bool wasOpen = false;
            if (port.IsOpen()) {
                wasOpen = true;
                port.Close();
                nv::WaitTicks(18);
            }
            port.ComNumber = ComPort;
            port.Baud = BaudRate;
            ok = true;
            if (wasOpen) {
                try {
                    port.Open();
                    nv::WaitTicks(18);
                    Log(QStringLiteral("RDS_Setup: Opened RDS COM%1: at %2 bps").arg(ComPort).arg(BaudRate));
                } catch (const std::exception&) {
                    Log(QStringLiteral("RDS_Setup:  - Unable to open RDS COM Port"));
                    ok = false;
                }
            }
        } else {
            Log(QStringLiteral("RDS_Setup: Unknown communications method"));
        }
    });
    return ok;
}

bool TRDSThread::OpenRDSPort()
{
    bool ok = false;
    OnWorker([&] {
        if (!m_rbds)
            return;
        if (CommMode == 0) {
            try {
                TnvSerialPort& port = m_rbds->ComPort();
                port.ComNumber = ComPort;
                port.Baud = BaudRate;
                port.Open();
                nv::WaitTicks(18);
                Log(QStringLiteral("Opened RDS COM%1: at %2 bps").arg(ComPort).arg(BaudRate));
                ok = true;
            } catch (const std::exception& e) {
                Log(QString::fromLocal8Bit(e.what()));
            }
        } else if (CommMode == 1) {
            // An active socket is left alone; auto-reconnect is turned on only together with a new
            // connection attempt.
            if (!m_rbds->SocketActive()) {
                m_rbds->SetupSocket();
                m_rbds->ConnectSocket();
                m_rbds->SetAutoReconnect(true);
            }
            // TCP returns true at once; the result of the connection arrives later through the
            // socket signals.
            ok = true;
        } else {
            Log(QStringLiteral("Unknown communication method, communications port not opened."));
        }
    });
    return ok;
}
