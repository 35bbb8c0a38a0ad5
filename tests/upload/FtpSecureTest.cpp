// FTPS and SFTP uploads through the worker, against pyftpdlib with TLS and OpenSSH's sshd on
// loopback.

#include "FtpReceiver.h"
#include "FtpServer.h"
#include "SshServer.h"
#include "TestHome.h"
#include "TestWait.h"
#include "dmFTP_Thread.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Key passphrase handed to the SSH server. The SFTP cases check that it stays out of the log and
// out of every posted message.
const QString kPassphrase = QStringLiteral("Kp-7Qz-passphrase");
// Both step texts open the worker's type-4 failure messages. Failure matches them by that start,
// and the log shows them after 'ftp: '.
const QString kLoginFailed = QStringLiteral("Client login failed.");
const QString kCwdFailed = QStringLiteral("Client CWD command failed.");

class SecureUploadTest : public TTempHomeTest
{
protected:
    void TearDown() override
    {
        // The worker is destroyed first, while the temporary home it logs into is still the
        // program folder.
        worker.reset();
        TTempHomeTest::TearDown();
    }

    // A fresh worker and receiver per case, so each case's log and messages are its own.
    void NewWorker()
    {
        // The old worker is destroyed before its log is deleted and before the receiver it posts
        // to is replaced, so the new case starts with an empty log and a fresh receiver.
        worker.reset();
        QFile::remove(PathOf(QStringLiteral("FTP_Log.txt")));
        receiver = std::make_unique<TReceiver>();
        worker = std::make_unique<TnvFTPThread>();
        // The receiver gets every message the worker posts to its main window.
        worker->MainWnd = receiver.get();
        worker->Verbose = true;
        worker->PassSleepMs = 5;
        // A 5 second FTP timeout keeps the refused cases short.
        worker->FtpTimeoutSec = 5;
        worker->MaxRetries = 1; // a refused upload is reported once and dropped
        ASSERT_TRUE(worker->StartAndWaitReady());
    }

    std::unique_ptr<TQueueObject> Item(const QString& file, const QString& text, int port,
                                       const QString& user, const QString& password,
                                       const TFtpSecurity& security, const QString& folder = {})
    {
        auto item = std::make_unique<TQueueObject>();
        // The ID is the file name in braces, so each case's item is distinct.
        item->ID = QStringLiteral("{%1}").arg(file);
        item->LocalFileName = PathOf(file);
        item->MsgText = text;
        // Transfers are not binary. The FTPS check turns CRLF into LF before comparing, while the
        // SFTP check expects the bytes unchanged.
        item->Binary = false;
        item->PostToFTP = true;
        item->Passive = true;
        item->HostName = QStringLiteral("127.0.0.1");
        item->Port = QString::number(port);
        item->UserName = user;
        item->PassWord = password;
        item->HostDirName = folder;
        item->Security = security;
        return item;
    }

    // Waits for the upload's end: done, or refused (reported and dropped).
    bool Finished()
    {
        // Success is counted as type 2. Either a type-2 or a type-1 message ends the wait, and 30
        // s allows for slow refusals.
        return WaitUntil([&] { return receiver->Count(2) + receiver->Count(1) > 0; }, 30000);
    }

    // Latin-1 turns each byte into one character, so the ASCII secrets can be searched for
    // directly.
    QString FtpLog() const { return QString::fromLatin1(ReadFile(QStringLiteral("FTP_Log.txt"))); }

    void ExpectSecretsHidden(const QStringList& secrets)
    {
        const QString log = FtpLog();
        for (const QString& secret : secrets) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
            // Every posted message is searched, whatever its type, not only the failures.
            for (const auto& m : receiver->messages)
                EXPECT_FALSE(m.Text.contains(secret)) << m.Text.toStdString();
        }
    }

    // The failure the worker reported for the step, reason included.
    QString Failure(const QString& step) const { return receiver->Texts(4, step).join(u'|'); }

    std::unique_ptr<TReceiver> receiver;
    std::unique_ptr<TnvFTPThread> worker;
};

