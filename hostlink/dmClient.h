#pragma once

#include "nvIpClient.h"
#include "nvSerialPort.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

// A pending file request of the transfer queue.
struct TQueueRec
{
    bool InUse = false;
    int XfrType = 0;
    QString FileName;
};

// The host link: the serial port with its packet framer, the text client of the host's
// message server and the transfer client that fetches files. Everything that arrives is
// posted to the main window as TWM_SERIALDATAPKT or TWM_SERIALDATAERR records. Main thread.
class TdmIp final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQueueSlots = 10;

    explicit TdmIp(QObject* mainWnd, QObject* parent = nullptr);
    ~TdmIp() override;

    QObject* MainWnd;
    bool AutoReconnect() const { return m_autoReconnect; }
    QString TargetServer() const { return m_targetServer; }
    int ReconnectCount() const { return m_reconnectCount; }
    const std::array<TQueueRec, kQueueSlots>& XfrQueue() const { return m_queue; }

    // The transfer in progress, set by the controller before it connects the transfer client.
    int XfrRequestType = 0;
    QString XfrRequestName;
    QString XfrLocalFile;
    QString XfrTempFile;
    QString XfrServerAddr;
    QString HostUserName = QStringLiteral("Zentor");
    // A transfer bigger than this is dropped, so a runaway host cannot fill the disk.
    qint64 XfrMaxBytes = qint64(64) * 1024 * 1024;

    // Intervals; tests shorten them. A pause written in ticks uses nv::WaitTicks.
    void SetTimerIntervals(int queueCheckMs, int reconnectMs);
    // How long a transfer may go without connecting or receiving before it is dropped.
    void SetXfrTimeout(int ms) { m_xfrWatchdog.setInterval(ms); }

    // Connects the transfer client to XfrServerAddr for the request set above; throws
    // std::invalid_argument for an unusable address.
    void ConnectXfr();

    TnvSerialPort& ApdComPortClient() { return *m_comPort; }
    TnvDataPacket& ApdDataPacketClient() { return *m_packet; }
    TnvLineClient& IpClientDCS() { return *m_dcs; }
    TnvLineClient& IpClientXfr() { return *m_xfr; }

    // ESC + command + CR on the serial port (0), "5" + command + CR LF to the server (1);
    // nothing for any other type.
    bool SendCommand(int connectType, const QString& command, QString* result);
    void AddToXfrQueue(int type, const QString& name);
    void CheckXfrQueue();
    void SetAutoReconnect(bool on);
    void SetTargetServer(const QString& address);
    void PostSerialError(int code, const QString& text);

signals:
    // Bytes as they arrive on the serial port, for the terminal.
    void SerialData(const QByteArray& bytes);

private:
    void PostPacket(QChar type, int code, const QString& data, int byteCount);
    void IpClientXfrConnected();
    void IpClientXfrDisconnected(qint64 received);
    void IpClientXfrError(const QString& text);
    void IpClientDCSStatusConnected();
    void IpClientDCSReadLine(const QString& line);
    void IpClientDCSError(const QString& text);
    void ApdDataPacketClientStringPacket(const QString& payload);
    void ApdDataPacketClientPacketDropped(const QString& partial);
    void TimerAutoReconnectTimer();
    void XfrLog(const QString& tag, const QString& text);
    // Drops the transfer in progress and reports it; the file on disk stays as it was.
    void AbortTransfer(const QString& reason);

    TnvSerialPort* m_comPort;
    TnvDataPacket* m_packet;
    TnvLineClient* m_dcs;
    TnvLineClient* m_xfr;
    QTimer m_timerQChk;
    QTimer m_timerAutoReconnect;
    bool m_autoReconnect = false;
    QString m_targetServer;
    int m_reconnectCount = 0;
    std::array<TQueueRec, kQueueSlots> m_queue;
    QFile m_receiveFile;
    QTimer m_xfrWatchdog;
    bool m_xfrAborted = false;
};
