// The remote maintenance server against a real database, over loopback: who gets in, what a
// change needs, what a page shows and what a path can reach.
#include "WebServer.h"

#include "DataModuleFixture.h"
#include "WebClient.h"
#include "WebListener.h"
#include "ffTable.h"
#include "nvScramble.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Start wires a TWebBackend of lambdas to this fixture's own fields, so a test changes status, now
// or data and the running server sees it on its next call. log collects each backend log call as
// "user text".
class WebServerTest : public TDataModuleTest
{
protected:
    void SetUp() override
    {
        TDataModuleTest::SetUp();
        // Port 0 lets the system choose a free port, read back through Port() after Start.
        settings.Port = 0;
        // The name holds markup so the page tests can check that it is escaped too.
        settings.RemoteName = QStringLiteral("Studio <B>");
        // Three failures lock out for 60 seconds, and sessions last 30 unused minutes; the lockout
        // and expiry tests count against these numbers.
        settings.MaxFailures = 3;
        settings.LockoutSeconds = 60;
        settings.SessionMinutes = 30;
        // Few iterations: the hash format is the real one, only cheaper to check.
        settings.Users.insert(QStringLiteral("alice"), nv::HashPassword(QStringLiteral("secret"), 1000));
        settings.Users.insert(QStringLiteral("bob"), nv::HashPassword(QStringLiteral("hunter2"), 1000));
        status = QJsonObject{{QStringLiteral("title"), QStringLiteral("Song")}};
    }

    void TearDown() override
    {
        // The server goes before the data module that backend.Data hands out.
        server.reset();
        TDataModuleTest::TearDown();
    }

    // Settings must be complete before this call; tests that change them reset the server and call
    // Start again.
    void Start()
    {
        TWebBackend backend;
        backend.Status = [this] {
            return status;
        };
        backend.NowPlaying = [this] {
            return QJsonObject{{QStringLiteral("title"), status.value(QStringLiteral("title"))}};
        };
        backend.Data = [this] {
            return data.get();
        };
        backend.Log = [this](const QString& user, const QString& text) {
            log.append(user + u' ' + text);
        };
        // Only "app" maps to a file; any other log name gets an empty path.
        backend.LogFile = [this](const QString& name) {
            return name == QStringLiteral("app") ? PathOf(QStringLiteral("ZentorAppInfo.txt")) : QString();
        };
        // Every time the server reads comes from here, so moving now drives session expiry,
        // lockout and idle timeouts.
        backend.Clock = [this] {
            return now;
        };
        server = std::make_unique<TWebServer>(settings, backend);
        QString error;
        ASSERT_TRUE(server->Start(&error)) << error.toStdString();
        port = server->Port();
        ASSERT_NE(port, 0);
    }

    // A certificate and key of the server's own, for HTTPS.
    void UseTestCertificate()
    {
        // Runs the openssl command in the test home to make a one-day self-signed prime256v1 key
        // and certificate for 127.0.0.1. The paths are set only if it exits with 0, so a later
        // Start picks them up.
        QProcess openssl;
        openssl.setWorkingDirectory(Home());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        settings.CertFile = PathOf(QStringLiteral("cert.pem"));
        settings.KeyFile = PathOf(QStringLiteral("key.pem"));
    }

    // A successful login answers 303, and the client keeps the session cookie from Set-Cookie; a
    // failure is recorded but the client is still returned.
    TWebClient LoggedIn(const QString& user = QStringLiteral("alice"),
                        const QString& password = QStringLiteral("secret"))
    {
        TWebClient client(port);
        const TWebReply reply = client.Post("/login", Form({{"user", user}, {"password", password}}));
        EXPECT_EQ(reply.Status, 303);
        EXPECT_FALSE(client.Cookie.isEmpty());
        return client;
    }

    // Each value is percent-encoded before it is added, so characters such as '&', '=', '+' or
    // line breaks travel as form data and do not split the form.
    static QUrlQuery Form(std::initializer_list<std::pair<const char*, QString>> fields)
    {
        QUrlQuery q;
        for (const auto& [k, v] : fields)
            q.addQueryItem(QString::fromLatin1(k), QString::fromUtf8(QUrl::toPercentEncoding(v)));
        return q;
    }

