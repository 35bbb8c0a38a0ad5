#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

// A real Icecast 2 server on a free loopback port with its own configuration in a temporary
// folder, and a source feeding silent MPEG frames into one mount, since Icecast takes metadata
// only for a mount that is on the air. Started as root it changes its user to nobody, as Icecast
// refuses to run as root. Stopped when it goes, also when a test fails.
class TIcecastServer
{
public:
    TIcecastServer();
    ~TIcecastServer();
    // Starts the server and connects the source; the caller's event loop keeps it fed.
    bool Start(const QString& mount = QStringLiteral("/live.mp3"));
    void Stop();
    int Port() const { return m_port; }
    QString Mount() const { return m_mount; }
    QString AdminUser() const { return QStringLiteral("admin"); }
    QString AdminPassword() const { return QStringLiteral("Adm-7c1q"); }
    // The admin statistics as XML; empty when they cannot be read.
    QByteArray AdminStats() const;
    // The title Icecast shows for the mount; empty when there is none.
    QString Title() const;
    // Icecast's error log, for failure messages.
    QString ErrorLog() const;

private:
    bool ConnectSource();
    void Feed();

    QTemporaryDir m_dir;
    mutable QProcess m_process;
    QTcpSocket m_source;
    QTimer m_feed;
    QString m_mount;
    int m_port = 0;
};
