/*
 * Checks the settings dialog's entries, keeps its capped list of status lines, builds the text of
 * the saved status file, and wraps a TnvFtpClient so the dialog can try a target out.
 * ValidateSettings, AddStatusLine and StatusFileText are plain functions over a TEntries and a
 * QStringList. TFtpTestClient first takes the entries through ApplyToClient; TestLogin, Status,
 * TestFolder and LogOut then act on the one connection it holds. Every line that client reports
 * goes to the display callback given at construction.
 */
#include "nvFtpDlgLogic.h"

#include "nvFtpSecurityText.h"

#include <QRegularExpression>

namespace FtpDlg {

QString ValidateSettings(const TEntries& e, TField* focus)
{
    // Puts the entry that needs attention into *focus when the caller asked for it, then hands
    // back the message so each check can end in one return.
    const auto fail = [&](TField field, const QString& text) {
        if (focus)
            *focus = field;
        return text;
    };
    // Text made only of blanks counts as empty. The passwords below are not trimmed, so a blank
    // typed as a password is kept.
    if (e.ServerURL.trimmed().isEmpty())
        return fail(TField::ServerURL, QStringLiteral("You must enter a Server URL"));
    if (e.UserName.trimmed().isEmpty())
        return fail(TField::UserName, QStringLiteral("You must enter a User Name"));
    // A password may be left out only for SFTP with a key file. For example, SFTP with key file
    // "id_ed25519" and both password fields empty passes this check, while FTP with the same
    // entries fails.
    const bool keyLogin = e.Security.IsSftp() && !e.Security.KeyFile.trimmed().isEmpty();
    // The two fields must match even when a key login lets them be empty; "a" against "b" fails.
    if ((e.Pwd1.isEmpty() && !keyLogin) || e.Pwd1 != e.Pwd2)
        return fail(TField::Pwd1,
                    QStringLiteral("You must enter a password and both password fields must match."));
    // A SHA256 fingerprint is 32 bytes: 43 base64 characters. An MD5 one pasted by mistake
    // would never match and the upload would fail at every play.
    static const QRegularExpression sha256(QStringLiteral("^[A-Za-z0-9+/]{43}$"));
    // The "SHA256:" prefix and any trailing '=' padding are stripped first, so the text ssh-keygen
    // prints and its bare base64 part are both held to the 43-character pattern.
    const QString fingerprint = FtpSecurityText::FingerprintBase64(e.Security.HostKeyFingerprint);
    // An empty fingerprint is allowed here; the known_hosts file is checked instead.
    if (e.Security.IsSftp() && !fingerprint.isEmpty() && !sha256.match(fingerprint).hasMatch())
        return fail(TField::HostKeyFingerprint,
                    QStringLiteral("The host key fingerprint must be a SHA256 fingerprint as ssh-keygen -l "
                                   "shows it (SHA256:...)."));
    // Clears the focus the caller passed in, so it never keeps a field from an earlier call.
    if (focus)
        *focus = TField::None;
    return {};
}

void AddStatusLine(QStringList& lines, const QString& text, const QDateTime& now)
{
    // Each line reads "MM/dd/yyyy hh:mm:ss text", using the time the caller passes in.
    lines.append(now.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")) + u' ' + text);
    // The list gains one line per call, so with 300 lines already held the new 301st line pushes
    // out exactly one, the oldest.
    while (lines.size() > kMaxStatusLines)
        lines.removeFirst();
}

QString StatusFileText(const TEntries& e, const QStringList& lines)
{
    const QString crlf = QStringLiteral("\r\n");
    // The configuration block never writes Pwd1, Pwd2 or the key passphrase.
    QString text = QStringLiteral("***** FTP Configuration *****") + crlf;
    text += QStringLiteral("Server URL : ") + e.ServerURL + crlf;
    text += QStringLiteral("Folder (if not root) : ") + e.ServerFolder + crlf;
    text += QStringLiteral("FTP Port  (Def 21) : ") + e.Port + crlf;
    text += QStringLiteral("User Name : ") + e.UserName + crlf;
    // The protocol line appears only for FTPS or SFTP, so a plain FTP file reads as it did before
    // the protocol setting existed.
    if (e.Security.Protocol != TFtpSecurity::protoFtp)
        text += QStringLiteral("Protocol : ") + FtpProtocolName(e.Security.Protocol) + crlf;
    text += QStringLiteral("***** Data *****") + crlf;
    // Each line is taken by value, so the caller's list keeps the unobscured text.
    for (QString line : lines) {
        // A status line can hold what a server echoed back; no secret leaves in it.
        line = TnvFtpClient::ObscurePassword(line, e.Pwd1);
        // A second pass is needed because a line can hold either secret.
        line = TnvFtpClient::ObscurePassword(line, e.Security.KeyPassphrase);
        text += line + crlf;
    }
    return text;
}

} // namespace FtpDlg

TFtpTestClient::TFtpTestClient(TDisplay display)
    : m_display(std::move(display))
{
    // The client starts in binary transfer mode, and a silent server is given up on after 15
    // seconds; SetTimeoutSec can change this.
    m_client.Binary = true;
    m_client.TimeoutSec = 15;
    // All three event handlers check m_display, so a test client built with an empty callback
    // simply drops its lines.
    m_client.Events.OnDisplay = [this](const QString& line) {
        if (m_display)
            m_display(line);
    };
    m_client.Events.OnError = [this](const QString& text) {
        if (m_display)
            m_display(text);
    };
    // Info lines get a "* " prefix to set them apart from the commands and replies shown as they
    // are.
    m_client.Events.OnInfo = [this](const QString& text) {
        if (m_display)
            m_display(QStringLiteral("* ") + text);
    };
}

TFtpTestClient::~TFtpTestClient()
{
    // Quits only when a connection is open, so calling it after an explicit LogOut does nothing
    // more.
    LogOut();
}

void TFtpTestClient::ApplyToClient(const FtpDlg::TEntries& e)
{
    m_client.HostName = e.ServerURL.trimmed();
    m_client.HostDirName = e.ServerFolder.trimmed();
    m_client.Security = e.Security;
    // A blank port falls back to the protocol's default: "22" for SFTP and "21" otherwise.
    m_client.Port = e.Port.trimmed().isEmpty() ? QString::number(e.Security.DefaultPort()) : e.Port.trimmed();
    m_client.UserName = e.UserName;
    // Only Pwd1 is used; ValidateSettings has already required it to equal Pwd2.
    m_client.PassWord = e.Pwd1;
    m_client.Passive = e.PassiveMode;
}

QString TFtpTestClient::TestLogin()
{
    // An open session is closed first, so the login below uses the settings just applied and not
    // the old connection.
    if (m_client.Connected())
        m_client.Quit();
    if (m_client.ConnectAndLogin())
        return {};
    // A TLS or SSH refusal has its own explanation, which is shown instead of the server's last
    // reply.
    if (!m_client.SecurityFailure().isEmpty())
        return QStringLiteral("Host connection failed.\r\n") + m_client.SecurityFailure();
    return QStringLiteral("Host connection failed. Check your settings.\r\nResponse: ") +
           m_client.LastResponse();
}

QString TFtpTestClient::Status()
{
    // Connects and logs in on demand. When that fails, nothing is returned, and the client's own
    // error lines have already gone to the display.
    if (!m_client.Connected() && !m_client.ConnectAndLogin())
        return {};
    // SFTP has no STAT; its "pwd" shows the login folder in an FTP-like reply.
    m_client.Quote(m_client.Security.IsSftp() ? QStringLiteral("pwd") : QStringLiteral("STAT"));
    // Always empty: the server's reply reaches the operator only through the display.
    return {};
}

QString TFtpTestClient::TestFolder()
{
    // Nothing is connected here: the folder is tried only on a session left open by a login.
    if (!m_client.Connected())
        return QStringLiteral("Login before changing folders.");
    if (m_client.ChangeDir())
        return {};
    return QStringLiteral("Unable to change folders.\r\nResponse: ") + m_client.LastResponse();
}

void TFtpTestClient::LogOut()
{
    if (m_client.Connected())
        m_client.Quit();
}