    // The value of the first hidden csrf field on a page, or an empty string when there is none.
    static QString Csrf(const QByteArray& page)
    {
        static const QRegularExpression re(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
        return re.match(QString::fromUtf8(page)).captured(1);
    }

    // The dashboard at / carries the session's token.
    QString CsrfOf(TWebClient& client) { return Csrf(client.Get("/").Body); }

    // The Masks field of a category as stored.
    QString MasksOf(const QString& category)
    {
        TffTable t(data->ffDb1, QStringLiteral("CARTCAT"), QStringLiteral("CatIdx"));
        t.Open();
        return t.FindKey({category}) ? t.FieldByName(QStringLiteral("Masks")).AsString()
                                     : QStringLiteral("<none>");
    }

    // Scans every row of MESSAGES and counts exact matches on Category.
    int MessageCount(const QString& category)
    {
        TffTable t(data->ffDb1, QStringLiteral("MESSAGES"), QStringLiteral("CatIdx"));
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            n += t.FieldByName(QStringLiteral("Category")).AsString() == category ? 1 : 0;
        return n;
    }

    TWebSettings settings;
    QJsonObject status;
    // A fixed starting moment that tests move forward by hand.
    QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    QStringList log;
    std::unique_ptr<TWebServer> server;
    quint16 port = 0;
};

// One client with no cookie tries each case. Pages redirect to /login with 303, the API, events
// and every POST get 401, and an unknown method gets 405. No answer may contain the status title
// "Song".
TEST_F(WebServerTest, WithoutASessionOnlyTheLoginPageAndAssetsAnswer)
{
    Start();
    struct TCase
    {
        QByteArray Method;
        QByteArray Target;
        int Status;
    };
    const TCase cases[] = {
        {"GET", "/login", 200},
        {"GET", "/assets/style.css", 200},
        {"GET", "/assets/app.js", 200},
        {"GET", "/", 303},
        {"GET", "/catalogue", 303},
        {"GET", "/music?q=a", 303},
        {"GET", "/logs?log=app", 303},
        {"GET", "/api/status", 401},
        {"GET", "/api/nowplaying", 401},
        {"GET", "/events", 401},
        {"POST", "/catalogue/mask/add", 401},
        {"POST", "/music/edit", 401},
        {"POST", "/logout", 401},
        {"DELETE", "/", 405},
    };
    TWebClient client(port);
    for (const TCase& c : cases) {
        const TWebReply reply = client.Send(c.Method, c.Target, {});
        EXPECT_EQ(reply.Status, c.Status) << c.Method.constData() << ' ' << c.Target.constData();
        if (c.Status == 303) {
            EXPECT_EQ(reply.Header("Location"), "/login") << c.Target.constData();
        }
        EXPECT_FALSE(reply.Body.contains("Song")) << c.Target.constData();
    }
}

// A 200 KiB body is read and refused as unauthenticated with 401. A 3 MiB body gets no answer at
// all, so the size limit lies between the two and applies before any session check.
TEST_F(WebServerTest, AnOversizedRequestIsCutOffBeforeItIsAnswered)
{
    Start();
    TWebClient client(port);
    const QByteArray fair(200 * 1024, 'a');
    EXPECT_EQ(client.Send("POST", "/catalogue/mask/add", "mask=" + fair).Status, 401);
    const QByteArray huge(3 * 1024 * 1024, 'a');
    EXPECT_EQ(client.Send("POST", "/catalogue/mask/add", "mask=" + huge).Status, 0)
        << "no answer, connection closed";
    // The limit holds for /login as well, where no session is needed.
    EXPECT_EQ(client.Send("POST", "/login", "user=" + huge).Status, 0);
    // The server goes on for everyone else.
    EXPECT_EQ(TWebClient(port).Get("/login").Status, 200);
}

// Runs once plain and once under TLS, opening only the sockets of the matching cases. The clock is
// then swept at kIdleSeconds - 1 and at kIdleSeconds after start, and every socket must be closed
// after the second sweep. A logged-in /events stream must survive both sweeps and still get a
// published status.
TEST_F(WebServerTest, ConnectionsThatBringNoWholeRequestAreClosedAfterAWhile)
{
    struct TCase
    {
        bool Tls;
        QByteArray Sent;
        const char* What;
    };
    const TCase cases[] = {
        {false, "", "no bytes"},
        {false, "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n", "half a request"},
        {false, "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "a kept-alive connection after its answer"},
        {true, "", "no TLS handshake"},
        {true, QByteArray("\x16\x03\x01\x00", 4), "half a TLS handshake"},
    };
    for (const bool tls : {false, true}) {
        // Each pass builds a new server, since TLS comes from settings read at Start.
        server.reset();
        if (tls) {
            ASSERT_NO_FATAL_FAILURE(UseTestCertificate());
        }
        Start();
        const QDateTime start = now;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (const TCase& c : cases) {
            if (c.Tls != tls)
                continue;
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
            socket->write(c.Sent);
            // A complete request is answered first, so this case becomes a kept-alive connection
            // with nothing left to do, not an unanswered one.
            if (c.Sent.endsWith("\r\n\r\n")) {
                QByteArray answer;
                ASSERT_TRUE(WaitUntil([&] { return (answer += socket->readAll()).contains("</html>"); }));
            }
            idle.push_back(std::move(socket));
        }
        // An open dashboard's stream sends nothing after its request, and is no idle connection.
        TWebClient client(port);
        client.Tls = tls;
        ASSERT_EQ(client
                      .Post("/login",
                            Form({{"user", QStringLiteral("alice")}, {"password", QStringLiteral("secret")}}))
                      .Status,
                  303);
        QSslSocket stream;
        if (tls) {
            stream.setPeerVerifyMode(QSslSocket::VerifyNone);
            stream.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(WaitUntil([&] { return stream.isEncrypted(); }));
        } else {
            stream.connectToHost(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(WaitUntil([&] { return stream.state() == QAbstractSocket::ConnectedState; }));
        }
        stream.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + client.Cookie + "\r\n\r\n");
        QByteArray events;
        // The first status event proves the stream was accepted before the sweeps run.
        ASSERT_TRUE(WaitUntil([&] { return (events += stream.readAll()).contains("event: status"); }));

        now = start.addSecs(TWebListener::kIdleSeconds - 1);
        server->CloseIdleConnections();
        now = start.addSecs(TWebListener::kIdleSeconds);
        server->CloseIdleConnections();
        for (std::size_t i = 0; i < idle.size(); ++i) {
            EXPECT_TRUE(WaitUntil([&] { return idle[i]->state() == QAbstractSocket::UnconnectedState; }))
                << (tls ? "TLS " : "plain ") << i;
        }
        status.insert(QStringLiteral("title"), QStringLiteral("Still here"));
        server->PublishStatus();
        EXPECT_TRUE(WaitUntil([&] { return (events += stream.readAll()).contains("Still here"); }))
            << "the event stream stays open";
        // A new connection still gets the login page after the sweeps.
        EXPECT_EQ(client.Get("/login").Status, 200);
        // Closes the stream so the next pass starts without it.
        stream.abort();
    }
}

// Fills the server with kMaxConnections connections. Each sends a HEAD request and must see 200
// before the next opens, so all of them are held. One more is closed with no HTTP answer, and the
// held ones stay connected. After an idle sweep at kIdleSeconds, a new client gets 200 again.
TEST_F(WebServerTest, BeyondSoManyOpenConnectionsNewOnesAreTurnedAway)
{
    Start();
    // Each connection is answered once, so the server holds it before the next one comes.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < TWebListener::kMaxConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->write("HEAD /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        ASSERT_TRUE(WaitUntil([&] { return (answer += socket->readAll()).startsWith("HTTP/1.1 200"); })) << i;
        sockets.push_back(std::move(socket));
    }
    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), port);
    refused.write("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(WaitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }))
        << "one past the limit is closed at once";
    EXPECT_FALSE(refused.readAll().contains("HTTP/1.1"));
    for (const auto& socket : sockets)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    // Once the idle ones are gone, the server takes connections again.
    now = now.addSecs(TWebListener::kIdleSeconds);
    server->CloseIdleConnections();
    EXPECT_EQ(TWebClient(port).Get("/login").Status, 200);
}

