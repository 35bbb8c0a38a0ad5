/*
 * Runs the built Zentor binary, and the help of two simulator binaries, as child processes, each
 * Zentor run in a temporary home with display variables removed. A test starts the child, polls
 * files in the home until a given text appears, then sends SIGTERM or SIGHUP and checks the exit
 * status, standard output and error, the application log, today's as-run file, the lock file or
 * the settings file. ReadAll, WaitForText and LogTexts turn those files into text to check, with
 * LogTexts dropping each log line's timestamp so lines can be matched by prefix and order.
 * TKillOnExit, and the kill after a failed wait, make sure no child outlives its test.
 */
#include "Settings.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kZentor = QStringLiteral(ZENTOR_BINARY);

// Without display variables Qt has no display to open unless a test sets a platform again (the
// offscreen test does); ZENTOR_HOME is removed so an inherited value cannot bear on the run while
// each test names its home with --home.
QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("ZENTOR_HOME"));
    return env;
}

// exitCode stays -1 when the run timed out or did not exit normally, and both texts then stay
// empty on timeout.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 30 s for the run to end; a run still going is killed and reported as the default
// TRun, and a crash gives exit code -1 with its output kept.
TRun RunToEnd(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(HeadlessEnvironment());
    p.start(kZentor, args);
    TRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ZentorProcessTest, VersionHelpAndBadArguments)
{
    const TRun version = RunToEnd({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Zentor 1."))) << version.out.toStdString();

    const TRun help = RunToEnd({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--headless")));

    const TRun bad = RunToEnd({QStringLiteral("--frobnicate")});
    // An unknown option exits 2 and names the option on standard error.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--frobnicate")));
}

// A missing or unreadable file reads as empty, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits until the file holds the text, at most timeoutMs and no longer than the process runs.
void WaitForText(QProcess& p, const QString& path, const QByteArray& text, int timeoutMs, int pollMs = 50)
{
    QElapsedTimer t;
    t.start();
    while (!ReadAll(path).contains(text) && t.elapsed() < timeoutMs && p.state() == QProcess::Running)
        p.waitForFinished(pollMs);
}

// The texts of the lines of a log file, without their date and time.
QStringList LogTexts(const QString& path)
{
    QStringList texts;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        if (line.size() > 24)
            texts.append(QString::fromLatin1(line.mid(24)).trimmed());
    }
    return texts;
}

TEST(ZentorProcessTest, HeadlessRunsUntilSigtermAndClosesInOrder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString appLog = home.filePath(QStringLiteral("ZentorAppInfo.txt"));
    QProcess p;
    p.setProcessEnvironment(HeadlessEnvironment());
    // /debug turns on the detailed logging whose line is awaited next.
    p.start(kZentor, {QStringLiteral("--home"), home.path(), QStringLiteral("/debug")});
    ASSERT_TRUE(p.waitForStarted(10000));

    // Up and staying up.
    WaitForText(p, appLog, "Detailed event logging enabled.", 20000);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(ReadAll(appLog).contains("Detailed event logging enabled.")) << ReadAll(appLog).toStdString();
    // waitForFinished returning false after 500 ms shows the process stayed up.
    EXPECT_FALSE(p.waitForFinished(500));
    EXPECT_EQ(p.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const bool finished = p.waitForFinished(5000);
    // Killed on timeout so the failed assertion below leaves no process running.
    if (!finished)
        p.kill();
    ASSERT_TRUE(finished) << "still running 5 s after SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // A Data folder must exist in the home after the run.
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Data")).isDir());

    // The application log holds the start and stop lines in order.
    const QStringList app = LogTexts(appLog);
    const QStringList expected = {
        QStringLiteral("[Start] ---- Program starting. ----"),
        QStringLiteral("[Start] Build: "),
        QStringLiteral("[Start] Detailed event logging enabled."),
        QStringLiteral("[Confirm] Close Zentor ? [answered: Yes]"),
        QStringLiteral("[Close] ---- Program stopped. ----"),
    };
    // Checks order, not adjacency: each expected prefix is searched from where the previous one
    // matched, so other lines may come between, and "[Start] Build: " accepts any build text.
    qsizetype at = 0;
    for (const QString& e : expected) {
        while (at < app.size() && !app[at].startsWith(e))
            ++at;
        ASSERT_LT(at, app.size()) << "missing or out of order: " << e.toStdString() << "\n" << app.join(u'\n').toStdString();
    }

    // Today's as-run file holds the start and the stop entry, 219 characters each.
    const QString asRun = home.filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_Zentor_Log.Txt"));
    const QList<QByteArray> lines = ReadAll(asRun).split('\n');
    // Two entries each ending in '\n' split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3) << ReadAll(asRun).toStdString();
    // 220 is the entry's 219 characters plus one byte the split on '\n' leaves on the line.
    EXPECT_EQ(lines[0].size(), 220);
    // The status field is 10 bytes at offset 66 and the entry text starts at offset 77.
    EXPECT_EQ(lines[0].mid(66, 10), QByteArray("Start Pgrm"));
    EXPECT_EQ(lines[0].mid(77, 25), QByteArray("---- Program Started ----"));
    EXPECT_EQ(lines[1].mid(66, 10), QByteArray("Stop Pgrm "));
    EXPECT_EQ(lines[1].mid(77, 25), QByteArray("---- Program Stopped ----"));
}

// Stops a started Zentor however the test ends.
struct TKillOnExit
{
    QProcess& p;
    ~TKillOnExit()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

// A SIGTERM at any moment of start-up ends Zentor in order: the close runs once the start-up
// step in progress has returned, the start-up goes no further, and the process exits 0 with
// its closing entries.
TEST(ZentorProcessTest, SigtermDuringStartUpClosesInOrderAndStartsNothingAfter)
{
    // 55-byte inventory records: enough of them that reading them (messages run after each)
    // keeps the start-up busy for a second or so.
    const QByteArray inventory(55 * 1000000, 'A');
    // Each case says which file and text mark the moment to send SIGTERM, and what the log should
    // show for that moment.
    struct TCase
    {
        const char* name;
        QByteArray ini;
        // Only the first character is tested: an empty string means today's as-run file.
        const char* waitForFile; // in the home folder; empty: today's as-run file
        QByteArray waitFor;
        // True when the log should show the close being asked for during start-up before the close
        // question.
        bool deferred; // the signal comes while a start-up step lets messages run
        bool ftpWorkerMade;
    };
    // The first case waits for the start banner while the 55 MB inventory loads, the second for
    // the as-run Start Pgrm entry with default settings, and the third for comms setup against
    // port 1, where a connection is refused.
    const TCase cases[] = {
        {"while the inventory loads",
         "[Inventory]\r\nUseInvFile=True\r\nInvSrc=0\r\nInvFileName=CMINVZZ.DAT\r\n", "ZentorAppInfo.txt",
         "---- Program starting. ----", true, false},
        {"while the start-up sequence is due", "", "", "Start Pgrm", false, false},
        {"while the host connection is tried",
         "[General]\r\nConnectType=1\r\n[TCPIP]\r\nIPAddress=127.0.0.1\r\nListenPort=1\r\n",
         "ZentorAppInfo.txt", "[CommsSetup] Starting Comms Setup", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        {
            QFile ini(home.filePath(QStringLiteral("Zentor.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.ini);
            QFile inv(home.filePath(QStringLiteral("CMINVZZ.DAT")));
            // The inventory file is written only for the case whose settings name it.
            if (c.ini.contains("CMINVZZ.DAT")) {
                ASSERT_TRUE(inv.open(QIODevice::WriteOnly));
                inv.write(inventory);
            }
        }
        const QString appLog = home.filePath(QStringLiteral("ZentorAppInfo.txt"));
        const QString asRun = home.filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                            QStringLiteral("_Zentor_Log.Txt"));
        const QString watched = *c.waitForFile ? home.filePath(QString::fromLatin1(c.waitForFile)) : asRun;
        QProcess p;
        TKillOnExit guard{p};
        p.setProcessEnvironment(HeadlessEnvironment());
        p.start(kZentor, {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(p.waitForStarted(10000));
        // A 10 ms poll sends the signal as soon as possible after the marker appears, while
        // start-up is still inside that step.
        WaitForText(p, watched, c.waitFor, 30000, 10);
        ASSERT_TRUE(ReadAll(watched).contains(c.waitFor)) << ReadAll(appLog).toStdString();

        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        const bool finished = p.waitForFinished(20000);
        const QStringList app = LogTexts(appLog);
        ASSERT_TRUE(finished) << "still running 20 s after SIGTERM\n" << app.join(u'\n').toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);

        // Gives the index of the first line starting with the text, or app.size() when none does;
        // a missing line therefore never compares below question.
        const auto at = [&](const QString& start) {
            return std::find_if(app.begin(), app.end(),
                                [&](const QString& l) { return l.startsWith(start); }) -
                   app.begin();
        };
        const QString all = app.join(u'\n');
        const qsizetype question = at(QStringLiteral("[Confirm] Close Zentor ? [answered: Yes]"));
        ASSERT_LT(question, app.size()) << all.toStdString();
        // The exact question line must appear once, so the close ran only once.
        EXPECT_EQ(app.count(app[question]), 1) << all.toStdString();
        EXPECT_EQ(at(QStringLiteral("[Close] Close asked for during start-up")) < question, c.deferred)
            << all.toStdString();
        const qsizetype stopped = at(QStringLiteral("[Close] ---- Program stopped. ----"));
        ASSERT_LT(stopped, app.size()) << all.toStdString();
        EXPECT_GT(stopped, question);
        // Lines from the log writer's own thread are the only ones allowed after the stop line.
        for (qsizetype i = stopped + 1; i < app.size(); ++i) // only the log writer's own last words
            EXPECT_TRUE(app[i].startsWith(QStringLiteral("[TnvLogThread: "))) << app[i].toStdString();
        // Nothing of the start-up after the close question.
        for (qsizetype i = question; i < app.size(); ++i) {
            for (const char* startup : {"[Start]", "[LoadInv]", "[CreateFTPThread] Create FTP thread.",
                                        "[CommsSetup]", "[ChkTblUpdt]", "[RDSThread] Creating"})
                EXPECT_FALSE(app[i].startsWith(QString::fromLatin1(startup))) << app[i].toStdString() << "\n"
                                                                              << all.toStdString();
        }
        // Only the host-connection case reaches the FTP thread before the close; the other two
        // cases are stopped before it.
        EXPECT_EQ(at(QStringLiteral("[CreateFTPThread] Create FTP thread.")) < question, c.ftpWorkerMade)
            << all.toStdString();

        // One start and one stop entry in the as-run file.
        const QList<QByteArray> lines = ReadAll(asRun).split('\n');
        // One start and one stop entry, each ending in '\n', split into three parts.
        ASSERT_EQ(lines.size(), 3) << ReadAll(asRun).toStdString();
        EXPECT_EQ(lines[0].mid(66, 10), QByteArray("Start Pgrm"));
        EXPECT_EQ(lines[1].mid(66, 10), QByteArray("Stop Pgrm "));
    }
}

TEST(ZentorProcessTest, SecondInstanceOnTheSameHomeNamesTheFirstAndExits)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess first;
    TKillOnExit guard{first};
    first.setProcessEnvironment(HeadlessEnvironment());
    first.start(kZentor, {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QByteArray pid = QByteArray::number(first.processId());
    QElapsedTimer t;
    t.start();
    // The lock file holding the first process's pid marks that it owns the home, so the second
    // start below finds it taken.
    while (ReadAll(home.filePath(QStringLiteral("Zentor.lock"))).trimmed() != pid && t.elapsed() < 20000)
        first.waitForFinished(50);
    ASSERT_EQ(ReadAll(home.filePath(QStringLiteral("Zentor.lock"))).trimmed(), pid);

    const TRun second = RunToEnd({QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
    // The second instance exits 1 and names the first's pid in "(process N)" form on standard
    // error.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("(process %1)").arg(QString::fromLatin1(pid)))) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    // The as-run file holds the first instance's start and stop only.
    const QString asRun = home.filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_Zentor_Log.Txt"));
    // Only one Start Pgrm entry means the refused second instance wrote nothing to the as-run
    // file.
    EXPECT_EQ(ReadAll(asRun).count("Start Pgrm"), 1);

    // Once it has ended, the home folder is free again.
    QProcess third;
    TKillOnExit guard3{third};
    third.setProcessEnvironment(HeadlessEnvironment());
    third.start(kZentor, {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(third.waitForStarted(10000));
    t.restart();
    const QByteArray thirdPid = QByteArray::number(third.processId());
    // Waits until the lock names the third process, showing the lock was taken anew after the
    // first ended.
    while (ReadAll(home.filePath(QStringLiteral("Zentor.lock"))).trimmed() != thirdPid && t.elapsed() < 20000)
        third.waitForFinished(50);
    EXPECT_EQ(third.state(), QProcess::Running);
}

TEST(ZentorProcessTest, WindowedZentorAppliesSettingsOnSighupAndKeepsRunning)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString appLog = home.filePath(QStringLiteral("ZentorAppInfo.txt"));
    QProcessEnvironment env = HeadlessEnvironment();
    // The offscreen platform lets Zentor run with its windows and no display, unlike the headless
    // runs.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    TKillOnExit guard{p};
    p.setProcessEnvironment(env);
    p.start(kZentor, {QStringLiteral("--home"), home.path(), QStringLiteral("/debug")});
    ASSERT_TRUE(p.waitForStarted(10000));
    WaitForText(p, appLog, "Detailed event logging enabled.", 20000);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(p.processId()), SIGHUP);
    WaitForText(p, appLog, "SIGHUP: applying the settings of Zentor.ini", 20000);
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_TRUE(ReadAll(appLog).contains("[Prefs] SIGHUP: applying the settings of Zentor.ini")) << ReadAll(appLog).toStdString();
}

// A settings file Zentor cannot use is named with the reason, in the log and on standard error,
// and Zentor still comes up on its defaults.
TEST(ZentorProcessTest, UnusableSettingsFileIsReportedAndDefaultsRun)
{
    QByteArray random(2048, '\0');
    // Byte i is (i * 7919 + 13) mod 251, so every run writes the same non-text content.
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    struct TCase
    {
        const char* name;
        bool folder;
        QByteArray bytes;
        const char* reason;
    };
    const TCase cases[] = {
        {"random bytes", false, random, "it is not a text file"},
        {"empty", false, {}, "it is empty"},
        {"a folder", true, {}, "it is a folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString ini = home.filePath(QStringLiteral("Zentor.ini"));
        if (c.folder) {
            // mkpath makes Zentor.ini a folder rather than a file.
            ASSERT_TRUE(QDir().mkpath(ini));
        } else {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const QString appLog = home.filePath(QStringLiteral("ZentorAppInfo.txt"));
        QProcess p;
        TKillOnExit guard{p};
        p.setProcessEnvironment(HeadlessEnvironment());
        p.start(kZentor, {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Both the log and standard error must carry this exact sentence, with the full path and
        // the case's reason.
        const QByteArray expected = "The settings file " + ini.toLocal8Bit() + " cannot be used: " + c.reason;
        QByteArray err;
        QElapsedTimer t;
        t.start();
        // Waits until the log has the sentence and at least one whole line has come on standard
        // error, or until 20 s pass or Zentor exits.
        while ((!ReadAll(appLog).contains(expected) || !err.contains('\n')) && t.elapsed() < 20000
               && p.state() == QProcess::Running) {
            p.waitForReadyRead(50);
            err += p.readAllStandardError();
        }
        // Still up on its defaults; how it stops is tested elsewhere.
        EXPECT_EQ(p.state(), QProcess::Running);
        // Killed outright, since only the report and the survival on defaults are under test here.
        p.kill();
        p.waitForFinished(10000);
        err += p.readAllStandardError();

        const QStringList errLines = QString::fromLocal8Bit(err).split(u'\n', Qt::SkipEmptyParts);
        const auto named = std::count_if(errLines.begin(), errLines.end(), [&](const QString& l) {
            return l.startsWith(QStringLiteral("zentor: ") + QString::fromLocal8Bit(expected));
        });
        // Exactly one standard error line starts with "zentor: " and the sentence, so the report
        // is neither missing nor repeated.
        EXPECT_EQ(named, 1) << err.toStdString();
        const QStringList app = LogTexts(appLog);
        const auto logged = std::count_if(app.begin(), app.end(), [&](const QString& l) {
            // The log line must start with the [Settings] tag and the sentence and end with the
            // default-settings remark, exactly once.
            return l.startsWith(QStringLiteral("[Settings] ") + QString::fromLocal8Bit(expected))
                   && l.endsWith(QStringLiteral("Zentor runs on its default settings."));
        });
        EXPECT_EQ(logged, 1) << app.join(u'\n').toStdString();
    }
}

TEST(ZentorProcessTest, UncreatableHomeIsReported)
{
    // No folder can be made under /proc, so creating this home fails and Zentor exits 1.
    const TRun r = RunToEnd({QStringLiteral("--headless"), QStringLiteral("--home"), QStringLiteral("/proc/zentor-home")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unable to create the folder"))) << r.err.toStdString();
}

} // namespace

namespace {

TEST(HostSimProcessTest, HelpDocumentsTheOptionsAndBadArgumentsFail)
{
    QProcess p;
    p.start(QStringLiteral(ZENTOR_HOSTSIM_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    // Every option and the "!status" command must appear in the help text.
    for (const char* option : {"--text-port", "--xfr-port", "--files", "--serial", "--script", "--carts", "--stdin",
                               "--extended", "--empty-transfers", "--close-at-once", "!status"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    // An unknown option makes the host simulator exit 2.
    p.start(QStringLiteral(ZENTOR_HOSTSIM_BINARY), {QStringLiteral("--nope")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
}

} // namespace

namespace {

TEST(RdsSimProcessTest, HelpDocumentsTheOptions)
{
    QProcess p;
    p.start(QStringLiteral(ZENTOR_RDSSIM_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    for (const char* option : {"--port", "--serial", "--model", "--password", "--reject", "--stdin", "!drop"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    // --model given without a value makes the simulator exit 2.
    p.start(QStringLiteral(ZENTOR_RDSSIM_BINARY), {QStringLiteral("--model")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
}

} // namespace

namespace {

TEST(ZentorProcessTest, SetFtpPasswordReadsALineFromAScriptAndStoresItAsTheDialogDoes)
{
    QTemporaryDir home;
    const QString password = QStringLiteral("a long FTP password; with \"quotes\" = 40 chars");
    QProcess p;
    p.setProcessEnvironment(HeadlessEnvironment());
    // The section is given in lower case, and the settings file then holds it as [FTPUserDef].
    p.start(kZentor, {QStringLiteral("--home"), home.path(), QStringLiteral("--set-ftp-password"),
                      QStringLiteral("ftpuserdef")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(password.toLatin1() + "\n");
    // Closing standard input after the one line gives Zentor end of input after the password.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray ini = ReadAll(home.filePath(QStringLiteral("Zentor.ini")));
    EXPECT_TRUE(ini.contains("[FTPUserDef]")) << ini.toStdString();
    // The password's text does not appear in the file: the word "quotes" from it is absent.
    EXPECT_FALSE(ini.contains("quotes"));

    // Read back the way the program reads it.
    TFtpSettings read;
    // Read through the same loader Zentor uses; the password from the FTPUserDef section comes
    // back as Billboard2.Password, unchanged.
    LoadFtpSettings(TZentorIni(home.filePath(QStringLiteral("Zentor.ini"))), read);
    EXPECT_EQ(read.Billboard2.Password, password);

    // "Posting" is refused as a section for this option, with exit code 2.
    const TRun bad = RunToEnd({QStringLiteral("--set-ftp-password"), QStringLiteral("Posting")});
    EXPECT_EQ(bad.exitCode, 2);
    const TRun help = RunToEnd({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--set-ftp-password SECTION")));
}

} // namespace
