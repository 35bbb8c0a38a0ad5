/*
 * Runs a private sshd for SFTP tests. Start ends any earlier run, and MakeKeys creates host, spare
 * host, user and stranger keys with ssh-keygen, then writes authorized_keys and reads the host
 * fingerprint. Launch writes sshd_config for one port, starts sshd in the foreground and waits for
 * its listening line. Start retries Launch on new ports. Every file lives in m_dir, and Root is
 * its "root" subfolder. Output collects sshd's stderr into m_output, which Launch clears and then
 * polls.
 */
#include "SshServer.h"

#include "ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waits up to 30 s and fails on a timeout, a crash or a nonzero exit; stdout is stored only on
// success.
bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// An empty passphrase makes a key without one.
bool KeyGen(const QString& file, const QString& type, const QString& passphrase)
{
    return Run(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
                QStringLiteral("-C"), QStringLiteral("zentor-test"), QStringLiteral("-f"), file});
}

QString PublicKey(const QString& file)
{
    QFile f(file + QStringLiteral(".pub"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Keeps the type and the key and drops the comment: "ssh-ed25519 AAAA zentor-test" gives
    // "ssh-ed25519 AAAA". With fewer than two fields the result is empty.
    const QStringList parts = QString::fromLatin1(f.readAll()).split(u' ', Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[0] + u' ' + parts[1] : QString();
}

int FreePort()
{
    QTcpServer s;
    // Listens on port 0 and frees the port when s goes; serverPort is 0 if listening failed.
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

} // namespace

TSshServer::TSshServer()
{
    // The name of the effective user; it is empty when the lookup fails, and Start then refuses to
    // run.
    const passwd* pw = ::getpwuid(::geteuid());
    m_user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    EndsWithTest(m_process);
}

TSshServer::~TSshServer()
{
    Stop();
}

QString TSshServer::Root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString TSshServer::UserKeyFile() const
{
    return m_dir.filePath(QStringLiteral("user_key"));
}

QString TSshServer::StrangerKeyFile() const
{
    return m_dir.filePath(QStringLiteral("stranger_key"));
}

QString TSshServer::KnownHostsLine() const
{
    return QStringLiteral("[127.0.0.1]:%1 %2\n")
        .arg(m_port)
        .arg(PublicKey(m_dir.filePath(QStringLiteral("host_key"))));
}

QString TSshServer::ForeignKnownHostsLine() const
{
    // other_host_key is never given to sshd, so this line names a key the server does not hold.
    return QStringLiteral("[127.0.0.1]:%1 %2\n")
        .arg(m_port)
        .arg(PublicKey(m_dir.filePath(QStringLiteral("other_host_key"))));
}

QByteArray TSshServer::ReadFile(const QString& relativePath) const
{
    QFile f(QDir(Root()).filePath(relativePath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TSshServer::Output()
{
    // Only stderr is read, as that is where -e sends sshd's log.
    m_output += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_output;
}

bool TSshServer::MakeKeys(const QString& passphrase)
{
    const QString dir = m_dir.path();
    // The host keys get no passphrase and both user keys get the given one; any failed step stops
    // MakeKeys.
    if (!QDir(dir).mkpath(QStringLiteral("root")) ||
        !KeyGen(dir + QStringLiteral("/host_key"), QStringLiteral("ed25519"), {}) ||
        !KeyGen(dir + QStringLiteral("/other_host_key"), QStringLiteral("ed25519"), {}) ||
        !KeyGen(UserKeyFile(), QStringLiteral("ed25519"), passphrase) ||
        !KeyGen(StrangerKeyFile(), QStringLiteral("ed25519"), passphrase))
        return false;
    QFile authorized(dir + QStringLiteral("/authorized_keys"));
    // Only the user key is authorized; the stranger key is left out.
    if (!authorized.open(QIODevice::WriteOnly) ||
        authorized.write((PublicKey(UserKeyFile()) + u'\n').toLatin1()) < 0)
        return false;
    authorized.close();
    QByteArray listing;
    if (!Run(QStringLiteral("ssh-keygen"),
             {QStringLiteral("-l"), QStringLiteral("-f"), dir + QStringLiteral("/host_key.pub")}, &listing))
        return false;
    // ssh-keygen -l prints bits, fingerprint, comment and type, so "256 SHA256:xyz zentor-test
    // (ED25519)" gives "SHA256:xyz"; anything else fails the check below.
    const QStringList parts = QString::fromLatin1(listing).split(u' ');
    m_hostFingerprint = parts.size() > 1 ? parts[1] : QString();
    return m_hostFingerprint.startsWith(QStringLiteral("SHA256:"));
}

bool TSshServer::Launch(int port)
{
    const QString dir = m_dir.path();
    QFile config(dir + QStringLiteral("/sshd_config"));
    // Truncated, so a retry on another port replaces the last configuration.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The port fills %1; then dir, m_user and Root() fill %2, %3 and %4, with every %2 taking dir.
    const QString text =
        QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host_key\nPidFile %2/sshd.pid\n"
                       "AuthorizedKeysFile %2/authorized_keys\nUsePAM no\nStrictModes no\n"
                       "PubkeyAuthentication yes\nPasswordAuthentication yes\n"
                       "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                       "AllowUsers %3\nSubsystem sftp internal-sftp -d %4\nLogLevel VERBOSE\n")
            .arg(port)
            .arg(dir, m_user, Root());
    config.write(text.toLocal8Bit());
    config.close();
    m_output.clear();
    // Separate channels, so Output reads sshd's log from stderr alone.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // sshd re-executes itself, so it must be started by its full path.
    m_process.start(QStringLiteral("/usr/sbin/sshd"),
                    {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()});
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        m_process.waitForReadyRead(100);
        // Only the line naming this exact port counts; an sshd that cannot bind exits, which the
        // state check below catches.
        if (Output().contains(QStringLiteral("Server listening on 127.0.0.1 port %1").arg(port))) {
            m_port = port;
            return true;
        }
        if (m_process.state() != QProcess::Running)
            return false;
    }
    return false;
}

bool TSshServer::Start(const QString& passphrase)
{
    Stop();
    // Fails on an unusable temporary folder, an unknown user, or keys that could not be made.
    if (!m_dir.isValid() || m_user.isEmpty() || !MakeKeys(passphrase))
        return false;
    // Run as root, sshd separates privileges into a folder that systemd makes when the system's
    // own sshd runs; on a machine without it running, the folder is missing.
    if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")) &&
        ::mkdir("/run/sshd", 0755) != 0)
        return false;
    // The free port can be taken between the look and sshd's bind: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (Launch(FreePort()))
            return true;
        // Ends the failed sshd before the next port is tried.
        Stop();
    }
    return false;
}

void TSshServer::Stop()
{
    StopProcess(m_process, 5000);
}
