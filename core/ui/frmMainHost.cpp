// The main window's tool bar, skins, help and About commands, the COM port's status lights and
// the host windows of TCP/IP mode.

#include "AboutFrm.h"
#include "AboutInfo.h"
#include "ComStatusLights.h"
#include "IPWind.h"
#include "Main.h"
#include "XfrDlg.h"
#include "ZentorSkins.h"
#include "dmDB.h"
#include "frmMain.h"
#include "frmMusicDb.h"
#include "ipStsDlg.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvManuals.h"
#include "nvOperator.h"
#include "nvUtils.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>

namespace {

// Each host window reads its placement from its section when made and writes it back to the same
// section when freed.
const QString kChatSection = QStringLiteral("IpMsgDlg");
const QString kStatusSection = QStringLiteral("IPStsDlg");
const QString kFilesSection = QStringLiteral("IpXfrDlg");

// Lit lights are green and unlit ones dark grey; a 5 px radius on the 10x10 label draws a circle.
QString LightStyle(bool lit)
{
    return lit ? QStringLiteral("background: #2ecc40; border: 1px solid #1b6e24; border-radius: 5px;")
               : QStringLiteral("background: #3a3f44; border: 1px solid #222; border-radius: 5px;");
}

} // namespace

// Must run after BuildMenus, because the Preferences action made there gets its icon and tool
// button here.
void TfrmMain::BuildToolBar()
{
    m_toolBar = addToolBar(tr("Tools"));
    m_toolBar->setObjectName(QStringLiteral("tbMain"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_actPreferences->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_actPreferences->setIconText(tr("Preferences"));
    m_toolBar->addAction(m_actPreferences);
    QAction* context =
        m_toolBar->addAction(style()->standardIcon(QStyle::SP_TitleBarContextHelpButton), tr("Context Help"),
                             this, [] { QWhatsThis::enterWhatsThisMode(); });
    context->setToolTip(tr("Click here, then on a part of the window for help on it"));
    m_toolBar->addAction(style()->standardIcon(QStyle::SP_MessageBoxQuestion), tr("Help Contents"), this,
                         &TfrmMain::HelpContents);
    m_actChat = m_toolBar->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                     tr("Chat Dialog"), this, &TfrmMain::ShowChatDialog);
    m_actRemoteFiles = m_toolBar->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), tr("Remote Files"),
                                            this, &TfrmMain::ShowRemoteFiles);
    // Both stay hidden until ShowHostMode switches to TCP/IP mode.
    m_actChat->setVisible(false);
    m_actRemoteFiles->setVisible(false);
}

