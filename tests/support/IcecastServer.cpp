/*
 * Runs a real Icecast 2 process for tests. Start writes a configuration with a free loopback port
 * into the temporary folder, launches icecast2, and polls the admin statistics until they answer.
 * ConnectSource then opens a blocking source connection on the mount and waits for the mount to be
 * listed. A 200 ms timer, driven by the caller's event loop, keeps the source fed through Feed.
 * AdminStats makes a new blocking HTTP request on each call, and Title and the start-up checks
 * read from it.
 */
#include "IcecastServer.h"

#include "ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kSourcePassword = "Src-5m2x";

// Binds port 0 to learn a free port, which is released again when probe goes out of scope; gives 0
// when binding fails.
int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One MPEG-1 layer III frame, 128 kbit/s at 44.1 kHz, of silence.
QByteArray SilentFrames(int count)
{
    QByteArray frame(417, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x64);
    // count frames back to back; Feed sends 8 per call.
    return frame.repeated(count);
}

} // namespace

TIcecastServer::TIcecastServer()
{
    EndsWithTest(m_process);
    m_feed.setInterval(200);
    // The timer is started only by ConnectSource and fires only while the owning thread's event
    // loop runs.
    QObject::connect(&m_feed, &QTimer::timeout, [this] { Feed(); });
}

TIcecastServer::~TIcecastServer()
{
    Stop();
}

bool TIcecastServer::Start(const QString& mount)
{
    m_mount = mount;
    m_port = FreePort();
    const QString logs = m_dir.filePath(QStringLiteral("log"));
    // Stops early on an unusable temporary folder, no free port, or a log folder that cannot be
    // made.
    if (!m_dir.isValid() || m_port == 0 || !QDir().mkpath(logs))
        return false;
    // As root Icecast runs as nobody, who must reach the folder and write the logs.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    QFile::setPermissions(logs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    // Only when running as root does the configuration tell Icecast to change to nobody; otherwise
    // it just turns chroot off.
    const QString owner = ::getuid() == 0
                              ? QStringLiteral("<security><chroot>0</chroot><changeowner><user>nobody</user>"
                                               "<group>nogroup</group></changeowner></security>")
                              : QStringLiteral("<security><chroot>0</chroot></security>");
    // The three-string arg fills %1 to %3, the integer fills %4, and the last call fills %5 to %7,
    // each time the lowest numbers still left.
    const QString config =
        QStringLiteral(
            "<icecast><location>test</location><admin>test@localhost</admin><hostname>127.0.0.1</hostname>"
            "<limits><clients>20</clients><sources>4</sources><queue-size>524288</queue-size>"
            "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
            "<source-timeout>30</source-timeout><burst-size>0</burst-size></limits>"
            "<authentication><source-password>%1</source-password><admin-user>%2</admin-user>"
            "<admin-password>%3</admin-password></authentication>"
            "<listen-socket><port>%4</port><bind-address>127.0.0.1</bind-address></listen-socket>"
            "<fileserve>1</fileserve><paths><basedir>%5</basedir><logdir>%6</logdir>"
            "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></"
            "paths>"
            "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></"
            "logging>"
            "%7</icecast>\n")
            .arg(QString::fromLatin1(kSourcePassword), AdminUser(), AdminPassword())
            .arg(m_port)
            .arg(m_dir.path(), logs, owner);
    QFile file(m_dir.filePath(QStringLiteral("icecast.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return false;
    file.close();
    // Merged, so the readAll in ErrorLog sees both stdout and stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/usr/bin/icecast2"), {QStringLiteral("-c"), file.fileName()});
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    // Up to 10 s: fails at once if icecast2 has exited, and a non-empty statistics reply means the
    // server answers, so the source is connected next.
    while (t.elapsed() < 10000) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (!AdminStats().isEmpty())
            return ConnectSource();
        QThread::msleep(50);
    }
    return false;
}

bool TIcecastServer::ConnectSource()
{
    m_source.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
    if (!m_source.waitForConnected(5000))
        return false;
    // Source login with Basic authentication as user "source"; the reply must contain " 200 ", or
    // Start fails.
    m_source.write("SOURCE " + m_mount.toUtf8() + " HTTP/1.0\r\nAuthorization: Basic " +
                   QByteArray("source:" + kSourcePassword).toBase64() +
                   "\r\nContent-Type: audio/mpeg\r\nice-name: test\r\n\r\n");
    if (!m_source.waitForBytesWritten(5000) || !m_source.waitForReadyRead(5000) ||
        !m_source.readAll().contains(" 200 "))
        return false;
    // One feed before the timer starts gives Icecast data at once.
    Feed();
    m_feed.start();
    // The mount is listed once Icecast has taken the first data.
    QElapsedTimer t;
    t.start();
    // Feeds by hand while polling, because this blocking loop keeps the event loop, and so the
    // timer, from running.
    while (t.elapsed() < 5000) {
        if (AdminStats().contains(m_mount.toUtf8()))
            return true;
        Feed();
        QThread::msleep(50);
    }
    return false;
}

void TIcecastServer::Feed()
{
    // Writes nothing unless the source is connected.
    if (m_source.state() == QAbstractSocket::ConnectedState) {
        m_source.write(SilentFrames(8));
        m_source.flush();
    }
}

void TIcecastServer::Stop()
{
    // The timer stops before the source is aborted, and the process is stopped last.
    m_feed.stop();
    m_source.abort();
    StopProcess(m_process, 5000);
}

QByteArray TIcecastServer::AdminStats() const
{
    // A new connection on every call, used with blocking waits, so it works without an event loop.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
    if (!s.waitForConnected(2000))
        return {};
    s.write("GET /admin/stats HTTP/1.0\r\nAuthorization: Basic " +
            QString(AdminUser() + u':' + AdminPassword()).toUtf8().toBase64() + "\r\n\r\n");
    QByteArray reply;
    // Collects data until waitForReadyRead fails, on close or after 2 s without data; the readAll
    // after the loop takes anything left in the buffer.
    while (s.waitForReadyRead(2000))
        reply += s.readAll();
    reply += s.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    // Only a 200 status of HTTP/1.0 or 1.1 counts; an error reply, such as a refused login, gives
    // an empty result.
    if (!reply.startsWith("HTTP/1.0 200") && !reply.startsWith("HTTP/1.1 200"))
        return {};
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

QString TIcecastServer::Title() const
{
    const QString stats = QString::fromUtf8(AdminStats());
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    // The title search starts at this mount's source element, so the titles of sources listed
    // before it are passed over.
    const qsizetype at = stats.indexOf(QStringLiteral("<source mount=\"%1\"").arg(m_mount));
    if (at < 0)
        return {};
    const QRegularExpressionMatch m = title.match(stats, at);
    if (!m.hasMatch())
        return {};
    QString t = m.captured(1);
    // Turns the four XML entities in the captured text back into characters.
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    return t.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

QString TIcecastServer::ErrorLog() const
{
    QFile f(m_dir.filePath(QStringLiteral("log/error.log")));
    // Log file text followed by the process output, or the output alone when the log cannot be
    // opened. readAll drains the process, so a later call shows only newer output.
    return f.open(QIODevice::ReadOnly)
               ? QString::fromUtf8(f.readAll()) + QString::fromUtf8(m_process.readAll())
               : QString::fromUtf8(m_process.readAll());
}