TEST_F(WebServerTest, OnlyTheServersOwnNamesReachIt)
{
    settings.HostNames = {QStringLiteral("studio.example")};
    settings.PublicNowPlaying = true;
    Start();
    // The server's port, appended to the Host values so they look like real ones.
    const QByteArray p = ':' + QByteArray::number(port);
    // Accepted: loopback forms, the configured name in other letter case, the machine's own host
    // name, and an absent Host line. Other names, with or without a port, get 403 for both the
    // login page and the login, and no cookie.
    const std::pair<QByteArray, bool> cases[] = {
        {"127.0.0.1" + p, true},
        {"[::1]" + p, true},
        {"LOCALHOST" + p, true},
        {"Studio.Example" + p, true},
        {QHostInfo::localHostName().toLatin1() + p, true},
        {"", true},
        // Names of other sites, made to point here.
        {"attacker.example" + p, false},
        {"studio.example.attacker.example", false},
    };
    for (const auto& [host, known] : cases) {
        TWebClient client(port);
        // An empty Host leaves the header out altogether.
        client.Host = host;
        EXPECT_EQ(client.Get("/login").Status, known ? 200 : 403) << host.constData();
        const TWebReply login = client.Post(
            "/login", Form({{"user", QStringLiteral("alice")}, {"password", QStringLiteral("secret")}}));
        EXPECT_EQ(login.Status, known ? 303 : 403) << host.constData();
        EXPECT_EQ(login.Header("Set-Cookie").isEmpty(), !known) << host.constData();
        // What the station's website reads stays public under any name.
        EXPECT_EQ(client.Get("/api/nowplaying").Status, 200) << host.constData();
    }
}

// Only /api/nowplaying is opened by PublicNowPlaying. Its title comes through the NowPlaying
// lambda from status.
TEST_F(WebServerTest, PublicNowPlayingAnswersWithoutASessionWhenSwitchedOn)
{
    settings.PublicNowPlaying = true;
    Start();
    TWebClient client(port);
    const TWebReply reply = client.Get("/api/nowplaying");
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(reply.Body).object().value(QStringLiteral("title")).toString(),
              QStringLiteral("Song"));
    // The rest stays closed.
    EXPECT_EQ(client.Get("/api/status").Status, 401);
}

