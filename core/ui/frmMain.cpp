/*
 * The Zentor main window builds its widgets in the constructor: now-playing fields, the last
 * posted and last RDS texts, a host region with terminal and error text, and a status bar with a
 * clock. As the IMainView, it lets the controller push text through the Show methods, and
 * controller signals feed the host label, LED, terminal and FTP status lines. Menu commands call
 * the controller and then UpdateMenus, which recomputes every enabled and checked state from the
 * host link, m_tcpMode and the tool window pointers each time a menu opens. ShowHostMode switches
 * between serial and TCP/IP layouts, and closeEvent runs an ordered shutdown that can refuse to
 * close.
 */
#include "frmMain.h"

#include "ComStatusLights.h"
#include "IPWind.h"
#include "LogFacade.h"
#include "LogView.h"
#include "Main.h"
#include "PasswordForm.h"
#include "PrefForm.h"
#include "XfrDlg.h"
#include "dmClient.h"
#include "dmDB.h"
#include "dmFTP_Thread.h"
#include "dmRDS.h"
#include "frmMusicDb.h"
#include "ipStsDlg.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"
#include "nv_icsFTP_Dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The ini section for the placement and skin keys; SelectSkin writes SkinIdx under the literal
// "MainUI", so both must change together.
const QString kMainUI = QStringLiteral("MainUI");

// The full path of a fixed-name log file in the program folder.
QString Home(const char* name)
{
    return nv::JoinPath(nv::ProgramFolder(), QString::fromLatin1(name));
}

} // namespace

TfrmMain::TfrmMain(TMainController& controller, IOperatorUI& operatorUI, QWidget* parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Zentor - Now-playing publisher for XStudio / DCS / Maestro"));
    // RestoreMainPlacement also caps the saved width at 750, so the two limits must stay equal.
    setMaximumWidth(750);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(BuildStatusPanel());

    auto* texts = new QHBoxLayout;
    // Builds a captioned, read-only text box, adds it to the row and returns the editor so the
    // caller keeps the pointer; the 80 px cap keeps both boxes short.
    const auto textBox = [&](const QString& caption, const char* name) {
        auto* box = new QGroupBox(caption, central);
        auto* l = new QVBoxLayout(box);
        auto* edit = new QPlainTextEdit(box);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setMaximumHeight(80);
        l->addWidget(edit);
        texts->addWidget(box);
        return edit;
    };
    m_lastPost = textBox(tr(" Last Posted Text Message "), "memLastPost");
    m_lastRds = textBox(tr(" Last Sent RDS Message "), "memLastRds");
    layout->addLayout(texts);
    // Stretch factor 1 gives all extra height to the host region.
    layout->addWidget(BuildHostRegion(), 1);
    setCentralWidget(central);

    m_statusText = new QLabel(this);
    m_clock = new QLabel(this);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(m_clock);
    // The clock label stays empty until the first tick, one second after construction; the timer
    // is parented to the window and goes with it.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this,
            [this] { m_clock->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)); });
    tick->start(1000);

    m_lights = new TComStatusLights(this);
    connect(m_lights, &TComStatusLights::Changed, this, &TfrmMain::ShowLights);
    // Returning false means the operator backed out, and EditPreferences then stops without a
    // warning.
    AskPreferencesPassword = [this](QString* password) {
        return TfrmPassword::AskPassword(this, QString(), password);
    };
    RunPreferences = [](TfrmPrefForm& form) {
        form.exec();
    };
    // BuildMenus must come first: BuildToolBar reuses m_actPreferences, and BuildOptionsMenu,
    // called from BuildMenus, reads m_skinIdx.
    BuildMenus();
    BuildToolBar();
    // No style sheet is applied yet; ApplySkin sets it and the grip again when
    // RestoreMainPlacement calls SetSkinned.
    statusBar()->setSizeGripEnabled(!m_skinned);
    // Lines arriving while no FTP status window exists are dropped; the QPointer turns null once
    // that window is deleted.
    connect(&m_controller, &TMainController::FtpStatusLine, this, [this](const QString& line) {
        if (m_ftpStatus)
            m_ftpStatus->AddStatusLine(line);
    });

    connect(&m_controller, &TMainController::HostLabelChanged, this, [this](const QString& t) { m_hostLabel->setText(t); });
    // A 12x12 label with a 6 px radius is drawn as a round LED: lime while connected, red
    // otherwise.
    connect(&m_controller, &TMainController::HostConnectionChanged, this, [this](bool connected, const QString& address) {
        m_led->setStyleSheet(connected ? QStringLiteral("background: lime; border-radius: 6px;")
                                       : QStringLiteral("background: red; border-radius: 6px;"));
        m_connection->setText(address);
    });
    connect(&m_controller, &TMainController::TerminalLineAdded, this, [this](const QString& line) {
        m_terminal->appendPlainText(line);
    });
    resize(720, 640);
}

