#pragma once

#include "nvFtpClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What the FTP settings dialog does besides showing itself: the check of its entries, the test
// client with its four commands, the status lines and the status file.
namespace FtpDlg {

struct TEntries
{
    QString ServerURL;
    QString ServerFolder;
    QString Port = QStringLiteral("21");
    bool PassiveMode = false;
    QString UserName = QStringLiteral("anonymous");
    QString Pwd1;
    QString Pwd2;
    TFtpSecurity Security;
};

enum class TField
{
    None,
    ServerURL,
    UserName,
    Pwd1,
    HostKeyFingerprint
};

// The first complaint about the entries and the entry that gets the focus; empty when none. An
// SFTP target that logs in with a key file needs no password.
QString ValidateSettings(const TEntries& entries, TField* focus = nullptr);

// The lines the memo holds after one more: the date-time, a blank and the text, and at most
// 300 lines, the oldest going first.
inline constexpr int kMaxStatusLines = 300;
void AddStatusLine(QStringList& lines, const QString& text, const QDateTime& now);

// The text "Save Contents to File" writes: the configuration without the password or the key
// passphrase, then the memo's lines. Lines end with CR LF.
QString StatusFileText(const TEntries& entries, const QStringList& lines);

} // namespace FtpDlg

// The settings dialog's own FTP client, for trying a target out before it is stored. Every
// line it shows (commands, replies, errors) goes to the display, the password obscured.
class TFtpTestClient
{
public:
    using TDisplay = std::function<void(const QString& line)>;

    explicit TFtpTestClient(TDisplay display);
    ~TFtpTestClient();

    bool Connected() const { return m_client.Connected(); }
    void ApplyToClient(const FtpDlg::TEntries& entries);
    // The warning to show, or empty.
    QString TestLogin();
    QString Status();
    QString TestFolder();
    void LogOut();
    QString LastResponse() const { return m_client.LastResponse(); }
    // Shortens the wait for a silent server (tests).
    void SetTimeoutSec(int seconds) { m_client.TimeoutSec = seconds; }

private:
    TnvFtpClient m_client;
    TDisplay m_display;
};
