// Loads a month of as-run files (31 days x 20,000 entries) into one data set, the way a view
// loads them (count pass, then parse pass), and compares the time with awk cutting the same
// files into the ten fixed columns. Prints the load time, the awk time and the peak memory.

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "LogFacade.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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
        const QString name = QDir(folder).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_Zentor_Log.Txt"));
        QByteArray bytes;
        bytes.reserve(kEntriesPerDay * 221);
        for (int i = 0; i < kEntriesPerDay; ++i) {
            const QTime t = QTime(0, 0).addMSecs(static_cast<int>(static_cast<qint64>(i) * 86399000 / kEntriesPerDay));
            const QString stamp = day.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss.zzz"));
            const int k = (i * 7 + d) % 5;
            bytes += (stamp + u' '
                      + FormatAsRunEntry(QStringLiteral("M%1").arg(i % 1000, 3, 10, QChar(u'0')), QStringLiteral("MUSIC"),
                                         QStringLiteral("MusicDB"), QStringLiteral("OK"),
                                         QString::fromLatin1(titles[k]) + QStringLiteral(" #%1").arg(i),
                                         QString::fromLatin1(artists[k])))
                         .toLatin1()
                     + "\r\n";
        }
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        *totalBytes += bytes.size();
        files.append(name);
    }
    return files;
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
    QProcess awk;
    awk.setStandardOutputFile(QProcess::nullDevice());
    awk.start(QStringLiteral("awk"),
              QStringList{QStringLiteral("{ print FILENAME \"\\t\" substr($0,1,10) \"\\t\" substr($0,12,2) \"\\t\" substr($0,1,24) "
                                         "\"\\t\" substr($0,25,5) \"\\t\" substr($0,30,26) \"\\t\" substr($0,56,11) \"\\t\" "
                                         "substr($0,67,11) \"\\t\" substr($0,78,71) \"\\t\" substr($0,149,71) }")}
                  + files);
    awk.waitForFinished(-1);
    const qint64 awkMs = t.elapsed();

    t.restart();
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

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files:              %d, %d lines, %lld bytes\n", kDays, lines, static_cast<long long>(bytes));
    std::printf("rows loaded:        %d\n", set.RecordCount());
    std::printf("load (count+parse): %lld ms\n", static_cast<long long>(loadMs));
    std::printf("awk cut:            %lld ms (exit %d)\n", static_cast<long long>(awkMs), awk.exitCode());
    std::printf("load / awk:         %.2f\n", static_cast<double>(loadMs) / std::max<qint64>(awkMs, 1));
    std::printf("peak RSS:           %ld MB (%.2f x the files)\n", usage.ru_maxrss / 1024,
                usage.ru_maxrss * 1024.0 / static_cast<double>(bytes));
    return set.RecordCount() == lines ? 0 : 1;
}
