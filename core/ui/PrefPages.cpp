// The pages of the preferences dialog: controls, captions and ranges. What the controls do is
// in PrefForm.cpp.
#include "CatalogueModel.h"
#include "PrefForm.h"
#include "RdsEncoders.h"
#include "dmDB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Converts a C string literal to QString as Latin-1; captions, object names and database field
// names in this file pass through it.
QString N(const char* s)
{
    return QString::fromLatin1(s);
}

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(N(name));
    return widget;
}

QCheckBox* Check(const QString& caption, const char* name)
{
    return Named(new QCheckBox(caption), name);
}

// The maximum length caps what the operator can type, and QLineEdit also cuts text longer than it
// when the text is set from code, e.g. a 300-character path in a field capped at 255 keeps its
// first 255 characters.
QLineEdit* Edit(const char* name, int maxLength)
{
    auto* e = Named(new QLineEdit, name);
    e->setMaxLength(maxLength);
    return e;
}

// setRange clamps the value, so a loaded number outside the range shows as the nearest bound, e.g.
// 12 in a 1–9 box shows 9.
QSpinBox* Spin(const char* name, int low, int high)
{
    auto* s = Named(new QSpinBox, name);
    s->setRange(low, high);
    return s;
}

// In a QDialog push buttons are auto-default, so Enter in a field would click the focused one;
// turning that off keeps Enter from firing these buttons.
QPushButton* Button(const QString& caption, const char* name)
{
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

QLabel* Heading(const QString& text)
{
    // A label shows "&&" as it is; captions double the ampersand for buttons and boxes.
    auto* l = new QLabel(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    // font() returns a copy, so the copy is changed and set back; the heading is bold at 1.2 times
    // the label's normal point size.
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}

// The page owns the new layout, and the caller receives it through the out-parameter so each
// builder can stack its group boxes below the heading.
QWidget* Page(const QString& heading, QVBoxLayout** layout)
{
    auto* page = new QWidget;
    *layout = new QVBoxLayout(page);
    (*layout)->addWidget(Heading(heading));
    return page;
}

// The trailing stretch pushes the widgets to the left instead of spreading them over the row; the
// layout has no parent until the caller adds it to one.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// The validator accepts zero to five digits, so the field may be empty and holds at most 99999;
// "30" is accepted while "-1" or "2.5" cannot be typed. The validator is parented to the field and
// goes away with it.
QLineEdit* DigitsEdit(const char* name)
{
    auto* e = Edit(name, 5);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), e));
    e->setMaximumWidth(80);
    return e;
}

} // namespace

