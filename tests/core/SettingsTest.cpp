/*
 * Tests the settings layer over the ini file: defaults when the file is missing (without creating
 * it), the key table, derived paths, parsing of delays, trimming of the host name, FTP secrets
 * stored as hex, protocol keys, the preferences password in hashed and older scrambled form, and
 * the resolution of relative names against the home folder. Ini() builds a new TZentorIni over the
 * same file on each call, and Write goes through its editor. Each read therefore comes after the
 * writes made before it.
 */
#include "Settings.h"
#include "TestHome.h"
#include "nvScramble.h"
#include "nvTextCodec.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class SettingsTest : public TTempHomeTest
{
protected:
    // A new object on each call, so no test holds one across writes.
    TZentorIni Ini() const { return TZentorIni(PathOf(QStringLiteral("Zentor.ini"))); }
    void Write(const char* section, const char* key, const QString& value) const
    {
        Ini().Editor().WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
};

TEST_F(SettingsTest, MissingFileGivesPosterDefaults)
{
    TPostingSettings s;
    LoadPostingSettings(Ini(), s);
    EXPECT_EQ(s.ConnectType, 0);
    EXPECT_FALSE(s.UseInvFile);
    // Only the first of the five monitored channels is on by default.
    EXPECT_EQ(s.MonCh, (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_TRUE(s.PostTxtFile);
    EXPECT_EQ(s.DefTxtFile, QStringLiteral("Post.txt"));
    EXPECT_EQ(s.UserDefTxtFile, QStringLiteral("UserPost.txt"));
    EXPECT_EQ(s.TxtBB, QString());
    EXPECT_EQ(s.DelayPost, 0);
    // The transfer folder defaults to the home folder itself.
    EXPECT_EQ(s.XfrDir, Home());
    // The two billboards never share one file by default.
    EXPECT_EQ(s.Billboard1Path(), PathOf(QStringLiteral("Post.txt")));
    EXPECT_EQ(s.Billboard2Path(), PathOf(QStringLiteral("UserPost.txt")));
    EXPECT_EQ(HostTextAddress(Ini()), QStringLiteral("127.0.0.0:5390"));
    EXPECT_EQ(HostXfrAddress(Ini()), QStringLiteral("127.0.0.0:6000"));
    EXPECT_EQ(HostUserName(Ini()), QStringLiteral("Zentor"));
    EXPECT_EQ(Ini().Int("RDS", "RDS_IP_Port"), 10001);
    EXPECT_EQ(Ini().Digits("RDS", "BaudRate"), 9600);
    TFtpSettings ftp;
    LoadFtpSettings(Ini(), ftp);
    EXPECT_EQ(ftp.Billboard1.Port, QStringLiteral("21"));
    // Reading every default left no file behind.
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("Zentor.ini"))));
}

TEST_F(SettingsTest, KeyTableHasBothDefaultsWhereTheyDiffer)
{
    // The lookup succeeds with lower-case "posting" and "txtbb", so section and key are matched
    // without regard to case.
    const TSettingKey* txtBB = FindSettingKey(QStringLiteral("posting"), QStringLiteral("txtbb"));
    ASSERT_NE(txtBB, nullptr);
    // The poster's default is empty while the dialog's default is a text. This is why
    // LoadPostingSettings gives an empty TxtBB and LoadPrefs does not.
    EXPECT_STREQ(txtBB->PosterDefault, "");
    EXPECT_STREQ(txtBB->DialogDefault, "Now playing on your station...");
    const TSettingKey* ip = FindSettingKey(QStringLiteral("TCPIP"), QStringLiteral("IPAddress"));
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip->DialogDefault, "127.000.000.001");
    EXPECT_EQ(FindSettingKey(QStringLiteral("General"), QStringLiteral("Nope")), nullptr);
    // Every section the preferences dialog writes is in the table.
    for (const char* section : {"General", "Inventory", "Music", "Posting", "Serial", "TCPIP", "RDS"}) {
        EXPECT_TRUE(std::any_of(ZentorSettingKeys().begin(), ZentorSettingKeys().end(),
                                [&](const TSettingKey& k) { return qstrcmp(k.Section, section) == 0; }))
            << section;
    }
}

