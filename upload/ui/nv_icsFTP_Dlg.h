#pragma once

#include "nvFtpDlgLogic.h"

#include <QDialog>

#include <functional>
#include <memory>

class IOperatorUI;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The FTP dialog in its two modes: settings mode ("Configure FTP Client"), modal, where one
// upload target is edited and tried with a test client of the dialog's own; status mode ("FTP
// Information"), where the upload worker's status lines are shown.
class TfrmFtpDlg_ics final : public QDialog
{
    Q_OBJECT

public:
    TfrmFtpDlg_ics(bool configMode, IOperatorUI& operatorUI, QWidget* parent = nullptr);
    ~TfrmFtpDlg_ics() override;

    bool ConfigMode() const { return m_configMode; }
    void SetEntries(const FtpDlg::TEntries& entries);
    FtpDlg::TEntries Entries() const;
    bool ValidateSettings();
    void AddStatusLine(const QString& text);
    QStringList StatusLines() const { return m_lines; }
    // Writes the status file; false when it cannot be written.
    bool SaveContentsToFile(const QString& fileName);
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    TFtpTestClient& TestClient() { return *m_client; }

    // Status mode: the place kept in section "FTP_Dialog" of the settings file.
    void RestorePlacement(const QString& iniFile);
    void SavePlacement(const QString& iniFile) const;

    void TestLogin();
    void Status();
    void TestFolder();
    void LogOut();
    void UpdateButtons();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the entries of the chosen protocol and moves a default port along with it.
    void ProtocolChanged();
    void ShowMemoMenu(const QPoint& at);
    void AskSaveContents();
    void ShowLine(const QString& line);
    // Runs one step of the test client off the window's thread; returns its warning.
    QString RunTest(const std::function<QString()>& step);

    bool m_configMode;
    bool m_busy = false;
    IOperatorUI& m_operator;
    std::unique_ptr<TFtpTestClient> m_client;
    std::function<QDateTime()> m_clock;
    QStringList m_lines;
    QWidget* m_configPanel = nullptr;
    QWidget* m_buttonPanel = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_port = nullptr;
    QFormLayout* m_form = nullptr;
    QComboBox* m_protocol = nullptr;
    int m_shownProtocol = 0;
    QCheckBox* m_passive = nullptr;
    QCheckBox* m_verifyCert = nullptr;
    QLineEdit* m_caFile = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QCheckBox* m_verifyHost = nullptr;
    QLineEdit* m_knownHosts = nullptr;
    QLineEdit* m_fingerprint = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pwd1 = nullptr;
    QLineEdit* m_pwd2 = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_status = nullptr;
    QPushButton* m_testFolder = nullptr;
    QPushButton* m_logOut = nullptr;
};