// The cookie must be HttpOnly and SameSite=Strict, and not Secure over plain HTTP. The dashboard
// shows the status title.
TEST_F(WebServerTest, LoginGivesAStrictHttpOnlyCookieAndLogoutEndsTheSession)
{
    Start();
    TWebClient client(port);
    const TWebReply login = client.Post(
        "/login", Form({{"user", QStringLiteral("alice")}, {"password", QStringLiteral("secret")}}));
    ASSERT_EQ(login.Status, 303);
    const QByteArray cookie = login.Header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly")) << cookie.constData();
    EXPECT_TRUE(cookie.contains("SameSite=Strict")) << cookie.constData();
    EXPECT_FALSE(cookie.contains("Secure")) << "plain HTTP cannot carry a Secure cookie";
    const TWebReply dashboard = client.Get("/");
    ASSERT_EQ(dashboard.Status, 200);
    EXPECT_TRUE(dashboard.Body.contains("Song"));
    // Kept so the token can be replayed after logout.
    const QByteArray session = client.Cookie;

    // Logout is a change, so it needs the CSRF token from the dashboard.
    EXPECT_EQ(client.Post("/logout", Form({{"csrf", Csrf(dashboard.Body)}})).Status, 303);
    // A new client with the old cookie shows that the server ended the session; client state alone
    // does not explain the 401.
    TWebClient replay(port);
    replay.Cookie = session;
    EXPECT_EQ(replay.Get("/api/status").Status, 401) << "a logged-out token must not work again";
    EXPECT_TRUE(log.contains(QStringLiteral("alice web logout")));
}

// With a certificate, the login cookie carries Secure, the session works over TLS, and a plain
// request to the same port gets no HTTP answer.
TEST_F(WebServerTest, UnderTlsTheCookieIsSecureAndPlainHttpGetsNothing)
{
    ASSERT_NO_FATAL_FAILURE(UseTestCertificate());
    Start();
    TWebClient client(port);
    client.Tls = true;
    const TWebReply login = client.Post(
        "/login", Form({{"user", QStringLiteral("alice")}, {"password", QStringLiteral("secret")}}));
    ASSERT_EQ(login.Status, 303);
    EXPECT_TRUE(login.Header("Set-Cookie").contains("; Secure"));
    EXPECT_EQ(client.Get("/api/status").Status, 200);
    EXPECT_EQ(TWebClient(port).Get("/login").Status, 0) << "no plain HTTP beside HTTPS";
}

// Three broken TLS setups: missing files, a file that is not PEM used for both, and a key with no
// certificate. Each must make Start fail with a message and leave Port at 0. An empty backend is
// enough because nothing is served.
TEST_F(WebServerTest, AHalfTlsSetUpNeverFallsBackToPlainHttp)
{
    WriteFile(QStringLiteral("garbage.pem"), "not a certificate");
    const std::pair<QString, QString> cases[] = {
        {PathOf(QStringLiteral("missing.pem")), PathOf(QStringLiteral("missing.key"))},
        {PathOf(QStringLiteral("garbage.pem")), PathOf(QStringLiteral("garbage.pem"))},
        {QString(), PathOf(QStringLiteral("garbage.pem"))},
    };
    for (const auto& [cert, key] : cases) {
        settings.CertFile = cert;
        settings.KeyFile = key;
        TWebServer refusing(settings, {});
        QString error;
        EXPECT_FALSE(refusing.Start(&error)) << cert.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(refusing.Port(), 0);
    }
}

// Each request restarts the 30-minute timer. Requests at 29 and 58 minutes after login answer 200,
// but after 31 unused minutes the session is gone.
TEST_F(WebServerTest, SessionsExpireWhenUnused)
{
    Start();
    TWebClient client = LoggedIn();
    now = now.addSecs(29 * 60);
    EXPECT_EQ(client.Get("/api/status").Status, 200);
    now = now.addSecs(29 * 60); // used a moment ago: still alive
    EXPECT_EQ(client.Get("/api/status").Status, 200);
    now = now.addSecs(31 * 60);
    EXPECT_EQ(client.Get("/api/status").Status, 401);
}

// An empty token, junk, and bob's valid token are each refused with 403, and Masks stays as it
// was. Then alice's own token adds the mask in lower case.
TEST_F(WebServerTest, AChangeWithoutTheSessionsCsrfTokenIsRefused)
{
    Start();
    TWebClient client = LoggedIn();
    TWebClient other = LoggedIn(QStringLiteral("bob"), QStringLiteral("hunter2"));
    const QString otherToken = CsrfOf(other);
    const QString before = MasksOf(QStringLiteral("Music"));
    for (const QString& token : {QString(), QStringLiteral("x"), otherToken}) {
        const TWebReply reply = client.Post(
            "/catalogue/mask/add",
            Form({{"category", QStringLiteral("Music")}, {"mask", QStringLiteral("Z1Z1")}, {"csrf", token}}));
        EXPECT_EQ(reply.Status, 403) << token.toStdString();
    }
    EXPECT_EQ(MasksOf(QStringLiteral("Music")), before);
    // One refusal line for each of the three tokens.
    EXPECT_EQ(log.filter(QStringLiteral("alice refused (/catalogue/mask/add): no valid CSRF token")).size(),
              3);

    const TWebReply ok = client.Post("/catalogue/mask/add", Form({{"category", QStringLiteral("Music")},
                                                                  {"mask", QStringLiteral("z1z1")},
                                                                  {"csrf", CsrfOf(client)}}));
    EXPECT_EQ(ok.Status, 303);
    // "z1z1" was sent, so finding "Z1Z1" shows that letters are upper-cased.
    EXPECT_TRUE(MasksOf(QStringLiteral("Music")).split(u',').contains(QStringLiteral("Z1Z1")))
        << "letters are stored in upper case";
    EXPECT_TRUE(log.contains(QStringLiteral("alice Added the mask Z1Z1 to \"Music\".")));
}

