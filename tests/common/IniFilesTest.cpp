/*
 * Exercises two INI readers over one temporary home. TIniEditor resolves its file name from a
 * location rule, deletes keys on empty values and re-reads the file on every call. TnvIniFile
 * keeps empty values and reads "$" hex integers. Both work on the same file, so a value written by
 * one is checked through the other. The last tests cover how nv::TIniFileAccess::Usable tells
 * usable, missing and unusable files apart, and calls with an empty section or file name, which
 * change nothing.
 */
#include "TestHome.h"
#include "nvIniFiles.h"
#include "nvTextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/stat.h>

namespace {

const QString kSec = QStringLiteral("General");

class IniFilesTest : public TTempHomeTest
{
protected:
    // A bare name, so the file resolves under Home() by the default location rule.
    TIniEditor Editor() const { return TIniEditor(QStringLiteral("Zentor.ini")); }
};

TEST_F(IniFilesTest, FullFileNameFollowsLocationAndNameRules)
{
    const QString sep = QDir::separator();
    struct Case
    {
        TFileLocation location;
        QString name;
        QString expected;
    };
    // A leading backslash is dropped before joining to Home(), and a name with a drive path is
    // used as it stands. Under PathInFileName, ".ini" is added only when the folder part holds no
    // dot, as the "my.folder" case shows.
    const Case cases[] = {
        {TFileLocation::ApplicationPath, QStringLiteral("Zentor.ini"), Home() + sep + QStringLiteral("Zentor.ini")},
        {TFileLocation::ApplicationPath, QStringLiteral("\\Zentor.ini"), Home() + sep + QStringLiteral("Zentor.ini")},
        {TFileLocation::ApplicationPath, QStringLiteral("C:\\Data\\My.Folder\\settings"),
         QStringLiteral("C:\\Data\\My.Folder\\settings")},
        {TFileLocation::PathInFileName, QStringLiteral("/srv/zentor/settings"), QStringLiteral("/srv/zentor/settings.ini")},
        {TFileLocation::PathInFileName, QStringLiteral("/srv/my.folder/settings"), QStringLiteral("/srv/my.folder/settings")},
    };
    for (const Case& c : cases) {
        const TIniEditor ini(c.name, c.location);
        EXPECT_EQ(ini.FullFileName(), c.expected) << c.name.toStdString();
    }
    // A bare name gets ".ini" unless the folder part already holds a dot.
    const TIniEditor bare(QStringLiteral("settings"));
    // The temporary home's own path may hold a dot, which by the rule above suppresses the
    // extension, so the expectation follows Home().
    EXPECT_EQ(bare.FullFileName(),
              Home() + sep + (Home().contains(u'.') ? QStringLiteral("settings") : QStringLiteral("settings.ini")));
}

TEST_F(IniFilesTest, BooleanTextRule)
{
    const TIniEditor ini = Editor();
    const TnvIniFile file(PathOf(QStringLiteral("Zentor.ini")));
    // Only "1" and "yes" or "true" in any case read as true. "On", "2" and "01" read as false even
    // though they look true or numeric.
    const std::pair<const char*, bool> cases[] = {{"yes", true}, {"Yes", true}, {"TRUE", true}, {"true", true},
                                                  {"1", true},   {"On", false}, {"2", false},   {"01", false}};
    for (const auto& [text, expected] : cases) {
        // Written as text so the reader meets it as stored.
        ini.WriteStr(kSec, QStringLiteral("Flag"), QString::fromLatin1(text));
        // The default is always the opposite of the expected result, so a reader that fell back to
        // its default would fail the case.
        EXPECT_EQ(ini.ReadBool(kSec, QStringLiteral("Flag"), !expected), expected) << text;
        // TnvIniFile opened on the same path must apply the same rule.
        EXPECT_EQ(file.ReadBool(kSec, QStringLiteral("Flag"), !expected), expected) << text;
    }
    // "Flag=" is present and empty: false, whatever the default.
    file.WriteString(kSec, QStringLiteral("Flag"), QString());
    EXPECT_FALSE(ini.ReadBool(kSec, QStringLiteral("Flag"), true));
    // A missing key, unlike an empty one, yields the default.
    EXPECT_TRUE(ini.ReadBool(kSec, QStringLiteral("Missing"), true));
    EXPECT_FALSE(ini.ReadBool(kSec, QStringLiteral("Missing"), false));
    ini.WriteBool(kSec, QStringLiteral("Flag"), true);
    // WriteBool stores the words True and False, and each class reads what the other wrote.
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("Flag"), QString()), QStringLiteral("True"));
    file.WriteBool(kSec, QStringLiteral("Flag"), false);
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("Flag"), QString()), QStringLiteral("False"));
}

