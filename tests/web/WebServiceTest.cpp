// The server's life in a running Zentor: no listening socket unless remote maintenance is
// allowed, and the settings applied again start, move and stop it.
#include "WebService.h"

#include "Main.h"
#include "StatusFile.h"
#include "TestHome.h"
#include "WebClient.h"
#include "WebPassword.h"
#include "WebSettings.h"
#include "nvScramble.h"

#include <QFile>
#include <QTcpServer>

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Gets a free loopback port by listening on port 0. The probe closes when it goes out of scope, so
// the port is free again for the service to bind.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The wait ends as soon as the attempt has either connected or fallen back to
    // UnconnectedState, as a refused connection does.
    WaitUntil(
        [&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        3000);
    return socket.state() == QAbstractSocket::ConnectedState;
}

class WebServiceTest : public TTempHomeTest
{
protected:
    // Builds the controller first, because the status file and the service are both made from it.
    // Also picks the port that each WriteIni call writes into [Web].
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        controller = std::make_unique<TMainController>(op, QStringList{});
        // Keeps every log message as "[tag] msg", so a test can search for the listening line.
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
        });
        status = std::make_unique<TStatusFile>(*controller, PathOf(QStringLiteral("status.json")));
        service = std::make_unique<TWebService>(*controller, *status);
        port = FreePort();
    }
    // Destroys the objects in the reverse order of SetUp, so none goes away before an object built
    // from it.
    void TearDown() override
    {
        service.reset();
        status.reset();
        controller.reset();
        TTempHomeTest::TearDown();
    }
    // Writes Zentor.ini with CRLF lines: the caller's [General] text, a [Web] section with the
    // current port, and then any extra sections. With port 5000, WriteIni("AllowRemote=True")
    // gives "[General]\r\nAllowRemote=True\r\n[Web]\r\nPort=5000\r\n".
    void WriteIni(const QByteArray& general, const QByteArray& web = {})
    {
        WriteFile(QStringLiteral("Zentor.ini"),
                  "[General]\r\n" + general + "\r\n[Web]\r\nPort=" + QByteArray::number(port) + "\r\n" + web);
    }

    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    std::unique_ptr<TStatusFile> status;
    std::unique_ptr<TWebService> service;
    QStringList log;
    quint16 port = 0;
};

TEST_F(WebServiceTest, NothingListensUnlessRemoteMaintenanceIsAllowed)
{
    // A missing key, "False" and "0" must each leave the server off; a failure message names the
    // case that failed.
    for (const QByteArray& general :
         {QByteArray(), QByteArray("AllowRemote=False"), QByteArray("AllowRemote=0")}) {
        WriteIni(general);
        emit controller->StartupSequenceFinished();
        EXPECT_EQ(service->Port(), 0) << general.constData();
        EXPECT_FALSE(Accepts(port)) << general.constData();
    }
}

TEST_F(WebServiceTest, AppliedSettingsStartMoveAndStopTheServer)
{
    WriteIni("AllowRemote=True\r\nRemoteName=Studio A");
    emit controller->StartupSequenceFinished();
    ASSERT_EQ(service->Port(), port);
    EXPECT_TRUE(Accepts(port));
    // Exactly one listening line must be logged for this port, so a start logged twice also fails.
    EXPECT_TRUE(log.filter(QStringLiteral("listening on http://127.0.0.1:%1").arg(port)).size() == 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(TWebClient(port).Get("/login").Body.contains("Studio A"));

    const quint16 old = port;
    // Moves to a fresh port and drops RemoteName; applying the settings must move the server there
    // and close the old port.
    port = FreePort();
    WriteIni("AllowRemote=True");
    emit controller->SettingsApplied();
    EXPECT_EQ(service->Port(), port);
    EXPECT_FALSE(Accepts(old));

    WriteIni("AllowRemote=False");
    emit controller->SettingsApplied();
    EXPECT_EQ(service->Port(), 0);
    EXPECT_FALSE(Accepts(port));
}

TEST_F(WebServiceTest, ANewPasswordEndsTheUsersSessionsButKeepsTheServer)
{
    const QByteArray first = nv::HashPassword(QStringLiteral("one"), 1000).toLatin1();
    WriteIni("AllowRemote=True", "[WebUsers]\r\nalice=" + first + "\r\n");
    emit controller->StartupSequenceFinished();
    TWebClient client(port);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("user"), QStringLiteral("alice"));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("one"));
    // A successful login answers 303, after which the same client can read the status.
    ASSERT_EQ(client.Post("/login", form).Status, 303);
    ASSERT_EQ(client.Get("/api/status").Status, 200);

    WriteIni("AllowRemote=True",
             "[WebUsers]\r\nalice=" + nv::HashPassword(QStringLiteral("two"), 1000).toLatin1() + "\r\n");
    // A new hash for the same user keeps the server on its port, but the session opened with the
    // old password now gets 401.
    emit controller->SettingsApplied();
    EXPECT_EQ(service->Port(), port);
    EXPECT_EQ(client.Get("/api/status").Status, 401);
}

TEST_F(WebServiceTest, SetWebPasswordStoresASaltedHashOnlyForAValidName)
{
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    // Feeds the text to SetWebPassword as its input stream through POSIX fmemopen and returns the
    // exit status.
    const auto run = [&](const QString& user, const char* input) {
        std::string text(input);
        std::FILE* in = ::fmemopen(text.data(), text.size(), "r");
        const int exitStatus = WebSettings::SetWebPassword(ini, user, in);
        std::fclose(in);
        return exitStatus;
    };
    // Names that would break the settings file or the log are refused before anything is asked.
    for (const QString& bad :
         {QStringLiteral("a=b"), QStringLiteral("[x]"), QStringLiteral("two words"), QString()})
        EXPECT_EQ(run(bad, "pw\n"), 2) << bad.toStdString();
    EXPECT_EQ(run(QStringLiteral("alice"), "\n"), 1) << "an empty password is not stored";
    // None of the runs so far, neither the refused names nor the empty password, has created the
    // settings file.
    EXPECT_FALSE(QFile::exists(ini));
    ASSERT_EQ(run(QStringLiteral("alice"), "s3cret pass\n"), 0);
    const TWebSettings s = WebSettings::Load(TZentorIni(ini));
    ASSERT_TRUE(s.Users.contains(QStringLiteral("alice")));
    EXPECT_FALSE(ReadFile(QStringLiteral("Zentor.ini")).contains("s3cret"));
    // The stored value must be a hash that Verify accepts for the password with its inner space.
    EXPECT_TRUE(WebPassword::Verify(s.Users.value(QStringLiteral("alice")), QStringLiteral("s3cret pass")));
}

TEST_F(WebServiceTest, APasswordInClearInTheSettingsLogsNobodyIn)
{
    // A [WebUsers] value that is not a hash yields no user at all.
    WriteIni("AllowRemote=True", "[WebUsers]\r\nalice=secret\r\n");
    EXPECT_TRUE(WebSettings::Load(TZentorIni(PathOf(QStringLiteral("Zentor.ini")))).Users.isEmpty());
}

} // namespace
