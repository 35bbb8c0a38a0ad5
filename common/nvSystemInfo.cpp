/*
 * Builds the caption and text lines of the operating-system, memory, processor and display groups.
 * Each group has a builder that parses and formats values handed to it, and the machine-backed
 * groups also have one without parameters. That one gathers the values from uname, gethostname,
 * getpwuid, /etc/os-release, the /proc files, sysconf and the time-stamp counter, then calls the
 * first. The memory and processor builders return an empty optional when their input lacks the
 * values they need.
 */
#include "nvSystemInfo.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <chrono>
#include <cmath>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

QString ReadText(const char* path)
{
    QFile f(QString::fromLatin1(path));
    // An unreadable file gives an empty string, which the parsers treat as text with no keys.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// "Key: value" lines (as /proc/meminfo and /proc/cpuinfo hold them); the first of each key.
QHash<QString, QString> KeyValues(const QString& text)
{
    QHash<QString, QString> values;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Lines without a colon, or with nothing before it, are skipped.
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed();
        // /proc/cpuinfo repeats its keys for every processor, so keeping the first value means the
        // first processor's values are used.
        if (!values.contains(key))
            values.insert(key, line.mid(colon + 1).trimmed());
    }
    return values;
}

// A /proc/meminfo amount ("16314436 kB") in bytes, or -1.
double KiloBytes(const QHash<QString, QString>& values, const char* key)
{
    const QString v = values.value(QString::fromLatin1(key));
    bool ok = false;
    // Only the number before the first space is read: "16314436 kB" gives 16314436 × 1024 =
    // 16705982464 bytes. A missing key or a non-number gives -1.
    const double kb = v.section(u' ', 0, 0).toDouble(&ok);
    return ok ? kb * 1024.0 : -1;
}

int UsedPercent(double total, double available)
{
    if (total <= 0)
        return 0;
    // The available share is truncated before it is subtracted: total 8 and available 3 give 100 -
    // 37 = 63. A zero total, as with no swap, gives 0.
    return 100 - static_cast<int>(available * 100.0 / total);
}

} // namespace

QString FormatAmount(double amount)
{
    return QLocale().toString(amount, 'f', 0);
}

TInfoGroup OperatingSystemGroup(const QString& osRelease, const QString& kernel, const QString& computer, const QString& user)
{
    // os-release holds KEY=value lines, so replacing '=' with ':' lets KeyValues read them; the
    // quotes around the value are then stripped.
    QString description = KeyValues(QString(osRelease).replace(u'=', u':')).value(QStringLiteral("PRETTY_NAME"));
    description.remove(u'"');
    // With both a pretty name and a kernel the line reads "<name> (<kernel>)"; with only one of
    // them, that one stands alone.
    if (!kernel.isEmpty())
        description = description.isEmpty() ? kernel : description + QStringLiteral(" (") + kernel + u')';
    if (description.isEmpty())
        description = QStringLiteral("Unknown");
    return {QStringLiteral("Operating System"),
            {description, QStringLiteral("Computer Name: ") + computer, QStringLiteral("User Name: ") + user}};
}

