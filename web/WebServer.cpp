/*
 * Runs the maintenance web server on QAbstractHttpServer. Start sets up a TWebListener, with TLS
 * when configured, and binds it. handleRequest turns each request into a TRequest holding path,
 * query, form, host and the session from the cookie. Dispatch checks the method and host, serves
 * assets, login and the public now-playing data, requires a session and, for posts, a CSRF token,
 * then routes to pages whose replies Send writes with security headers. /events keeps its socket
 * as a stream in m_listeners, and a 30-second heartbeat pushes status to each live stream.
 */
#include "WebServer.h"

#include "WebHtml.h"
#include "WebListener.h"

#include <QFile>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The pages' style sheet and script live in this static library's resources.
static void InitWebResources()
{
    // Called from the constructor, so the ":/web" paths Asset opens resolve.
    Q_INIT_RESOURCE(web);
}

namespace {

const QByteArray kCookie = "zentor_session";
// More open dashboards than a station has; beyond them new streams are refused.
constexpr std::size_t kMaxListeners = 64;
// A stream that falls this far behind belongs to a client that stopped reading.
constexpr qint64 kMaxBacklog = 1 << 20;

// Text for the status line. Codes not listed, such as the 500 from a thrown exception, get
// "Error".
QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Every Cookie header is scanned; its ';'-separated items are trimmed, and the value of the first
// item starting with kCookie and '=' is returned. With no such item the token is empty.
QByteArray SessionCookie(const QHttpServerRequest& request)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(';')) {
            const QByteArray item = part.trimmed();
            if (item.startsWith(kCookie + '='))
                return item.mid(kCookie.size() + 1);
        }
    }
    return {};
}

// Form bodies encode a blank as "+"; QUrlQuery leaves it alone.
QUrlQuery FormOf(const QByteArray& body)
{
    QByteArray text = body;
    // Pluses turn into blanks before percent-decoding, so "a+b%2Bc" reads as "a b+c": an encoded
    // plus stays a plus.
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

// The name the browser used to reach the server, without its port; "" when none was sent.
QString HostName(const QHttpServerRequest& request)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.compare("Host", Qt::CaseInsensitive) != 0)
            continue;
        // "Station:8080" gives "station" and "[::1]:8080" gives "::1"; an address with more than
        // one colon and no brackets is kept whole, since its last colon is not a port separator.
        QString host = QString::fromLatin1(value).trimmed().toLower();
        if (host.startsWith(u'[')) // [IPv6]:port
            return host.mid(1, host.indexOf(u']') - 1);
        const qsizetype colon = host.lastIndexOf(u':');
        return colon >= 0 && host.indexOf(u':') == colon ? host.left(colon) : host;
    }
    return {};
}

// One log line per event: a line break or other control character a browser sent (in a typed
// user name, a category name) is written as its code, so nobody writes lines of their own
// into the log the station audits changes by.
QString OneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Requests to these paths answer 401 instead of a redirect to the login page.
bool IsApi(const QString& path)
{
    return path.startsWith(QStringLiteral("/api/")) || path == QStringLiteral("/events");
}

} // namespace

QString TWebServer::TRequest::Field(const QString& name) const
{
    // Form and query values come back fully decoded.
    return Form.queryItemValue(name, QUrl::FullyDecoded);
}

QString TWebServer::TRequest::QueryValue(const QString& name) const
{
    return Query.queryItemValue(name, QUrl::FullyDecoded);
}

