#include "nvFtpClient.h"

#include "LogFacade.h"
#include "nvTextCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

#include <curl/curl.h>
#include <netdb.h>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString Escape(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace

struct TCurlCallbacks
{
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        static_cast<TnvFtpClient*>(user)->OnDebug(static_cast<int>(type), data, size);
        return 0;
    }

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

QString TnvFtpClient::StateName(int state)
{
    static const char* const names[] = {"Not Connected", "Ready",          "Internal Ready",  "DNS Lookup",
                                        "Connected",     "Abort",          "Internal Abort",  "Waiting on Banner",
                                        "Waiting Response", "Pasv Ready"};
    if (state < 0 || state > 9)
        return QStringLiteral("Unknown State");
    return QString::fromLatin1(names[state]);
}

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
    const QString wire = nv::FromWin1252(PassWord.toUtf8());
    return ObscurePassword(ObscurePassword(line, PassWord), wire);
}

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
    int port = 21;
    ResolvePort(Port, &port);
    const QString host = HostName.contains(u':') ? u'[' + HostName + u']' : HostName;
    return QStringLiteral("ftp://%1:%2/").arg(host).arg(port);
}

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
            if (line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit()
                && (line.size() == 3 || line[3] == u' ')) {
                const int code = line.left(3).toInt();
                if (Events.OnResponse)
                    Events.OnResponse(code);
                if (m_quitSent && code >= 200 && code < 300)
                    m_quitAnswered = true;
                if (code == 220)
                    SetState(ftpConnected);
            }
        }
        break;
    }
    case CURLINFO_TEXT:
        // Data connections say the same; only the control connection's steps are states.
        if (!m_connected
            && (text.startsWith(QStringLiteral("Connected to")) || text.startsWith(QStringLiteral("  Trying")))) {
            SetState(text.startsWith(QStringLiteral("Connected")) ? ftpWaitingBanner : ftpDnsLookup);
        }
        break;
    default:
        break;
    }
}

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
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = PassWord.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(TimeoutSec) * 1000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TimeoutSec));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TCurlCallbacks::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TCurlCallbacks::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    configure(curl);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK && Events.OnError) {
        const QString detail = m_errorBuffer[0] ? QString::fromLocal8Bit(m_errorBuffer)
                                                : QString::fromLatin1(curl_easy_strerror(rc));
        Events.OnError(Obscured(detail));
    }
    if (Events.OnRequestDone)
        Events.OnRequestDone(request, static_cast<int>(rc));
    return rc == CURLE_OK;
}

bool TnvFtpClient::ConnectAndLogin()
{
    int port = 0;
    if (!ResolvePort(Port, &port)) {
        if (Events.OnError)
            Events.OnError(QStringLiteral("Unknown port or service name \"%1\".").arg(Port));
        if (Events.OnRequestDone)
            Events.OnRequestDone(ftpConnect, CURLE_COULDNT_CONNECT);
        return false;
    }
    SetState(ftpDnsLookup);
    const QByteArray url = BaseUrl().toUtf8();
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
    const QByteArray url = BaseUrl().toUtf8();
    const QByteArray command = nv::ToWin1252(QStringLiteral("CWD ") + HostDirName);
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
    const QByteArray url = BaseUrl().toUtf8();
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
    if (!device.open(QIODevice::ReadOnly)) {
        if (Events.OnError)
            Events.OnError(QStringLiteral("Unable to open %1 for reading.").arg(LocalFileName));
        return false;
    }
    const QString remote = HostFileName.isEmpty() ? QFileInfo(LocalFileName).fileName() : HostFileName;
    const QByteArray url = (BaseUrl() + Escape(remote)).toUtf8();
    std::pair<TnvFtpClient*, QIODevice*> source(this, &device);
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
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(device.size()));
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, Binary ? 0L : 1L);
    });
    m_storing = false;
    curl_off_t sent = 0;
    curl_easy_getinfo(static_cast<CURL*>(m_curl), CURLINFO_SIZE_UPLOAD_T, &sent);
    m_byteCount = sent;
    return ok;
}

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
    if (!m_curl || !m_connected) {
        Close(ftpQuit);
        return true;
    }
    // QUIT as a command of its own on the open connection, so its reply is seen.
    m_quitSent = false;
    m_quitAnswered = false;
    const QByteArray url = BaseUrl().toUtf8();
    curl_slist* quote = curl_slist_append(nullptr, "QUIT");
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
    SetState(ftpAbort);
    Close(ftpAbortRequest);
}
