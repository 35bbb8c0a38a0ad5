/*
 * Builds the FTP settings dialog and connects its form, test buttons and status memo to FtpDlg and
 * TFtpTestClient. In config mode the form, the test buttons and OK/Cancel are shown, and OK is
 * accepted only once ValidateSettings passes. Otherwise only the memo is shown. Each test reads
 * the current entries, applies them to the test client and runs its step on a worker thread inside
 * a nested event loop; the client's lines come back to the GUI thread through ShowLine. m_lines
 * holds what the memo shows and is what the status file saves. The window's position is stored per
 * monitor in an ini section.
 */
#include "nv_icsFTP_Dlg.h"

#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <thread>

namespace {

// The ini section that RestorePlacement and SavePlacement share.
const QString kPlaceSection = QStringLiteral("FTP_Dialog");

// The object name lets a widget be found with findChild; the row is added to the form, which takes
// ownership of it.
QLineEdit* Entry(QFormLayout* form, const QString& caption, const char* name, const QString& hint = {})
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(hint);
    form->addRow(caption, e);
    return e;
}

QPushButton* Button(QHBoxLayout* row, const QString& caption, const char* name, const QString& hint)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // QDialog push buttons otherwise default to autoDefault, and Enter would then start a test
    // instead of OK.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

} // namespace

