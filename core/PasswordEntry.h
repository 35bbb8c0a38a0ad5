#pragma once

#include <QString>

#include <cstdio>

// The FTP password of one section set from the command line, for stations without a display.
namespace PasswordEntry {

// One line from the stream without its line end; false at its end. With echoOff on a
// terminal, what is typed is not shown.
bool ReadSecret(std::FILE* in, bool echoOff, QString* line);

// Asks on a terminal twice (the prompts on standard error), else reads one line. Stores the
// password in the section of the settings file as the FTP settings dialog does. Returns the
// exit status and says what happened on standard error.
int SetFtpPassword(const QString& iniFile, const QString& section, std::FILE* in);

} // namespace PasswordEntry