TInfoGroup OperatingSystemGroup()
{
    QString kernel;
    utsname u{};
    // The kernel is the system name, a space and the release; it stays empty when uname fails.
    if (::uname(&u) == 0)
        kernel = QString::fromLocal8Bit(u.sysname) + u' ' + QString::fromLocal8Bit(u.release);
    char host[256] = {};
    QString computer;
    // The buffer is zeroed and passed as one byte shorter, so the name stays terminated even when
    // truncated.
    if (::gethostname(host, sizeof host - 1) == 0)
        computer = QString::fromLocal8Bit(host);
    QString user;
    // This is the name of the effective user; it stays empty when the user database has no entry.
    if (const passwd* pw = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    return OperatingSystemGroup(ReadText("/etc/os-release"), kernel, computer, user);
}

std::optional<TInfoGroup> MemoryGroup(const QString& meminfo)
{
    const auto v = KeyValues(meminfo);
    const double total = KiloBytes(v, "MemTotal");
    const double available = KiloBytes(v, "MemAvailable");
    // MemTotal and MemAvailable are required. A missing swap or commit key gives -1, which the
    // lines below raise to 0.
    if (total <= 0 || available < 0)
        return std::nullopt;
    const double swapTotal = std::max(0.0, KiloBytes(v, "SwapTotal"));
    const double swapFree = std::max(0.0, KiloBytes(v, "SwapFree"));
    const double commitLimit = std::max(0.0, KiloBytes(v, "CommitLimit"));
    // Committed_AS can exceed CommitLimit, so the remaining virtual memory is clamped at 0.
    const double committed = std::max(0.0, KiloBytes(v, "Committed_AS"));
    return TInfoGroup{QStringLiteral("Memory Information"),
                      {QStringLiteral("--- Physical Memory ---"),
                       QStringLiteral("Total Memory: ") + FormatAmount(total),
                       QStringLiteral("Available Memory: ") + FormatAmount(available),
                       QStringLiteral("Memory Used: %1%").arg(UsedPercent(total, available)),
                       QStringLiteral("--- Page Memory ---"),
                       QStringLiteral("Total Page File Size: ") + FormatAmount(swapTotal),
                       QStringLiteral("Available Page Size: ") + FormatAmount(swapFree),
                       QStringLiteral("Page File Used: %1%").arg(UsedPercent(swapTotal, swapFree)),
                       QStringLiteral("--- Virtual Memory ---"),
                       QStringLiteral("Total Virtual Memory: ") + FormatAmount(commitLimit),
                       QStringLiteral("Available Virtual Memory: ") + FormatAmount(std::max(0.0, commitLimit - committed))}};
}

std::optional<TInfoGroup> MemoryGroup()
{
    return MemoryGroup(ReadText("/proc/meminfo"));
}

std::optional<TInfoGroup> ProcessorGroup(const QString& cpuinfo, const QString& machine, int processors, int mhz)
{
    // sysconf gives -1 when it cannot count the processors, which lands here.
    if (processors <= 0)
        return std::nullopt;
    const auto v = KeyValues(cpuinfo);
    // The architecture codes the processor ID has always carried: 0 Intel x86, 9 x64, 12 ARM64.
    int id = -1;
    if (machine == QStringLiteral("x86_64"))
        id = 9;
    else if (QRegularExpression(QStringLiteral("^i[3-6]86$")).match(machine).hasMatch())
        id = 0;
    else if (machine == QStringLiteral("aarch64"))
        id = 12;
    // Missing keys give 0, so a cpuinfo without these fields reports level 0 and revision 0.0.
    const int family = v.value(QStringLiteral("cpu family")).toInt();
    const int model = v.value(QStringLiteral("model")).toInt();
    const int stepping = v.value(QStringLiteral("stepping")).toInt();
    QString type = QStringLiteral("Unknown");
    // A type is named only for the two x86 IDs, e.g. family 6 gives " Pentium"; every other
    // machine keeps "Unknown".
    if (id == 0 || id == 9) {
        if (family == 3)
            type = QStringLiteral(" 386");
        else if (family == 4)
            type = QStringLiteral(" 486");
        else if (family >= 5)
            type = QStringLiteral(" Pentium");
    }
    // For example, x86_64 with family 6, model 142 and stepping 10 gives "Processor ID: 9" and
    // "Level 6  Rev. 142.10".
    return TInfoGroup{QStringLiteral("Processor Information"),
                      {QStringLiteral("Processor ID: %1").arg(id),
                       QStringLiteral("Numbers of Processors: %1").arg(processors),
                       QStringLiteral("Processor Type: ") + type,
                       QStringLiteral("Level %1  Rev. %2.%3").arg(family).arg(model & 0xff).arg(stepping & 0xff),
                       QStringLiteral("Processor Speed: %1 mHz").arg(mhz)}};
}

std::optional<TInfoGroup> ProcessorGroup()
{
    utsname u{};
    const QString machine = ::uname(&u) == 0 ? QString::fromLocal8Bit(u.machine) : QString();
    return ProcessorGroup(ReadText("/proc/cpuinfo"), machine, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)),
                          MeasureProcessorMHz());
}

int MeasureProcessorMHz()
{
#if defined(__x86_64__) || defined(__i386__)
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const unsigned long long c0 = __rdtsc();
    unsigned long long c1 = c0;
    // Spins until the counter has moved more than a million ticks; the clock is read before and
    // after the spin.
    while (c1 - c0 <= 1000000)
        c1 = __rdtsc();
    const auto t1 = Clock::now();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    if (ns <= 0)
        return 1;
    // ticks x counter frequency / counter ticks, rounded to whole MHz
    return static_cast<int>((static_cast<long double>(c1 - c0) * 1000000000.0L / ns + 500000) / 1000000);
#else
    return 1;
#endif
}

TInfoGroup DisplayGroup(const std::vector<TMonitorInfo>& monitors, int depthBits)
{
    TInfoGroup g{QStringLiteral("Display Information"), {}};
    // With no monitors the primary size is the empty rectangle's 0 × 0.
    const QRect primary = monitors.empty() ? QRect() : monitors.front().Geometry;
    g.Lines << QStringLiteral("Monitor Count: %1").arg(monitors.size()) << QStringLiteral("Screen Width: %1").arg(primary.width())
            << QStringLiteral("Screen Height: %1").arg(primary.height());
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QRect& r = monitors[i].Geometry;
        const int n = static_cast<int>(i) + 1;
        // The heading shows the 1-based number and the 0-based index, so the first monitor is
        // "Number 1 ( ID: 0 )".
        g.Lines << QStringLiteral("--- Monitor Number %1 ( ID: %2 ) ---").arg(n).arg(i)
                << QStringLiteral("Monitor[%1] Left: %2").arg(n).arg(r.left())
                << QStringLiteral("Monitor[%1] Top: %2").arg(n).arg(r.top())
                << QStringLiteral("Monitor[%1] Width: %2").arg(n).arg(r.width())
                << QStringLiteral("Monitor[%1] Height: %2").arg(n).arg(r.height());
    }
    QString name;
    switch (depthBits) {
    case 1: name = QStringLiteral("MonoChrome"); break;
    case 4: name = QStringLiteral("16 Color"); break;
    case 8: name = QStringLiteral("256 Color (8 Bit)"); break;
    case 16: name = QStringLiteral("HiColor (16 Bit)"); break;
    case 24: name = QStringLiteral("TrueColor (24 Bit)"); break;
    case 32: name = QStringLiteral("TrueColor (32 Bit)"); break;
    case 64: name = QStringLiteral("UltraColor (64 Bit)"); break;
    default: break;
    }
    g.Lines << QStringLiteral("--- Color Information ---")
            << QStringLiteral("Depth: ") + FormatAmount(std::pow(2.0, depthBits)) + QStringLiteral(" Colors - ") + name;
    return g;
}
