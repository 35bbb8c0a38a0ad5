#pragma once

#include <QString>
#include <QStringList>

// The command line of zentor:
//   /DEBUG (any case) or --debug   detailed event logging
//   --home DIR                     the home folder
//   --headless                     run without windows
//   --set-ftp-password SECTION     store the password of section FTP or FTPUserDef and exit
//   --set-web-password USER        store the remote maintenance password of USER and exit
//   --version, --help
struct TZentorArgs
{
    QString SetFtpPasswordSection; // "FTP" or "FTPUserDef" when asked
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
