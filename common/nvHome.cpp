/*
 * Resolves and stores the folder a program treats as home, and builds paths whose trailing
 * separators may be native or '/'. A global string guarded by a mutex holds the folder given to
 * SetProgramFolder; until one is set, ProgramFolder falls back to the executable's folder whenever
 * a Qt application object exists. ResolveHomeFolder tries an explicit folder, an environment
 * variable, the executable's folder and the per-user data location in that order, and creates the
 * chosen folder through MakeFolder.
 */
#include "nvHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace nv {
namespace {

std::mutex g_folderLock;
QString g_programFolder;

bool EndsWithSeparator(const QString& s)
{
    // Accepts '/' as well as the native separator, so paths written with either are treated alike.
    return s.endsWith(QDir::separator()) || s.endsWith(u'/');
}

QString MakeFolder(const QString& path, QString* error)
{
    // A relative path is resolved against the current working folder and cleaned, so "a/../b"
    // becomes "<cwd>/b"; mkpath also succeeds when the folder already exists.
    const QString abs = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!QDir().mkpath(abs)) {
        if (error)
            *error = QStringLiteral("Unable to create the folder %1").arg(QDir::toNativeSeparators(abs));
        return {};
    }
    return QDir::toNativeSeparators(abs);
}

} // namespace

bool IsInstalledProgramFolder(const QString& exeDir)
{
    const QString dir = QDir::cleanPath(QFileInfo(exeDir).absoluteFilePath());
    for (const char* system : {"/bin", "/usr/bin", "/usr/local/bin"})
        if (dir == QLatin1String(system))
            return true;
    // An installed copy is recognised by a share/doc folder for the program one level above the
    // executable's folder, as in /opt/x/bin beside /opt/x/share/doc.
    return QFileInfo(dir + QStringLiteral("/../share/doc/zentor")).isDir();
}

QString ProgramFolder()
{
    std::lock_guard lock(g_folderLock);
    // With no folder set and no application object the empty string is returned.
    if (g_programFolder.isEmpty() && QCoreApplication::instance())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return g_programFolder;
}

void SetProgramFolder(const QString& folder)
{
    std::lock_guard lock(g_folderLock);
    // Stored without a trailing separator; "/" stays "/" because ExcludeTrailingSeparator never
    // shortens below one character.
    g_programFolder = ExcludeTrailingSeparator(QDir::toNativeSeparators(folder));
}

QString ResolveHomeFolder(const QString& explicitHome, const char* envVar, const QString& exeDir,
                          const QString& appName, QString* error)
{
    if (!explicitHome.isEmpty())
        return MakeFolder(explicitHome, error);
    const QString fromEnv = qEnvironmentVariable(envVar);
    if (!fromEnv.isEmpty())
        return MakeFolder(fromEnv, error);
    const QFileInfo exe(exeDir);
    // The executable's folder is returned as found, not created, and only when it already exists
    // as a writable folder.
    if (!exeDir.isEmpty() && exe.isDir() && exe.isWritable() && !IsInstalledProgramFolder(exeDir))
        return QDir::toNativeSeparators(exe.absoluteFilePath());
    return MakeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + appName,
                      error);
}

QString IncludeTrailingSeparator(const QString& folder)
{
    return EndsWithSeparator(folder) ? folder : folder + QDir::separator();
}

QString ExcludeTrailingSeparator(const QString& folder)
{
    QString s = folder;
    // Strips every trailing separator, so "/a//" becomes "/a", while the size check keeps a lone
    // root "/".
    while (s.size() > 1 && EndsWithSeparator(s))
        s.chop(1);
    return s;
}

QString JoinPath(const QString& folder, const QString& name)
{
    // An empty folder leaves the name unchanged, so a relative name stays relative.
    return folder.isEmpty() ? name : IncludeTrailingSeparator(folder) + name;
}

} // namespace nv
