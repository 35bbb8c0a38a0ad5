/*
 * Runs the preferences dialog. A menu list selects pages in a stacked widget, and the constructor
 * builds the pages, wires the enable rules and change tracking, then loads the ini values into the
 * controls through PrefsRules::LoadPrefs, followed by the outputs page. Values reads the controls
 * back into a TPrefsValues, and Save writes those values and the outputs, with passwords passed
 * through the FTP password codec. m_loading holds off change marking and encoder presets until the
 * dialog is first shown, and m_changed drives the Save button and the prompts on closing. The
 * constructor and destructor raise and lower the data module's catalogue editor count.
 */
#include "PrefForm.h"

#include "CartMask.h"
#include "CatalogueModel.h"
#include "OutputsPage.h"
#include "PasswordForm.h"
#include "RdsEncoders.h"
#include "UserDefMsgSetup.h"
#include "dmDB.h"
#include "leMaskEdit.h"
#include "nvComPorts.h"
#include "nvHome.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"
#include "nv_icsFTP_Dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Menu row n shows page n, so this order must match the order the pages are added in the
// constructor: eight built pages, then the outputs page.
const char* const kMenuEntries[] = {"Text Billboard Posting",
                                    "Global Posting Options",
                                    "Host Connection",
                                    "Channel Monitoring",
                                    "Cart Categories / Masks",
                                    "RDS/RBDS",
                                    "RDS Options",
                                    "Miscellaneous",
                                    "Outputs"};

// The outputs keep their passwords in the FTP sections' stored form.
OutputSettings::TPasswordCodec OutputPasswordCodec(const TZentorIni& ini, bool store)
{
    // The scramble offset is read once and captured by the returned function. store selects the
    // storing direction; otherwise the function converts stored passwords back.
    const int offset = ini.ScrambleOffset();
    if (store)
        return [offset](const QString& plain) {
            return StoredFtpPassword(plain, offset);
        };
    return [offset](const QString& stored) {
        return UnstoreFtpPassword(stored, offset);
    };
}

const QString kNotImplemented = QStringLiteral("Not implemented.");

} // namespace

FtpDlg::TEntries FtpEntriesFor(const TFtpTarget& target)
{
    FtpDlg::TEntries e;
    e.ServerURL = target.ServerURL;
    e.ServerFolder = target.ServerFolder;
    e.Port = target.Port;
    e.PassiveMode = target.PassiveMode;
    e.UserName = target.UserName;
    // Both password fields get the stored password, so the dialog's confirmation matches from the
    // start.
    e.Pwd1 = target.Password;
    e.Pwd2 = target.Password;
    e.Security = target.Security;
    return e;
}

