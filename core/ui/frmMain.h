#pragma once

#include "MainView.h"
#include "nv_icsFTP_Dlg.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class IOperatorUI;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplashScreen;
class TMainController;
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

    // Opening the preferences: the password when configuration security is on, the dialog,
    // and the changed settings applied when it saved any.
    void EditPreferences();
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
    QLabel* m_serialState = nullptr;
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
    bool m_tcpMode = false;
    QPointer<TfrmFtpDlg_ics> m_ftpStatus;
};
