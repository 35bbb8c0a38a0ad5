#pragma once

#include <QString>

#include <cstdio>

// The FTP password of one section set from the command line, for stations without a display.
namespace PasswordEntry {

// One line from the stream without its line end; false at its end. With echoOff on a
// terminal, what is typed is not shown.
bool ReadSecret(std::FILE* in, bool echoOff, QString* line);

// A password from the operator: on a terminal asked twice without echo (the prompt on
// standard error) and refused when the two differ, else one line read; an empty one is refused.
// False, with the reason said on standard error, when there is none to store.
bool ReadPasswordTwice(std::FILE* in, const QString& prompt, QString* password);

// Asks on a terminal twice (the prompts on standard error), else reads one line. Stores the
// password in the section of the settings file as the FTP settings dialog does. Returns the
// exit status and says what happened on standard error.
int SetFtpPassword(const QString& iniFile, const QString& section, std::FILE* in);

} // namespace PasswordEntry
