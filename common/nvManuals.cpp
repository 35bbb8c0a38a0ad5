/*
 * The file beside the program wins over an installed copy. With /usr/bin and a.html,
 * /usr/bin/a.html is tried first, then /usr/share/doc/zentor/a.html.
 */
#include "nvManuals.h"

#include "nvHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nv {

QString ManualFile(const QString& name, const QString& programDir_)
{
    const QString programDir = programDir_.isEmpty() ? QCoreApplication::applicationDirPath() : programDir_;
    const QString beside = JoinPath(programDir, name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/doc/zentor/") + name);
    return QFileInfo::exists(installed) ? QDir::toNativeSeparators(installed) : beside;
}

} // namespace nv
