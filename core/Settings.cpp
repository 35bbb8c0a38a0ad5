/*
 * Holds the table of every "Zentor.ini" key with its two defaults, and reads the file through
 * TZentorIni, which goes to the file on each call and falls back on the key's poster default when
 * the key is absent. The Load functions build the in-memory settings from those reads, turning
 * relative names into program-folder paths. FTP passwords and key passphrases pass through
 * StoredFtpPassword and UnstoreFtpPassword, which scramble by position with the file's
 * ScrambleOffset and keep the result as tagged hex digits. The preferences password is checked
 * against a salted hash or an older scrambled form that uses PasswordKey.
 */
#include "Settings.h"

#include "nvHome.h"
#include "nvScramble.h"
#include "nvTextCodec.h"

#include <QDir>

#include <algorithm>
#include <cctype>

namespace {

using T = TSettingType;

// Every key of "Zentor.ini" that the controller and the preferences dialog own.
constexpr TSettingKey kKeys[] = {
    {"General", "ConnectType", T::Int, "0", "0"},
    {"General", "AltMessages", T::Bool, "False", "False"},
    {"General", "AllowRemote", T::Bool, "False", "False"},
    {"General", "RemoteName", T::Text, "", "Zentor"},
    {"General", "SecEnb", T::Bool, "False", "False"},
    {"General", "SecPwd", T::Text, "", ""},
    {"General", "AsRunKeepDays", T::Int, "31", "31"},

    {"Inventory", "UseInvFile", T::Bool, "False", "False"},
    {"Inventory", "InvSrc", T::Int, "0", "0"},
    {"Inventory", "InvFileName", T::Text, "", ""},
    {"Inventory", "AutoRefreshInv", T::Bool, "False", "False"},

    {"Serial", "PortNo", T::Int, "1", "1"},
    {"Serial", "AutoOpen", T::Bool, "False", "False"},
    {"Serial", "MonCh1", T::Bool, "True", "True"},
    {"Serial", "MonCh2", T::Bool, "False", "False"},
    {"Serial", "MonCh3", T::Bool, "False", "False"},
    {"Serial", "MonCh4", T::Bool, "False", "False"},
    {"Serial", "MonCh5", T::Bool, "False", "False"},

    {"Posting", "PostTxtFile", T::Bool, "True", "True"},
    {"Posting", "PostTxtFTP", T::Bool, "False", "False"},
    {"Posting", "IncludeCartLength", T::Bool, "False", "False"},
    {"Posting", "DelayPost", T::Digits, "0", "0"},
    {"Posting", "TextDir", T::Text, "", ""},
    {"Posting", "DefTxtFile", T::Text, "Post.txt", ""},
    {"Posting", "TxtBB", T::Text, "", "Now playing on your station..."},
    {"Posting", "PostTxtMusicOnly", T::Bool, "False", "False"},
    {"Posting", "PostUserDefTxtFile", T::Bool, "False", "False"},
    {"Posting", "PostUserDefTxtFTP", T::Bool, "False", "False"},
    {"Posting", "UserDefTxtFile", T::Text, "UserPost.txt", ""},
    {"Posting", "UserDefDelayPost", T::Digits, "0", "0"},
    {"Posting", "UserDefTxtBB", T::Text, "", ""},
    {"Posting", "UserDefAltTxtBB", T::Text, "", ""},
    {"Posting", "UserDefPostMusicOnly", T::Bool, "False", "False"},
    // What a billboard says once the item has ended; empty: it keeps the item.
    {"Posting", "ExpiryTxt", T::Text, "", ""},
    {"Posting", "UserDefExpiryTxt", T::Text, "", ""},

    {"Music", "UseMusic", T::Bool, "False", "False"},

    {"RDS", "Enabled", T::Bool, "False", "False"},
    {"RDS", "Encoder", T::Int, "0", "0"},
    {"RDS", "CommMode", T::Int, "0", "0"},
    {"RDS", "RDSPort", T::Int, "0", "2"},
    {"RDS", "BaudRate", T::Digits, "9600", "9600"},
    {"RDS", "RDS_IP_Addr", T::Text, "127.0.0.1", "127.0.0.1"},
    {"RDS", "RDS_IP_Port", T::Int, "10001", "10001"},
    {"RDS", "RDS_Pwd", T::Text, "", ""},
    {"RDS", "InitEncoder", T::Bool, "False", "False"},
    {"RDS", "TextScrollRate", T::Int, "0", "2"},
    {"RDS", "SendOptions", T::Int, "0", "0"},
    {"RDS", "SendExtraText", T::Bool, "False", "False"},
    {"RDS", "ExtraText", T::Text, "", ""},
    {"RDS", "SoftwareBlockMode", T::Bool, "False", "False"},
    {"RDS", "BlockModeInterval", T::Int, "2", "2"},
    {"RDS", "RDSMusicOnly", T::Bool, "False", "False"},
    {"RDS", "RDSAllSendDelay", T::Bool, "False", "False"},
    {"RDS", "RDSSendDelayInterval", T::Int, "1000", "1000"},

    {"TCPIP", "IPAddress", T::Text, "127.0.0.0", "127.000.000.001"},
    {"TCPIP", "ListenPort", T::Int, "5390", "5390"},
    {"TCPIP", "XfrPort", T::Int, "6000", "6000"},
    {"TCPIP", "UserName", T::Text, "Zentor", "Zentor"},
    {"TCPIP", "XfrDir", T::Text, nullptr, ""},
    {"TCPIP", "EventLogging", T::Bool, "False", "False"},
    {"TCPIP", "XfrMaxSizeMB", T::Int, "64", "64"},

    {"FTP", "ServerURL", T::Text, "", ""},
    {"FTP", "Port", T::Text, "21", "21"},
    {"FTP", "ServerFolder", T::Text, "", ""},
    {"FTP", "PassiveMode", T::Bool, "False", "False"},
    {"FTP", "UserName", T::Text, "", ""},
    {"FTP", "Pwd", T::Text, "", ""},
    {"FTP", "Protocol", T::Int, "0", "0"},
    {"FTP", "VerifyCertificate", T::Bool, "True", "True"},
    {"FTP", "CAFile", T::Text, "", ""},
    {"FTP", "SSHKeyFile", T::Text, "", ""},
    {"FTP", "SSHKeyPwd", T::Text, "", ""},
    {"FTP", "VerifyHostKey", T::Bool, "True", "True"},
    {"FTP", "KnownHostsFile", T::Text, "", ""},
    {"FTP", "HostKeyFingerprint", T::Text, "", ""},

    {"FTPUserDef", "ServerURL", T::Text, "", ""},
    {"FTPUserDef", "Port", T::Text, "21", "21"},
    {"FTPUserDef", "ServerFolder", T::Text, "", ""},
    {"FTPUserDef", "PassiveMode", T::Bool, "False", "False"},
    {"FTPUserDef", "UserName", T::Text, "", ""},
    {"FTPUserDef", "Pwd", T::Text, "", ""},
    {"FTPUserDef", "Protocol", T::Int, "0", "0"},
    {"FTPUserDef", "VerifyCertificate", T::Bool, "True", "True"},
    {"FTPUserDef", "CAFile", T::Text, "", ""},
    {"FTPUserDef", "SSHKeyFile", T::Text, "", ""},
    {"FTPUserDef", "SSHKeyPwd", T::Text, "", ""},
    {"FTPUserDef", "VerifyHostKey", T::Bool, "True", "True"},
    {"FTPUserDef", "KnownHostsFile", T::Text, "", ""},
    {"FTPUserDef", "HostKeyFingerprint", T::Text, "", ""},

    {"MainUI", "Skinned", T::Bool, "True", "True"},
    {"MainUI", "SkinIdx", T::Int, "2", "2"},
    {"MainUI", "MonitorNum", T::Int, nullptr, nullptr},
    {"MainUI", "Left", T::Int, nullptr, nullptr},
    {"MainUI", "Top", T::Int, nullptr, nullptr},
    {"MainUI", "Width", T::Int, nullptr, nullptr},
    {"MainUI", "Height", T::Int, nullptr, nullptr},
    {"MainUI", "WindowState", T::Text, "wsNormal", "wsNormal"},

    {"MusicData", "AutoUpdateEnabled", T::Bool, "False", "False"},
    {"MusicData", "AutoUpdateFileName", T::Text, "", ""},
    {"MusicData", "AutoUpdateImportType", T::Int, "-1", "-1"},
    {"MusicData", "AutoUpateAppendRecords", T::Bool, "False", "False"},
    {"MusicData", "AutoUpdateProperCaseMusic", T::Bool, "False", "False"},
    {"MusicData", "LastMusicSourceFileDate", T::Text, "0", "0"},
    {"MusicData", "LastImpType", T::Int, "0", "0"},
    {"MusicData", "LastImpFolder", T::Text, "", ""},

    // The secrets the scrambles use, kept where a station can change them.
    {"Security", "PasswordKey", T::Text, nv::kDefaultPasswordKey, nv::kDefaultPasswordKey},
    {"Security", "ScrambleOffset", T::Int, "9", "9"},
    {"Security", "DefaultSecPwd", T::Text, "", ""},
};

// The array size counts the terminating null, so 20 means exactly 19 characters; PasswordKey
// accepts a key from the file only at that same length.
static_assert(sizeof(nv::kDefaultPasswordKey) == 20, "the password key has 19 letters");

const QString kDefaultPreferencesPassword = QStringLiteral("nvzentor");

// Marks an FTP password stored as the hex digits of its scrambled bytes.
const QString kHexPasswordTag = QStringLiteral("{hex}");
// Marks one stored as the hex digits of its UTF-8 bytes scrambled the same way: a password
// with characters beyond Windows-1252.
const QString kUtf8HexPasswordTag = QStringLiteral("{utf8hex}");

// The hex digits after a tag, as bytes; false when they are not whole hex digits.
bool HexAfterTag(const QString& stored, const QString& tag, QByteArray* bytes)
{
    // A value without the tag gives false and leaves *bytes untouched, so the caller goes on to
    // the next form.
    if (!stored.startsWith(tag))
        return false;
    const QByteArray hex = stored.mid(tag.size()).toLatin1();
    // Odd-length or non-hex text is rejected rather than half decoded; a tag followed by nothing
    // is valid and gives empty bytes.
    const bool isHex = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                           return std::isxdigit(static_cast<unsigned char>(c));
                       });
    if (isHex)
        *bytes = QByteArray::fromHex(hex);
    return isHex;
}

