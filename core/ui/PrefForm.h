#pragma once

#include "PrefsRules.h"
#include "nvFtpDlgLogic.h"

#include <QDialog>

#include <functional>
#include <memory>

class IOperatorUI;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class TCatalogueModel;
class TdmData;
class TfrmFtpDlg_ics;
class TOutputsPage;

// The preferences dialog: every setting of "Zentor.ini" the station edits, on pages chosen
// from a list, and the categories with their cart masks and messages, which are stored in the
// database as soon as they change. The saved mark tells the controller to apply the settings.
class TfrmPrefForm final : public QDialog
{
    Q_OBJECT

public:
    // dataModule may be null: the category page then stays empty.
    TfrmPrefForm(const QString& iniFile, TdmData* dataModule, IOperatorUI& operatorUI,
                 QWidget* parent = nullptr);
    ~TfrmPrefForm() override;

    bool SavedMark() const { return m_savedMark; }
    bool Changed() const { return m_changed; }
    bool Loading() const { return m_loading; }

    // The values as the controls hold them.
    PrefsRules::TPrefsValues Values() const;
    // Validates and saves; false (after the warning) when a check failed.
    bool SaveClicked();
    void CloseClicked();
    void SelectPage(int page);

    // Hooks of the modal steps; the defaults open the real windows.
    std::function<bool(const QString& prompt, QString* password)> AskPassword;
    std::function<int(TfrmFtpDlg_ics& dialog)> RunFtpDialog;
    std::function<bool(QString* mask)> EditMask;

    // The category page's commands.
    bool AddMask();
    bool EditSelectedMask();
    bool DeleteSelectedMask();
    bool InsertCategory(const QString& name);
    bool DeleteCurrentCategory();
    bool InsertMessage(const QString& description);
    bool DeleteCurrentMessage();
    void SelectCategory(int row);
    void SelectMessage(int row);
    TCatalogueModel* CategoryModel() const { return m_catModel; }
    TCatalogueModel* MessageModel() const { return m_msgModel; }
    TOutputsPage* OutputsPage() const { return m_outputsPage; }
    // Opens the FTP settings dialog for section "FTP" or "FTPUserDef".
    void SetupFtp(const QString& section);
    void SetupText();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Page builders (PrefPages.cpp).
    QWidget* BuildBillboardPage();
    QWidget* BuildGlobalPage();
    QWidget* BuildHostPage();
    QWidget* BuildChannelPage();
    QWidget* BuildCategoryPage();
    QWidget* BuildRdsPage();
    QWidget* BuildRdsOptionsPage();
    QWidget* BuildMiscPage();
    void WatchChanges();

    void LoadControls(const PrefsRules::TPrefsValues& values);
    void ApplyEnableRules();
    void ApplyEncoderRules(bool presets);
    void EncoderPicked();
    void SecurityToggled(bool on);
    void MarkChanged();
    void Save();
    bool AskSaveChanges();
    static QString ChooserStart(const QString& name);
    void ChooseFolder(QLineEdit* field, const QString& title);
    void ChooseComPort(QSpinBox* field);
    void RefillMasks();
    bool WriteMasks(const QStringList& masks);
    void ShowMessageDetails();
    void StoreMessageField(const QString& field, const QVariant& value);
    bool CatalogueOpen() const;
    void RenameMessagesOfCategory(const QString& oldName, const QString& newName);
    int CurrentCategoryRow() const;
    int CurrentMessageRow() const;
    int EncoderIndex() const;

    QString m_iniFile;
    TdmData* m_data;
    IOperatorUI& m_operator;
    bool m_loading = true;
    bool m_changed = false;
    bool m_savedMark = false;
    QString m_regularTemplate;
    QString m_alternateTemplate;
    QString m_heldPassword;
    bool m_passwordStored = false;
    QString m_loadedBaudRate;

    QListWidget* m_menu = nullptr;
    TOutputsPage* m_outputsPage = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_save = nullptr;

