/*
 * Small shared helpers: title casing, settings and temporary file paths, file write times, the
 * compiled-in version, the application title, user and host names, window placement, day-number
 * dates and a full descriptor write. Each function stands alone. The only state they share is the
 * application title, which a mutex guards so any thread may read or set it.
 */
#include "nvUtils.h"

#include "nvHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace nv {

QStringList StringList(std::initializer_list<const char*> texts)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(texts.size()));
    for (const char* t : texts)
        out.append(QString::fromLatin1(t));
    return out;
}
namespace {

bool IsProperCaseSeparator(QChar c)
{
    // After a blank, double quote, parenthesis, comma, hyphen, dot or slash, the next character is
    // raised to upper case.
    static const QString separators = QStringLiteral(" \"(),-./");
    return separators.contains(c);
}

QString SystemErrorText(int code)
{
    return QString::number(code) + u':' + QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString ProperCase(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString s = text.toLower();
    // Only an ASCII letter is raised at the start, so a leading accented letter stays lower case.
    if (s[0] >= u'a' && s[0] <= u'z')
        s[0] = s[0].toUpper();
    for (qsizetype i = 1; i < s.size(); ++i) {
        const bool afterSeparator = IsProperCaseSeparator(s[i - 1]);
        // A character just before a slash stays lower even after a separator: "x a/b" becomes "X
        // a/B", while "ac/dc" becomes "Ac/Dc".
        const bool beforeSlash = i + 1 < s.size() && s[i + 1] == u'/';
        if (afterSeparator && !beforeSlash)
            s[i] = s[i].toUpper();
    }
    return s;
}

QString SettingsFilePath(int location, const QString& programFile, const QString& fileName)
{
    switch (location) {
    case 0:
        // The file goes in the program's own folder, with native separators and a trailing
        // separator before the name.
        return IncludeTrailingSeparator(QDir::toNativeSeparators(QFileInfo(programFile).absolutePath())) + fileName;
    case 1:
        return IncludeTrailingSeparator(QDir::toNativeSeparators(
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))
               + fileName;
    default:
        return fileName;
    }
}

bool NewTempFileName(QString* fileName)
{
    fileName->clear();
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // mkstemps keeps the last 4 characters (".tmp") fixed and replaces the six X's. It creates the
    // file, so the name is reserved; the descriptor is closed and the empty file stays on disk.
    QByteArray pattern = QFile::encodeName(IncludeTrailingSeparator(folder) + QStringLiteral("~nvXXXXXX.tmp"));
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return false;
    ::close(fd);
    *fileName = QFile::decodeName(pattern);
    return true;
}

bool FileWriteTime(const QString& fileName, QDateTime* writeTime)
{
    const QFileInfo info(fileName);
    QString path;
    const QString name = info.fileName();
    // With a wildcard, the listing is sorted by name, so the first match in name order is the file
    // whose time is returned.
    if (name.contains(u'*') || name.contains(u'?')) {
        const QStringList found =
            QDir(info.path()).entryList({name}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                        QDir::Name);
        if (found.isEmpty())
            return false;
        path = QDir(info.path()).filePath(found.front());
    } else {
        if (!info.exists())
            return false;
        path = info.filePath();
    }
    // Converted to UTC so callers compare times independently of the local zone.
    const QDateTime t = QFileInfo(path).lastModified().toUTC();
    if (!t.isValid())
        return false;
    *writeTime = t;
    return true;
}

bool FileVersion(const QString& programFile, TFileVersion* version)
{
    *version = TFileVersion{};
    // Only the running program qualifies. An empty name, or a path whose canonical form equals the
    // executable's, uses the version numbers compiled in.
    const bool running = programFile.isEmpty()
                         || (QCoreApplication::instance()
                             && QFileInfo(programFile).canonicalFilePath()
                                    == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    if (running) {
        version->Major = ZENTOR_VERSION_MAJOR;
        version->Minor = ZENTOR_VERSION_MINOR;
        version->Release = ZENTOR_VERSION_RELEASE;
        version->Build = ZENTOR_VERSION_BUILD;
        return true;
    }
    // Gives ENODATA when the file exists but is another program, and ENOENT when it is missing, as
    // "code:strerror text".
    version->Message = SystemErrorText(QFileInfo::exists(programFile) ? ENODATA : ENOENT);
    return false;
}

QString BuildText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ZENTOR_VERSION_MAJOR)
        .arg(ZENTOR_VERSION_MINOR)
        .arg(ZENTOR_VERSION_RELEASE)
        .arg(ZENTOR_VERSION_BUILD);
}

QString VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(ZENTOR_VERSION_MAJOR).arg(ZENTOR_VERSION_MINOR).arg(ZENTOR_VERSION_RELEASE);
}

namespace {
std::mutex g_titleLock;
QString g_title;
} // namespace

QString ApplicationTitle()
{
    std::lock_guard lock(g_titleLock);
    // If no title was set, or it was set empty, the application name is used.
    return g_title.isEmpty() ? QCoreApplication::applicationName() : g_title;
}

void SetApplicationTitle(const QString& title)
{
    std::lock_guard lock(g_titleLock);
    g_title = title;
}

QString UserName()
{
    // Reads the password entry of the effective user first. The USER variable is used only when
    // that lookup gives no name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString ComputerName()
{
    char name[256] = {};
    // Passing one byte less than the buffer leaves the zeroed last byte as a terminator, even if a
    // long name is cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QPoint PlaceOverOwnerPos(const QRect& owner, const QSize& window, const QRect& monitor)
{
    // Centred first. Owner (100,100) 400x300 with a 200x100 window gives left 100+100=200 and top
    // 100+100=200.
    int left = owner.x() + (owner.width() - window.width()) / 2;
    int top = owner.y() + (owner.height() - window.height()) / 2;
    const int monitorRight = monitor.x() + monitor.width();
    const int monitorBottom = monitor.y() + monitor.height();
    if (left + window.width() > monitorRight)
        left = monitorRight - window.width() - 20;
    else if (left < 0)
        left = 20;
    // The window moves up from its centred top and is not set against the monitor bottom. With top
    // 950, height 200 and bottom 1080, 950+200>1080, so top becomes 950-220=730.
    if (top + window.height() > monitorBottom)
        top -= window.height() + 20;
    else if (top < 0)
        top = 20;
    return {left, top};
}

} // namespace nv

namespace nv {

namespace {
// Day zero is 30 December 1899 at UTC midnight. Day 1.0 is 31 December 1899, and 1.5 is noon that
// day.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

double DateTimeToDays(const QDateTime& utc)
{
    // Milliseconds from day zero divided by 86,400,000 give whole days, with the time of day as
    // the fraction; earlier dates come out negative.
    return static_cast<double>(kDayZero.msecsTo(utc.toUTC())) / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    // Rounded to the nearest millisecond, so converting to days and back keeps the time to the
    // millisecond.
    return kDayZero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

bool WriteAll(int fd, const char* bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(size));
        // A write interrupted by a signal is retried. A zero-byte write counts as failure, which
        // stops the loop instead of spinning.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace nv
