/*
 * Tests the preference rules. FTP passwords must survive a store-and-load trip through the ini
 * file at several scramble offsets and must never appear in clear. Other tests cover the
 * per-encoder presets and locks, the order in which ValidatePrefs reports problems, loading and
 * saving the dialog's values with the preferences password, token insertion with its length cut,
 * mask checking, and new category names with the masks field limit. The fixture tests read and
 * write an ini file in the temporary home folder that TTempHomeTest provides. The plain TEST cases
 * call the rules with values alone.
 */
#include "PrefsRules.h"

#include "Settings.h"
#include "TestHome.h"
#include "nvIniFiles.h"
#include "nvScramble.h"
#include "nvTextCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace PrefsRules;

// Fixture for the tests that need a file: every TZentorIni and TIniEditor in them is pointed at
// the path IniFile gives.
class PrefsRulesTest : public TTempHomeTest
{
protected:
    // PathOf puts the name inside the temporary home folder, so the tests never touch an ini file
    // anywhere else.
    QString IniFile() const { return PathOf(QStringLiteral("Zentor.ini")); }
};

// Every printable character of Windows-1252, in code order.
QString PrintableWin1252()
{
    // Runs through bytes 0x20 to 0xFF and skips DEL and the five bytes Windows-1252 leaves
    // undefined, which leaves 224 - 6 = 218 characters to decode.
    QByteArray bytes;
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            continue;
        bytes.append(static_cast<char>(c));
    }
    return nv::FromWin1252(bytes);
}

// Three offsets, 64 lengths and the starts 0, 61, 122 and 183 (the last below 218) give 768 round
// trips. Each trip is a store followed by a load.
TEST_F(PrefsRulesTest, FtpPasswordsComeBackWhateverTheirCharactersLengthAndOffset)
{
    const QString all = PrintableWin1252();
    // One TZentorIni serves the whole loop while the offset is rewritten beneath it through a
    // separate TIniEditor on the same file.
    const TZentorIni ini(IniFile());
    for (const int offset : {0, 9, 200}) {
        // The offset must be in the file before storing, because the round trip has to hold for
        // whatever offset a station sets.
        TIniEditor(IniFile(), TFileLocation::PathInFileName)
            .WriteInt(QStringLiteral("Security"), QStringLiteral("ScrambleOffset"), offset);
        for (int length = 1; length <= 64; ++length) {
            // Each length takes another stretch of the alphabet, so every character is tried at
            // many positions; blanks and quotes at either end are among them.
            for (int start = 0; start < all.size(); start += 61) {
                // Picks every seventh character from the start, wrapping at 218. For example,
                // start 0 and length 3 take indices 0, 7 and 14: a blank, an apostrophe and a
                // period. Because 7 and 218 share no factor, a 64-character password never repeats
                // an index.
                QString password;
                for (int i = 0; i < length; ++i)
                    password.append(all[(start + i * 7) % all.size()]);
                TFtpTarget target;
                target.ServerURL = QStringLiteral("ftp.example.org");
                target.UserName = QStringLiteral("station");
                target.Password = password;
                // A target stored under "FTPUserDef" reads back as Billboard2, the second
                // billboard.
                StoreFtpTarget(ini, "FTPUserDef", target);
                TFtpSettings read;
                LoadFtpSettings(ini, read);
                // ASSERT ends the test at the first mismatch, so a broken codec reports one offset
                // and length instead of hundreds of failures.
                ASSERT_EQ(read.Billboard2.Password, password) << "offset " << offset << " length " << length;
            }
        }
    }
}

