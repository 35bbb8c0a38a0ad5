/*
 * Writes queued posts to local files and uploads them over FTP, using a queue thread and one
 * upload thread per server. Callers push items through AddToQueue. Execute, started by
 * StartAndWaitReady, repeatedly takes the items that are due from the TnvObjectQueue, writes each
 * one's text to its local file, and passes those flagged PostToFTP to an upload lane. Each lane
 * keeps its own client, skips older posts for the same remote file and retries a failed upload
 * after a pause, up to MaxRetries. ClearQueue and the generation counters drop items that are in
 * work when they come back. Terminate stops the loop, and Execute then flushes what is left within
 * CloseDeadlineMs and joins the lanes.
 */
#include "dmFTP_Thread.h"

#include "LogFacade.h"
#include "nvFtpClient.h"
#include "nvHome.h"
#include "nvTextCodec.h"
#include "nvWinMessages.h"
#include "nv_Log_Thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Lets a multi-line message text fit into one log line or window message; ReportMaxRetries and
// Written use it.
QString WithoutLineBreaks(QString s)
{
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

// 1, every 5th to 100, every 100th to 999, every 1000th after.
bool ReportWriteError(int c)
{
    // Thins the log during a long write outage, e.g. counts 1, 5, 10 and 100 report, 7 and 250 do
    // not, and 300 and 5000 do.
    return c == 1 || (c >= 2 && c <= 100 && c % 5 == 0) || (c >= 101 && c <= 999 && c % 100 == 0) ||
           (c >= 1000 && c % 1000 == 0);
}

} // namespace

quint32 nvTickCount()
{
    using namespace std::chrono;
    // The milliseconds are cut to 32 bits, so the value wraps about every 49.7 days; TicksSince
    // allows for one wrap.
    return static_cast<quint32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

quint32 TicksSince(quint32 created, quint32 now)
{
    // A wrap is detected when now is below created, e.g. created 0xFFFFFF00 and now 0x10 give
    // (0xFF) + 0x10 = 271.
    if (now < created)
        return (0xFFFFFFFFu - created) + now;
    return now - created;
}

// The creation tick is the start point from which ProcessQueue measures an item's DelaySecs.
TQueueObject::TQueueObject()
    : CreatedTick(nvTickCount())
{}

// ---------------------------------------------------------------------------------------------
// TnvObjectQueue

void TnvObjectQueue::Push(std::unique_ptr<TQueueObject> item)
{
    {
        std::lock_guard lock(m_lock);
        m_items.push_back(std::move(item));
        // The size is stored under the lock after every change, so m_count always matches m_items.
        m_count.store(static_cast<int>(m_items.size()), std::memory_order_release);
        // The flag is set under the lock, so a WaitForItem that starts after this push still
        // returns at once instead of missing the notification.
        m_signalled = true;
    }
    m_itemAdded.notify_one();
}

// Scans front to back and removes the first item the predicate accepts, returning its position and
// the current generation for PutBack, or nullptr if none is accepted. The predicate runs under
// m_lock, so it must not call back into the queue.
std::unique_ptr<TQueueObject>
TnvObjectQueue::TakeFirst(const std::function<bool(const TQueueObject&)>& wanted, int* index,
                          quint64* generation)
{
    std::lock_guard lock(m_lock);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!wanted(*m_items[i]))
            continue;
        std::unique_ptr<TQueueObject> item = std::move(m_items[i]);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
        m_count.store(static_cast<int>(m_items.size()), std::memory_order_release);
        *index = static_cast<int>(i);
        *generation = m_generation;
        return item;
    }
    return nullptr;
}

// Returns false, leaving the item with the caller, when a TakeAll ran since TakeFirst. Otherwise
// the item goes back at its old index, clamped to the size, e.g. taken at 2 of 5 with two pushes
// since, it returns to 2 ahead of the new items.
bool TnvObjectQueue::PutBack(std::unique_ptr<TQueueObject>& item, int index, quint64 generation)
{
    std::lock_guard lock(m_lock);
    if (generation != m_generation)
        return false;
    // Only appends happened meanwhile, so the items before it are where they were.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    m_count.store(static_cast<int>(m_items.size()), std::memory_order_release);
    return true;
}

std::vector<std::unique_ptr<TQueueObject>> TnvObjectQueue::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<TQueueObject>> items;
    items.swap(m_items);
    // Moving the generation on makes every PutBack for an item taken before this clear fail.
    ++m_generation;
    m_count.store(0, std::memory_order_release);
    return items;
}

