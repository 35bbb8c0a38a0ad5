/*
 * Implements the synchronous client on libcurl's easy interface. Every step builds its URL and
 * calls Run, which resets the one easy handle, sets the common options (credentials, timeouts,
 * debug and progress callbacks, TLS or SSH settings), lets the step add its own options, performs
 * it and reports the outcome through Events. The handle lives in m_curl from the first step until
 * Close, so steps share the connection that libcurl keeps open in it. Server replies are never
 * read from the transfer itself: libcurl's debug stream feeds OnDebug, which splits it into lines,
 * obscures secrets, tracks state and finds the reply codes. ConnectAndLogin is expected first;
 * Quit or Abort end the session and drop the handle.
 */
#include "nvFtpClient.h"

#include "LogFacade.h"
#include "nvFtpSecurityText.h"
#include "nvTextCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <mutex>
#include <netdb.h>

namespace {

// curl_global_init must run once before any easy handle is made and is not thread-safe by itself;
// call_once lets whichever thread constructs the first client do it.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Percent-encodes a whole path segment, "/" included, so a name stays one segment: "my file.txt"
// becomes "my%20file.txt".
QString Escape(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// TLS handshake records say nothing an operator can use and would bury the lines that do.
bool IsHandshakeNoise(const QString& text)
{
    return text.startsWith(QStringLiteral("TLSv")) || text.startsWith(QStringLiteral("SSLv")) ||
           text.startsWith(QStringLiteral("  Trying")) || text.startsWith(QStringLiteral("Connected to")) ||
           text.startsWith(QStringLiteral("ALPN")) || text.startsWith(QStringLiteral("  CAfile")) ||
           text.startsWith(QStringLiteral("  CApath"));
}

} // namespace

struct TCurlCallbacks
{
    // libcurl requires 0 from a debug callback; user is the client passed as CURLOPT_DEBUGDATA by
    // Run.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        static_cast<TnvFtpClient*>(user)->OnDebug(static_cast<int>(type), data, size);
        return 0;
    }

    // user is the client and device pair that Put sets as CURLOPT_READDATA. Put clears
    // m_transmitting, so OnReadyToTransmit fires once per store, on the first read. A read of 0
    // bytes tells libcurl the upload is complete; a failed read aborts the transfer.
    static size_t Read(char* buffer, size_t size, size_t items, void* user)
    {
        auto* self = static_cast<std::pair<TnvFtpClient*, QIODevice*>*>(user);
        if (!self->first->m_transmitting) {
            self->first->m_transmitting = true;
            if (self->first->Events.OnReadyToTransmit)
                self->first->Events.OnReadyToTransmit();
        }
        const qint64 n = self->second->read(buffer, static_cast<qint64>(size * items));
        return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
    }

    // Only a host key the known_hosts file holds for this server is accepted; what was found
    // is kept so that a refusal can say why.
    static int HostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user)
    {
        // found->len of 0 means libcurl passed the key as zero-terminated base64 text, otherwise
        // as raw bytes; both end up as the same fingerprint. A missing or mismatched key is
        // rejected, which fails the step.
        auto* self = static_cast<TnvFtpClient*>(user);
        self->m_hostKeyMatch = static_cast<int>(match);
        if (found && found->key) {
            const QByteArray key = found->len > 0 ? QByteArray(found->key, static_cast<qsizetype>(found->len))
                                                  : QByteArray::fromBase64(QByteArray(found->key));
            self->m_offeredHostKey = FtpSecurityText::KeyFingerprint(key);
        }
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }

    // SFTP folder listings only show that the folder is there.
    static size_t Discard(char*, size_t size, size_t items, void*) { return size * items; }

    // m_storing is set only during Put, so connects and folder changes raise no progress events,
    // but they can still be cancelled. m_lastProgress starts at -1, so the first call reports even
    // 0 bytes, and repeated calls with an unchanged count report nothing.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
    {
        auto* self = static_cast<TnvFtpClient*>(user);
        // A non-zero answer makes libcurl give up the step at once, so a stopping worker is
        // never held by a server that does not answer.
        if (self->Cancelled && self->Cancelled())
            return 1;
        if (!self->m_storing)
            return 0;
        if (ulnow != self->m_lastProgress) {
            self->m_lastProgress = ulnow;
            if (self->Events.OnProgress)
                self->Events.OnProgress(ulnow);
        }
        return 0;
    }
};

