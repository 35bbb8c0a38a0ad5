// Loads a month of as-run files (31 days x 20,000 entries) into one data set, the way a view
// loads them (count pass, then parse pass), and compares the time with awk cutting the same
// files into the ten fixed columns. Prints the load time, the awk time, the peak memory, and
// the time to sort and to group the month by every column as the grid does.
// The goals: load no slower than awk, peak memory at most 1.5 times the files, every sort and
// grouping under a second. Run it from a release build.

#include "AsRunFile.h"
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "LogFacade.h"
#include "RowFilter.h"
#include "TimeWindow.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr int kDays = 31;
constexpr int kEntriesPerDay = 20000;

QStringList MakeFiles(const QString& folder, qint64* totalBytes)
{
    const char* titles[] = {"Baba O'Riley", "Heart of Glass", "Dreams", "Roxanne", "Once in a Lifetime"};
    const char* artists[] = {"The Who", "Blondie", "Fleetwood Mac", "The Police", "Talking Heads"};
    QStringList files;
    *totalBytes = 0;
    for (int d = 0; d < kDays; ++d) {
        const QDate day = QDate(2014, 3, 1).addDays(d);
        const QString name = QDir(folder).filePath(day.toString(QStringLiteral("yyyyMMdd")) +
                                                   QStringLiteral("_Zentor_Log.Txt"));
        QByteArray bytes;
        bytes.reserve(kEntriesPerDay * 221);
        for (int i = 0; i < kEntriesPerDay; ++i) {
            const QTime t =
                QTime(0, 0).addMSecs(static_cast<int>(static_cast<qint64>(i) * 86399000 / kEntriesPerDay));
            const QString stamp =
                day.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss.zzz"));
            const int k = (i * 7 + d) % 5;
            bytes +=
                (stamp + u' ' +
                 FormatAsRunEntry(QStringLiteral("M%1").arg(i % 1000, 3, 10, QChar(u'0')),
                                  QStringLiteral("MUSIC"), QStringLiteral("MusicDB"), QStringLiteral("OK"),
                                  QString::fromLatin1(titles[k]) + QStringLiteral(" #%1").arg(i),
                                  QString::fromLatin1(artists[k])))
                    .toLatin1() +
                "\r\n";
        }
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        *totalBytes += bytes.size();
        files.append(name);
    }
    return files;
}

