#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real SFTP server for tests: OpenSSH's sshd on 127.0.0.1 and a free port, with its own
// configuration, a throw-away host key and a user key in an authorized_keys file, all in a
// temporary folder. It logs in the account the tests run under (sshd can log in no other when
// it does not run as root) with the key only: without PAM, sshd checks passwords against
// /etc/shadow, which holds no password the tests may know. SFTP sessions start in Root().
// Stopped when it goes, also when a test fails.
class TSshServer
{
public:
    TSshServer();
    ~TSshServer();
    TSshServer(const TSshServer&) = delete;
    TSshServer& operator=(const TSshServer&) = delete;

    // Makes the keys (the user key protected by passphrase) and starts sshd.
    bool Start(const QString& passphrase);
    void Stop();
    int Port() const { return m_port; }
    QString User() const { return m_user; }
    // The folder SFTP sessions start in; uploads land below it.
    QString Root() const;
    QString UserKeyFile() const;
    // A second key that is not in authorized_keys.
    QString StrangerKeyFile() const;
    // "SHA256:..." of the host key, as ssh-keygen -l shows it.
    QString HostKeyFingerprint() const { return m_hostFingerprint; }
    // A known_hosts line for this server; with another key, one that says the server had a
    // different key before.
    QString KnownHostsLine() const;
    QString ForeignKnownHostsLine() const;
    QByteArray ReadFile(const QString& relativePath) const;
    // What sshd printed, for a failing test's message.
    QString Output();

private:
    bool MakeKeys(const QString& passphrase);
    bool Launch(int port);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_user;
    QString m_hostFingerprint;
    QString m_output;
    int m_port = 0;
};