TfrmPrefForm::TfrmPrefForm(const QString& iniFile, TdmData* dataModule, IOperatorUI& operatorUI,
                           QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_data(dataModule)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmPrefForm"));
    setWindowTitle(QStringLiteral("Zentor Preferences"));
    // These are replaceable members; by default they open the real password, FTP and mask dialogs.
    AskPassword = [this](const QString& prompt, QString* password) {
        return TfrmPassword::AskPassword(this, prompt, password);
    };
    RunFtpDialog = [](TfrmFtpDlg_ics& dialog) {
        return dialog.exec();
    };
    EditMask = [this](QString* mask) {
        return TfrmMaskEdit::EditMask(m_operator, this, mask);
    };

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_menu = new QListWidget(this);
    m_menu->setObjectName(QStringLiteral("lstMenu"));
    for (const char* entry : kMenuEntries)
        m_menu->addItem(QString::fromLatin1(entry));
    m_menu->setFixedWidth(190);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    // The order here must follow kMenuEntries.
    for (QWidget* page : {BuildBillboardPage(), BuildGlobalPage(), BuildHostPage(), BuildChannelPage(),
                          BuildCategoryPage(), BuildRdsPage(), BuildRdsOptionsPage(), BuildMiscPage()})
        m_pages->addWidget(page);
    m_outputsPage = new TOutputsPage(this);
    m_pages->addWidget(m_outputsPage);
    connect(m_outputsPage, &TOutputsPage::Changed, this, &TfrmPrefForm::MarkChanged);
    body->addWidget(m_menu);
    body->addWidget(m_pages, 1);
    layout->addLayout(body, 1);
    connect(m_menu, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    auto* ctxt = new QPushButton(QStringLiteral("Ctxt Help"), this);
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    ctxt->setObjectName(QStringLiteral("btnCtxtHelp"));
    m_save->setObjectName(QStringLiteral("btnSave"));
    close->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, pressing Enter in a field does not press Save or Close.
    for (QPushButton* b : {help, ctxt, m_save, close})
        b->setAutoDefault(false);
    buttons->addWidget(help);
    buttons->addWidget(ctxt);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { m_operator.Information(kNotImplemented); });
    connect(ctxt, &QPushButton::clicked, this, [this] { m_operator.Information(kNotImplemented); });
    connect(m_save, &QPushButton::clicked, this, &TfrmPrefForm::SaveClicked);
    connect(close, &QPushButton::clicked, this, &TfrmPrefForm::CloseClicked);

    // Controls that rule others.
    for (QCheckBox* c : {m_postTxtFile, m_postUserDef, m_useInvFile, m_allowRemote})
        connect(c, &QCheckBox::toggled, this, &TfrmPrefForm::ApplyEnableRules);
    // The radio buttons feed the same enable rules as the check boxes above.
    for (QRadioButton* r : {m_invLocal, m_invRemote, m_connSerial, m_connTcp, m_rdsSerial, m_rdsTcp})
        connect(r, &QRadioButton::toggled, this, &TfrmPrefForm::ApplyEnableRules);
    connect(m_rdsEnabled, &QCheckBox::toggled, this, &TfrmPrefForm::ApplyEnableRules);
    connect(m_encoder, &QComboBox::currentIndexChanged, this, &TfrmPrefForm::EncoderPicked);
    connect(m_secEnb, &QCheckBox::toggled, this, &TfrmPrefForm::SecurityToggled);
    WatchChanges();

    SelectPage(0);
    // Loading fires change signals, so m_changed and the Save button are reset afterwards and a
    // freshly opened dialog counts as unchanged.
    LoadControls(PrefsRules::LoadPrefs(TZentorIni(m_iniFile)));
    {
        const TZentorIni ini(m_iniFile);
        m_outputsPage->Load(ini.Editor(), OutputPasswordCodec(ini, false));
    }
    // The first category is selected, which loads its masks and messages.
    if (m_catModel->rowCount() > 0)
        m_catGrid->setCurrentIndex(m_catModel->index(0, 0));
    m_changed = false;
    m_save->setEnabled(false);
    resize(900, 640);
    // Last, so a constructor that throws leaves no count behind.
    if (m_data)
        ++m_data->CatalogueEditors;
}

TfrmPrefForm::~TfrmPrefForm()
{
    // Balances the count raised at the end of the constructor.
    if (m_data)
        --m_data->CatalogueEditors;
}

void TfrmPrefForm::SelectPage(int page)
{
    m_menu->setCurrentRow(page);
}

void TfrmPrefForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // From here on, picking an encoder applies its presets and edits mark the dialog as changed.
    m_loading = false;
}

int TfrmPrefForm::EncoderIndex() const
{
    // The encoder's value is stored as item data, not as the combo row; LoadControls maps it back
    // with findData.
    return m_encoder->currentData().toInt();
}