// CPU seconds used so far by this process, or by its finished children. The build machine is
// shared, so wall times swing with the load of others; CPU times compare like with like.
double CpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The peak resident size so far, in bytes, as the kernel counts it.
qint64 PeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<qint64>(usage.ru_maxrss) * 1024;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qint64 bytes = 0;
    const QStringList files = MakeFiles(dir.path(), &bytes);
    if (files.size() != kDays) {
        std::fprintf(stderr, "could not write the test files\n");
        return 1;
    }

    // awk cutting every line into the ten columns, output discarded.
    QElapsedTimer t;
    t.start();
    double cpu = CpuMs(RUSAGE_CHILDREN);
    QProcess awk;
    awk.setStandardOutputFile(QProcess::nullDevice());
    awk.start(QStringLiteral("awk"),
              QStringList{QStringLiteral(
                  "{ print FILENAME \"\\t\" substr($0,1,10) \"\\t\" substr($0,12,2) \"\\t\" substr($0,1,24) "
                  "\"\\t\" substr($0,25,5) \"\\t\" substr($0,30,26) \"\\t\" substr($0,56,11) \"\\t\" "
                  "substr($0,67,11) \"\\t\" substr($0,78,71) \"\\t\" substr($0,149,71) }")} +
                  files);
    awk.waitForFinished(-1);
    const qint64 awkMs = t.elapsed();
    const double awkCpu = CpuMs(RUSAGE_CHILDREN) - cpu;

    t.restart();
    cpu = CpuMs(RUSAGE_SELF);
    TGeneralDataSet set;
    TAsRunFileReader reader;
    int lines = 0;
    for (const QString& f : files) {
        const int n = reader.CountLines(f);
        if (n < 0 || !reader.AppendRows(set, f)) {
            std::fprintf(stderr, "%s\n", qPrintable(reader.ErrorText()));
            return 1;
        }
        lines += n;
    }
    const qint64 loadMs = t.elapsed();
    const double loadCpu = CpuMs(RUSAGE_SELF) - cpu;

    const qint64 loadPeak = PeakBytes();
    std::printf("files:              %d, %d lines, %lld bytes\n", kDays, lines,
                static_cast<long long>(bytes));
    std::printf("rows loaded:        %d\n", set.RecordCount());
    std::printf("                    wall ms   cpu ms\n");
    std::printf("load (count+parse): %7lld  %7.0f\n", static_cast<long long>(loadMs), loadCpu);
    std::printf("awk cut:            %7lld  %7.0f   (exit %d)\n", static_cast<long long>(awkMs), awkCpu,
                awk.exitCode());
    std::printf("load / awk:         %7.2f  %7.2f\n",
                static_cast<double>(loadMs) / std::max<qint64>(awkMs, 1), loadCpu / std::max(awkCpu, 1.0));
    std::printf("peak after load:    %lld MB (%.2f x the files)\n", static_cast<long long>(loadPeak >> 20),
                static_cast<double>(loadPeak) / static_cast<double>(bytes));

    TAsRunViewModel model(set);
    model.Refresh();
    double slowest = 0;
    const QStringList captions = AsRunColumnCaptions();
    const auto timed = [&](const std::function<void()>& step, qint64* wall) {
        t.restart();
        const double before = CpuMs(RUSAGE_SELF);
        step();
        *wall = t.elapsed();
        return CpuMs(RUSAGE_SELF) - before;
    };
    std::printf("by column       sort wall/cpu ms     group wall/cpu ms\n");
    for (int c = 0; c < kAsRunColumnCount; ++c) {
        qint64 sortWall = 0, groupWall = 0;
        const double sortCpu = timed([&] { model.SetSortColumn(c, Qt::AscendingOrder); }, &sortWall);
        model.SetSortColumn(-1, Qt::AscendingOrder);
        bool groupable = false;
        const double groupCpu = timed([&] { groupable = model.SetGroupColumn(c); }, &groupWall);
        const int groups = groupable ? model.rowCount() : 0;
        model.SetGroupColumn(-1);
        slowest = std::max({slowest, sortCpu, groupable ? groupCpu : 0.0});
        if (groupable)
            std::printf("%-12s %7lld %7.0f       %7lld %7.0f   (%d groups)\n", qPrintable(captions[c]),
                        static_cast<long long>(sortWall), sortCpu, static_cast<long long>(groupWall),
                        groupCpu, groups);
        else
            std::printf("%-12s %7lld %7.0f       cannot be grouped by\n", qPrintable(captions[c]),
                        static_cast<long long>(sortWall), sortCpu);
    }
    // Grouped by hour and sorted by title within, as a station manager looks at a month.
    model.SetGroupColumn(static_cast<int>(TAsRunColumn::Hour));
    qint64 bothWall = 0;
    const double bothCpu = timed(
        [&] { model.SetSortColumn(static_cast<int>(TAsRunColumn::Title), Qt::DescendingOrder); }, &bothWall);
    slowest = std::max(slowest, bothCpu);
    std::printf("hour groups sorted by title: %lld ms wall, %.0f ms cpu\n", static_cast<long long>(bothWall),
                bothCpu);
    // The same with a custom filter and a time window on, as the reports of a month are run:
    // every sort passes each row through both again.
    TRowFilter filter;
    filter.Conditions.push_back({static_cast<int>(TAsRunColumn::Artist), QStringLiteral("the w*")});
    TTimeWindow window;
    QString why;
    window.SetHours(QStringLiteral("6-9,16-19"), &why);
    qint64 filterWall = 0;
    const double filterCpu = timed(
        [&] {
            model.SetFilter([filter, window](const TGeneralDataSet& s, int record) {
                return window.Accepts(s, record) && filter.Accepts(s, record);
            });
        },
        &filterWall);
    qint64 filteredWall = 0;
    const double filteredCpu =
        timed([&] { model.SetSortColumn(static_cast<int>(TAsRunColumn::CartNo), Qt::AscendingOrder); },
              &filteredWall);
    slowest = std::max({slowest, filterCpu, filteredCpu});
    std::printf("filter and window set: %lld ms wall, %.0f ms cpu (%d rows shown)\n",
                static_cast<long long>(filterWall), filterCpu, model.ShownRecordCount());
    std::printf("filtered, sorted by cart: %lld ms wall, %.0f ms cpu\n", static_cast<long long>(filteredWall),
                filteredCpu);
    const qint64 peak = PeakBytes();
    std::printf("peak overall:       %lld MB (%.2f x the files)\n", static_cast<long long>(peak >> 20),
                static_cast<double>(peak) / static_cast<double>(bytes));
    const bool met = loadCpu <= awkCpu && loadPeak <= bytes * 3 / 2 && slowest < 1000;
    std::printf("goals (cpu times): %s\n", met ? "met" : "NOT met");
    return set.RecordCount() == lines ? 0 : 1;
}
