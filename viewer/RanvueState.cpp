/*
 * Keeps the main window's recent lists and stores them in INI sections through TIniEditor, numbers
 * event views, and picks the monitor and position for a window.
 */
#include "RanvueState.h"

#include "nvIniFiles.h"

void AddToRecentList(QStringList& list, const QString& name, int maximum, bool ignoreEmpty)
{
    if (ignoreEmpty && name.isEmpty())
        return;
    if (list.isEmpty()) {
        list.append(name);
    } else {
        // Only the first case-insensitive match is taken. Moving it to the front keeps its stored
        // spelling, so adding "abc.log" when "ABC.log" is listed reorders the list without
        // renaming the entry.
        qsizetype at = -1;
        for (qsizetype i = 0; i < list.size() && at < 0; ++i) {
            if (list[i].compare(name, Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at >= 0)
            list.move(at, 0);
        else
            list.prepend(name);
    }
    // The cut comes after the insert, so a new name added to a full list drops the last, oldest
    // entry.
    while (list.size() > maximum)
        list.removeLast();
}

QStringList ReadRecentSection(const TIniEditor& ini, const QString& section, const QString& prefix)
{
    QStringList list;
    const int count = ini.ReadInt(section, QStringLiteral("Count"), 0);
    // The 1000 cap stops a damaged Count from driving a long loop; empty entries are skipped, so
    // gaps close up.
    for (int i = 1; i <= count && i <= 1000; ++i) {
        const QString entry = ini.ReadStr(section, prefix + QString::number(i), QString());
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

void WriteRecentSection(const TIniEditor& ini, const QString& section, const QString& prefix, const QStringList& list)
{
    // Erasing first removes higher-numbered keys left behind by an earlier, longer list.
    ini.EraseSection(section);
    if (list.isEmpty())
        return;
    ini.WriteInt(section, QStringLiteral("Count"), static_cast<int>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        ini.WriteStr(section, prefix + QString::number(i + 1), list[i]);
}

QString EventViewCaptionPrefix(int number)
{
    return QStringLiteral("As-Run Log %1 : ").arg(number);
}

int ChooseMonitor(int stored, int monitorCount, int primary)
{
    // With 2 monitors, a stored 2 is out of range and falls to the primary; with 1 or 0 monitors
    // the result is 0.
    if (stored >= 0 && stored < monitorCount)
        return stored;
    return monitorCount <= 1 ? 0 : primary;
}

QRect PlaceOnMonitor(const QRect& monitor, int left, int top, int width, int height)
{
    int x = monitor.left() + left;
    if (x + width >= monitor.left() + monitor.width())
        x = monitor.left() + monitor.width() - width;
    return QRect(x, monitor.top() + top, width, height);
}