void TfrmPrefForm::LoadControls(const PrefsRules::TPrefsValues& v)
{
    m_connSerial->setChecked(v.ConnectType == 0);
    m_connTcp->setChecked(v.ConnectType == 1);
    m_altMessages->setChecked(v.AltMessages);
    m_allowRemote->setChecked(v.AllowRemote);
    m_remoteName->setText(v.RemoteName);
    m_passwordStored = v.PasswordStored;
    m_secEnb->setChecked(v.SecEnb);

    m_useInvFile->setChecked(v.UseInvFile);
    m_invLocal->setChecked(v.InvSrc == 0);
    m_invRemote->setChecked(v.InvSrc == 1);
    m_invFileName->setText(v.InvFileName);
    m_autoRefreshInv->setChecked(v.AutoRefreshInv);

    m_portNo->setValue(v.PortNo);
    m_autoOpen->setChecked(v.AutoOpen);
    for (int i = 0; i < 5; ++i)
        m_monCh[i]->setChecked(v.MonCh[i]);

    m_postTxtFile->setChecked(v.PostTxtFile);
    m_postTxtFtp->setChecked(v.PostTxtFTP);
    m_includeLength->setChecked(v.IncludeCartLength);
    m_delayPost->setText(v.DelayPost);
    m_textDir->setText(v.TextDir);
    m_defTxtFile->setText(v.DefTxtFile);
    m_txtBB->setText(v.TxtBB);
    m_postMusicOnly->setChecked(v.PostTxtMusicOnly);
    m_postUserDef->setChecked(v.PostUserDefTxtFile);
    m_postUserDefFtp->setChecked(v.PostUserDefTxtFTP);
    m_userDefFile->setText(v.UserDefTxtFile);
    m_userDefDelay->setText(v.UserDefDelayPost);
    m_regularTemplate = v.UserDefTxtBB;
    m_alternateTemplate = v.UserDefAltTxtBB;
    m_userDefMusicOnly->setChecked(v.UserDefPostMusicOnly);
    m_useMusic->setChecked(v.UseMusic);

    m_rdsEnabled->setChecked(v.RdsEnabled);
    // This must be set before the encoder index below. Changing the encoder runs
    // ApplyEncoderRules, which falls back to this value while the baud list is still empty.
    m_loadedBaudRate = v.BaudRate;
    m_encoder->setCurrentIndex(m_encoder->findData(v.Encoder));
    m_rdsSerial->setChecked(v.CommMode == 0);
    m_rdsTcp->setChecked(v.CommMode == 1);
    m_rdsPort->setValue(v.RDSPort);
    m_rdsIpAddr->setText(v.RdsIpAddr);
    m_rdsIpPort->setValue(v.RdsIpPort);
    m_rdsPwd->setText(v.RdsPwd);
    m_initEncoder->setChecked(v.InitEncoder);
    // The maximum is raised before the value is set, so a stored rate up to 250 is not cut down
    // before the encoder rules set the real limit.
    m_scrollRate->setMaximum(250);
    m_scrollRate->setValue(v.TextScrollRate);
    // SendOptions is used directly as an index and must be 0, 1 or 2.
    m_sendOption[v.SendOptions]->setChecked(true);
    m_sendExtraText->setChecked(v.SendExtraText);
    m_extraText->setText(v.ExtraText);
    m_blockMode->setChecked(v.SoftwareBlockMode);
    m_blockInterval->setValue(v.BlockModeInterval);
    m_rdsMusicOnly->setChecked(v.RDSMusicOnly);
    m_allSendDelay->setChecked(v.RDSAllSendDelay);
    m_sendDelay->setValue(v.RDSSendDelayInterval);

    // The address field holds three places per number; a shorter number is shown right-aligned
    // and its blanks go again when it is saved. A host name or another form set in the file does
    // not fit those four numbers: the field then takes free text, so that saving other changes
    // keeps the address.
    QStringList octets = v.IPAddress.split(u'.');
    static const QRegularExpression number(QStringLiteral("^\\s*\\d{0,3}\\s*$"));
    const bool fourNumbers =
        octets.size() == 4 && std::all_of(octets.cbegin(), octets.cend(),
                                          [](const QString& o) { return number.match(o).hasMatch(); });
    if (fourNumbers) {
        for (QString& o : octets)
            o = o.trimmed().rightJustified(3, u' ');
        m_ipAddress->setText(octets.join(u'.'));
    } else if (v.IPAddress.trimmed().isEmpty()) {
        m_ipAddress->clear();
    } else {
        m_ipAddress->setInputMask(QString());
        m_ipAddress->setText(v.IPAddress);
    }
    for (const auto& [spin, port] :
         {std::pair{m_listenPort, v.ListenPort}, std::pair{m_xfrPort, v.XfrPort}}) {
        // A stored port outside the box's range widens the range. With a range of 1000..9999, port
        // 80 gives 80..9999; port 70000 gives 1000..65535 and is then shown as 65535.
        if (port < spin->minimum() || port > spin->maximum())
            spin->setRange(std::clamp(port, 1, spin->minimum()), std::clamp(port, spin->maximum(), 65535));
        spin->setValue(port);
    }
    m_hostUser->setText(v.UserName);
    m_xfrDir->setText(v.XfrDir);
    m_eventLogging->setChecked(v.EventLogging);
    // false keeps the loaded baud rate, scroll rate and send option instead of the encoder's
    // presets.
    ApplyEncoderRules(false);
    ApplyEnableRules();
}

