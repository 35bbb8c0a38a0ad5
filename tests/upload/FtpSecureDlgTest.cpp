// The FTP settings dialog with FTPS and SFTP: its entries, and its test connection against
// pyftpdlib with TLS and OpenSSH's sshd on loopback.

#include "FtpServer.h"
#include "SshServer.h"
#include "TestHome.h"
#include "nvOperator.h"
#include "nv_icsFTP_Dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Handed to the SSH server when it starts and used as the key passphrase in the entries. The tests
// check that it never appears in shown lines or in the status file.
const QString kPassphrase = QStringLiteral("Dlg-pp-8");

class FtpSecureDlgTest : public TTempHomeTest
{
protected:
    // Sets both password fields from one value and always asks for passive mode. protocol takes
    // one of the TFtpSecurity protocol constants.
    FtpDlg::TEntries Entries(int port, const QString& user, const QString& password, int protocol) const
    {
        FtpDlg::TEntries e;
        e.ServerURL = QStringLiteral("127.0.0.1");
        e.Port = QString::number(port);
        e.UserName = user;
        e.PassiveMode = true;
        e.Pwd1 = e.Pwd2 = password;
        e.Security.Protocol = protocol;
        return e;
    }

    // Runs the dialog's test client through login, status, folder and log-out; the lines it
    // showed, and the first warning.
    QString TryOut(const FtpDlg::TEntries& e, const QString& folder, QStringList* shown)
    {
        // Every line the client reports is appended to the caller's list. That list is what the
        // checks for status lines and leaked secrets search.
        TFtpTestClient client([shown](const QString& line) { shown->append(line); });
        // A 5 second timeout bounds each refused connection.
        client.SetTimeoutSec(5);
        client.ApplyToClient(e);
        // A failed login returns its warning at once, so Status, the folder test and log-out run
        // only after a login succeeds.
        QString warning = client.TestLogin();
        if (!warning.isEmpty())
            return warning;
        client.Status();
        // The folder goes into a copy of the entries that is applied again, so the caller's
        // entries stay unchanged.
        FtpDlg::TEntries withFolder = e;
        withFolder.ServerFolder = folder;
        client.ApplyToClient(withFolder);
        warning = client.TestFolder();
        client.LogOut();
        return warning;
    }
};

