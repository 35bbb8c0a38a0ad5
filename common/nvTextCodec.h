#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Files and wire data of both programs are single-byte Windows-1252 text, so a fixed-column
// line is as wide in bytes as in characters. A character the code page cannot hold becomes "?".
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// control of the same number and encode back to that byte, so any byte string round-trips.
namespace nv {

QByteArray ToWin1252(QStringView text);
QString FromWin1252(const QByteArray& bytes);
QString FromWin1252(const char* data, qsizetype size);

// True when every character of the text has a byte in Windows-1252.
bool IsWin1252(QStringView text);

} // namespace nv