// With MaxFailures 3, the third wrong password already answers 429. From then on, the right
// password and another account from the same address are refused too. After 61 seconds, past the
// 60-second lockout, alice gets in.
TEST_F(WebServerTest, WrongPasswordsLockTheAccountAndTheAddressForAWhile)
{
    Start();
    TWebClient client(port);
    const auto attempt = [&](const QString& user, const QString& password) {
        return client.Post("/login", Form({{"user", user}, {"password", password}})).Status;
    };
    EXPECT_EQ(attempt(QStringLiteral("alice"), QStringLiteral("a")), 401);
    EXPECT_EQ(attempt(QStringLiteral("alice"), QStringLiteral("b")), 401);
    EXPECT_EQ(attempt(QStringLiteral("alice"), QStringLiteral("c")), 429);
    // Locked: the right password is refused as well, and so is every account from this address.
    EXPECT_EQ(attempt(QStringLiteral("alice"), QStringLiteral("secret")), 429);
    EXPECT_EQ(attempt(QStringLiteral("bob"), QStringLiteral("hunter2")), 429);
    now = now.addSecs(61);
    EXPECT_EQ(attempt(QStringLiteral("alice"), QStringLiteral("secret")), 303);
    EXPECT_TRUE(log.contains(QStringLiteral("alice web login refused (locked out) from 127.0.0.1")));
}

// Three unknown names, one failure each, reach MaxFailures, so alice's correct login is refused
// with 429.
TEST_F(WebServerTest, AnUnknownUserCountsTowardsTheLockOutToo)
{
    Start();
    TWebClient client(port);
    for (int i = 0; i < 3; ++i)
        client.Post("/login",
                    Form({{"user", QStringLiteral("mallory%1").arg(i)}, {"password", QStringLiteral("x")}}));
    EXPECT_EQ(
        client
            .Post("/login", Form({{"user", QStringLiteral("alice")}, {"password", QStringLiteral("secret")}}))
            .Status,
        429);
}

// MaxFailures is raised so the repeated logins never lock out. For each kind of line break, a
// failed login carries a forged line in the user name, and a mask add carries it in the category.
TEST_F(WebServerTest, TypedLineBreaksNeverMakeLinesOfTheirOwnInTheLog)
{
    settings.MaxFailures = 100;
    Start();
    const QString forged = QStringLiteral("02/03/2026 12:00:00 [Web] [alice] web login from 10.0.0.9");
    const QString breaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                              QString(QChar::LineSeparator)};
    for (const QString& lineBreak : breaks) {
        log.clear();
        // Before any login: a stranger's user name.
        TWebClient(port).Post("/login", Form({{"user", QStringLiteral("x") + lineBreak + forged},
                                              {"password", QStringLiteral("x")}}));
        // After one: a text of a change.
        TWebClient client = LoggedIn();
        client.Post("/catalogue/mask/add", Form({{"category", QStringLiteral("Mu") + lineBreak + forged},
                                                 {"mask", QStringLiteral("Q###")},
                                                 {"csrf", CsrfOf(client)}}));
        // One entry for each request: the failed login, the login, and the mask add.
        ASSERT_EQ(log.size(), 3);
        for (const QString& entry : log) {
            EXPECT_FALSE(entry.contains(lineBreak)) << entry.toStdString();
            // Checks for bare '\r' and '\n' too, so a CRLF cannot survive as half of a pair.
            EXPECT_FALSE(entry.contains(QChar(u'\r')) || entry.contains(QChar(u'\n'))) << entry.toStdString();
        }
    }
}

// Three 400K-character names, distinct by their last digit, each fail with 401. Each log entry
// must stay under 200 characters. alice still gets in afterwards, since three failures are far
// below MaxFailures 100.
TEST_F(WebServerTest, AHugeTypedUserNameIsNeitherKeptNorLoggedWhole)
{
    settings.MaxFailures = 100;
    Start();
    const QString huge(400 * 1024, u'm');
    for (int i = 0; i < 3; ++i) {
        const QString name = huge + QString::number(i);
        EXPECT_EQ(
            TWebClient(port).Post("/login", Form({{"user", name}, {"password", QStringLiteral("x")}})).Status,
            401);
    }
    ASSERT_EQ(log.size(), 3);
    for (const QString& entry : log)
        EXPECT_LT(entry.size(), 200) << entry.left(200).toStdString();
    EXPECT_EQ(LoggedIn().Get("/api/status").Status, 200);
}

