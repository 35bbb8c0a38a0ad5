#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kZentor = QStringLiteral(ZENTOR_BINARY);

QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("ZENTOR_HOME"));
    return env;
}

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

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
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--frobnicate")));
}

TEST(ZentorProcessTest, HeadlessRunsUntilSigtermAndClosesInOrder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess p;
    p.setProcessEnvironment(HeadlessEnvironment());
    p.start(kZentor, {QStringLiteral("--home"), home.path(), QStringLiteral("/DEBUG")});
    ASSERT_TRUE(p.waitForStarted(10000));

    // Up and staying up.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (!err.contains("Detailed event logging enabled.") && t.elapsed() < 20000) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("---- Program starting. ----")) << err.toStdString();
    EXPECT_FALSE(p.waitForFinished(500));
    EXPECT_EQ(p.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    t.restart();
    const bool finished = p.waitForFinished(5000);
    if (!finished)
        p.kill();
    ASSERT_TRUE(finished) << "still running 5 s after SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains("[Confirm] Close Zentor ? [answered: Yes]")) << err.toStdString();
    EXPECT_TRUE(err.contains("[Close] ---- Program stopped. ----"));
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Data")).isDir());
}

TEST(ZentorProcessTest, UncreatableHomeIsReported)
{
    const TRun r = RunToEnd({QStringLiteral("--headless"), QStringLiteral("--home"), QStringLiteral("/proc/zentor-home")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unable to create the folder"))) << r.err.toStdString();
}

} // namespace
