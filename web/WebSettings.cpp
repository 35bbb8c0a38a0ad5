/*
 * Turns the Zentor.ini entries of the remote maintenance server into a TWebSettings, checks web
 * user names, and backs the command that stores a web password. Load reads each [Web] value
 * through Text and Number: values are trimmed, a value that is not a number falls back to its
 * default, and a number out of range is clamped. Accounts from [WebUsers] are kept only when both
 * the name and the stored hash pass their checks. SetWebPassword writes the hash that Load later
 * reads.
 */
#include "WebSettings.h"

#include "PasswordEntry.h"
#include "Settings.h"
#include "WebPassword.h"
#include "nvScramble.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace WebSettings {
namespace {

void Say(const QString& text)
{
    // Converted to the local 8-bit encoding and flushed at once, so the message shows even when
    // the process exits right after.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString Text(const TIniEditor& ini, const char* key, const QString& def)
{
    return ini.ReadStr(QString::fromLatin1(kSection), QString::fromLatin1(key), def).trimmed();
}

int Number(const TIniEditor& ini, const char* key, int def, int low, int high)
{
    bool ok = false;
    // Reads with an empty default, so a missing key fails toInt and gives def. For example,
    // "Port=abc" gives 8391, "Port=70000" gives 65535 and "MaxFailures=0" gives 1.
    const int value = Text(ini, key, QString()).toInt(&ok);
    return ok ? std::clamp(value, low, high) : def;
}

} // namespace

TWebSettings Load(const TZentorIni& ini)
{
    const TIniEditor& e = ini.Editor();
    TWebSettings s;
    s.Enabled = ini.Bool("General", "AllowRemote");
    // A longer remote name is cut to its first 20 characters.
    s.RemoteName = ini.Text("General", "RemoteName").left(20);
    s.Address = Text(e, "Address", s.Address);
    s.Port = static_cast<quint16>(Number(e, "Port", TWebSettings::kDefaultPort, 1, 65535));
    // Relative names are taken in the home folder, never in the working directory.
    s.CertFile = HomePath(Text(e, "CertFile", QString()));
    s.KeyFile = HomePath(Text(e, "KeyFile", QString()));
    s.PublicNowPlaying = e.ReadBool(QString::fromLatin1(kSection), QStringLiteral("PublicNowPlaying"), false);
    s.MaxFailures = Number(e, "MaxFailures", s.MaxFailures, 1, 100);
    s.LockoutSeconds = Number(e, "LockoutSeconds", s.LockoutSeconds, 1, 86400);
    s.SessionMinutes = Number(e, "SessionMinutes", s.SessionMinutes, 1, 10080);
    // Names are split on commas, trimmed and lower-cased, and empty pieces are dropped, so "
    // Studio ,, " yields only "studio".
    for (const QString& name : Text(e, "HostNames", QString()).split(u',', Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            s.HostNames.append(name.trimmed().toLower());
    }
    QStringList keys;
    e.ReadSection(QString::fromLatin1(kUsersSection), keys);
    for (const QString& user : keys) {
        const QString hash = e.ReadStr(QString::fromLatin1(kUsersSection), user, QString()).trimmed();
        // Only a salted hash logs anyone in; a password in clear is never taken.
        if (ValidUserName(user) && nv::IsPasswordHash(hash))
            s.Users.insert(user, hash);
    }
    return s;
}

bool ValidUserName(const QString& user)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,32}$"));
    return pattern.match(user).hasMatch();
}

int SetWebPassword(const QString& iniFile, const QString& user, std::FILE* in)
{
    // The exit status is 2 for a bad user name, 1 for a password not read or a failed write, and 0
    // for success.
    if (!ValidUserName(user)) {
        Say(QStringLiteral("zentor: a web user name has 1 to 32 letters, digits, '.', '_' or '-'\n"));
        return 2;
    }
    QString password;
    if (!PasswordEntry::ReadPasswordTwice(in, QStringLiteral("Web password for %1: ").arg(user), &password))
        return 1;
    // The INI file is opened only after the password has been read twice, so a failed entry leaves
    // it untouched.
    const TZentorIni ini(iniFile);
    if (!ini.Editor().WriteStr(QString::fromLatin1(kUsersSection), user,
                               WebPassword::Hash(password, kHashIterations))) {
        Say(QStringLiteral("zentor: unable to write %1\n").arg(iniFile));
        return 1;
    }
    Say(QStringLiteral(
            "zentor: the web password of %1 is stored in %2; a running Zentor takes it on SIGHUP\n")
            .arg(user, iniFile));
    return 0;
}

} // namespace WebSettings