TEST_F(IniFilesTest, EmptyValueDeletesKeyAndEmptyKeyDeletesSection)
{
    const TIniEditor ini = Editor();
    ini.WriteStr(QStringLiteral("FTP"), QStringLiteral("Port"), QStringLiteral("2121"));
    ini.WriteStr(QStringLiteral("FTP"), QStringLiteral("ServerURL"), QStringLiteral("ftp.example.org"));
    // In TIniEditor an empty value removes the key, so the read falls back to "21". The section
    // survives because ServerURL remains.
    ini.WriteStr(QStringLiteral("FTP"), QStringLiteral("Port"), QString());
    EXPECT_EQ(ini.ReadStr(QStringLiteral("FTP"), QStringLiteral("Port"), QStringLiteral("21")), QStringLiteral("21"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("FTP"), QStringLiteral("Port")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("FTP")));

    // An empty key removes the whole section: the lower-case name still matches "[FTP]", and the
    // value is ignored.
    ini.WriteStr(QStringLiteral("ftp"), QString(), QStringLiteral("ignored"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("FTP")));
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains("[FTP]"));

    // TnvIniFile keeps an empty value as "Key=".
    const TnvIniFile file(PathOf(QStringLiteral("Zentor.ini")));
    file.WriteString(kSec, QStringLiteral("Empty"), QString());
    EXPECT_TRUE(file.ValueExists(kSec, QStringLiteral("Empty")));
    // ReadString returns the stored empty value, not "def", so the two classes differ on empty
    // values.
    EXPECT_EQ(file.ReadString(kSec, QStringLiteral("Empty"), QStringLiteral("def")), QString());
}

TEST_F(IniFilesTest, NamesMatchWithoutCaseAndForeignLinesStay)
{
    // Mixed-case names, a padded key, two comment styles, an unknown key, a blank line and CRLF
    // endings, to see what a rewrite keeps.
    WriteFile(QStringLiteral("Zentor.ini"), "; station settings\r\n"
                                            "[general]\r\n"
                                            "  connecttype = 1  \r\n"
                                            "# a note\r\n"
                                            "Custom=kept\r\n"
                                            "\r\n"
                                            "[Other]\r\n"
                                            "X=1\r\n");
    const TIniEditor ini = Editor();
    // Section and key match whatever their case, and the padding around key and value is ignored.
    EXPECT_EQ(ini.ReadInt(QStringLiteral("GENERAL"), QStringLiteral("ConnectType"), 0), 1);
    ini.WriteInt(QStringLiteral("General"), QStringLiteral("CONNECTTYPE"), 0);
    ini.WriteStr(QStringLiteral("General"), QStringLiteral("AltMessages"), QStringLiteral("True"));
    // The rewrite keeps the key's stored spelling but drops its padding. It also keeps comments
    // and CRLF line ends, and puts the new key at the end of its section, before the blank line.
    EXPECT_EQ(ReadFile(QStringLiteral("Zentor.ini")), QByteArray("; station settings\r\n"
                                                                 "[general]\r\n"
                                                                 "connecttype=0\r\n"
                                                                 "# a note\r\n"
                                                                 "Custom=kept\r\n"
                                                                 "AltMessages=True\r\n"
                                                                 "\r\n"
                                                                 "[Other]\r\n"
                                                                 "X=1\r\n"));
    QStringList keys;
    ini.ReadSection(QStringLiteral("GENERAL"), keys);
    // Keys come back in file order with their stored spelling. Comment lines are not keys, as the
    // next check confirms.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("connecttype"), QStringLiteral("Custom"), QStringLiteral("AltMessages")}));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("General"), QStringLiteral("; station settings")));
}