TEST_F(SecureUploadTest, FtpsUploadsOnlyToACertificateItTrusts)
{
    TFtpServer server;
    ASSERT_TRUE(server.UseTls());
    ASSERT_TRUE(server.Start());
    // The upload folder 'www' must exist on the server before any case runs.
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("www")));
    // A CA file named without a folder is taken from the home folder.
    ASSERT_TRUE(QFile::copy(server.CertificateFile(), PathOf(QStringLiteral("station-ca.pem"))));

    struct TCase
    {
        const char* Name;
        bool Verify;
        QString CAFile;
        bool Passive;
        QString Refusal; // empty: uploaded
    };
    // Cases with an empty Refusal must upload exactly once. The others must report the refusal
    // under the login step and store nothing.
    const TCase cases[] = {
        {"checked against its CA file", true, server.CertificateFile(), true, {}},
        // Asked for active mode, the transfer is passive all the same: over TLS an active data
        // connection stays empty.
        {"CA file in the home folder, active mode asked for",
         true,
         QStringLiteral("station-ca.pem"),
         false,
         {}},
        {"checks off for a self-signed server", false, {}, true, {}},
        {"checked without its CA",
         true,
         {},
         true,
         QStringLiteral("TLS: the certificate of 127.0.0.1 is not trusted")},
        {"CA file missing", true, QStringLiteral("missing-ca.pem"), true,
         QStringLiteral("TLS: the CA file %1 cannot be read.").arg(PathOf(QStringLiteral("missing-ca.pem")))},
    };
    // n gives each case its own file, case1.txt to case5.txt, so stored files from different cases
    // never mix.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewWorker();
        TFtpSecurity security;
        security.Protocol = TFtpSecurity::protoFtps;
        security.VerifyCertificate = c.Verify;
        security.CAFile = c.CAFile;
        const QString file = QStringLiteral("case%1.txt").arg(++n);
        auto item = Item(file, QStringLiteral("Now playing|\r\nThe Who|"), server.Port(), server.User(),
                         server.Password(), security, QStringLiteral("www"));
        item->Passive = c.Passive;
        // The item is moved into the worker's queue.
        worker->AddToQueue(std::move(item));
        ASSERT_TRUE(Finished());
        worker->Terminate();
        const QString log = FtpLog();
        if (c.Refusal.isEmpty()) {
            EXPECT_EQ(receiver->Count(2), 1) << log.toStdString();
            QByteArray stored = server.ReadFile(QStringLiteral("www/") + file);
            // CRLF becomes LF before comparing, so the check holds whether or not the text
            // transfer changed the line ends.
            stored.replace("\r\n", "\n");
            EXPECT_EQ(stored, QByteArray("Now playing|\nThe Who|"));
            // The server takes no login without TLS, so the password went out encrypted.
            EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = PASS (password obscured)")));
            EXPECT_TRUE(log.contains(QStringLiteral("ftp: Command = PROT P")));
            // The active-mode notice appears exactly when the case asked for active mode.
            EXPECT_EQ(log.contains(QStringLiteral("active mode is not used over TLS")), !c.Passive);
            // No EPRT in the log means no active data connection was tried, not even in the case
            // that asked for active mode.
            EXPECT_FALSE(log.contains(QStringLiteral("Command = EPRT")));
        } else {
            EXPECT_EQ(receiver->Count(2), 0);
            EXPECT_TRUE(server.ReadFile(QStringLiteral("www/") + file).isEmpty());
            EXPECT_TRUE(Failure(kLoginFailed).contains(c.Refusal)) << Failure(kLoginFailed).toStdString();
            EXPECT_TRUE(log.contains(c.Refusal)) << log.toStdString();
            // The refusal comes before USER, so no login is sent over a connection whose
            // certificate failed.
            EXPECT_FALSE(log.contains(QStringLiteral("Command = USER")));
        }
        ExpectSecretsHidden({server.Password()});
    }
}

