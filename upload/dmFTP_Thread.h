#pragma once

#include "nvFtpSecurity.h"
#include "nvNamedEvents.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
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
    TFtpSecurity Security; // protocol and server checks; the default is plain FTP
    QString ID;
    QString MsgText; // the exact text of the local file
    qint32 RetryCount = 0;
    quint32 CreatedTick;
    bool PostToFTP = false;
    qint32 WriteCount = 0;
};

// The posts waiting for their local write; it owns them, and every operation takes its lock.
// The worker takes an item out before it works on it, so clearing the queue can never free an
// item that is being written.
class TnvObjectQueue
{
public:
    void Push(std::unique_ptr<TQueueObject> item);
    // Takes out the first item, in queue order, that wanted accepts; wanted is asked about the
    // items before it as well, under the lock. Null when none is wanted. index and generation
    // are what PutBack needs.
    std::unique_ptr<TQueueObject> TakeFirst(const std::function<bool(const TQueueObject&)>& wanted,
                                            int* index, quint64* generation);
    // Puts a taken item back where it was. False, and the item is left with the caller, when
    // the queue was cleared since it was taken.
    bool PutBack(std::unique_ptr<TQueueObject>& item, int index, quint64 generation);
    // Empties the queue and hands its items to the caller.
    std::vector<std::unique_ptr<TQueueObject>> TakeAll();
    int Count() const { return m_count.load(std::memory_order_acquire); }
    // Waits up to timeoutMs for a Push (or a Wake) since the last wait; true when one came.
    bool WaitForItem(int timeoutMs = 20);
    // Ends a wait without adding an item.
    void Wake();

private:
    std::mutex m_lock;
    std::condition_variable m_itemAdded;
    bool m_signalled = false;
    std::vector<std::unique_ptr<TQueueObject>> m_items;
    quint64 m_generation = 0; // counts the clearings
    std::atomic<int> m_count{0};
};

// TWM_FTP_MESSAGE type of a post given up before its file was written: ItemID names it, Msg
// says why. The controller turns it into the post's "Failed" as-run entry.
constexpr quint8 kFtpPostFailed = 7;

// The upload worker: writes each queued post to its local file once its delay is over,
// reports the first write, and hands a post that is to be uploaded to the upload lane of its
// server, which retries failures up to MaxRetries times. Local writes never wait for an
// upload, and one server never waits for another: each lane runs on a thread of its own. A
// post given up before its file was written is reported (kFtpPostFailed) so that it still gets
// its as-run entry. It reports to the controller by posting TWM_FTP_MESSAGE records and keeps a
// log of its own, "FTP_Log.txt". AddToQueue, ClearQueue, RestartFTP and Terminate are called
// from the main thread.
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
    // A queued post is worked on at once; this is the pace of the passes without new posts
    // (delayed posts come due on them) and of the retries after a failed write or upload.
    int PassSleepMs = 250;
    int FtpTimeoutSec = 15;
    std::function<quint32()> TickCount = nvTickCount;
    // How long stopping may spend writing the posts still queued.
    int CloseDeadlineMs = 3000;

    // Starts the thread and waits, polling every 100 ms, until it set "FTPThreadReady".
    bool StartAndWaitReady();
    // Stops the thread: posts still queued are written to their files, without waiting for
    // their delay, until CloseDeadlineMs has passed; the rest are reported as failed. Uploads
    // in progress get the same time to finish and are then cancelled; queued ones are abandoned.
    void Terminate();
    bool Running() const { return m_thread.joinable(); }
    quint32 ThreadID() const { return m_threadId.load(); }

    bool AddToQueue(std::unique_ptr<TQueueObject> item);
    void ClearQueue();
    void RestartFTP() { m_restartRequested.store(true, std::memory_order_release); }
    // Posts not yet written, and written posts still to be uploaded.
    int QueueCount() const;
    // The writer of "FTP_Log.txt" while the worker runs.
    TnvLogThread* ActiveLog() const { return m_log; }

private:
    struct TUploadLane;

    void Execute();
    void Log(const QString& text);
    void Post(quint8 type, qint32 value, const QString& itemId, const QString& message);
    void GiveUp(const TQueueObject& item, const QString& reason);
    // Logs and reports an item dropped after MaxRetries failed attempts.
    void ReportMaxRetries(const TQueueObject& item);
    std::unique_ptr<TnvFtpClient> CreateClient();
    void FreeClient(std::unique_ptr<TnvFtpClient>& client);
    void ProcessQueue();
    bool WriteLocalFile(TQueueObject& item);
    void Written(std::unique_ptr<TQueueObject> item);
    void FlushOnStop();
    void HandToUploader(std::unique_ptr<TQueueObject> item);
    void RunLane(TUploadLane& lane);
    // Drops each queued upload that a newer one for the same remote file makes pointless;
    // called with the lane's lock held.
    void DropSuperseded(TUploadLane& lane);
    void StopLanes();
    int UploadCount() const;
    // Queued, in the worker's hand and with the upload lanes; m_queueLock held, m_queue set.
    int PendingCount() const;
    bool UploadItem(TnvFtpClient& client, TQueueObject& item);
    bool FailStep(TnvFtpClient& client, const QString& text);
    bool UploadCancelled() const;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // When the stop was asked for, on the steady clock; uploads in progress may finish until
    // CloseDeadlineMs after it.
    std::atomic<qint64> m_stopAtMs{0};
    std::atomic<bool> m_restartRequested{false};
    std::atomic<quint32> m_threadId{0};
    std::unique_ptr<TnvObjectQueue> m_queue;
    mutable std::mutex m_queueLock; // guards m_queue's existence against the main thread
    std::unique_ptr<TnvLogThread> m_ownLog;
    TnvLogThread* m_log = nullptr;
    std::atomic<int> m_inHand{0}; // items the worker has taken out of the queue
    mutable std::mutex m_lanesLock;
    std::vector<std::unique_ptr<TUploadLane>> m_lanes;
    std::atomic<quint64> m_clientGeneration{0}; // lanes renew their client when it changes
    int m_writeErrorCount = 0;
    // When the last write of a file failed, on the steady clock: its posts are tried again a
    // pass interval later, however many posts arrive meanwhile.
    std::map<QString, qint64> m_writeFailedAtMs;
    QString m_logPrefix;
    std::shared_ptr<TManualResetEvent> m_readyEvent;
};