TnvFtpClient::TnvFtpClient()
{
    GlobalInit();
}

TnvFtpClient::~TnvFtpClient()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

// The table is indexed by TState, so its order must follow the enum; any value outside 0 to 9 gets
// "Unknown State".
QString TnvFtpClient::StateName(int state)
{
    static const char* const names[] = {
        "Not Connected", "Ready",          "Internal Ready",    "DNS Lookup",       "Connected",
        "Abort",         "Internal Abort", "Waiting on Banner", "Waiting Response", "Pasv Ready"};
    if (state < 0 || state > 9)
        return QStringLiteral("Unknown State");
    return QString::fromLatin1(names[state]);
}

// An empty password returns the line unchanged, since an empty search would match at position 0
// and blank the whole line. Example: "PASS abc" with "abc" gives "PASS (password obscured)"; later
// occurrences are gone too, being past the cut.
QString TnvFtpClient::ObscurePassword(const QString& line, const QString& password)
{
    if (password.isEmpty())
        return line;
    const qsizetype at = line.indexOf(password);
    if (at < 0)
        return line;
    return line.left(at) + QStringLiteral("(password obscured)");
}

QString TnvFtpClient::Obscured(const QString& line) const
{
    // The password goes out as UTF-8 while the lines are read back as Windows-1252, so beyond
    // ASCII it shows up in the lines in that second form.
    QString out = line;
    // Each secret is tried in both forms, so "é", sent as the bytes C3 A9, is also found as "Ã©".
    for (const QString& secret : {PassWord, Security.KeyPassphrase})
        out = ObscurePassword(ObscurePassword(out, secret), nv::FromWin1252(secret.toUtf8()));
    return out;
}

// Surrounding blanks are trimmed. A number must lie in 1 to 65535, so "0" and "70000" fail. A name
// such as "ftp" is looked up as a tcp service with the reentrant call, and its network-order port
// is converted, giving 21. On failure *number is left untouched, which callers use to keep a
// preset default.
bool TnvFtpClient::ResolvePort(const QString& port, int* number)
{
    const QString p = port.trimmed();
    bool ok = false;
    const int n = p.toInt(&ok);
    if (ok) {
        if (n < 1 || n > 65535)
            return false;
        *number = n;
        return true;
    }
    if (p.isEmpty())
        return false;
    const QByteArray name = p.toLatin1();
    servent result = {};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r(name.constData(), "tcp", &result, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    *number = ntohs(static_cast<uint16_t>(found->s_port));
    return true;
}

// Events fire only on a change, so the ftpWaitingResponse set for every command line sent reports
// once.
void TnvFtpClient::SetState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (Events.OnStateChange)
        Events.OnStateChange(state);
}

QString TnvFtpClient::BaseUrl() const
{
    int port = Security.DefaultPort();
    ResolvePort(Port, &port);
    const QString host = HostName.contains(u':') ? u'[' + HostName + u']' : HostName;
    return QStringLiteral("%1://%2:%3/")
        .arg(Security.IsSftp() ? QStringLiteral("sftp") : QStringLiteral("ftp"), host)
        .arg(port);
}

QString TnvFtpClient::SftpFolderUrl(const QString& folder) const
{
    // An SFTP path is taken from the server's root; "~" is the login folder, where an FTP
    // server would start too.
    QString url = BaseUrl() + (folder.startsWith(u'/') ? QString() : QStringLiteral("~/"));
    for (const QString& segment : folder.split(u'/', Qt::SkipEmptyParts))
        url += Escape(segment) + u'/';
    return url;
}

