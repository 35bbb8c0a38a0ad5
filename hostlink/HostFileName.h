#pragma once

#include <QString>

// The host names files the Windows way ("LOGS\0305.LOG", "C:\DCS\CMINVZZ.DAT"). A received
// file is stored under the last component of that name only, in the transfer folder: a name
// that climbs out of it ("..\..\x") or names a place of its own ("/etc/x", "C:\x") is refused,
// since a faulty or hostile host must not be able to write anywhere else.

// The last component of a host name, split at "\" as well as "/".
QString HostFileBaseName(const QString& hostName);

// The local file name for a host-sent name; false, with the reason, when the name is empty,
// absolute, or holds a ".." component.
bool HostFileLocalName(const QString& hostName, QString* localName, QString* why);
