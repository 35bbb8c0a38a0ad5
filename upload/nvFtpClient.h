#pragma once

#include "nvFtpSecurity.h"

#include <QString>

#include <functional>

// A synchronous FTP client on libcurl, shaped the way the upload worker uses it: connect and
// log in, change folder, choose the type, store a file, quit or abort, each step waiting at
// most TimeoutSec for the server. It speaks plain FTP, FTPS with explicit TLS or SFTP, as
// Security says; SFTP has no folder change of its own, so ChangeDir checks that the folder can
// be listed and Put names the folder in its path. What crosses the wire is reported through the
// events, taken from libcurl's debug stream; the password and the key passphrase are obscured
// in every line before it leaves here. One client belongs to one thread.
class TnvFtpClient
{
public:
    // Request numbers reported with "request done".
    enum TRequest
    {
        ftpConnect = 1,
        ftpCwd = 2,
        ftpTypeSet = 3,
        ftpPut = 4,
        ftpQuit = 5,
        ftpAbortRequest = 6,
        ftpQuote = 7
    };

    // Client states; StateName gives their names.
    enum TState
    {
        ftpNotConnected = 0,
        ftpReady = 1,
        ftpInternalReady = 2,
        ftpDnsLookup = 3,
        ftpConnected = 4,
        ftpAbort = 5,
        ftpInternalAbort = 6,
        ftpWaitingBanner = 7,
        ftpWaitingResponse = 8,
        ftpPasvReady = 9
    };

    struct TEvents
    {
        std::function<void(const QString& command)> OnCommand;
        std::function<void(const QString& line)> OnDisplay;
        std::function<void(const QString& text)> OnError;
        std::function<void(qint64 bytes)> OnProgress;
        std::function<void()> OnReadyToTransmit;
        std::function<void(int request, int errorCode)> OnRequestDone;
        std::function<void(int statusCode)> OnResponse;
        std::function<void(int errorCode)> OnSessionConnected;
        std::function<void(int errorCode)> OnSessionClosed;
        std::function<void(int state)> OnStateChange;
        // FTPS and SFTP: what the TLS or SSH layer says (certificate, host key check,
        // authentication), which has no FTP command or reply to show it.
        std::function<void(const QString& text)> OnInfo;
    };

    TnvFtpClient();
    ~TnvFtpClient();
    TnvFtpClient(const TnvFtpClient&) = delete;
    TnvFtpClient& operator=(const TnvFtpClient&) = delete;

    QString HostName;
    QString Port = QStringLiteral("ftp"); // number or service name
    QString UserName;
    QString PassWord;
    QString HostDirName;
    QString HostFileName;
    QString LocalFileName;
    TFtpSecurity Security;
    bool Passive = false;
    bool Binary = true;
    int TimeoutSec = 15;
    // When set, Put sends these bytes instead of reading LocalFileName: the local file may
    // already hold a newer post by the time an upload is retried.
    bool UseUploadData = false;
    QByteArray UploadData;
    // Polled while a step runs; true ends the step as failed.
    std::function<bool()> Cancelled;
    TEvents Events;

    bool Connected() const { return m_connected; }
    int State() const { return m_state; }
    bool ConnectAndLogin();
    bool ChangeDir();
    // The type is sent with the next store.
    bool SetType(bool binary);
    bool Put();
    bool Quit();
    // One command of the operator's on the open connection ("STAT"); its reply is shown.
    bool Quote(const QString& command);
    void Abort();

    qint64 ByteCount() const { return m_byteCount; }
    QString LastResponse() const { return m_lastResponse; }
    // Why the last step failed when TLS or SSH refused it (an untrusted certificate, an unknown
    // or changed host key, a key file that cannot be read), said for the operator; empty when
    // the last step did not fail that way.
    QString SecurityFailure() const { return m_securityFailure; }

    static QString StateName(int state);
    // Everything from the password's first occurrence to the end of the line becomes
    // "(password obscured)".
    static QString ObscurePassword(const QString& line, const QString& password);
    // A port number, or a service name looked up in the services database.
    static bool ResolvePort(const QString& port, int* number);

    // What libcurl's debug stream reports (its curl_infotype, the bytes): commands sent,
    // replies received, connection notes. The server's replies are read here and nowhere else.
    void OnDebug(int type, const char* data, std::size_t size);

private:
    struct TPerform;
    bool Run(int request, const std::function<void(void* curl)>& configure);
    // request 0: the step was reported already.
    void Close(int request);
    void SetState(int state);
    QString Obscured(const QString& line) const;
    QString BaseUrl() const;
    // SFTP: the URL of a folder (relative ones below the login folder), ending in "/".
    QString SftpFolderUrl(const QString& folder) const;
    void ApplySecurity(void* curl);
    // A check that fails before anything is sent (a key file that cannot be read); false with
    // the failure reported.
    bool CheckLocalFiles(int request);
    void NoteSecurityFailure(int curlCode, const QString& detail);

    void* m_curl = nullptr;
    bool m_connected = false;
    int m_state = ftpNotConnected;
    qint64 m_byteCount = 0;
    qint64 m_lastProgress = -1;
    bool m_transmitting = false;
    bool m_storing = false;
    QString m_lastResponse;
    QString m_pendingIn;
    bool m_quitSent = false;
    bool m_quitAnswered = false;
    QString m_securityFailure;
    // What the SSH host key check found: a curl_khmatch value (-1: not asked) and the
    // fingerprint of the key the server showed.
    int m_hostKeyMatch = -1;
    QString m_offeredHostKey;
    char m_errorBuffer[256] = {};

    friend struct TCurlCallbacks;
};
