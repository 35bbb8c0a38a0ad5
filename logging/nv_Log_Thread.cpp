/*
 * Writes log lines to a file from a worker thread. TLogQueue is a mutex-guarded FIFO of lines
 * already stamped and encoded, with an optional limit and a condition variable that acts as an
 * auto-reset event; any thread adds lines, and the worker takes them. TnvLogThread owns one queue
 * and the worker. StartAndWaitReady creates both and waits for the ready event. Execute loops: it
 * waits, flushes batches to the file under an exclusive lock, and runs maintenance (size trimming
 * for a single file, deletion of old daily files). Terminate ends the loop; FinalFlush then writes
 * what is left, or prints it to standard error.
 */
#include "nv_Log_Thread.h"

#include "nvHome.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Only one log writer is started at a time: they share the ready event.
std::mutex g_startLock;

const QString kReadyEventName = QStringLiteral("LogThreadReady");

// The error counts that are reported: 1, every 10th to 100, every 100th to 999, every 1000th.
bool ReportErrorCount(int c)
{
    // Example: counts 1, 10, 20 … 100, 200 … 900, 1000 and 2000 are reported; 2 to 9, 11 and 150
    // are not.
    return c == 1 || (c >= 2 && c <= 100 && c % 10 == 0) || (c >= 101 && c <= 999 && c % 100 == 0)
           || (c >= 1000 && c % 1000 == 0);
}

QString ChangeFileExt(const QString& name, const QString& ext)
{
    // Example: "logs/app.txt" with ".BK1" gives "logs/app.BK1". In "logs.d/app" the only dot comes
    // before the last separator, so ".BK1" is appended.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(QDir::separator()));
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > slash ? name.left(dot) : name) + ext;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TLogQueue

TLogQueue::TLogQueue(std::shared_ptr<IClock> clock)
    : m_clock(std::move(clock))
{
}

QByteArray TLogQueue::FormatLine(const QDateTime& when, const QString& text)
{
    return StampLine(when, nv::ToWin1252(text));
}

QByteArray TLogQueue::StampLine(const QDateTime& when, const QByteArray& encoded)
{
    const QDate d = when.date();
    const QTime t = when.time();
    char stamp[40];
    // The stamp is 24 characters, "yyyy-MM-dd HH:mm:ss.zzz" and a blank; every line ends in CR LF.
    const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", d.year(), d.month(),
                                d.day(), t.hour(), t.minute(), t.second(), t.msec());
    QByteArray line;
    line.reserve(n + encoded.size() + 2);
    line.append(stamp, n);
    line.append(encoded);
    line.append("\r\n", 2);
    return line;
}

void TLogQueue::Add(const QString& text)
{
    // The clock is read under the lock, so the queue is in time order; the text is encoded
    // before, so the lock is held briefly.
    const QByteArray encoded = nv::ToWin1252(text);
    {
        std::lock_guard lock(m_lock);
        // A limit of 0 leaves the queue unbounded. When the queue is full, the line is only
        // counted, and the worker collects that count through TakeDropped.
        if (m_limit > 0 && static_cast<int>(m_items.size()) >= m_limit) {
            ++m_dropped;
            return;
        }
        m_items.push_back(StampLine(m_clock->Now(), encoded));
        // The atomic count is kept in step with the deque on every push and pop.
        m_count.fetch_add(1, std::memory_order_release);
        // The flag makes a notify that comes before the worker waits still count, as a set event
        // would.
        m_itemSignalled = true;
    }
    m_itemEvent.notify_one();
}

bool TLogQueue::TryTake(QByteArray* line)
{
    std::lock_guard lock(m_lock);
    if (m_items.empty()) {
        // An empty queue clears the output as well as returning false.
        line->clear();
        return false;
    }
    *line = std::move(m_items.front());
    m_items.pop_front();
    m_count.fetch_sub(1, std::memory_order_release);
    return true;
}

void TLogQueue::PutBack(QByteArray line)
{
    std::lock_guard lock(m_lock);
    // A line that failed to write goes back to the front, so the file keeps the queue's time
    // order.
    m_items.push_front(std::move(line));
    m_count.fetch_add(1, std::memory_order_release);
}

