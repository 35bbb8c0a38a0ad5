// Plays a steady stream of play starts through the controller, as the host would report them,
// with Billboard 1 and Billboard 2 written locally and Billboard 1 uploaded to a local pyftpdlib
// server, and reports what the station would see:
//
//   - plays per second handled, and whether every play got its "OK" as-run entry;
//   - the as-run delay: the time stamped on each play's as-run entry minus its play start
//     (median, 95th percentile, worst);
//   - the uploads sent, and whether the server holds the newest Billboard 1;
//   - then, one play at a time on an idle station, the time from the play start until
//     Billboard 1 holds the play's text on disk (median, worst).
//
//   build-tests/bench/posting_bench [plays-per-second=100] [seconds=30] [single-plays=200]
//
// Goals: 100 plays a second for 30 s, every play logged, as-run delay within 50 ms at the
// median; a single play start to Billboard 1 on disk within 20 ms at the median.

#include "LogFacade.h"
#include "Main.h"
#include "Settings.h"
#include "dmFTP_Thread.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

int StartFtpServer(QProcess& server, const QString& root)
{
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                  QStringLiteral("-w"), QStringLiteral("-d"), root, QStringLiteral("-u"),
                  QStringLiteral("bench"), QStringLiteral("-P"), QStringLiteral("bench-pw")});
    QByteArray err;
    const QRegularExpression started(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 100; ++i) {
        server.waitForReadyRead(100);
        err += server.readAllStandardError();
        const auto m = started.match(QString::fromLocal8Bit(err));
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return 0;
}

void WriteSettings(const QString& home, int ftpPort)
{
    const QString file = nv::JoinPath(home, QStringLiteral("Zentor.ini"));
    const TIniEditor ini(file, TFileLocation::PathInFileName);
    const QString posting = QStringLiteral("Posting");
    ini.WriteBool(posting, QStringLiteral("PostTxtFile"), true);
    ini.WriteStr(posting, QStringLiteral("TextDir"), QStringLiteral("www"));
    ini.WriteBool(posting, QStringLiteral("PostTxtFTP"), true);
    ini.WriteStr(posting, QStringLiteral("TxtBB"), QStringLiteral("Now playing on your station..."));
    ini.WriteBool(posting, QStringLiteral("PostUserDefTxtFile"), true);
    ini.WriteStr(posting, QStringLiteral("UserDefTxtFile"), QStringLiteral("www/User.txt"));
    ini.WriteStr(posting, QStringLiteral("UserDefTxtBB"),
                 QStringLiteral("<%SongTitle%> by <%SongArtist%><%CR%><%LF%>"));
    ini.WriteBool(posting, QStringLiteral("PostUserDefTxtFTP"), false);
    TFtpTarget ftp;
    ftp.ServerURL = QStringLiteral("127.0.0.1");
    ftp.Port = QString::number(ftpPort);
    ftp.PassiveMode = true;
    ftp.UserName = QStringLiteral("bench");
    ftp.Password = QStringLiteral("bench-pw");
    StoreFtpTarget(TZentorIni(file), "FTP", ftp);
}

// An extended play-start report on channel 0: cart, status "0", length, then category, title
// and artist in brackets.
QString Report(int play)
{
    return QStringLiteral("1P%1  0 03:25 0[x][MUSIC][Title %2][Artist %2]")
        .arg(play % 10000, 4, 10, QLatin1Char('0'))
        .arg(play);
}

struct TStats
{
    double Median = 0;
    double P95 = 0;
    double Worst = 0;
};

TStats StatsOf(std::vector<double> v)
{
    TStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.Median = v[v.size() / 2];
    s.P95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    s.Worst = v.back();
    return s;
}

