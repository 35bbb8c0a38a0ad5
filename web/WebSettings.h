#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdio>

class TZentorIni;

// How the remote maintenance server is set up, from "Zentor.ini": General.AllowRemote and
// General.RemoteName, the section [Web] and the accounts of [WebUsers] (USER=hash).
struct TWebSettings
{
    static constexpr quint16 kDefaultPort = 8391;

    bool Enabled = false; // General.AllowRemote
    QString RemoteName;   // shown on every page
    QString Address = QStringLiteral("127.0.0.1");
    quint16 Port = kDefaultPort;
    QString CertFile; // both set: the server speaks HTTPS only
    QString KeyFile;
    bool PublicNowPlaying = false; // /api/nowplaying answers without a session
    int MaxFailures = 5;           // wrong passwords before a lock-out
    int LockoutSeconds = 300;
    int SessionMinutes = 60; // a session unused this long ends
    // The DNS names the server is reached by, beside IP addresses, "localhost" and this
    // machine's own name.
    QStringList HostNames;
    QMap<QString, QString> Users; // user name -> salted PBKDF2 hash

    bool Tls() const { return !CertFile.isEmpty() || !KeyFile.isEmpty(); }
    bool operator==(const TWebSettings&) const = default;
};

namespace WebSettings {

inline constexpr char kSection[] = "Web";
inline constexpr char kUsersSection[] = "WebUsers";
inline constexpr int kHashIterations = 100000;

TWebSettings Load(const TZentorIni& ini);

// A user name that can stand as an INI key and in the log: letters, digits, ".", "_" and "-",
// at most 32 characters.
bool ValidUserName(const QString& user);

// zentor --set-web-password USER: asks twice without echo on a terminal (else reads one line),
// stores the salted hash under [WebUsers]. Returns the exit status; says what happened on
// standard error.
int SetWebPassword(const QString& iniFile, const QString& user, std::FILE* in);

} // namespace WebSettings