void TLogQueue::SetLimit(int maxItems)
{
    std::lock_guard lock(m_lock);
    m_limit = std::max(0, maxItems);
}

int TLogQueue::TakeDropped()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_dropped, 0);
}

bool TLogQueue::WaitForItem(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    // Returns true when an item was signalled before or during the wait. The flag is cleared
    // either way, so one signal ends one wait.
    const bool got =
        m_itemEvent.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_itemSignalled; });
    m_itemSignalled = false; // the event resets itself
    return got;
}

void TLogQueue::Wake()
{
    {
        std::lock_guard lock(m_lock);
        // Sets the same flag as Add, so Terminate ends a wait without adding a line.
        m_itemSignalled = true;
    }
    m_itemEvent.notify_one();
}

// ---------------------------------------------------------------------------------------------
// TnvLogThread

TnvLogThread::TnvLogThread(std::shared_ptr<IClock> clock)
    : m_clock(std::move(clock))
{
    // Up time and the day-change check both count from construction, not from the thread start.
    m_startTime = m_clock->Now();
    m_lastDayCheck = m_startTime;
}

TnvLogThread::~TnvLogThread()
{
    Terminate();
}

void TnvLogThread::SetMaintenanceInterval(int minutes)
{
    // Example: 0 or 1440 is ignored while the current interval is valid; only an invalid current
    // one falls back to 10 minutes.
    if (minutes >= 1 && minutes <= 1439)
        m_maintenanceInterval = minutes;
    else if (m_maintenanceInterval < 1 || m_maintenanceInterval > 1439)
        m_maintenanceInterval = 10;
}

void TnvLogThread::SetDailyLogCount(int days)
{
    // Same rule as the interval: a value out of range keeps the current count, or 10 if that is
    // invalid too.
    if (days >= 1 && days <= kMaxDailyLogCount)
        m_dailyLogCount = days;
    else if (m_dailyLogCount < 1 || m_dailyLogCount > kMaxDailyLogCount)
        m_dailyLogCount = 10;
}

void TnvLogThread::ResolveDefaults()
{
    if (DailyFileSuffix.isEmpty())
        DailyFileSuffix = QStringLiteral("_EventLog");
    if (FileExtension.isEmpty())
        FileExtension = QStringLiteral("txt");
    if (LogFileName.isEmpty())
        LogFileName = QStringLiteral("nvThreadLog.txt");
}

QString TnvLogThread::DailyFileName(const QDate& date) const
{
    // Empty settings fall back to the program folder and to the defaults ResolveDefaults uses, so
    // the name is right even before a start.
    const QString folder = LogFolder.isEmpty() ? nv::ProgramFolder() : LogFolder;
    const QString suffix = DailyFileSuffix.isEmpty() ? QStringLiteral("_EventLog") : DailyFileSuffix;
    const QString ext = FileExtension.isEmpty() ? QStringLiteral("txt") : FileExtension;
    return nv::IncludeTrailingSeparator(folder) + date.toString(QStringLiteral("yyyyMMdd")) + suffix + u'.' + ext;
}

QString TnvLogThread::CurrentFileName() const
{
    if (DailyLogFile)
        return DailyFileName(m_clock->Now().date());
    return LogFileName.isEmpty() ? QStringLiteral("nvThreadLog.txt") : LogFileName;
}

qint64 TnvLogThread::CurrentFileSize() const
{
    const QFileInfo info(CurrentFileName());
    return info.exists() ? info.size() : 0;
}

double TnvLogThread::UpTime() const
{
    // Milliseconds divided by 86,400,000, so 36 hours reads 1.5.
    return static_cast<double>(m_startTime.msecsTo(m_clock->Now())) / 86400000.0;
}

QString TnvLogThread::MessagePrefix() const
{
    return m_messagePrefix;
}

void TnvLogThread::Add(const QString& text)
{
    // Lines added before the first start find no queue and are dropped.
    if (m_queue)
        m_queue->Add(text);
}