TEST_F(PrefsRulesTest, FtpPasswordsBeyondWindows1252ComeBackToo)
{
    // Typed in the dialog or given to --set-ftp-password, a password may hold any character.
    const TZentorIni ini(IniFile());
    // These characters cannot be encoded in Windows-1252, so the stored form has to carry more
    // than single Windows-1252 bytes.
    const QString passwords[] = {
        QStringLiteral("\u03a9mega-\u00e9t\u00e9"),           // Greek with accented Latin
        QStringLiteral("\u5bc6\u7801"),                       // Chinese
        QStringLiteral("key-\U0001F511-\u20ac"),              // beyond the BMP, euro sign
        QStringLiteral("\u0410\u0411\u0412 \r\n\"quoted\" "), // Cyrillic, CR LF, quotes, blanks
    };
    for (const int offset : {0, 9, 200}) {
        TIniEditor(IniFile(), TFileLocation::PathInFileName)
            .WriteInt(QStringLiteral("Security"), QStringLiteral("ScrambleOffset"), offset);
        for (const QString& password : passwords) {
            TFtpTarget target;
            target.Password = password;
            // A target stored under "FTP" reads back as Billboard1.
            StoreFtpTarget(ini, "FTP", target);
            // The file is read as UTF-8 and searched for the password's first two characters,
            // which would show if any part of the password were written in clear.
            EXPECT_FALSE(
                QString::fromUtf8(ReadFile(QStringLiteral("Zentor.ini"))).contains(password.left(2)));
            TFtpSettings read;
            LoadFtpSettings(ini, read);
            EXPECT_EQ(read.Billboard1.Password, password) << "offset " << offset;
        }
    }
}

// Checks two things: the stored password is unreadable and printable, and a value in the older
// scrambled form still loads.
TEST_F(PrefsRulesTest, FtpPasswordIsNeverStoredInClearAndTheOlderFormStillReads)
{
    const TZentorIni ini(IniFile());
    TFtpTarget target;
    target.Password = QStringLiteral("Secret-Pass 42");
    StoreFtpTarget(ini, "FTP", target);
    // Searches the raw bytes of the file, so the check holds whatever text encoding the ini writer
    // uses.
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains("Secret"));
    const QString stored = TIniEditor(IniFile(), TFileLocation::PathInFileName)
                               .ReadStr(QStringLiteral("FTP"), QStringLiteral("Pwd"), QString());
    // Every stored character must lie between 33 and 126. That keeps blanks, control characters
    // and non-ASCII out of the file whatever the password holds.
    for (const QChar c : stored)
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127) << stored.toStdString();

    // A file written by an earlier version holds the scrambled text itself.
    TIniEditor(IniFile(), TFileLocation::PathInFileName)
        .WriteStr(QStringLiteral("FTP"), QStringLiteral("Pwd"),
                  nv::ScrambleByPosition(QStringLiteral("oldpass"), 9));
    // The old form has no "{hex}" prefix, unlike the value StoreFtpTarget writes (see
    // SettingsTest), so the loader has to accept both forms.
    TFtpSettings read;
    LoadFtpSettings(ini, read);
    EXPECT_EQ(read.Billboard1.Password, QStringLiteral("oldpass"));
}