// Waits up to timeoutMs for a Push or Wake and reports whether one came. The flag is cleared
// either way, so one signal ends one wait.
bool TnvObjectQueue::WaitForItem(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    const bool got =
        m_itemAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; });
    m_signalled = false;
    return got;
}

// Lets Terminate end the worker's wait without adding an item.
void TnvObjectQueue::Wake()
{
    {
        std::lock_guard lock(m_lock);
        m_signalled = true;
    }
    m_itemAdded.notify_one();
}

// ---------------------------------------------------------------------------------------------
// TnvFTPThread

// The uploads to one server (host, port and user), in order, on a thread of their own.
struct TnvFTPThread::TUploadLane
{
    // Built by LaneKey; HandToUploader finds the lane for an item by comparing it.
    QString Key;
    // Guards Items, Busy and Generation; Wake is waited on with it.
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::unique_ptr<TQueueObject>> Items;
    bool Busy = false;      // an item is out of Items, being uploaded
    quint64 Generation = 0; // counts the clearings, so an item in work knows it was cleared
    // Runs RunLane for this lane and is joined only in StopLanes.
    std::thread Thread;
};

namespace {

QString LaneKey(const TQueueObject& item)
{
    // Host and port are folded to lower case, the user name is not, and the protocol number is
    // added. Newlines between the fields keep different field splits from forming the same key.
    return item.HostName.toLower() + u'\n' + item.Port.toLower() + u'\n' + item.UserName + u'\n' +
           QString::number(item.Security.Protocol);
}

QString RemoteFileName(const TQueueObject& item)
{
    // An empty HostFileName falls back to the local file's name without its folder.
    return item.HostFileName.isEmpty() ? QFileInfo(item.LocalFileName).fileName() : item.HostFileName;
}

// Two posts for the same remote file: the newer one makes the older pointless.
bool SameTarget(const TQueueObject& a, const TQueueObject& b)
{
    // Posts match only when they go to the same lane, the same remote folder and the same remote
    // file name.
    return LaneKey(a) == LaneKey(b) && a.HostDirName == b.HostDirName &&
           RemoteFileName(a) == RemoteFileName(b);
}

// Reasons passed to GiveUp, which logs them and posts them to the main window.
const QString kReasonCleared = QStringLiteral("Post queue cleared before posting");
const QString kReasonUnwritable = QStringLiteral("Billboard file could not be written");
const QString kReasonShutdown = QStringLiteral("not posted before shutdown");

// Counts an item the worker holds outside the queue, for QueueCount.
class THeld
{
public:
    // Keeps an item that is out of the queue counted in m_inHand, and so in PendingCount, until
    // this object goes out of scope, even when an exception is thrown.
    explicit THeld(std::atomic<int>& count)
        : m_count(count)
    {
        m_count.fetch_add(1, std::memory_order_acq_rel);
    }
    ~THeld() { m_count.fetch_sub(1, std::memory_order_acq_rel); }
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;

private:
    std::atomic<int>& m_count;
};

qint64 SteadyNowMs()
{
    // A 64-bit monotonic time that does not wrap, used for the close deadline and the
    // write-failure times.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TnvFTPThread::TnvFTPThread() = default;

// Destroying a running object stops and joins its thread first.
TnvFTPThread::~TnvFTPThread()
{
    Terminate();
}

// Returns at once when already started. Otherwise it blocks until Execute has set up its log and
// made the queue, so an AddToQueue after this call finds the queue.
bool TnvFTPThread::StartAndWaitReady()
{
    if (m_thread.joinable())
        return true;
    m_stop.store(false);
    m_readyEvent = OpenNamedEvent(QStringLiteral("FTPThreadReady"));
    m_readyEvent->Reset();
    m_thread = std::thread([this] { Execute(); });
    while (!m_readyEvent->IsSet()) {
        // Polled every 100 ms, as the thread may need a while to start its own log.
        if (m_readyEvent->Wait(100))
            break;
    }
    return true;
}

void TnvFTPThread::Terminate()
{
    if (!m_thread.joinable())
        return;
    // The stop time is stored before the flag. A thread that sees the flag through its acquire
    // load also sees the time, so UploadCancelled never measures from a stale value.
    m_stopAtMs.store(SteadyNowMs(), std::memory_order_relaxed);
    m_stop.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_queueLock);
        // Cuts short the worker's wait of up to PassSleepMs, so the stop is seen at once.
        if (m_queue)
            m_queue->Wake();
    }
    // Returns only after Execute has flushed the queue and joined every lane.
    m_thread.join();
}