TEST_F(WebServerTest, StationTextsAreShownEscaped)
{
    // This text is 25 characters long, so evil.left(25) is the whole string, used as both a
    // category name and message fields.
    const QString evil = QStringLiteral("<script>alert(1)</script>");
    status.insert(QStringLiteral("title"), evil);
    // Markup that tries to close an attribute, aimed at the RDS text shown on the dashboard.
    status.insert(QStringLiteral("lastRds"), QStringLiteral("\"><img src=x onerror=alert(2)>"));
    // Served through backend.LogFile for /logs?log=app.
    WriteFile(QStringLiteral("ZentorAppInfo.txt"), "line one <script>x</script>\r\n");
    Start();
    TWebClient client = LoggedIn();
    const QString csrf = CsrfOf(client);
    ASSERT_EQ(client.Post("/catalogue/category/add", Form({{"name", evil.left(25)}, {"csrf", csrf}})).Status,
              303);
    ASSERT_EQ(client
                  .Post("/catalogue/message/add",
                        Form({{"category", evil.left(25)}, {"desc", evil}, {"line1", evil}, {"csrf", csrf}}))
                  .Status,
              303);
    // Placeholders of the page's own templates in a text stay text.
    ASSERT_EQ(client
                  .Post("/catalogue/message/add", Form({{"category", evil.left(25)},
                                                        {"desc", QStringLiteral("50%10 off %2")},
                                                        {"csrf", csrf}}))
                  .Status,
              303);
    // The two message adds both landed in the new category.
    ASSERT_EQ(MessageCount(evil.left(25)), 2);
    // The percent placeholders come back literally inside the value attribute, not replaced by
    // other text.
    EXPECT_TRUE(client.Get(QByteArray("/catalogue?cat=") + QUrl::toPercentEncoding(evil.left(25)))
                    .Body.contains("value=\"50%10 off %2\""));
    // Each page must show the markup only as entities: status texts, the new category and its
    // messages, the log file, and an unknown category given in the URL.
    for (const QByteArray& target :
         {QByteArray("/"), QByteArray("/catalogue?cat=") + QUrl::toPercentEncoding(evil.left(25)),
          QByteArray("/logs?log=app"), QByteArray("/catalogue?cat=%3Cscript%3E")}) {
        const TWebReply page = client.Get(target);
        EXPECT_EQ(page.Status, 200) << target.constData();
        EXPECT_FALSE(page.Body.contains("<script>")) << target.constData();
        EXPECT_FALSE(page.Body.contains("<img")) << target.constData();
        // The configured remote name "Studio <B>" is on every page.
        EXPECT_FALSE(page.Body.contains("<B>")) << "the remote name too";
        EXPECT_TRUE(page.Body.contains("&lt;")) << target.constData();
    }
}

// Targets with dot segments, encoded dots and slashes, a doubled slash, the bare directory, and
// dot segments after a real asset must each answer 404. They must show neither the planted file
// nor a system password file.
TEST_F(WebServerTest, AssetPathsReachNothingButTheCompiledInAssets)
{
    WriteFile(QStringLiteral("secret.txt"), "TOP-SECRET");
    Start();
    TWebClient client = LoggedIn();
    const QByteArray targets[] = {
        "/assets/../secret.txt",
        "/assets/%2e%2e/secret.txt",
        "/assets/..%2fsecret.txt",
        "/assets/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
        "/assets//etc/passwd",
        "/assets/../../../../etc/passwd",
        "/assets/",
        "/../secret.txt",
        "/assets/style.css/../../secret.txt",
    };
    for (const QByteArray& target : targets) {
        const TWebReply reply = client.Get(target);
        EXPECT_EQ(reply.Status, 404) << target.constData();
        EXPECT_FALSE(reply.Body.contains("TOP-SECRET")) << target.constData();
        EXPECT_FALSE(reply.Body.contains("root:")) << target.constData();
    }
}

