#pragma once

#include "nvClock.h"
#include "nvNamedEvents.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The queue of a log writer. Add is called from any thread: it stamps the line with the local
// date and time at that moment and queues it; only the writer takes lines out.
class TLogQueue
{
public:
    explicit TLogQueue(std::shared_ptr<IClock> clock);

    void Add(const QString& text);
    // The oldest line (as written to disk, CR LF included); false when there is none.
    bool TryTake(QByteArray* line);
    // Returns a line that could not be written to the head of the queue, so it goes out first.
    void PutBack(QByteArray line);
    // While this many lines wait, further lines are dropped and counted: a file that stays
    // unwritable must not eat the memory. 0: no bound.
    void SetLimit(int maxItems);
    // Lines dropped since the last call.
    int TakeDropped();
    int Count() const { return m_count.load(std::memory_order_acquire); }
    // Waits at most timeoutMs for an Add since the last wait; true when one came.
    bool WaitForItem(int timeoutMs);
    // Wakes a waiter without adding a line.
    void Wake();

    // "yyyy-mm-dd hh:mm:ss.zzz " + text + CR LF, in Windows-1252.
    static QByteArray FormatLine(const QDateTime& when, const QString& text);
    static QByteArray StampLine(const QDateTime& when, const QByteArray& encoded);

private:
    std::shared_ptr<IClock> m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_itemEvent;
    bool m_itemSignalled = false;
    std::deque<QByteArray> m_items;
    std::atomic<int> m_count{0};
    int m_limit = 0;
    int m_dropped = 0;
};

// The writer of one log file. Any thread queues lines; the writer thread appends them in
// batches of at most 10, opening and closing the file for every batch, so the file is free for
// other programs between batches. While a batch is written the file holds an exclusive
// advisory lock (flock); a program that holds a lock of its own on the file makes the open
// fail, and the lines wait in the queue. The writer also keeps the files within bounds: in
// daily mode it deletes old daily files, in single-file mode it trims the file to its newest
// half when it passes its size limit.
//
// Settings are assigned by the creator before Start; afterwards only Queue(), DailyFileName,
// CurrentFileSize, UpTime, RequestMaintenance and Terminate are called from other threads.
class TnvLogThread
{
public:
    explicit TnvLogThread(std::shared_ptr<IClock> clock = SystemClock());
    ~TnvLogThread();
    TnvLogThread(const TnvLogThread&) = delete;
    TnvLogThread& operator=(const TnvLogThread&) = delete;

    // Settings, in the order they are declared.
    bool AutoMaintenance = false;
    int MaintenanceInterval() const { return m_maintenanceInterval; }
    QString FileExtension;
    int DailyLogCount() const { return m_dailyLogCount; }
    QString LogFolder;
    bool DailyLogFile = false;
    QString DailyFileSuffix;
    bool DetailedLogging = false;
    bool LogOwnMessages = true;
    QString LogFileName;
    int MaxLogSizeKB = 100;

    // Minutes, kept within 1..1439.
    void SetMaintenanceInterval(int minutes);
    // Days, kept within 1..kMaxDailyLogCount.
    void SetDailyLogCount(int days);
    // Ten years: stations that must keep their as-run logs for years can.
    static constexpr int kMaxDailyLogCount = 3660;

    // How long one pass waits for a new line (and a failed open or write waits before the next
    // try), and how long the final flush keeps trying an unwritable file before it gives the
    // lines up to standard error. Tests shorten them.
    int ItemWaitMs = 100;
    int FinalFlushLimitMs = 5000;
    int MaintenancePauseMs = 200;
    // Unwritten lines kept (oldest first) while the file cannot be written; later ones are
    // dropped, counted and reported.
    int MaxQueuedLines = 50000;
    // Where a log that does not write its own messages reports that it cannot write its file
    // (the as-run log reports into the application log). Called on the writer thread.
    std::function<void(const QString&)> TroubleReport;

    // Starts the thread and waits until it set the shared ready event "LogThreadReady". Log
    // writers are started one at a time. False when it did not become ready within 10 s.
    bool StartAndWaitReady();
    // Asks the thread to end, and waits until it has flushed its queue and ended.
    void Terminate();
    bool ReadySignalled() const { return m_readySignalled.load(std::memory_order_acquire); }

    // Null before Start and after the thread ended.
    TLogQueue* Queue() { return m_queue.get(); }
    void Add(const QString& text);

    QString DailyFileName(const QDate& date) const;
    QString CurrentFileName() const;
    qint64 CurrentFileSize() const;
    // Days since the thread was made, with the time of day as the fraction.
    double UpTime() const;
    // One maintenance run at the next pass.
    void RequestMaintenance() { m_maintenanceRequested.store(true, std::memory_order_release); }
    // Failed attempts to open or write the file since the last batch that went out.
    int WriteErrorCount() const { return m_writeErrorCount.load(std::memory_order_acquire); }
    QString MessagePrefix() const;

private:
    void Execute();
    void QueueOwn(const QString& text);
    // Own messages about trouble with the file; they go to TroubleReport when the log does not
    // write its own messages.
    void ReportTrouble(const QString& text);
    void NoteFailure(const QString& report);
    void NoteDropped();
    // Writes at most maxLines; false when the file could not be opened or written.
    bool FlushQueue(int maxLines);
    bool AppendBatch(int fd, const QString& name, int maxLines);
    // The single file's size limit in bytes; 0 when lines are not checked against one.
    qint64 AppendLimit() const;
    bool CutPartialLine(int fd, const QString& name);
    void WaitOutRetryPause();
    void FinalFlush();
    void WriteUpTime();
    void pDoLogMaint();
    void DailyMaintenance();
    void SizeMaintenance();
    // Size maintenance, after which appending checks the limit again.
    void KeepSizeLimit();
    bool TrimToNewestHalf(const QString& backup, qint64 size, qint64 limit);
    bool nvCreateTFile(const QString& name);
    void ResolveDefaults();
    static void LoseLine(const QString& file, const QByteArray& line);

    std::shared_ptr<IClock> m_clock;
    int m_maintenanceInterval = 10;
    int m_dailyLogCount = 10;
    std::unique_ptr<TLogQueue> m_queue;
    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_readySignalled{false};
    std::atomic<bool> m_maintenanceRequested{false};
    bool m_maintenanceBusy = false;
    std::atomic<int> m_writeErrorCount{0};
    int m_droppedLines = 0;
    // The last batch took the single file past its size limit.
    bool m_overLimit = false;
    // After a trim that failed, the size at which appending tries again (0: at the limit).
    qint64 m_trimRetryAt = 0;
    // A line cut short that could not be cut off at once: the file and where the line began.
    QString m_partialFile;
    qint64 m_partialAt = -1;
    QDateTime m_lastDayCheck;
    QDateTime m_startTime;
    QString m_messagePrefix;
    std::shared_ptr<TManualResetEvent> m_readyEvent;
};