    // Billboards
    QCheckBox* m_postTxtFile = nullptr;
    QCheckBox* m_includeLength = nullptr;
    QCheckBox* m_postTxtFtp = nullptr;
    QPushButton* m_setupFtp1 = nullptr;
    QLineEdit* m_delayPost = nullptr;
    QLineEdit* m_txtBB = nullptr;
    QLineEdit* m_textDir = nullptr;
    QLineEdit* m_defTxtFile = nullptr;
    QCheckBox* m_postMusicOnly = nullptr;
    QCheckBox* m_postUserDef = nullptr;
    QCheckBox* m_postUserDefFtp = nullptr;
    QPushButton* m_setupFtp2 = nullptr;
    QLineEdit* m_userDefDelay = nullptr;
    QLineEdit* m_userDefFile = nullptr;
    QCheckBox* m_userDefMusicOnly = nullptr;
    // Global
    QCheckBox* m_altMessages = nullptr;
    QCheckBox* m_useMusic = nullptr;
    QCheckBox* m_useInvFile = nullptr;
    QCheckBox* m_autoRefreshInv = nullptr;
    QRadioButton* m_invLocal = nullptr;
    QRadioButton* m_invRemote = nullptr;
    QLineEdit* m_invFileName = nullptr;
    QPushButton* m_invChooser = nullptr;
    // Host
    QRadioButton* m_connSerial = nullptr;
    QRadioButton* m_connTcp = nullptr;
    QCheckBox* m_autoOpen = nullptr;
    QSpinBox* m_portNo = nullptr;
    QPushButton* m_selectPort = nullptr;
    QLineEdit* m_ipAddress = nullptr;
    QSpinBox* m_listenPort = nullptr;
    QSpinBox* m_xfrPort = nullptr;
    QLineEdit* m_hostUser = nullptr;
    QCheckBox* m_eventLogging = nullptr;
    QLineEdit* m_xfrDir = nullptr;
    QPushButton* m_xfrDirChooser = nullptr;
    // Channels
    QCheckBox* m_monCh[5] = {};
    // Categories
    QTableView* m_catGrid = nullptr;
    QTableView* m_msgGrid = nullptr;
    TCatalogueModel* m_catModel = nullptr;
    TCatalogueModel* m_msgModel = nullptr;
    QListWidget* m_masks = nullptr;
    QLineEdit* m_msgLine[3] = {};
    QDateEdit* m_begDate = nullptr;
    QDateEdit* m_endDate = nullptr;
    // RDS
    QCheckBox* m_rdsEnabled = nullptr;
    QComboBox* m_encoder = nullptr;
    QRadioButton* m_rdsSerial = nullptr;
    QRadioButton* m_rdsTcp = nullptr;
    QSpinBox* m_rdsPort = nullptr;
    QPushButton* m_selectRdsPort = nullptr;
    QComboBox* m_baudRate = nullptr;
    QCheckBox* m_initEncoder = nullptr;
    QSpinBox* m_scrollRate = nullptr;
    QLineEdit* m_rdsIpAddr = nullptr;
    QSpinBox* m_rdsIpPort = nullptr;
    QLineEdit* m_rdsPwd = nullptr;
    QWidget* m_rdsPage = nullptr;
    QWidget* m_rdsOptionsPage = nullptr;
    // RDS options
    QRadioButton* m_sendOption[3] = {};
    QCheckBox* m_blockMode = nullptr;
    QSpinBox* m_blockInterval = nullptr;
    QCheckBox* m_sendExtraText = nullptr;
    QLineEdit* m_extraText = nullptr;
    QCheckBox* m_rdsMusicOnly = nullptr;
    QCheckBox* m_allSendDelay = nullptr;
    QSpinBox* m_sendDelay = nullptr;
    // Miscellaneous
    QCheckBox* m_allowRemote = nullptr;
    QLineEdit* m_remoteName = nullptr;
    QCheckBox* m_secEnb = nullptr;
};

// The FTP dialog's entries for a stored target, its password in both password boxes.
FtpDlg::TEntries FtpEntriesFor(const TFtpTarget& target);
