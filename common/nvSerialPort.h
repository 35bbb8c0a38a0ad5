#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSerialPort;

// The modem lines and line state of an open port, as the status lights show them.
struct TModemLines
{
    bool CTS = false;
    bool DCD = false;
    bool DSR = false;
    bool Ring = false;
    bool Break = false;
    bool Error = false;
};

// A serial port named by its COM number. COM n is the device given by [ComPorts] COMn of the
// INI file when present, else /dev/ttyS<n-1>. Flow control is set explicitly, since software
// flow control would swallow the bytes 0x11 and 0x13. No port waits for CTS before sending:
// with a three-wire cable or a peer that leaves CTS low nothing would ever leave the port.
class TnvSerialPort final : public QObject
{
    Q_OBJECT

public:
    enum class TFlowControl
    {
        None,
        // DTR and RTS raised to tell the peer it may send; since every byte is handed on as it
        // arrives, the receive buffer never fills far enough to lower them.
        DtrRts
    };

    explicit TnvSerialPort(QObject* parent = nullptr);
    ~TnvSerialPort() override;

    int ComNumber = 1;
    int Baud = 2400;
    TFlowControl FlowControl = TFlowControl::None;
    QString IniFileName; // where the [ComPorts] mapping is read
    // Bytes the output buffer holds; what is queued and not yet sent takes from it.
    int OutSize = 4096;

    QString DeviceName() const;
    // Throws std::runtime_error naming the device and the reason.
    void Open();
    void Close();
    bool IsOpen() const;
    int OutBuffFree() const;
    // Queues the bytes and returns at once.
    bool PutString(const QByteArray& bytes);
    // All clear while the port is closed. A device that cannot report its lines (a
    // pseudo-terminal) shows them clear rather than as an error.
    TModemLines ModemLines() const;

signals:
    void DataReceived(const QByteArray& bytes);
    // The device went away under the open port or cannot be read (adapter unplugged, peer hung
    // up); the port is closed, since such a device keeps signalling and would spin the thread.
    void PortLost(const QString& reason);
    void DataSent(qint64 bytes);

private:
    QSerialPort* m_port;
    bool m_lineError = false; // a read or write failed since the port was opened
};

// Cuts a byte stream into packets that begin with the start string (or with any data when
// the start string is empty) and end with the end string; the delimiters are not part of the
// packet. A packet that grows beyond MaxSize
// without its end is dropped, so garbage on the line cannot use up memory. A start string
// before the end string begins a new packet; the unfinished one is reported and dropped.
class TnvDataPacket final : public QObject
{
    Q_OBJECT

public:
    explicit TnvDataPacket(QObject* parent = nullptr);

    QByteArray StartString = QByteArray(1, '\x1b');
    QByteArray EndString = QByteArray(1, '\r');
    bool Enabled = true;
    int MaxSize = 65536;

    void Feed(const QByteArray& bytes);
    void Reset();

signals:
    void StringPacket(const QString& payload);
    // The data of a packet given up because a new one started before its end.
    void PacketDropped(const QString& partial);

private:
    QByteArray m_buffer;
    bool m_inPacket = false;
};

namespace nv {
// "COMn" for every COM number 1 to 50 whose device exists (mapped or /dev/ttyS<n-1>), and
// the ports the system reports under their own names.
QStringList ComPortList(const QString& iniFileName);
// The number after "COM", 0 when the entry is not a COM name.
int ComNumberOf(const QString& entry);
} // namespace nv
