/*
 * Wraps a QTcpSocket that connects to a "host:port" address. Received bytes become either
 * Windows-1252 lines, each emitted through ReadLine, or raw bytes written to a stream file.
 * Connect resets the per-connection state. The socket's signals then drive OnReadyRead and the
 * status signals, and the disconnect handler flushes a last line that has no line end.
 * Connections, disconnections and errors can be appended to an event log file.
 */
#include "nvIpClient.h"

#include "nvTextCodec.h"

#include <QDateTime>
#include <QFile>
#include <QTcpSocket>

#include <stdexcept>

TnvLineClient::TnvLineClient(TMode mode, QObject* parent)
    : QObject(parent)
    , Mode(mode)
    , m_socket(new QTcpSocket(this))
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        WriteEventLog(QStringLiteral("Connected to ") + m_address);
        emit StatusConnected();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // Only a connection that reached the connected state reports a disconnect, so a failed
        // attempt gives Error but no StatusDisconnected.
        if (!m_wasConnected)
            return;
        m_wasConnected = false;
        OnReadyRead(); // what came with the close
        // Bytes after the last LF are handed over as a final line: a peer that sends "A\r\nB" and
        // then closes gives "A", then "B".
        if (Mode == TMode::Line && !m_buffer.isEmpty()) {
            const QString rest = nv::FromWin1252(m_buffer);
            m_buffer.clear();
            emit ReadLine(rest);
        }
        WriteEventLog(QStringLiteral("Disconnected from %1. Received %2 byte(s).").arg(m_address).arg(m_received));
        emit StatusDisconnected(m_received);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &TnvLineClient::OnReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The server closing its side is the normal end of a transfer, not an error.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        const QString text = m_socket->errorString();
        WriteEventLog(QStringLiteral("Error: ") + text);
        emit Error(text);
    });
}

TnvLineClient::~TnvLineClient()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TnvLineClient::ParseAddress(const QString& address, QString* host, quint16* port)
{
    // The last colon splits the address, so "::1:80" gives host "::1" and port 80; a colon at
    // index 0 means there is no host.
    const qsizetype colon = address.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const int p = address.mid(colon + 1).toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return false;
    *host = address.left(colon);
    *port = static_cast<quint16>(p);
    return !host->trimmed().isEmpty();
}

void TnvLineClient::Connect(const QString& address)
{
    QString host;
    quint16 port = 0;
    if (!ParseAddress(address, &host, &port))
        throw std::invalid_argument(QStringLiteral("Invalid address \"%1\"").arg(address).toStdString());
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_address = address;
    m_received = 0;
    m_buffer.clear();
    m_skipToLineEnd = false;
    m_wasConnected = false;
    m_socket->connectToHost(host, port);
}

bool TnvLineClient::Connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TnvLineClient::Connecting() const
{
    const auto s = m_socket->state();
    return s == QAbstractSocket::HostLookupState || s == QAbstractSocket::ConnectingState;
}

void TnvLineClient::Disconnect()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    // The disconnect may complete at once; otherwise pending output gets up to a second to go out
    // before the socket is aborted.
    if (m_socket->state() != QAbstractSocket::UnconnectedState && !m_socket->waitForDisconnected(1000))
        m_socket->abort();
}

void TnvLineClient::Abort()
{
    m_socket->abort();
}

bool TnvLineClient::Send(const QString& text)
{
    if (!Connected())
        return false;
    const QByteArray bytes = nv::ToWin1252(text);
    // A short write counts as failure. The text goes out as Windows-1252 with no line end added.
    return m_socket->write(bytes) == bytes.size();
}

void TnvLineClient::OnReadyRead()
{
    if (!m_socket->isOpen())
        return; // aborted: nothing is left to read
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    m_received += data.size();
    if (Mode == TMode::Stream) {
        if (m_stream)
            m_stream->write(data);
        emit StreamBytes(m_received);
        return;
    }
    m_buffer += data;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (m_skipToLineEnd) {
            // The rest of an over-long line is not a line of its own: its text could read as
            // any code, a play-start report included.
            if (end < 0) {
                m_buffer.clear();
                return;
            }
            m_buffer.remove(0, end + 1);
            m_skipToLineEnd = false;
            continue;
        }
        // No LF yet and the buffer still fits in one line: wait for more data.
        if (end < 0 && m_buffer.size() <= MaxLineLength)
            return;
        // With MaxLineLength 4 and "abcdefgh" buffered without an LF, "abcd" is emitted, the rest
        // is dropped and input is skipped up to the next LF. When an LF lies beyond the limit, the
        // whole line is removed at once.
        if (end < 0 || end > MaxLineLength) {
            const QByteArray cut = m_buffer.left(MaxLineLength);
            if (end < 0) {
                m_buffer.clear();
                m_skipToLineEnd = true;
            } else {
                m_buffer.remove(0, end + 1);
            }
            emit ReadLine(nv::FromWin1252(cut));
            continue;
        }
        QByteArray line = m_buffer.left(end);
        // The CR of a CR LF pair is removed below, so a bare LF also ends a line.
        m_buffer.remove(0, std::min(end + 1, m_buffer.size()));
        if (line.endsWith('\r'))
            line.chop(1);
        emit ReadLine(nv::FromWin1252(line));
    }
}

void TnvLineClient::WriteEventLog(const QString& text)
{
    if (!EventLogEnabled || EventLogFile.isEmpty())
        return;
    QFile f(EventLogFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The file is opened for each entry and closed when f goes out of scope, so each entry is
    // written out before the call returns.
    f.write(nv::ToWin1252(QDateTime::currentDateTime().toString(EventLogDateFormat) + u' ' + text + QStringLiteral("\r\n")));
}
