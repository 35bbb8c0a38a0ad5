#pragma once

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// Small functions both programs share. The window functions live in ui/nvUtilsUi.h.
namespace nv {

// A list of Latin-1 texts, as written in code.
QStringList StringList(std::initializer_list<const char*> texts);

// Proper case for music titles and artists: "the who - live at leeds (remastered)" becomes
// "The Who - Live At Leeds (Remastered)", "ac/dc" becomes "Ac/Dc".
QString ProperCase(const QString& text);

// Location code 0: the folder of the program file + file name; 1: the per-user configuration
// folder (it stands for the Windows folder) + file name; any other code: the file name alone.
QString SettingsFilePath(int location, const QString& programFile, const QString& fileName);

// Creates a new empty file "~nv*.tmp" in the temporary folder and returns its name.
bool NewTempFileName(QString* fileName);

// The last-write time of the first file matching the name ("*" and "?" allowed in the file
// part), in UTC as the file system keeps it.
bool FileWriteTime(const QString& fileName, QDateTime* writeTime);

struct TFileVersion
{
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    QString Message; // "code:text" on failure
};

// The version of a program file; an empty name means the running program, whose version is
// compiled in. Other files carry no version here, so they fail with the system's error.
bool FileVersion(const QString& programFile, TFileVersion* version);

// "%d.%d.%d.%d" and "%d.%d.%d" of the running program.
QString BuildText();
QString VersionText();

// The application title, used as the caption of custom dialogs.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The logged-on user and the computer name; empty when the system call fails.
QString UserName();
QString ComputerName();

// Date-times as the settings files keep them: days since 30 December 1899, the time of day as
// the fraction.
double DateTimeToDays(const QDateTime& utc);
QDateTime DaysToDateTime(double days);

// Where a window of the given size goes when centred over its owner but kept on the owner's
// monitor: past the right edge it moves to 20 pixels left of that edge, a negative left becomes
// 20; past the bottom it moves up by its own height plus 20, a negative top becomes 20.
QPoint PlaceOverOwnerPos(const QRect& owner, const QSize& window, const QRect& monitor);

// Writes all bytes to the descriptor, going on after short writes and interrupted calls; false
// when the system refuses (errno tells why).
bool WriteAll(int fd, const char* bytes, qint64 size);

} // namespace nv