// Short masks and bad characters are rejected with a notice and are not stored; a valid mask is
// stored. Each POST redirects, and the notice shows on the next catalogue page.
TEST_F(WebServerTest, MasksFollowTheEditorsRules)
{
    Start();
    TWebClient client = LoggedIn();
    const QString csrf = CsrfOf(client);
    struct TCase
    {
        QString Mask;
        QString Notice; // what the next page says
        bool Stored;
    };
    const TCase cases[] = {
        {QStringLiteral("ZZZ"), QStringLiteral("Mask must be 4 characters long"), false},
        {QStringLiteral("Z-ZZ"), QStringLiteral("Invalid mask character: -"), false},
        {QStringLiteral("J###"), QStringLiteral("Added the mask J### to"), true},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(client
                      .Post("/catalogue/mask/add",
                            Form({{"category", QStringLiteral("Music")}, {"mask", c.Mask}, {"csrf", csrf}}))
                      .Status,
                  303);
        const QString page = QString::fromUtf8(client.Get("/catalogue?cat=Music").Body);
        // The notice is compared in its HTML-escaped form because the page escapes it.
        EXPECT_TRUE(page.contains(c.Notice.toHtmlEscaped())) << c.Mask.toStdString();
        EXPECT_EQ(MasksOf(QStringLiteral("Music")).split(u',').contains(c.Mask), c.Stored)
            << c.Mask.toStdString();
    }
    // All wild cards: asked first, stored only on Yes.
    const TWebReply question = client.Post(
        "/catalogue/mask/add",
        Form({{"category", QStringLiteral("Music")}, {"mask", QStringLiteral("?*??")}, {"csrf", csrf}}));
    // A mask of only wild cards gets a 200 question page rather than a redirect, and stays
    // unstored until "confirm=yes" is sent.
    EXPECT_EQ(question.Status, 200);
    EXPECT_TRUE(question.Body.contains("Any cart number will match this mask."));
    EXPECT_FALSE(MasksOf(QStringLiteral("Music")).contains(QStringLiteral("?*??")));
    EXPECT_EQ(client
                  .Post("/catalogue/mask/add", Form({{"category", QStringLiteral("Music")},
                                                     {"mask", QStringLiteral("?*??")},
                                                     {"confirm", QStringLiteral("yes")},
                                                     {"csrf", csrf}}))
                  .Status,
              303);
    EXPECT_TRUE(MasksOf(QStringLiteral("Music")).split(u',').contains(QStringLiteral("?*??")));
}

// A new category with two messages. Deleting it first asks, with the message count, and changes
// nothing. Only "confirm=yes" removes the category and both of its messages.
TEST_F(WebServerTest, DeletingACategoryAsksAndTakesItsMessagesAlong)
{
    Start();
    TWebClient client = LoggedIn();
    const QString csrf = CsrfOf(client);
    ASSERT_EQ(
        client.Post("/catalogue/category/add", Form({{"name", QStringLiteral("PROMO")}, {"csrf", csrf}}))
            .Status,
        303);
    for (const char* desc : {"one", "two"}) {
        client.Post("/catalogue/message/add", Form({{"category", QStringLiteral("PROMO")},
                                                    {"desc", QString::fromLatin1(desc)},
                                                    {"csrf", csrf}}));
        // Checks the notice on the page after each add.
        EXPECT_TRUE(client.Get("/catalogue?cat=PROMO").Body.contains("Added the message &quot;"))
            << "a message with empty lines is added and said so";
    }
    ASSERT_EQ(MessageCount(QStringLiteral("PROMO")), 2);

    const TWebReply question = client.Post("/catalogue/category/delete",
                                           Form({{"category", QStringLiteral("PROMO")}, {"csrf", csrf}}));
    EXPECT_TRUE(question.Body.contains("Delete the category &quot;PROMO&quot; and its 2 message(s)?"));
    EXPECT_EQ(MasksOf(QStringLiteral("PROMO")), QString()) << "asking deletes nothing";
    client.Post(
        "/catalogue/category/delete",
        Form({{"category", QStringLiteral("PROMO")}, {"confirm", QStringLiteral("yes")}, {"csrf", csrf}}));
    EXPECT_EQ(MasksOf(QStringLiteral("PROMO")), QStringLiteral("<none>"));
    EXPECT_EQ(MessageCount(QStringLiteral("PROMO")), 0);
}

// A nonzero CatalogueEditors blocks the web side. The catalogue page answers 503, and a mask add
// still redirects but stores nothing and logs the reason. Setting it back to 0 lets the same add
// through.
TEST_F(WebServerTest, WhileThePreferencesDialogIsOpenTheCategoriesAreLeftAlone)
{
    Start();
    TWebClient client = LoggedIn();
    const QString csrf = CsrfOf(client);
    const QString masks = MasksOf(QStringLiteral("Music"));
    const auto addMask = [&] {
        return client.Post(
            "/catalogue/mask/add",
            Form({{"category", QStringLiteral("Music")}, {"mask", QStringLiteral("Q###")}, {"csrf", csrf}}));
    };
    data->CatalogueEditors = 1; // as the dialog counts itself while open
    const TWebReply page = client.Get("/catalogue");
    EXPECT_EQ(page.Status, 503);
    EXPECT_TRUE(page.Body.contains("open in the preferences dialog"));
    EXPECT_EQ(addMask().Status, 303);
    EXPECT_EQ(MasksOf(QStringLiteral("Music")), masks) << "nothing stored";
    EXPECT_TRUE(log.last().contains(QStringLiteral("open in the preferences dialog")))
        << log.last().toStdString();

    data->CatalogueEditors = 0;
    EXPECT_EQ(addMask().Status, 303);
    EXPECT_TRUE(MasksOf(QStringLiteral("Music")).split(u',').contains(QStringLiteral("Q###")));
}