PrefsRules::TPrefsValues TfrmPrefForm::Values() const
{
    PrefsRules::TPrefsValues v;
    v.ConnectType = m_connTcp->isChecked() ? 1 : 0;
    v.AltMessages = m_altMessages->isChecked();
    v.AllowRemote = m_allowRemote->isChecked();
    v.RemoteName = m_remoteName->text();
    v.SecEnb = m_secEnb->isChecked();
    // This is a password entered in this session through SecurityToggled; it is empty otherwise.
    v.HeldPassword = m_heldPassword;
    v.PasswordStored = m_passwordStored;
    v.UseInvFile = m_useInvFile->isChecked();
    v.InvSrc = m_invRemote->isChecked() ? 1 : 0;
    v.InvFileName = m_invFileName->text();
    v.AutoRefreshInv = m_autoRefreshInv->isChecked();
    v.PortNo = m_portNo->value();
    v.AutoOpen = m_autoOpen->isChecked();
    for (int i = 0; i < 5; ++i)
        v.MonCh[i] = m_monCh[i]->isChecked();
    v.PostTxtFile = m_postTxtFile->isChecked();
    v.PostTxtFTP = m_postTxtFtp->isChecked();
    v.IncludeCartLength = m_includeLength->isChecked();
    v.DelayPost = m_delayPost->text();
    v.TextDir = m_textDir->text();
    v.DefTxtFile = m_defTxtFile->text();
    v.TxtBB = m_txtBB->text();
    v.PostTxtMusicOnly = m_postMusicOnly->isChecked();
    v.PostUserDefTxtFile = m_postUserDef->isChecked();
    v.PostUserDefTxtFTP = m_postUserDefFtp->isChecked();
    v.UserDefTxtFile = m_userDefFile->text();
    v.UserDefDelayPost = m_userDefDelay->text();
    v.UserDefTxtBB = m_regularTemplate;
    v.UserDefAltTxtBB = m_alternateTemplate;
    v.UserDefPostMusicOnly = m_userDefMusicOnly->isChecked();
    v.UseMusic = m_useMusic->isChecked();
    v.RdsEnabled = m_rdsEnabled->isChecked();
    v.Encoder = EncoderIndex();
    v.CommMode = m_rdsTcp->isChecked() ? 1 : 0;
    v.RDSPort = m_rdsPort->value();
    v.BaudRate = m_baudRate->currentText();
    v.RdsIpAddr = m_rdsIpAddr->text();
    v.RdsIpPort = m_rdsIpPort->value();
    v.RdsPwd = m_rdsPwd->text();
    v.InitEncoder = m_initEncoder->isChecked();
    v.TextScrollRate = m_scrollRate->value();
    // The option is read from the checked radio button, falling back to 0.
    v.SendOptions = m_sendOption[2]->isChecked() ? 2 : m_sendOption[1]->isChecked() ? 1 : 0;
    v.SendExtraText = m_sendExtraText->isChecked();
    v.ExtraText = m_extraText->text();
    v.SoftwareBlockMode = m_blockMode->isChecked();
    v.BlockModeInterval = m_blockInterval->value();
    v.RDSMusicOnly = m_rdsMusicOnly->isChecked();
    v.RDSAllSendDelay = m_allSendDelay->isChecked();
    v.RDSSendDelayInterval = m_sendDelay->value();
    v.IPAddress = m_ipAddress->text();
    v.ListenPort = m_listenPort->value();
    v.XfrPort = m_xfrPort->value();
    v.UserName = m_hostUser->text();
    v.XfrDir = m_xfrDir->text();
    v.EventLogging = m_eventLogging->isChecked();
    return v;
}