// Counts the items waiting in every lane plus one for each lane that is in the middle of an
// upload.
int TnvFTPThread::UploadCount() const
{
    std::lock_guard lanesLock(m_lanesLock);
    int count = 0;
    for (const auto& lane : m_lanes) {
        std::lock_guard lock(lane->Lock);
        count += static_cast<int>(lane->Items.size()) + (lane->Busy ? 1 : 0);
    }
    return count;
}

int TnvFTPThread::PendingCount() const
{
    // Needs m_queue to exist; QueueCount and ClearQueue call it only after checking that under
    // m_queueLock.
    return m_queue->Count() + m_inHand.load(std::memory_order_acquire) + UploadCount();
}

int TnvFTPThread::QueueCount() const
{
    std::lock_guard lock(m_queueLock);
    // -1 means no queue exists, i.e. before Execute made it or after shutdown removed it.
    return m_queue ? PendingCount() : -1;
}

void TnvFTPThread::Log(const QString& text)
{
    // m_log is null before Execute sets it and after it ends; lines logged then are dropped.
    if (m_log)
        m_log->Add(m_logPrefix + u' ' + text);
}

void TnvFTPThread::Post(quint8 type, qint32 value, const QString& itemId, const QString& message)
{
    // Without a main window there is nobody to tell, and the message is simply not built.
    if (!MainWnd)
        return;
    auto record = std::make_unique<TWM_FTP_MESSAGE>();
    record->ThreadID = m_threadId.load();
    record->MsgType = type;
    record->Value = value;
    record->ItemID = itemId;
    record->Msg = message;
    PostWinMessage(MainWnd, std::move(record));
}

void TnvFTPThread::GiveUp(const TQueueObject& item, const QString& reason)
{
    Log(QStringLiteral("Posting Queue: Item %1 not posted: %2.").arg(item.ID, reason));
    Post(kFtpPostFailed, 0, item.ID, reason);
}

void TnvFTPThread::ReportMaxRetries(const TQueueObject& item)
{
    // The message text is put on one line so that the log entry stays on one line.
    const QString text = QStringLiteral("Posting Queue: Item %1 deleted. Max retries (%2) exceeded. Msg = %3")
                             .arg(item.ID)
                             .arg(MaxRetries)
                             .arg(WithoutLineBreaks(item.MsgText));
    Log(text);
    Post(1, 0, item.ID, text);
}

// Fails, and the item is destroyed, when the queue is not made yet or already removed. The lock
// keeps Execute from removing the queue during the push.
bool TnvFTPThread::AddToQueue(std::unique_ptr<TQueueObject> item)
{
    const QString id = item ? item->ID : QString();
    std::lock_guard lock(m_queueLock);
    if (!m_queue) {
        Log(QStringLiteral("Posting Queue: Queue does not exist - action failed. ID = ") + id);
        return false;
    }
    // A push that throws, e.g. when memory runs out, is logged and reported as failure.
    try {
        m_queue->Push(std::move(item));
    } catch (const std::exception&) {
        Log(QStringLiteral("Posting Queue: Unable to add message. (ID = %1)").arg(id));
        return false;
    }
    Log(QStringLiteral("Posting Queue: Added message. (ID = %1)").arg(id));
    return true;
}

void TnvFTPThread::ClearQueue()
{
    // The lock is held to the end, so the queue cannot be removed while it is cleared.
    std::lock_guard lock(m_queueLock);
    if (!m_queue || PendingCount() <= 0) {
        const QString text =
            QStringLiteral("Posting Queue: ClearQueue ignored. There are no items in the queue.");
        Log(text);
        Post(0, 0, QString(), text);
        return;
    }
    // An item the worker holds is dropped when it comes back (the queue's generation moved on).
    for (const auto& item : m_queue->TakeAll())
        GiveUp(*item, kReasonCleared);
    {
        std::lock_guard lanesLock(m_lanesLock);
        for (const auto& lane : m_lanes) {
            std::lock_guard laneLock(lane->Lock);
            for (const auto& item : lane->Items)
                Log(QStringLiteral("Posting Queue: Upload of item %1 cleared.").arg(item->ID));
            lane->Items.clear();
            // A lane whose upload is in progress sees the new generation if that upload fails, and
            // drops the item instead of retrying it.
            ++lane->Generation;
        }
    }
    const QString text = QStringLiteral("Posting Queue: Pending items have been cleared.");
    Log(text);
    Post(0, 0, QString(), text);
}

