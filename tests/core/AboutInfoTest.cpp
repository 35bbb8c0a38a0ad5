/*
 * Checks the list of report lines that ZentorAppInfoLines builds from a TAboutInfoState. Serial
 * builds a setup with host communication over a COM port and every feature off, and Tcp builds one
 * over TCP with every feature on. Each test either compares the whole list or slices it from a
 * section heading with indexOf and mid. The expectations show how up time is formatted, that each
 * section keeps its heading, that feature detail lines appear only when the feature is on, that
 * RDS connection lines depend on the worker, and that secure uploads add a protocol line which
 * never shows a passphrase.
 */
#include "AboutInfo.h"

#include <gtest/gtest.h>

namespace {

// Converts UTF-8 literals into a QStringList so they can be compared directly with the builder's
// output.
QStringList L(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list;
}

TAboutInfoState Serial()
{
    TAboutInfoState s;
    // UpTimeDays is a fraction of a day. Here 3 h 4 min 5 s is 11045 s out of 86400, which prints
    // as "03:04:05." with no day part because it is under one day.
    s.UpTimeDays = (3 * 3600 + 4 * 60 + 5) / 86400.0;
    // ConnectType 0 gives the serial "Host Connection" line, followed by ComPort as "COM Port: 2".
    s.Posting.ConnectType = 0;
    s.Posting.PostTxtFile = false;
    s.ComPort = 2;
    return s;
}

// Everything on: TCP host, both postings with FTP, RDS over TCP with its worker, remote
// inventory, music.
TAboutInfoState Tcp()
{
    TAboutInfoState s;
    // Two days plus 3723 s prints as "2 day(s), 01:02:03.".
    s.UpTimeDays = 2 + (1 * 3600 + 2 * 60 + 3) / 86400.0;
    s.RemoteDb = true;
    s.RemoteName = QStringLiteral("Studio");
    TPostingSettings& p = s.Posting;
    p.ConnectType = 1;
    p.AltMessages = true;
    p.PostTxtFile = true;
    // The directory and the default file name are joined with a slash into one File Name line,
    // while the user-defined file is shown exactly as given.
    p.TextDir = QStringLiteral("/srv/bb");
    p.DefTxtFile = QStringLiteral("Post.txt");
    p.DelayPost = 5;
    p.PostTxtFTP = true;
    p.PostUserDefTxtFile = true;
    p.UserDefTxtFile = QStringLiteral("/srv/bb/User.txt");
    // A zero delay is still printed as "0 seconds." because the feature is enabled.
    p.UserDefDelayPost = 0;
    p.PostUserDefTxtFTP = true;
    p.RDSEnabled = true;
    // SendExtraText drives the "Prepend Station ID" line, and ExtraText is shown as the station ID
    // even when prepending is off, as the RDS test expects.
    p.SendExtraText = true;
    p.ExtraText = QStringLiteral("KZEN");
    p.UseInvFile = true;
    // InvSrc 1 shows as Remote Host and 0 shows as Local.
    p.InvSrc = 1;
    p.InventoryPath = QStringLiteral("/srv/xfr/CMINVZZ.DAT");
    p.AutoRefreshInv = true;
    p.UseMusic = true;
    // According to the expected lines, the braces give the host, port, folder, passive flag and
    // user name in that order. The sixth value never appears in the report, and the empty last
    // value leaves security at its defaults.
    s.Ftp.Billboard1 = {QStringLiteral("ftp.example.org"),
                        QStringLiteral("21"),
                        QStringLiteral("/now"),
                        true,
                        QStringLiteral("web"),
                        QStringLiteral("secret"),
                        {}};
    s.Ftp.Billboard2 = {QStringLiteral("ftp2.example.org"),
                        QStringLiteral("2121"),
                        QStringLiteral("/ud"),
                        false,
                        QStringLiteral("web2"),
                        QStringLiteral("secret2"),
                        {}};
    s.HostAddress = QStringLiteral("10.0.0.5");
    s.HostTextPort = QStringLiteral("5390");
    s.HostXfrPort = QStringLiteral("6000");
    // The encoder index chooses the name on the Encoder line; index 0 gives a different name in
    // the RDS test.
    s.RdsEncoder = 7;
    // Send options 2, 1 and 0 map to the three Send Options texts that the tests expect.
    s.RdsSendOptions = 2;
    s.RdsBlockMode = true;
    s.RdsBlockInterval = 4;
    // Connection lines appear only while RdsWorker is true. RdsCommMode 1 gives TCP/IP with server
    // and port, and 0 gives serial with COM port and baud rate.
    s.RdsWorker = true;
    s.RdsCommMode = 1;
    s.RdsAddress = QStringLiteral("127.0.0.1");
    s.RdsPort = 10001;
    s.MusicRecords = 1234;
    return s;
}

TEST(AboutInfoTest, SerialConfigurationWithEverythingOff)
{
    // With everything off, each section keeps its heading but shows only its DISABLED lines. There
    // are no FTP detail sections, no Alternate Messages line, and RDS has a single line.
    EXPECT_EQ(ZentorAppInfoLines(Serial()),
              L({"Up time: 03:04:05.", "--- General Settings ---", "Remote Database Maintenance: DISABLED",
                 "--- Standard Text Posting ---", "File Posting: DISABLED",
                 "FTP Upload of standard text files: DISABLED", "--- User-Defined Text Posting ---",
                 "File Posting: DISABLED", "FTP Upload of User-Defined text files: DISABLED",
                 "--- Host Communications ---", "Host Connection: Serial", "COM Port: 2",
                 "--- RDS/RBDS Information ---", "RDS Data Send: DISABLED"}));
}

TEST(AboutInfoTest, TcpConfigurationWithEverythingOn)
{
    EXPECT_EQ(ZentorAppInfoLines(Tcp()), L({"Up time: 2 day(s), 01:02:03.",
                                            "--- General Settings ---",
                                            "Remote Database Maintenance: ENABLED",
                                            "Remote Name: Studio",
                                            "Alternate Messages: ENABLED",
                                            "--- Standard Text Posting ---",
                                            "File Posting: ENABLED",
                                            "File Name: /srv/bb/Post.txt",
                                            "Delay Posting: 5 seconds.",
                                            "FTP Upload: ENABLED",
                                            "--- Standard FTP Upload Information ---",
                                            "Server URL: ftp.example.org",
                                            "Server Folder: /now",
                                            "Server Port: 21",
                                            "User Name: web",
                                            "Passive Mode Transfers: ENABLED",
                                            "--- User-Defined Text Posting ---",
                                            "File Posting: ENABLED",
                                            "File Name: /srv/bb/User.txt",
                                            "Delay Posting: 0 seconds.",
                                            "FTP Upload: ENABLED",
                                            "--- User-Defined FTP Upload Information ---",
                                            "Server URL: ftp2.example.org",
                                            "Server Folder: /ud",
                                            "Server Port: 2121",
                                            "User Name: web2",
                                            "Passive Mode Transfers: DISABLED",
                                            "--- Host Communications ---",
                                            "Host Connection: TCPIP",
                                            "TCPIP Server Address: 10.0.0.5",
                                            "TCPIP Text Port: 5390",
                                            "TCPIP Xfr Port: 6000",
                                            "--- RDS/RBDS Information ---",
                                            "Encoder: Inovonics 730",
                                            "Data Send: ENABLED",
                                            "Send Options: Sending Radio Text and Dynamic PS Text",
                                            "Software Block Mode: Yes",
                                            "Block Interval: 4 seconds.",
                                            "RDS Prepend Station ID Enabled: Yes",
                                            "RDS Station ID: KZEN",
                                            "RDS Connection Type: TCP/IP",
                                            "Server: 127.0.0.1",
                                            "Port: 10001",
                                            "--- Inventory Information ---",
                                            "Use Inventory: ENABLED",
                                            "Inventory Source: Remote Host",
                                            "Inventory File: /srv/xfr/CMINVZZ.DAT",
                                            "Auto-refresh Inventory: ENABLED",
                                            "--- Music Database ---",
                                            "Use Music Database: ENABLED",
                                            "Music Records: 1234"}));
}

// The RDS part on its own: options, block mode, the serial connection, and no connection lines
// while the worker is not running.
TEST(AboutInfoTest, RdsLinesFollowTheOptionsAndTheWorker)
{
    TAboutInfoState s = Serial();
    s.Posting.RDSEnabled = true;
    s.RdsEncoder = 0;
    s.RdsSendOptions = 1;
    s.RdsWorker = true;
    s.RdsCommMode = 0;
    s.RdsComPort = 3;
    s.RdsBaudRate = 19200;
    s.Posting.ExtraText = QStringLiteral("ID");
    QStringList lines = ZentorAppInfoLines(s);
    // mid from one past the heading keeps every line after it, because RDS is the last section
    // while inventory is off.
    const QStringList rds = lines.mid(lines.indexOf(QStringLiteral("--- RDS/RBDS Information ---")) + 1);
    EXPECT_EQ(rds,
              L({"Encoder: Inovonics 711", "Data Send: ENABLED", "Send Options: Sending Dynamic PS Text Only",
                 "Software Block Mode: No", "RDS Prepend Station ID Enabled: No", "RDS Station ID: ID",
                 "RDS Connection Type: Serial", "COM Port: 3", "Baud Rate: 19200"}));
    // Stopping the worker removes the connection lines, and option 0 switches to the
    // radio-text-only wording.
    s.RdsWorker = false;
    s.RdsSendOptions = 0;
    lines = ZentorAppInfoLines(s);
    EXPECT_TRUE(lines.contains(QStringLiteral("Send Options: Sending Radio Text Only")));
    // filter returns every line containing the text, so a size of zero means there is no
    // connection line at all.
    EXPECT_FALSE(lines.filter(QStringLiteral("RDS Connection Type")).size());

    // A local inventory without auto-refresh.
    s.Posting.UseInvFile = true;
    s.Posting.InvSrc = 0;
    s.Posting.InventoryPath = QStringLiteral("/inv/CMINVZZ.DAT");
    lines = ZentorAppInfoLines(s);
    // With auto-refresh off, its line is left out rather than printed as DISABLED.
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("--- Inventory Information ---"))),
              L({"--- Inventory Information ---", "Use Inventory: ENABLED", "Inventory Source: Local",
                 "Inventory File: /inv/CMINVZZ.DAT"}));
}

