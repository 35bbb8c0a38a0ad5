#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

class QTcpSocket;

// The listening socket of the remote maintenance server. Qt's HTTP server buffers a request
// whole, however large its body says it is, before anyone can look at it; each connection made
// here counts what it reads and is cut off once one request grows past a limit no page of ours
// comes near, so a stranger cannot fill Zentor's memory before logging in. With a TLS
// configuration every connection is HTTPS.
class TWebListener final : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxRequestBytes = 1 << 20;

    explicit TWebListener(QObject* parent = nullptr);
    void SetTls(const QSslConfiguration& configuration);
    // A request of the connection was handled: its count starts again.
    static void RequestDone(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool m_tls = false;
    QSslConfiguration m_configuration;
};
