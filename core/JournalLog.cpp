/*
 * Sends Zentor's log lines and Qt's messages to the systemd journal with syslog priority prefixes,
 * but only when standard error really is the journal stream.
 */
#include "JournalLog.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <sys/stat.h>

namespace nv {

bool StderrIsJournal()
{
    // Worked out once per process; later changes to the environment or to descriptor 2 are not
    // seen.
    static const bool journal = [] {
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        const qsizetype colon = stream.indexOf(':');
        // No colon, or one at the start, means no device number.
        if (colon <= 0)
            return false;
        struct stat st
        {};
        if (fstat(2, &st) != 0)
            return false;
        bool devOk = false;
        bool inoOk = false;
        const qulonglong dev = stream.left(colon).toULongLong(&devOk);
        const qulonglong ino = stream.mid(colon + 1).toULongLong(&inoOk);
        return devOk && inoOk && dev == static_cast<qulonglong>(st.st_dev) &&
               ino == static_cast<qulonglong>(st.st_ino);
    }();
    return journal;
}

void JournalLine(TJournalPriority priority, const QString& text)
{
    if (!StderrIsJournal())
        return;
    QString line = text;
    // One journal entry per message: the journal splits at line ends.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    // A warning "disk full" goes out as "<4>disk full\n".
    const QByteArray bytes = QByteArray("<") + QByteArray::number(static_cast<int>(priority)) +
                             QByteArray(">") + line.toUtf8() + QByteArray("\n");
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void InstallJournalMessageHandler()
{
    if (!StderrIsJournal())
        return;
    // Qt's default handler is replaced only on the journal; fatal messages are written as errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        TJournalPriority priority = TJournalPriority::Info;
        if (type == QtWarningMsg)
            priority = TJournalPriority::Warning;
        else if (type == QtCriticalMsg || type == QtFatalMsg)
            priority = TJournalPriority::Error;
        JournalLine(priority, message);
    });
}

} // namespace nv