void TfrmMain::BuildOptionsMenu()
{
    QMenu* options = menuBar()->addMenu(tr("&Options"));
    // The action's checked state arrives as the bool argument.
    m_actSkinned = options->addAction(tr("Skinned Appearance"), this, [this](bool on) { SetSkinned(on); });
    m_actSkinned->setCheckable(true);
    m_actSkinned->setChecked(m_skinned);
    m_skinMenu = options->addMenu(tr("Select Skin"));
    m_skinGroup = new QActionGroup(this);
    const QStringList names = ZentorSkins::Names();
    // The menu position i is the skin index passed to SelectSkin.
    for (int i = 0; i < names.size(); ++i) {
        QAction* item = m_skinMenu->addAction(names[i], this, [this, i] { SelectSkin(i); });
        item->setCheckable(true);
        // The check mark is set from m_skinIdx only here; ApplySkin keeps it current later, and
        // the action group makes the marks exclusive.
        item->setChecked(i == m_skinIdx);
        m_skinGroup->addAction(item);
    }
    connect(options, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

QWidget* TfrmMain::BuildStatusLights(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlStatusLights"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // shortNames and m_lightLabels each hold eight entries, so TComStatusLights::kCount must not
    // be more than eight.
    for (int i = 0; i < TComStatusLights::kCount; ++i) {
        auto* cell = new QVBoxLayout;
        auto* light = new QLabel(panel);
        light->setObjectName(QStringLiteral("light%1").arg(i));
        light->setFixedSize(10, 10);
        light->setToolTip(TComStatusLights::Hint(i));
        light->setStyleSheet(LightStyle(false));
        static const char* const shortNames[] = {"BRK", "CTS", "DCD", "DSR", "ERR", "RI", "RXD", "TXD"};
        auto* caption = new QLabel(QString::fromLatin1(shortNames[i]), panel);
        caption->setToolTip(TComStatusLights::Hint(i));
        QFont small = caption->font();
        // Captions are drawn at three quarters of the label's font size.
        small.setPointSizeF(small.pointSizeF() * 0.75);
        caption->setFont(small);
        cell->addWidget(light, 0, Qt::AlignHCenter);
        cell->addWidget(caption, 0, Qt::AlignHCenter);
        layout->addLayout(cell);
        // Kept so ShowLights can repaint this light.
        m_lightLabels[static_cast<size_t>(i)] = light;
    }
    layout->addStretch(1);
    return panel;
}

// Runs on each Changed signal and repaints every light, setting a "lit" property as well as the
// style.
void TfrmMain::ShowLights()
{
    for (int i = 0; i < TComStatusLights::kCount; ++i) {
        QLabel* light = m_lightLabels[static_cast<size_t>(i)];
        light->setProperty("lit", m_lights->Lit(i));
        light->setStyleSheet(LightStyle(m_lights->Lit(i)));
    }
}

void TfrmMain::SetSkinned(bool skinned)
{
    m_skinned = skinned;
    // The check mark is changed only when it differs from the new state.
    if (m_actSkinned && m_actSkinned->isChecked() != skinned)
        m_actSkinned->setChecked(skinned);
    ApplySkin();
}

void TfrmMain::SelectSkin(int index)
{
    // The index is written to the ini at once, while the Skinned flag is saved only by
    // SaveMainPlacement.
    m_skinIdx = ZentorSkins::Clamp(index);
    TnvIniFile(m_controller.IniFileName())
        .WriteInteger(QStringLiteral("MainUI"), QStringLiteral("SkinIdx"), m_skinIdx);
    ApplySkin();
}

void TfrmMain::ApplySkin()
{
    // Clamped again because RestoreMainPlacement sets m_skinIdx straight from the ini;
    // items[m_skinIdx] depends on the group holding one action per skin, in skin order.
    m_skinIdx = ZentorSkins::Clamp(m_skinIdx);
    if (m_skinGroup) {
        const QList<QAction*> items = m_skinGroup->actions();
        items[m_skinIdx]->setChecked(true);
    }
    if (m_skinMenu)
        m_skinMenu->setEnabled(m_skinned);
    // Unskinned clears the style sheet, so the platform style returns; the size grip shows only
    // when unskinned.
    setStyleSheet(m_skinned ? ZentorSkins::StyleSheet(m_skinIdx) : QString());
    statusBar()->setSizeGripEnabled(!m_skinned);
}

TfrmMusicDb* TfrmMain::MusicDatabaseMaintenance()
{
    TdmData* module = m_controller.DataModule();
    // Refuses, returning null, when there is no data module or the music table is missing or not
    // open.
    if (!module || !module->ffEditMusic || !module->ffEditMusic->Active()) {
        m_operator.Warning(QStringLiteral("The music table is not open."));
        return nullptr;
    }
    TMusicDbContext context;
    context.Data = module;
    context.Operator = &m_operator;
    context.IniFile = m_controller.IniFileName();
    // Music window events reach the controller through these hooks.
    context.Hooks.SourceImported = [this](double days) { m_controller.SetLastMusicSourceDate(days); };
    context.Hooks.Enable = [this] { m_controller.EnableMusicAutoUpdate(); };
    context.Help = [this](int) { HelpContents(); };
    // Parented to the main window, so closeEvent finds it among its direct children.
    auto* window = new TfrmMusicDb(std::move(context), this);
    window->show();
    return window;
}

void TfrmMain::HelpContents()
{
    // The build copies the manual beside the program; the package puts it with the documentation.
    const QString manual = nv::ManualFile(QStringLiteral("Zentor.html"));
    // The short-circuit skips openUrl for a missing file; both failures give the same warning.
    if (!QFileInfo::exists(manual) || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        m_operator.Warning(QStringLiteral("The help file ") + manual +
                           QStringLiteral(" could not be opened."));
}

void TfrmMain::ShowAbout()
{
    TfrmAbout about(m_operator, this);
    QString version = m_controller.VersionText();
    // The build text is appended in brackets only when it is not empty.
    if (!m_controller.BuildText().isEmpty())
        version += QStringLiteral(" [Build: ") + m_controller.BuildText() + u']';
    about.SetAboutTexts(QStringLiteral("Zentor"), version, QString());
    about.AddInfoNode(QStringLiteral("Zentor Application Info"),
                      ZentorAppInfoLines(AboutInfoStateOf(m_controller)));
    about.exec();
}

void TfrmMain::ShowChatDialog()
{
    if (!m_chat)
        return;
    m_chat->show();
    m_chat->raise();
    m_chat->activateWindow();
}

void TfrmMain::ShowRemoteFiles()
{
    if (!m_remoteFiles)
        return;
    m_remoteFiles->show();
    m_remoteFiles->raise();
    m_remoteFiles->activateWindow();
}

void TfrmMain::DisplayIpStatusMessages()
{
    // Without a window, as in serial mode, only the check mark set by the click is undone.
    if (!m_ipStatus)
        m_actIpStatus->setChecked(false);
    else if (m_ipStatus->isVisible())
        m_ipStatus->close();
    else
        m_ipStatus->show();
}

TfrmIPInfo* TfrmMain::ChatWindow() const
{
    return m_chat;
}

TfrmIPStatusMsg* TfrmMain::IpStatusWindow() const
{
    return m_ipStatus;
}

TfrmFileXfr* TfrmMain::RemoteFilesWindow() const
{
    return m_remoteFiles;
}

void TfrmMain::CreateHostWindows()
{
    const QString ini = m_controller.IniFileName();
    // Tool windows of their own, not kept above the main window.
    const Qt::WindowFlags flags = Qt::Window;
    // Each window is made only when missing, so switching to TCP/IP mode again keeps the ones that
    // exist.
    if (!m_chat) {
        m_chat = new TfrmIPInfo(&m_controller, m_operator, this);
        m_chat->setWindowFlags(flags);
        m_chat->RestoreWindowPos(ini, kChatSection);
        connect(&m_controller, &TMainController::ChatLineAdded, m_chat, &TfrmIPInfo::AddChatLine);
        connect(&m_controller, &TMainController::ChatUsersChanged, m_chat, &TfrmIPInfo::SetUsers);
        // The current users are pushed right after connecting, so the window starts up to date.
        m_chat->SetUsers(m_controller.ChatUsers());
    }
    if (!m_ipStatus) {
        m_ipStatus = new TfrmIPStatusMsg(&m_controller, m_operator, this);
        m_ipStatus->setWindowFlags(flags);
        m_ipStatus->RestoreWindowPos(ini, kStatusSection);
        // FreeHostWindows turns Notify off again when it frees this window.
        m_ipStatus->Notify = true;
        m_ipStatus->SetLines(m_controller.IpStatusLines());
        connect(&m_controller, &TMainController::IpStatusAdded, m_ipStatus, &TfrmIPStatusMsg::AddStatusLine);
        // Tied to the window, so a window made again after a mode change is not followed twice.
        connect(&m_controller, &TMainController::IpStatusShownChanged, m_ipStatus,
                [this](bool shown) { m_actIpStatus->setChecked(shown); });
    }
    if (!m_remoteFiles) {
        m_remoteFiles = new TfrmFileXfr(&m_controller, m_operator, this);
        m_remoteFiles->setWindowFlags(flags);
        m_remoteFiles->RestoreWindowPos(ini, kFilesSection);
        TfrmFileXfr* files = m_remoteFiles;
        const auto show = [this, files] {
            files->ShowListing(m_controller.DirListing(), m_controller.DirListingDate());
        };
        // An existing listing is shown only when it has records; later listings arrive through the
        // DirListingLoaded signal.
        if (!m_controller.DirListing().Records.isEmpty())
            show();
        connect(&m_controller, &TMainController::DirListingLoaded, files, show);
        connect(&m_controller, &TMainController::XfrBusyChanged, files, &TfrmFileXfr::SetBusy);
        connect(&m_controller, &TMainController::FileReceived, files, &TfrmFileXfr::SetLastFile);
        files->SetBusy(m_controller.XfrBusy());
    }
}

void TfrmMain::FreeHostWindows()
{
    const QString ini = m_controller.IniFileName();
    // Freed once control is back in the event loop: a window may be inside one of its own
    // handlers (a message box of its Send button) when the mode changes under it.
    const auto release = [&](TnvPlacedWindow* window, const QString& section) {
        window->SaveWindowPos(ini, section);
        window->hide();
        window->deleteLater();
    };
    if (m_chat)
        release(m_chat, kChatSection);
    if (m_remoteFiles)
        release(m_remoteFiles, kFilesSection);
    if (m_ipStatus) {
        // A window freed while shown is closed first, so the controller hears it.
        release(m_ipStatus, kStatusSection);
        m_ipStatus->Notify = false;
    }
    // The pointers are cleared at once, although deletion waits, so CreateHostWindows makes new
    // windows and UpdateMenus sees none.
    m_chat = nullptr;
    m_remoteFiles = nullptr;
    m_ipStatus = nullptr;
    if (m_actIpStatus)
        m_actIpStatus->setChecked(false);
}
