/*
 * Builds a fake build tree, an installed bin and doc layout, and a per-user data folder under a
 * temporary root. It then checks where nv::ResolveHomeFolder and nv::ManualFile place the home
 * folder and manual for each exe folder.
 */
#include "nvHome.h"
#include "nvManuals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A build tree keeps its home and manuals beside the program; an installed copy keeps neither
// in its bin folder, however writable it is to the one who runs it.
TEST(InstalledLayoutTest, HomeAndManualsOfABuildTreeAndOfAnInstalledCopy)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString build = root.filePath(QStringLiteral("build/apps/zentor"));
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString doc = root.filePath(QStringLiteral("usr/share/doc/zentor"));
    const QString data = root.filePath(QStringLiteral("data"));
    for (const QString& dir : {build, bin, doc, data})
        ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString& file :
         {build + QStringLiteral("/Zentor.html"), doc + QStringLiteral("/Zentor.html")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Points the per-user data folder at the temporary root, and clears the home override variable
    // so it cannot decide the result.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qunsetenv("ZENTOR_TEST_HOME");

    struct TCase
    {
        QString exeDir;
        QString home;
        QString manual;
    };
    // A build folder is its own home and holds the manual. An installed bin folder gets its home
    // under XDG_DATA_HOME, named after the program, and its manual from share/doc beside bin, in a
    // folder with the name in lower case. For the real /usr/bin, the expected manual is the name
    // joined to that folder.
    const TCase cases[] = {
        {build, build, build + QStringLiteral("/Zentor.html")},
        {bin, data + QStringLiteral("/Zentor"), doc + QStringLiteral("/Zentor.html")},
        {QStringLiteral("/usr/bin"), data + QStringLiteral("/Zentor"),
         QStringLiteral("/usr/bin/Zentor.html")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.exeDir.toStdString());
        QString error;
        EXPECT_EQ(
            nv::ResolveHomeFolder(QString(), "ZENTOR_TEST_HOME", c.exeDir, QStringLiteral("Zentor"), &error),
            c.home)
            << error.toStdString();
        EXPECT_EQ(nv::ManualFile(QStringLiteral("Zentor.html"), c.exeDir), c.manual);
    }
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