TEST_F(SettingsTest, DerivedPaths)
{
    const QString sep = QDir::separator();
    struct Case
    {
        const char* textDir;
        const char* file;
        QString expected;
    };
    // "C:" is a relative name here, so it is placed under the home folder. An empty TextDir puts
    // the file in the home folder itself. A trailing slash gets no second separator, while the
    // two-character "/a" still gets one.
    const Case cases[] = {
        {"C:", "Post.txt", PathOf(QStringLiteral("C:") + sep + QStringLiteral("Post.txt"))},
        {"", "Post.txt", PathOf(QStringLiteral("Post.txt"))},
        {"/srv/www", "np.txt", QStringLiteral("/srv/www") + sep + QStringLiteral("np.txt")},
        {"/srv/www/", "np.txt", QStringLiteral("/srv/www/np.txt")},
        {"/a", "np.txt", QStringLiteral("/a") + sep + QStringLiteral("np.txt")}, // two characters
    };
    for (const Case& c : cases) {
        Write("Posting", "TextDir", QString::fromLatin1(c.textDir));
        Write("Posting", "DefTxtFile", QString::fromLatin1(c.file));
        TPostingSettings s;
        LoadPostingSettings(Ini(), s);
        EXPECT_EQ(s.Billboard1Path(), c.expected) << c.textDir;
    }

    Write("Inventory", "UseInvFile", QStringLiteral("True"));
    Write("Inventory", "InvSrc", QStringLiteral("1"));
    Write("TCPIP", "XfrDir", QStringLiteral("/var/zentor/xfr"));
    TPostingSettings s;
    LoadPostingSettings(Ini(), s);
    // With InvSrc 1 the inventory is taken from the transfer folder under a fixed name, and
    // InvFileName is not used.
    EXPECT_EQ(s.InventoryPath, QStringLiteral("/var/zentor/xfr") + sep + QStringLiteral("CMINVZZ.DAT"));
    EXPECT_EQ(s.ReceiveFileName(), QStringLiteral("/var/zentor/xfr") + sep + QStringLiteral("nvRcvFile.Tmp"));

    Write("Inventory", "InvSrc", QStringLiteral("0"));
    Write("Inventory", "InvFileName", QStringLiteral("/mnt/host/CMINVZZ.DAT"));
    Write("Inventory", "AutoRefreshInv", QStringLiteral("True"));
    LoadPostingSettings(Ini(), s);
    // With InvSrc 0 the configured file name is used as it stands.
    EXPECT_EQ(s.InventoryPath, QStringLiteral("/mnt/host/CMINVZZ.DAT"));
    EXPECT_TRUE(s.AutoRefreshInv);

    // Switching the inventory off leaves the path and the refresh switch as they were.
    Write("Inventory", "UseInvFile", QStringLiteral("False"));
    Write("Inventory", "AutoRefreshInv", QStringLiteral("False"));
    LoadPostingSettings(Ini(), s);
    EXPECT_FALSE(s.UseInvFile);
    EXPECT_EQ(s.InventoryPath, QStringLiteral("/mnt/host/CMINVZZ.DAT"));
    // True although the file now says False: the same s is reused, and it keeps what the previous
    // load put there.
    EXPECT_TRUE(s.AutoRefreshInv);
}

TEST_F(SettingsTest, DelaysAndHostName)
{
    // Only plain non-negative whole numbers count. Empty text, letters, a minus sign or a decimal
    // point all give 0, and 99999 is taken as it is, with no cap.
    const std::pair<const char*, int> cases[] = {{"15", 15}, {"", 0}, {"abc", 0}, {"-5", 0}, {"99999", 99999}, {"1.5", 0}};
    for (const auto& [text, seconds] : cases) {
        Write("Posting", "DelayPost", QString::fromLatin1(text));
        Write("Posting", "UserDefDelayPost", QString::fromLatin1(text));
        TPostingSettings s;
        LoadPostingSettings(Ini(), s);
        EXPECT_EQ(s.DelayPost, seconds) << text;
        EXPECT_EQ(s.UserDefDelayPost, seconds) << text;
    }
    // The control characters and blanks at both ends are stripped, which leaves "Studio A".
    Write("TCPIP", "UserName", QStringLiteral("\x01 Studio A \x02"));
    EXPECT_EQ(HostUserName(Ini()), QStringLiteral("Studio A"));
    Write("TCPIP", "IPAddress", QStringLiteral("10.0.0.5"));
    Write("TCPIP", "ListenPort", QStringLiteral("5400"));
    EXPECT_EQ(HostTextAddress(Ini()), QStringLiteral("10.0.0.5:5400"));
}