TfrmMain::~TfrmMain() = default;

QWidget* TfrmMain::BuildStatusPanel()
{
    auto* box = new QGroupBox(tr(" Billboard Post Status "));
    auto* grid = new QGridLayout(box);
    // The three arrays run in parallel by i and must keep the same order and length as the loop's
    // five fields.
    const char* captions[] = {"Cart Number", "Category", "Title", "Artist", "Last Post Time"};
    const char* names[] = {"lblCart", "lblCategory", "lblTitle", "lblArtist", "lblLastPostTime"};
    QLabel** fields[] = {&m_cart, &m_category, &m_title, &m_artist, &m_lastPostTime};
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(tr(captions[i]), box);
        caption->setAlignment(Qt::AlignCenter);
        auto* value = new QLabel(box);
        value->setObjectName(QString::fromLatin1(names[i]));
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(QStringLiteral("background: #1f2d3d; color: white; font-weight: bold; padding: 3px;"));
        // Widths by column: Title and Artist (2, 3) get 180, Last Post Time (4) gets 150, Cart and
        // Category (0, 1) get 70.
        value->setMinimumWidth(i >= 2 && i <= 3 ? 180 : i == 4 ? 150 : 70);
        grid->addWidget(caption, 0, i);
        // Captions go on row 0 and values on row 1, so each value sits under its caption.
        grid->addWidget(value, 1, i);
        *fields[i] = value;
    }
    return box;
}

QWidget* TfrmMain::BuildHostRegion()
{
    auto* box = new QGroupBox(tr(" Host Data Monitoring Infomation "));
    auto* layout = new QGridLayout(box);
    m_hostLabel = new QLabel(box);
    m_hostLabel->setObjectName(QStringLiteral("lblHost"));
    m_led = new QLabel(box);
    m_led->setFixedSize(12, 12);
    m_led->setStyleSheet(QStringLiteral("background: red; border-radius: 6px;"));
    m_connection = new QLabel(box);
    m_connection->setObjectName(QStringLiteral("lblConnection"));
    m_lightsPanel = BuildStatusLights(box);
    layout->addWidget(m_hostLabel, 0, 0, 1, 3);
    layout->addWidget(m_led, 1, 0);
    layout->addWidget(m_connection, 1, 1);
    layout->addWidget(m_lightsPanel, 1, 2);
    m_terminal = new QPlainTextEdit(box);
    m_terminal->setObjectName(QStringLiteral("memTerminal"));
    m_terminal->setReadOnly(true);
    // Only the last 25 lines are kept; older ones drop off the top.
    m_terminal->setMaximumBlockCount(25);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_terminal->setFont(fixed);
    const QFontMetrics metrics(fixed);
    // Wide enough for 56 'W' characters of the fixed font plus 24 px of margin, and tall enough
    // for six lines.
    m_terminal->setMinimumWidth(metrics.horizontalAdvance(QString(56, u'W')) + 24);
    m_terminal->setMinimumHeight(metrics.lineSpacing() * 6);
    layout->addWidget(m_terminal, 2, 0, 1, 2);
    auto* errorBox = new QWidget(box);
    auto* errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(new QLabel(tr("  Last Error:"), errorBox));
    m_lastError = new QPlainTextEdit(errorBox);
    m_lastError->setObjectName(QStringLiteral("memLastError"));
    m_lastError->setReadOnly(true);
    errorLayout->addWidget(m_lastError);
    // The terminal spans columns 0-1 of row 2, and the error box takes column 2 beside it.
    layout->addWidget(errorBox, 2, 2);
    return box;
}