// Builds two groups: the default billboard with its folder and file name, and the user-defined
// billboard, each with its own FTP setup button, delay and music-only switch.
QWidget* TfrmPrefForm::BuildBillboardPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Select Text Billboard Posting Options"), &layout);

    auto* bb1 = new QGroupBox(QStringLiteral(" Default Posting - Billboard 1 "));
    auto* g1 = new QFormLayout(bb1);
    m_postTxtFile =
        Check(QStringLiteral("Enable Default Billboard - 3 lines (Billboard Text, Artist, Title)"),
              "chkPostTxtFile");
    m_includeLength = Check(QStringLiteral("Include Cart Length"), "chkIncludeCartLength");
    m_postTxtFtp = Check(QStringLiteral("Upload Text File via FTP"), "chkPostTxtFTP");
    m_setupFtp1 = Button(QStringLiteral("Setup FTP"), "btnSetupFtp1");
    m_delayPost = DigitsEdit("edtDelayPost");
    m_txtBB = Edit("edtTxtBB", 70);
    m_textDir = Edit("edtTextDir", 255);
    m_defTxtFile = Edit("edtDefTxtFile", 100);
    m_postMusicOnly = Check(QStringLiteral("Post Music Category Only"), "chkPostTxtMusicOnly");
    auto* dirButton = Button(QStringLiteral("..."), "btnTextDir");
    auto* fileButton = Button(QStringLiteral("..."), "btnDefTxtFile");
    g1->addRow(m_postTxtFile);
    g1->addRow(Row({m_includeLength, m_postTxtFtp, m_setupFtp1}));
    g1->addRow(QStringLiteral("Delay Posting (in seconds)"), m_delayPost);
    g1->addRow(QStringLiteral("Line 1 - Generic Msg"), m_txtBB);
    g1->addRow(QStringLiteral("Text File Path"), Row({m_textDir, dirButton}));
    g1->addRow(QStringLiteral("Text File Name"), Row({m_defTxtFile, fileButton}));
    g1->addRow(m_postMusicOnly);
    layout->addWidget(bb1);
    connect(dirButton, &QPushButton::clicked, this,
            [this] { ChooseFolder(m_textDir, QStringLiteral("Select Text File Path")); });
    // Only the file name is kept for the default billboard, because its folder is held in the Text
    // File Path field; picking "/data/text/now.txt" stores "now.txt".
    connect(fileButton, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), ChooserStart(m_textDir->text()),
                                                          QStringLiteral("All Files (*)"));
        if (!name.isEmpty())
            m_defTxtFile->setText(QFileInfo(name).fileName());
    });

    auto* bb2 = new QGroupBox(QStringLiteral(" User-Defined Text - Billboard 2 "));
    auto* g2 = new QFormLayout(bb2);
    m_postUserDef = Check(QStringLiteral("Enable User-Defined Billboard"), "chkPostUserDefTxtFile");
    auto* setupText = Button(QStringLiteral("Setup Text"), "btnSetupText");
    m_postUserDefFtp = Check(QStringLiteral("Upload Text File via FTP"), "chkPostUserDefTxtFTP");
    m_setupFtp2 = Button(QStringLiteral("Setup FTP"), "btnSetupFtp2");
    m_userDefDelay = DigitsEdit("edtUserDefDelayPost");
    m_userDefFile = Edit("edtUserDefTxtFile", 100);
    auto* userFileButton = Button(QStringLiteral("..."), "btnUserDefTxtFile");
    m_userDefMusicOnly = Check(QStringLiteral("Post Music Category Only"), "chkUserDefPostMusicOnly");
    g2->addRow(Row({m_postUserDef, setupText}));
    g2->addRow(Row({m_postUserDefFtp, m_setupFtp2}));
    g2->addRow(QStringLiteral("Delay Posting (in seconds)"), m_userDefDelay);
    g2->addRow(QStringLiteral("User Text File Name"), Row({m_userDefFile, userFileButton}));
    g2->addRow(m_userDefMusicOnly);
    layout->addWidget(bb2);
    layout->addStretch(1);
    connect(setupText, &QPushButton::clicked, this, &TfrmPrefForm::SetupText);
    // Both billboards use the same FTP setup routine, told apart by the section name passed in.
    connect(m_setupFtp1, &QPushButton::clicked, this, [this] { SetupFtp(QStringLiteral("FTP")); });
    connect(m_setupFtp2, &QPushButton::clicked, this, [this] { SetupFtp(QStringLiteral("FTPUserDef")); });
    // Unlike the default billboard, the user-defined file keeps the full path the chooser returns.
    connect(userFileButton, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, QString(), ChooserStart(m_userDefFile->text()), QStringLiteral("All Files (*)"));
        if (!name.isEmpty())
            m_userDefFile->setText(name);
    });
    // Minimum widths keep long paths readable, since Row adds a stretch after each field.
    m_textDir->setMinimumWidth(320);
    m_defTxtFile->setMinimumWidth(320);
    m_userDefFile->setMinimumWidth(320);
    return page;
}