void TfrmPrefForm::ApplyEnableRules()
{
    m_postTxtFtp->setEnabled(m_postTxtFile->isChecked());
    m_setupFtp1->setEnabled(m_postTxtFile->isChecked());
    m_postUserDefFtp->setEnabled(m_postUserDef->isChecked());
    m_setupFtp2->setEnabled(m_postUserDef->isChecked());

    const bool inv = m_useInvFile->isChecked();
    m_autoRefreshInv->setEnabled(inv);
    m_invLocal->setEnabled(inv);
    m_invRemote->setEnabled(inv);
    // The file name and its chooser are enabled only for a local inventory source.
    m_invFileName->setEnabled(inv && m_invLocal->isChecked());
    m_invChooser->setEnabled(inv && m_invLocal->isChecked());

    // The serial port controls and the network host controls exclude each other.
    const bool serial = !m_connTcp->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_autoOpen), static_cast<QWidget*>(m_portNo),
                       static_cast<QWidget*>(m_selectPort)})
        w->setEnabled(serial);
    for (QWidget* w : {static_cast<QWidget*>(m_ipAddress), static_cast<QWidget*>(m_listenPort),
                       static_cast<QWidget*>(m_xfrPort), static_cast<QWidget*>(m_hostUser),
                       static_cast<QWidget*>(m_eventLogging), static_cast<QWidget*>(m_xfrDir),
                       static_cast<QWidget*>(m_xfrDirChooser)})
        w->setEnabled(!serial);

    m_remoteName->setEnabled(m_allowRemote->isChecked());

    const bool rds = m_rdsEnabled->isChecked();
    m_rdsPage->setEnabled(rds);
    m_rdsOptionsPage->setEnabled(rds);
    // While RDS is on, the encoder rules are reapplied after the pages are enabled.
    if (rds)
        ApplyEncoderRules(false);
}

void TfrmPrefForm::ApplyEncoderRules(bool presets)
{
    const PrefsRules::TEncoderRules r = PrefsRules::EncoderRules(EncoderIndex());
    // With presets, the encoder's preset baud is wanted; otherwise it is the current choice, or
    // the loaded value while the list is still empty.
    const QString wanted = presets               ? r.BaudPreset
                           : m_baudRate->count() ? m_baudRate->currentText()
                                                 : m_loadedBaudRate;
    // The list is rebuilt only when it is empty, presets are applied, or the encoder's rates
    // differ from the current items. Signals are blocked during the rebuild.
    if (m_baudRate->count() == 0 || presets || QStringList(r.BaudRates) != [this] {
            QStringList items;
            for (int i = 0; i < m_baudRate->count(); ++i)
                items.append(m_baudRate->itemText(i));
            return items;
        }()) {
        const QSignalBlocker block(m_baudRate);
        m_baudRate->clear();
        m_baudRate->addItems(r.BaudRates);
    }
    const int at = m_baudRate->findText(wanted);
    // If the wanted rate is not offered, the preset is chosen, or the first item if the preset is
    // missing too.
    m_baudRate->setCurrentIndex(at >= 0 ? at
                                        : std::max(0, static_cast<int>(m_baudRate->findText(r.BaudPreset))));

    // An encoder that does not support initialisation also loses the checked state.
    if (!r.InitEnabled)
        m_initEncoder->setChecked(false);
    m_initEncoder->setEnabled(r.InitEnabled);
    m_scrollRate->setEnabled(r.ScrollEnabled);
    if (r.ScrollEnabled) {
        m_scrollRate->setMaximum(r.ScrollMax);
        if (presets)
            m_scrollRate->setValue(r.ScrollPreset);
    }
    // Encoders without TCP are forced to serial, and all the TCP controls are disabled.
    if (!r.TcpAllowed)
        m_rdsSerial->setChecked(true);
    m_rdsSerial->setEnabled(r.TcpAllowed);
    m_rdsTcp->setEnabled(r.TcpAllowed);
    m_rdsIpAddr->setEnabled(r.TcpAllowed);
    m_rdsIpPort->setEnabled(r.TcpAllowed);
    m_rdsPwd->setEnabled(r.TcpAllowed);
    for (int i = 0; i < 3; ++i) {
        m_sendOption[i]->setText(r.SendOptionCaptions.value(i));
        m_sendOption[i]->setEnabled(r.SendOptionsEnabled);
    }
    if (r.ResetSendOption && presets)
        m_sendOption[0]->setChecked(true);
    // Free leaves block mode to the user. Any other mode forces it on for SetLocked and off
    // otherwise, and locks the box.
    if (r.BlockMode != PrefsRules::TBlockMode::Free)
        m_blockMode->setChecked(r.BlockMode == PrefsRules::TBlockMode::SetLocked);
    m_blockMode->setEnabled(r.BlockMode == PrefsRules::TBlockMode::Free);
    m_blockInterval->setEnabled(r.IntervalEnabled);
}