// Table test of EncoderRules for encoders 0 to 8. Encoder 0 alone has a scroll maximum of 250 and
// a set, locked block mode. Encoders 3 and 4 turn off init, scrolling, send options and the
// interval. Encoder 5 alone presets 2400 baud. Only encoders 2 and 7 allow TCP.
TEST(EncoderRulesTest, EachEncoderGetsItsPresetsAndLocks)
{
    // One row of expected rules. Block is the expected TBlockMode, and SecondCaption is the
    // expected caption of the second send option.
    struct TCase
    {
        int Encoder;
        const char* Baud;
        bool Init;
        bool Scroll;
        int ScrollMax;
        bool Tcp;
        const char* SecondCaption;
        bool SendOptions;
        TBlockMode Block;
        bool Interval;
    };
    const TCase cases[] = {
        {0, "9600", true, true, 250, false, "PS Only", true, TBlockMode::SetLocked, true},
        {1, "9600", true, true, 9, false, "Dynamic PS Only", true, TBlockMode::Free, true},
        {2, "9600", true, true, 9, true, "Dynamic PS Only", true, TBlockMode::Free, true},
        {3, "9600", false, false, 9, false, "PS Only", false, TBlockMode::ClearedLocked, false},
        {4, "9600", false, false, 9, false, "PS Only", false, TBlockMode::ClearedLocked, false},
        {5, "2400", true, false, 9, false, "Dynamic PS Only", true, TBlockMode::Free, true},
        {6, "9600", true, true, 9, false, "Dynamic PS Only", true, TBlockMode::Free, true},
        {7, "9600", true, true, 9, true, "Dynamic PS Only", true, TBlockMode::Free, true},
        {8, "9600", false, false, 9, false, "Dynamic PS Only", true, TBlockMode::Free, true},
    };
    for (const TCase& c : cases) {
        const TEncoderRules r = EncoderRules(c.Encoder);
        SCOPED_TRACE(c.Encoder);
        EXPECT_EQ(r.BaudPreset, QString::fromLatin1(c.Baud));
        // The preset must be one of the offered rates, or the dialog could not select it.
        EXPECT_TRUE(r.BaudRates.contains(r.BaudPreset));
        EXPECT_EQ(r.InitEnabled, c.Init);
        EXPECT_EQ(r.ScrollEnabled, c.Scroll);
        // ScrollMax is compared only where scrolling is enabled, so rows with scrolling off carry
        // 9 there without it being checked.
        if (c.Scroll) {
            EXPECT_EQ(r.ScrollMax, c.ScrollMax);
        }
        EXPECT_EQ(r.TcpAllowed, c.Tcp);
        // The first send option caption is "Text Only" for every encoder. Only the second caption
        // varies.
        EXPECT_EQ(r.SendOptionCaptions.value(0), QStringLiteral("Text Only"));
        EXPECT_EQ(r.SendOptionCaptions.value(1), QString::fromLatin1(c.SecondCaption));
        EXPECT_EQ(r.SendOptionsEnabled, c.SendOptions);
        // ResetSendOption is always the opposite of SendOptionsEnabled, so an encoder that locks
        // the send options also resets the choice.
        EXPECT_EQ(r.ResetSendOption, !c.SendOptions);
        EXPECT_EQ(r.BlockMode, c.Block);
        EXPECT_EQ(r.IntervalEnabled, c.Interval);
    }
}

// The starting values break five rules at once. Each step then fixes the problem just reported,
// which shows the next warning in the fixed order: inventory name, inventory file, port clash, COM
// port clash, password.
TEST(ValidatePrefsTest, WarningsComeInTheirOrder)
{
    TPrefsValues v;
    v.UseInvFile = true;
    v.InvSrc = 0;
    v.ListenPort = 5500;
    v.XfrPort = 5500;
    v.ConnectType = 0;
    v.RdsEnabled = true;
    v.PortNo = 3;
    v.RDSPort = 3;
    v.SecEnb = true;
    // The predicate passed to ValidatePrefs answers whether a file exists: none says no file does,
    // any says every file does.
    const auto none = [](const QString&) {
        return false;
    };
    const auto any = [](const QString&) {
        return true;
    };

    // An empty name is reported before any existence check, even though the predicate would also
    // fail.
    EXPECT_EQ(ValidatePrefs(v, none), QStringLiteral("You must enter an inventory file name."));
    v.InvFileName = QStringLiteral("/no/such/CMINVZZ.DAT");
    EXPECT_EQ(ValidatePrefs(v, none),
              QStringLiteral("The inventory file /no/such/CMINVZZ.DAT does not exist"));
    // Listen and transfer ports are both 5500.
    EXPECT_EQ(ValidatePrefs(v, any),
              QStringLiteral("The Listen Port and File Transfer Port values must be different."));
    v.XfrPort = 6000;
    // With ConnectType 0 and RDS enabled, host and RDS COM ports are both 3.
    EXPECT_EQ(ValidatePrefs(v, any), QStringLiteral("The Host COM port and RDS COM port must be different."));
    v.RDSPort = 4;
    // Security is on, but there is neither a held password nor a stored one.
    EXPECT_EQ(ValidatePrefs(v, any),
              QStringLiteral("There is a problem with your password settings.  Redo them."));
    v.HeldPassword = QStringLiteral("s3cret");
    // An empty string means no warning remains.
    EXPECT_EQ(ValidatePrefs(v, any), QString());

    // A remote inventory, a TCP/IP host link or a stored password each lift their check.
    TPrefsValues w = v;
    w.HeldPassword.clear();
    w.PasswordStored = true;
    w.InvSrc = 1;
    w.InvFileName.clear();
    w.ConnectType = 1;
    w.RDSPort = w.PortNo;
    EXPECT_EQ(ValidatePrefs(w, none), QString());
}