// The position scramble on bytes; its own inverse, as on text.
QByteArray ScrambleBytesByPosition(QByteArray bytes, int offset)
{
    // Each byte is XORed with (index + offset) mod 256: with offset 9, byte 0 uses mask 9, so 'A'
    // (0x41) becomes 0x48, and byte 247 uses mask 0.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto mask = static_cast<unsigned char>((i + offset) % 256);
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A byte equal to its mask is left as it is, so the scramble never writes a zero byte.
        if ((c ^ mask) != 0)
            bytes[i] = static_cast<char>(c ^ mask);
    }
    return bytes;
}

// Converts the table's C strings; their text is Latin-1.
QString S(const char* s)
{
    return QString::fromLatin1(s);
}

// The stored form of a configuration password, hashed or scrambled, against a typed one.
bool MatchesStoredPassword(const TZentorIni& ini, const QString& stored, const QString& typed)
{
    // A hash is verified; anything else is taken as the older form, which the key scramble turns
    // back into plain text for an exact, case-sensitive comparison.
    if (nv::IsPasswordHash(stored))
        return nv::VerifyPasswordHash(stored, typed);
    // An empty stored value that is not a hash matches nothing, not even an empty typed password.
    return !stored.isEmpty() && nv::ScrambleWithKey(stored, ini.PasswordKey()) == typed;
}

} // namespace