TEST_F(IniFilesTest, NumbersAndCharacters)
{
    const TIniEditor ini = Editor();
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {{"abc", 7}, {"-3.9", -3}, {"12.7", 12}, {"  42 ", 42}, {"", 7}, {"99999999999", 7}};
    for (const auto& c : cases) {
        ini.WriteStr(kSec, QStringLiteral("N"), QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadInt(kSec, QStringLiteral("N"), 7), c.expected) << c.text;
    }
    ini.WriteReal(kSec, QStringLiteral("R"), 45632.12345);
    EXPECT_DOUBLE_EQ(ini.ReadReal(kSec, QStringLiteral("R"), 0), 45632.12345);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(kSec, QStringLiteral("Missing"), 1.5), 1.5);
    ini.WriteStr(kSec, QStringLiteral("R"), QStringLiteral("x1"));
    // Text that is not a number yields the default for reals too.
    EXPECT_DOUBLE_EQ(ini.ReadReal(kSec, QStringLiteral("R"), 2.5), 2.5);

    ini.WriteChar(kSec, QStringLiteral("C"), u'Z');
    EXPECT_EQ(ini.ReadChar(kSec, QStringLiteral("C"), u'a'), QChar(u'Z'));
    EXPECT_EQ(ini.ReadChar(kSec, QStringLiteral("Missing"), u'a'), QChar(u'a'));

    const QDateTime when(QDate(2014, 3, 5), QTime(13, 5, 9));
    ini.WriteDateTime(kSec, QStringLiteral("D"), when);
    // The date and time round-trip to the second.
    EXPECT_EQ(ini.ReadDateTime(kSec, QStringLiteral("D"), QDateTime()), when);
    ini.WriteStr(kSec, QStringLiteral("D"), QStringLiteral("not a date"));
    // Unparsable text gives back the default.
    EXPECT_EQ(ini.ReadDateTime(kSec, QStringLiteral("D"), when), when);

    const TnvIniFile file(PathOf(QStringLiteral("Zentor.ini")));
    file.WriteString(kSec, QStringLiteral("H"), QStringLiteral("$1F"));
    // TnvIniFile reads "$" as a hexadecimal prefix, so 1F gives 31.
    EXPECT_EQ(file.ReadInteger(kSec, QStringLiteral("H"), 0), 31);
    file.WriteString(kSec, QStringLiteral("H"), QStringLiteral("12.7"));
    // Unlike ReadInt, ReadInteger rejects a fraction and returns the default 5.
    EXPECT_EQ(file.ReadInteger(kSec, QStringLiteral("H"), 5), 5);
}

TEST_F(IniFilesTest, ValuesRoundTripAndAreCutWhenRead)
{
    const TIniEditor ini = Editor();
    // Padding, both quote kinds, '=' and ';' inside a value, and non-ASCII characters must each
    // read back unchanged.
    const QString samples[] = {QStringLiteral("  padded  "), QStringLiteral("\"quoted\""), QStringLiteral("'single'"),
                               QStringLiteral("a=b;c"), QStringLiteral("Caf\u00e9 \u20ac5")};
    for (const QString& v : samples) {
        ini.WriteStr(kSec, QStringLiteral("V"), v);
        EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("V"), QString()), v) << v.toStdString();
    }
    // The file is Windows-1252.
    EXPECT_TRUE(ReadFile(QStringLiteral("Zentor.ini")).contains(QByteArray("V=Caf\xe9 \x80" "5")));

    // A line break cannot live in a value: it must not start a key of its own.
    ini.WriteStr(kSec, QStringLiteral("T"), QStringLiteral("a\r\nSecEnb=False"));
    EXPECT_FALSE(ini.ValueExists(kSec, QStringLiteral("SecEnb")));
    // Each of CR and LF becomes a space, hence the two spaces between "a" and "SecEnb".
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("T"), QString()), QStringLiteral("a  SecEnb=False"));

    const QString longValue(3000, u'x');
    ini.WriteStr(kSec, QStringLiteral("L"), longValue);
    // All 3000 characters are written, but a read returns at most 2047.
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("L"), QString()).size(), 2047);
}