// For FTPS, a VERIFYHOST of 2 checks that the certificate names the host, and without a CAFile
// libcurl uses its default CA store. For SFTP, a pinned SHA-256 fingerprint takes precedence over
// the known_hosts file. With VerifyHostKey off, no host key check is configured at all.
void TnvFtpClient::ApplySecurity(void* c)
{
    CURL* curl = static_cast<CURL*>(c);
    const TFtpSecurity& s = Security;
    if (s.IsFtps()) {
        // Explicit TLS on both connections, or nothing: the password never goes out in clear.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, s.VerifyCertificate ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, s.VerifyCertificate ? 2L : 0L);
        const QString ca = FtpSecurityText::HomeRelative(s.CAFile);
        if (!ca.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(ca).constData());
        return;
    }
    if (!s.IsSftp())
        return;
    const bool withKey = !s.KeyFile.trimmed().isEmpty();
    // Only the ways the station set up: libcurl would otherwise try the keys of the account it
    // runs under.
    long auth = withKey ? CURLSSH_AUTH_PUBLICKEY : CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
    if (withKey && !PassWord.isEmpty())
        auth |= CURLSSH_AUTH_PASSWORD;
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth);
    if (withKey) {
        curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                         QFile::encodeName(FtpSecurityText::HomeRelative(s.KeyFile)).constData());
        if (!s.KeyPassphrase.isEmpty())
            curl_easy_setopt(curl, CURLOPT_KEYPASSWD, s.KeyPassphrase.toUtf8().constData());
    }
    if (!s.VerifyHostKey)
        return;
    const QString fingerprint = FtpSecurityText::FingerprintBase64(s.HostKeyFingerprint);
    if (!fingerprint.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, fingerprint.toLatin1().constData());
        return;
    }
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                     QFile::encodeName(FtpSecurityText::KnownHostsFile(s)).constData());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &TCurlCallbacks::HostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
}

// Only the first unreadable file is named, and empty settings are skipped. The step is reported
// done with CURLE_READ_ERROR even though nothing was sent, so listeners see it fail like any other
// request.
bool TnvFtpClient::CheckLocalFiles(int request)
{
    QString missing;
    const auto check = [&](const QString& setting) {
        const QString file = FtpSecurityText::HomeRelative(setting);
        if (missing.isEmpty() && !file.isEmpty() && !QFileInfo(file).isReadable())
            missing = file;
    };
    if (Security.IsSftp())
        check(Security.KeyFile);
    if (Security.IsFtps())
        check(Security.CAFile);
    if (missing.isEmpty())
        return true;
    m_securityFailure = Security.IsSftp()
                            ? QStringLiteral("SSH: the key file %1 cannot be read.").arg(missing)
                            : QStringLiteral("TLS: the CA file %1 cannot be read.").arg(missing);
    if (Events.OnError)
        Events.OnError(m_securityFailure);
    if (Events.OnRequestDone)
        Events.OnRequestDone(request, CURLE_READ_ERROR);
    return false;
}

// The port is resolved the same way BaseUrl does it, so the text names the port that was actually
// dialled. Run reports m_securityFailure only when FtpSecurityText::Failure returns a non-empty
// text.
void TnvFtpClient::NoteSecurityFailure(int curlCode, const QString& detail)
{
    FtpSecurityText::TFailureFacts facts;
    facts.CurlCode = curlCode;
    facts.Detail = detail;
    facts.Host = HostName;
    facts.Port = Security.DefaultPort();
    ResolvePort(Port, &facts.Port);
    facts.HostKeyMatch = m_hostKeyMatch;
    facts.OfferedHostKey = m_offeredHostKey;
    m_securityFailure = Obscured(FtpSecurityText::Failure(Security, facts));
}