void TnvLogThread::QueueOwn(const QString& text)
{
    if (LogOwnMessages)
        m_queue->Add(text);
}

bool TnvLogThread::StartAndWaitReady()
{
    // Serialized because every writer shares the one named ready event.
    std::lock_guard start(g_startLock);
    // Starting a writer that is already running starts no second thread.
    if (m_thread.joinable())
        return ReadySignalled();
    ResolveDefaults();
    if (!m_queue)
        m_queue = std::make_unique<TLogQueue>(m_clock);
    m_queue->SetLimit(MaxQueuedLines);
    m_terminate.store(false);
    m_readyEvent = OpenNamedEvent(kReadyEventName);
    // Reset first, so a set left by an earlier writer does not end this wait.
    m_readyEvent->Reset();
    m_thread = std::thread([this] { Execute(); });
    // 100 polls of 100 ms each, so the result is false after about 10 s. The wait also ends when
    // the worker exits, because Execute sets the event on its way out.
    for (int polls = 0; polls < 100; ++polls) {
        if (m_readyEvent->Wait(100))
            return true;
    }
    return false;
}

void TnvLogThread::Terminate()
{
    if (!m_thread.joinable())
        return;
    // The wake ends a WaitForItem or a retry pause at once rather than after ItemWaitMs; the join
    // then waits for FinalFlush to finish.
    m_terminate.store(true, std::memory_order_release);
    m_queue->Wake();
    m_thread.join();
}

void TnvLogThread::Execute()
{
    try {
        QDateTime lastMaintenance = m_clock->Now();
        // The prefix carries the kernel thread id, so lines from several writers in one file can
        // be told apart.
        m_messagePrefix = QStringLiteral("[TnvLogThread: %1] ").arg(static_cast<qulonglong>(::syscall(SYS_gettid)));

        if (DetailedLogging && LogOwnMessages) {
            QueueOwn(m_messagePrefix + QStringLiteral("Started. Version: ") + QLocale::system().toString(2.6));
            if (DailyLogFile) {
                QueueOwn(m_messagePrefix + QStringLiteral("Daily log file enabled."));
                QueueOwn(m_messagePrefix + QStringLiteral("Daily log count: %1").arg(m_dailyLogCount));
            } else {
                QueueOwn(m_messagePrefix + QStringLiteral("Single log file enabled."));
            }
            if (AutoMaintenance) {
                QueueOwn(m_messagePrefix + QStringLiteral("Automatic log maintenance enabled."));
                QueueOwn(m_messagePrefix
                         + QString::asprintf("Log maintenance interval: %2.2d:%2.2d:00", m_maintenanceInterval / 60,
                                             m_maintenanceInterval % 60));
            } else {
                QueueOwn(m_messagePrefix + QStringLiteral("Automatic log maintenance disabled."));
            }
        }

        bool first = true;
        bool backlog = false;
        bool failed = false;
        while (!m_terminate.load(std::memory_order_acquire)) {
            if (first) {
                first = false;
                // Ready is signalled on the first pass, after the start-up messages are queued.
                m_readySignalled.store(true, std::memory_order_release);
                m_readyEvent->Set();
            }
            // WriteUpTime moves m_lastDayCheck to now, so this fires once per change of date.
            if (m_lastDayCheck.date() != m_clock->Now().date())
                WriteUpTime();
            // A backlog left by a full batch is written at once; after a failure the next try
            // waits a whole pass, whatever is queued meanwhile (the report of the failure too).
            if (failed)
                WaitOutRetryPause();
            else if (!backlog)
                m_queue->WaitForItem(ItemWaitMs);
            // At most 10 lines per pass, so maintenance and the terminate flag are checked between
            // batches.
            const bool wrote = FlushQueue(10);
            failed = !wrote;
            backlog = wrote && m_queue->Count() > 0;

            // The request flag is swapped to false, so each request runs maintenance at most once.
            if (m_maintenanceRequested.exchange(false) && !m_maintenanceBusy)
                pDoLogMaint();
            const QDateTime now = m_clock->Now();
            // With an interval of 120 minutes, maintenance runs on the first pass more than 7200 s
            // after the last run.
            if (AutoMaintenance && now > lastMaintenance.addSecs(qint64(m_maintenanceInterval) * 60)) {
                if (DetailedLogging)
                    QueueOwn(m_messagePrefix + QStringLiteral("Automatic maintenance signaled."));
                lastMaintenance = now;
                pDoLogMaint();
            }
        }

        WriteUpTime();
        if (DetailedLogging)
            QueueOwn(m_messagePrefix + QStringLiteral("Terminating. %1 item(s) in queue, Size: %2")
                                           .arg(m_queue->Count())
                                           .arg(CurrentFileSize()));
        // Lines queued above, the terminating message among them, are written by FinalFlush.
        FinalFlush();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TnvLogThread: %s\n", e.what());
    }
    // Cleared whether the loop ended normally or by an exception.
    m_readySignalled.store(false, std::memory_order_release);
    if (m_readyEvent && !m_readyEvent->IsSet())
        m_readyEvent->Set(); // never leave a creator polling for a thread that is gone
}

