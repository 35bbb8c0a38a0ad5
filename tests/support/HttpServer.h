#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class QThread;
class THttpServerCore;

// One request as the test server read it.
struct THttpRequest
{
    QByteArray Method;
    QByteArray Target;                    // path and query, as sent
    QMap<QByteArray, QByteArray> Headers; // names lower-cased
    QByteArray Body;
    qint64 AtMs = 0; // when it arrived, on the steady clock
};

// A small HTTP/1.1 server on a free loopback port, on a thread of its own so that it answers
// while the test waits. Each request gets the next scripted status (200 once the script is
// used up); a status of 0 is never answered and its connection is held open.
class THttpTestServer
{
public:
    THttpTestServer();
    ~THttpTestServer();
    bool Start();
    int Port() const { return m_port; }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void Script(const QList<int>& statuses);
    QList<THttpRequest> Requests() const;
    // Waits (without an event loop of the caller) until count requests came; false at timeout.
    bool WaitForRequests(int count, int timeoutMs = 10000) const;

private:
    friend class THttpServerCore;
    int NextStatus();
    void Record(const THttpRequest& request);

    std::unique_ptr<QThread> m_thread;
    THttpServerCore* m_core = nullptr; // lives on m_thread
    int m_port = 0;
    mutable std::mutex m_lock;
    QList<int> m_script;
    QList<THttpRequest> m_requests;
};