TEST_F(SecureUploadTest, FtpsToAServerWithoutTlsSendsNoLogin)
{
    TFtpServer plain;
    ASSERT_TRUE(plain.Start());
    NewWorker();
    TFtpSecurity security;
    security.Protocol = TFtpSecurity::protoFtps;
    worker->AddToQueue(Item(QStringLiteral("Post.txt"), QStringLiteral("x"), plain.Port(), plain.User(),
                            plain.Password(), security));
    ASSERT_TRUE(Finished());
    worker->Terminate();
    // The reason names the missing explicit TLS. Neither USER nor PASS reaches the log, and
    // nothing is stored.
    EXPECT_TRUE(Failure(kLoginFailed).contains(QStringLiteral("does not offer explicit TLS")))
        << Failure(kLoginFailed).toStdString();
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("Command = USER")));
    EXPECT_FALSE(FtpLog().contains(QStringLiteral("Command = PASS")));
    EXPECT_TRUE(plain.ReadFile(QStringLiteral("Post.txt")).isEmpty());
}

class SftpUploadTest : public SecureUploadTest
{
protected:
    void SetUp() override
    {
        SecureUploadTest::SetUp();
        // Each SFTP case gets a running SSH server with a 'www' folder under its root.
        ASSERT_TRUE(ssh.Start(kPassphrase)) << ssh.Output().toStdString();
        ASSERT_TRUE(QDir(ssh.Root()).mkdir(QStringLiteral("www")));
    }

    // Key login, the host checked against a known_hosts file in the home folder.
    TFtpSecurity KeyLogin(const QString& knownHosts)
    {
        // Writing known_hosts replaces any file left by an earlier case. An empty string gives an
        // empty file.
        WriteFile(QStringLiteral("known_hosts"), knownHosts.toLatin1());
        TFtpSecurity s;
        s.Protocol = TFtpSecurity::protoSftp;
        s.KeyFile = ssh.UserKeyFile();
        s.KeyPassphrase = kPassphrase;
        s.KnownHostsFile = QStringLiteral("known_hosts");
        return s;
    }

    TSshServer ssh;
};

TEST_F(SftpUploadTest, KeyLoginUploadsTheExactBytes)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TFtpSecurity&)> Adjust;
        QString Folder;
        QString StoredAs;
    };
    // Each case changes the key-login settings: a fingerprint with a known_hosts file that does
    // not exist, or host checks off with an empty known_hosts. The folder is below the login
    // folder, absolute, or empty for the login folder itself.
    const TCase cases[] = {
        {"known_hosts, folder below the login folder", [](TFtpSecurity&) {}, QStringLiteral("www"),
         QStringLiteral("www/")},
        {"fingerprint instead of known_hosts, absolute folder",
         [&](TFtpSecurity& s) {
             s.KnownHostsFile = QStringLiteral("no-such-known-hosts");
             s.HostKeyFingerprint = ssh.HostKeyFingerprint();
         },
         ssh.Root() + QStringLiteral("/www"), QStringLiteral("www/")},
        {"host checks off, host unknown, login folder",
         [&](TFtpSecurity& s) {
             s.VerifyHostKey = false;
             WriteFile(QStringLiteral("known_hosts"), QByteArray());
         },
         QString(), QString()},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewWorker();
        // Every case starts from a correct known_hosts line, and then Adjust changes it.
        TFtpSecurity security = KeyLogin(ssh.KnownHostsLine());
        c.Adjust(security);
        const QString file = QStringLiteral("case%1.txt").arg(++n);
        // SFTP stores bytes as they are: the CR LF of the billboard must not double.
        const QString text = QStringLiteral("Now playing|\r\nCaf\u00e9 del Mar|\r\n");
        worker->AddToQueue(
            Item(file, text, ssh.Port(), ssh.User(), QStringLiteral("Pw-unused-3"), security, c.Folder));
        ASSERT_TRUE(Finished());
        worker->Terminate();
        EXPECT_EQ(receiver->Count(2), 1) << FtpLog().toStdString() << ssh.Output().toStdString();
        // The bytes are compared as hex, so a mismatch shows which bytes differ. In the expected
        // text the é is the single byte E9.
        EXPECT_EQ(ssh.ReadFile(c.StoredAs + file).toHex(),
                  QByteArray("Now playing|\r\nCaf\xe9 del Mar|\r\n").toHex());
        EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: Client protocol set to SFTP.")));
        EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: * Authentication complete")));
        ExpectSecretsHidden({kPassphrase, QStringLiteral("Pw-unused-3")});
    }
}