void TnvLogThread::ReportTrouble(const QString& text)
{
    // A writer that does not log its own messages hands the text to TroubleReport; when neither
    // applies, the report is not kept.
    if (LogOwnMessages)
        m_queue->Add(text);
    else if (TroubleReport)
        TroubleReport(text);
}

// Open and write failures count alike, and their reports are thinned alike.
void TnvLogThread::NoteFailure(const QString& report)
{
    // Failures that are not reported still raise the count; a successful flush resets it and
    // reports the total once.
    const int count = m_writeErrorCount.fetch_add(1) + 1;
    if (ReportErrorCount(count))
        ReportTrouble(report + QStringLiteral(" (%1)").arg(count));
}

void TnvLogThread::NoteDropped()
{
    const int dropped = m_queue->TakeDropped();
    if (dropped == 0)
        return;
    // Only the first drop of a spell is reported at once; the running total is reported after the
    // next successful flush.
    if (m_droppedLines == 0)
        ReportTrouble(m_messagePrefix + QStringLiteral("The queue of unwritten lines is full (%1); further lines are dropped.")
                                            .arg(MaxQueuedLines));
    m_droppedLines += dropped;
}

bool TnvLogThread::FlushQueue(int maxLines)
{
    NoteDropped();
    // Nothing is written during size maintenance, and returning true keeps the loop from treating
    // that as a failure.
    if (m_maintenanceBusy || m_queue->Count() == 0)
        return true;
    // The batch size is fixed before the file opens; lines queued meanwhile wait for the next
    // pass.
    const int n = std::min(m_queue->Count(), maxLines);
    const QString name = CurrentFileName();
    const QByteArray path = QFile::encodeName(name);
    // When the file does not exist yet on a new day, as with a new daily file, the up-time line is
    // queued first.
    if (!QFileInfo::exists(name) && m_lastDayCheck.date() != m_clock->Now().date())
        WriteUpTime();

    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The lock is exclusive and non-blocking: a file locked by another process counts as an open
    // failure and is tried again after the retry pause.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        NoteFailure(m_messagePrefix + QStringLiteral("Unable to open log file %1 for write.").arg(name));
        return false;
    }
    const bool ok = CutPartialLine(fd, name) && AppendBatch(fd, name, n);
    ::close(fd);
    if (!ok)
        return false;
    // A peer that floods the log would fill the disk long before the next scheduled
    // maintenance, so the limit is kept as the lines go out.
    if (std::exchange(m_overLimit, false))
        KeepSizeLimit();
    // A success ends a spell of failures: the count is reset and reported once.
    if (const int errors = m_writeErrorCount.exchange(0); errors > 0)
        ReportTrouble(m_messagePrefix + QStringLiteral("Last write error count: %1").arg(errors));
    if (m_droppedLines > 0) {
        ReportTrouble(m_messagePrefix + QStringLiteral("%1 line(s) dropped: the queue of unwritten lines was full.")
                                            .arg(m_droppedLines));
        m_droppedLines = 0;
    }
    return true;
}