// With AutoConnection, a call made from the worker thread is queued and ShowLine runs on the
// dialog's thread; a call made on the GUI thread runs at once.
TfrmFtpDlg_ics::TfrmFtpDlg_ics(bool configMode, IOperatorUI& operatorUI, QWidget* parent)
    : QDialog(parent)
    , m_configMode(configMode)
    , m_operator(operatorUI)
    , m_client(std::make_unique<TFtpTestClient>([this](const QString& line) {
        // The test client reports from the thread its step runs on.
        QMetaObject::invokeMethod(
            this, [this, line] { ShowLine(line); }, Qt::AutoConnection);
    }))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("frmFtpDlg_ics"));
    setWindowTitle(configMode ? QStringLiteral("Configure FTP Client") : QStringLiteral("FTP Information"));
    auto* layout = new QVBoxLayout(this);

    m_configPanel = new QWidget(this);
    auto* form = new QFormLayout(m_configPanel);
    form->setContentsMargins(0, 0, 0, 0);
    m_form = form;
    // The items are listed in the order of TFtpSecurity::TProtocol, so currentIndex() is used
    // directly as the stored protocol number.
    m_protocol = new QComboBox;
    m_protocol->setObjectName(QStringLiteral("CmbProtocol"));
    m_protocol->addItems(
        {QStringLiteral("FTP"), QStringLiteral("FTPS (explicit TLS)"), QStringLiteral("SFTP (SSH)")});
    m_protocol->setToolTip(
        QStringLiteral("FTP sends the password in clear; FTPS and SFTP encrypt the whole session"));
    form->addRow(QStringLiteral("Protocol"), m_protocol);
    m_server = Entry(form, QStringLiteral("Server URL"), "EditServerURL",
                     QStringLiteral("The target server address"));
    m_folder = Entry(form, QStringLiteral("Folder (if not root)"), "EditServerFolder");
    m_port = Entry(form, QStringLiteral("FTP Port  (Def 21)"), "EditPort");
    m_port->setText(QStringLiteral("21"));
    m_passive = new QCheckBox(QStringLiteral("Passive Mode Transfers"));
    m_passive->setObjectName(QStringLiteral("ChkBoxPassiveMode"));
    form->addRow(QString(), m_passive);
    m_user = Entry(form, QStringLiteral("User Name"), "EditUserName");
    m_user->setText(QStringLiteral("anonymous"));
    m_pwd1 = Entry(form, QStringLiteral("Password"), "EditPwd1");
    m_pwd2 = Entry(form, QStringLiteral("Password (Confirm)"), "EditPwd2");
    m_pwd1->setEchoMode(QLineEdit::Password);
    m_pwd2->setEchoMode(QLineEdit::Password);
    m_verifyCert = new QCheckBox(QStringLiteral("Verify server certificate"));
    m_verifyCert->setObjectName(QStringLiteral("ChkVerifyCertificate"));
    m_verifyCert->setChecked(true);
    m_verifyCert->setToolTip(QStringLiteral("Turn off only for a self-signed server you trust"));
    form->addRow(QString(), m_verifyCert);
    m_caFile =
        Entry(form, QStringLiteral("CA file (optional)"), "EditCAFile",
              QStringLiteral("A PEM file with the CA or self-signed certificate to trust; relative names are "
                             "in the home folder"));
    m_keyFile =
        Entry(form, QStringLiteral("SSH key file"), "EditKeyFile",
              QStringLiteral("A private key for key login (ed25519 recommended); empty logs in with the "
                             "password"));
    m_passphrase = Entry(form, QStringLiteral("Key passphrase"), "EditKeyPassphrase");
    m_passphrase->setEchoMode(QLineEdit::Password);
    m_verifyHost = new QCheckBox(QStringLiteral("Verify host key"));
    m_verifyHost->setObjectName(QStringLiteral("ChkVerifyHostKey"));
    m_verifyHost->setChecked(true);
    form->addRow(QString(), m_verifyHost);
    m_knownHosts = Entry(form, QStringLiteral("Known hosts file"), "EditKnownHosts",
                         QStringLiteral("An OpenSSH known_hosts file; empty is ~/.ssh/known_hosts"));
    m_fingerprint =
        Entry(form, QStringLiteral("Host key fingerprint"), "EditHostKeyFingerprint",
              QStringLiteral("SHA256:... as ssh-keygen -l shows it; checked instead of the known hosts "
                             "file"));
    // Connected before the initial ProtocolChanged call at the end, so rows and port follow every
    // later change of protocol.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, &TfrmFtpDlg_ics::ProtocolChanged);
    layout->addWidget(m_configPanel);

    m_buttonPanel = new QWidget(this);
    auto* tests = new QHBoxLayout(m_buttonPanel);
    tests->setContentsMargins(0, 0, 0, 0);
    connect(Button(tests, QStringLiteral("Test Login"), "btnTestLogin", QStringLiteral("Test FTP Login")),
            &QPushButton::clicked, this, &TfrmFtpDlg_ics::TestLogin);
    m_status = Button(tests, QStringLiteral("Status"), "btnStatus",
                      QStringLiteral("Retrieve status info from FTP site"));
    m_testFolder =
        Button(tests, QStringLiteral("Test Folder"), "btnTestFolder", QStringLiteral("Test folder change"));
    m_logOut = Button(tests, QStringLiteral("Log Out"), "btnLogOut", QStringLiteral("Log out of FTP site"));
    connect(m_status, &QPushButton::clicked, this, &TfrmFtpDlg_ics::Status);
    connect(m_testFolder, &QPushButton::clicked, this, &TfrmFtpDlg_ics::TestFolder);
    connect(m_logOut, &QPushButton::clicked, this, &TfrmFtpDlg_ics::LogOut);
    layout->addWidget(m_buttonPanel);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoStatus"));
    m_memo->setReadOnly(true);
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_memo, &QWidget::customContextMenuRequested, this, &TfrmFtpDlg_ics::ShowMemoMenu);
    layout->addWidget(m_memo, 1);

    if (configMode) {
        auto* box = new QDialogButtonBox(this);
        auto* ok = box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("btnOK"));
        box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("btnCancel"));
        connect(box, &QDialogButtonBox::accepted, this, &TfrmFtpDlg_ics::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(box);
        resize(480, 640);
    } else {
        m_configPanel->hide();
        m_buttonPanel->hide();
        resize(520, 270);
    }
    // Shows only the rows that belong to the starting protocol; UpdateButtons then disables the
    // session buttons, since nothing is connected yet.
    ProtocolChanged();
    UpdateButtons();
}

