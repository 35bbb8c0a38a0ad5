#pragma once

#include <QString>

// One running program per home folder. The lock is an advisory flock on a file in the folder;
// the holder writes its process id into it. The system drops the lock when the process ends,
// however it ends, so a crash leaves nothing to clean up.
class TInstanceLock final
{
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // True when this process now holds the lock on folder/fileName. False when another holds
    // it: holderPid is then its process id (0 when it has not written it yet); or when the file
    // cannot be opened, with error saying why.
    bool Acquire(const QString& folder, const QString& fileName, qint64* holderPid, QString* error);
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};
