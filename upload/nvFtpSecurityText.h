#pragma once

#include "nvFtpSecurity.h"

#include <QByteArray>
#include <QString>

// The file names and the operator's messages of the FTPS and SFTP checks.
namespace FtpSecurityText {

// A file name of the settings: a relative one lies in the home folder.
QString HomeRelative(const QString& name);
// The known_hosts file the SFTP host key is checked against.
QString KnownHostsFile(const TFtpSecurity& security);
// A fingerprint as ssh-keygen prints it ("SHA256:abc...") in the form libcurl compares: the
// base64 text alone, without padding.
QString FingerprintBase64(const QString& fingerprint);
// "SHA256:..." of a raw host key, as ssh-keygen -l shows it.
QString KeyFingerprint(const QByteArray& keyBlob);
// "host", or "[host]:port" off port 22, as known_hosts names a server.
QString HostLabel(const QString& host, int port);

struct TFailureFacts
{
    int CurlCode = 0;
    QString Detail; // libcurl's own text
    QString Host;
    int Port = 0;
    int HostKeyMatch = -1; // curl_khmatch, -1 when the host key was not looked up
    QString OfferedHostKey;
};

// The operator's message for a step that TLS or SSH refused; empty for other failures.
QString Failure(const TFtpSecurity& security, const TFailureFacts& facts);

} // namespace FtpSecurityText