void TfrmFtpDlg_ics::ProtocolChanged()
{
    const int protocol = m_protocol->currentIndex();
    const bool ftps = protocol == TFtpSecurity::protoFtps;
    const bool sftp = protocol == TFtpSecurity::protoSftp;
    TFtpSecurity was;
    was.Protocol = m_shownProtocol;
    TFtpSecurity now;
    now.Protocol = protocol;
    const QString port = m_port->text().trimmed();
    // The port moves only when it is blank or still the previous protocol's default. Going from
    // FTP to SFTP turns "21" into "22", while a custom "2121" is kept.
    if (port.isEmpty() || port == QString::number(was.DefaultPort()))
        m_port->setText(QString::number(now.DefaultPort()));
    m_shownProtocol = protocol;
    // SFTP has no active or passive mode, so the row is hidden.
    m_form->setRowVisible(m_passive, !sftp);
    // Over TLS an active data connection stays empty with this libcurl: FTPS is always passive.
    if (ftps)
        m_passive->setChecked(true);
    m_passive->setEnabled(!ftps);
    // Rows are hidden rather than cleared, so switching protocols and back keeps what was typed.
    for (QWidget* w : {static_cast<QWidget*>(m_verifyCert), static_cast<QWidget*>(m_caFile)})
        m_form->setRowVisible(w, ftps);
    for (QWidget* w : {static_cast<QWidget*>(m_keyFile), static_cast<QWidget*>(m_passphrase),
                       static_cast<QWidget*>(m_verifyHost), static_cast<QWidget*>(m_knownHosts),
                       static_cast<QWidget*>(m_fingerprint)})
        m_form->setRowVisible(w, sftp);
}

TfrmFtpDlg_ics::~TfrmFtpDlg_ics()
{
    // The test client says goodbye to the server before the window goes.
    m_client->LogOut();
}

// Empty server, folder and user values leave the current text in place, so the constructor's
// "anonymous" user stays.
void TfrmFtpDlg_ics::SetEntries(const FtpDlg::TEntries& e)
{
    if (!e.ServerURL.isEmpty())
        m_server->setText(e.ServerURL);
    if (!e.ServerFolder.isEmpty())
        m_folder->setText(e.ServerFolder);
    m_port->setText(e.Port.isEmpty() ? QStringLiteral("21") : e.Port);
    m_passive->setChecked(e.PassiveMode);
    if (!e.UserName.isEmpty())
        m_user->setText(e.UserName);
    m_pwd1->setText(e.Pwd1);
    m_pwd2->setText(e.Pwd2);
    const TFtpSecurity& s = e.Security;
    m_verifyCert->setChecked(s.VerifyCertificate);
    m_caFile->setText(s.CAFile);
    m_keyFile->setText(s.KeyFile);
    m_passphrase->setText(s.KeyPassphrase);
    m_verifyHost->setChecked(s.VerifyHostKey);
    m_knownHosts->setText(s.KnownHostsFile);
    m_fingerprint->setText(s.HostKeyFingerprint);
    // The stored port stays as it is: only a change of protocol by the operator moves it.
    m_shownProtocol = FtpProtocolFromInt(s.Protocol);
    // Blocks the currentIndexChanged signal, so ProtocolChanged runs once, explicitly, with the
    // old and new protocols equal. It then moves the port only if the port is blank, which the
    // line above prevents.
    const QSignalBlocker quiet(m_protocol);
    m_protocol->setCurrentIndex(m_shownProtocol);
    ProtocolChanged();
}

// File names and the fingerprint are trimmed, while passwords and the passphrase are kept exactly
// as typed.
FtpDlg::TEntries TfrmFtpDlg_ics::Entries() const
{
    FtpDlg::TEntries e;
    e.ServerURL = m_server->text();
    e.ServerFolder = m_folder->text();
    e.Port = m_port->text();
    e.PassiveMode = m_passive->isChecked();
    e.UserName = m_user->text();
    e.Pwd1 = m_pwd1->text();
    e.Pwd2 = m_pwd2->text();
    TFtpSecurity& s = e.Security;
    s.Protocol = m_protocol->currentIndex();
    s.VerifyCertificate = m_verifyCert->isChecked();
    s.CAFile = m_caFile->text().trimmed();
    s.KeyFile = m_keyFile->text().trimmed();
    s.KeyPassphrase = m_passphrase->text();
    s.VerifyHostKey = m_verifyHost->isChecked();
    s.KnownHostsFile = m_knownHosts->text().trimmed();
    s.HostKeyFingerprint = m_fingerprint->text().trimmed();
    return e;
}

