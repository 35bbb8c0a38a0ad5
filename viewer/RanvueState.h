#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class TIniEditor;

// The state of Ranvue's main window that is not a widget: the recent lists, their sections of
// "Ranvue.ini", the event view numbering and the placement rules.

inline constexpr int kRecentLogsMax = 15;
inline constexpr int kRecentSettingsMax = 5;
inline constexpr int kSearchTextsMax = 15;

// Puts name at the top of list: an entry equal to it (ignoring case) moves up and keeps its
// letter case, otherwise name is inserted; the list is then cut to maximum entries. With
// ignoreEmpty an empty name changes nothing (the search texts).
void AddToRecentList(QStringList& list, const QString& name, int maximum, bool ignoreEmpty = false);

// A recent list in its section: Count, then prefix + 1 ... prefix + Count.
QStringList ReadRecentSection(const TIniEditor& ini, const QString& section, const QString& prefix);
// Erases the section and writes it again; an empty list leaves it out.
void WriteRecentSection(const TIniEditor& ini, const QString& section, const QString& prefix, const QStringList& list);

// The numbers of the event views: restarts at 1 when a view is made while none is open.
class TWindowCounter
{
public:
    int Next(int openViews)
    {
        m_last = openViews == 0 ? 1 : m_last + 1;
        return m_last;
    }
    int Last() const { return m_last; }

private:
    int m_last = 0;
};

// "As-Run Log " + number + " : ".
QString EventViewCaptionPrefix(int number);

// The monitor a stored number names: the stored one when it still exists, else the primary.
int ChooseMonitor(int stored, int monitorCount, int primary);

// The window frame on the monitor for a stored left and top (relative to the monitor): a
// window that would reach past the monitor's right edge is put against that edge instead.
QRect PlaceOnMonitor(const QRect& monitor, int left, int top, int width, int height);
