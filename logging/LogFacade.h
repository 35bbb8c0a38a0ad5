#pragma once

#include "nvClock.h"

#include <QString>

#include <memory>

class TnvLogThread;

// Zentor's own two logs: the application log, one file of what the program did and why, and
// the as-run log, one fixed-column file per day with one entry per posting outcome. Functions
// called while their log is not running do nothing. The write functions may be called from
// any thread; start and stop run on the main thread.

// The as-run line is 219 characters wide: date, blank, time, blank, then the six fields each
// cut to its width and filled with blanks to its width + 1.
inline constexpr int kAsRunLineWidth = 219;

// The six fields as queued (the log writer puts the date and time in front). Control
// characters become blanks and characters the code page cannot hold become "?" first, so the
// line keeps its width.
QString FormatAsRunEntry(const QString& cart, const QString& category, const QString& source, const QString& status,
                         const QString& message, const QString& detail);

// Lines and replies from peers (the host, the RDS encoder, the FTP server) are logged at most
// this long: a faulty peer must not be able to fill a log at wire speed with one line.
inline constexpr int kMaxLoggedPeerText = 512;
// The peer's text as it came when short enough; otherwise its first kMaxLoggedPeerText
// characters, "... (" and its whole length in bytes (one byte a character on the wire) + ")".
QString PeerTextForLog(const QString& text);

// The clock both logs stamp their lines with; tests set one before starting the logs.
void SetLogClock(std::shared_ptr<IClock> clock);

void StartAppLog(const QString& fileName, bool detailedLogging);
void StopAppLog();
// How many days as-run files are kept unless the settings say otherwise.
inline constexpr int kAsRunKeepDaysDefault = 31;
// At each maintenance run the as-run files keepDays to 2 x keepDays - 1 days old are deleted;
// 0 keeps them all. A value out of 0..TnvLogThread::kMaxDailyLogCount keeps the default.
void StartAsRunLog(int keepDays = kAsRunKeepDaysDefault);
void StopAsRunLog();

// Queues "[source] message" for the application log.
void WriteAppLog(const QString& source, const QString& message);
void WriteAsRunEntry(const QString& cart, const QString& category, const QString& source, const QString& status,
                     const QString& message, const QString& detail);
// How many as-run entries were handed to the as-run log so far, to tell whether a step wrote one.
quint64 AsRunEntryCount();

// Today's as-run file, or empty when the as-run log is not running.
QString CurrentAsRunFileName();
// The application log file, or empty when it is not running.
QString CurrentAppLogFileName();
// Days the application log writer has run (the program's up-time), or -1 when it is not running.
double AppLogUpTime();

// The settings every single-file log of Zentor shares (application, FTP and RDS logs).
void ConfigureSingleFileLog(TnvLogThread& log, const QString& fileName, bool detailedLogging);