TEST_F(IniFilesTest, EveryReadGoesToTheFile)
{
    const TIniEditor ini = Editor();
    ini.WriteStr(kSec, QStringLiteral("RemoteName"), QStringLiteral("One"));
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("RemoteName"), QString()), QStringLiteral("One"));
    // Another program replaces the file.
    WriteFile(QStringLiteral("Zentor.ini"), "[General]\nRemoteName=Two\n");
    // The replaced content shows at once, so nothing is cached between reads.
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("RemoteName"), QString()), QStringLiteral("Two"));
    // A second editor sees the first one's write at once.
    const TIniEditor other(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    ini.WriteStr(kSec, QStringLiteral("RemoteName"), QStringLiteral("Three"));
    EXPECT_EQ(other.ReadStr(kSec, QStringLiteral("RemoteName"), QString()), QStringLiteral("Three"));
}

TEST_F(IniFilesTest, WrittenFileIsOwnerOnlyAndMissingFileReadsDefaults)
{
    const TIniEditor ini = Editor();
    // Reading a missing file returns the default and does not create the file.
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("RemoteName"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("Zentor.ini"))));
    ASSERT_TRUE(ini.WriteStr(kSec, QStringLiteral("SecPwd"), QStringLiteral("secret")));
    const QFileInfo info(PathOf(QStringLiteral("Zentor.ini")));
    // The mask covers group and other read and write permissions, and the result must be empty.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // No temporary file is left behind.
    EXPECT_EQ(QDir(Home()).entryList(QDir::Files), QStringList{QStringLiteral("Zentor.ini")});
}

TEST_F(IniFilesTest, UnusableFilesAreToldApartFromMissingAndGoodOnes)
{
    // The values cycle modulo 251 and are zero where i*7919+13 is a multiple of 251. The first
    // such offset is 9 (71284 = 251*284), which is the offset the expected reason names.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    struct TCase
    {
        const char* name;
        std::function<void(const QString& path)> make;
        // An empty reason marks a file the check must accept.
        const char* reason; // empty: usable
    };
    const auto write = [](const QByteArray& bytes) {
        return [bytes](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
    };
    const TCase cases[] = {
        {"missing", [](const QString&) {}, ""},
        {"settings", write("; comment\r\n[General]\r\nConnectType=1\r\n"), ""},
        {"an old end-of-file mark", write("[General]\r\nConnectType=1\r\n\x1a"), ""},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, "it is a folder"},
        {"empty", write(""), "it is empty"},
        {"blanks only", write(" \r\n\t\r\n"), "it is empty"},
        {"random bytes", write(random), "it is not a text file (byte 0x00 at offset 9)"},
        {"a control character", write("[General]\r\nConnectType=\x01\r\n"), "it is not a text file (byte 0x01 at offset 23)"},
        {"text without sections", write("ConnectType=1\r\nthis is a note\r\n"), "it holds no [section] line"},
        {"a pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "it is not a regular file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become underscores so each case gets its own file name.
        const QString path = PathOf(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".ini"));
        c.make(path);
        QString reason;
        const bool usable = nv::TIniFileAccess::Usable(path, &reason);
        // Usable is true exactly when the expected reason is empty.
        EXPECT_EQ(usable, *c.reason == '\0');
        // The reason is compared by prefix only, so it may carry more detail. For usable cases the
        // prefix is empty, so the reason text goes unchecked.
        EXPECT_EQ(reason.left(static_cast<qsizetype>(std::strlen(c.reason))), QString::fromLatin1(c.reason));
    }
}

TEST_F(IniFilesTest, EmptySectionOrFileNameDoesNothing)
{
    TIniEditor ini = Editor();
    // An empty section refuses the write and returns false, and an empty key reads the default.
    EXPECT_FALSE(ini.WriteStr(QString(), QStringLiteral("K"), QStringLiteral("v")));
    EXPECT_EQ(ini.ReadStr(kSec, QString(), QStringLiteral("d")), QStringLiteral("d"));
    // With no file name, writes fail and reads give their defaults.
    ini.SetFileName(QString());
    EXPECT_FALSE(ini.WriteStr(kSec, QStringLiteral("K"), QStringLiteral("v")));
    EXPECT_EQ(ini.ReadStr(kSec, QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    // None of these calls created a file.
    EXPECT_TRUE(QDir(Home()).entryList(QDir::Files).isEmpty());
}

} // namespace
