/*
 * Writes the engine's event log and tracks whether the in-process engine is started. WriteString
 * first trims an oversized log file with CutToTail, then appends one stamped line converted by
 * nv::ToWin1252. Startup and Shutdown act only when the state actually changes, and each change is
 * reported to the log when one is attached.
 */
#include "ffServerEngine.h"

#include "nvTextCodec.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFile>
#include <QLocale>

#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Keeps the last keepBytes of the file, from the start of a line.
void CutToTail(const QString& fileName, qint64 keepBytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Seeking to size minus keepBytes usually lands mid-line; the partial first line is dropped
    // below so the kept text starts at a line boundary.
    f.seek(f.size() - keepBytes);
    QByteArray tail = f.readAll();
    f.close();
    const qsizetype lineStart = tail.indexOf('\n');
    if (lineStart >= 0)
        tail.remove(0, lineStart + 1);
    QFile out(fileName);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(tail);
}

} // namespace

bool TffEventLog::WriteString(const QString& message)
{
    if (!Enabled || FileName.isEmpty())
        return false;
    // The cut always keeps 1024*1024 bytes whatever MaxSizeBytes is, so with the default 10 MB cap
    // a log just over 10 MB drops to about 1 MB.
    if (QFile::exists(FileName) && QFileInfo(FileName).size() > MaxSizeBytes)
        CutToTail(FileName, 1024 * 1024);
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString line = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + u' '
                         + QStringLiteral("%1").arg(QDeadlineTimer::current().deadline(), 12) + u' '
                         + QStringLiteral("%1").arg(static_cast<qlonglong>(::syscall(SYS_gettid)), 8) + u' ' + message
                         + QStringLiteral("\r\n");
    const QByteArray bytes = nv::ToWin1252(line);
    // A short write, such as on a full disk, reports false.
    return f.write(bytes) == bytes.size();
}

void TffServerEngine::Startup()
{
    // A second Startup writes no second start line.
    if (m_state == TState::Started)
        return;
    m_state = TState::Started;
    if (m_eventLog)
        m_eventLog->WriteString(QStringLiteral("Server engine started (SQLite %1).").arg(QString::fromLatin1(sqlite3_libversion())));
}

void TffServerEngine::Shutdown()
{
    // Shutdown before any Startup, or a second Shutdown, does nothing and logs nothing; Stopped
    // differs from Inactive only in telling that the engine once ran.
    if (m_state != TState::Started)
        return;
    m_state = TState::Stopped;
    if (m_eventLog)
        m_eventLog->WriteString(QStringLiteral("Server engine shut down."));
}
