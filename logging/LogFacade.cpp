/*
 * Keeps one application log writer and one as-run log writer in global slots. One mutex guards
 * both slots, the as-run entry count and an optional clock. A start function configures a new
 * TnvLogThread, stops whatever held the slot, starts the new writer and only then publishes it
 * under the lock. Write functions look the slot up under the lock and queue their line, or drop it
 * when the slot is empty.
 */
#include "LogFacade.h"

#include "nvHome.h"
#include "nvTextCodec.h"
#include "nv_Log_Thread.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<TnvLogThread> g_appLog;
std::unique_ptr<TnvLogThread> g_asRunLog;
quint64 g_asRunEntries = 0;
std::shared_ptr<IClock> g_clock;

std::shared_ptr<IClock> Clock()
{
    // Without a clock set by SetLogClock, the system clock is used.
    return g_clock ? g_clock : SystemClock();
}

QString Field(const QString& value, int width)
{
    // The round trip through the code page replaces characters it cannot hold before the width is
    // cut, so each character later becomes one byte.
    QString s = nv::FromWin1252(nv::ToWin1252(value));
    for (QChar& c : s) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    // Example: Field("AB", 4) is "AB" and three blanks, five characters; a longer value is cut to
    // four characters and gets one blank.
    s.truncate(width);
    return s.leftJustified(width + 1, u' ');
}

// Stops the log outside the lock, so writers on other threads are never held up by the final
// flush; they find no log and drop their line, as before the log started.
void Stop(std::unique_ptr<TnvLogThread>& slot)
{
    std::unique_ptr<TnvLogThread> log;
    {
        std::lock_guard lock(g_lock);
        log = std::move(slot);
    }
    if (log)
        log->Terminate();
}

void Start(std::unique_ptr<TnvLogThread>& slot, std::unique_ptr<TnvLogThread> log)
{
    Stop(slot);
    // The start can wait for the writer to report ready, so it runs outside the lock; writers on
    // other threads are not held up meanwhile.
    log->StartAndWaitReady();
    std::lock_guard lock(g_lock);
    slot = std::move(log);
}

} // namespace

QString FormatAsRunEntry(const QString& cart, const QString& category, const QString& source, const QString& status,
                         const QString& message, const QString& detail)
{
    // The widths plus one blank each make 195 characters, and the 24-character time stamp brings
    // the line to kAsRunLineWidth.
    return Field(cart, 4) + Field(category, 25) + Field(source, 10) + Field(status, 10) + Field(message, 70)
           + Field(detail, 70);
}

QString PeerTextForLog(const QString& text)
{
    if (text.size() <= kMaxLoggedPeerText)
        return text;
    // Example: 600 characters give the first 512, then "... (600 bytes)".
    return text.left(kMaxLoggedPeerText) + QStringLiteral("... (%1 bytes)").arg(text.size());
}

void SetLogClock(std::shared_ptr<IClock> clock)
{
    std::lock_guard lock(g_lock);
    g_clock = std::move(clock);
}

void ConfigureSingleFileLog(TnvLogThread& log, const QString& fileName, bool detailedLogging)
{
    // The writer checks 2000 KB as 2,000,000 bytes; maintenance runs every 120 minutes.
    log.MaxLogSizeKB = 2000;
    log.DailyLogFile = false;
    log.LogFileName = fileName;
    log.SetMaintenanceInterval(120);
    log.AutoMaintenance = true;
    log.LogOwnMessages = true;
    log.DetailedLogging = detailedLogging;
}

void StartAppLog(const QString& fileName, bool detailedLogging)
{
    auto log = std::make_unique<TnvLogThread>(Clock());
    ConfigureSingleFileLog(*log, fileName, detailedLogging);
    log->SetDailyLogCount(14);
    log->DailyFileSuffix = QStringLiteral("_Zentor_EventLog");
    log->FileExtension = QStringLiteral("Txt");
    Start(g_appLog, std::move(log));
}

void StopAppLog()
{
    Stop(g_appLog);
}

void StartAsRunLog(int keepDays)
{
    // Example: -1, or a count above the writer's maximum, becomes 31. A value of 0 is kept, so the
    // writer's count is still 31, but automatic maintenance is off and no file is deleted.
    if (keepDays < 0 || keepDays > TnvLogThread::kMaxDailyLogCount)
        keepDays = kAsRunKeepDaysDefault;
    auto log = std::make_unique<TnvLogThread>(Clock());
    log->MaxLogSizeKB = 2000;
    log->DailyLogFile = true;
    log->SetDailyLogCount(keepDays > 0 ? keepDays : kAsRunKeepDaysDefault);
    log->DailyFileSuffix = QStringLiteral("_Zentor_Log");
    log->FileExtension = QStringLiteral("Txt");
    log->LogFileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Zentor_Log.txt"));
    log->SetMaintenanceInterval(120);
    log->AutoMaintenance = keepDays > 0;
    log->LogOwnMessages = false;
    log->DetailedLogging = false;
    // The as-run file holds entries only, so its trouble is told in the application log.
    log->TroubleReport = [](const QString& text) { WriteAppLog(QStringLiteral("AsRun"), text); };
    Start(g_asRunLog, std::move(log));
}

void StopAsRunLog()
{
    Stop(g_asRunLog);
}

void WriteAppLog(const QString& source, const QString& message)
{
    std::lock_guard lock(g_lock);
    if (g_appLog)
        g_appLog->Add(u'[' + source + QStringLiteral("] ") + message);
}

void WriteAsRunEntry(const QString& cart, const QString& category, const QString& source, const QString& status,
                     const QString& message, const QString& detail)
{
    // The entry is built before the lock is taken, so the lock covers only the count and the
    // queueing.
    const QString entry = FormatAsRunEntry(cart, category, source, status, message, detail);
    std::lock_guard lock(g_lock);
    // The count rises even while the as-run log is stopped.
    ++g_asRunEntries;
    if (g_asRunLog)
        g_asRunLog->Add(entry);
}

quint64 AsRunEntryCount()
{
    std::lock_guard lock(g_lock);
    return g_asRunEntries;
}

QString CurrentAsRunFileName()
{
    std::lock_guard lock(g_lock);
    // The name follows the log clock's date, so it changes at midnight.
    return g_asRunLog ? g_asRunLog->DailyFileName(Clock()->Now().date()) : QString();
}

QString CurrentAppLogFileName()
{
    std::lock_guard lock(g_lock);
    return g_appLog ? g_appLog->LogFileName : QString();
}

double AppLogUpTime()
{
    std::lock_guard lock(g_lock);
    return g_appLog ? g_appLog->UpTime() : -1;
}
