/*
 * Accepts the server's connections and polices them. Each connection gets a socket that adds up
 * the bytes arriving and aborts itself past kMaxRequestBytes. A new connection is refused once
 * kMaxConnections are open; otherwise it is tracked with its opening time. RequestDone resets a
 * connection's count and time, Streaming exempts event streams, and a five-second timer runs
 * CloseIdle, which aborts idle connections and drops entries whose socket is gone.
 */
#include "WebListener.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A socket that counts the bytes that arrived since its last request was handled.
template <class TSocket>
class TCountingSocket final : public TSocket
{
public:
    explicit TCountingSocket(QObject* parent)
        : TSocket(parent)
    {
        // Connected before the HTTP server connects its own reader, so this runs first and
        // sees each batch of new bytes before the server takes them.
        QObject::connect(this, &QIODevice::readyRead, this, [this] {
            SinceRequest += this->bytesAvailable();
            // With the 1 MiB limit, a request whose buffered bytes reach 1,048,577 gets its
            // connection cut off.
            if (SinceRequest > TWebListener::kMaxRequestBytes)
                this->abort();
        });
    }
    qint64 SinceRequest = 0;
};

using TPlainSocket = TCountingSocket<QTcpSocket>;
using TTlsSocket = TCountingSocket<QSslSocket>;

} // namespace

TWebListener::TWebListener(TClock clock, QObject* parent)
    : QTcpServer(parent)
    , m_clock(clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTimeUtc(); }))
{
    auto* sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, &TWebListener::CloseIdle);
    sweep->start(5000);
}

void TWebListener::SetTls(const QSslConfiguration& configuration)
{
    m_tls = true;
    m_configuration = configuration;
}

TWebListener::TConnection* TWebListener::Find(QTcpSocket* socket)
{
    for (TConnection& c : m_connections) {
        if (c.Socket == socket)
            return &c;
    }
    return nullptr;
}

void TWebListener::RequestDone(QTcpSocket* socket)
{
    // The counter lives in the two template instantiations, not in QTcpSocket, so each one is
    // tried in turn.
    if (auto* plain = dynamic_cast<TPlainSocket*>(socket))
        plain->SinceRequest = 0;
    else if (auto* tls = dynamic_cast<TTlsSocket*>(socket))
        tls->SinceRequest = 0;
    if (TConnection* c = Find(socket))
        c->Since = m_clock();
}

void TWebListener::Streaming(QTcpSocket* socket)
{
    if (TConnection* c = Find(socket))
        c->Streaming = true;
}

void TWebListener::Forget()
{
    std::erase_if(m_connections, [](const TConnection& c) {
        // QPointer turns null when its socket is deleted, so those entries are dropped along with
        // disconnected ones.
        return !c.Socket || c.Socket->state() == QAbstractSocket::UnconnectedState;
    });
}

int TWebListener::OpenConnections()
{
    Forget();
    return static_cast<int>(m_connections.size());
}

void TWebListener::CloseIdle()
{
    const QDateTime now = m_clock();
    for (const TConnection& c : m_connections) {
        // A connection opened or last served at 0 s is aborted by the first sweep at or after 30
        // s, so the five-second timer closes it between 30 and 35 s.
        if (c.Socket && !c.Streaming && c.Since.secsTo(now) >= kIdleSeconds)
            c.Socket->abort();
    }
    Forget();
}

void TWebListener::Track(QTcpSocket* socket)
{
    m_connections.push_back({socket, m_clock(), false});
}

void TWebListener::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_tls)
        socket = new TTlsSocket(this);
    else
        socket = new TPlainSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Closed sockets are forgotten before counting, so with 128 live connections the 129th is
    // refused before it is tracked.
    if (OpenConnections() >= kMaxConnections) {
        socket->abort();
        delete socket;
        return;
    }
    // The socket is tracked before encryption starts, so a stalled handshake counts as idle time
    // too.
    Track(socket);
    if (m_tls) {
        auto* tls = static_cast<TTlsSocket*>(socket);
        tls->setSslConfiguration(m_configuration);
        tls->startServerEncryption();
    }
    addPendingConnection(socket);
}