void TfrmPrefForm::EncoderPicked()
{
    // Presets apply only after the dialog has been shown, not while the stored values are being
    // loaded.
    ApplyEncoderRules(!m_loading);
    // Whatever the rules enabled, the RDS pages stay disabled while RDS is off.
    if (!m_rdsEnabled->isChecked()) {
        m_rdsPage->setEnabled(false);
        m_rdsOptionsPage->setEnabled(false);
    }
}

void TfrmPrefForm::MarkChanged()
{
    if (m_loading)
        return;
    m_changed = true;
    m_save->setEnabled(true);
}

void TfrmPrefForm::SecurityToggled(bool on)
{
    if (m_loading)
        return;
    // Turning security off forgets any password entered in this session.
    if (!on) {
        m_heldPassword.clear();
        return;
    }
    QString first;
    QString second;
    // Signals are blocked while unchecking, so this handler is not run again for the switch-off.
    const auto switchOff = [this] {
        const QSignalBlocker block(m_secEnb);
        m_secEnb->setChecked(false);
        m_heldPassword.clear();
    };
    if (!AskPassword(QString(), &first) ||
        !AskPassword(QStringLiteral("Enter password again to confirm"), &second)) {
        switchOff();
        return;
    }
    if (first != second) {
        m_operator.Warning(QStringLiteral("Passwords do not match. Try again."));
        switchOff();
        return;
    }
    m_heldPassword = first;
}

void TfrmPrefForm::Save()
{
    const TZentorIni ini(m_iniFile);
    const PrefsRules::TPrefsValues v = Values();
    PrefsRules::SavePrefs(ini, v);
    m_outputsPage->Save(ini.Editor(), OutputPasswordCodec(ini, true));
    // m_passwordStored tracks whether a password is on file. It becomes true once one is saved
    // with security on, and false when security is saved off.
    if (v.SecEnb && !v.HeldPassword.isEmpty())
        m_passwordStored = true;
    if (!v.SecEnb)
        m_passwordStored = false;
    // This is also set by SetupFtp, whenever something has been written to the settings file.
    m_savedMark = true;
}

bool TfrmPrefForm::SaveClicked()
{
    // The prefs are validated first, using a file-existence check for paths. The outputs page is
    // checked only when they pass, so at most one warning is shown and nothing is saved.
    QString warning =
        PrefsRules::ValidatePrefs(Values(), [](const QString& path) { return QFileInfo(path).isFile(); });
    if (warning.isEmpty())
        warning = m_outputsPage->Problem();
    if (!warning.isEmpty()) {
        m_operator.Warning(warning);
        return false;
    }
    Save();
    m_changed = false;
    m_save->setEnabled(false);
    return true;
}

