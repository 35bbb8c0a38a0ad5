/*
 * Serves scripted HTTP replies from a thread of its own. Start moves a THttpServerCore onto
 * m_thread and blocks until it listens. The core then parses each socket's bytes on that thread
 * and, for every complete request, calls Record and then NextStatus on its owner. Those two, and
 * Script and Requests from the test's thread, all take m_lock, so the script and the request list
 * are shared between the threads only under that mutex.
 */
#include "HttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <chrono>
#include <thread>

class THttpServerCore : public QObject
{
public:
    explicit THttpServerCore(THttpTestServer& owner)
        : m_owner(owner)
    {}

    // Runs on the server thread and returns the bound port, or 0 when listening fails; Start turns
    // 0 into false.
    int Listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending socket, since one signal can stand for several connections.
            while (QTcpSocket* s = m_server->nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
        });
        return m_server->serverPort();
    }

private:
    // Bytes gather per socket until a header block and its Content-Length body are complete, and
    // the loop then parses as many whole requests as the buffer holds. For example, a blank line
    // found at end 56 with Content-Length 5 needs 56 + 4 + 5 = 65 buffered bytes.
    void Read(QTcpSocket* s)
    {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            THttpRequest r;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.Method = first.value(0);
            r.Target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                     lines[i].mid(colon + 1).trimmed());
            }
            // Without the header the body counts as empty; chunked bodies are not read.
            const qsizetype length = r.Headers.value("content-length", "0").toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            r.Body = buffer.mid(end + 4, length);
            // Drops exactly this request, so the next pass starts at the following one.
            buffer.remove(0, end + 4 + length);
            r.AtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
            m_owner.Record(r);
            const int status = m_owner.NextStatus();
            if (status == 0)
                continue; // held open, never answered
            // Any status other than 200 gets the body "no"; the reply says Connection: close, and
            // the socket is closed after it.
            const QByteArray body = status == 200 ? QByteArray("ok") : QByteArray("no");
            s->write("HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        }
    }

    THttpTestServer& m_owner;
    QTcpServer* m_server = nullptr;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

THttpTestServer::THttpTestServer()
    : m_thread(std::make_unique<QThread>())
{}

THttpTestServer::~THttpTestServer()
{
    // Quitting fires finished, which deletes the core through deleteLater. Waiting ensures the
    // core can no longer call Record once this object's members are destroyed.
    m_thread->quit();
    m_thread->wait();
}

bool THttpTestServer::Start()
{
    m_core = new THttpServerCore(*this);
    m_core->moveToThread(m_thread.get());
    // Freed on its own thread as that thread ends, with its sockets.
    QObject::connect(m_thread.get(), &QThread::finished, m_core, &QObject::deleteLater);
    m_thread->start();
    // Runs Listen on the server thread and blocks until it returns, so m_port is set before it is
    // checked. The thread must already be started for the call to run.
    QMetaObject::invokeMethod(
        m_core, [this] { m_port = m_core->Listen(); }, Qt::BlockingQueuedConnection);
    return m_port > 0;
}

void THttpTestServer::Script(const QList<int>& statuses)
{
    std::lock_guard guard(m_lock);
    m_script = statuses;
}

QList<THttpRequest> THttpTestServer::Requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

bool THttpTestServer::WaitForRequests(int count, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    // Polls with short sleeps, because the server answers from its own thread without needing the
    // caller's event loop.
    while (Requests().size() < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int THttpTestServer::NextStatus()
{
    std::lock_guard guard(m_lock);
    // Each scripted status is used once, in order; after that, every request gets 200.
    return m_script.isEmpty() ? 200 : m_script.takeFirst();
}

void THttpTestServer::Record(const THttpRequest& request)
{
    std::lock_guard guard(m_lock);
    m_requests << request;
}
