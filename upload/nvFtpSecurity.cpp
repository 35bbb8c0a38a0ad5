/*
 * Names the protocols and maps stored numbers onto them, resolves the key, CA and known_hosts file
 * names, puts SHA256 host key fingerprints into one form, and turns a libcurl failure code into an
 * operator's message. FingerprintBase64 and KeyFingerprint produce the same padless base64 form,
 * so a typed fingerprint and one computed from a key can be compared as text. Failure joins these
 * pieces: it uses HostLabel and KnownHostsFile to name the server and the file, and returns empty
 * for any code it does not explain.
 */
#include "nvFtpSecurity.h"

#include "nvFtpSecurityText.h"
#include "nvHome.h"

#include <QCryptographicHash>
#include <QDir>

#include <curl/curl.h>

QString FtpProtocolName(int protocol)
{
    // The number is normalized first, so 7 or -1 reads as protoFtp and reaches the default branch
    // together with plain FTP.
    switch (FtpProtocolFromInt(protocol)) {
    case TFtpSecurity::protoFtps:
        return QStringLiteral("FTPS");
    case TFtpSecurity::protoSftp:
        return QStringLiteral("SFTP");
    default:
        return QStringLiteral("FTP");
    }
}

int FtpProtocolFromInt(int value)
{
    // Only 0, 1 and 2 are kept; any other stored value becomes 0.
    return value >= TFtpSecurity::protoFtp && value <= TFtpSecurity::protoSftp ? value
                                                                               : TFtpSecurity::protoFtp;
}

namespace FtpSecurityText {

QString HomeRelative(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Empty and absolute names are returned as they are, trimmed; only relative names are
    // resolved.
    if (trimmed.isEmpty() || QDir::isAbsolutePath(trimmed))
        return trimmed;
    // A relative name is joined to nv::ProgramFolder() and cleaned, so "keys/../id" resolves to
    // "id" in that folder.
    return QDir::cleanPath(nv::JoinPath(nv::ProgramFolder(), trimmed));
}

QString KnownHostsFile(const TFtpSecurity& security)
{
    if (!security.KnownHostsFile.trimmed().isEmpty())
        return HomeRelative(security.KnownHostsFile);
    // When no file is set, the current user's OpenSSH file is used.
    return QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
}

QString FingerprintBase64(const QString& fingerprint)
{
    QString f = fingerprint.trimmed();
    // The prefix is matched without regard to case, so "sha256:" is stripped too; 7 is the length
    // of "SHA256:".
    if (f.startsWith(QStringLiteral("SHA256:"), Qt::CaseInsensitive))
        f.remove(0, 7);
    // All trailing '=' characters are removed, so padded and unpadded copies of a fingerprint
    // compare equal.
    while (f.endsWith(u'='))
        f.chop(1);
    return f;
}

QString KeyFingerprint(const QByteArray& keyBlob)
{
    const QByteArray hash = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    // A SHA256 digest is 32 bytes, which gives 43 base64 characters once padding is left out: the
    // length that ValidateSettings requires.
    return QStringLiteral("SHA256:") + QString::fromLatin1(hash.toBase64(QByteArray::OmitTrailingEquals));
}

QString HostLabel(const QString& host, int port)
{
    // The form known_hosts uses for a server off the standard port.
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

QString Failure(const TFtpSecurity& s, const TFailureFacts& f)
{
    // Only the SSH messages use this label; the TLS messages name f.Host bare.
    const QString host = HostLabel(f.Host, f.Port);
    // FTPS and SFTP codes are looked up in separate switches, since the same code,
    // CURLE_PEER_FAILED_VERIFICATION, means a certificate problem in one and a host key problem in
    // the other.
    if (s.IsFtps()) {
        switch (f.CurlCode) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
            return QStringLiteral(
                       "TLS: the certificate of %1 is not trusted (%2). Give the CA file that signed it, "
                       "or turn certificate checks off only for a self-signed server you trust.")
                .arg(f.Host, f.Detail);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral(
                       "TLS: %1 does not offer explicit TLS (AUTH TLS); nothing was sent in clear.")
                .arg(f.Host);
        case CURLE_SSL_CACERT_BADFILE:
            // The file is named as resolved against the program folder, so the operator sees which
            // path was tried.
            return QStringLiteral("TLS: the CA file %1 cannot be read.").arg(HomeRelative(s.CAFile));
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return QStringLiteral("TLS: the secure connection to %1 failed (%2).").arg(f.Host, f.Detail);
        default:
            return {};
        }
    }
    if (!s.IsSftp())
        return {};
    switch (f.CurlCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // HostKeyMatch is -1 when no lookup took place; that case, like any other value, falls to
        // the generic message below.
        if (f.HostKeyMatch == CURLKHMATCH_MISMATCH)
            return QStringLiteral(
                       "SSH: the host key of %1 (%2) is not the one %3 holds for it: the server was "
                       "replaced or someone is in between. Upload refused.")
                .arg(host, f.OfferedHostKey, KnownHostsFile(s));
        // The first arg call fills %1 to %3, and %3 is replaced in both of its places; the next
        // two fill %4 with the port and %5 with the bare host, which is the form ssh-keyscan
        // expects.
        if (f.HostKeyMatch == CURLKHMATCH_MISSING)
            return QStringLiteral(
                       "SSH: the host key of %1 (%2) is not known: %3 has no key for it. Check the "
                       "fingerprint with the server's administrator, then add the key "
                       "(ssh-keyscan -p %4 %5 >> %3) or give it as the host key fingerprint.")
                .arg(host, f.OfferedHostKey, KnownHostsFile(s))
                .arg(f.Port)
                .arg(f.Host);
        return QStringLiteral("SSH: the host key of %1 is not the expected one (%2). Upload refused.")
            .arg(host, f.Detail);
    case CURLE_LOGIN_DENIED:
        // The wording depends on whether a key file was set, the same rule that decides the login
        // method.
        return s.KeyFile.trimmed().isEmpty()
                   ? QStringLiteral("SSH: %1 refused the password login.").arg(host)
                   : QStringLiteral(
                         "SSH: %1 refused the login with key file %2 (wrong key or passphrase, or the "
                         "key is not authorized).")
                         .arg(host, HomeRelative(s.KeyFile));
    case CURLE_SSH:
        return QStringLiteral("SSH: %1 (%2).").arg(f.Detail, host);
    default:
        // An empty result means this code is not one of the refusals named above.
        return {};
    }
}

} // namespace FtpSecurityText