std::unique_ptr<TnvFtpClient> TnvFTPThread::CreateClient()
{
    // Each lane makes its own client, because uploads on different lanes run at the same time.
    auto client = std::make_unique<TnvFtpClient>();
    client->TimeoutSec = FtpTimeoutSec;
    // Lets blocking client calls stop once the close deadline after Terminate has passed.
    client->Cancelled = [this] {
        return UploadCancelled();
    };
    TnvFtpClient::TEvents& e = client->Events;
    const auto ftp = [this](const QString& s) {
        Log(QStringLiteral("ftp: ") + s);
    };
    e.OnCommand = [this, ftp](const QString& c) {
        if (Verbose)
            ftp(QStringLiteral("Command = ") + c);
    };
    // Server display lines are always logged and also sent to the main window; errors are always
    // logged, and the other events only when Verbose.
    e.OnDisplay = [this, ftp](const QString& line) {
        ftp(line);
        Post(0, 1, QString(), line);
    };
    e.OnError = [ftp](const QString& t) {
        ftp(QStringLiteral("Client Error = ") + t);
    };
    e.OnInfo = [this, ftp](const QString& t) {
        if (Verbose)
            ftp(QStringLiteral("* ") + t);
    };
    e.OnProgress = [this, ftp](qint64 bytes) {
        if (Verbose)
            ftp(QStringLiteral("Client Progress = %1").arg(bytes));
    };
    e.OnReadyToTransmit = [this, ftp] {
        if (Verbose)
            ftp(QStringLiteral("Client Ready to Transmit."));
    };
    e.OnRequestDone = [this, ftp](int request, int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Request Done. Type: %1 ErrCode: %2").arg(request).arg(code));
    };
    e.OnResponse = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Response Event. Status Code: %1").arg(code));
    };
    e.OnSessionClosed = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Session Closed. ErrorCode: %1").arg(code));
    };
    e.OnSessionConnected = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Session Connected. ErrorCode: %1").arg(code));
    };
    e.OnStateChange = [this, ftp](int state) {
        if (Verbose)
            ftp(QStringLiteral("Client State Change = %1").arg(TnvFtpClient::StateName(state)));
    };
    return client;
}

// A client that is not idle is aborted before it is destroyed, so an open session is cut off
// rather than left pending.
void TnvFTPThread::FreeClient(std::unique_ptr<TnvFtpClient>& client)
{
    if (!client)
        return;
    if (client->State() != TnvFtpClient::ftpReady)
        client->Abort();
    client.reset();
}