// A line is taken from the queue only once it is on disk. A write cut short (a full disk) is
// cut off the file again, so the next line never continues a partial one.
bool TnvLogThread::AppendBatch(int fd, const QString& name, int maxLines)
{
    // The limit is 0 for daily files, which have no size limit.
    const qint64 limit = AppendLimit();
    QByteArray line;
    for (int i = 0; i < maxLines && m_queue->TryTake(&line); ++i) {
        // With O_APPEND the end of file is where this line goes, so a failed write can be cut back
        // to this offset.
        const off_t lineStart = ::lseek(fd, 0, SEEK_END);
        if (nv::WriteAll(fd, line.constData(), line.size())) {
            // The seek gives the file's size, so the limit costs no stat per line; the batch
            // ends at the line that passes it, and the file is trimmed before the next one.
            if (limit > 0 && lineStart >= 0 && lineStart + line.size() > std::max(limit, m_trimRetryAt)) {
                // Example: with a limit of 2,000,000 and no retry mark, a 100-byte line starting
                // at 1,999,950 ends at 2,000,050; it sets m_overLimit and ends the batch.
                m_overLimit = true;
                break;
            }
            continue;
        }
        const int error = errno;
        m_queue->PutBack(std::move(line));
        // If the cut fails, the file and offset are kept, so CutPartialLine removes the partial
        // line before the next write.
        if (lineStart >= 0 && ::ftruncate(fd, lineStart) != 0) {
            m_partialFile = name;
            m_partialAt = lineStart;
        }
        NoteFailure(m_messagePrefix + QStringLiteral("Unable to write queue item to disk. %1: %2")
                                          .arg(name, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    return true;
}

qint64 TnvLogThread::AppendLimit() const
{
    // Example: MaxLogSizeKB 2000 gives 2,000,000 bytes; a negative value gives 0, which means no
    // limit.
    return DailyLogFile ? 0 : std::max<qint64>(0, qint64(MaxLogSizeKB) * 1000);
}

bool TnvLogThread::CutPartialLine(int fd, const QString& name)
{
    // The mark applies only to the same file; after a switch to another daily file it stays
    // pending.
    if (m_partialAt < 0 || name != m_partialFile)
        return true;
    struct stat st{};
    // The file is cut only when it is longer than the mark. A failed cut keeps the mark and fails
    // the flush.
    if (::fstat(fd, &st) == 0 && st.st_size > m_partialAt && ::ftruncate(fd, m_partialAt) != 0) {
        NoteFailure(m_messagePrefix + QStringLiteral("Unable to write queue item to disk. %1: %2")
                                          .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_partialAt = -1;
    m_partialFile.clear();
    return true;
}

void TnvLogThread::WaitOutRetryPause()
{
    using namespace std::chrono;
    // The pause lasts a full ItemWaitMs on the steady clock. New lines wake WaitForItem, but the
    // loop waits again until the deadline, and only the terminate flag ends it early.
    const auto until = steady_clock::now() + milliseconds(ItemWaitMs);
    while (!m_terminate.load(std::memory_order_acquire)) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        if (left.count() <= 0)
            break;
        m_queue->WaitForItem(static_cast<int>(left.count()));
    }
}

// The close waits at most FinalFlushLimitMs, whether the file cannot be opened or written; what
// is left then goes to standard error, so no line vanishes without a trace.
void TnvLogThread::FinalFlush()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FinalFlushLimitMs);
    // Batches of 1000 lines; after each failed batch the loop sleeps 1 to 50 ms, until the queue
    // is empty or the deadline passes.
    while (m_queue->Count() > 0 && std::chrono::steady_clock::now() < deadline) {
        if (!FlushQueue(1000))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, std::max(1, ItemWaitMs))));
    }
    m_droppedLines += m_queue->TakeDropped();
    // When nothing was lost, nothing is printed to standard error.
    if (m_queue->Count() == 0 && m_droppedLines == 0)
        return;
    const QString name = CurrentFileName();
    std::fprintf(stderr, "TnvLogThread: %s could not be written; %d line(s) written here instead",
                 QFile::encodeName(name).constData(), m_queue->Count());
    if (m_droppedLines > 0)
        std::fprintf(stderr, ", %d more dropped before", m_droppedLines);
    std::fprintf(stderr, ":\n");
    QByteArray line;
    while (m_queue->TryTake(&line))
        LoseLine(name, line);
}