// Obscuring happens here, before any event, because this is the only place where wire text enters
// the client.
void TnvFtpClient::OnDebug(int type, const char* data, std::size_t size)
{
    const QString text = nv::FromWin1252(data, static_cast<qsizetype>(size));
    switch (type) {
    case CURLINFO_HEADER_OUT:
        for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("QUIT")))
                m_quitSent = true;
            line = Obscured(line);
            if (Events.OnCommand)
                Events.OnCommand(line);
            if (Events.OnDisplay)
                Events.OnDisplay(QStringLiteral("> ") + line);
            SetState(ftpWaitingResponse);
        }
        break;
    case CURLINFO_HEADER_IN: {
        // Incoming header data can end mid-line, so the remainder stays in m_pendingIn until its
        // newline arrives; Run clears it at the start of each step.
        m_pendingIn += text;
        qsizetype end;
        while ((end = m_pendingIn.indexOf(u'\n')) >= 0) {
            QString line = m_pendingIn.left(end);
            m_pendingIn.remove(0, end + 1);
            if (line.endsWith(u'\r'))
                line.chop(1);
            line = Obscured(line);
            m_lastResponse = line;
            // The server's reply goes into the logs, so a server that sends endless lines is
            // shown cut short.
            if (Events.OnDisplay)
                Events.OnDisplay(QStringLiteral("< ") + PeerTextForLog(line));
            // The last line of a reply is three digits and a blank.
            if (line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit() &&
                (line.size() == 3 || line[3] == u' ')) {
                const int code = line.left(3).toInt();
                if (Events.OnResponse)
                    Events.OnResponse(code);
                // m_quitAnswered needs both a QUIT seen going out and a 2xx reply after it, which
                // is what Quit returns.
                if (m_quitSent && code >= 200 && code < 300)
                    m_quitAnswered = true;
                if (code == 220)
                    SetState(ftpConnected);
            }
        }
        break;
    }
    case CURLINFO_TEXT:
        if (Security.Protocol != TFtpSecurity::protoFtp && Events.OnInfo) {
            for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
                if (!IsHandshakeNoise(line))
                    Events.OnInfo(PeerTextForLog(Obscured(line.trimmed())));
            }
        }
        // Data connections say the same; only the control connection's steps are states.
        if (!m_connected && (text.startsWith(QStringLiteral("Connected to")) ||
                             text.startsWith(QStringLiteral("  Trying")))) {
            SetState(text.startsWith(QStringLiteral("Connected")) ? ftpWaitingBanner : ftpDnsLookup);
        }
        break;
    default:
        break;
    }
}

// The handle is created on first use and kept. curl_easy_reset clears the previous step's options
// without dropping the open connection, and the per-step fields are cleared so that a failure note
// never belongs to an earlier step.
bool TnvFtpClient::Run(int request, const std::function<void(void* curl)>& configure)
{
    if (!m_curl)
        m_curl = curl_easy_init();
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        if (Events.OnError)
            Events.OnError(QStringLiteral("Unable to create the FTP session."));
        return false;
    }
    curl_easy_reset(curl);
    m_errorBuffer[0] = 0;
    m_pendingIn.clear();
    m_securityFailure.clear();
    m_hostKeyMatch = -1;
    m_offeredHostKey.clear();
    if (!CheckLocalFiles(request))
        return false;
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = PassWord.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Each wait (connect, server reply, accepting an active data connection) is bounded by
    // TimeoutSec. A transfer moving under 1 byte a second for TimeoutSec is also aborted.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(TimeoutSec) * 1000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TCurlCallbacks::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    // NOCWD makes libcurl send a single command with the full path instead of one CWD per folder.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // This libcurl skips the TLS handshake on an active data connection and reports the
    // store done while the server received nothing, so FTPS transfers are always passive.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, Passive || Security.IsFtps() ? nullptr : "-");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TCurlCallbacks::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    ApplySecurity(curl);
    // configure runs last, so a step's own options override the common ones.
    configure(curl);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        // libcurl's own error text is preferred when it wrote one; otherwise the generic text for
        // the code is used. Both are obscured before they leave.
        const QString detail = m_errorBuffer[0] ? QString::fromLocal8Bit(m_errorBuffer)
                                                : QString::fromLatin1(curl_easy_strerror(rc));
        NoteSecurityFailure(static_cast<int>(rc), Obscured(detail));
        if (Events.OnError)
            Events.OnError(Obscured(detail));
        if (!m_securityFailure.isEmpty() && Events.OnError)
            Events.OnError(m_securityFailure);
    }
    // Request-done fires on success and on failure, carrying the CURLcode (0 when OK).
    if (Events.OnRequestDone)
        Events.OnRequestDone(request, static_cast<int>(rc));
    return rc == CURLE_OK;
}