void TnvFTPThread::Execute()
{
    // The kernel thread id tags the log prefix and every message posted to the main window.
    m_threadId.store(static_cast<quint32>(::syscall(SYS_gettid)));
    m_logPrefix = QStringLiteral("[TnvFTPThread: %1]").arg(m_threadId.load());
    // With OwnLog the thread starts and later stops a log of its own; otherwise it shares
    // LogThread.
    if (OwnLog) {
        m_ownLog = std::make_unique<TnvLogThread>();
        const QString file = OwnLogFileName.isEmpty()
                                 ? nv::JoinPath(nv::ProgramFolder(), QStringLiteral("FTP_Log.txt"))
                                 : OwnLogFileName;
        ConfigureSingleFileLog(*m_ownLog, file, Verbose);
        m_ownLog->StartAndWaitReady();
        m_log = m_ownLog.get();
    } else {
        m_log = LogThread;
    }
    Log(QStringLiteral("Thread starting."));
    {
        std::lock_guard lock(m_queueLock);
        // The queue is made before the ready event is set; StartAndWaitReady relies on this order.
        m_queue = std::make_unique<TnvObjectQueue>();
    }
    m_readyEvent->Set();

    while (!m_stop.load(std::memory_order_acquire)) {
        try {
            // exchange handles each restart request once. Lanes compare m_clientGeneration before
            // every upload.
            if (m_restartRequested.exchange(false)) {
                // Each upload lane makes itself a new client before its next upload.
                m_clientGeneration.fetch_add(1, std::memory_order_acq_rel);
                Log(QStringLiteral("FTP service restarted successfully."));
                Post(5, 0, QString(), QStringLiteral("FTP service restarted successfully."));
            }
            ProcessQueue();
        } catch (const std::exception& e) {
            // An exception ends only the current pass; the loop goes on.
            Log(QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
        }
        // A post queued now must not wait out a pass: its as-run entry and the billboard follow
        // the play start. Without one, a pass comes every PassSleepMs.
        m_queue->WaitForItem(std::max(PassSleepMs, 1));
    }

    Log(QStringLiteral("Shutting down thread."));
    Log(QStringLiteral("Posting Queue: Item count = %1").arg(QueueCount()));
    try {
        // Stop has been seen, so Written writes files but hands nothing more to the lanes.
        FlushOnStop();
    } catch (const std::exception& e) {
        Log(QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
    }
    // The lanes are stopped after the flush and before the queue is removed. After that QueueCount
    // returns -1.
    StopLanes();
    {
        std::lock_guard lock(m_queueLock);
        m_queue.reset();
    }
    Log(QStringLiteral("Thread execution complete."));
    if (m_ownLog) {
        m_ownLog->Terminate();
        m_ownLog.reset();
    }
    m_log = nullptr;
}

// Returns false for an empty file name, a failed open, a short write or a failed close. The file
// is truncated, so it holds only this post's text.
bool TnvFTPThread::WriteLocalFile(TQueueObject& item)
{
    if (item.LocalFileName.isEmpty())
        return false;
    // A billboard folder that is missing (not yet made, or removed by a clean-up) is made again.
    QDir().mkpath(QFileInfo(item.LocalFileName).absolutePath());
    const QByteArray path = QFile::encodeName(item.LocalFileName);
    // A failed open is counted, and ReportWriteError decides which counts get logged.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ++m_writeErrorCount;
        if (ReportWriteError(m_writeErrorCount))
            Log(QStringLiteral("Posting Queue: Unable to open file %1 for write. (ErrorCount: %2)")
                    .arg(item.LocalFileName)
                    .arg(m_writeErrorCount));
        return false;
    }
    // The first success after failures logs the count of failures, resets it and clears this
    // item's retry count.
    if (m_writeErrorCount >= 1) {
        Log(QStringLiteral("Posting Queue: Last write error count: %1").arg(m_writeErrorCount));
        m_writeErrorCount = 0;
        item.RetryCount = 0;
    }
    // The text is converted by nv::ToWin1252, and the file gets those bytes, not UTF-16.
    const QByteArray bytes = nv::ToWin1252(item.MsgText);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // A write cut short by a signal is tried again; zero bytes or another error ends the loop,
        // and the size check below catches it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed) {
        Log(QStringLiteral("Posting Queue: Unable to write message item to disk. (%1)")
                .arg(item.LocalFileName));
        return false;
    }
    return true;
}

// Only the first successful write of an item is reported, e.g. not again if the same item is
// written again.
void TnvFTPThread::Written(std::unique_ptr<TQueueObject> item)
{
    ++item->WriteCount;
    if (item->WriteCount == 1) {
        Post(3, 0, item->ID, WithoutLineBreaks(item->MsgText));
        Log(QStringLiteral("Posting Queue: Message written to file. (ID = %1 FN = %2)")
                .arg(item->ID, item->LocalFileName));
    }
    if (!item->PostToFTP)
        return;
    if (m_stop.load(std::memory_order_acquire))
        Log(QStringLiteral("Posting Queue: Upload of item %1 abandoned at shutdown.").arg(item->ID));
    else
        HandToUploader(std::move(item));
}

