#pragma once

#include "nvFtpSecurity.h"
#include "nvIniFiles.h"

#include <QString>

#include <array>
#include <span>

// The settings of Zentor: the key table of "Zentor.ini", the values the controller keeps in
// memory (the current settings) and the values derived from them.

enum class TSettingType
{
    Bool,
    Int,
    Text,
    Digits // text that is turned into a number when loaded
};

// One key of "Zentor.ini". PosterDefault is what the controller assumes for an absent key,
// DialogDefault what the preferences dialog shows (and writes once saved). A null default is
// worked out at run time (the program folder, the primary monitor, the design size).
struct TSettingKey
{
    const char* Section;
    const char* Key;
    TSettingType Type;
    const char* PosterDefault;
    const char* DialogDefault;
};

std::span<const TSettingKey> ZentorSettingKeys();
// Null when the key is not in the table.
const TSettingKey* FindSettingKey(const QString& section, const QString& key);

// "Zentor.ini" read key by key with the poster defaults of the table. Every read goes to the
// file, so what another program wrote is seen.
class TZentorIni
{
public:
    explicit TZentorIni(const QString& fullFileName);

    const TIniEditor& Editor() const { return m_ini; }
    QString FileName() const { return m_ini.FullFileName(); }

    bool Bool(const char* section, const char* key) const;
    int Int(const char* section, const char* key) const;
    QString Text(const char* section, const char* key) const;
    // Empty or non-numeric text reads as 0.
    int Digits(const char* section, const char* key) const;

    // The secrets the scrambles work with; the built-in values unless the file names others.
    QString PasswordKey() const;
    int ScrambleOffset() const;

private:
    QString PosterDefault(const char* section, const char* key) const;

    TIniEditor m_ini;
};

// A file or folder name of the settings: a relative one is taken in the home folder, never in
// the working directory, which is "/" for a service. Empty stays empty.
QString HomePath(const QString& name);

// Empty or non-numeric text is 0; so are values too large for an int.
int DigitsToInt(const QString& text);

struct TPostingSettings
{
    int ConnectType = 0;
    bool UseInvFile = false;
    int InvSrc = 0;
    QString XfrDir;        // the file-transfer folder, never empty
    QString InventoryPath; // set only while UseInvFile is on
    bool AutoRefreshInv = false;
    std::array<bool, 5> MonCh{true, false, false, false, false};
    bool PostTxtFile = true;
    bool IncludeCartLength = false;
    QString DefTxtFile = QStringLiteral("Post.txt");
    QString TextDir;
    QString TxtBB;
    int DelayPost = 0; // seconds
    bool PostTxtMusicOnly = false;
    bool PostUserDefTxtFile = false;
    QString UserDefTxtFile = QStringLiteral("UserPost.txt");
    int UserDefDelayPost = 0; // seconds
    QString UserDefTxtBB;
    QString UserDefAltTxtBB;
    bool UserDefPostMusicOnly = false;
    // Written (and uploaded) in place of the item once its length has run out after its delay;
    // billboard tokens "<%CR%>" and "<%LF%>" work. Empty: the billboard keeps the item.
    QString ExpiryTxt;
    QString UserDefExpiryTxt;
    bool AltMessages = false;
    bool UseMusic = false;
    bool RDSEnabled = false;
    bool SendExtraText = false;
    QString ExtraText;
    bool RDSMusicOnly = false;
    bool PostTxtFTP = false;
    bool PostUserDefTxtFTP = false;

    // TextDir, a separator unless it is empty or ends in one, and DefTxtFile; in the home
    // folder when that is relative.
    QString Billboard1Path() const;
    // UserDefTxtFile, in the home folder when relative; "UserPost.txt" when empty, so that
    // Billboard 2 never overwrites Billboard 1's "Post.txt" by default.
    QString Billboard2Path() const;
    // The file a host transfer is received into before it is renamed.
    QString ReceiveFileName() const;
};

struct TFtpTarget
{
    QString ServerURL;
    QString Port = QStringLiteral("21");
    QString ServerFolder;
    bool PassiveMode = false;
    QString UserName;
    QString Password; // plain; the file keeps it scrambled
    TFtpSecurity Security; // the key passphrase plain too, scrambled in the file

    bool operator==(const TFtpTarget&) const = default;
};

struct TFtpSettings
{
    TFtpTarget Billboard1; // section FTP
    TFtpTarget Billboard2; // section FTPUserDef
};

// The RDS keys the posting needs besides those of TPostingSettings; the communications set-up
// reads them.
struct TRdsOutputSettings
{
    int Encoder = 0;
    int SendOptions = 0;
};

void LoadPostingSettings(const TZentorIni& ini, TPostingSettings& settings);
void LoadRdsOutputSettings(const TZentorIni& ini, TRdsOutputSettings& settings);
void LoadFtpSettings(const TZentorIni& ini, TFtpSettings& settings);
// The Pwd value of an FTP section for a password, and the password back from it. The stored
// form holds printable characters only; the older form (the scrambled text itself) still reads.
QString StoredFtpPassword(const QString& password, int offset);
QString UnstoreFtpPassword(const QString& stored, int offset);
// Writes one FTP section the way the FTP settings dialog stores it.
void StoreFtpTarget(const TZentorIni& ini, const char* section, const TFtpTarget& target);

// TCPIP.IPAddress + ":" + ListenPort, and with XfrPort.
QString HostTextAddress(const TZentorIni& ini);
QString HostXfrAddress(const TZentorIni& ini);
// TCPIP.UserName without leading and trailing characters below code 33.
QString HostUserName(const TZentorIni& ini);

// Configuration security. The password is stored lower-cased as a salted hash; a password
// stored in the older scrambled form is still accepted. With security on and no stored
// password, Security.DefaultSecPwd (or the built-in default) is the password.
bool CheckPreferencesPassword(const TZentorIni& ini, const QString& typed);
// Security off erases the stored password; on with a non-empty password stores its hash.
void StoreSecurity(const TZentorIni& ini, bool enabled, const QString& password);
// The built-in default preferences password, for the manual.
QString BuiltInPreferencesPassword();