// Loading an unwritten file gives the dialog defaults, and saving normalises values. Encoder 4
// allows no TCP, so CommMode 1 is saved as 0, and the IP address loses its padding blanks.
TEST_F(PrefsRulesTest, SavedValuesReadBackAndAnEncoderWithoutTcpIsSavedSerial)
{
    TIniEditor e(IniFile(), TFileLocation::PathInFileName);
    e.WriteInt(QStringLiteral("RDS"), QStringLiteral("Encoder"), 4);
    e.WriteInt(QStringLiteral("RDS"), QStringLiteral("CommMode"), 1);
    const TZentorIni ini(IniFile());
    // Keys missing from the file come back with the dialog defaults, which differ from the poster
    // defaults. For example, TxtBB is empty in LoadPostingSettings.
    TPrefsValues v = LoadPrefs(ini);
    EXPECT_EQ(v.TxtBB, QStringLiteral("Now playing on your station..."));
    EXPECT_EQ(v.RemoteName, QStringLiteral("Zentor"));
    EXPECT_EQ(v.IPAddress, QStringLiteral("127.000.000.001"));
    EXPECT_EQ(v.TextScrollRate, 2);
    EXPECT_EQ(v.RDSPort, 2);

    v.IPAddress = QStringLiteral("192.168.  1. 20");
    v.TxtBB.clear();
    SavePrefs(ini, v);
    EXPECT_EQ(ini.Int("RDS", "CommMode"), 0);
    EXPECT_EQ(ini.Text("TCPIP", "IPAddress"), QStringLiteral("192.168.1.20"));
    // Emptied by the operator, it stays empty instead of coming back as the default.
    EXPECT_EQ(LoadPrefs(ini).TxtBB, QString());
    // Security is off, so saving writes no SecPwd key.
    EXPECT_FALSE(e.ValueExists(QStringLiteral("General"), QStringLiteral("SecPwd")));

    v.SecEnb = true;
    v.HeldPassword = QStringLiteral("OnAir");
    SavePrefs(ini, v);
    // The password is stored lower-cased, so only the lower-case entry matches and the original
    // spelling "OnAir" fails.
    EXPECT_TRUE(CheckPreferencesPassword(ini, QStringLiteral("onair")));
    EXPECT_FALSE(CheckPreferencesPassword(ini, QStringLiteral("OnAir")));
    v.HeldPassword.clear(); // saved again without a new password: the stored one stays
    SavePrefs(ini, v);
    EXPECT_TRUE(CheckPreferencesPassword(ini, QStringLiteral("onair")));
    v.SecEnb = false;
    SavePrefs(ini, v);
    // Saving with security off removes the stored password key.
    EXPECT_FALSE(e.ValueExists(QStringLiteral("General"), QStringLiteral("SecPwd")));
}

// The token goes in at the caret and the caret moves past it. The result is then cut to 255
// characters and the caret clamped to that length.
TEST(InsertTokenTest, TokenGoesInAtTheCaretAndTheTextIsCut)
{
    struct TCase
    {
        QString Text;
        int Caret;
        QString Token;
        QString Want;
        int WantCaret;
    };
    // Worked cases: 250 x plus the 14-character "<%SongArtist%>" make 264, cut to 255 with "<%Son"
    // left, and the caret 264 clamps to 255. The 6-character "<%CR%>" at caret 0 makes 256, which
    // drops one trailing x and leaves the caret at 6.
    const TCase cases[] = {
        {QStringLiteral("Now"), 0, QStringLiteral("<%CR%>"), QStringLiteral("<%CR%>Now"), 6},
        {QStringLiteral("Now"), 3, QStringLiteral("<%LF%>"), QStringLiteral("Now<%LF%>"), 9},
        {QStringLiteral("AB"), 1, QStringLiteral("<%SongTitle%>"), QStringLiteral("A<%SongTitle%>B"), 14},
        {QString(250, u'x'), 250, QStringLiteral("<%SongArtist%>"),
         QString(250, u'x') + QStringLiteral("<%Son"), 255},
        {QString(250, u'x'), 0, QStringLiteral("<%CR%>"), QStringLiteral("<%CR%>") + QString(249, u'x'), 6},
    };
    for (const TCase& c : cases) {
        const TInsertResult r = InsertToken(c.Text, c.Caret, c.Token);
        EXPECT_EQ(r.Text, c.Want);
        EXPECT_EQ(r.Caret, c.WantCaret);
    }
}