// Builds the music database switches and the inventory file group: its use, auto-refresh, local or
// remote location and file name.
QWidget* TfrmPrefForm::BuildGlobalPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Select Global Posting Options "), &layout);
    m_altMessages =
        Check(QStringLiteral("Yes, use alternate messages for non-music content"), "chkAltMessages");
    m_useMusic = Check(QStringLiteral("Use Music Db"), "chkUseMusic");
    layout->addWidget(m_altMessages);
    layout->addWidget(m_useMusic);
    auto* explain =
        new QLabel(QStringLiteral("Carts of the Music category are looked up in the music database for "
                                  "their title and artist."));
    explain->setWordWrap(true);
    layout->addWidget(explain);
    auto* inv = new QGroupBox(QStringLiteral(" XStudio/DCS/Maestro Inventory File (if used)"));
    auto* g = new QVBoxLayout(inv);
    m_useInvFile = Check(QStringLiteral("Use Inventgory File"), "chkUseInvFile");
    m_autoRefreshInv = Check(QStringLiteral("Auto-refresh inventory"), "chkAutoRefreshInv");
    auto* location = new QGroupBox(QStringLiteral(" Inventory File Location "));
    // Both radio buttons share the location group box as parent, so Qt makes them exclusive with
    // each other.
    m_invLocal = Named(new QRadioButton(QStringLiteral("Local")), "rbInvLocal");
    m_invRemote = Named(new QRadioButton(QStringLiteral("Remote Host")), "rbInvRemote");
    auto* lr = new QHBoxLayout(location);
    lr->addWidget(m_invLocal);
    lr->addWidget(m_invRemote);
    m_invFileName = Edit("edtInvFileName", 255);
    m_invFileName->setMinimumWidth(380);
    m_invChooser = Button(QStringLiteral("..."), "btnInvFileName");
    g->addWidget(m_useInvFile);
    g->addWidget(m_autoRefreshInv);
    g->addWidget(location);
    g->addWidget(new QLabel(QStringLiteral("Inventory Filename")));
    g->addLayout(Row({m_invFileName, m_invChooser}));
    layout->addWidget(inv);
    layout->addStretch(1);
    connect(m_invChooser, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, QString(), QFileInfo(ChooserStart(m_invFileName->text())).path(),
            QStringLiteral("Inventory Files (CMINV??.DAT);;Extended Inventory (*.EIF);;All Files (*.*)"));
        if (!name.isEmpty())
            m_invFileName->setText(name);
    });
    return page;
}

// Builds the audio host page: serial or TCP/IP connection, the COM port with auto-open, and the
// TCP/IP address, ports, user name, event logging and transfer folder.
QWidget* TfrmPrefForm::BuildHostPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Setup Audio Host Communications"), &layout);
    auto* method = new QGroupBox(QStringLiteral(" Connection Method "));
    m_connSerial = Named(new QRadioButton(QStringLiteral("Serial")), "rbConnSerial");
    m_connTcp = Named(new QRadioButton(QStringLiteral("TCPIP")), "rbConnTcpip");
    auto* ml = new QHBoxLayout(method);
    ml->addWidget(m_connSerial);
    ml->addWidget(m_connTcp);
    layout->addWidget(method);

    auto* com = new QGroupBox(QStringLiteral("COM Port Selection"));
    m_autoOpen = Check(QStringLiteral("Auto-Open COM Port"), "chkAutoOpen");
    // COM ports are limited to 1 through 9 here; the Select COM Port button fills this box through
    // ChooseComPort.
    m_portNo = Spin("spnPortNo", 1, 9);
    m_selectPort = Button(QStringLiteral("Select COM Port"), "btnSelectComPort");
    auto* cl = new QHBoxLayout(com);
    cl->addWidget(m_autoOpen);
    cl->addWidget(m_portNo);
    cl->addWidget(m_selectPort);
    cl->addStretch(1);
    layout->addWidget(com);
    connect(m_selectPort, &QPushButton::clicked, this, [this] { ChooseComPort(m_portNo); });

    auto* tcp = new QGroupBox(QStringLiteral(" TCPIP Connection Info "));
    auto* f = new QFormLayout(tcp);
    m_ipAddress = Named(new QLineEdit, "edtIPAddress");
    // The mask fixes the three dots and lets each group take up to three optional digits, with a
    // space as the blank character.
    m_ipAddress->setInputMask(QStringLiteral("000.000.000.000; "));
    m_ipAddress->setMaximumWidth(160);
    // Both host ports share the range 5000–6999.
    m_listenPort = Spin("spnListenPort", 5000, 6999);
    m_xfrPort = Spin("spnXfrPort", 5000, 6999);
    m_hostUser = Edit("edtHostUserName", 100);
    m_eventLogging = Check(QStringLiteral("Enable Event Logging"), "chkEventLogging");
    m_xfrDir = Edit("edtXfrDir", 255);
    m_xfrDir->setMinimumWidth(320);
    m_xfrDirChooser = Button(QStringLiteral("..."), "btnXfrDir");
    f->addRow(QStringLiteral("IP Address"), m_ipAddress);
    f->addRow(QStringLiteral("Listen Port"), m_listenPort);
    f->addRow(QStringLiteral("File Transfer Port"), m_xfrPort);
    f->addRow(QStringLiteral("User Name"), m_hostUser);
    f->addRow(m_eventLogging);
    f->addRow(QStringLiteral("Local File Transfer Directory"), Row({m_xfrDir, m_xfrDirChooser}));
    layout->addWidget(tcp);
    layout->addStretch(1);
    connect(m_xfrDirChooser, &QPushButton::clicked, this,
            [this] { ChooseFolder(m_xfrDir, QStringLiteral("Select Local File Transfer Directory")); });
    return page;
}