bool TnvFtpClient::ConnectAndLogin()
{
    int port = 0;
    // The port is checked here because BaseUrl would fall back silently; an unknown port fails as
    // CURLE_COULDNT_CONNECT without any network traffic.
    if (!ResolvePort(Port, &port)) {
        if (Events.OnError)
            Events.OnError(QStringLiteral("Unknown port or service name \"%1\".").arg(Port));
        if (Events.OnRequestDone)
            Events.OnRequestDone(ftpConnect, CURLE_COULDNT_CONNECT);
        return false;
    }
    SetState(ftpDnsLookup);
    const QByteArray url = (Security.IsSftp() ? SftpFolderUrl(QString()) : BaseUrl()).toUtf8();
    // NOBODY makes the step connect and log in without transferring a file. OnSessionConnected
    // then gets 0 for success and 1 for failure.
    const bool ok = Run(ftpConnect, [&](void* c) {
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_URL, url.constData());
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_NOBODY, 1L);
    });
    if (Events.OnSessionConnected)
        Events.OnSessionConnected(ok ? 0 : 1);
    m_connected = ok;
    SetState(ok ? ftpReady : ftpNotConnected);
    return ok;
}

bool TnvFtpClient::ChangeDir()
{
    if (Security.IsSftp()) {
        const QByteArray folder = SftpFolderUrl(HostDirName).toUtf8();
        // The listing only proves that the folder exists; its bytes are thrown away.
        const bool listed = Run(ftpCwd, [&](void* c) {
            curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_URL, folder.constData());
            curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_DIRLISTONLY, 1L);
            curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_WRITEFUNCTION, &TCurlCallbacks::Discard);
        });
        // A failed step keeps whatever state the debug stream left.
        SetState(listed ? ftpReady : m_state);
        return listed;
    }
    const QByteArray url = BaseUrl().toUtf8();
    const QByteArray command = nv::ToWin1252(QStringLiteral("CWD ") + HostDirName);
    // The CWD goes as a quote command before a bodiless request on the base URL. The list is freed
    // only after Run, since libcurl reads it during the perform.
    curl_slist* quote = curl_slist_append(nullptr, command.constData());
    const bool ok = Run(ftpCwd, [&](void* c) {
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_URL, url.constData());
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_QUOTE, quote);
    });
    curl_slist_free_all(quote);
    SetState(ok ? ftpReady : m_state);
    return ok;
}

bool TnvFtpClient::Quote(const QString& command)
{
    const QByteArray url = (Security.IsSftp() ? SftpFolderUrl(QString()) : BaseUrl()).toUtf8();
    const QByteArray line = nv::ToWin1252(command);
    curl_slist* quote = curl_slist_append(nullptr, line.constData());
    const bool ok = Run(ftpQuote, [&](void* c) {
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_URL, url.constData());
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_QUOTE, quote);
    });
    curl_slist_free_all(quote);
    return ok;
}

// Nothing is sent here: the flag only chooses CURLOPT_TRANSFERTEXT in the next Put, and success is
// reported at once.
bool TnvFtpClient::SetType(bool binary)
{
    Binary = binary;
    if (Events.OnRequestDone)
        Events.OnRequestDone(ftpTypeSet, 0);
    return true;
}