TEST_F(SftpUploadTest, RefusedHostsAndLoginsSayWhyAndUploadNothing)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TFtpSecurity&, QString&)> Adjust; // security, password
        QString Step;
        QString Reason;
    };
    // The full path of known_hosts in the home folder, as the refusal texts name it.
    const QString knownHosts = PathOf(QStringLiteral("known_hosts"));
    const TCase cases[] = {
        {"unknown host key", [&](TFtpSecurity& s, QString&) { s = KeyLogin(QString()); }, kLoginFailed,
         QStringLiteral("SSH: the host key of [127.0.0.1]:%1 (%2) is not known: %3 has no key for it.")
             .arg(ssh.Port())
             .arg(ssh.HostKeyFingerprint(), knownHosts)},
        {"changed host key", [&](TFtpSecurity& s, QString&) { s = KeyLogin(ssh.ForeignKnownHostsLine()); },
         kLoginFailed,
         QStringLiteral("SSH: the host key of [127.0.0.1]:%1 (%2) is not the one %3 holds for it")
             .arg(ssh.Port())
             .arg(ssh.HostKeyFingerprint(), knownHosts)},
        {"wrong fingerprint",
         [&](TFtpSecurity& s, QString&) {
             // 'SHA256:' followed by 43 'A's has the length of a real SHA256 fingerprint but
             // matches no key.
             s.HostKeyFingerprint = QStringLiteral("SHA256:") + QString(43, u'A');
         },
         kLoginFailed,
         QStringLiteral("SSH: the host key of [127.0.0.1]:%1 is not the expected one").arg(ssh.Port())},
        {"key not authorized", [&](TFtpSecurity& s, QString&) { s.KeyFile = ssh.StrangerKeyFile(); },
         kLoginFailed, QStringLiteral("refused the login with key file ") + ssh.StrangerKeyFile()},
        {"wrong passphrase",
         [&](TFtpSecurity& s, QString&) { s.KeyPassphrase = QStringLiteral("Wrong-pp-1"); }, kLoginFailed,
         QStringLiteral("refused the login with key file")},
        {"key file missing", [&](TFtpSecurity& s, QString&) { s.KeyFile = QStringLiteral("keys/none"); },
         kLoginFailed,
         QStringLiteral("SSH: the key file %1 cannot be read.").arg(PathOf(QStringLiteral("keys/none")))},
        {"password login",
         [&](TFtpSecurity& s, QString& pw) {
             s.KeyFile.clear();
             pw = QStringLiteral("Pw-ssh-4");
         },
         kLoginFailed, QStringLiteral("SSH: [127.0.0.1]:%1 refused the password login.").arg(ssh.Port())},
        {"missing folder", [](TFtpSecurity&, QString&) {}, kCwdFailed, QString()},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewWorker();
        TFtpSecurity security = KeyLogin(ssh.KnownHostsLine());
        // The password stays empty unless the password-login case sets one.
        QString password;
        c.Adjust(security, password);
        const QString file = QStringLiteral("refused%1.txt").arg(++n);
        // Only the case whose step is the CWD failure uploads to a folder that does not exist.
        const QString folder = c.Step == kCwdFailed ? QStringLiteral("nosuchfolder") : QStringLiteral("www");
        worker->AddToQueue(
            Item(file, QStringLiteral("x"), ssh.Port(), ssh.User(), password, security, folder));
        ASSERT_TRUE(Finished());
        worker->Terminate();
        EXPECT_EQ(receiver->Count(2), 0);
        EXPECT_TRUE(ssh.ReadFile(QStringLiteral("www/") + file).isEmpty());
        const QString reported = Failure(c.Step);
        EXPECT_FALSE(reported.isEmpty()) << FtpLog().toStdString();
        // Cases with an empty Reason pass this check whenever a report exists.
        EXPECT_TRUE(reported.contains(c.Reason)) << reported.toStdString();
        // The log records the failed step after an 'ftp: ' prefix.
        EXPECT_TRUE(FtpLog().contains(QStringLiteral("ftp: ") + c.Step)) << FtpLog().toStdString();
        ExpectSecretsHidden({kPassphrase, QStringLiteral("Wrong-pp-1"), QStringLiteral("Pw-ssh-4")});
    }
}

} // namespace