bool TfrmPrefForm::AskSaveChanges()
{
    return m_operator.MessageDlg(QStringLiteral("Your preferences have changed. Do you wish to save them?"),
                                 TMsgDlgType::mtConfirmation,
                                 TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes;
}

void TfrmPrefForm::CloseClicked()
{
    // If the user answers Yes but validation fails, the dialog stays open. Answering No closes it
    // without saving.
    if (m_changed && AskSaveChanges() && !SaveClicked())
        return;
    m_changed = false;
    QDialog::reject();
}

void TfrmPrefForm::reject()
{
    // The close box and Escape: a Yes saves what the controls hold, checks or not, so that
    // nothing typed is lost.
    if (m_changed && AskSaveChanges())
        Save();
    m_changed = false;
    QDialog::reject();
}

QString TfrmPrefForm::ChooserStart(const QString& name)
{
    // Relative names in the settings are taken in the home folder, so the choosers start there
    // too, never in the working directory.
    return name.isEmpty() ? nv::ProgramFolder() : HomePath(name);
}

void TfrmPrefForm::ChooseFolder(QLineEdit* field, const QString& title)
{
    // A cancelled chooser returns an empty string and leaves the field unchanged.
    const QString folder = QFileDialog::getExistingDirectory(this, title, ChooserStart(field->text()));
    if (!folder.isEmpty())
        field->setText(folder);
}

void TfrmPrefForm::ChooseComPort(QSpinBox* field)
{
    QStringList ports;
    // COM1..COM9 come first, with their device names, then one line per port the system reports.
    // The combo opens on the box's current number, since row n-1 holds COMn.
    for (int n = 1; n <= 9; ++n)
        ports.append(QStringLiteral("COM%1 (%2)").arg(n).arg(nv::ComPortDeviceName(n, m_iniFile)));
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(QStringLiteral("  found: %1").arg(info.systemLocation()));
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Select COM Port"), QStringLiteral("COM Port"), ports,
                              field->value() - 1, false, &ok);
    // The "found" lines start with spaces and are ignored. For an entry like "COM7 (...)", the
    // single character after "COM" gives 7.
    if (ok && chosen.startsWith(QStringLiteral("COM")))
        field->setValue(chosen.mid(3, 1).toInt());
}

// The templates stay in members until Save writes them; accepting the editor only marks the dialog
// as changed.
void TfrmPrefForm::SetupText()
{
    TfrmUserDefMsgSetup editor(this);
    editor.SetTemplates(m_regularTemplate, m_alternateTemplate);
    nv::PlaceOverOwner(this, &editor);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_regularTemplate = editor.RegularTemplate();
    m_alternateTemplate = editor.AlternateTemplate();
    MarkChanged();
}

void TfrmPrefForm::SetupFtp(const QString& section)
{
    const TZentorIni ini(m_iniFile);
    TFtpSettings all;
    LoadFtpSettings(ini, all);
    // "FTP" selects the first billboard target; any other section selects the second.
    const TFtpTarget& t = section == QStringLiteral("FTP") ? all.Billboard1 : all.Billboard2;
    TfrmFtpDlg_ics dialog(true, m_operator, this);
    dialog.SetEntries(FtpEntriesFor(t));
    nv::PlaceOverOwner(this, &dialog);
    if (RunFtpDialog(dialog) != QDialog::Accepted)
        return;
    const FtpDlg::TEntries out = dialog.Entries();
    TFtpTarget stored;
    stored.ServerURL = out.ServerURL;
    stored.ServerFolder = out.ServerFolder;
    stored.Port = out.Port;
    stored.PassiveMode = out.PassiveMode;
    stored.UserName = out.UserName;
    stored.Password = out.Pwd1;
    stored.Security = out.Security;
    // Accepting writes the target to the ini file at once, separately from the Save button. Only
    // the first password field is stored.
    StoreFtpTarget(ini, section.toLatin1().constData(), stored);
    m_savedMark = true;
}
