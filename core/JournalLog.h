#pragma once

#include <QString>

namespace nv {

// Syslog priorities of the lines Zentor sends to the journal.
enum class TJournalPriority
{
    Error = 3,
    Warning = 4,
    Info = 6,
};

// True when standard error is the stream systemd connected to the journal (JOURNAL_STREAM names
// its device and inode), not a terminal or a file that merely inherited the variable.
bool StderrIsJournal();
// One line on standard error with its "<N>" priority prefix, so that journalctl can filter by
// priority; does nothing unless standard error is the journal.
void JournalLine(TJournalPriority priority, const QString& text);
// Qt's own warnings and errors get their priority prefix as well.
void InstallJournalMessageHandler();

} // namespace nv
