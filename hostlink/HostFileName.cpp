/*
 * Turns a file name sent by the host into a bare name for the transfer folder, splitting at both
 * "\" and "/". Absolute names, any ".." component and names with no file part are refused, with
 * the reason.
 */
#include "HostFileName.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression& Separators()
{
    static const QRegularExpression re(QStringLiteral("[\\\\/]"));
    return re;
}

bool IsAbsolute(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    // A drive letter, with or without a separator after it ("C:x" is relative to the drive's
    // current folder on the host, still not a name inside our folder).
    return name.size() >= 2 && name[1] == u':' && name[0].isLetter();
}

} // namespace

QString HostFileBaseName(const QString& hostName)
{
    const QStringList parts = hostName.split(Separators());
    // With empty parts kept, split always returns at least one part, so the empty branch is not
    // reached. A trailing separator makes the last part empty, as "LOGS\" gives "".
    return parts.isEmpty() ? QString() : parts.back();
}

bool HostFileLocalName(const QString& hostName, QString* localName, QString* why)
{
    const auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        if (localName)
            localName->clear();
        return false;
    };
    if (IsAbsolute(hostName))
        return refuse(QStringLiteral("Refused host file name \"%1\": it is an absolute path.").arg(hostName));
    for (const QString& part : hostName.split(Separators())) {
        // Trimmed, so " .. " is caught as well. "a\..\b" is refused too, although it would end
        // inside the folder.
        if (part.trimmed() == QStringLiteral(".."))
            return refuse(QStringLiteral("Refused host file name \"%1\": it leaves the transfer folder.")
                              .arg(hostName));
    }
    const QString base = HostFileBaseName(hostName);
    // "LOGS\" leaves an empty base and "x\." leaves "."; both reach this point only after the
    // climb check has passed.
    if (base.trimmed().isEmpty() || base == QStringLiteral("."))
        return refuse(QStringLiteral("Refused host file name \"%1\": it names no file.").arg(hostName));
    if (localName)
        *localName = base;
    return true;
}
