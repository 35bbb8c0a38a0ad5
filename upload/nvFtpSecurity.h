#pragma once

#include <QString>

// How an upload target is reached and how far its server is trusted. The defaults are plain
// FTP, so a target stored before these settings existed works as it always did; for FTPS and
// SFTP the server's identity is checked unless the station turns that off.
struct TFtpSecurity
{
    // The numbers are those stored in the settings.
    enum TProtocol
    {
        protoFtp = 0,
        protoFtps = 1, // explicit TLS: AUTH TLS on the FTP port, control and data encrypted
        protoSftp = 2
    };

    int Protocol = protoFtp;
    // FTPS: the certificate must chain to a trusted CA and name the host.
    bool VerifyCertificate = true;
    // FTPS: a CA (or the self-signed certificate itself) trusted besides the system's.
    QString CAFile;
    // SFTP: a private key for key login; empty logs in with the password.
    QString KeyFile;
    QString KeyPassphrase;
    // SFTP: the server's host key must be the one known for it.
    bool VerifyHostKey = true;
    // SFTP: an OpenSSH known_hosts file; empty is ~/.ssh/known_hosts.
    QString KnownHostsFile;
    // SFTP: the host key's SHA256 fingerprint as ssh-keygen -l prints it ("SHA256:..."); when
    // given it is checked instead of the known_hosts file.
    QString HostKeyFingerprint;

    bool IsSftp() const { return Protocol == protoSftp; }
    bool IsFtps() const { return Protocol == protoFtps; }
    // The port a target of this protocol listens on when none is given.
    int DefaultPort() const { return IsSftp() ? 22 : 21; }
    bool operator==(const TFtpSecurity&) const = default;
};

// "FTP", "FTPS" or "SFTP"; a number out of range reads as plain FTP.
QString FtpProtocolName(int protocol);
// A stored protocol number, out-of-range values taken as plain FTP.
int FtpProtocolFromInt(int value);
