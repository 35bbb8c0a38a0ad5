#pragma once

#include "MainView.h"
#include "nv_icsFTP_Dlg.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class IOperatorUI;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplashScreen;
class TComStatusLights;
class TMainController;
class TfrmMusicDb;
class TfrmFileXfr;
class TfrmIPInfo;
class TfrmIPStatusMsg;
class QToolBar;
class TfrmPrefForm;

// The main window of Zentor: what was posted last, what the host link is doing, and the
// operator's commands. It shows what the controller reports and hands commands to it.
class TfrmMain final : public QMainWindow, public IMainView
{
    Q_OBJECT

public:
    TfrmMain(TMainController& controller, IOperatorUI& operatorUI, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The splash window stays up until the start-up sequence frees it.
    void SetSplash(std::unique_ptr<QSplashScreen> splash);
    bool HasSplash() const { return m_splash != nullptr; }

    void ShowLastError(const QString& text) override;
    void FreeSplash() override;
    void ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                        const QString& artist) override;
    void ShowLastRds(const QString& text) override;
    void ShowStatusText(const QString& text) override;
    void ShowHostMode(bool tcp) override;
    void SetRdsLogVisible(bool visible) override;
    void RestoreMainPlacement(const QString& iniFile) override;
    void SaveMainPlacement(const QString& iniFile) override;
    void ShowLastPost(const QDateTime& when, const QString& text) override;

    // Shows a log file in the log viewer, or says why it cannot.
    void ViewLogFile(const QString& fileName);
    // Sets the enabled state of the menu items as they stand now.
    void UpdateMenus();

    // Opening the preferences (menu and tool button): the password when configuration security
    // is on, the dialog, and the changed settings applied when it saved any.
    void EditPreferences();
    // Opens a new "Maintain Music Database" window; it frees itself when closed.
    TfrmMusicDb* MusicDatabaseMaintenance();
    void HelpContents();
    void ShowAbout();
    void ShowChatDialog();
    void ShowRemoteFiles();
    // Shows the IP status window, or closes it when it is visible.
    void DisplayIpStatusMessages();
    void SetSkinned(bool skinned);
    void SelectSkin(int index);
    bool Skinned() const { return m_skinned; }
    int SkinIndex() const { return m_skinIdx; }

    // The host windows of TCP/IP mode; null in serial mode.
    TfrmIPInfo* ChatWindow() const;
    TfrmIPStatusMsg* IpStatusWindow() const;
    TfrmFileXfr* RemoteFilesWindow() const;
    TComStatusLights& StatusLights() { return *m_lights; }
    QAction* PreferencesAction() const { return m_actPreferences; }
    QAction* IpStatusAction() const { return m_actIpStatus; }
    QAction* SkinnedAction() const { return m_actSkinned; }
    QAction* ChatAction() const { return m_actChat; }
    QAction* RemoteFilesAction() const { return m_actRemoteFiles; }
    QToolBar* ToolBar() const { return m_toolBar; }

    // Shows or closes the FTP status window.
    void DisplayFtpStatusMessages(bool show);
    TfrmFtpDlg_ics* FtpStatusWindow() const { return m_ftpStatus; }

    // Hooks of the modal steps of EditPreferences; the defaults open the real windows.
    std::function<bool(QString* password)> AskPreferencesPassword;
    std::function<void(TfrmPrefForm& form)> RunPreferences;

    QAction* m_actPreferences = nullptr;
    QAction* m_actFtpStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildOptionsMenu();
    QWidget* BuildStatusLights(QWidget* parent);
    void ShowLights();
    void ApplySkin();
    // The chat, IP status and remote files windows exist in TCP/IP mode only; freeing one
    // stores its place first.
    void CreateHostWindows();
    void FreeHostWindows();
    QWidget* BuildStatusPanel();
    QWidget* BuildHostRegion();

    TMainController& m_controller;
    IOperatorUI& m_operator;
    std::unique_ptr<QSplashScreen> m_splash;
    QLabel* m_cart = nullptr;
    QLabel* m_category = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_artist = nullptr;
    QLabel* m_lastPostTime = nullptr;
    QPlainTextEdit* m_lastPost = nullptr;
    QPlainTextEdit* m_lastRds = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLabel* m_led = nullptr;
    QLabel* m_connection = nullptr;
    QPlainTextEdit* m_terminal = nullptr;
    QPlainTextEdit* m_lastError = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_clock = nullptr;
    QAction* m_openCom = nullptr;
    QAction* m_closeCom = nullptr;
    QAction* m_connectTcp = nullptr;
    QAction* m_disconnectTcp = nullptr;
    QAction* m_rdsLog = nullptr;
    QAction* m_ftpLog = nullptr;
    QAction* m_actIpStatus = nullptr;
    QAction* m_actSkinned = nullptr;
    QAction* m_actChat = nullptr;
    QAction* m_actRemoteFiles = nullptr;
    QActionGroup* m_skinGroup = nullptr;
    QMenu* m_skinMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_lightsPanel = nullptr;
    std::array<QLabel*, 8> m_lightLabels{};
    TComStatusLights* m_lights = nullptr;
    QPointer<TfrmIPInfo> m_chat;
    QPointer<TfrmIPStatusMsg> m_ipStatus;
    QPointer<TfrmFileXfr> m_remoteFiles;
    bool m_skinned = true;
    int m_skinIdx = 2;
    bool m_tcpMode = false;
    QPointer<TfrmFtpDlg_ics> m_ftpStatus;
};