// A mask must be exactly four characters. Letters, digits and the signs shown are accepted, while
// '-' and a blank are rejected. A mask made only of '?' and '*' is refused.
TEST(CheckMaskTest, LengthCharactersAndWildCards)
{
    struct TCase
    {
        const char* Mask;
        TMaskCheck Want;
        QChar Invalid;
    };
    const TCase cases[] = {
        {"Z?Z?", TMaskCheck::Accepted, {}},           {"#???", TMaskCheck::Accepted, {}},
        {"!{}9", TMaskCheck::Accepted, {}},           {"ab1c", TMaskCheck::Accepted, {}},
        {"ABC", TMaskCheck::WrongLength, {}},         {"ABCDE", TMaskCheck::WrongLength, {}},
        {"A-B1", TMaskCheck::InvalidCharacter, u'-'}, {"A B1", TMaskCheck::InvalidCharacter, u' '},
        {"??**", TMaskCheck::AllWildCards, {}},       {"****", TMaskCheck::AllWildCards, {}},
    };
    for (const TCase& c : cases) {
        // CheckMask fills this with the offending character, which MaskMessage then appends to its
        // text.
        QChar invalid;
        EXPECT_EQ(CheckMask(QString::fromLatin1(c.Mask), &invalid), c.Want) << c.Mask;
        if (c.Want == TMaskCheck::InvalidCharacter) {
            EXPECT_EQ(MaskMessage(c.Want, invalid), QStringLiteral("Invalid mask character: ") + c.Invalid);
        }
    }
    EXPECT_EQ(MaskMessage(TMaskCheck::WrongLength, {}), QStringLiteral("Mask must be 4 characters long"));
    // JoinMasks sorts the masks before joining them with commas.
    EXPECT_EQ(JoinMasks({QStringLiteral("ZZ##"), QStringLiteral("Z?Z?"), QStringLiteral("A###")}),
              QStringLiteral("A###,Z?Z?,ZZ##"));
}

TEST(CatalogueRulesTest, NewCategoryNamesAreFreeWithoutRegardToCaseAndMasksFitTheirField)
{
    // The plain name is used when it is free.
    EXPECT_EQ(NewCategoryName({QStringLiteral("Music")}), QStringLiteral("New Category"));
    // Taken names are compared without regard to case, so "new category" blocks the plain name and
    // "NEW CATEGORY 2" blocks 2, which leaves 3.
    EXPECT_EQ(NewCategoryName({QStringLiteral("new category"), QStringLiteral("NEW CATEGORY 2")}),
              QStringLiteral("New Category 3"));

    QString problem;
    QStringList masks;
    // The masks run A000 to A050.
    for (int i = 0; i < 51; ++i) // 51 masks of 4 and 50 commas: 254 characters
        masks.append(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(MasksFieldText(masks, &problem).size(), 254);
    EXPECT_TRUE(problem.isEmpty());
    // A 52nd mask makes 52 × 4 + 51 = 259 characters, over 255. The text comes back empty and the
    // problem is set.
    masks.append(QStringLiteral("Z999"));
    EXPECT_TRUE(MasksFieldText(masks, &problem).isEmpty());
    EXPECT_EQ(problem, QStringLiteral("A category holds at most 255 characters of masks."));
}

} // namespace
