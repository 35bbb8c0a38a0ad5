// Queues 200,000 application log lines from four threads into one log writer and reports how
// many lines per second reach the disk, and the peak memory of the process.
//
//   build-tests/bench/log_throughput [folder]

#include "LogFacade.h"
#include "nvHome.h"
#include "nv_Log_Thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    nv::SetProgramFolder(folder);

    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 50000;
    const QString file = nv::JoinPath(folder, QStringLiteral("ZentorAppInfo.txt"));
    QFile::remove(file);

    TnvLogThread log;
    ConfigureSingleFileLog(log, file, false);
    log.MaxLogSizeKB = 1000000; // no trimming during the run
    log.AutoMaintenance = false;
    if (!log.StartAndWaitReady()) {
        std::fprintf(stderr, "log writer did not start\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&log, w] {
            for (int i = 0; i < kLinesPerThread; ++i)
                log.Add(QStringLiteral("[BB_Thread: %1] ftp: 226 Transfer complete. Line %2 of the benchmark.").arg(w).arg(i));
        });
    }
    for (auto& t : writers)
        t.join();
    const qint64 queuedMs = timer.elapsed();
    log.Terminate(); // returns once every line is on disk
    const qint64 totalMs = timer.elapsed();

    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const int lines = kThreads * kLinesPerThread;
    std::printf("lines:              %d from %d threads\n", lines, kThreads);
    std::printf("queued in:          %lld ms\n", static_cast<long long>(queuedMs));
    std::printf("on disk in:         %lld ms\n", static_cast<long long>(totalMs));
    std::printf("lines per second:   %.0f\n", lines * 1000.0 / std::max<qint64>(totalMs, 1));
    std::printf("file size:          %lld bytes\n", static_cast<long long>(QFileInfo(file).size()));
    std::printf("peak memory (RSS):  %ld KiB\n", usage.ru_maxrss);
    return 0;
}