bool TfrmFtpDlg_ics::ValidateSettings()
{
    FtpDlg::TField focus = FtpDlg::TField::None;
    const QString warning = FtpDlg::ValidateSettings(Entries(), &focus);
    if (warning.isEmpty())
        return true;
    m_operator.Warning(warning);
    // A non-empty warning always comes with a field set, and Pwd1 is the fallback target.
    QLineEdit* target = focus == FtpDlg::TField::ServerURL            ? m_server
                        : focus == FtpDlg::TField::UserName           ? m_user
                        : focus == FtpDlg::TField::HostKeyFingerprint ? m_fingerprint
                                                                      : m_pwd1;
    target->setFocus();
    return false;
}

void TfrmFtpDlg_ics::reject()
{
    // While a test runs, Esc and the close button are ignored, so the window and the client the
    // worker uses stay alive.
    if (!m_busy)
        QDialog::reject();
}

void TfrmFtpDlg_ics::accept()
{
    // Outside config mode the entries are not checked, because the form is hidden.
    if (m_busy || (m_configMode && !ValidateSettings()))
        return;
    QDialog::accept();
}

void TfrmFtpDlg_ics::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The connection may have changed since the window was last shown, so the buttons are enabled
    // to match.
    UpdateButtons();
}

void TfrmFtpDlg_ics::UpdateButtons()
{
    const bool connected = m_client->Connected();
    m_status->setEnabled(connected);
    m_testFolder->setEnabled(connected);
    m_logOut->setEnabled(connected);
}

QString TfrmFtpDlg_ics::RunTest(const std::function<QString()>& step)
{
    // A server may take the whole time-out to answer. The step runs on a thread of its own so
    // the station's host link, timers and posts go on meanwhile; the dialog takes no input and
    // cannot be closed until it is done.
    m_busy = true;
    // Disabling the panels keeps the operator from starting a second step while this nested loop
    // still runs.
    m_configPanel->setEnabled(false);
    m_buttonPanel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString result;
    QEventLoop loop;
    // The worker writes result before posting quit, and join below waits for it to finish, so
    // result is read only after the thread has ended.
    std::thread worker([&] {
        result = step();
        // The quit is queued into the loop's thread; calling it directly from the worker would
        // touch the loop from the wrong thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
    m_configPanel->setEnabled(true);
    m_buttonPanel->setEnabled(true);
    m_busy = false;
    return result;
}

void TfrmFtpDlg_ics::TestLogin()
{
    // A failed check has already warned the operator and moved the focus, so no connection is
    // tried.
    if (ValidateSettings()) {
        m_client->ApplyToClient(Entries());
        const QString warning = RunTest([this] { return m_client->TestLogin(); });
        if (!warning.isEmpty())
            m_operator.Warning(warning);
    }
    // The buttons are refreshed even after a failed check, since a login may also have closed an
    // old session.
    UpdateButtons();
}

void TfrmFtpDlg_ics::Status()
{
    // The entries are applied again because Status may have to log in anew when no session is
    // open.
    m_client->ApplyToClient(Entries());
    // The result is ignored: the server's answer arrives only as lines in the memo.
    RunTest([this] { return m_client->Status(); });
    UpdateButtons();
}

void TfrmFtpDlg_ics::TestFolder()
{
    m_client->ApplyToClient(Entries());
    const QString warning = RunTest([this] { return m_client->TestFolder(); });
    if (!warning.isEmpty())
        m_operator.Warning(warning);
    UpdateButtons();
}

void TfrmFtpDlg_ics::LogOut()
{
    RunTest([this] {
        m_client->LogOut();
        return QString();
    });
    UpdateButtons();
}

// Lines from the client are kept without a timestamp. m_lines stops at the cap, while the memo
// itself keeps every line.
void TfrmFtpDlg_ics::ShowLine(const QString& line)
{
    m_memo->appendPlainText(line);
    m_lines.append(line);
    while (m_lines.size() > FtpDlg::kMaxStatusLines)
        m_lines.removeFirst();
}

void TfrmFtpDlg_ics::AddStatusLine(const QString& text)
{
    FtpDlg::AddStatusLine(m_lines, text, m_clock());
    // The memo is rebuilt from m_lines once it holds 300 blocks or is empty, which trims it back
    // to the capped list; otherwise only the new line is appended.
    if (m_memo->document()->blockCount() >= FtpDlg::kMaxStatusLines || m_memo->toPlainText().isEmpty())
        m_memo->setPlainText(m_lines.join(u'\n'));
    else
        m_memo->appendPlainText(m_lines.constLast());
    // Scrolls to the bottom so the newest line stays in view.
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}

bool TfrmFtpDlg_ics::SaveContentsToFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The text is saved in Windows-1252 with CR LF line ends. A write error, shown by -1, counts
    // as failure, just as a file that cannot be opened does.
    return file.write(nv::ToWin1252(FtpDlg::StatusFileText(Entries(), m_lines))) >= 0;
}

void TfrmFtpDlg_ics::ShowMemoMenu(const QPoint& at)
{
    // The menu and the save dialog belong to the window and wait for the operator without a
    // loop of their own: the program may close and free the window while they are open.
    auto* menu = new QMenu(this);
    // popup() returns at once, and the menu frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool hasLines = !m_memo->toPlainText().isEmpty();
    menu->addAction(QStringLiteral("Select All"), m_memo, &QPlainTextEdit::selectAll)->setEnabled(hasLines);
    // Copy is enabled only when something is selected; Select All is enabled whenever the memo has
    // text.
    menu->addAction(QStringLiteral("Copy Contents to Clipboard"), m_memo, &QPlainTextEdit::copy)
        ->setEnabled(m_memo->textCursor().hasSelection());
    menu->addAction(QStringLiteral("Save Contents to File"), this, &TfrmFtpDlg_ics::AskSaveContents)
        ->setEnabled(hasLines);
    menu->popup(m_memo->mapToGlobal(at));
}

void TfrmFtpDlg_ics::AskSaveContents()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Save Contents to File"), nv::ProgramFolder(),
                                   QStringLiteral("Text File (*.TXT);;All Files (*.*)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // open() shows the dialog without waiting, and WA_DeleteOnClose frees it afterwards; the
    // lambda is bound to this, so it is dropped with the window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](QString name) {
        if (name.isEmpty())
            return;
        // A name without an extension gets ".TXT", so "log" becomes "log.TXT" while "log.txt" is
        // kept.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".TXT");
        if (!SaveContentsToFile(name))
            m_operator.Warning(QStringLiteral("Unable to save file ") + name);
    });
    dialog->open();
}

