/*
 * Runs an FTP server as a python3 child process for tests. It uses pyftpdlib in plain mode, or the
 * helper script named by ZENTOR_TLS_FTP_SERVER once UseTls has made a certificate and key, so
 * UseTls must come before Start. Start waits for the server's start-up line on stderr and takes
 * the listening port from it. ReadFile reads back what clients stored under the root folder. The
 * child is tied to the test process's lifetime and stopped on restart and on destruction.
 */
#include "FtpServer.h"

#include "ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

TFtpServer::TFtpServer(const QString& user, const QString& password)
    : m_user(user)
    , m_password(password)
{
    // The kill-on-parent-death setting is fixed before any start, so every process started from
    // this object carries it.
    EndsWithTest(m_process);
}

TFtpServer::~TFtpServer()
{
    Stop();
}

bool TFtpServer::UseTls()
{
    // Certificate and key go in the object's TLS folder.
    const QString cert = m_tlsDir.filePath(QStringLiteral("server-cert.pem"));
    const QString key = m_tlsDir.filePath(QStringLiteral("server-key.pem"));
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(ZENTOR_TLS_FTP_SERVER), QStringLiteral("make-cert"), cert, key});
    // On any failure the certificate fields stay empty, so Start keeps serving plain FTP.
    if (!make.waitForFinished(30000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        return false;
    m_certFile = cert;
    m_keyFile = key;
    return true;
}

bool TFtpServer::Start(int port)
{
    // Stopping first lets a second Start replace a running server.
    Stop();
    // Keeps stderr apart, since the start-up line is read from stderr alone.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    if (m_certFile.isEmpty())
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                         QStringLiteral("-w"), QStringLiteral("-d"), m_root.path(), QStringLiteral("-u"),
                         m_user, QStringLiteral("-P"), m_password});
    else
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ZENTOR_TLS_FTP_SERVER), QStringLiteral("serve"),
                         QStringLiteral("127.0.0.1"), QString::number(port), m_root.path(), m_user,
                         m_password, m_certFile, m_keyFile});
    if (!m_process.waitForStarted(10000))
        return false;
    // Matches both the plain and the "FTP+SSL" start-up line and captures the port.
    static const QRegularExpression started(
        QStringLiteral("starting FTP(?:\\+SSL)? server on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // Polls for up to 15 s in 100 ms waits. Stderr is accumulated, so a line split across reads
    // still matches, and an early exit returns false.
    while (t.elapsed() < 15000) {
        m_process.waitForReadyRead(100);
        err += m_process.readAllStandardError();
        const QRegularExpressionMatch m = started.match(QString::fromLocal8Bit(err));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
        if (m_process.state() != QProcess::Running)
            return false;
    }
    return false;
}

void TFtpServer::Stop()
{
    StopProcess(m_process, 5000);
}

QByteArray TFtpServer::ReadFile(const QString& relativePath) const
{
    QFile f(m_root.filePath(relativePath));
    // A file that is missing or cannot be opened reads as empty, just like an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