void TnvLogThread::LoseLine(const QString& file, const QByteArray& line)
{
    QByteArray text = line;
    // The CR LF is dropped because fprintf adds its own line end.
    if (text.endsWith("\r\n"))
        text.chop(2);
    std::fprintf(stderr, "%s: %s\n", QFile::encodeName(QFileInfo(file).fileName()).constData(), text.constData());
}

void TnvLogThread::WriteUpTime()
{
    if (LogOwnMessages) {
        // Clamped at 0 when the clock reads earlier than the start. Example: 90,061,000 ms is 1
        // day and 01:01:01.
        const qint64 ms = std::max<qint64>(0, m_startTime.msecsTo(m_clock->Now()));
        const qint64 days = ms / 86400000;
        const QTime rest = QTime(0, 0).addMSecs(static_cast<int>(ms % 86400000));
        const QLocale locale = QLocale::system();
        const QString started = locale.toString(m_startTime.date(), QLocale::ShortFormat) + u' '
                                + m_startTime.time().toString(QStringLiteral("HH:mm:ss"));
        m_queue->Add(QStringLiteral("%1Up time: %2 day(s), %3 (%4).")
                         .arg(m_messagePrefix)
                         .arg(days)
                         .arg(rest.toString(QStringLiteral("HH:mm:ss")), started));
    }
    // Updated even without own messages, so the day-change check in Execute still fires once per
    // day.
    m_lastDayCheck = m_clock->Now();
}

void TnvLogThread::pDoLogMaint()
{
    if (DailyLogFile)
        DailyMaintenance();
    else
        KeepSizeLimit();
}

void TnvLogThread::KeepSizeLimit()
{
    SizeMaintenance();
    // A trim that cannot be done (a backup that cannot be replaced) is tried again only after
    // another half of the limit, not after every batch.
    const qint64 limit = AppendLimit();
    const qint64 after = CurrentFileSize();
    // Example: with a limit of 2,000,000 and 2,300,000 bytes left after a failed trim, the next
    // trim waits until a line passes 3,300,000. A successful trim clears the mark.
    m_trimRetryAt = after > limit ? after + limit / 2 : 0;
}

void TnvLogThread::DailyMaintenance()
{
    const QString tag = m_messagePrefix + QStringLiteral("Log file maintenance: ");
    // Example: with a count of 31, files dated 31 to 61 days ago are deleted; younger files are
    // kept, and older ones are not looked for.
    QDate day = m_clock->Now().date().addDays(-m_dailyLogCount);
    int deleted = 0;
    for (int i = 0; i < m_dailyLogCount; ++i, day = day.addDays(-1)) {
        const QString name = DailyFileName(day);
        if (!QFileInfo::exists(name))
            continue;
        if (QFile::remove(name)) {
            ++deleted;
            QueueOwn(tag + QStringLiteral("Deleted file ") + name);
        } else {
            QueueOwn(tag + QStringLiteral("Unable to delete file ") + name);
        }
    }
    if (deleted > 0)
        QueueOwn(tag + QStringLiteral("Deleted %1 file(s).").arg(deleted));
}