void TfrmFtpDlg_ics::RestorePlacement(const QString& iniFile)
{
    const TnvIniFile ini(iniFile);
    const int monitor = nv::MonitorFromIni(iniFile, kPlaceSection, QStringLiteral("MonitorNum"));
    const QRect screen = nv::MonitorRect(monitor);
    // With no stored value, the window is centered on the stored monitor.
    int left = ini.ReadInteger(kPlaceSection, QStringLiteral("Left"), (screen.width() - width()) / 2);
    const int top = ini.ReadInteger(kPlaceSection, QStringLiteral("Top"), (screen.height() - height()) / 2);
    // Only the right edge is pulled back onto the monitor. With a 1920-wide screen, a width of 520
    // and a stored left of 1600, the window is placed at 1400; top is used as stored.
    if (left + width() > screen.width())
        left = std::max(0, screen.width() - width());
    move(screen.x() + left, screen.y() + top);
}

void TfrmFtpDlg_ics::SavePlacement(const QString& iniFile) const
{
    const TnvIniFile ini(iniFile);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // indexOf gives -1 when the screen is not listed, and that becomes monitor 0.
    const int monitor = screen() ? static_cast<int>(screens.indexOf(screen())) : 0;
    const QRect area = nv::MonitorRect(std::max(0, monitor));
    ini.WriteInteger(kPlaceSection, QStringLiteral("MonitorNum"), std::max(0, monitor));
    // Positions are stored relative to the monitor's rectangle, so RestorePlacement can add them
    // back to that monitor's origin.
    ini.WriteInteger(kPlaceSection, QStringLiteral("Left"), x() - area.x());
    ini.WriteInteger(kPlaceSection, QStringLiteral("Top"), y() - area.y());
}