// Runs one pass: it takes every due item in queue order and writes it, until none is due or stop
// is set.
void TnvFTPThread::ProcessQueue()
{
    if (m_queue->Count() <= 0)
        return;
    // A single tick is taken for the whole pass, so every item's delay is judged against the same
    // moment.
    const quint32 now = TickCount();
    // Files whose oldest post is still waiting (for its delay or after a failed write): the
    // newer posts for such a file wait behind it, those for other files go on.
    QStringList waitingFiles;
    const qint64 nowMs = SteadyNowMs();
    // waitingFiles lives for the whole pass, so once a file is held back, later posts for it stay
    // behind it. E.g. with A (delay not over), B, and A2 queued, B is written and A2 waits.
    const auto due = [&](const TQueueObject& o) {
        if (waitingFiles.contains(o.LocalFileName))
            return false;
        // A file that failed is tried again at the pass pace, not at the pace of the plays.
        const auto failed = m_writeFailedAtMs.find(o.LocalFileName);
        // E.g. with PassSleepMs 1000, a file whose write failed 400 ms ago is skipped in this
        // pass.
        if (failed != m_writeFailedAtMs.end() && nowMs - failed->second < PassSleepMs) {
            waitingFiles.append(o.LocalFileName);
            return false;
        }
        // E.g. DelaySecs 5 with 4000 ms elapsed waits, because 4000 <= 5000; the item is due from
        // 5001 ms on.
        if (o.DelaySecs > 0 && TicksSince(o.CreatedTick, now) <= o.DelaySecs * 1000u) {
            waitingFiles.append(o.LocalFileName);
            return false;
        }
        return true;
    };
    while (!m_stop.load(std::memory_order_acquire)) {
        int index = 0;
        quint64 generation = 0;
        std::unique_ptr<TQueueObject> item = m_queue->TakeFirst(due, &index, &generation);
        if (!item)
            break;
        const THeld held(m_inHand);
        if (WriteLocalFile(*item)) {
            m_writeFailedAtMs.erase(item->LocalFileName);
            Written(std::move(item));
            continue;
        }
        // Marking the file makes newer posts for it wait in this pass instead of overtaking the
        // failed one.
        waitingFiles.append(item->LocalFileName);
        m_writeFailedAtMs[item->LocalFileName] = SteadyNowMs();
        ++item->RetryCount;
        // On the last allowed retry the item is reported twice and dropped: once for the retry
        // limit and once as unwritable.
        if (item->RetryCount >= MaxRetries) {
            ReportMaxRetries(*item);
            GiveUp(*item, kReasonUnwritable);
        } else if (!m_queue->PutBack(item, index, generation)) {
            GiveUp(*item, kReasonCleared);
        }
    }
    if (Verbose)
        Log(QStringLiteral("Posting Queue: Pending Item Count = %1").arg(m_queue->Count()));
}

// Items reached after CloseDeadlineMs are given up without a write; e.g. with 3000, the item
// reached at 3100 ms is reported as not posted.
void TnvFTPThread::FlushOnStop()
{
    // Posts of a close are written at once, delay or not: a late post is better than a lost one.
    QElapsedTimer clock;
    clock.start();
    for (auto& item : m_queue->TakeAll()) {
        const THeld held(m_inHand);
        if (clock.elapsed() <= CloseDeadlineMs && WriteLocalFile(*item))
            Written(std::move(item));
        else
            GiveUp(*item, kReasonShutdown);
    }
}

void TnvFTPThread::HandToUploader(std::unique_ptr<TQueueObject> item)
{
    // Runs only on the Execute thread; a lane and its thread are made the first time a server key
    // is seen.
    const QString key = LaneKey(*item);
    std::lock_guard lanesLock(m_lanesLock);
    auto found = std::find_if(m_lanes.begin(), m_lanes.end(), [&](const auto& l) { return l->Key == key; });
    TUploadLane* lane = found != m_lanes.end() ? found->get() : nullptr;
    if (!lane) {
        m_lanes.push_back(std::make_unique<TUploadLane>());
        lane = m_lanes.back().get();
        lane->Key = key;
        // The lane is held by a unique_ptr, so its address stays valid for the thread even when
        // m_lanes grows.
        lane->Thread = std::thread([this, lane] { RunLane(*lane); });
    }
    {
        std::lock_guard lock(lane->Lock);
        lane->Items.push_back(std::move(item));
    }
    // Notified after the lane lock is released, so the woken thread does not block on it at once.
    lane->Wake.notify_all();
}

