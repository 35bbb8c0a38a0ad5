#pragma once

#include <QString>
#include <QStringList>

// The command line of zentor:
//   /DEBUG (any case) or --debug   detailed event logging
//   --home DIR                     the home folder
//   --headless                     run without windows
//   --set-ftp-password SECTION     store the password of section FTP or FTPUserDef and exit
//   --set-web-password USER        store the remote maintenance password of USER and exit
//   --set-output-password N        store the password of section OutputN and exit
//   --version, --help
// The highest N of an [OutputN] section.
inline constexpr int kMaxOutputSections = 32;

struct TZentorArgs
{
    // The section whose password is to be stored: "FTP", "FTPUserDef" or "OutputN".
    QString SetFtpPasswordSection;
    QString SetWebPasswordUser;
    bool Debug = false;
    bool Headless = false;
    bool ShowVersion = false;
    bool ShowHelp = false;
    QString Home;
    QString Error; // not empty when the command line is wrong
};

// arguments without the program name.
TZentorArgs ParseZentorArgs(const QStringList& arguments);
// True when any argument is "/DEBUG" without regard to case.
bool HasDebugSwitch(const QStringList& arguments);
QString ZentorUsage();