TEST_F(SettingsTest, FtpPasswordIsStoredScrambledAndLoadedPlain)
{
    TFtpTarget t;
    t.ServerURL = QStringLiteral("ftp.station.example");
    t.Port = QStringLiteral("2121");
    t.ServerFolder = QStringLiteral("/www");
    t.PassiveMode = true;
    t.UserName = QStringLiteral("web");
    t.Password = QStringLiteral("s3cret!");
    StoreFtpTarget(Ini(), "FTPUserDef", t);
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains("s3cret"));
    // The scrambled bytes are stored as hex digits, so any password reads back as it was.
    const auto stored = [](int offset) {
        return QStringLiteral("{hex}")
               + QString::fromLatin1(nv::ToWin1252(nv::ScrambleByPosition(QStringLiteral("s3cret!"), offset)).toHex());
    };
    EXPECT_EQ(Ini().Text("FTPUserDef", "Pwd"), stored(nv::kDefaultScrambleOffset));
    TFtpSettings ftp;
    LoadFtpSettings(Ini(), ftp);
    // Every field of the target survives the trip. The "FTP" section was never written, so
    // Billboard1 stays default.
    EXPECT_EQ(ftp.Billboard2, t);
    EXPECT_EQ(ftp.Billboard1, TFtpTarget());

    // A station-chosen offset is used for both directions.
    Write("Security", "ScrambleOffset", QStringLiteral("77"));
    StoreFtpTarget(Ini(), "FTP", t);
    EXPECT_EQ(Ini().Text("FTP", "Pwd"), stored(77));
    LoadFtpSettings(Ini(), ftp);
    EXPECT_EQ(ftp.Billboard1.Password, t.Password);
}

TEST_F(SettingsTest, FtpProtocolKeysDefaultToPlainFtpAndRoundTrip)
{
    // A section written before the protocol keys existed reads as plain FTP, checks on.
    Write("FTP", "ServerURL", QStringLiteral("ftp.station.example"));
    TFtpSettings ftp;
    LoadFtpSettings(Ini(), ftp);
    EXPECT_EQ(ftp.Billboard1.Security, TFtpSecurity());
    EXPECT_EQ(ftp.Billboard1.Port, QStringLiteral("21"));

    struct TCase
    {
        const char* Protocol;
        const char* Port; // nullptr: no Port key
        int WantProtocol;
        const char* WantPort;
    };
    // A Port key, when present, wins over the protocol's usual port.
    const TCase cases[] = {
        {"2", nullptr, TFtpSecurity::protoSftp, "22"}, // SFTP without a port listens where SSH does
        {"2", "2222", TFtpSecurity::protoSftp, "2222"},
        {"1", nullptr, TFtpSecurity::protoFtps, "21"},
        {"7", nullptr, TFtpSecurity::protoFtp, "21"}, // unknown numbers are plain FTP
    };
    for (const TCase& c : cases) {
        // The section is erased between cases, so a Port from one case cannot leak into the next.
        Ini().Editor().EraseSection(QStringLiteral("FTPUserDef"));
        Write("FTPUserDef", "Protocol", QString::fromLatin1(c.Protocol));
        if (c.Port)
            Write("FTPUserDef", "Port", QString::fromLatin1(c.Port));
        LoadFtpSettings(Ini(), ftp);
        EXPECT_EQ(ftp.Billboard2.Security.Protocol, c.WantProtocol) << c.Protocol;
        EXPECT_EQ(ftp.Billboard2.Port, QString::fromLatin1(c.WantPort)) << c.Protocol;
    }

    TFtpTarget t;
    t.ServerURL = QStringLiteral("sftp.station.example");
    t.Port = QStringLiteral("22");
    t.UserName = QStringLiteral("web");
    t.Security.Protocol = TFtpSecurity::protoSftp;
    t.Security.VerifyCertificate = false;
    t.Security.CAFile = QStringLiteral("certs/ca.pem");
    t.Security.KeyFile = QStringLiteral("keys/id_ed25519");
    // Holds a non-ASCII letter and the '=' and ';' signs, which have meaning in ini syntax.
    t.Security.KeyPassphrase = QStringLiteral("key-phrase-\u00e9=;");
    t.Security.VerifyHostKey = false;
    t.Security.KnownHostsFile = QStringLiteral("known_hosts");
    t.Security.HostKeyFingerprint = QStringLiteral("SHA256:DpXDvw34rbY4BT3QuYQeCbSCBg94W47kDYPeL7eo8hM");
    StoreFtpTarget(Ini(), "FTP", t);
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains("key-phrase"));
    // The key passphrase is stored in the same hex-scrambled form as the password.
    EXPECT_TRUE(Ini().Text("FTP", "SSHKeyPwd").startsWith(QStringLiteral("{hex}")));
    LoadFtpSettings(Ini(), ftp);
    EXPECT_EQ(ftp.Billboard1, t);
}