// Uploads one item at a time from its lane until stop. The client is kept between items and made
// again when none exists or a restart moved m_clientGeneration on.
void TnvFTPThread::RunLane(TUploadLane& lane)
{
    std::unique_ptr<TnvFtpClient> client;
    quint64 clientGeneration = 0;
    while (true) {
        std::unique_ptr<TQueueObject> item;
        quint64 generation = 0;
        {
            std::unique_lock lock(lane.Lock);
            lane.Wake.wait(lock,
                           [&] { return m_stop.load(std::memory_order_acquire) || !lane.Items.empty(); });
            // Stop wins over waiting items; RunLane logs what is left after the loop.
            if (m_stop.load(std::memory_order_acquire))
                break;
            // Keeps only the newest post per remote file before taking the front one.
            DropSuperseded(lane);
            item = std::move(lane.Items.front());
            lane.Items.pop_front();
            // Busy keeps the item counted in UploadCount while it is outside Items.
            lane.Busy = true;
            // The generation is saved so a ClearQueue during the upload can be detected
            // afterwards.
            generation = lane.Generation;
        }
        bool uploaded = false;
        try {
            const quint64 wanted = m_clientGeneration.load(std::memory_order_acquire);
            if (!client || clientGeneration != wanted) {
                FreeClient(client);
                client = CreateClient();
                clientGeneration = wanted;
            }
            uploaded = UploadItem(*client, *item);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
        }

        // A successful upload needs no more work; after a failure, retry bookkeeping runs under
        // the lane lock.
        std::unique_lock lock(lane.Lock);
        lane.Busy = false;
        if (uploaded)
            continue;
        if (m_stop.load(std::memory_order_acquire)) {
            Log(QStringLiteral("Posting Queue: Upload of item %1 abandoned at shutdown.").arg(item->ID));
            break;
        }
        ++item->RetryCount;
        if (generation != lane.Generation) {
            Log(QStringLiteral("Posting Queue: Upload of item %1 cleared.").arg(item->ID));
        } else if (std::any_of(lane.Items.begin(), lane.Items.end(),
                               [&](const auto& other) { return SameTarget(*item, *other); })) {
            // Only the newest post for that file is worth sending; a burst behind a dead server
            // is thinned at once instead of one retry at a time.
            lane.Items.push_front(std::move(item));
            DropSuperseded(lane);
        } else if (item->RetryCount >= MaxRetries) {
            // Past MaxRetries the item is reported and then dropped.
            ReportMaxRetries(*item);
        } else {
            // Retried after a pause; the posts behind it for this server wait, others do not.
            lane.Items.push_front(std::move(item));
            // Only stop ends the pause early. A new item's notify wakes the thread, but the
            // predicate sends it back to waiting.
            lane.Wake.wait_for(lock, std::chrono::milliseconds(PassSleepMs),
                               [&] { return m_stop.load(std::memory_order_acquire); });
        }
    }
    {
        std::lock_guard lock(lane.Lock);
        for (const auto& left : lane.Items)
            Log(QStringLiteral("Posting Queue: Upload of item %1 abandoned at shutdown.").arg(left->ID));
        lane.Items.clear();
    }
    FreeClient(client);
}

// Caller holds lane.Lock. Scanning from the back keeps the last post per target. E.g. [A1, B1, A2]
// becomes [B1, A2] and logs that A1 was superseded by A2.
void TnvFTPThread::DropSuperseded(TUploadLane& lane)
{
    // Uploads come slower than plays can: of the posts for one remote file only the newest is
    // worth sending, so a burst or a slow server never builds a backlog.
    std::vector<const TQueueObject*> newest;
    std::vector<std::pair<QString, QString>> dropped;
    for (auto it = lane.Items.rbegin(); it != lane.Items.rend(); ++it) {
        const auto found = std::find_if(newest.begin(), newest.end(),
                                        [&](const TQueueObject* n) { return SameTarget(**it, *n); });
        if (found == newest.end()) {
            newest.push_back(it->get());
            continue;
        }
        dropped.emplace_back((*it)->ID, (*found)->ID);
        it->reset();
    }
    if (dropped.empty())
        return;
    std::erase_if(lane.Items, [](const std::unique_ptr<TQueueObject>& item) { return !item; });
    // The dropped list is walked in reverse, so the log follows the items' order in the lane.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
        Log(QStringLiteral("Posting Queue: Upload of item %1 dropped, superseded by item %2.")
                .arg(it->first, it->second));
}

// Wakes every lane, joins their threads, then moves m_lanes out so the lanes are destroyed when
// the function returns.
void TnvFTPThread::StopLanes()
{
    std::vector<std::unique_ptr<TUploadLane>> lanes;
    {
        std::lock_guard lanesLock(m_lanesLock);
        for (const auto& lane : m_lanes) {
            // Taking the lane's lock first means the lane is either waiting or will see the flag.
            std::lock_guard lock(lane->Lock);
            lane->Wake.notify_all();
        }
    }
    // Uploads in progress notice the stop through the client's cancel test within a second.
    for (const auto& lane : m_lanes)
        lane->Thread.join();
    std::lock_guard lanesLock(m_lanesLock);
    lanes.swap(m_lanes);
}