// Builds five check boxes, one per host channel, matching the five entries of m_monCh.
QWidget* TfrmPrefForm::BuildChannelPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Select Host Audio Channels to Monitor"), &layout);
    auto* box = new QGroupBox(QStringLiteral(" Audio Channels to Monitor and Post "));
    auto* l = new QVBoxLayout(box);
    // The doubled ampersand in the fourth caption shows as one "&" on the check box instead of
    // becoming a shortcut.
    static const char* const captions[] = {"Channel 1 (Default)", "Channel 2", "Channel 3",
                                           "Channel 4 (XStudio 3 && Maestro only)",
                                           "Channel 5 (Maestro only)"};
    static const char* const names[] = {"chkMonCh1", "chkMonCh2", "chkMonCh3", "chkMonCh4", "chkMonCh5"};
    for (int i = 0; i < 5; ++i) {
        m_monCh[i] = Check(N(captions[i]), names[i]);
        l->addWidget(m_monCh[i]);
    }
    layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

// Builds two linked grids on the catalogue tables: categories with their cart mask list, and
// messages with three text lines and two dates. Edits here go to the database through the models
// and StoreMessageField, not through Save.
QWidget* TfrmPrefForm::BuildCategoryPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Setup Cart Categories && Messages"), &layout);
    // Makes a row of six buttons named from the prefix, e.g. "navCat" plus "First" gives
    // "navCatFirst"; buttons 0–3 call go with 0 first, 1 prior, 2 next, 3 last, button 4 calls
    // insert and button 5 calls remove.
    auto navigator = [this](const char* prefix, std::function<void(int)> go, std::function<void()> insert,
                            std::function<void()> remove) {
        auto* row = new QHBoxLayout;
        static const char* const captions[] = {"|<", "<", ">", ">|", "+", "-"};
        static const char* const hints[] = {"First", "Prior", "Next", "Last", "Insert", "Delete"};
        for (int i = 0; i < 6; ++i) {
            // The empty name given here is replaced on the next line by the prefixed one.
            auto* b = Button(N(captions[i]), "");
            b->setObjectName(N(prefix) + N(hints[i]));
            b->setToolTip(N(hints[i]));
            b->setMaximumWidth(36);
            row->addWidget(b);
            if (i < 4)
                connect(b, &QPushButton::clicked, this, [go, i] { go(i); });
            else if (i == 4)
                connect(b, &QPushButton::clicked, this, [insert] { insert(); });
            else
                connect(b, &QPushButton::clicked, this, [remove] { remove(); });
        }
        row->addStretch(1);
        return row;
    };
    // Moves the grid's current row; with no current row the start is row 0. With 5 rows and row 4
    // current, "next" targets 5 and nothing happens; on an empty grid every target fails the range
    // check, so nothing is selected.
    const auto step = [](QTableView* grid, int how) {
        const int rows = grid->model()->rowCount();
        const int cur = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
        const int target = how == 0 ? 0 : how == 1 ? cur - 1 : how == 2 ? cur + 1 : rows - 1;
        if (target >= 0 && target < rows)
            grid->setCurrentIndex(grid->model()->index(target, 0));
    };

    auto* cats = new QGroupBox(QStringLiteral(" Categories / Cart Masks "));
    auto* cl = new QGridLayout(cats);
    // The table is fetched through a callback on each use, so the model sees no table (null)
    // whenever the catalogue is not open, including when the dialog was given no data module.
    m_catModel = new TCatalogueModel(
        [this]() -> TffTable* { return CatalogueOpen() ? m_data->ffCartCat.get() : nullptr; },
        {N("Category"), N("Masks")}, {N("Category"), N("Masks")}, this);
    // When the Category field of a row is renamed, FollowRename passes the old and new names to
    // RenameMessagesOfCategory so the category's messages follow it.
    m_catModel->RenameField = N("Category");
    m_catModel->FollowRename = [this](const QVariant& oldName, const QVariant& newName) {
        RenameMessagesOfCategory(oldName.toString(), newName.toString());
    };
    m_catGrid = Named(new QTableView, "gridCategories");
    m_catGrid->setModel(m_catModel);
    // Only the category name is shown in the grid; the Masks column stays hidden.
    m_catGrid->setColumnHidden(1, true);
    m_catGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_catGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_catGrid->horizontalHeader()->setStretchLastSection(true);
    cl->addWidget(m_catGrid, 0, 0);
    // The insert button adds a category with an empty name, while the message navigator uses "New
    // Message".
    cl->addLayout(navigator(
                      "navCat", [this, step](int how) { step(m_catGrid, how); },
                      [this] { InsertCategory(QString()); }, [this] { DeleteCurrentCategory(); }),
                  1, 0);
    auto* maskBox = new QVBoxLayout;
    maskBox->addWidget(new QLabel(QStringLiteral("Category Masks")));
    m_masks = Named(new QListWidget, "lstMasks");
    maskBox->addWidget(m_masks);
    auto* add = Button(QStringLiteral("&Add"), "btnAddMask");
    auto* edit = Button(QStringLiteral("&Edit"), "btnEditMask");
    auto* del = Button(QStringLiteral("&Delete"), "btnDeleteMask");
    maskBox->addLayout(Row({add, edit, del}));
    // The mask list and its buttons span both grid rows to the right of the categories.
    cl->addLayout(maskBox, 0, 1, 2, 1);
    layout->addWidget(cats, 1);
    connect(add, &QPushButton::clicked, this, &TfrmPrefForm::AddMask);
    connect(edit, &QPushButton::clicked, this, &TfrmPrefForm::EditSelectedMask);
    connect(del, &QPushButton::clicked, this, &TfrmPrefForm::DeleteSelectedMask);
    // Moving the current row reloads the category's dependents through SelectCategory; the row is
    // -1 when the grid has no current index.
    connect(m_catGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { SelectCategory(current.row()); });

    auto* msgs = new QGroupBox(QStringLiteral(" Category Messages "));
    auto* ml = new QGridLayout(msgs);
    // The message model reads six fields, but the grid hides columns 1 to 5, so only the
    // description shows; the lines and dates appear in the edits beside it.
    m_msgModel =
        new TCatalogueModel([this]() -> TffTable* { return CatalogueOpen() ? m_data->ffMsg.get() : nullptr; },
                            {N("Desc"), N("Line1"), N("Line2"), N("Line3"), N("BegDate"), N("EndDate")},
                            {N("Description")}, this);
    m_msgGrid = Named(new QTableView, "gridMessages");
    m_msgGrid->setModel(m_msgModel);
    for (int c = 1; c < 6; ++c)
        m_msgGrid->setColumnHidden(c, true);
    m_msgGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_msgGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_msgGrid->horizontalHeader()->setStretchLastSection(true);
    ml->addWidget(m_msgGrid, 0, 0, 5, 1);
    ml->addLayout(navigator(
                      "navMsg", [this, step](int how) { step(m_msgGrid, how); },
                      [this] { InsertMessage(QStringLiteral("New Message")); },
                      [this] { DeleteCurrentMessage(); }),
                  5, 0);
    ml->addWidget(new QLabel(QStringLiteral("Message Lines 1, 2, 3")), 0, 1, 1, 2);
    static const char* const lineNames[] = {"edtLine1", "edtLine2", "edtLine3"};
    static const char* const lineFields[] = {"Line1", "Line2", "Line3"};
    // Each line edit stores its field when editing finishes (Enter or loss of focus), not on every
    // key; field and name are captured by value so each lambda keeps its own line.
    for (int i = 0; i < 3; ++i) {
        m_msgLine[i] = Edit(lineNames[i], 70);
        m_msgLine[i]->setMinimumWidth(260);
        ml->addWidget(m_msgLine[i], i + 1, 1, 1, 2);
        QLineEdit* field = m_msgLine[i];
        const QString name = N(lineFields[i]);
        connect(field, &QLineEdit::editingFinished, this,
                [this, field, name] { StoreMessageField(name, field->text()); });
    }
    // Both dates use a calendar popup and ISO-style display, e.g. 2024-03-01 shows as
    // "2024-03-01".
    m_begDate = Named(new QDateEdit, "dtBegDate");
    m_endDate = Named(new QDateEdit, "dtEndDate");
    for (QDateEdit* d : {m_begDate, m_endDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // The "&" in each caption gives an Alt shortcut that moves focus to its buddy date edit.
    auto* begLabel = new QLabel(QStringLiteral("&Beg Date"));
    auto* endLabel = new QLabel(QStringLiteral("E&nd Date"));
    begLabel->setBuddy(m_begDate);
    endLabel->setBuddy(m_endDate);
    ml->addLayout(Row({begLabel, m_begDate, endLabel, m_endDate}), 4, 1, 1, 2);
    // Dates go to the database when editing finishes, as the message lines do.
    connect(m_begDate, &QDateEdit::editingFinished, this,
            [this] { StoreMessageField(N("BegDate"), m_begDate->date()); });
    connect(m_endDate, &QDateEdit::editingFinished, this,
            [this] { StoreMessageField(N("EndDate"), m_endDate->date()); });
    connect(m_msgGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { SelectMessage(current.row()); });
    layout->addWidget(msgs, 1);
    return page;
}

// Builds the RDS feed page: the enable check box, then one inner widget holding the encoder
// choice, serial or TCP/IP connection, COM port and baud rate, startup initialisation, scroll rate
// and TCP/IP address, port and password.
QWidget* TfrmPrefForm::BuildRdsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("RDS Encoder Communications Setup"), &layout);
    auto* feed = new QGroupBox(QStringLiteral(" RDS/RBDS Encoder Feed Setup "));
    auto* fl = new QVBoxLayout(feed);
    m_rdsEnabled = Check(QStringLiteral("Enable RDS/RBDS Data Send"), "chkRdsEnabled");
    fl->addWidget(m_rdsEnabled);
    // Everything below the enable check box lives in m_rdsPage, so that widget can be handled as
    // one unit apart from the check box.
    m_rdsPage = new QWidget;
    auto* inner = new QVBoxLayout(m_rdsPage);
    inner->setContentsMargins(0, 0, 0, 0);
    m_encoder = Named(new QComboBox, "cboEncoder");
    // Encoder names are sorted alphabetically for display, while each item keeps its model number
    // as item data; the combo row is therefore not the model number, and the number must be read
    // from the item data.
    QList<QPair<QString, int>> names;
    for (int i = 0; i < RdsEncoders::kModelCount; ++i)
        names.append({RdsEncoders::ModelName(i), i});
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& n : names)
        m_encoder->addItem(n.first, n.second);
    inner->addLayout(Row({new QLabel(QStringLiteral("RDS / RBDS Encoder")), m_encoder}));
    auto* type = new QGroupBox(QStringLiteral(" Connection Type "));
    m_rdsSerial = Named(new QRadioButton(QStringLiteral("Serial")), "rbRdsSerial");
    m_rdsTcp = Named(new QRadioButton(QStringLiteral("TCP/IP")), "rbRdsTcpip");
    auto* tl = new QHBoxLayout(type);
    tl->addWidget(m_rdsSerial);
    tl->addWidget(m_rdsTcp);
    inner->addWidget(type);
    auto* com = new QGroupBox(QStringLiteral(" RDS COM Port Selection "));
    auto* cl = new QFormLayout(com);
    m_rdsPort = Spin("spnRdsPort", 1, 9);
    m_selectRdsPort = Button(QStringLiteral("Select COM Port"), "btnSelectRdsPort");
    // The baud rate combo gets no items in this builder.
    m_baudRate = Named(new QComboBox, "cboBaudRate");
    cl->addRow(QStringLiteral("COM Port"), Row({m_rdsPort, m_selectRdsPort}));
    cl->addRow(QStringLiteral("COM Port Baud Rate"), m_baudRate);
    inner->addWidget(com);
    connect(m_selectRdsPort, &QPushButton::clicked, this, [this] { ChooseComPort(m_rdsPort); });
    m_initEncoder = Check(QStringLiteral(" Initialize Encoder on Startup"), "chkInitEncoder");
    m_scrollRate = Spin("spnScrollRate", 1, 9);
    inner->addWidget(m_initEncoder);
    inner->addLayout(Row({new QLabel(QStringLiteral("Radio Text Scroll Rate")), m_scrollRate}));
    auto* tcp = new QGroupBox(QStringLiteral(" TCP/IP Properties "));
    auto* pl = new QFormLayout(tcp);
    m_rdsIpAddr = Edit("edtRdsIpAddr", 255);
    // The encoder's TCP/IP port accepts the whole port range 1–65535.
    m_rdsIpPort = Spin("spnRdsIpPort", 1, 65535);
    m_rdsPwd = Edit("edtRdsPwd", 255);
    m_rdsPwd->setEchoMode(QLineEdit::Password); // never shown to whoever stands behind the operator
    pl->addRow(QStringLiteral("Address:"), m_rdsIpAddr);
    pl->addRow(QStringLiteral("Port:"), m_rdsIpPort);
    pl->addRow(QStringLiteral("Password:"), m_rdsPwd);
    inner->addWidget(tcp);
    fl->addWidget(m_rdsPage);
    layout->addWidget(feed);
    layout->addStretch(1);
    return page;
}

