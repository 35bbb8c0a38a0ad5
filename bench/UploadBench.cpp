// Runs 1,000 write-only posts and 100 uploads to a local pyftpdlib server through the upload
// worker and reports items per second and the memory of the process.
//
//   build-tests/bench/upload_bench [pass-sleep-ms]
//
// A queued post wakes the worker; pass-sleep-ms is its pace without new posts (250 ms in
// Zentor, 0 by default here). Each upload goes to a file of its own, as uploads superseded by a
// newer one for the same file are not sent.

#include "dmFTP_Thread.h"
#include "nvHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

#include <sys/resource.h>

namespace {

long PeakRssKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool WaitEmpty(TnvFTPThread& worker, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (worker.QueueCount() > 0 && t.elapsed() < timeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return worker.QueueCount() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sleepMs = argc > 1 ? std::atoi(argv[1]) : 0;
    QTemporaryDir home;
    QTemporaryDir ftpRoot;
    nv::SetProgramFolder(home.path());

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-w"), QStringLiteral("-d"), ftpRoot.path(),
                  QStringLiteral("-u"), QStringLiteral("bench"), QStringLiteral("-P"), QStringLiteral("bench-pw")});
    int port = 0;
    QByteArray err;
    const QRegularExpression started(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 100 && port == 0; ++i) {
        server.waitForReadyRead(100);
        err += server.readAllStandardError();
        const auto m = started.match(QString::fromLocal8Bit(err));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (port == 0) {
        std::fprintf(stderr, "pyftpdlib did not start\n");
        return 1;
    }

    TnvFTPThread worker;
    worker.Verbose = false;
    worker.PassSleepMs = sleepMs;
    worker.StartAndWaitReady();
    const long rssBefore = PeakRssKb();

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 1000; ++i) {
        auto item = std::make_unique<TQueueObject>();
        item->ID = QStringLiteral("{W%1}").arg(i);
        item->LocalFileName = home.filePath(QStringLiteral("Post%1.txt").arg(i % 10));
        item->MsgText = QStringLiteral("Now playing on your station...|\r\nArtist %1|\r\nTitle %1|").arg(i);
        worker.AddToQueue(std::move(item));
    }
    WaitEmpty(worker, 600000);
    const qint64 writeMs = t.elapsed();

    t.restart();
    for (int i = 0; i < 100; ++i) {
        auto item = std::make_unique<TQueueObject>();
        item->ID = QStringLiteral("{U%1}").arg(i);
        item->LocalFileName = home.filePath(QStringLiteral("Up%1.txt").arg(i));
        item->MsgText = QStringLiteral("Now playing on your station...|\r\nArtist %1|\r\nTitle %1|").arg(i);
        item->Binary = false;
        item->PostToFTP = true;
        item->Passive = true;
        item->HostName = QStringLiteral("127.0.0.1");
        item->Port = QString::number(port);
        item->UserName = QStringLiteral("bench");
        item->PassWord = QStringLiteral("bench-pw");
        worker.AddToQueue(std::move(item));
    }
    WaitEmpty(worker, 600000);
    const qint64 uploadMs = t.elapsed();
    worker.Terminate();
    server.terminate();
    server.waitForFinished(5000);

    std::printf("pass sleep:            %d ms\n", sleepMs);
    std::printf("write-only posts:      1000 in %lld ms (%.0f items/s)\n", static_cast<long long>(writeMs),
                1000.0 * 1000 / std::max<qint64>(writeMs, 1));
    std::printf("uploads:               100 in %lld ms (%.1f items/s)\n", static_cast<long long>(uploadMs),
                100.0 * 1000 / std::max<qint64>(uploadMs, 1));
    std::printf("peak memory (RSS):     %ld KiB (%ld KiB before the run)\n", PeakRssKb(), rssBefore);
    return 0;
}