// Lets the controller handle what the worker reports until the condition holds.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool Settled(const TMainController& controller)
{
    const TnvFTPThread* worker = controller.FtpWorker();
    return controller.PendingPosts().empty() && worker && worker->QueueCount() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rate = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const int singles = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
    QTemporaryDir home;
    QTemporaryDir ftpRoot;
    nv::SetProgramFolder(home.path());

    QProcess server;
    const int port = StartFtpServer(server, ftpRoot.path());
    if (port == 0) {
        std::fprintf(stderr, "pyftpdlib did not start\n");
        return 1;
    }
    WriteSettings(home.path(), port);

    THeadlessOperator op;
    TMainController controller(op, {});
    controller.FormCreate();
    controller.CreateFtpWorker();
    const QString asRunFile = CurrentAsRunFileName();
    const QString billboard1 = controller.PostingSettings().Billboard1Path();

    // The stream: plays are started on time from the event loop, as the host link would hand
    // them over; a play that is late (the controller busy) is started as soon as it can be.
    const int plays = rate * seconds;
    std::vector<qint64> playStartMs(static_cast<std::size_t>(plays), 0);
    int started = 0;
    qint64 worstLateMs = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        while (started < plays && started * 1000LL / rate <= now) {
            worstLateMs = std::max(worstLateMs, clock.elapsed() - started * 1000LL / rate);
            playStartMs[static_cast<std::size_t>(started)] = QDateTime::currentMSecsSinceEpoch();
            controller.HandlePlayStart(Report(started));
            ++started;
        }
        if (started >= plays)
            feeder.stop();
    });
    feeder.start();
    RunUntil([&] { return started >= plays; }, (seconds + 600) * 1000);
    const qint64 feedMs = clock.elapsed();
    const std::size_t pendingAtEnd = controller.PendingPosts().size();
    const int queuedAtEnd = controller.FtpWorker() ? controller.FtpWorker()->QueueCount() : -1;
    const bool settled = RunUntil([&] { return Settled(controller); }, 600000);
    const qint64 settledMs = clock.elapsed();

    // One play at a time on an idle station: play start to Billboard 1 on disk.
    std::vector<double> toDisk;
    for (int i = 0; i < singles; ++i) {
        const int play = plays + i;
        const QByteArray title = QStringLiteral("Title %1|").arg(play).toLatin1();
        QElapsedTimer t;
        t.start();
        controller.HandlePlayStart(Report(play));
        QFile file(billboard1);
        bool onDisk = false;
        while (!onDisk && t.elapsed() < 10000) {
            if (file.open(QIODevice::ReadOnly)) {
                onDisk = file.readAll().endsWith(title);
                file.close();
            }
        }
        toDisk.push_back(onDisk ? static_cast<double>(t.nsecsElapsed()) / 1e6 : 10000.0);
        RunUntil([&] { return Settled(controller); }, 60000);
        RunUntil([] { return false; }, 20); // the upload's reports, and a gap between plays
    }

    const QByteArray newestOnServer = [&] {
        QFile f(nv::JoinPath(ftpRoot.path(), QStringLiteral("Post.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QByteArray newestLocal = [&] {
        QFile f(billboard1);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    controller.FormClose();
    controller.FormDestroy();
    server.terminate();
    server.waitForFinished(5000);

    // Each play's "OK" entry, found by its title, against its play start.
    std::vector<double> asRunDelays;
    std::vector<int> logged(static_cast<std::size_t>(plays), 0);
    int failed = 0;
    QFile asRun(asRunFile);
    if (asRun.open(QIODevice::ReadOnly)) {
        const QRegularExpression title(QStringLiteral("Title (\\d+)"));
        for (const QByteArray& raw : asRun.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            if (line.size() < 90)
                continue;
            if (line.mid(66, 10).trimmed() == QStringLiteral("Failed"))
                ++failed;
            const auto m = title.match(line);
            if (!m.hasMatch() || line.mid(66, 10).trimmed() != QStringLiteral("OK"))
                continue;
            const int play = m.captured(1).toInt();
            if (play < 0 || play >= plays)
                continue;
            ++logged[static_cast<std::size_t>(play)];
            const QDateTime stamp =
                QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            asRunDelays.push_back(
                static_cast<double>(stamp.toMSecsSinceEpoch() - playStartMs[static_cast<std::size_t>(play)]));
        }
    }
    const auto once = std::count(logged.begin(), logged.end(), 1);
    int uploads = 0;
    QFile appLog(nv::JoinPath(home.path(), QStringLiteral("ZentorAppInfo.txt")));
    if (appLog.open(QIODevice::ReadOnly))
        uploads = static_cast<int>(appLog.readAll().count("ftp: Upload Complete."));

    const TStats delay = StatsOf(asRunDelays);
    const TStats disk = StatsOf(toDisk);
    std::printf("stream:                 %d plays asked at %d/s for %d s\n", plays, rate, seconds);
    std::printf("plays per second:       %.1f (all started in %lld ms, latest start %lld ms late)\n",
                plays * 1000.0 / std::max<qint64>(feedMs, 1), static_cast<long long>(feedMs),
                static_cast<long long>(worstLateMs));
    std::printf("backlog at the last play: %zu posts unconfirmed, %d posts and uploads queued\n",
                pendingAtEnd, queuedAtEnd);
    std::printf("all confirmed:          %s, %lld ms after the first play\n", settled ? "yes" : "NO",
                static_cast<long long>(settledMs));
    std::printf("as-run entries:         %lld of %d plays logged \"OK\" once, %d \"Failed\"\n",
                static_cast<long long>(once), plays, failed);
    std::printf("as-run delay:           median %.0f ms, 95%% %.0f ms, worst %.0f ms\n", delay.Median,
                delay.P95, delay.Worst);
    std::printf("uploads sent:           %d (newest Billboard 1 on the server: %s)\n", uploads,
                !newestLocal.isEmpty() && newestOnServer == newestLocal ? "yes" : "NO");
    std::printf("play start to disk:     median %.2f ms, worst %.2f ms (%d single plays)\n", disk.Median,
                disk.Worst, singles);
    const bool met = settled && once == plays && failed == 0 && delay.Median <= 50 && disk.Median <= 20;
    std::printf("goal:                   %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