void TfrmMain::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // Each connection command calls UpdateMenus right away, so the four items match the new port
    // or socket state before the menu is opened again.
    m_openCom = file->addAction(tr("&Open Com Port"), this, [this] {
        m_controller.OpenComPort();
        UpdateMenus();
    });
    m_closeCom = file->addAction(tr("&Close Com Port"), this, [this] {
        m_controller.CloseComPort();
        UpdateMenus();
    });
    m_connectTcp = file->addAction(tr("Connect to TCPIP Server"), this, [this] {
        m_controller.ConnectToTcpServer();
        UpdateMenus();
    });
    m_disconnectTcp = file->addAction(tr("Disconnect from TCPIP Server"), this, [this] {
        m_controller.DisconnectFromTcpServer();
        UpdateMenus();
    });
    file->addSeparator();
    // Exit goes through close(), so closeEvent's checks apply to it as well.
    file->addAction(tr("E&xit"), this, &QWidget::close);
    // Enabled states are recomputed every time the menu opens, not kept current in between.
    connect(file, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_actPreferences = edit->addAction(tr("&Preferences"), this, &TfrmMain::EditPreferences);
    m_actPreferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    edit->addAction(tr("Music Database Maintenance"), this, &TfrmMain::MusicDatabaseMaintenance)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    BuildOptionsMenu();

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&Contents"), this, &TfrmMain::HelpContents);
    m_actFtpStatus = help->addAction(tr("Display FTP Status Messages"));
    m_actFtpStatus->setCheckable(true);
    connect(m_actFtpStatus, &QAction::triggered, this, &TfrmMain::DisplayFtpStatusMessages);
    help->addAction(tr("&Display DCS/Maestro Host Info"), this, [this] { m_controller.DisplayHostInfo(); });
    m_actIpStatus = help->addAction(tr("Display IP Status Messages"), this, &TfrmMain::DisplayIpStatusMessages);
    m_actIpStatus->setCheckable(true);
    connect(help, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
    QMenu* logs = help->addMenu(tr("Application Logs"));
    // The file name is read at click time, so the item always follows the current posting log.
    logs->addAction(tr("Posting Log"), this, [this] { ViewLogFile(CurrentAsRunFileName()); });
    logs->addAction(tr("Application Log"), this, [this] { ViewLogFile(Home("ZentorAppInfo.txt")); });
    logs->addAction(tr("Database Log"), this, [this] { ViewLogFile(Home("nvServerEvents.log")); });
    // The RDS worker is null while the RDS module is not running, so it is checked on each click.
    m_rdsLog = logs->addAction(tr("RDS Log"), this, [this] {
        if (!m_controller.RdsWorker())
            m_operator.Warning(QStringLiteral("RDS module is not running."));
        else
            ViewLogFile(m_controller.RdsWorker()->LogFileName);
    });
    m_ftpLog = logs->addAction(tr("FTP Log"), this, [this] { ViewLogFile(Home("FTP_Log.txt")); });
    logs->addAction(tr("Client Text Event Log"), this, [this] { ViewLogFile(Home("ZentorTxtEvt.Log")); });
    logs->addAction(tr("Client File Transfer Event Log"), this, [this] { ViewLogFile(Home("ZentorXfrEvt.Log")); });
    connect(logs, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
    QMenu* trouble = help->addMenu(tr("TroubleShooting"));
    trouble->addAction(tr("Clear Pending Post Items Queue"), this, [this] { m_controller.ClearPendingPostItemsQueue(); });
    trouble->addAction(tr("Restart FTP Component Only"), this, [this] { m_controller.RestartFtpComponentOnly(); });
    trouble->addAction(tr("Restart Entire Billboard Posting Component"), this,
                       [this] { m_controller.RestartEntireBillboardPostingComponent(); });
    help->addAction(tr("Check Database Tables"), this, [this] { m_controller.CheckDatabaseTables(true); });
    help->addSeparator();
    help->addAction(tr("&About"), this, &TfrmMain::ShowAbout);
}

void TfrmMain::UpdateMenus()
{
    // A null host link disables all four connection items.
    TdmIp* ip = m_controller.HostLink();
    const bool portOpen = ip && ip->ApdComPortClient().IsOpen();
    const bool connected = ip && ip->IpClientDCS().Connected();
    // Example: serial mode with the port closed enables only Open Com Port; in TCP/IP mode while
    // disconnected, only Connect is enabled.
    m_openCom->setEnabled(ip && !m_tcpMode && !portOpen);
    m_closeCom->setEnabled(ip && !m_tcpMode && portOpen);
    m_connectTcp->setEnabled(ip && m_tcpMode && !connected);
    m_disconnectTcp->setEnabled(ip && m_tcpMode && connected);
    m_ftpLog->setEnabled(m_controller.FtpWorker() != nullptr);
    // The IP status item needs TCP/IP mode and an existing status window; its check mark follows
    // that window's visibility.
    m_actIpStatus->setEnabled(m_tcpMode && m_ipStatus);
    m_actIpStatus->setChecked(m_ipStatus && m_ipStatus->isVisible());
    m_skinMenu->setEnabled(m_skinned);
    // The FTP status item is usable only while FTP text posting is on in the settings.
    m_actFtpStatus->setEnabled(m_controller.PostingSettings().PostTxtFTP);
    m_actFtpStatus->setChecked(m_ftpStatus && m_ftpStatus->isVisible());
}

void TfrmMain::ViewLogFile(const QString& fileName)
{
    // Hands the file to ShowLogFile with this window as the parent.
    ShowLogFile(m_operator, fileName, this);
}

void TfrmMain::SetSplash(std::unique_ptr<QSplashScreen> splash)
{
    // Replaces any splash held before, which is destroyed by the assignment.
    m_splash = std::move(splash);
}

void TfrmMain::ShowLastError(const QString& text)
{
    QString shown = text;
    // CRLF pairs become "\n" before display; ShowLastPost and ShowLastRds do the same.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastError->setPlainText(shown);
}

void TfrmMain::ShowNowPlaying(const QString& cart, const QString& category, const QString& title, const QString& artist)
{
    m_cart->setText(cart);
    m_category->setText(category);
    m_title->setText(title);
    m_artist->setText(artist);
}

void TfrmMain::ShowLastPost(const QDateTime& when, const QString& text)
{
    // Uses the locale's short date-time format, the same as the status bar clock.
    m_lastPostTime->setText(QLocale().toString(when, QLocale::ShortFormat));
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastPost->setPlainText(shown);
}

void TfrmMain::ShowLastRds(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastRds->setPlainText(shown);
}

void TfrmMain::ShowStatusText(const QString& text)
{
    m_statusText->setText(text);
}

void TfrmMain::ShowHostMode(bool tcp)
{
    // Set first, because the UpdateMenus at the end reads m_tcpMode.
    m_tcpMode = tcp;
    m_led->setVisible(tcp);
    m_connection->setVisible(tcp);
    m_lightsPanel->setVisible(!tcp);
    m_actChat->setVisible(tcp);
    m_actRemoteFiles->setVisible(tcp);
    // In serial mode the lights follow the port whenever it is open, however it was opened
    // (menu, Serial.AutoOpen); they are all out while it is closed.
    m_lights->Attach(!tcp && m_controller.HostLink() ? &m_controller.HostLink()->ApdComPortClient() : nullptr);
    if (tcp)
        m_lights->Stop();
    else
        m_lights->Start();
    // TCP/IP mode makes any missing host windows and keeps those that exist; serial mode frees
    // them all.
    if (tcp)
        CreateHostWindows();
    else
        FreeHostWindows();
    UpdateMenus();
}

void TfrmMain::SetRdsLogVisible(bool visible)
{
    m_rdsLog->setVisible(visible);
}

void TfrmMain::RestoreMainPlacement(const QString& iniFile)
{
    const TnvIniFile ini(iniFile);
    // The skin first: its frames and padding change the window's least size.
    m_skinIdx = ini.ReadInteger(kMainUI, QStringLiteral("SkinIdx"), 2);
    SetSkinned(ini.ReadBool(kMainUI, QStringLiteral("Skinned"), true));
    const int monitor = nv::MonitorFromIni(iniFile, kMainUI, QStringLiteral("MonitorNum"));
    const QRect screen = nv::MonitorRect(monitor);
    const int savedWidth = ini.ReadInteger(kMainUI, QStringLiteral("Width"), this->width());
    const int savedHeight = ini.ReadInteger(kMainUI, QStringLiteral("Height"), this->height());
    // The saved width is capped at the same 750 as setMaximumWidth.
    resize(std::min(savedWidth, 750), savedHeight);
    // Left and Top are stored relative to the monitor; the default centres the window, e.g. a 1920
    // px screen and a 720 px window give 600.
    const int left = ini.ReadInteger(kMainUI, QStringLiteral("Left"), (screen.width() - this->width()) / 2);
    const int top = ini.ReadInteger(kMainUI, QStringLiteral("Top"), (screen.height() - this->height()) / 2);
    // Adds the monitor's origin back to the stored offsets.
    move(screen.x() + left, screen.y() + top);
    // Maximising comes after the normal size and place are set.
    if (ini.ReadString(kMainUI, QStringLiteral("WindowState"), QStringLiteral("wsNormal")) == QStringLiteral("wsMaximized"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::SaveMainPlacement(const QString& iniFile)
{
    const TnvIniFile ini(iniFile);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // indexOf gives -1 when the window's screen is not in the list; the write below stores 0 in
    // that case.
    const int monitor = screen() ? static_cast<int>(screens.indexOf(screen())) : 0;
    const QRect area = nv::MonitorRect(monitor);
    // The restore geometry is saved so a maximised window keeps its normal size; geometry() is
    // used when the normal geometry is not valid.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.WriteInteger(kMainUI, QStringLiteral("MonitorNum"), std::max(0, monitor));
    // Offsets from the monitor origin, the inverse of what RestoreMainPlacement adds back.
    ini.WriteInteger(kMainUI, QStringLiteral("Left"), normal.x() - area.x());
    ini.WriteInteger(kMainUI, QStringLiteral("Top"), normal.y() - area.y());
    ini.WriteInteger(kMainUI, QStringLiteral("Width"), normal.width());
    ini.WriteInteger(kMainUI, QStringLiteral("Height"), normal.height());
    ini.WriteString(kMainUI, QStringLiteral("WindowState"),
                    isMaximized() ? QStringLiteral("wsMaximized") : QStringLiteral("wsNormal"));
    // SkinIdx is not written here; SelectSkin stores it as soon as a skin is chosen.
    ini.WriteBool(kMainUI, QStringLiteral("Skinned"), m_skinned);
}

void TfrmMain::FreeSplash()
{
    // A second call, or a call with no splash, does nothing.
    if (!m_splash)
        return;
    m_splash->hide();
    m_splash.reset();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The controller hears of every show event, after the base class has handled it.
    m_controller.FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Once the controller is closing, the close goes through with no further checks.
    if (m_controller.Closing()) {
        event->accept();
        return;
    }
    if (m_controller.InStartupStep()) {
        // A start-up step is letting messages run: the close comes once the step has returned.
        event->ignore();
        // The callback runs close() again, which comes back through this handler, and reports
        // whether the controller reached its closing state.
        m_controller.RequestClose([this] {
            close();
            return m_controller.Closing();
        });
        return;
    }
    // A music job lets messages run while it holds the music window and the database.
    const QList<TfrmMusicDb*> musicWindows = findChildren<TfrmMusicDb*>(Qt::FindDirectChildrenOnly);
    // Any music window with a running job blocks the close; the warning names its dialog if one is
    // open, else the data module's busy text.
    for (TfrmMusicDb* music : musicWindows) {
        if (music->JobRunning()) {
            event->ignore();
            m_operator.Warning(music->DialogOpen()
                                   ? QStringLiteral("Please close the dialog of the music database window first.")
                                   : TdmData::BusyText());
            return;
        }
    }
    // A false answer from the controller cancels the close, and nothing has been freed yet.
    if (!m_controller.FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The controller closes first, then the music windows, host windows, FTP status window and
    // splash are freed in that order.
    m_controller.FormClose();
    // The music windows read the database, which goes before this window does.
    for (TfrmMusicDb* music : findChildren<TfrmMusicDb*>(Qt::FindDirectChildrenOnly)) {
        music->close();
        delete music;
    }
    FreeHostWindows();
    // Saves the FTP window's placement, then deletes it.
    DisplayFtpStatusMessages(false);
    FreeSplash();
    event->accept();
}

void TfrmMain::EditPreferences()
{
    const TZentorIni ini(m_controller.IniFileName());
    // The password is asked only when configuration security is on; cancelling returns quietly,
    // while a wrong password warns.
    if (ini.Bool("General", "SecEnb")) {
        QString typed;
        if (!AskPreferencesPassword(&typed))
            return;
        if (!CheckPreferencesPassword(ini, typed)) {
            m_operator.Warning(QStringLiteral("Invalid Password"));
            return;
        }
    }
    bool saved = false;
    // The wait cursor covers building the form; it is restored before the dialog runs, and in the
    // catch too, because the constructor may throw before that.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TfrmPrefForm form(m_controller.IniFileName(), m_controller.DataModule(), m_operator, this);
        nv::PlaceOverOwner(this, &form);
        QApplication::restoreOverrideCursor();
        RunPreferences(form);
        // Read before the form is destroyed at the end of the try block.
        saved = form.SavedMark();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        m_controller.WriteAppLog(QStringLiteral("Prefs"), QStringLiteral("Unable to show the preferences: ") +
                                                              QString::fromLocal8Bit(e.what()));
        return;
    }
    if (saved) {
        // Settings are applied only after a save, but UpdateMenus runs either way.
        m_controller.ApplyChangedSettings();
        // The open FTP status window shows the FTP section as it is now.
        if (m_ftpStatus && m_ftpStatus->isVisible())
            DisplayFtpStatusMessages(true);
    }
    UpdateMenus();
}

void TfrmMain::DisplayFtpStatusMessages(bool show)
{
    const QString iniFile = m_controller.IniFileName();
    // Hiding deletes the window outright after saving its placement, and the QPointer then reads
    // null.
    if (!show) {
        if (m_ftpStatus) {
            m_ftpStatus->SavePlacement(iniFile);
            delete m_ftpStatus.data();
        }
        if (m_actFtpStatus)
            m_actFtpStatus->setChecked(false);
        return;
    }
    // Made once and reused for later shows until it is closed.
    if (!m_ftpStatus) {
        m_ftpStatus = new TfrmFtpDlg_ics(false, m_operator, this);
        m_ftpStatus->setModal(false);
        m_ftpStatus->RestorePlacement(iniFile);
        // Its own close box closes it the way the menu item does.
        connect(m_ftpStatus, &QDialog::finished, this,
                [this] { QTimer::singleShot(0, this, [this] { DisplayFtpStatusMessages(false); }); });
    }
    // Entries are refreshed on every show, so a show after saved preferences lists the current
    // Billboard1 FTP settings.
    m_ftpStatus->SetEntries(FtpEntriesFor(m_controller.FtpSettings().Billboard1));
    m_ftpStatus->show();
    m_actFtpStatus->setChecked(true);
}
