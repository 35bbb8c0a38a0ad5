/*
 * Tests string casing, window placement, the single-byte codec, and the file, settings, version
 * and serial-port helpers. The file tests run on the TTempHomeTest fixture, which supplies a
 * temporary home directory together with its WriteFile and PathOf helpers.
 */
#include "TestHome.h"
#include "nvComPorts.h"
#include "nvIniFiles.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

TEST(UtilsTest, ProperCase)
{
    // Each pair is an input and its expected output. The cases cover words after spaces, slashes,
    // brackets and quotes, an apostrophe inside a word, all-capital input being lowered, and empty
    // or digit-only text.
    const std::pair<const char*, const char*> cases[] = {
        {"the who - live at leeds (remastered)", "The Who - Live At Leeds (Remastered)"},
        {"ac/dc", "Ac/Dc"},
        {"(mono)", "(Mono)"},
        {"o'brien", "O'brien"},
        {"a/b/c", "A/b/C"},
        {"MR. BIG \"LIVE\"", "Mr. Big \"Live\""},
        {"", ""},
        {"1999", "1999"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(nv::ProperCase(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(nv::ProperCase(QStringLiteral("\u00e9t\u00e9 indien")), QStringLiteral("\u00e9t\u00e9 Indien"));
}

TEST(UtilsTest, PlaceOverOwnerKeepsTheWindowOnTheOwnersMonitor)
{
    // The right monitor spans x from 1920 to 3200, and 3200 is the bound used in the second case.
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    // Centring in the first case gives 100 + (800 − 400) / 2 = 300 and 100 + (600 − 200) / 2 =
    // 300. In the last case the centred top is 900 + (300 − 200) / 2 = 950, and a 200-high box
    // there would pass 1080, so the expected top is 950 − 220.
    const QSize box(400, 200);
    // Centred when it fits.
    EXPECT_EQ(nv::PlaceOverOwnerPos(QRect(100, 100, 800, 600), box, left), QPoint(300, 300));
    // Owner near the right edge of the right-most monitor: 20 pixels stay free on the right.
    EXPECT_EQ(nv::PlaceOverOwnerPos(QRect(3000, 100, 300, 300), box, right), QPoint(3200 - 400 - 20, 150));
    // Negative left or top becomes 20.
    EXPECT_EQ(nv::PlaceOverOwnerPos(QRect(-100, -100, 200, 200), box, left), QPoint(20, 20));
    // Past the bottom: moved up by its own height plus 20.
    EXPECT_EQ(nv::PlaceOverOwnerPos(QRect(100, 900, 800, 300), box, left), QPoint(300, 950 - 220));
}

TEST(UtilsTest, TextCodecIsWindows1252)
{
    // Builds each byte value from 0 to 255 once, so the round trip covers the whole code page.
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(static_cast<char>(i));
        return b;
    }();
    // The decode-then-encode round trip must give back all 256 bytes unchanged.
    EXPECT_EQ(nv::ToWin1252(nv::FromWin1252(all)), all);
    EXPECT_EQ(nv::FromWin1252(QByteArray("\x80\x93\xe9")), QStringLiteral("\u20ac\u201c\u00e9"));
    // A character outside the code page becomes a single '?', including one outside the basic
    // plane that takes two UTF-16 units.
    EXPECT_EQ(nv::ToWin1252(QStringLiteral("a\u4e2db\U0001F600c")), QByteArray("a?b?c"));
    EXPECT_FALSE(nv::IsWin1252(QStringLiteral("\u4e2d")));
}

// The empty subclass gives the file tests their own suite name on the temporary-home fixture.
class UtilsFileTest : public TTempHomeTest
{
};

TEST_F(UtilsFileTest, FileWriteTimeIsUtcAndTakesWildcards)
{
    WriteFile(QStringLiteral("b.DAT"), "x");
    WriteFile(QStringLiteral("a.DAT"), "y");
    const QByteArray path = QFile::encodeName(PathOf(QStringLiteral("a.DAT")));
    const utimbuf times{1394024709, 1394024709}; // 2014-03-05 13:05:09 UTC
    // Setting both the access and the modification time makes the write time that is read back
    // exact.
    ASSERT_EQ(::utime(path.constData(), &times), 0);

    QDateTime t;
    ASSERT_TRUE(nv::FileWriteTime(PathOf(QStringLiteral("a.DAT")), &t));
    // The result must compare equal to the UTC value, so the helper reports the write time in UTC.
    EXPECT_EQ(t, QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9), Qt::UTC));
    ASSERT_TRUE(nv::FileWriteTime(PathOf(QStringLiteral("?.DAT")), &t)); // first by name: a.DAT
    EXPECT_EQ(t.toSecsSinceEpoch(), 1394024709);
    // A wildcard with no match fails in the same way as a plain missing name.
    EXPECT_FALSE(nv::FileWriteTime(PathOf(QStringLiteral("missing.*")), &t));
    EXPECT_FALSE(nv::FileWriteTime(PathOf(QStringLiteral("missing.dat")), &t));
}

TEST_F(UtilsFileTest, SettingsPathsTempFilesVersionAndComPorts)
{
    const QString sep = QDir::separator();
    // Code 0 joins the directory of the given program path with the file name, code 7 returns the
    // bare name, and code 1 with an empty program path still yields a path ending in separator
    // plus name.
    EXPECT_EQ(nv::SettingsFilePath(0, QStringLiteral("/opt/zentor/zentor"), QStringLiteral("Zentor.ini")),
              QStringLiteral("/opt/zentor") + sep + QStringLiteral("Zentor.ini"));
    EXPECT_EQ(nv::SettingsFilePath(7, QStringLiteral("/opt/zentor/zentor"), QStringLiteral("Zentor.ini")),
              QStringLiteral("Zentor.ini"));
    EXPECT_TRUE(nv::SettingsFilePath(1, QString(), QStringLiteral("x.ini")).endsWith(sep + QStringLiteral("x.ini")));

    QString temp;
    // NewTempFileName creates the file, empty and with the "~nv" prefix, and two calls give
    // different names. The test removes both files afterwards.
    ASSERT_TRUE(nv::NewTempFileName(&temp));
    const QFileInfo info(temp);
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("~nv")));
    QString second;
    ASSERT_TRUE(nv::NewTempFileName(&second));
    EXPECT_NE(temp, second);
    QFile::remove(temp);
    QFile::remove(second);

    nv::TFileVersion v;
    // An empty path reads the running program's own version, whose four parts joined with dots
    // must equal BuildText.
    ASSERT_TRUE(nv::FileVersion(QString(), &v));
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build), nv::BuildText());
    // On failure the version fields are zeroed, and Message starts with the prefix the test
    // expects.
    EXPECT_FALSE(nv::FileVersion(PathOf(QStringLiteral("none.exe")), &v));
    EXPECT_EQ(v.Major, 0);
    EXPECT_TRUE(v.Message.startsWith(QStringLiteral("2:"))) << v.Message.toStdString();

    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    // With no entry in the ini file, port 1 maps to the first serial device. A COM3 entry in the
    // ComPorts section then sets the device used for port 3.
    EXPECT_EQ(nv::ComPortDeviceName(1, ini), QStringLiteral("/dev/ttyS0"));
    TIniEditor(ini, TFileLocation::PathInFileName)
        .WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM3"), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(nv::ComPortDeviceName(3, ini), QStringLiteral("/dev/pts/7"));
}

} // namespace
