#pragma once

#include "nvNamedEvents.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class TnvFtpClient;
class TnvLogThread;

// A millisecond tick count that wraps at 2^32, as the posting items keep their creation time.
quint32 nvTickCount();
// Milliseconds from created to now, across one wrap of the counter.
quint32 TicksSince(quint32 created, quint32 now);

// One billboard post: the text for a local file and, when PostToFTP, where to upload it.
struct TQueueObject
{
    TQueueObject();

    quint32 DelaySecs = 0;
    QString LocalFileName;
    bool Binary = true;
    QString HostFileName; // empty: the name part of LocalFileName
    QString HostDirName;  // empty: no folder change
    bool Passive = false;
    QString PassWord;
    QString Port = QStringLiteral("ftp");
    QString HostName;
    QString UserName;
    QString ID;
    QString MsgText; // the exact text of the local file
    qint32 RetryCount = 0;
    quint32 CreatedTick;
    bool PostToFTP = false;
    qint32 WriteCount = 0;
};

// The items waiting to be posted; it owns them. Push, GetItem, Delete and Clear lock.
class TnvObjectQueue
{
public:
    void Push(std::unique_ptr<TQueueObject> item);
    // The item stays in the queue; the pointer is valid until it is deleted or cleared.
    bool GetItem(TQueueObject** item, int index);
    bool Delete(int index);
    // False when there were no items.
    bool Clear();
    int Count() const { return m_count.load(std::memory_order_acquire); }
    // Waits up to 20 ms for a Push.
    void WaitForItem(int timeoutMs = 20);

private:
    std::mutex m_lock;
    std::condition_variable m_itemAdded;
    bool m_signalled = false;
    std::vector<std::unique_ptr<TQueueObject>> m_items;
    std::atomic<int> m_count{0};
};

// The upload worker: writes each queued post to its local file once its delay is over,
// reports the first write, uploads it by FTP when asked and retries failures up to
// MaxRetries times. It reports to the controller by posting TWM_FTP_MESSAGE records and keeps
// a log of its own, "FTP_Log.txt". AddToQueue, ClearQueue and RestartFTP are called from the
// main thread; everything else runs on the worker's own thread.
class TnvFTPThread
{
public:
    TnvFTPThread();
    ~TnvFTPThread();
    TnvFTPThread(const TnvFTPThread&) = delete;
    TnvFTPThread& operator=(const TnvFTPThread&) = delete;

    // Settings, assigned before start.
    bool Verbose = true;
    TnvLogThread* LogThread = nullptr; // used when OwnLog is off
    int MaxRetries = 30;
    bool OwnLog = true;
    QObject* MainWnd = nullptr;
    QString OwnLogFileName; // empty: "FTP_Log.txt" in the program folder
    int PassSleepMs = 250;
    int FtpTimeoutSec = 15;
    std::function<quint32()> TickCount = nvTickCount;

    // Starts the thread and waits, polling every 100 ms, until it set "FTPThreadReady".
    bool StartAndWaitReady();
    // Asks the thread to stop and waits for its end. Queued items are discarded.
    void Terminate();
    bool Running() const { return m_thread.joinable(); }
    quint32 ThreadID() const { return m_threadId.load(); }

    bool AddToQueue(std::unique_ptr<TQueueObject> item);
    void ClearQueue();
    void RestartFTP() { m_restartRequested.store(true, std::memory_order_release); }
    int QueueCount() const;
    // The writer of "FTP_Log.txt" while the worker runs.
    TnvLogThread* ActiveLog() const { return m_log; }

private:
    void Execute();
    void Log(const QString& text);
    void Post(quint8 type, qint32 value, const QString& itemId, const QString& message);
    void CreateClient();
    void FreeClient();
    void ProcessQueue();
    bool UploadItem(TQueueObject& item);
    bool FailStep(const QString& text);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_restartRequested{false};
    std::atomic<quint32> m_threadId{0};
    std::unique_ptr<TnvObjectQueue> m_queue;
    mutable std::mutex m_queueLock; // guards m_queue's existence against the main thread
    std::unique_ptr<TnvLogThread> m_ownLog;
    TnvLogThread* m_log = nullptr;
    std::unique_ptr<TnvFtpClient> m_client;
    int m_writeErrorCount = 0;
    QString m_logPrefix;
    std::shared_ptr<TManualResetEvent> m_readyEvent;
};
