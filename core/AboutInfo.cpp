/*
 * Turns one snapshot of settings into the support lines of the About box. AboutInfoStateOf reads
 * the controller, its workers and the INI file into a TAboutInfoState; ZentorAppInfoLines then
 * builds the lines from that state alone, section by section, with helpers for up time, file
 * posting, FTP targets and RDS. The general, standard, user-defined, host and RDS headings are
 * always written; the inventory and music sections only when they are in use.
 */
#include "AboutInfo.h"

#include "LogFacade.h"
#include "Main.h"
#include "RdsEncoders.h"
#include "dmDB.h"
#include "ffTable.h"

#include <QTime>

#include <cmath>

namespace {

QString EnabledText(bool on)
{
    return on ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED");
}

QString YesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Whole days and the clock of the rest. 2.5 gives whole 2, 43200000 ms, "Up time: 2 day(s),
// 12:00:00."; 0.25 gives "Up time: 06:00:00."; a negative value is taken as 0.
QString UpTimeLine(double days)
{
    const double safe = std::max(0.0, days);
    const auto whole = static_cast<qint64>(std::floor(safe));
    // Rounding can reach 86400000, which QTime would wrap to 00:00:00; the cap keeps such a value
    // at 23:59:59.
    const int ms = static_cast<int>(std::llround((safe - std::floor(safe)) * 86400000.0));
    const QString clock = QTime(0, 0).addMSecs(std::min(ms, 86399999)).toString(QStringLiteral("hh:mm:ss"));
    if (safe > 1.0)
        return QStringLiteral("Up time: %1 day(s), %2.").arg(whole).arg(clock);
    // Exactly one day has a zero clock, so it is written as 24:00:00; anything below one day is
    // the clock alone.
    return QStringLiteral("Up time: %1.").arg(safe == 1.0 ? QStringLiteral("24:00:00") : clock);
}

void FilePostingLines(QStringList& lines, bool posting, const QString& path, int delay)
{
    // Disabled gives one line; the path and the delay appear only while posting.
    if (!posting) {
        lines << QStringLiteral("File Posting: DISABLED");
        return;
    }
    lines << QStringLiteral("File Posting: ENABLED") << QStringLiteral("File Name: ") + path
          << QStringLiteral("Delay Posting: %1 seconds.").arg(delay);
}

void FtpLines(QStringList& lines, const QString& heading, const TFtpTarget& ftp)
{
    lines << QStringLiteral("FTP Upload: ENABLED") << heading
          << QStringLiteral("Server URL: ") + ftp.ServerURL
          << QStringLiteral("Server Folder: ") + ftp.ServerFolder
          << QStringLiteral("Server Port: ") + ftp.Port << QStringLiteral("User Name: ") + ftp.UserName
          << QStringLiteral("Passive Mode Transfers: ") + EnabledText(ftp.PassiveMode);
    // A check turned off is what support staff look for first when a secure upload misbehaves.
    const TFtpSecurity& sec = ftp.Security;
    // Neither FTPS nor SFTP gives no protocol line.
    if (sec.IsFtps())
        lines << (sec.VerifyCertificate ? QStringLiteral("Protocol: FTPS, certificate checked")
                                        : QStringLiteral("Protocol: FTPS, certificate NOT checked"));
    else if (sec.IsSftp())
        lines << (sec.VerifyHostKey ? QStringLiteral("Protocol: SFTP, host key checked")
                                    : QStringLiteral("Protocol: SFTP, host key NOT checked"));
}

void RdsLines(QStringList& lines, const TAboutInfoState& s)
{
    // Disabled gives one line and skips the encoder, options and connection.
    if (!s.Posting.RDSEnabled) {
        lines << QStringLiteral("RDS Data Send: DISABLED");
        return;
    }
    lines << QStringLiteral("Encoder: ") + RdsEncoders::ModelName(s.RdsEncoder)
          << QStringLiteral("Data Send: ENABLED");
    switch (s.RdsSendOptions) {
    case 0:
        lines << QStringLiteral("Send Options: Sending Radio Text Only");
        break;
    case 1:
        lines << QStringLiteral("Send Options: Sending Dynamic PS Text Only");
        break;
    case 2:
        lines << QStringLiteral("Send Options: Sending Radio Text and Dynamic PS Text");
        break;
    default:
        break; // nothing is sent for another value, so no option is named
    }
    lines << QStringLiteral("Software Block Mode: ") + YesNo(s.RdsBlockMode);
    // The interval is written only in block mode.
    if (s.RdsBlockMode)
        lines << QStringLiteral("Block Interval: %1 seconds.").arg(s.RdsBlockInterval);
    lines << QStringLiteral("RDS Prepend Station ID Enabled: ") + YesNo(s.Posting.SendExtraText)
          << QStringLiteral("RDS Station ID: ") + s.Posting.ExtraText;
    // No running worker: the connection lines are left out.
    if (!s.RdsWorker)
        return;
    // CommMode 1 is TCP/IP; any other value is shown as serial.
    if (s.RdsCommMode == 1) {
        lines << QStringLiteral("RDS Connection Type: TCP/IP") << QStringLiteral("Server: ") + s.RdsAddress
              << QStringLiteral("Port: %1").arg(s.RdsPort);
    } else {
        lines << QStringLiteral("RDS Connection Type: Serial")
              << QStringLiteral("COM Port: %1").arg(s.RdsComPort)
              << QStringLiteral("Baud Rate: %1").arg(s.RdsBaudRate);
    }
}

} // namespace

