#pragma once

#include "XfrDirInfo.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

// A stand-in for the audio host: the TCP message server, the TCP transfer server and the
// serial line, playing play-start reports and answering information requests.
struct THostSimOptions
{
    QString ListenAddress = QStringLiteral("127.0.0.1");
    int TextPort = 5390;
    int XfrPort = 6000;
    QString SerialDevice; // serial mode when set
    QString FilesDir;     // what the transfer server serves
    QString ScriptFile;
    int DelayMs = 2000;
    QStringList Carts;
    int IntervalMs = 0;
    int Channel = 0;
    bool Extended = false;
    int Node = 1;
    QString Stations = QStringLiteral("STUDIO-ASTUDIO-B");
    QString WorkDir = QStringLiteral("C:\\DCS\\");
    int AuditStation = 7;
    bool CloseAtOnce = false;
    bool EmptyTransfers = false;
    bool Stdin = false;
    QString ChatBot; // a user of the simulator's own that answers chat, when set
};

class THostSim final : public QObject
{
    Q_OBJECT

public:
    explicit THostSim(const THostSimOptions& options, QObject* parent = nullptr);

    // False (with the reason printed) when a server or the serial port cannot start.
    bool Start();
    // A report as the host sends it: "6" + report on TCP, ESC report CR on the serial line.
    void PlayReport(const QString& report);
    // A command of the simulator's own ("!status D text", "!raw line", "!drop") or a report.
    void HandleConsoleLine(const QString& line);

    static QString StandardReport(const QString& cart, int channel, const QString& length = QStringLiteral("03:25"));
    static QString ExtendedReport(const QString& cart, int channel, const QString& category, const QString& title,
                                  const QString& artist, const QString& length = QStringLiteral("03:25"));
    QString InformationReport(int item) const;

private:
    void Log(const QString& text);
    void SendToAll(const QString& line);
    void SendUserList();
    void OnTextConnection();
    void OnTextLine(QTcpSocket* socket, const QString& line);
    void OnXfrConnection();
    // The bytes sent for a requested host name; empty for a name outside the served folder.
    QByteArray ServedFile(const QString& hostName) const;
    TDirListing ServedListing() const;
    void OnSerialData();
    void PlayNextScriptLine();
    void PlayNextCart();

    THostSimOptions m_options;
    QTcpServer* m_text = nullptr;
    QTcpServer* m_xfr = nullptr;
    QSerialPort* m_serial = nullptr;
    QHash<QTcpSocket*, QString> m_users; // logged-in clients and their names
    QByteArray m_serialBuffer;
    QStringList m_script;
    int m_scriptAt = 0;
    int m_cartAt = 0;
    QTimer m_playTimer;
};