TEST_F(FtpSecureDlgTest, TestConnectionWorksWithEachProtocolAndSaysWhyItIsRefused)
{
    TFtpServer ftps;
    ASSERT_TRUE(ftps.UseTls());
    ASSERT_TRUE(ftps.Start());
    ASSERT_TRUE(QDir(ftps.Root()).mkdir(QStringLiteral("billboard")));
    TSshServer ssh;
    ASSERT_TRUE(ssh.Start(kPassphrase)) << ssh.Output().toStdString();
    ASSERT_TRUE(QDir(ssh.Root()).mkdir(QStringLiteral("billboard")));
    // The known_hosts file is written into the home folder, where the bare file name used in the
    // entries is looked up.
    WriteFile(QStringLiteral("known_hosts"), ssh.KnownHostsLine().toLatin1());

    // Trusted FTPS names the server's own certificate as the CA. The untrusted entries are the
    // same with the CA file cleared.
    FtpDlg::TEntries trusted = Entries(ftps.Port(), ftps.User(), ftps.Password(), TFtpSecurity::protoFtps);
    trusted.Security.CAFile = ftps.CertificateFile();
    FtpDlg::TEntries untrusted = trusted;
    untrusted.Security.CAFile.clear();
    // SFTP logs in with the key and an empty password. unknownHost differs only in pointing at an
    // empty known_hosts file.
    FtpDlg::TEntries sftp = Entries(ssh.Port(), ssh.User(), QString(), TFtpSecurity::protoSftp);
    sftp.Security.KeyFile = ssh.UserKeyFile();
    sftp.Security.KeyPassphrase = kPassphrase;
    sftp.Security.KnownHostsFile = QStringLiteral("known_hosts");
    FtpDlg::TEntries unknownHost = sftp;
    unknownHost.Security.KnownHostsFile = QStringLiteral("empty_known_hosts");
    WriteFile(QStringLiteral("empty_known_hosts"), QByteArray());

    struct TCase
    {
        const char* Name;
        FtpDlg::TEntries Entries;
        QString Warning;    // the start of it; empty: none
        QString StatusLine; // a line Status shows
    };
    // Cases with an empty Warning must succeed and show StatusLine. The other cases need only a
    // warning that starts with Warning. For SFTP the expected line is a '< 257' reply quoting a
    // path inside the server root.
    const TCase cases[] = {
        {"FTPS, certificate checked", trusted, {}, QStringLiteral("< 211")},
        {"FTPS, untrusted certificate",
         untrusted,
         QStringLiteral("Host connection failed.\r\nTLS: the certificate of 127.0.0.1 is not trusted"),
         {}},
        {"SFTP, key login", sftp, {}, QStringLiteral("< 257 \"%1/").arg(ssh.Root())},
        {"SFTP, unknown host",
         unknownHost,
         QStringLiteral("Host connection failed.\r\nSSH: the host key of [127.0.0.1]:%1 (%2) is not known")
             .arg(ssh.Port())
             .arg(ssh.HostKeyFingerprint()),
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList shown;
        const QString warning = TryOut(c.Entries, QStringLiteral("billboard"), &shown);
        if (c.Warning.isEmpty()) {
            EXPECT_EQ(warning, QString()) << shown.join(u'\n').toStdString();
            // filter keeps the lines that contain StatusLine, so an empty result means the line
            // was never shown.
            EXPECT_FALSE(shown.filter(c.StatusLine).isEmpty()) << shown.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(warning.startsWith(c.Warning)) << warning.toStdString();
        }
        // Both the FTPS password and the key passphrase are searched for in every case, even one
        // that uses neither.
        for (const QString& secret : {ftps.Password(), kPassphrase})
            EXPECT_TRUE(shown.filter(secret).isEmpty()) << secret.toStdString();
    }
    // A folder that is not there fails the folder test over SFTP too.
    QStringList shown;
    // Kept outside the table because it needs another folder. It reuses the SFTP entries that log
    // in successfully.
    EXPECT_TRUE(TryOut(sftp, QStringLiteral("no-such-folder"), &shown)
                    .startsWith(QStringLiteral("Unable to change folders.")));
}

TEST_F(FtpSecureDlgTest, EntriesOfEachProtocolAreChecked)
{
    struct TCase
    {
        const char* Name;
        int Protocol;
        const char* KeyFile;
        const char* Password;
        const char* Fingerprint;
        QString Warning;
    };
    const QString noPassword =
        QStringLiteral("You must enter a password and both password fields must match.");
    const QString badFingerprint = QStringLiteral(
        "The host key fingerprint must be a SHA256 fingerprint as ssh-keygen -l shows it (SHA256:...).");
    // SFTP key login needs no password, but SFTP password login and FTPS do. A fingerprint must be
    // 'SHA256:' followed by the full-length value, so an MD5 fingerprint and a shortened one both
    // fail.
    const TCase cases[] = {
        {"SFTP key login needs no password", TFtpSecurity::protoSftp, "id_ed25519", "", "", {}},
        {"SFTP password login needs one", TFtpSecurity::protoSftp, "", "", "", noPassword},
        {"FTPS needs a password", TFtpSecurity::protoFtps, "id_ed25519", "", "", noPassword},
        {"SHA256 fingerprint as ssh-keygen shows it",
         TFtpSecurity::protoSftp,
         "k",
         "",
         "SHA256:DpXDvw34rbY4BT3QuYQeCbSCBg94W47kDYPeL7eo8hM",
         {}},
        {"MD5 fingerprint", TFtpSecurity::protoSftp, "k", "",
         "MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48", badFingerprint},
        {"fingerprint cut short", TFtpSecurity::protoSftp, "k", "", "SHA256:DpXDvw34rbY4BT3Qu",
         badFingerprint},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Port 22 and user 'u' stay fixed. Only the protocol, key file, password and fingerprint
        // vary.
        FtpDlg::TEntries e = Entries(22, QStringLiteral("u"), QString::fromLatin1(c.Password), c.Protocol);
        e.Security.KeyFile = QString::fromLatin1(c.KeyFile);
        e.Security.HostKeyFingerprint = QString::fromLatin1(c.Fingerprint);
        FtpDlg::TField focus = FtpDlg::TField::None;
        EXPECT_EQ(FtpDlg::ValidateSettings(e, &focus), c.Warning);
    }
}

TEST_F(FtpSecureDlgTest, ProtocolChoiceShowsItsEntriesMovesTheDefaultPortAndRoundTrips)
{
    THeadlessOperator op;
    TfrmFtpDlg_ics dlg(true, op);
    dlg.show();
    auto* protocol = dlg.findChild<QComboBox*>(QStringLiteral("CmbProtocol"));
    auto* port = dlg.findChild<QLineEdit*>(QStringLiteral("EditPort"));
    auto* keyFile = dlg.findChild<QLineEdit*>(QStringLiteral("EditKeyFile"));
    auto* caFile = dlg.findChild<QLineEdit*>(QStringLiteral("EditCAFile"));
    auto* passive = dlg.findChild<QCheckBox*>(QStringLiteral("ChkBoxPassiveMode"));
    ASSERT_TRUE(protocol && port && keyFile && caFile && passive);
    // Before any protocol change, both the key entries and the CA entries are hidden.
    EXPECT_FALSE(keyFile->isVisible());
    EXPECT_FALSE(caFile->isVisible());

    // The TFtpSecurity protocol constants are used directly as combo box indices.
    protocol->setCurrentIndex(TFtpSecurity::protoSftp);
    // Switching to SFTP sets the default port 22, shows the key entries and hides passive mode.
    EXPECT_EQ(port->text(), QStringLiteral("22"));
    EXPECT_TRUE(keyFile->isVisible());
    EXPECT_FALSE(passive->isVisible());
    protocol->setCurrentIndex(TFtpSecurity::protoFtps);
    EXPECT_EQ(port->text(), QStringLiteral("21"));
    // FTPS swaps the shown entries: the CA file becomes visible and the key file is hidden.
    EXPECT_TRUE(caFile->isVisible());
    EXPECT_FALSE(keyFile->isVisible());
    EXPECT_TRUE(passive->isChecked()); // over TLS only passive transfers work
    EXPECT_FALSE(passive->isEnabled());
    // A port of the station's own is left alone.
    port->setText(QStringLiteral("2121"));
    protocol->setCurrentIndex(TFtpSecurity::protoSftp);
    // 2121 is not either protocol's default, so it survives the switch.
    EXPECT_EQ(port->text(), QStringLiteral("2121"));

    FtpDlg::TEntries e =
        Entries(2222, QStringLiteral("station"), QStringLiteral("pw"), TFtpSecurity::protoSftp);
    e.Port = QStringLiteral("21"); // stored as it is, even where it is the other protocol's default
    e.Security.KeyFile = QStringLiteral("keys/id_ed25519");
    e.Security.KeyPassphrase = kPassphrase;
    e.Security.VerifyHostKey = false;
    e.Security.KnownHostsFile = QStringLiteral("kh");
    e.Security.HostKeyFingerprint = QStringLiteral("SHA256:x");
    e.Security.VerifyCertificate = false;
    e.Security.CAFile = QStringLiteral("ca.pem");
    dlg.SetEntries(e);
    // SetEntries loads the port as given. The default-port switching of the combo box does not
    // apply here.
    EXPECT_EQ(port->text(), QStringLiteral("21"));
    // Security compares equal after the round trip through the widgets.
    EXPECT_EQ(dlg.Entries().Security, e.Security);

    // The status file never holds the key passphrase either.
    dlg.AddStatusLine(QStringLiteral("echo ") + kPassphrase);
    ASSERT_TRUE(dlg.SaveContentsToFile(PathOf(QStringLiteral("status.txt"))));
    const QByteArray text = ReadFile(QStringLiteral("status.txt"));
    // The saved configuration names the protocol.
    EXPECT_TRUE(text.contains("Protocol : SFTP\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains(kPassphrase.toLatin1()));
}

} // namespace
