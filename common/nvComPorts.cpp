/*
 * Reads key COMn of section [ComPorts] through an INI editor that takes the file name as a full
 * path; a missing or empty value falls back to a serial device one number lower, so COM1 gives
 * /dev/ttyS0.
 */
#include "nvComPorts.h"

#include "nvIniFiles.h"

namespace nv {

QString ComPortDeviceName(int comNumber, const QString& iniFileName)
{
    const TIniEditor ini(iniFileName, TFileLocation::PathInFileName);
    const QString mapped = ini.ReadStr(QStringLiteral("ComPorts"), QStringLiteral("COM%1").arg(comNumber), QString());
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

} // namespace nv
