#pragma once

#include "RdsTextQueue.h"
#include "nvNamedEvents.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

class QTcpSocket;
class TnvDataPacket;
class TnvLogThread;
class TnvSerialPort;

// The transports of the RDS worker, living on its thread: the serial port with a framer that
// cuts replies at CR, and the TCP socket to an encoder that speaks TCP, with its password
// answer and auto-reconnect.
class TdmRBDS final : public QObject
{
    Q_OBJECT

public:
    explicit TdmRBDS(QObject* parent = nullptr);
    ~TdmRBDS() override;

    QString Password;
    int EncoderType = 9;
    QObject* MainWnd = nullptr;
    QString Address = QStringLiteral("127.0.0.1");
    quint16 Port = 10001;
    std::function<void(const QString&)> OnLog;
    // Called once a TCP connection is up and a password prompt, if any, has been answered.
    std::function<void()> OnSessionReady;
    quint32 ThreadID = 0;
    int ReconnectCount = 0;
    QString IniFileName; // where COM numbers are mapped to devices
    int PasswordWaitMs = 600;

    TnvSerialPort& ComPort() { return *m_comPort; }
    QTcpSocket& Socket() { return *m_socket; }
    bool AutoReconnect() const { return m_autoReconnect; }
    void SetAutoReconnect(bool on);
    void SetReconnectInterval(int ms) { m_timerAutoReconnect.setInterval(ms); }
    bool SocketActive() const;
    void SetupSocket();
    void ConnectSocket();
    void CloseSocket();
    // Writes a command on the line of the mode; step names the log lines. An empty result
    // means it was sent, else it is the reason it was not.
    QString SendCommand(int commMode, const QString& step, const QByteArray& command, bool isText);
    void Post(quint8 type, qint32 value, const QString& message);
    void Log(const QString& text);

private:
    void HandleReply(const QString& text, bool tcp);
    void OnConnected();
    void OnReadyRead();
    void OnTimer();

    TnvSerialPort* m_comPort;
    TnvDataPacket* m_packet;
    QTcpSocket* m_socket;
    QTimer m_timerAutoReconnect;
    bool m_autoReconnect = false;
    bool m_inPasswordWait = false;
};

// The RDS worker: keeps one encoder supplied with the text of the cart on the air, cycles the
// PS blocks in software block mode and puts the station's default text back when the cart has
// ended. QueueRDSText, RDS_Setup and OpenRDSPort are called from the main thread; the
// transports run on the worker's thread, which handles their events once every 20 ms turn.
class TRDSThread final : public IRdsTextQueue
{
public:
    TRDSThread();
    ~TRDSThread() override;
    TRDSThread(const TRDSThread&) = delete;
    TRDSThread& operator=(const TRDSThread&) = delete;

    // Settings, assigned before start (BlockInterval, AllSendDelay and SendDelayMs also later).
    int BaudRate = 9600;
    bool BlockMode = false;
    std::atomic<quint32> BlockInterval{2};
    int CommMode = 0;
    int ComPort = 1;
    int EncoderType = 9;
    QString IPAddress = QStringLiteral("127.0.0.1");
    quint16 IPPort = 10001;
    QString LogFileName;
    QString Password;
    std::atomic<bool> AllSendDelay{false};
    std::atomic<quint32> SendDelayMs{1000};
    QString DefaultText;
    int ScrollRate = 3;
    QObject* MainWnd = nullptr;
    QString IniFileName;
    // The clock of the time-out and the block cycle; tests move it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    int ReconnectIntervalMs = 3000;
    int PasswordWaitMs = 600;

    bool StartAndWaitReady();
    void Terminate();
    quint32 ThreadID() const { return m_threadId.load(); }
    int SendState() const { return m_sendState.load(std::memory_order_acquire); }

    void QueueRDSText(int kind, const QString& text, double length) override;
    bool RDS_Setup(int commMode, int comPort, bool apply, const QString& password, int tcpPort, const QString& address,
                   int baud);
    bool OpenRDSPort();

private:
    void Execute();
    void Log(const QString& text);
    // Runs f on the worker's thread and waits for it.
    void OnWorker(const std::function<void()>& f);
    void pDoRDSMsg();
    bool SendText(const QString& text);
    bool SendPS(const QString& text);
    void SendInit();
    void MessageTimeOut();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint32> m_threadId{0};
    std::shared_ptr<TManualResetEvent> m_readyEvent;
    std::unique_ptr<TnvLogThread> m_log;
    TdmRBDS* m_rbds = nullptr;
    QObject* m_context = nullptr; // lives on the worker thread; runs calls from the main thread
    QString m_logPrefix;

    // The message handed over by the main thread; guarded by m_messageLock.
    std::mutex m_messageLock;
    std::atomic<int> m_sendState{4};
    int m_sendKind = 0;
    QString m_curText;
    double m_msgLength = 0;
    // The kind and length of the message the worker last took; the worker's own.
    int m_activeKind = 0;
    double m_activeLength = 0;
    // An initialisation asked for before the TCP encoder was connected; sent on connection.
    bool m_initPending = false;

    QStringList m_blocks;
    int m_blockIndex = 0;
    QDateTime m_lastBlockTime;
    QDateTime m_lastMsgTime;
};