// Sections are written in a fixed order; each returns its own lines appended to one list.
QStringList ZentorAppInfoLines(const TAboutInfoState& s)
{
    const TPostingSettings& p = s.Posting;
    QStringList lines;
    lines << UpTimeLine(s.UpTimeDays);

    lines << QStringLiteral("--- General Settings ---");
    if (s.RemoteDb)
        lines << QStringLiteral("Remote Database Maintenance: ENABLED")
              << QStringLiteral("Remote Name: ") + s.RemoteName;
    else
        lines << QStringLiteral("Remote Database Maintenance: DISABLED");
    if (p.AltMessages)
        lines << QStringLiteral("Alternate Messages: ENABLED");

    lines << QStringLiteral("--- Standard Text Posting ---");
    FilePostingLines(lines, p.PostTxtFile, p.Billboard1Path(), p.DelayPost);
    if (p.PostTxtFTP)
        FtpLines(lines, QStringLiteral("--- Standard FTP Upload Information ---"), s.Ftp.Billboard1);
    else
        lines << QStringLiteral("FTP Upload of standard text files: DISABLED");

    lines << QStringLiteral("--- User-Defined Text Posting ---");
    FilePostingLines(lines, p.PostUserDefTxtFile, p.Billboard2Path(), p.UserDefDelayPost);
    if (p.PostUserDefTxtFTP)
        FtpLines(lines, QStringLiteral("--- User-Defined FTP Upload Information ---"), s.Ftp.Billboard2);
    else
        lines << QStringLiteral("FTP Upload of User-Defined text files: DISABLED");

    lines << QStringLiteral("--- Host Communications ---");
    // ConnectType 1 is TCP/IP; every other value is shown as serial with the host COM port.
    if (p.ConnectType == 1)
        lines << QStringLiteral("Host Connection: TCPIP")
              << QStringLiteral("TCPIP Server Address: ") + s.HostAddress
              << QStringLiteral("TCPIP Text Port: ") + s.HostTextPort
              << QStringLiteral("TCPIP Xfr Port: ") + s.HostXfrPort;
    else
        lines << QStringLiteral("Host Connection: Serial") << QStringLiteral("COM Port: %1").arg(s.ComPort);

    lines << QStringLiteral("--- RDS/RBDS Information ---");
    RdsLines(lines, s);

    if (p.UseInvFile) {
        lines << QStringLiteral("--- Inventory Information ---") << QStringLiteral("Use Inventory: ENABLED")
              << (p.InvSrc == 1 ? QStringLiteral("Inventory Source: Remote Host")
                                : QStringLiteral("Inventory Source: Local"))
              << QStringLiteral("Inventory File: ") + p.InventoryPath;
        if (p.AutoRefreshInv)
            lines << QStringLiteral("Auto-refresh Inventory: ENABLED");
    }
    if (p.UseMusic) {
        lines << QStringLiteral("--- Music Database ---") << QStringLiteral("Use Music Database: ENABLED")
              << QStringLiteral("Music Records: %1").arg(s.MusicRecords);
    }
    return lines;
}

TAboutInfoState AboutInfoStateOf(TMainController& controller)
{
    const TZentorIni ini(controller.IniFileName());
    TAboutInfoState s;
    // Clamped so a negative up time reads as zero.
    s.UpTimeDays = std::max(0.0, AppLogUpTime());
    // Remote maintenance is the web interface, which runs while General.AllowRemote is on.
    s.RemoteDb = ini.Bool("General", "AllowRemote");
    s.RemoteName = ini.Text("General", "RemoteName");
    s.Posting = controller.PostingSettings();
    s.Ftp = controller.FtpSettings();
    s.ComPort = ini.Int("Serial", "PortNo");
    s.HostAddress = ini.Text("TCPIP", "IPAddress");
    s.HostTextPort = ini.Text("TCPIP", "ListenPort");
    s.HostXfrPort = ini.Text("TCPIP", "XfrPort");
    s.RdsEncoder = ini.Int("RDS", "Encoder");
    s.RdsSendOptions = ini.Int("RDS", "SendOptions");
    s.RdsBlockMode = ini.Bool("RDS", "SoftwareBlockMode");
    s.RdsBlockInterval = ini.Int("RDS", "BlockModeInterval");
    // The worker was set up with these values by the communications set-up.
    s.RdsWorker = controller.RdsWorker() != nullptr;
    s.RdsCommMode = ini.Int("RDS", "CommMode");
    s.RdsComPort = ini.Int("RDS", "RDSPort");
    s.RdsBaudRate = ini.Digits("RDS", "BaudRate");
    s.RdsAddress = ini.Text("RDS", "RDS_IP_Addr");
    s.RdsPort = ini.Int("RDS", "RDS_IP_Port");
    // The count stays 0 unless the data module, its music table and an open table all exist.
    if (TdmData* data = controller.DataModule(); data && data->ffMusic && data->ffMusic->Active())
        s.MusicRecords = data->ffMusic->RecordCount();
    return s;
}
