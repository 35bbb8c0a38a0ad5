#include "WebListener.h"

#include <QSslSocket>
#include <QTcpSocket>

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
            if (SinceRequest > TWebListener::kMaxRequestBytes)
                this->abort();
        });
    }
    qint64 SinceRequest = 0;
};

using TPlainSocket = TCountingSocket<QTcpSocket>;
using TTlsSocket = TCountingSocket<QSslSocket>;

} // namespace

TWebListener::TWebListener(QObject* parent)
    : QTcpServer(parent)
{}

void TWebListener::SetTls(const QSslConfiguration& configuration)
{
    m_tls = true;
    m_configuration = configuration;
}

void TWebListener::RequestDone(QTcpSocket* socket)
{
    if (auto* plain = dynamic_cast<TPlainSocket*>(socket))
        plain->SinceRequest = 0;
    else if (auto* tls = dynamic_cast<TTlsSocket*>(socket))
        tls->SinceRequest = 0;
}

void TWebListener::incomingConnection(qintptr descriptor)
{
    if (m_tls) {
        auto* socket = new TTlsSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_configuration);
        socket->startServerEncryption();
        addPendingConnection(socket);
        return;
    }
    auto* socket = new TPlainSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
