#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>

#include <functional>

// The rules of the preferences dialog that do not need a window: what each RDS encoder
// allows, the checks before saving, the values read from and written to "Zentor.ini", the
// token insertion of the template editor and the cart mask rules.
namespace PrefsRules {

// How the block mode box stands for an encoder.
enum class TBlockMode
{
    Free,         // the operator chooses
    SetLocked,    // checked and locked
    ClearedLocked // cleared and locked
};

struct TEncoderRules
{
    QString BaudPreset;
    QStringList BaudRates;
    bool InitEnabled = true; // "Initialize Encoder on Startup"; cleared when disabled
    bool ScrollEnabled = true;
    int ScrollMax = 9;
    int ScrollPreset = 3;
    bool TcpAllowed = false; // otherwise the connection type is forced to serial
    QStringList SendOptionCaptions;
    bool SendOptionsEnabled = true;
    bool ResetSendOption = false; // the first send option is chosen when the encoder is picked
    TBlockMode BlockMode = TBlockMode::Free;
    bool IntervalEnabled = true;
};

TEncoderRules EncoderRules(int encoder);

// Every value the dialog edits, as the dialog shows it.
struct TPrefsValues
{
    // General
    int ConnectType = 0;
    bool AltMessages = false;
    bool AllowRemote = false;
    QString RemoteName;
    bool SecEnb = false;
    // Inventory
    bool UseInvFile = false;
    int InvSrc = 0;
    QString InvFileName;
    bool AutoRefreshInv = false;
    // Serial
    int PortNo = 1;
    bool AutoOpen = false;
    bool MonCh[5] = {true, false, false, false, false};
    // Posting
    bool PostTxtFile = true;
    bool PostTxtFTP = false;
    bool IncludeCartLength = false;
    QString DelayPost;
    QString TextDir;
    QString DefTxtFile;
    QString TxtBB;
    bool PostTxtMusicOnly = false;
    bool PostUserDefTxtFile = false;
    bool PostUserDefTxtFTP = false;
    QString UserDefTxtFile;
    QString UserDefDelayPost;
    QString UserDefTxtBB;
    QString UserDefAltTxtBB;
    bool UserDefPostMusicOnly = false;
    // Music
    bool UseMusic = false;
    // RDS
    bool RdsEnabled = false;
    int Encoder = 0;
    int CommMode = 0;
    int RDSPort = 2;
    QString BaudRate;
    QString RdsIpAddr;
    int RdsIpPort = 10001;
    QString RdsPwd;
    bool InitEncoder = false;
    int TextScrollRate = 2;
    int SendOptions = 0;
    bool SendExtraText = false;
    QString ExtraText;
    bool SoftwareBlockMode = false;
    int BlockModeInterval = 2;
    bool RDSMusicOnly = false;
    bool RDSAllSendDelay = false;
    int RDSSendDelayInterval = 1000;
    // TCPIP
    QString IPAddress;
    int ListenPort = 5390;
    int XfrPort = 6000;
    QString UserName;
    QString XfrDir;
    bool EventLogging = false;

    // A new password typed in this session; empty keeps the stored one.
    QString HeldPassword;
    // The file holds a configuration password already.
    bool PasswordStored = false;
};

// Reads every value with the dialog's defaults.
TPrefsValues LoadPrefs(const TZentorIni& ini);
// Writes every key of the dialog's sections, the configuration password among them.
void SavePrefs(const TZentorIni& ini, const TPrefsValues& values);
// The first warning the values give before saving, in the dialog's order; empty when they
// may be saved. fileExists is asked about the local inventory file.
QString ValidatePrefs(const TPrefsValues& values, const std::function<bool(const QString&)>& fileExists);

// The text with the token put in at the caret (nothing replaced), cut at 255 characters, and
// where the caret goes: right after the token.
struct TInsertResult
{
    QString Text;
    int Caret = 0;
};
inline constexpr int kTemplateMaxLength = 255;
TInsertResult InsertToken(const QString& text, int caret, const QString& token);

// Cart masks.
enum class TMaskCheck
{
    Accepted,
    WrongLength,
    InvalidCharacter,
    AllWildCards // accepted only when the operator says so
};
TMaskCheck CheckMask(const QString& mask, QChar* invalid = nullptr);
QString MaskMessage(TMaskCheck check, QChar invalid);
// The mask list as the category stores it: sorted, comma-joined.
QStringList SortedMasks(QStringList masks);
QString JoinMasks(const QStringList& masks);
// The longest Masks text a category row holds.
inline constexpr int kMasksFieldLength = 255;
// The Masks text of the list, or empty with the warning in *problem when it does not fit.
QString MasksFieldText(const QStringList& masks, QString* problem);

// Category names are unique without regard to case: a new row gets the first free
// "New Category" name.
QString NewCategoryName(const QStringList& existing);

} // namespace PrefsRules
