// Zentor as a station runs it: the real binary, headless, hearing play starts from the host
// simulator, publishing to a real Icecast 2 server and, after a SIGHUP, to a webhook as well.

#include "HttpServer.h"
#include "IcecastServer.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "nvIniFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>

namespace {

class OutputsEndToEndTest : public TTempHomeTest
{
protected:
    void TearDown() override
    {
        if (zentor.state() != QProcess::NotRunning) {
            zentor.kill();
            zentor.waitForFinished();
        }
        TTempHomeTest::TearDown();
    }

    void Ini(const char* section, const char* key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    QString AppLog() const { return QString::fromLatin1(ReadFile(QStringLiteral("ZentorAppInfo.txt"))); }

    THostSimProcess host;
    TIcecastServer icecast;
    THttpTestServer hook;
    QProcess zentor;
};

TEST_F(OutputsEndToEndTest, PlayStartReachesIcecastAndAWebhookAddedOnReload)
{
    ASSERT_TRUE(icecast.Start()) << icecast.ErrorLog().toStdString();
    ASSERT_TRUE(hook.Start());
    ASSERT_TRUE(host.Start());
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(host.TextPort()));
    Ini("TCPIP", "XfrPort", QString::number(host.XfrPort()));
    Ini("Posting", "TextDir", Home());
    Ini("Output1", "Name", QStringLiteral("Stream"));
    Ini("Output1", "Kind", QStringLiteral("icecast"));
    Ini("Output1", "Enabled", QStringLiteral("True"));
    Ini("Output1", "Host", QStringLiteral("127.0.0.1"));
    Ini("Output1", "Port", QString::number(icecast.Port()));
    Ini("Output1", "Mount", icecast.Mount());
    Ini("Output1", "User", icecast.AdminUser());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    zentor.setProcessEnvironment(env);
    // The password as a station without a display sets it, from a script.
    const auto setPassword = [&](const QString& number) {
        QProcess set;
        set.setProcessEnvironment(env);
        set.start(QStringLiteral(ZENTOR_BINARY),
                  {QStringLiteral("--home"), Home(), QStringLiteral("--set-output-password"), number});
        set.waitForStarted();
        set.write(icecast.AdminPassword().toUtf8() + "\n");
        set.closeWriteChannel();
        set.waitForFinished(30000);
        return set.exitCode();
    };
    ASSERT_EQ(setPassword(QStringLiteral("1")), 0);
    EXPECT_EQ(setPassword(QStringLiteral("0")), 2);
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains(icecast.AdminPassword().toUtf8()));
    zentor.start(QStringLiteral(ZENTOR_BINARY),
                 {QStringLiteral("--headless"), QStringLiteral("--home"), Home()});
    ASSERT_TRUE(zentor.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return host.Output().contains(QStringLiteral("recv 1Zentor")); }, 20000))
        << host.Output().toStdString() << AppLog().toStdString();

    host.Send(QStringLiteral("1PM001  0 03:25 0[x][MUSIC][Live At Leeds][Simon & The Who]"));
    ASSERT_TRUE(WaitUntil(
        [&] { return icecast.Title() == QStringLiteral("Simon & The Who - Live At Leeds"); }, 20000))
        << icecast.Title().toStdString() << '\n'
        << AppLog().toStdString() << icecast.ErrorLog().toStdString();
    EXPECT_TRUE(AppLog().contains(QStringLiteral("[Stream] Post sent: Simon & The Who - Live At Leeds")));
    // The password never reaches the log.
    EXPECT_FALSE(AppLog().contains(icecast.AdminPassword()));

    Ini("Output2", "Name", QStringLiteral("Web"));
    Ini("Output2", "Enabled", QStringLiteral("True"));
    Ini("Output2", "URL", hook.BaseUrl() + QStringLiteral("/np"));
    ::kill(static_cast<pid_t>(zentor.processId()), SIGHUP);
    ASSERT_TRUE(
        WaitUntil([&] { return AppLog().contains(QStringLiteral("[Web] Output started: webhook")); }, 10000))
        << AppLog().toStdString();
    host.Send(QStringLiteral("1PM002  0 04:01 0[x][MUSIC][Baba O'Riley][The Who]"));
    ASSERT_TRUE(WaitUntil([&] { return !hook.Requests().isEmpty(); }, 10000)) << AppLog().toStdString();
    const QJsonObject body = QJsonDocument::fromJson(hook.Requests()[0].Body).object();
    EXPECT_EQ(body.value(QStringLiteral("cart")).toString(), QStringLiteral("M002"));
    EXPECT_EQ(body.value(QStringLiteral("title")).toString(), QStringLiteral("Baba O'Riley"));
    ASSERT_TRUE(
        WaitUntil([&] { return icecast.Title() == QStringLiteral("The Who - Baba O'Riley"); }, 10000));

    zentor.terminate();
    EXPECT_TRUE(zentor.waitForFinished(15000));
}

} // namespace