std::span<const TSettingKey> ZentorSettingKeys()
{
    return kKeys;
}

// A linear, case-insensitive search in both section and key, so "general"/"connecttype" finds
// General.ConnectType; the section tells FTP and FTPUserDef apart, since they share key names.
const TSettingKey* FindSettingKey(const QString& section, const QString& key)
{
    for (const TSettingKey& k : kKeys) {
        if (section.compare(S(k.Section), Qt::CaseInsensitive) == 0
            && key.compare(S(k.Key), Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

int DigitsToInt(const QString& text)
{
    const QString t = text.trimmed();
    // Only ASCII digits after trimming pass: " 42 " gives 42, "-5" and "12abc" give 0.
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    // Digits too many for an int make toInt fail, so "99999999999" also gives 0.
    const int v = t.toInt(&ok, 10);
    return ok ? v : 0;
}

TZentorIni::TZentorIni(const QString& fullFileName)
    : m_ini(fullFileName, TFileLocation::PathInFileName)
{
}

// A key left out of the table asserts in debug builds and reads with an empty default otherwise.
QString TZentorIni::PosterDefault(const char* section, const char* key) const
{
    const TSettingKey* k = FindSettingKey(S(section), S(key));
    Q_ASSERT_X(k, "TZentorIni", "key missing from the key table");
    // A null poster default (the MainUI position keys) becomes empty text, which Int turns into 0.
    if (!k || !k->PosterDefault)
        return {};
    return S(k->PosterDefault);
}

bool TZentorIni::Bool(const char* section, const char* key) const
{
    // The default text goes through the same text-to-bool rule as the stored value, so "True" and
    // "False" in the table mean what they mean in the file.
    return m_ini.ReadBool(S(section), S(key), nv::IniTextToBool(PosterDefault(section, key)));
}

int TZentorIni::Int(const char* section, const char* key) const
{
    return m_ini.ReadInt(S(section), S(key), PosterDefault(section, key).toInt());
}

QString TZentorIni::Text(const char* section, const char* key) const
{
    return m_ini.ReadStr(S(section), S(key), PosterDefault(section, key));
}

int TZentorIni::Digits(const char* section, const char* key) const
{
    // Reads as text rather than as an int, so a stored "12abc" gives 0 instead of a partly parsed
    // value.
    return DigitsToInt(Text(section, key));
}

QString TZentorIni::PasswordKey() const
{
    const QString key = Text("Security", "PasswordKey");
    // Only 19 upper-case letters A to Z are taken from the file; any other text falls back on the
    // built-in key.
    const bool valid = key.size() == 19
                       && std::all_of(key.begin(), key.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    return valid ? key : S(nv::kDefaultPasswordKey);
}

int TZentorIni::ScrambleOffset() const
{
    const int offset = Int("Security", "ScrambleOffset");
    // An offset outside 0..255 falls back on the built-in offset.
    return offset >= 0 && offset <= 255 ? offset : nv::kDefaultScrambleOffset;
}

QString HomePath(const QString& name)
{
    // An absolute name is returned unchanged; a relative one is joined to the program folder and
    // cleaned, so "../Post.txt" loses its "..".
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir::cleanPath(nv::JoinPath(nv::ProgramFolder(), name));
}

QString TPostingSettings::Billboard1Path() const
{
    // With TextDir empty and DefTxtFile "Post.txt" this is "Post.txt" taken in the program folder.
    return HomePath(nv::JoinPath(TextDir, DefTxtFile));
}

QString TPostingSettings::Billboard2Path() const
{
    return HomePath(UserDefTxtFile.isEmpty() ? QStringLiteral("UserPost.txt") : UserDefTxtFile);
}

QString TPostingSettings::ReceiveFileName() const
{
    return nv::JoinPath(XfrDir, QStringLiteral("nvRcvFile.Tmp"));
}

void LoadPostingSettings(const TZentorIni& ini, TPostingSettings& s)
{
    s.ConnectType = ini.Int("General", "ConnectType");
    s.UseInvFile = ini.Bool("Inventory", "UseInvFile");
    s.InvSrc = ini.Int("Inventory", "InvSrc");
    // XfrDir is settled before the inventory path, because InvSrc 1 builds that path inside it.
    s.XfrDir = HomePath(ini.Text("TCPIP", "XfrDir"));
    if (s.XfrDir.isEmpty())
        s.XfrDir = nv::ProgramFolder();
    // With UseInvFile off, InventoryPath and AutoRefreshInv are not assigned and keep what s
    // already held.
    if (s.UseInvFile) {
        // InvSrc 1 is the received "CMINVZZ.DAT" in the transfer folder, 0 the named local file,
        // and any other value an empty path.
        s.InventoryPath = s.InvSrc == 1 ? nv::JoinPath(s.XfrDir, QStringLiteral("CMINVZZ.DAT"))
                          : s.InvSrc == 0 ? HomePath(ini.Text("Inventory", "InvFileName"))
                                          : QString();
        s.AutoRefreshInv = ini.Bool("Inventory", "AutoRefreshInv");
    }
    // Five names for the five entries of MonCh; the loop runs to MonCh.size(), so both must change
    // together.
    static const char* const channels[] = {"MonCh1", "MonCh2", "MonCh3", "MonCh4", "MonCh5"};
    for (std::size_t i = 0; i < s.MonCh.size(); ++i)
        s.MonCh[i] = ini.Bool("Serial", channels[i]);
    s.PostTxtFile = ini.Bool("Posting", "PostTxtFile");
    s.IncludeCartLength = ini.Bool("Posting", "IncludeCartLength");
    s.DefTxtFile = ini.Text("Posting", "DefTxtFile");
    s.TextDir = ini.Text("Posting", "TextDir");
    s.TxtBB = ini.Text("Posting", "TxtBB");
    s.DelayPost = ini.Digits("Posting", "DelayPost");
    s.PostTxtMusicOnly = ini.Bool("Posting", "PostTxtMusicOnly");
    s.PostUserDefTxtFile = ini.Bool("Posting", "PostUserDefTxtFile");
    s.UserDefTxtFile = ini.Text("Posting", "UserDefTxtFile");
    s.UserDefDelayPost = ini.Digits("Posting", "UserDefDelayPost");
    s.UserDefTxtBB = ini.Text("Posting", "UserDefTxtBB");
    s.UserDefAltTxtBB = ini.Text("Posting", "UserDefAltTxtBB");
    s.UserDefPostMusicOnly = ini.Bool("Posting", "UserDefPostMusicOnly");
    s.ExpiryTxt = ini.Text("Posting", "ExpiryTxt");
    s.UserDefExpiryTxt = ini.Text("Posting", "UserDefExpiryTxt");
    s.AltMessages = ini.Bool("General", "AltMessages");
    s.UseMusic = ini.Bool("Music", "UseMusic");
    s.RDSEnabled = ini.Bool("RDS", "Enabled");
    s.SendExtraText = ini.Bool("RDS", "SendExtraText");
    s.ExtraText = ini.Text("RDS", "ExtraText");
    s.RDSMusicOnly = ini.Bool("RDS", "RDSMusicOnly");
    s.PostTxtFTP = ini.Bool("Posting", "PostTxtFTP");
    s.PostUserDefTxtFTP = ini.Bool("Posting", "PostUserDefTxtFTP");
}

void LoadRdsOutputSettings(const TZentorIni& ini, TRdsOutputSettings& settings)
{
    settings.Encoder = ini.Int("RDS", "Encoder");
    settings.SendOptions = ini.Int("RDS", "SendOptions");
}

namespace {

void LoadFtpTarget(const TZentorIni& ini, const char* section, TFtpTarget& t)
{
    t.ServerURL = ini.Text(section, "ServerURL");
    t.Port = ini.Text(section, "Port");
    t.ServerFolder = ini.Text(section, "ServerFolder");
    t.PassiveMode = ini.Bool(section, "PassiveMode");
    t.UserName = ini.Text(section, "UserName");
    // The same file offset decodes both the password and the key passphrase.
    t.Password = UnstoreFtpPassword(ini.Text(section, "Pwd"), ini.ScrambleOffset());
    TFtpSecurity& sec = t.Security;
    sec.Protocol = FtpProtocolFromInt(ini.Int(section, "Protocol"));
    sec.VerifyCertificate = ini.Bool(section, "VerifyCertificate");
    sec.CAFile = ini.Text(section, "CAFile");
    sec.KeyFile = ini.Text(section, "SSHKeyFile");
    sec.KeyPassphrase = UnstoreFtpPassword(ini.Text(section, "SSHKeyPwd"), ini.ScrambleOffset());
    sec.VerifyHostKey = ini.Bool(section, "VerifyHostKey");
    sec.KnownHostsFile = ini.Text(section, "KnownHostsFile");
    sec.HostKeyFingerprint = ini.Text(section, "HostKeyFingerprint");
    // An SFTP server without a port of its own listens where SSH does, not on the FTP port.
    if (sec.IsSftp() && !ini.Editor().ValueExists(S(section), QStringLiteral("Port")))
        t.Port = QString::number(sec.DefaultPort());
}

} // namespace

QString StoredFtpPassword(const QString& password, int offset)
{
    // An empty password is stored as empty text, without a tag, and reads back as empty.
    if (password.isEmpty())
        return {};
    // The scramble can give CR, LF, blanks at either end or quotes, which an INI line cannot
    // carry back unchanged; hex digits always come back as written.
    if (!nv::IsWin1252(password)) {
        // Characters beyond Windows-1252 go out as UTF-8 bytes, so the bytewise scramble and the
        // "{utf8hex}" tag are used.
        const QByteArray scrambled = ScrambleBytesByPosition(password.toUtf8(), offset);
        return kUtf8HexPasswordTag + QString::fromLatin1(scrambled.toHex());
    }
    // Text within Windows-1252 is scrambled as text first and only then turned into bytes for the
    // hex digits.
    const QByteArray scrambled = nv::ToWin1252(nv::ScrambleByPosition(password, offset));
    return kHexPasswordTag + QString::fromLatin1(scrambled.toHex());
}

QString UnstoreFtpPassword(const QString& stored, int offset)
{
    QByteArray bytes;
    // The UTF-8 tag is tried first; neither tag is a prefix of the other, so the order only saves
    // a test.
    if (HexAfterTag(stored, kUtf8HexPasswordTag, &bytes))
        return QString::fromUtf8(ScrambleBytesByPosition(bytes, offset));
    // A tag followed by broken hex is not decoded here and falls through to the older form, tag
    // and all.
    if (HexAfterTag(stored, kHexPasswordTag, &bytes))
        return nv::ScrambleByPosition(nv::FromWin1252(bytes), offset);
    // Files written before kept the scrambled text itself.
    return nv::ScrambleByPosition(stored, offset);
}

void LoadFtpSettings(const TZentorIni& ini, TFtpSettings& settings)
{
    LoadFtpTarget(ini, "FTP", settings.Billboard1);
    LoadFtpTarget(ini, "FTPUserDef", settings.Billboard2);
}

void StoreFtpTarget(const TZentorIni& ini, const char* section, const TFtpTarget& t)
{
    // Each key is written whether it changed or not; since Port is always written, the SFTP
    // default-port choice in LoadFtpTarget no longer applies after a save.
    const TIniEditor& e = ini.Editor();
    const QString s = S(section);
    e.WriteStr(s, QStringLiteral("ServerURL"), t.ServerURL);
    e.WriteStr(s, QStringLiteral("Port"), t.Port);
    e.WriteStr(s, QStringLiteral("ServerFolder"), t.ServerFolder);
    e.WriteBool(s, QStringLiteral("PassiveMode"), t.PassiveMode);
    e.WriteStr(s, QStringLiteral("UserName"), t.UserName);
    e.WriteStr(s, QStringLiteral("Pwd"), StoredFtpPassword(t.Password, ini.ScrambleOffset()));
    const TFtpSecurity& sec = t.Security;
    e.WriteInt(s, QStringLiteral("Protocol"), sec.Protocol);
    e.WriteBool(s, QStringLiteral("VerifyCertificate"), sec.VerifyCertificate);
    e.WriteStr(s, QStringLiteral("CAFile"), sec.CAFile);
    e.WriteStr(s, QStringLiteral("SSHKeyFile"), sec.KeyFile);
    e.WriteStr(s, QStringLiteral("SSHKeyPwd"), StoredFtpPassword(sec.KeyPassphrase, ini.ScrambleOffset()));
    e.WriteBool(s, QStringLiteral("VerifyHostKey"), sec.VerifyHostKey);
    e.WriteStr(s, QStringLiteral("KnownHostsFile"), sec.KnownHostsFile);
    e.WriteStr(s, QStringLiteral("HostKeyFingerprint"), sec.HostKeyFingerprint);
}

QString HostTextAddress(const TZentorIni& ini)
{
    return ini.Text("TCPIP", "IPAddress") + u':' + QString::number(ini.Int("TCPIP", "ListenPort"));
}

QString HostXfrAddress(const TZentorIni& ini)
{
    return ini.Text("TCPIP", "IPAddress") + u':' + QString::number(ini.Int("TCPIP", "XfrPort"));
}

QString HostUserName(const TZentorIni& ini)
{
    const QString name = ini.Text("TCPIP", "UserName");
    qsizetype b = 0;
    qsizetype e = name.size();
    // Unlike QString::trimmed, this strips every code below 33, control characters included, and
    // nothing else: " Zentor\t" gives "Zentor".
    while (b < e && name[b].unicode() < 33)
        ++b;
    while (e > b && name[e - 1].unicode() < 33)
        --e;
    return name.mid(b, e - b);
}

bool CheckPreferencesPassword(const TZentorIni& ini, const QString& typed)
{
    // An absent SecPwd key is not the same as an empty one: absent falls back on DefaultSecPwd or
    // the built-in password, while a present empty value matches no typed text.
    if (!ini.Editor().ValueExists(QStringLiteral("General"), QStringLiteral("SecPwd"))) {
        const QString fallback = ini.Text("Security", "DefaultSecPwd");
        // DefaultSecPwd is held in a stored form, hashed or scrambled, like SecPwd.
        if (!fallback.isEmpty())
            return MatchesStoredPassword(ini, fallback, typed);
        // The built-in password is compared exactly, with case.
        return typed == kDefaultPreferencesPassword;
    }
    return MatchesStoredPassword(ini, ini.Text("General", "SecPwd"), typed);
}

void StoreSecurity(const TZentorIni& ini, bool enabled, const QString& password)
{
    const TIniEditor& e = ini.Editor();
    e.WriteBool(QStringLiteral("General"), QStringLiteral("SecEnb"), enabled);
    // Turning security off erases the key, so the next check falls back on DefaultSecPwd or the
    // built-in password.
    if (!enabled)
        e.EraseEntry(QStringLiteral("General"), QStringLiteral("SecPwd"));
    else if (!password.isEmpty())
        e.WriteStr(QStringLiteral("General"), QStringLiteral("SecPwd"), nv::HashPassword(password.toLower()));
}

QString BuiltInPreferencesPassword()
{
    return kDefaultPreferencesPassword;
}
