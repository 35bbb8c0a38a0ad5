/*
 * Turns zentor's argument list into a TZentorArgs and supplies the help text. ParseZentorArgs
 * walks the arguments once, taking the value that follows an option that needs one, and stops at
 * the first wrong argument with Error set; fields set before that point stay set. HasDebugSwitch
 * is a lighter check for "/DEBUG" alone.
 */
#include "CommandLine.h"

bool HasDebugSwitch(const QStringList& arguments)
{
    // Only "/DEBUG" in any case counts here; "--debug" is not looked for.
    for (const QString& a : arguments) {
        if (a.compare(QStringLiteral("/DEBUG"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TZentorArgs ParseZentorArgs(const QStringList& arguments)
{
    TZentorArgs args;
    // Options that take a value advance i inside the loop, so the loop's own ++i then steps past
    // that value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.compare(QStringLiteral("/DEBUG"), Qt::CaseInsensitive) == 0 || a == QStringLiteral("--debug")) {
            args.Debug = true;
        } else if (a == QStringLiteral("--headless")) {
            args.Headless = true;
        } else if (a == QStringLiteral("--version") || a == QStringLiteral("-v")) {
            args.ShowVersion = true;
        } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            args.ShowHelp = true;
        } else if (a == QStringLiteral("--set-ftp-password")) {
            // A missing section reads as an empty string, which matches neither name and ends in
            // the error. The section is stored in its canonical case: "ftpuserdef" becomes
            // "FTPUserDef".
            const QString section = i + 1 < arguments.size() ? arguments[++i] : QString();
            if (section.compare(QStringLiteral("FTP"), Qt::CaseInsensitive) == 0)
                args.SetFtpPasswordSection = QStringLiteral("FTP");
            else if (section.compare(QStringLiteral("FTPUserDef"), Qt::CaseInsensitive) == 0)
                args.SetFtpPasswordSection = QStringLiteral("FTPUserDef");
            else {
                args.Error = QStringLiteral("--set-ftp-password needs the section FTP or FTPUserDef");
                return args;
            }
        } else if (a == QStringLiteral("--set-web-password")) {
            // A following argument that is empty or starts with '-' is not taken as a user name,
            // so "--set-web-password --debug" is an error rather than a user called "--debug".
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() ||
                arguments[i + 1].startsWith(u'-')) {
                args.Error = QStringLiteral("--set-web-password needs a user name");
                return args;
            }
            args.SetWebPasswordUser = arguments[++i];
        } else if (a == QStringLiteral("--set-output-password")) {
            bool ok = false;
            // ok stays false when the number is missing or is not an integer. Example:
            // "--set-output-password 3" sets the section "Output3", while "0", "33" and "x" are
            // rejected.
            const int n = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (!ok || n < 1 || n > kMaxOutputSections) {
                args.Error = QStringLiteral("--set-output-password needs an output number from 1 to %1")
                                 .arg(kMaxOutputSections);
                return args;
            }
            // The outputs keep their passwords in the form and key the FTP sections use.
            args.SetFtpPasswordSection = QStringLiteral("Output%1").arg(n);
        } else if (a == QStringLiteral("--home")) {
            // Unlike --set-web-password, a following argument that starts with '-' is taken as the
            // folder.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                args.Error = QStringLiteral("--home needs a folder");
                return args;
            }
            args.Home = arguments[++i];
        } else if (a.startsWith(QStringLiteral("--home="))) {
            // Seven is the length of "--home=", so "--home=/srv/zentor" gives "/srv/zentor".
            args.Home = a.mid(7);
            if (args.Home.isEmpty()) {
                args.Error = QStringLiteral("--home needs a folder");
                return args;
            }
        } else {
            // Any argument not matched above, positional ones included, ends the parse.
            args.Error = QStringLiteral("unknown argument: %1").arg(a);
            return args;
        }
    }
    return args;
}

QString ZentorUsage()
{
    return QStringLiteral(
        "Usage: zentor [options]\n"
        "\n"
        "Zentor publishes what the station is playing: billboard files, FTP uploads,\n"
        "RDS text and the daily as-run log.\n"
        "\n"
        "Options:\n"
        "  --home DIR      folder for Zentor.ini, the logs, as-run files and the Data folder\n"
        "                  (default: $ZENTOR_HOME, else the program's folder when writable,\n"
        "                  else $XDG_DATA_HOME/Zentor)\n"
        "  --headless      run without windows; dialogs take their default answers and are\n"
        "                  written to the application log; SIGTERM or SIGINT closes Zentor\n"
        "                  (with or without windows, SIGHUP applies Zentor.ini again)\n"
        "  /DEBUG, --debug detailed event logging\n"
        "  --set-ftp-password SECTION\n"
        "                  store the FTP password of section FTP (Billboard 1) or FTPUserDef\n"
        "                  (Billboard 2) in Zentor.ini and exit; asks twice without echo on\n"
        "                  a terminal, else reads one line from standard input (for scripts).\n"
        "                  A running Zentor takes it on SIGHUP\n"
        "  --set-web-password USER\n"
        "                  store the remote maintenance (web) password of USER in Zentor.ini\n"
        "                  as a salted hash and exit; asked for like the FTP password\n"
        "  --set-output-password N\n"
        "                  the same for the Icecast or Shoutcast output of section [OutputN]\n"
        "  --version       print the version and exit\n"
        "  --help          print this help and exit\n");
}