TWebServer::TWebServer(const TWebSettings& settings, TWebBackend backend, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_settings(settings)
    , m_backend(std::move(backend))
    , m_sessions(m_backend.Clock)
{
    InitWebResources();
    // Every later use of Log, in this file and elsewhere, goes through this wrapper, so each user
    // and text is written as one line.
    if (m_backend.Log) {
        m_backend.Log = [log = std::move(m_backend.Log)](const QString& user, const QString& text) {
            log(OneLine(user), OneLine(text));
        };
    }
    m_sessions.Configure(settings.MaxFailures, settings.LockoutSeconds, settings.SessionMinutes);
    connect(&m_heartbeat, &QTimer::timeout, this, &TWebServer::PublishStatus);
    // Every 30 s PublishStatus sends the status to every open stream.
    m_heartbeat.start(30000);
}

TWebServer::~TWebServer()
{
    // Open event streams are aborted, so no client waits on a server that is gone.
    for (const TListener& l : m_listeners) {
        if (l.Socket)
            l.Socket->abort();
    }
}

bool TWebServer::Start(QString* error)
{
    QHostAddress address;
    // The address must be a literal IP; host names are refused, and error is written only on
    // failure.
    if (!address.setAddress(m_settings.Address)) {
        *error = QStringLiteral("the web address %1 is not an IP address").arg(m_settings.Address);
        return false;
    }
    // The unique_ptr frees the listener on every early return; ownership passes to bind only after
    // listen succeeds, and m_listener keeps a plain pointer to it.
    auto listener = std::make_unique<TWebListener>(m_backend.Clock, this);
    if (m_settings.Tls()) {
        // Half a TLS set-up never falls back to plain HTTP: the station asked for HTTPS.
        QFile certFile(m_settings.CertFile);
        QFile keyFile(m_settings.KeyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the certificate %1 or key %2")
                         .arg(m_settings.CertFile, m_settings.KeyFile);
            return false;
        }
        const QSslCertificate cert(&certFile, QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        // The key is tried as RSA first, then as EC.
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (cert.isNull() || key.isNull()) {
            *error = QStringLiteral("the certificate %1 or key %2 is not a PEM file")
                         .arg(m_settings.CertFile, m_settings.KeyFile);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(cert);
        tls.setPrivateKey(key);
        // Clients are not asked for certificates.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener->SetTls(tls);
    }
    if (!listener->listen(address, m_settings.Port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(m_settings.Address, QString::number(m_settings.Port), listener->errorString());
        return false;
    }
    m_listener = listener.get();
    bind(listener.release());
    return true;
}

quint16 TWebServer::Port()
{
    const QList<quint16> ports = serverPorts();
    // Gives 0 before Start has bound a listener.
    return ports.isEmpty() ? 0 : ports.first();
}

void TWebServer::CloseIdleConnections()
{
    if (m_listener)
        m_listener->CloseIdle();
}

void TWebServer::SetUsers(const QMap<QString, QString>& users)
{
    m_settings.Users = users;
    // The session store gets the new user map too, through KeepOnly.
    m_sessions.KeepOnly(users);
}

void TWebServer::Send(QTcpSocket* socket, const TReply& reply, bool headOnly) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + Reason(reply.Status) + "\r\n";
    out += "Content-Type: " + reply.Type + "\r\n";
    // Content-Length comes from the body even for HEAD, so a HEAD reply's headers match those of
    // the GET.
    out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    // Pages carry no script or style from anywhere but this server, and are never framed.
    out += "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; "
           "img-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'\r\n";
    out += "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n";
    bool cached = false;
    for (const auto& [key, value] : reply.Headers) {
        out += key + ": " + value + "\r\n";
        cached = cached || key == "Cache-Control";
    }
    // no-store applies unless the reply set its own Cache-Control, as Asset does with
    // max-age=3600.
    if (!cached)
        out += "Cache-Control: no-store\r\n";
    out += "\r\n";
    if (!headOnly)
        out += reply.Body;
    socket->write(out);
}

bool TWebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // The byte count and idle time restart before anything else, so a long-running handler does
    // not count as idle.
    if (m_listener)
        m_listener->RequestDone(socket);
    TRequest r;
    r.Method = request.method();
    r.Path = request.url().path(QUrl::FullyDecoded);
    r.Query = request.query();
    r.Address = request.remoteAddress().toString();
    r.Host = HostName(request);
    if (r.Method == QHttpServerRequest::Method::Post)
        r.Form = FormOf(request.body());
    r.Token = SessionCookie(request);
    r.Session = m_sessions.Find(r.Token);
    bool streaming = false;
    TReply reply;
    try {
        reply = Dispatch(r, socket, &streaming);
    } catch (const std::exception& e) {
        // An exception in any handler becomes a plain 500 reply, and the connection still gets an
        // answer.
        reply = Refused(500, QStringLiteral("The request failed: ") + QString::fromLocal8Bit(e.what()));
    }
    if (!streaming)
        Send(socket, reply, r.Method == QHttpServerRequest::Method::Head);
    return true;
}

void TWebServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    Send(socket, Refused(404, QStringLiteral("Not found.")));
}

TWebServer::TReply TWebServer::Refused(int status, const QString& text) const
{
    TReply reply;
    reply.Status = status;
    reply.Type = "text/plain; charset=utf-8";
    reply.Body = text.toUtf8() + '\n';
    return reply;
}

TWebServer::TReply TWebServer::Redirect(const QString& to) const
{
    TReply reply;
    reply.Status = 303;
    reply.Headers.append(qMakePair(QByteArray("Location"), QByteArray(to.toUtf8())));
    return reply;
}

TWebServer::TReply TWebServer::Json(const QJsonObject& object) const
{
    TReply reply;
    reply.Type = "application/json";
    reply.Body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

TWebServer::TReply TWebServer::Page(const TRequest& r, const QString& title, const QString& active,
                                    const QString& body, int status) const
{
    WebHtml::TPage page;
    page.Title = title;
    page.RemoteName = m_settings.RemoteName;
    page.Active = active;
    page.Body = body;
    // The notice is taken and cleared in one go, so a reload no longer shows it; Session is a
    // pointer, so a const method can change it.
    if (r.Session) {
        page.User = r.Session->User;
        page.Csrf = QString::fromLatin1(r.Session->Csrf);
        // A notice is shown once, on the page the change led to.
        page.Notice = r.Session->Notice;
        page.NoticeIsError = r.Session->NoticeIsError;
        r.Session->Notice.clear();
    }
    TReply reply;
    reply.Status = status;
    reply.Body = WebHtml::Render(page);
    return reply;
}

TWebServer::TReply TWebServer::Asset(const QString& path) const
{
    // Only the names compiled in are served: a name is never joined to a folder, so "../"
    // and its encodings have nothing to reach.
    static const QHash<QString, QByteArray> assets = {
        {QStringLiteral("/assets/style.css"), "text/css; charset=utf-8"},
        {QStringLiteral("/assets/app.js"), "text/javascript; charset=utf-8"}};
    const auto it = assets.constFind(path);
    if (it == assets.constEnd())
        return Refused(404, QStringLiteral("Not found."));
    // Only for a listed name, so the resource opened is ":/web/assets/style.css" or
    // ":/web/assets/app.js".
    QFile file(QStringLiteral(":/web") + path);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(404, QStringLiteral("Not found."));
    TReply reply;
    reply.Type = *it;
    reply.Body = file.readAll();
    reply.Headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    return reply;
}

bool TWebServer::KnownHost(const QString& host) const
{
    // A page of another site whose name was made to point at this server (DNS rebinding)
    // sends its own name: it never reaches a login, so it cannot guess passwords through a
    // browser on the station's network and use the session it gets. An IP address cannot be
    // rebound; a client without a Host line is no browser.
    if (host.isEmpty() || !QHostAddress(host).isNull() || host == QStringLiteral("localhost"))
        return true;
    if (m_settings.HostNames.contains(host))
        return true;
    const QString local = QHostInfo::localHostName().toLower();
    const QString domain = QHostInfo::localDomainName().toLower();
    // On a machine named "studio" in domain "lan", both "studio" and "studio.lan" are accepted.
    return host == local || (!domain.isEmpty() && host == local + u'.' + domain);
}

TWebServer::TReply TWebServer::Dispatch(TRequest& r, QTcpSocket* socket, bool* streaming)
{
    using M = QHttpServerRequest::Method;
    // HEAD is routed like GET.
    const bool get = r.Method == M::Get || r.Method == M::Head;
    const bool post = r.Method == M::Post;
    if (!get && !post)
        return Refused(405, QStringLiteral("Method not allowed."));
    const bool publicNowPlaying = r.Path == QStringLiteral("/api/nowplaying") && m_settings.PublicNowPlaying;
    // The host check comes before the login route, so a rebound name never reaches a password
    // check; only the public now-playing data skips it.
    if (!publicNowPlaying && !KnownHost(r.Host))
        return Refused(403, QStringLiteral("This server is not known as \"%1\"; add the name to "
                                           "[Web] HostNames in Zentor.ini to use it.")
                                .arg(r.Host));
    if (r.Path.startsWith(QStringLiteral("/assets/")))
        return get ? Asset(r.Path) : Refused(405, QStringLiteral("Method not allowed."));
    // The login page and login post come before the session check, so they are reachable without a
    // session.
    if (r.Path == QStringLiteral("/login"))
        return post ? DoLogin(r) : LoginPage(r, QString());
    if (r.Path == QStringLiteral("/api/nowplaying") && m_settings.PublicNowPlaying && get) {
        TReply reply = Json(m_backend.NowPlaying ? m_backend.NowPlaying() : QJsonObject());
        // The station's website may read it from its own pages.
        reply.Headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
        return reply;
    }
    if (!r.Session) {
        // API paths and posts get 401 without a session, since a redirect would hand an HTML page
        // to a script.
        if (IsApi(r.Path) || post)
            return Refused(401, QStringLiteral("Log in first."));
        return Redirect(QStringLiteral("/login"));
    }
    if (post) {
        // Every change carries the session's token, which another site's page cannot know.
        if (!TWebSessions::CsrfMatches(*r.Session, r.Field(QStringLiteral("csrf")).toLatin1())) {
            LogChange(r, QStringLiteral("refused (%1): no valid CSRF token, from %2").arg(r.Path, r.Address));
            return Refused(
                403, QStringLiteral("The form is out of date or not from this server; reload the page."));
        }
        if (r.Path == QStringLiteral("/logout"))
            return DoLogout(r);
        // The logout post is checked for a token too, so another site cannot sign a user out.
        return Change(r);
    }
    if (r.Path == QStringLiteral("/"))
        return Dashboard(r);
    if (r.Path == QStringLiteral("/catalogue"))
        return CataloguePage(r);
    if (r.Path == QStringLiteral("/music"))
        return MusicPage(r);
    if (r.Path == QStringLiteral("/logs"))
        return LogsPage(r);
    if (r.Path == QStringLiteral("/api/status"))
        return Json(m_backend.Status ? m_backend.Status() : QJsonObject());
    if (r.Path == QStringLiteral("/api/nowplaying"))
        return Json(m_backend.NowPlaying ? m_backend.NowPlaying() : QJsonObject());
    if (r.Path == QStringLiteral("/events") && r.Method == M::Get) {
        // Beyond 64 streams the dashboard gets a 503.
        if (m_listeners.size() >= kMaxListeners)
            return Refused(503, QStringLiteral("Too many open dashboards."));
        *streaming = true;
        OpenEvents(r, socket);
        return {};
    }
    return Refused(404, QStringLiteral("Not found."));
}

TWebServer::TReply TWebServer::LoginPage(const TRequest& r, const QString& notice, int status) const
{
    WebHtml::TPage page;
    page.Title = QStringLiteral("Log in");
    page.RemoteName = m_settings.RemoteName;
    page.Notice = notice;
    page.NoticeIsError = !notice.isEmpty();
    page.Body = QStringLiteral("<form method=\"post\" action=\"/login\" class=\"login\">"
                               "<label>User name %1</label><label>Password %2</label>"
                               "<button type=\"submit\" id=\"login\">Log in</button></form>")
                    .arg(WebHtml::Input(QStringLiteral("user"), r.Field(QStringLiteral("user")),
                                        QStringLiteral("autocomplete=\"username\" required")),
                         QStringLiteral("<input type=\"password\" name=\"password\" id=\"password\" "
                                        "autocomplete=\"current-password\" required>"));
    TReply reply;
    reply.Status = status;
    reply.Body = WebHtml::Render(page);
    return reply;
}

TWebServer::TReply TWebServer::DoLogin(TRequest& r)
{
    // Only what can be a user name is kept as a lock-out key or logged whole: a stranger's
    // megabyte of text per try would otherwise fill memory and the log. Other texts share one
    // key, and the log shows their start.
    const QString typed = r.Field(QStringLiteral("user")).trimmed();
    const bool possible = WebSettings::ValidUserName(typed);
    const QString user = possible ? typed : QString();
    // A typed text that cannot be a user name shares the empty key and is logged as its first 32
    // characters followed by "...".
    const QString shown = possible ? typed : typed.left(32) + QStringLiteral("...");
    QByteArray token;
    switch (
        m_sessions.Login(m_settings.Users, user, r.Field(QStringLiteral("password")), r.Address, &token)) {
    case TWebSessions::TLogin::Ok:
        break;
    case TWebSessions::TLogin::LockedOut:
        if (m_backend.Log)
            m_backend.Log(shown, QStringLiteral("web login refused (locked out) from %1").arg(r.Address));
        return LoginPage(r, QStringLiteral("Too many wrong passwords: try again later."), 429);
    case TWebSessions::TLogin::Wrong:
        if (m_backend.Log)
            m_backend.Log(shown, QStringLiteral("web login failed from %1").arg(r.Address));
        return LoginPage(r, QStringLiteral("Wrong user name or password."), 401);
    }
    // An old session of this browser ends: a token fixed before the login is never honoured.
    if (!r.Token.isEmpty() && r.Token != token)
        m_sessions.End(r.Token);
    if (m_backend.Log)
        m_backend.Log(shown, QStringLiteral("web login from %1").arg(r.Address));
    TReply reply = Redirect(QStringLiteral("/"));
    // HttpOnly hides the cookie from page scripts and SameSite=Strict keeps it off requests from
    // other sites; Secure is added only with TLS, since browsers do not send Secure cookies over
    // plain HTTP.
    QByteArray cookie = kCookie + '=' + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_settings.Tls())
        cookie += "; Secure";
    reply.Headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(cookie)));
    return reply;
}

