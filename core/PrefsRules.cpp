/*
 * Holds the rules behind the preferences dialog: which controls each RDS encoder model allows,
 * loading and saving all preference values, checks before saving, and helpers for text templates
 * and cart masks. LoadPrefs reads through TDialogReader, which falls back to each key's dialog
 * default from the key table, then clamps or truncates values to the dialog's ranges and lengths.
 * SavePrefs writes the same keys back. ValidatePrefs returns the first problem as a message, or an
 * empty string. The mask functions check, sort and join masks within a field length.
 */
#include "PrefsRules.h"

#include "RdsEncoders.h"

#include <algorithm>

namespace PrefsRules {
namespace {

// Latin-1 conversion for the plain ASCII section and key names used throughout.
QString S(const char* s)
{
    return QString::fromLatin1(s);
}

// Three captions each; EncoderRules picks one list by whether the encoder supports dynamic PS.
const QStringList kDynamicPsCaptions = {QStringLiteral("Text Only"), QStringLiteral("Dynamic PS Only"),
                                        QStringLiteral("Both Text and Dynamic PS")};
const QStringList kPsCaptions = {QStringLiteral("Text Only"), QStringLiteral("PS Only"),
                                 QStringLiteral("Both Text and PS")};

// Reads with the dialog's default of the key table.
class TDialogReader
{
public:
    explicit TDialogReader(const TZentorIni& ini)
        : m_e(ini.Editor())
    {}
    QString Text(const char* section, const char* key) const
    {
        return m_e.ReadStr(S(section), S(key), Default(section, key));
    }
    bool Bool(const char* section, const char* key) const
    {
        return m_e.ReadBool(S(section), S(key), nv::IniTextToBool(Default(section, key)));
    }
    int Int(const char* section, const char* key) const
    {
        return m_e.ReadInt(S(section), S(key), Default(section, key).toInt());
    }

private:
    // Looks the key up in the setting-key table; a key missing from the table, or one with no
    // dialog default, gives an empty string, which Int turns into 0.
    static QString Default(const char* section, const char* key)
    {
        const TSettingKey* k = FindSettingKey(S(section), S(key));
        return k && k->DialogDefault ? S(k->DialogDefault) : QString();
    }
    // Refers to the ini's editor, so the reader must not outlive the TZentorIni it was made from.
    const TIniEditor& m_e;
};

} // namespace

TEncoderRules EncoderRules(int encoder)
{
    // Starts from TEncoderRules' own defaults; only the models handled in the switch change them.
    TEncoderRules r;
    r.BaudRates = RdsEncoders::BaudRates(encoder);
    r.BaudPreset = RdsEncoders::DefaultBaudRate(encoder);
    r.TcpAllowed = RdsEncoders::TcpPossible(encoder);
    r.SendOptionCaptions = RdsEncoders::DynamicPs(encoder) ? kDynamicPsCaptions : kPsCaptions;
    // Example: encoders 3 and 4 turn off init, scroll, interval and send options, lock block mode
    // as cleared and ask for the send option to be reset, while model 0 allows a scroll of up to
    // 250 with preset 9 and locks block mode as set.
    switch (encoder) {
    case 0:
        r.ScrollMax = 250;
        r.ScrollPreset = 9;
        r.BlockMode = TBlockMode::SetLocked;
        break;
    case 3:
    case 4:
        r.InitEnabled = false;
        r.ScrollEnabled = false;
        r.BlockMode = TBlockMode::ClearedLocked;
        r.IntervalEnabled = false;
        r.SendOptionsEnabled = false;
        r.ResetSendOption = true;
        break;
    case 5:
        r.ScrollEnabled = false;
        break;
    case 8:
        r.InitEnabled = false;
        r.ScrollEnabled = false;
        break;
    default:
        break;
    }
    return r;
}

TPrefsValues LoadPrefs(const TZentorIni& ini)
{
    const TDialogReader r(ini);
    TPrefsValues v;
    // Values outside the dialog's choices fall back: any ConnectType other than 1 becomes 0, and
    // InvSrc and CommMode below do the same.
    v.ConnectType = r.Int("General", "ConnectType") == 1 ? 1 : 0;
    v.AltMessages = r.Bool("General", "AltMessages");
    v.AllowRemote = r.Bool("General", "AllowRemote");
    v.RemoteName = r.Text("General", "RemoteName").left(20);
    v.SecEnb = r.Bool("General", "SecEnb");
    // Only whether a password is stored is kept; the stored text itself is not put into the
    // values.
    v.PasswordStored = !r.Text("General", "SecPwd").isEmpty();

    v.UseInvFile = r.Bool("Inventory", "UseInvFile");
    v.InvSrc = r.Int("Inventory", "InvSrc") == 1 ? 1 : 0;
    v.InvFileName = r.Text("Inventory", "InvFileName");
    v.AutoRefreshInv = r.Bool("Inventory", "AutoRefreshInv");

    // COM ports are held to 1..9, so 0 becomes 1 and 12 becomes 9.
    v.PortNo = std::clamp(r.Int("Serial", "PortNo"), 1, 9);
    v.AutoOpen = r.Bool("Serial", "AutoOpen");
    static const char* const channels[] = {"MonCh1", "MonCh2", "MonCh3", "MonCh4", "MonCh5"};
    for (int i = 0; i < 5; ++i)
        v.MonCh[i] = r.Bool("Serial", channels[i]);

    v.PostTxtFile = r.Bool("Posting", "PostTxtFile");
    v.PostTxtFTP = r.Bool("Posting", "PostTxtFTP");
    v.IncludeCartLength = r.Bool("Posting", "IncludeCartLength");
    // Text fields are cut to the dialog's field lengths, e.g. DelayPost to 5 characters.
    v.DelayPost = r.Text("Posting", "DelayPost").left(5);
    v.TextDir = r.Text("Posting", "TextDir");
    v.DefTxtFile = r.Text("Posting", "DefTxtFile").left(100);
    v.TxtBB = r.Text("Posting", "TxtBB").left(70);
    v.PostTxtMusicOnly = r.Bool("Posting", "PostTxtMusicOnly");
    v.PostUserDefTxtFile = r.Bool("Posting", "PostUserDefTxtFile");
    v.PostUserDefTxtFTP = r.Bool("Posting", "PostUserDefTxtFTP");
    v.UserDefTxtFile = r.Text("Posting", "UserDefTxtFile").left(100);
    v.UserDefDelayPost = r.Text("Posting", "UserDefDelayPost").left(5);
    v.UserDefTxtBB = r.Text("Posting", "UserDefTxtBB");
    v.UserDefAltTxtBB = r.Text("Posting", "UserDefAltTxtBB");
    v.UserDefPostMusicOnly = r.Bool("Posting", "UserDefPostMusicOnly");

    v.UseMusic = r.Bool("Music", "UseMusic");

    v.RdsEnabled = r.Bool("RDS", "Enabled");
    // The encoder index stays within the known models, so EncoderRules always gets one of them.
    v.Encoder = std::clamp(r.Int("RDS", "Encoder"), 0, RdsEncoders::kModelCount - 1);
    v.CommMode = r.Int("RDS", "CommMode") == 1 ? 1 : 0;
    v.RDSPort = std::clamp(r.Int("RDS", "RDSPort"), 1, 9);
    v.BaudRate = r.Text("RDS", "BaudRate");
    v.RdsIpAddr = r.Text("RDS", "RDS_IP_Addr");
    v.RdsIpPort = r.Int("RDS", "RDS_IP_Port");
    v.RdsPwd = r.Text("RDS", "RDS_Pwd");
    v.InitEncoder = r.Bool("RDS", "InitEncoder");
    const int scroll = r.Int("RDS", "TextScrollRate");
    // A scroll rate of 0 or below becomes 2 rather than being clamped; larger values are kept as
    // read.
    v.TextScrollRate = scroll <= 0 ? 2 : scroll;
    v.SendOptions = std::clamp(r.Int("RDS", "SendOptions"), 0, 2);
    v.SendExtraText = r.Bool("RDS", "SendExtraText");
    v.ExtraText = r.Text("RDS", "ExtraText").left(16);
    v.SoftwareBlockMode = r.Bool("RDS", "SoftwareBlockMode");
    v.BlockModeInterval = std::clamp(r.Int("RDS", "BlockModeInterval"), 1, 59);
    v.RDSMusicOnly = r.Bool("RDS", "RDSMusicOnly");
    v.RDSAllSendDelay = r.Bool("RDS", "RDSAllSendDelay");
    // Example: 20 reads as 50 and 9000 as 5000.
    v.RDSSendDelayInterval = std::clamp(r.Int("RDS", "RDSSendDelayInterval"), 50, 5000);

    v.IPAddress = r.Text("TCPIP", "IPAddress");
    // Ports set in the file outside the dialog's range are kept, not moved to its edge, which
    // could make both ports equal or point the host link elsewhere.
    v.ListenPort = r.Int("TCPIP", "ListenPort");
    v.XfrPort = r.Int("TCPIP", "XfrPort");
    v.UserName = r.Text("TCPIP", "UserName");
    v.XfrDir = r.Text("TCPIP", "XfrDir");
    v.EventLogging = r.Bool("TCPIP", "EventLogging");
    return v;
}

void SavePrefs(const TZentorIni& ini, const TPrefsValues& v)
{
    const TIniEditor& e = ini.Editor();
    const auto str = [&](const char* section, const char* key, const QString& value) {
        // An empty text is stored as "Key=" so that it reads back empty, not as the default.
        TnvIniFile(e.FullFileName()).WriteString(S(section), S(key), value);
    };
    // Flags and numbers go through the editor; only texts use the separate file writer.
    const auto flag = [&](const char* section, const char* key, bool value) {
        e.WriteBool(S(section), S(key), value);
    };
    const auto num = [&](const char* section, const char* key, int value) {
        e.WriteInt(S(section), S(key), value);
    };

    num("General", "ConnectType", v.ConnectType);
    flag("General", "AltMessages", v.AltMessages);
    flag("General", "AllowRemote", v.AllowRemote);
    str("General", "RemoteName", v.RemoteName);
    // The security flag and the held password are written by StoreSecurity, not as plain keys.
    StoreSecurity(ini, v.SecEnb, v.HeldPassword);

    flag("Inventory", "UseInvFile", v.UseInvFile);
    num("Inventory", "InvSrc", v.InvSrc);
    str("Inventory", "InvFileName", v.InvFileName);
    flag("Inventory", "AutoRefreshInv", v.AutoRefreshInv);

    num("Serial", "PortNo", v.PortNo);
    flag("Serial", "AutoOpen", v.AutoOpen);
    static const char* const channels[] = {"MonCh1", "MonCh2", "MonCh3", "MonCh4", "MonCh5"};
    for (int i = 0; i < 5; ++i)
        flag("Serial", channels[i], v.MonCh[i]);

    flag("Posting", "PostTxtFile", v.PostTxtFile);
    flag("Posting", "PostTxtFTP", v.PostTxtFTP);
    flag("Posting", "IncludeCartLength", v.IncludeCartLength);
    str("Posting", "DelayPost", v.DelayPost);
    str("Posting", "TextDir", v.TextDir);
    str("Posting", "DefTxtFile", v.DefTxtFile);
    str("Posting", "TxtBB", v.TxtBB);
    flag("Posting", "PostTxtMusicOnly", v.PostTxtMusicOnly);
    flag("Posting", "PostUserDefTxtFile", v.PostUserDefTxtFile);
    flag("Posting", "PostUserDefTxtFTP", v.PostUserDefTxtFTP);
    str("Posting", "UserDefTxtFile", v.UserDefTxtFile);
    str("Posting", "UserDefDelayPost", v.UserDefDelayPost);
    str("Posting", "UserDefTxtBB", v.UserDefTxtBB);
    str("Posting", "UserDefAltTxtBB", v.UserDefAltTxtBB);
    flag("Posting", "UserDefPostMusicOnly", v.UserDefPostMusicOnly);

    flag("Music", "UseMusic", v.UseMusic);

    flag("RDS", "Enabled", v.RdsEnabled);
    num("RDS", "Encoder", v.Encoder);
    // Only two encoders can be reached over TCP/IP; the others are always on a COM port.
    num("RDS", "CommMode", EncoderRules(v.Encoder).TcpAllowed ? v.CommMode : 0);
    num("RDS", "RDSPort", v.RDSPort);
    str("RDS", "BaudRate", v.BaudRate);
    str("RDS", "RDS_IP_Addr", v.RdsIpAddr);
    num("RDS", "RDS_IP_Port", v.RdsIpPort);
    str("RDS", "RDS_Pwd", v.RdsPwd);
    flag("RDS", "InitEncoder", v.InitEncoder);
    num("RDS", "TextScrollRate", v.TextScrollRate);
    num("RDS", "SendOptions", v.SendOptions);
    flag("RDS", "SendExtraText", v.SendExtraText);
    str("RDS", "ExtraText", v.ExtraText);
    flag("RDS", "SoftwareBlockMode", v.SoftwareBlockMode);
    num("RDS", "BlockModeInterval", v.BlockModeInterval);
    flag("RDS", "RDSMusicOnly", v.RDSMusicOnly);
    flag("RDS", "RDSAllSendDelay", v.RDSAllSendDelay);
    num("RDS", "RDSSendDelayInterval", v.RDSSendDelayInterval);

    QString address = v.IPAddress;
    address.remove(u' ');
    str("TCPIP", "IPAddress", address);
    num("TCPIP", "ListenPort", v.ListenPort);
    num("TCPIP", "XfrPort", v.XfrPort);
    str("TCPIP", "UserName", v.UserName);
    str("TCPIP", "XfrDir", v.XfrDir);
    flag("TCPIP", "EventLogging", v.EventLogging);
}

QString ValidatePrefs(const TPrefsValues& v, const std::function<bool(const QString&)>& fileExists)
{
    // The checks run in this order and the first one that fails gives the message; an empty string
    // means every check passed.
    if (v.UseInvFile && v.InvSrc == 0) {
        if (v.InvFileName.trimmed().isEmpty())
            return QStringLiteral("You must enter an inventory file name.");
        // The name is resolved through HomePath before fileExists is asked, while the message
        // shows the name as entered.
        if (!fileExists(HomePath(v.InvFileName)))
            return QStringLiteral("The inventory file ") + v.InvFileName + QStringLiteral(" does not exist");
    }
    if (v.ListenPort == v.XfrPort)
        return QStringLiteral("The Listen Port and File Transfer Port values must be different.");
    // The COM port clash only matters for a serial host link with RDS enabled.
    if (v.ConnectType == 0 && v.RdsEnabled && v.PortNo == v.RDSPort)
        return QStringLiteral("The Host COM port and RDS COM port must be different.");
    // With security on, either a password held in the dialog or one already stored is enough.
    if (v.SecEnb && v.HeldPassword.isEmpty() && !v.PasswordStored)
        return QStringLiteral("There is a problem with your password settings.  Redo them.");
    return {};
}

TInsertResult InsertToken(const QString& text, int caret, const QString& token)
{
    // The caret is held within the text, so -1 inserts at the start and a caret past the end
    // appends.
    const int at = std::clamp(caret, 0, static_cast<int>(text.size()));
    QString result = text.left(at) + token + text.mid(at);
    // Text pushed past kTemplateMaxLength by the token loses its end, and the returned caret, just
    // after the token, is capped at that length too.
    result.truncate(kTemplateMaxLength);
    return {result, std::min(at + static_cast<int>(token.size()), kTemplateMaxLength)};
}

TMaskCheck CheckMask(const QString& mask, QChar* invalid)
{
    // A mask must be exactly four characters, checked before any character is.
    if (mask.size() != 4)
        return TMaskCheck::WrongLength;
    bool allWild = true;
    for (const QChar c : mask) {
        // Lower-case letters pass because the upper-case form is compared, but the invalid
        // character reported is the one as typed.
        const QChar u = c.toUpper();
        const bool wild = u == u'?' || u == u'*';
        const bool ok = wild || u == u'#' || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'!' || u == u'{' || u == u'}';
        if (!ok) {
            if (invalid)
                *invalid = c;
            return TMaskCheck::InvalidCharacter;
        }
        allWild = allWild && wild;
    }
    return allWild ? TMaskCheck::AllWildCards : TMaskCheck::Accepted;
}

QString MaskMessage(TMaskCheck check, QChar invalid)
{
    switch (check) {
    case TMaskCheck::WrongLength:
        return QStringLiteral("Mask must be 4 characters long");
    case TMaskCheck::InvalidCharacter:
        return QStringLiteral("Invalid mask character: ") + invalid;
    case TMaskCheck::AllWildCards:
        return QStringLiteral(
            "All mask characters are wild cards.\r\nAny cart number will match this mask.\r\n"
            "Are you sure you want this mask?");
    case TMaskCheck::Accepted:
        break;
    }
    return {};
}

QStringList SortedMasks(QStringList masks)
{
    // Ordered case-insensitively, so "abc1" sorts before "ABC2"; std::sort is not stable, so masks
    // equal apart from case may come out in either order.
    std::sort(masks.begin(), masks.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return masks;
}

QString JoinMasks(const QStringList& masks)
{
    return SortedMasks(masks).join(u',');
}

QString MasksFieldText(const QStringList& masks, QString* problem)
{
    const QString joined = JoinMasks(masks);
    // The sorted, comma-joined text must fit kMasksFieldLength; if it does not, an empty string is
    // returned and problem, when given, says why.
    if (joined.size() > kMasksFieldLength) {
        if (problem)
            *problem =
                QStringLiteral("A category holds at most %1 characters of masks.").arg(kMasksFieldLength);
        return {};
    }
    return joined;
}

QString NewCategoryName(const QStringList& existing)
{
    QString chosen = QStringLiteral("New Category");
    // Names are compared case-insensitively; e.g. with "New Category" and "new category 2" taken,
    // the result is "New Category 3".
    for (int n = 2; n < 1000; ++n) {
        if (!existing.contains(chosen, Qt::CaseInsensitive))
            break;
        chosen = QStringLiteral("New Category %1").arg(n);
    }
    return chosen;
}

} // namespace PrefsRules
