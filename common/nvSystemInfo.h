#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The groups of the About box's information tree that come from the machine itself. Each
// builder takes the text it reads (a /proc file) so that tests can hand it any machine.

struct TInfoGroup
{
    QString Caption;
    QStringList Lines;
};

// "Operating System": the system's description ("Unknown" without one), computer and user name.
TInfoGroup OperatingSystemGroup();
TInfoGroup OperatingSystemGroup(const QString& osRelease, const QString& kernel, const QString& computer, const QString& user);

// "Memory Information" from the text of /proc/meminfo; none when it lacks the totals.
// Physical memory is MemTotal / MemAvailable, the page file is swap, and virtual memory is
// the commit limit and what is left of it.
std::optional<TInfoGroup> MemoryGroup();
std::optional<TInfoGroup> MemoryGroup(const QString& meminfo);

// "Processor Information" from the text of /proc/cpuinfo, the machine name of uname and the
// number of processors online; the speed is measured (or given, in MHz).
std::optional<TInfoGroup> ProcessorGroup();
std::optional<TInfoGroup> ProcessorGroup(const QString& cpuinfo, const QString& machine, int processors, int mhz);

// The monitors as the display group lists them; the first is the primary one.
struct TMonitorInfo
{
    QRect Geometry;
};
// "Display Information": count, primary size, each monitor, colour depth in bits per pixel.
TInfoGroup DisplayGroup(const std::vector<TMonitorInfo>& monitors, int depthBits);

// Processor speed in MHz from the time-stamp counter against the monotonic clock; 1 when it
// cannot be measured.
int MeasureProcessorMHz();

// A byte amount with thousands separators and no decimals, in the locale's form.
QString FormatAmount(double amount);