void TnvLogThread::SizeMaintenance()
{
    const qint64 size = CurrentFileSize();
    const qint64 limit = qint64(MaxLogSizeKB) * 1000;
    // A file within the limit only gets a size message.
    if (size <= limit) {
        QueueOwn(m_messagePrefix + QStringLiteral("Log file maximum size: %1 Current Size: %2").arg(limit).arg(size));
        return;
    }
    // Order: remove the old backup, rename the file to the backup, create an empty file, copy the
    // newest part back, then delete the backup. If the create fails, the backup is renamed back.
    m_maintenanceBusy = true;
    QueueOwn(m_messagePrefix + QStringLiteral("Log file maintenance started. [%1]").arg(size));
    std::this_thread::sleep_for(std::chrono::milliseconds(MaintenancePauseMs));

    const QString backup = ChangeFileExt(LogFileName, QStringLiteral(".BK1"));
    if (QFileInfo::exists(backup) && !QFile::remove(backup)) {
        m_maintenanceBusy = false;
        return;
    }
    if (!QFile::rename(LogFileName, backup)) {
        QueueOwn(m_messagePrefix + QStringLiteral("Rename of original file to backup file failed."));
        m_maintenanceBusy = false;
        return;
    }
    if (!nvCreateTFile(LogFileName)) {
        if (QFile::rename(backup, LogFileName))
            QueueOwn(m_messagePrefix + QStringLiteral("Rename of backup file to original name."));
        else
            QueueOwn(m_messagePrefix + QStringLiteral("Rename of backup file to original file failed."));
        m_maintenanceBusy = false;
        return;
    }
    if (TrimToNewestHalf(backup, size, limit)) {
        if (QFile::remove(backup))
            QueueOwn(m_messagePrefix + QStringLiteral("Log file maintenance complete. [%1]").arg(CurrentFileSize()));
        else
            QueueOwn(m_messagePrefix + QStringLiteral("Unable to delete backup log file ") + backup);
    }
    m_maintenanceBusy = false;
}

bool TnvLogThread::TrimToNewestHalf(const QString& backup, qint64 size, qint64 limit)
{
    QFile out(LogFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QueueOwn(QStringLiteral("Unable to open %1 for write. [pDoLogMaint]").arg(LogFileName));
        return false;
    }
    QFile in(backup);
    if (!in.open(QIODevice::ReadOnly)) {
        QueueOwn(QStringLiteral("Unable to open %1 for read. [pDoLogMaint]").arg(backup));
        return false;
    }
    // Example: a size of 2,100,000 and a limit of 2,000,000 give a drop of 1,100,000, so at most
    // about the newest 1,000,000 bytes are kept.
    const qint64 drop = size - limit / 2;
    qint64 dropped = 0;
    bool copying = false;
    QByteArray chunk;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        if (line.isEmpty() && in.error() != QFileDevice::NoError) {
            QueueOwn(QStringLiteral("Unable to read data from %1 [pDoLogMaint]").arg(backup));
            return false;
        }
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!copying) {
            // Line ends are not counted, so a little more than drop is removed; the line that
            // reaches drop is removed too.
            dropped += line.size();
            copying = dropped >= drop;
            continue;
        }
        // Every kept line gets CR LF, whatever its old ending was.
        chunk += line;
        chunk += "\r\n";
        // Written in chunks of 64 KiB.
        if (chunk.size() >= (1 << 16)) {
            if (out.write(chunk) != chunk.size()) {
                QueueOwn(QStringLiteral("Unable to read write data to %1 [pDoLogMaint]").arg(LogFileName));
                return false;
            }
            chunk.clear();
        }
    }
    if (!chunk.isEmpty() && out.write(chunk) != chunk.size()) {
        QueueOwn(QStringLiteral("Unable to read write data to %1 [pDoLogMaint]").arg(LogFileName));
        return false;
    }
    if (!out.flush()) {
        QueueOwn(QStringLiteral("Unable to close file %1 [pDoLogMaint]").arg(LogFileName));
        return false;
    }
    return true;
}

bool TnvLogThread::nvCreateTFile(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    // O_TRUNC empties an existing file of that name.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        QueueOwn(QStringLiteral("Unable to initialize file %1 [nvCreateTFile]").arg(name));
        return false;
    }
    if (::close(fd) != 0) {
        QueueOwn(QStringLiteral("Unable to close file %1 [nvCreateTFile]").arg(name));
        return false;
    }
    return true;
}