// Builds the RDS options page: three send options, software block mode with its interval, the
// station ID prefix, music-only posting and the delay between text and dynamic PS sends, all
// inside m_rdsOptionsPage.
QWidget* TfrmPrefForm::BuildRdsOptionsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Setup RDS Options"), &layout);
    m_rdsOptionsPage = new QWidget;
    auto* inner = new QVBoxLayout(m_rdsOptionsPage);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* send = new QGroupBox(QStringLiteral(" Text Send Options "));
    auto* sl = new QVBoxLayout(send);
    static const char* const names[] = {"rbSendOption0", "rbSendOption1", "rbSendOption2"};
    // The three send options are created without captions here; sharing the send group box as
    // parent makes them exclusive.
    for (int i = 0; i < 3; ++i) {
        m_sendOption[i] = Named(new QRadioButton, names[i]);
        sl->addWidget(m_sendOption[i]);
    }
    inner->addWidget(send);
    auto* block = new QGroupBox(QStringLiteral(" Software Block Mode "));
    m_blockMode = Check(QStringLiteral("Use Software Block Mode"), "chkBlockMode");
    // The block interval is limited to 1–59 seconds.
    m_blockInterval = Spin("spnBlockInterval", 1, 59);
    auto* bl = new QHBoxLayout(block);
    bl->addWidget(m_blockMode);
    bl->addWidget(new QLabel(QStringLiteral("Interval (in seconds)")));
    bl->addWidget(m_blockInterval);
    bl->addStretch(1);
    inner->addWidget(block);
    auto* msg = new QGroupBox(QStringLiteral(" RDS Message Options "));
    auto* ml = new QFormLayout(msg);
    m_sendExtraText = Check(QStringLiteral("Prepend Station ID to Standard Messages"), "chkSendExtraText");
    // The station ID text is capped at 16 characters.
    m_extraText = Edit("edtExtraText", 16);
    m_rdsMusicOnly = Check(QStringLiteral("Post Music Category Only"), "chkRDSMusicOnly");
    ml->addRow(m_sendExtraText);
    ml->addRow(QStringLiteral("Station ID Text:"), m_extraText);
    ml->addRow(m_rdsMusicOnly);
    inner->addWidget(msg);
    auto* adv = new QGroupBox(QStringLiteral(" Advanced Options "));
    auto* al = new QFormLayout(adv);
    m_allSendDelay =
        Check(QStringLiteral("When both Text && Dynamic PS are sent, insert a delay between data sends"),
              "chkAllSendDelay");
    // The delay between data sends runs from 50 to 5000 milliseconds.
    m_sendDelay = Spin("spnSendDelay", 50, 5000);
    al->addRow(m_allSendDelay);
    al->addRow(QStringLiteral("Interval (in milliseconds)"), m_sendDelay);
    inner->addWidget(adv);
    layout->addWidget(m_rdsOptionsPage);
    layout->addStretch(1);
    return page;
}