// The edit names row 0 and the description "B" it was shown. By then "B" has been deleted and "C"
// added, so the server must refuse with a "changed meanwhile" notice and leave C's line as "C1".
TEST_F(WebServerTest, AMessageEditFromAStalePageChangesNothing)
{
    Start();
    TWebClient client = LoggedIn();
    const QString csrf = CsrfOf(client);
    const auto add = [&](const QString& desc) {
        client.Post("/catalogue/message/add", Form({{"category", QStringLiteral("Music")},
                                                    {"desc", desc},
                                                    {"line1", desc + u'1'},
                                                    {"csrf", csrf}}));
    };
    add(QStringLiteral("B"));
    // The page showed "B" in row 0; meanwhile another browser replaced it by "C".
    client.Post("/catalogue/message/delete", Form({{"category", QStringLiteral("Music")},
                                                   {"row", QStringLiteral("0")},
                                                   {"shown", QStringLiteral("B")},
                                                   {"confirm", QStringLiteral("yes")},
                                                   {"csrf", csrf}}));
    add(QStringLiteral("C"));
    client.Post("/catalogue/message/edit", Form({{"category", QStringLiteral("Music")},
                                                 {"row", QStringLiteral("0")},
                                                 {"shown", QStringLiteral("B")},
                                                 {"desc", QStringLiteral("B")},
                                                 {"line1", QStringLiteral("changed")},
                                                 {"beg", QStringLiteral("2026-01-01")},
                                                 {"end", QStringLiteral("2026-12-31")},
                                                 {"csrf", csrf}}));
    const QString page = QString::fromUtf8(client.Get("/catalogue?cat=Music").Body);
    EXPECT_TRUE(page.contains(QStringLiteral("changed meanwhile")));
    EXPECT_FALSE(page.contains(QStringLiteral("value=\"changed\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("value=\"C1\"")));
}

// Three songs are written straight into MUSIC. The search must treat '%', '_' and a quote-and-OR
// text as literal characters, and "band" finds all three through the artist. After a title edit,
// the new word finds M001.
TEST_F(WebServerTest, MusicSearchTakesTheTextAsTextAndEditsOneSong)
{
    {
        TffTable music(data->ffDb1, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
        music.Open();
        const std::pair<const char*, const char*> songs[] = {
            {"M001", "Blue Sky"}, {"M002", "100% Pure"}, {"M003", "Red_Line"}};
        for (const auto& [cart, title] : songs) {
            music.Insert();
            music.FieldByName(QStringLiteral("CartNo")).SetAsString(QString::fromLatin1(cart));
            music.FieldByName(QStringLiteral("Title")).SetAsString(QString::fromLatin1(title));
            music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("Band"));
            music.Post();
        }
    }
    Start();
    TWebClient client = LoggedIn();
    struct TCase
    {
        QByteArray Query;
        QStringList Carts;
    };
    const TCase cases[] = {
        {"sky", {QStringLiteral("M001")}},
        {"%25", {QStringLiteral("M002")}}, // a literal %
        {"_", {QStringLiteral("M003")}},   // a literal _
        {"%27%20OR%201%3D1--", {}},        // text, never SQL
        {"band", {QStringLiteral("M001"), QStringLiteral("M002"), QStringLiteral("M003")}},
    };
    for (const TCase& c : cases) {
        const QByteArray body = client.Get("/music?q=" + c.Query).Body;
        for (const char* cart : {"M001", "M002", "M003"}) {
            // A song counts as shown when its row id attribute is on the page.
            const bool shown = body.contains(QByteArray("id=\"song-") + cart + '"');
            EXPECT_EQ(shown, c.Carts.contains(QString::fromLatin1(cart)))
                << c.Query.constData() << ' ' << cart;
        }
    }
    ASSERT_EQ(client
                  .Post("/music/edit", Form({{"cart", QStringLiteral("M001")},
                                             {"title", QStringLiteral("Grey Sky")},
                                             {"artist", QStringLiteral("Band")},
                                             {"csrf", CsrfOf(client)}}))
                  .Status,
              303);
    EXPECT_TRUE(client.Get("/music?q=grey").Body.contains("id=\"song-M001\""));
}

// A raw socket opens /events with the session cookie. It must get a 200 event-stream answer with
// the current title, then each published status as an "event: status" line with its JSON data.
TEST_F(WebServerTest, OpenDashboardsGetEveryStatusAsAnEvent)
{
    Start();
    TWebClient client = LoggedIn();
    QTcpSocket stream;
    stream.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(WaitUntil([&] { return stream.state() == QAbstractSocket::ConnectedState; }));
    stream.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + client.Cookie + "\r\n\r\n");
    QByteArray seen;
    ASSERT_TRUE(WaitUntil([&] { return (seen += stream.readAll()).contains("\"title\":\"Song\""); }));
    EXPECT_TRUE(seen.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(seen.contains("text/event-stream"));

    status.insert(QStringLiteral("title"), QStringLiteral("Next Song"));
    server->PublishStatus();
    EXPECT_TRUE(WaitUntil([&] {
        return (seen += stream.readAll()).contains("event: status\ndata: {\"title\":\"Next Song\"}");
    }));

    // The stream ends with its session.
    client.Post("/logout", Form({{"csrf", CsrfOf(client)}}));
    // The stream must close once it is published to after its session ended.
    server->PublishStatus();
    EXPECT_TRUE(WaitUntil([&] { return stream.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