TWebServer::TReply TWebServer::DoLogout(TRequest& r)
{
    // The logout is logged before the session ends, because LogChange needs r.Session.
    LogChange(r, QStringLiteral("web logout"));
    m_sessions.End(r.Token);
    r.Session = nullptr;
    // Streams opened with this token are closed as well.
    for (TListener& l : m_listeners) {
        if (l.Token == r.Token && l.Socket)
            l.Socket->disconnectFromHost();
    }
    TReply reply = Redirect(QStringLiteral("/login"));
    // An empty value with Max-Age=0 makes the browser drop the cookie.
    QByteArray cookie = kCookie + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
    if (m_settings.Tls())
        cookie += "; Secure";
    reply.Headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(cookie)));
    return reply;
}

void TWebServer::LogChange(const TRequest& r, const QString& text) const
{
    if (m_backend.Log && r.Session)
        m_backend.Log(r.Session->User, text);
}

TWebServer::TReply TWebServer::After(TRequest& r, const QString& to, const QString& error,
                                     const QString& done)
{
    // A refused change is logged too, so the log tells what was tried and why it did not happen.
    LogChange(r, error.isEmpty() ? done : QStringLiteral("refused (%1): %2").arg(r.Path, error));
    // This needs a session. The notice is stored in it and shown once by Page on the page the
    // redirect leads to.
    r.Session->Notice = error.isEmpty() ? done : error;
    r.Session->NoticeIsError = !error.isEmpty();
    return Redirect(to);
}