// Builds the remote maintenance switch with its name (up to 20 characters) and the configuration
// security switch.
QWidget* TfrmPrefForm::BuildMiscPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Setup Miscellaneous Options"), &layout);
    auto* remote = new QGroupBox(QStringLiteral(" Remote Access for Database Maintenance "));
    auto* rl = new QFormLayout(remote);
    m_allowRemote = Check(QStringLiteral("Allow Remote Database Maintenance"), "chkAllowRemote");
    m_remoteName = Edit("edtRemoteName", 20);
    rl->addRow(m_allowRemote);
    rl->addRow(QStringLiteral("Remote Name"), m_remoteName);
    layout->addWidget(remote);
    auto* sec = new QGroupBox(QStringLiteral("Security Preference"));
    auto* sl = new QVBoxLayout(sec);
    m_secEnb = Check(QStringLiteral("Enable Configuration Security"), "chkSecEnb");
    sl->addWidget(m_secEnb);
    layout->addWidget(sec);
    layout->addStretch(1);
    return page;
}

// Connects every settings control to MarkChanged so an edit marks the dialog changed. It finds
// controls with findChildren, so it must run after all pages are built and parented into this
// dialog; controls created later are not watched.
void TfrmPrefForm::WatchChanges()
{
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::toggled, this, &TfrmPrefForm::MarkChanged);
    // Switching a radio button toggles both the one turned on and the one turned off, so
    // MarkChanged can run twice for one click.
    for (QRadioButton* r : findChildren<QRadioButton*>())
        connect(r, &QRadioButton::toggled, this, &TfrmPrefForm::MarkChanged);
    for (QSpinBox* s : findChildren<QSpinBox*>())
        connect(s, &QSpinBox::valueChanged, this, &TfrmPrefForm::MarkChanged);
    // Only these two combo boxes are watched, and only for a change of the current index.
    for (QComboBox* c : {m_encoder, m_baudRate})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmPrefForm::MarkChanged);
    // The category page's fields are stored in the database at once, not with the settings.
    const QList<QLineEdit*> catalogue = {m_msgLine[0], m_msgLine[1], m_msgLine[2]};
    // Line edits inside spin and date edits are skipped, since spin boxes already report through
    // valueChanged and date edits store straight to the database; the three message lines are
    // skipped for the same reason.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        if (!catalogue.contains(e) && !qobject_cast<QAbstractSpinBox*>(e->parent()))
            connect(e, &QLineEdit::textChanged, this, &TfrmPrefForm::MarkChanged);
    }
}
