/*
 * Wraps a QSerialPort named by its COM number, cuts its byte stream into delimited packets, and
 * lists the ports present. TnvSerialPort takes its settings from public fields read at Open. It
 * relays received bytes, written counts and port loss as signals, and reports the modem lines.
 * TnvDataPacket keeps bytes between Feed calls and emits one signal for each finished or abandoned
 * packet.
 */
#include "nvSerialPort.h"

#include "nvComPorts.h"
#include "nvTextCodec.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <stdexcept>

TnvSerialPort::TnvSerialPort(QObject* parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    // Each arrival is read out at once, so the port's receive buffer does not build up.
    connect(m_port, &QSerialPort::readyRead, this, [this] { emit DataReceived(m_port->readAll()); });
    connect(m_port, &QSerialPort::bytesWritten, this, &TnvSerialPort::DataSent);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Any read, write or resource error marks the line faulty until the next Open clears the
        // mark.
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::ResourceError)
            m_lineError = true;
        // A pseudo-terminal whose peer hung up reports a read error on every turn of the loop.
        if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port->isOpen())
            return;
        // The reason is built while the port still holds this error, before it is closed.
        const QString reason = QStringLiteral("%1 was lost: %2").arg(m_port->portName(), m_port->errorString());
        // Once the port is closed, later errors return early above, so PortLost is emitted once
        // per loss.
        m_port->close();
        emit PortLost(reason);
    });
}

TnvSerialPort::~TnvSerialPort()
{
    Close();
}

QString TnvSerialPort::DeviceName() const
{
    return nv::ComPortDeviceName(ComNumber, IniFileName);
}

void TnvSerialPort::Open()
{
    if (m_port->isOpen())
        return;
    m_lineError = false;
    // The device name is looked up on every Open, so a changed ComNumber or IniFileName takes
    // effect at the next one.
    m_port->setPortName(DeviceName());
    if (!m_port->open(QIODevice::ReadWrite))
        throw std::runtime_error(
            QStringLiteral("Unable to open %1: %2").arg(DeviceName(), m_port->errorString()).toStdString());
    m_port->setBaudRate(Baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setDataTerminalReady(true);
    if (FlowControl == TFlowControl::DtrRts)
        m_port->setRequestToSend(true);
}

void TnvSerialPort::Close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool TnvSerialPort::IsOpen() const
{
    return m_port->isOpen();
}

int TnvSerialPort::OutBuffFree() const
{
    // With OutSize 4096 and 5000 bytes queued, the result is 0 rather than a negative number.
    return std::max(0, OutSize - static_cast<int>(m_port->bytesToWrite()));
}

TModemLines TnvSerialPort::ModemLines() const
{
    TModemLines lines;
    if (!m_port->isOpen())
        return lines;
    // Asking a device that has no modem lines sets the port's error; that is no line fault.
    const QSerialPort::PinoutSignals pins = m_port->pinoutSignals();
    // Only the UnsupportedOperationError that pinoutSignals leaves behind is cleared; any other
    // error stays on the port.
    if (m_port->error() == QSerialPort::UnsupportedOperationError)
        m_port->clearError();
    lines.CTS = pins.testFlag(QSerialPort::ClearToSendSignal);
    lines.DCD = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
    lines.DSR = pins.testFlag(QSerialPort::DataSetReadySignal);
    lines.Ring = pins.testFlag(QSerialPort::RingIndicatorSignal);
    lines.Break = m_port->isBreakEnabled();
    lines.Error = m_lineError;
    return lines;
}

bool TnvSerialPort::PutString(const QByteArray& bytes)
{
    // Returns false when the port is closed, when write fails with -1, or when write takes fewer
    // bytes than given.
    return m_port->isOpen() && m_port->write(bytes) == bytes.size();
}

TnvDataPacket::TnvDataPacket(QObject* parent)
    : QObject(parent)
{
}

void TnvDataPacket::Reset()
{
    m_buffer.clear();
    m_inPacket = false;
}

void TnvDataPacket::Feed(const QByteArray& bytes)
{
    // While disabled, incoming bytes are discarded, not kept for later.
    if (!Enabled)
        return;
    m_buffer += bytes;
    // One Feed can yield several packets: each pass either delivers a packet and goes on, or
    // returns to wait for more bytes.
    for (;;) {
        if (!m_inPacket && StartString.isEmpty()) {
            m_inPacket = true;
        } else if (!m_inPacket) {
            const qsizetype start = m_buffer.indexOf(StartString);
            if (start < 0) {
                // Keep a tail that may be the beginning of a start string.
                m_buffer = m_buffer.right(std::max<qsizetype>(0, StartString.size() - 1));
                return;
            }
            m_buffer.remove(0, start + StartString.size());
            m_inPacket = true;
        }
        const qsizetype end = m_buffer.indexOf(EndString);
        // A start string inside a packet means its end was lost on the line: the partial
        // packet is given up, so it cannot swallow the good packet that follows.
        const qsizetype restart = StartString.isEmpty() ? -1 : m_buffer.indexOf(StartString);
        // With ESC as start and CR as end, a packet holding "12<ESC>34<CR>" reports "12" as
        // dropped, and the next pass delivers "34". A restart at position 0 reports nothing.
        if (restart >= 0 && (end < 0 || restart < end)) {
            if (restart > 0)
                emit PacketDropped(nv::FromWin1252(m_buffer.left(restart)));
            m_buffer.remove(0, restart + StartString.size());
            continue;
        }
        if (end < 0) {
            // The limit is checked only while waiting for an end. Reset also forgets the open
            // packet, so the next packet needs a new start string.
            if (m_buffer.size() > MaxSize)
                Reset();
            return;
        }
        const QByteArray payload = m_buffer.left(end);
        m_buffer.remove(0, end + EndString.size());
        m_inPacket = false;
        emit StringPacket(nv::FromWin1252(payload));
    }
}

namespace nv {

QStringList ComPortList(const QString& iniFileName)
{
    QStringList list;
    // COM1 to COM50 are probed by checking that each one's device file exists.
    for (int n = 1; n <= 50; ++n) {
        if (QFileInfo::exists(ComPortDeviceName(n, iniFileName)))
            list.append(QStringLiteral("COM%1").arg(n));
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // Ports under /dev/ttyS are left out; the other system ports are listed by their device
        // paths.
        if (!info.systemLocation().startsWith(QStringLiteral("/dev/ttyS")))
            list.append(info.systemLocation());
    }
    return list;
}

int ComNumberOf(const QString& entry)
{
    if (!entry.startsWith(QStringLiteral("COM")))
        return 0;
    bool ok = false;
    // "COM7" gives 7, while "COM", "COMx" and "/dev/ttyUSB0" give 0.
    const int n = entry.mid(3).toInt(&ok);
    return ok ? n : 0;
}

} // namespace nv
