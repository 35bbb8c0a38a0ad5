#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server for tests: pyftpdlib on 127.0.0.1, writable, one user, serving a
// temporary folder. With UseTls it speaks explicit TLS only (FTPS), with a self-signed
// certificate made for it. Stopped when it goes, also when a test fails.
class TFtpServer
{
public:
    TFtpServer(const QString& user = QStringLiteral("zentor"),
               const QString& password = QStringLiteral("Pw-9f3kz7"));
    ~TFtpServer();

    // Makes the throw-away certificate; then Start serves FTPS, refusing a login or a transfer
    // without TLS.
    bool UseTls();
    // The server's certificate, which is its own CA; empty before UseTls.
    QString CertificateFile() const { return m_certFile; }
    // port 0 takes a free port; a stopped server can be started again on its old port.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }
    QString Root() const { return m_root.path(); }
    QString User() const { return m_user; }
    QString Password() const { return m_password; }
    void SetPassword(const QString& password) { m_password = password; }
    QByteArray ReadFile(const QString& relativePath) const;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_tlsDir; // outside the served folder
    QString m_certFile;
    QString m_keyFile;
    QProcess m_process;
    QString m_user;
    QString m_password;
    int m_port = 0;
};
