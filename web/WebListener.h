#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <vector>

class QTcpSocket;

// The listening socket of the remote maintenance server. Qt's HTTP server buffers a request
// whole, however large its body says it is, before anyone can look at it; each connection made
// here counts what it reads and is cut off once one request grows past a limit no page of ours
// comes near, so a stranger cannot fill Zentor's memory before logging in. Qt's server also
// keeps a connection as long as its client does: a connection that brings no whole request
// within a while (no bytes, half a request, half a TLS handshake, an idle keep-alive) is closed,
// and beyond a number of open connections new ones are turned away, so strangers cannot use up
// the file descriptors the as-run log, the uploads and the encoder need. With a TLS
// configuration every connection is HTTPS.
class TWebListener final : public QTcpServer
{
    Q_OBJECT

public:
    using TClock = std::function<QDateTime()>;
    static constexpr qint64 kMaxRequestBytes = 1 << 20;
    // Far more than a station's dashboards and pages open, far fewer than the descriptors a
    // process may hold.
    static constexpr int kMaxConnections = 128;
    // How long a connection may take to bring its next whole request.
    static constexpr int kIdleSeconds = 30;

    // clock: for the idle limit; the system clock when empty.
    explicit TWebListener(TClock clock = {}, QObject* parent = nullptr);
    void SetTls(const QSslConfiguration& configuration);
    // A request of the connection was handled: its count and its idle time start again.
    void RequestDone(QTcpSocket* socket);
    // The connection carries an event stream now: it is never idle, and the server watches
    // it by what it can write to it.
    void Streaming(QTcpSocket* socket);
    // Closes the connections that stayed idle too long (the listener's timer calls it too).
    void CloseIdle();
    int OpenConnections();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct TConnection
    {
        QPointer<QTcpSocket> Socket;
        QDateTime Since; // the connection or its last request
        bool Streaming = false;
    };
    TConnection* Find(QTcpSocket* socket);
    void Forget();
    void Track(QTcpSocket* socket);

    TClock m_clock;
    bool m_tls = false;
    QSslConfiguration m_configuration;
    std::vector<TConnection> m_connections;
};