QByteArray TWebServer::StatusEvent() const
{
    const QJsonObject status = m_backend.Status ? m_backend.Status() : QJsonObject();
    // Compact JSON holds no line breaks, so the whole status fits in one data line of the event.
    return "event: status\ndata: " + QJsonDocument(status).toJson(QJsonDocument::Compact) + "\n\n";
}

void TWebServer::OpenEvents(const TRequest& r, QTcpSocket* socket)
{
    // Without a Content-Length the response stays open as a stream; "retry: 3000" asks the browser
    // to reconnect after 3 s, and the current status follows at once.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                  "X-Content-Type-Options: nosniff\r\n\r\nretry: 3000\n\n" +
                  StatusEvent());
    m_listeners.push_back({socket, r.Token});
    if (m_listener)
        m_listener->Streaming(socket);
}

void TWebServer::PublishStatus()
{
    // The event is built at most once per beat, and only when at least one stream is still alive.
    QByteArray event;
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        QTcpSocket* socket = it->Socket;
        // A stream ends with its session, and with a client that stopped reading.
        const bool alive = socket && socket->state() == QAbstractSocket::ConnectedState &&
                           m_sessions.Alive(it->Token) && socket->bytesToWrite() < kMaxBacklog;
        if (!alive) {
            if (socket)
                socket->disconnectFromHost();
            it = m_listeners.erase(it);
            continue;
        }
        if (event.isEmpty())
            event = StatusEvent();
        socket->write(event);
        ++it;
    }
}