// True only after Terminate and once CloseDeadlineMs has passed since it; e.g. with 5000 an upload
// still running 5001 ms after the stop is cancelled.
bool TnvFTPThread::UploadCancelled() const
{
    return m_stop.load(std::memory_order_acquire) &&
           SteadyNowMs() - m_stopAtMs.load(std::memory_order_relaxed) > CloseDeadlineMs;
}

// Always returns false, so an upload step can return its result directly. A cancel caused by
// shutdown is only logged, not posted.
bool TnvFTPThread::FailStep(TnvFtpClient& client, const QString& text)
{
    if (UploadCancelled()) {
        // Cut short by the close deadline: not a fault of the server to put before the operator.
        Log(QStringLiteral("ftp: ") + text + QStringLiteral(" Cancelled: Zentor is closing."));
        client.Abort();
        return false;
    }
    // A TLS or SSH refusal says why, so that the station can tell a bad certificate or host key
    // from a server that is down.
    const QString reason = client.SecurityFailure();
    // The client's security failure text, when there is one, is added to the message the station
    // sees.
    const QString shown = reason.isEmpty() ? text : text + u' ' + reason;
    Log(QStringLiteral("ftp: ") + shown);
    Post(4, 0, QString(), shown);
    client.Abort();
    return false;
}

bool TnvFTPThread::UploadItem(TnvFtpClient& c, TQueueObject& item)
{
    // A change to passive mode, port or security quits the open session, so the next connect uses
    // the new settings.
    if (item.Passive != c.Passive) {
        if (c.Connected())
            c.Quit();
        c.Passive = item.Passive;
        Log(item.Passive ? QStringLiteral("ftp: Client passive mode transfer set.")
                         : QStringLiteral("ftp: Client active mode transfer set."));
    }
    // Ports are compared ignoring case, matching LaneKey.
    if (item.Port.compare(c.Port, Qt::CaseInsensitive) != 0) {
        if (c.Connected())
            c.Quit();
        c.Port = item.Port;
        Log(QStringLiteral("ftp: Client port updated to ") + item.Port);
    }
    if (!(item.Security == c.Security)) {
        if (c.Connected())
            c.Quit();
        c.Security = item.Security;
        Log(QStringLiteral("ftp: Client protocol set to ") + FtpProtocolName(item.Security.Protocol) + u'.');
        if (item.Security.IsFtps() && !item.Passive)
            Log(QStringLiteral("ftp: FTPS transfers are passive; active mode is not used over TLS."));
    }
    c.HostName = item.HostName;
    c.HostDirName = item.HostDirName;
    c.HostFileName = RemoteFileName(item);
    c.LocalFileName = item.LocalFileName;
    c.UserName = item.UserName;
    c.PassWord = item.PassWord;
    // The item's own text: the local file may hold a newer post by now.
    c.UseUploadData = true;
    // UploadData sends the item's own text, converted as in WriteLocalFile, not the file on disk.
    c.UploadData = nv::ToWin1252(item.MsgText);

    // A connection that is still open is reused without a new login.
    if (!c.Connected()) {
        if (!c.ConnectAndLogin())
            return FailStep(c, QStringLiteral("Client login failed."));
        if (Verbose) {
            Log(QStringLiteral("ftp: Client connected to remote host."));
            Post(0, 1, QString(), QStringLiteral("Client connected to remote host."));
        }
    }
    // CWD is sent only when a remote folder is given.
    if (!c.HostDirName.isEmpty() && !c.ChangeDir())
        return FailStep(c, QStringLiteral("Client CWD command failed."));
    if (c.Binary != item.Binary)
        c.SetType(item.Binary);
    if (!c.Put())
        return FailStep(c, QStringLiteral("Client PUT (upload) failed."));
    // The byte count is cut to 32 bits for the message value.
    Post(2, static_cast<qint32>(c.ByteCount()), item.ID, c.LastResponse());
    // A failed QUIT after a successful PUT aborts the session but still counts as an upload.
    if (!c.Quit()) {
        Log(QStringLiteral("ftp: QUIT command failed."));
        Post(4, 0, QString(), QStringLiteral("QUIT command failed."));
        c.Abort();
    }
    return true;
}