TEST(AboutInfoTest, SecureUploadsShowTheirProtocolAndWhetherTheServerIsChecked)
{
    TAboutInfoState s = Tcp();
    s.Ftp.Billboard1.Security.Protocol = TFtpSecurity::protoFtps;
    // FTPS with verification turned off reads "certificate NOT checked", while SFTP left at its
    // defaults reads "host key checked".
    s.Ftp.Billboard1.Security.VerifyCertificate = false;
    s.Ftp.Billboard2.Security.Protocol = TFtpSecurity::protoSftp;
    // The passphrase is set only so the last check can confirm that it never appears in any line.
    s.Ftp.Billboard2.Security.KeyPassphrase = QStringLiteral("about-pp-5");
    const QStringList lines = ZentorAppInfoLines(s);
    // The protocol line must sit exactly six lines below the heading. The heading is at at, the
    // URL, folder, port, user and passive lines fill at+1 to at+5, and the protocol line comes at
    // at+6.
    const auto after = [&](const QString& heading, const QString& line) {
        const qsizetype at = lines.indexOf(heading);
        return at >= 0 && lines.indexOf(line, at) == at + 6;
    };
    EXPECT_TRUE(after(QStringLiteral("--- Standard FTP Upload Information ---"),
                      QStringLiteral("Protocol: FTPS, certificate NOT checked")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(after(QStringLiteral("--- User-Defined FTP Upload Information ---"),
                      QStringLiteral("Protocol: SFTP, host key checked")));
    EXPECT_TRUE(lines.filter(QStringLiteral("about-pp-5")).isEmpty());
}

} // namespace