bool TnvFtpClient::Put()
{
    QFile file(LocalFileName);
    QBuffer buffer(&UploadData);
    QIODevice& device = UseUploadData ? static_cast<QIODevice&>(buffer) : file;
    // When the device cannot be opened, Put ends before Run, so no request-done event is raised
    // for it.
    if (!device.open(QIODevice::ReadOnly)) {
        if (Events.OnError)
            Events.OnError(QStringLiteral("Unable to open %1 for reading.").arg(LocalFileName));
        return false;
    }
    // Without HostFileName the local name's last part is used: "/tmp/now.txt" stores "now.txt".
    const QString remote = HostFileName.isEmpty() ? QFileInfo(LocalFileName).fileName() : HostFileName;
    const QString folderUrl = Security.IsSftp() ? SftpFolderUrl(HostDirName) : BaseUrl();
    const QByteArray url = (folderUrl + Escape(remote)).toUtf8();
    std::pair<TnvFtpClient*, QIODevice*> source(this, &device);
    // These resets make OnReadyToTransmit and the first progress report fire afresh for this
    // store.
    m_storing = true;
    m_transmitting = false;
    m_lastProgress = -1;
    m_byteCount = 0;
    const bool ok = Run(ftpPut, [&](void* c) {
        CURL* curl = static_cast<CURL*>(c);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TCurlCallbacks::Read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        // The size is announced beforehand; for an upload libcurl otherwise cannot know where it
        // ends.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(device.size()));
        // SFTP has no text type: libcurl would turn each LF of the billboard's CR LF into
        // CR LF itself, so the bytes go as they are.
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, Binary || Security.IsSftp() ? 0L : 1L);
    });
    m_storing = false;
    curl_off_t sent = 0;
    // The count is read even after a failure, so ByteCount shows how far a broken upload got.
    curl_easy_getinfo(static_cast<CURL*>(m_curl), CURLINFO_SIZE_UPLOAD_T, &sent);
    m_byteCount = sent;
    return ok;
}

// With m_curl cleared, the next Run creates a fresh handle and therefore a fresh connection.
// Request 0 suppresses request-done, and OnSessionClosed fires only for a session that had logged
// in.
void TnvFtpClient::Close(int request)
{
    if (m_curl) {
        // Closing the session sends QUIT on a live connection and waits for its reply.
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
    const bool wasConnected = m_connected;
    m_connected = false;
    SetState(ftpNotConnected);
    if (request != 0 && Events.OnRequestDone)
        Events.OnRequestDone(request, 0);
    if (wasConnected && Events.OnSessionClosed)
        Events.OnSessionClosed(0);
}

bool TnvFtpClient::Quit()
{
    // With no handle or session there is nothing to answer, so true is returned after closing.
    if (!m_curl || !m_connected || Security.IsSftp()) {
        // SFTP has no QUIT: closing the session ends it.
        Close(ftpQuit);
        return true;
    }
    // QUIT as a command of its own on the open connection, so its reply is seen.
    m_quitSent = false;
    m_quitAnswered = false;
    const QByteArray url = BaseUrl().toUtf8();
    curl_slist* quote = curl_slist_append(nullptr, "QUIT");
    // Run's own result is ignored. The answer comes from m_quitAnswered, set in OnDebug, and
    // Close(0) adds no second request-done since Run already reported ftpQuit.
    Run(ftpQuit, [&](void* c) {
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_URL, url.constData());
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(static_cast<CURL*>(c), CURLOPT_QUOTE, quote);
    });
    curl_slist_free_all(quote);
    Close(0);
    return m_quitAnswered;
}

void TnvFtpClient::Abort()
{
    // Listeners see ftpAbort, then ftpNotConnected from Close.
    SetState(ftpAbort);
    Close(ftpAbortRequest);
}
