/*
 * Keeps one program per folder with an exclusive, non-blocking flock on a lock file. The open
 * descriptor is kept for as long as the lock is held, and the process id is written into the file
 * so that a second instance can name the holder. Release and the destructor close the descriptor,
 * which ends the lock.
 */
#include "nvInstanceLock.h"

#include "nvHome.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::~TInstanceLock()
{
    Release();
}

void TInstanceLock::Release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the only descriptor drops the flock
    m_fd = -1;
}

bool TInstanceLock::Acquire(const QString& folder, const QString& fileName, qint64* holderPid, QString* error)
{
    *holderPid = 0;
    error->clear();
    if (m_fd >= 0)
        return true;
    const QString path = nv::JoinPath(folder, fileName);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("Unable to open the lock file %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting. Only
    // that case reads the holder's id; any other failure is reported in error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0)
                *holderPid = QByteArray(text, static_cast<qsizetype>(n)).trimmed().toLongLong();
        } else {
            *error =
                QStringLiteral("Unable to lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
        }
        ::close(fd);
        return false;
    }
    // The file is truncated before the id is written, so a shorter id leaves no trailing digits of
    // an older one: 99 over 12345 would otherwise read 99345.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // Should the number not be written, the lock still holds; a second instance just cannot name
    // this one.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    m_fd = fd;
    return true;
}