TEST_F(SettingsTest, PreferencesPassword)
{
    // Security on without a stored password: the default password opens the preferences.
    Write("General", "SecEnb", QStringLiteral("True"));
    // With security on and no SecPwd, the built-in password is the one that opens the preferences.
    EXPECT_TRUE(CheckPreferencesPassword(Ini(), BuiltInPreferencesPassword()));
    EXPECT_FALSE(CheckPreferencesPassword(Ini(), QStringLiteral("guess")));

    // Set with upper-case letters: stored lower-cased, as a salted hash.
    StoreSecurity(Ini(), true, QStringLiteral("OnAir"));
    const QString stored = Ini().Text("General", "SecPwd");
    EXPECT_TRUE(nv::IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("onair")));
    EXPECT_TRUE(CheckPreferencesPassword(Ini(), QStringLiteral("onair")));
    EXPECT_FALSE(CheckPreferencesPassword(Ini(), QStringLiteral("OnAir")));
    // Once a password is stored, the built-in one no longer opens the preferences.
    EXPECT_FALSE(CheckPreferencesPassword(Ini(), BuiltInPreferencesPassword()));

    // The older scrambled form is still accepted.
    Write("General", "SecPwd", nv::ScrambleWithKey(QStringLiteral("studio"), Ini().PasswordKey()));
    EXPECT_TRUE(CheckPreferencesPassword(Ini(), QStringLiteral("studio")));
    EXPECT_FALSE(CheckPreferencesPassword(Ini(), QStringLiteral("Studio")));

    // Security off erases the stored password.
    StoreSecurity(Ini(), false, QString());
    EXPECT_FALSE(Ini().Editor().ValueExists(QStringLiteral("General"), QStringLiteral("SecPwd")));
    EXPECT_FALSE(Ini().Bool("General", "SecEnb"));

    // A station may replace the default password and the key.
    Write("Security", "DefaultSecPwd", nv::HashPassword(QStringLiteral("local"), 1000));
    EXPECT_TRUE(CheckPreferencesPassword(Ini(), QStringLiteral("local")));
    EXPECT_FALSE(CheckPreferencesPassword(Ini(), BuiltInPreferencesPassword()));
    EXPECT_EQ(Ini().PasswordKey(), QString::fromLatin1(nv::kDefaultPasswordKey));
    // A 19-character key is taken, while "short" falls back to the default key.
    Write("Security", "PasswordKey", QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(Ini().PasswordKey(), QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
    Write("Security", "PasswordKey", QStringLiteral("short"));
    EXPECT_EQ(Ini().PasswordKey(), QString::fromLatin1(nv::kDefaultPasswordKey));
}

TEST_F(SettingsTest, RelativeNamesAreTakenInTheHomeFolderNeverTheWorkingDirectory)
{
    // A service starts in "/": nothing may land there.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Write("Posting", "TextDir", QStringLiteral("boards"));
    Write("Posting", "UserDefTxtFile", QStringLiteral("boards/user/np.xml"));
    Write("TCPIP", "XfrDir", QStringLiteral("xfr"));
    Write("Inventory", "UseInvFile", QStringLiteral("True"));
    Write("Inventory", "InvFileName", QStringLiteral("inv/CMINVZZ.DAT"));
    TPostingSettings s;
    LoadPostingSettings(Ini(), s);
    const QString sep = QDir::separator();
    struct Case
    {
        QString what, actual, expected;
    };
    const Case cases[] = {
        {QStringLiteral("Billboard 1"), s.Billboard1Path(), PathOf(QStringLiteral("boards") + sep + QStringLiteral("Post.txt"))},
        {QStringLiteral("Billboard 2"), s.Billboard2Path(), PathOf(QStringLiteral("boards/user/np.xml"))},
        {QStringLiteral("transfer folder"), s.XfrDir, PathOf(QStringLiteral("xfr"))},
        {QStringLiteral("receive file"), s.ReceiveFileName(), PathOf(QStringLiteral("xfr") + sep + QStringLiteral("nvRcvFile.Tmp"))},
        {QStringLiteral("inventory"), s.InventoryPath, PathOf(QStringLiteral("inv/CMINVZZ.DAT"))},
        {QStringLiteral("auto-update file"), HomePath(QStringLiteral("music/export.txt")), PathOf(QStringLiteral("music/export.txt"))},
        {QStringLiteral("absolute name"), HomePath(QStringLiteral("/srv/www/np.txt")), QStringLiteral("/srv/www/np.txt")},
        {QStringLiteral("empty name"), HomePath(QString()), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what.toStdString();
    // Restores the working directory for the tests that follow.
    ASSERT_TRUE(QDir::setCurrent(previous));
}

} // namespace
