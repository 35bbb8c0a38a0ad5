/*
 * GoogleTest cases drive the Zentor preferences dialog headlessly inside a temporary home: each
 * case seeds Zentor.ini, opens the dialog already shown, works its widgets by object name and then
 * checks what reached the file and which texts the headless operator was shown. PrefCatalogueTest
 * adds a live data module so category, mask and message edits can be read back from the tables.
 * PrefControllerTest adds a main controller and main window to follow saved or confirmed settings
 * into the running components, the FTP status window and the password gate. Answers must be queued
 * on op before the action that asks, and Asked() returns every text shown, in order.
 */
#include "PrefForm.h"

#include "CatalogueModel.h"
#include "LogFacade.h"
#include "Main.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "UserDefMsgSetup.h"
#include "dmDB.h"
#include "dmRDS.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "frmMain.h"
#include "leMaskEdit.h"
#include "nvIniFiles.h"
#include "nv_icsFTP_Dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Looks a descendant up by object name; when it is absent a non-fatal expectation records the name
// and the null pointer is still returned to the caller.
template <class T>
T* Child(QWidget& w, const char* name)
{
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class PrefFormTest : public TTempHomeTest
{
protected:
    // Zentor.ini inside the temporary home; it does not exist until something writes it.
    QString IniFile() const { return PathOf(QStringLiteral("Zentor.ini")); }
    // A new editor on each call, addressed by the full path held in the file name.
    TIniEditor Ini() const { return TIniEditor(IniFile(), TFileLocation::PathInFileName); }

    // The dialog as the operator sees it: shown, so loading is over.
    std::unique_ptr<TfrmPrefForm> Open(TdmData* data = nullptr)
    {
        // A null data module opens the dialog without a database; op receives every question the
        // dialog asks.
        auto form = std::make_unique<TfrmPrefForm>(IniFile(), data, op);
        form->show();
        // A failed wait only records an expectation failure; the form is returned either way.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    void PickEncoder(TfrmPrefForm& form, int encoder)
    {
        auto* combo = Child<QComboBox>(form, "cboEncoder");
        // The encoder number is looked up as item data, not as a row index; a number not in the
        // list gives -1, which leaves the combo with no current item.
        combo->setCurrentIndex(combo->findData(encoder));
    }

    // Keeps only the shown text of each request, in the order asked, so a whole dialogue can be
    // compared with one list.
    QStringList Asked() const
    {
        QStringList texts;
        for (const TDialogRequest& r : op.Asked())
            texts.append(r.Text);
        return texts;
    }

    // Shared by every form, data module and controller in a test, so queued answers and asked
    // texts pile up across all of them.
    THeadlessOperator op;
};

// An untouched dialog keeps Save disabled, masks the RDS password and closes without a question.
TEST_F(PrefFormTest, OpeningAndClosingUntouchedAsksAndSavesNothing)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zentor Preferences"));
    EXPECT_FALSE(Child<QPushButton>(*form, "btnSave")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(*form, "edtRdsPwd")->echoMode(), QLineEdit::Password);
    QTest::mouseClick(Child<QPushButton>(*form, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(op.Asked().empty());
    EXPECT_FALSE(form->SavedMark());
    // Nothing changed, so the file is not even created.
    EXPECT_FALSE(QFileInfo::exists(IniFile()));
}

// Encoder presets overwrite the page as soon as the encoder combo changes.
TEST_F(PrefFormTest, EncoderPresetsFollowThePickedEncoder)
{
    Ini().WriteBool(QStringLiteral("RDS"), QStringLiteral("Enabled"), true);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("Encoder"), 1);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("SendOptions"), 1);
    auto form = Open();
    // Page 5 holds the RDS encoder controls used below.
    form->SelectPage(5);
    auto* baud = Child<QComboBox>(*form, "cboBaudRate");
    auto* scroll = Child<QSpinBox>(*form, "spnScrollRate");
    auto* dynamicPs = Child<QRadioButton>(*form, "rbSendOption1");
    EXPECT_EQ(dynamicPs->text(), QStringLiteral("Dynamic PS Only"));
    EXPECT_TRUE(dynamicPs->isChecked());

    // Encoder 5 forces 2400 baud and disables the scroll rate, but keeps the stored Dynamic PS
    // choice; the change alone enables Save.
    PickEncoder(*form, 5);
    EXPECT_EQ(baud->currentText(), QStringLiteral("2400"));
    EXPECT_FALSE(scroll->isEnabled());
    EXPECT_TRUE(dynamicPs->isChecked()); // encoder 5 sends dynamic PS too
    EXPECT_TRUE(Child<QPushButton>(*form, "btnSave")->isEnabled());

    // Encoder 3 relabels the second option as PS Only and forces the first option, which is then
    // checked but disabled, as is block mode.
    PickEncoder(*form, 3);
    auto* first = Child<QRadioButton>(*form, "rbSendOption0");
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(first->text(), QStringLiteral("Text Only"));
    EXPECT_EQ(dynamicPs->text(), QStringLiteral("PS Only"));
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(*form, "chkBlockMode")->isEnabled());

    // Encoder 0 brings back 9600 baud and an enabled scroll rate of 9 with a maximum of 250, and
    // checks block mode.
    PickEncoder(*form, 0);
    EXPECT_EQ(baud->currentText(), QStringLiteral("9600"));
    EXPECT_TRUE(scroll->isEnabled());
    EXPECT_EQ(scroll->value(), 9);
    EXPECT_EQ(scroll->maximum(), 250);
    EXPECT_TRUE(Child<QCheckBox>(*form, "chkBlockMode")->isChecked());
}

// Encoder 4 has no TCP/IP mode, so a stored CommMode of 1 is shown, held and written as serial
// (0).
TEST_F(PrefFormTest, StoredTcpConnectionOfASerialOnlyEncoderOpensAndSavesAsSerial)
{
    Ini().WriteBool(QStringLiteral("RDS"), QStringLiteral("Enabled"), true);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("Encoder"), 4);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("CommMode"), 1);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("RDSPort"), 5);
    auto form = Open();
    EXPECT_TRUE(Child<QRadioButton>(*form, "rbRdsSerial")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*form, "rbRdsTcpip")->isEnabled());
    // The correction is already in the dialog's values before any save.
    EXPECT_EQ(form->Values().CommMode, 0);
    ASSERT_TRUE(form->SaveClicked());
    EXPECT_EQ(Ini().ReadInt(QStringLiteral("RDS"), QStringLiteral("CommMode"), -1), 0);
    EXPECT_TRUE(form->SavedMark());
}

// Values the widgets' ranges could not hold must still be written back unchanged when something
// else is saved.
TEST_F(PrefFormTest, ValuesSetInTheFileOutsideTheDialogsRangesSurviveASave)
{
    Ini().WriteStr(QStringLiteral("TCPIP"), QStringLiteral("IPAddress"), QStringLiteral("10.1.20.3"));
    Ini().WriteInt(QStringLiteral("TCPIP"), QStringLiteral("ListenPort"), 25390);
    Ini().WriteInt(QStringLiteral("TCPIP"), QStringLiteral("XfrPort"), 26000);
    auto form = Open();
    form->SelectPage(1);
    // Toggling an unrelated box gives the dialog a change to save.
    Child<QCheckBox>(*form, "chkAltMessages")->click();
    // On failure the message lists every text the operator was shown, joined by '|'.
    ASSERT_TRUE(form->SaveClicked()) << Asked().join(u'|').toStdString();
    EXPECT_EQ(Ini().ReadStr(QStringLiteral("TCPIP"), QStringLiteral("IPAddress"), QString()),
              QStringLiteral("10.1.20.3"));
    EXPECT_EQ(Ini().ReadInt(QStringLiteral("TCPIP"), QStringLiteral("ListenPort"), 0), 25390);
    EXPECT_EQ(Ini().ReadInt(QStringLiteral("TCPIP"), QStringLiteral("XfrPort"), 0), 26000);
    // Destroys the dialog before the loop opens a new one on the same file.
    form.reset();

    // The address field takes four numbers; a host named in the file is kept as it is.
    for (const char* host : {"audiohost.local", "studio-a", "10.1.20", "10.1.20.3.4", "host.a.b.c"}) {
        // Names, a three-part and a five-part address all fail the four-number field and must be
        // written back as found.
        Ini().WriteStr(QStringLiteral("TCPIP"), QStringLiteral("IPAddress"), QString::fromLatin1(host));
        // Reset each round so the click below is always a change.
        Ini().WriteBool(QStringLiteral("General"), QStringLiteral("AltMessages"), false);
        form = Open();
        form->SelectPage(1);
        Child<QCheckBox>(*form, "chkAltMessages")->click();
        ASSERT_TRUE(form->SaveClicked()) << Asked().join(u'|').toStdString();
        EXPECT_EQ(Ini().ReadStr(QStringLiteral("TCPIP"), QStringLiteral("IPAddress"), QString()),
                  QString::fromLatin1(host));
        form.reset();
    }
}

// Each failing save stops at its first failed check, so the four fixes below produce exactly one
// warning each, in the order of the checks.
TEST_F(PrefFormTest, ValidationWarnsInOrderAndSavesOnlyWhenAllPass)
{
    Ini().WriteBool(QStringLiteral("RDS"), QStringLiteral("Enabled"), true);
    // RDS COM port 1 clashes with the host COM port until the RDS port is moved to 2.
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("RDSPort"), 1);
    auto form = Open();
    form->SelectPage(1);
    // Inventory file on with an empty name gives the first warning.
    Child<QCheckBox>(*form, "chkUseInvFile")->click();
    // 5390 equals the listen port, so the port check fails until the transfer port becomes 6000.
    Child<QSpinBox>(*form, "spnXfrPort")->setValue(5390);
    // Security switched on but both password entries cancelled: it goes off again.
    form->AskPassword = [](const QString&, QString*) {
        return false;
    };
    form->SelectPage(7);
    Child<QCheckBox>(*form, "chkSecEnb")->click();
    EXPECT_FALSE(Child<QCheckBox>(*form, "chkSecEnb")->isChecked());

    // Each save fails until the last fix; none of the cancelled password prompts adds a text to
    // Asked().
    EXPECT_FALSE(form->SaveClicked());
    auto* name = Child<QLineEdit>(*form, "edtInvFileName");
    // A name typed for a file that does not exist yet moves the failure to the existence check.
    QTest::keyClicks(name, QStringLiteral("missing.dat"));
    EXPECT_FALSE(form->SaveClicked());
    // Creating the file moves the failure on to the port check.
    WriteFile(QStringLiteral("missing.dat"), "inventory");
    EXPECT_FALSE(form->SaveClicked());
    Child<QSpinBox>(*form, "spnXfrPort")->setValue(6000);
    EXPECT_FALSE(form->SaveClicked());
    Child<QSpinBox>(*form, "spnRdsPort")->setValue(2);
    EXPECT_TRUE(form->SaveClicked());
    EXPECT_EQ(Asked(),
              (QStringList{QStringLiteral("You must enter an inventory file name."),
                           QStringLiteral("The inventory file missing.dat does not exist"),
                           QStringLiteral("The Listen Port and File Transfer Port values must be different."),
                           QStringLiteral("The Host COM port and RDS COM port must be different.")}));
    // The inventory name entered after the warnings is what reaches the file.
    EXPECT_EQ(Ini().ReadStr(QStringLiteral("Inventory"), QStringLiteral("InvFileName"), QString()),
              QStringLiteral("missing.dat"));
    // A successful save leaves nothing pending, so Save is disabled again.
    EXPECT_FALSE(Child<QPushButton>(*form, "btnSave")->isEnabled());
}

// Security only stays on when the second entry matches the first.
TEST_F(PrefFormTest, SecurityNeedsTheSamePasswordTwice)
{
    auto form = Open();
    form->SelectPage(7);
    auto* security = Child<QCheckBox>(*form, "chkSecEnb");
    QStringList answers = {QStringLiteral("first"), QStringLiteral("second")};
    QStringList prompts;
    // Records each prompt and hands out the queued answers in turn.
    form->AskPassword = [&](const QString& prompt, QString* password) {
        prompts.append(prompt);
        *password = answers.takeFirst();
        return true;
    };
    // "first" and "second" differ, so the box turns itself off again and a mismatch warning is
    // shown.
    security->click();
    EXPECT_FALSE(security->isChecked());
    EXPECT_EQ(prompts.value(1), QStringLiteral("Enter password again to confirm"));
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("Passwords do not match. Try again.")});
    // Two equal answers for the second attempt.
    answers = {QStringLiteral("OnAir"), QStringLiteral("OnAir")};
    security->click();
    EXPECT_TRUE(security->isChecked());
    ASSERT_TRUE(form->SaveClicked());
    // The password typed as OnAir is checked here as "onair".
    EXPECT_TRUE(CheckPreferencesPassword(TZentorIni(IniFile()), QStringLiteral("onair")));
}

// Security stored as on with no password fails the save with a request to redo the settings.
TEST_F(PrefFormTest, SecurityOnWithoutAnyPasswordMustBeRedone)
{
    Ini().WriteBool(QStringLiteral("General"), QStringLiteral("SecEnb"), true);
    auto form = Open();
    EXPECT_FALSE(form->SaveClicked());
    EXPECT_EQ(Asked(),
              QStringList{QStringLiteral("There is a problem with your password settings.  Redo them.")});
    // A password stored before is kept when the dialog saves without a new one.
    StoreSecurity(TZentorIni(IniFile()), true, QStringLiteral("onair"));
    // A second dialog, opened while the first is still alive, over the file that now has a
    // password.
    auto again = Open();
    // Saving without a new entry must succeed and leave the stored password working.
    EXPECT_TRUE(again->SaveClicked());
    EXPECT_TRUE(CheckPreferencesPassword(TZentorIni(IniFile()), QStringLiteral("onair")));
}

// The Close button checks the values before saving; closing the window itself saves on Yes without
// checking.
TEST_F(PrefFormTest, CloseBoxSavesOnYesWithoutChecksAndCloseButtonChecksFirst)
{
    // The transfer port equal to the listen port makes the Close button's checks fail.
    Ini().WriteInt(QStringLiteral("TCPIP"), QStringLiteral("XfrPort"), 5390);
    {
        auto form = Open();
        form->SelectPage(1);
        Child<QCheckBox>(*form, "chkAltMessages")->click();
        // Yes answers the save question; the failed port check then keeps the dialog open.
        op.QueueAnswer(TModalResult::mrYes);
        QTest::mouseClick(Child<QPushButton>(*form, "btnClose"), Qt::LeftButton);
        // The ports are equal: the dialog stays open and nothing is written.
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->SavedMark());
        op.QueueAnswer(TModalResult::mrYes);
        // Closing the window itself takes the second Yes and writes the settings, equal ports
        // included.
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->SavedMark());
    }
    EXPECT_TRUE(Ini().ReadBool(QStringLiteral("General"), QStringLiteral("AltMessages"), false));
    // The save question was asked once by each close attempt.
    EXPECT_EQ(Asked().count(QStringLiteral("Your preferences have changed. Do you wish to save them?")), 2);
}

// Adds a data module on an activated database so catalogue edits can be read back from the tables.
class PrefCatalogueTest : public PrefFormTest
{
protected:
    void SetUp() override
    {
        PrefFormTest::SetUp();
        // The Data directory must exist before the database is activated.
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
        // Log lines from the data module are dropped.
        data = std::make_unique<TdmData>(op, [](const QString&, const QString&) {});
        QString location;
        // On failure the out-parameter carries the text added to the assertion.
        ASSERT_TRUE(data->fActivateDb(false, QString(), &location)) << location.toStdString();
        ASSERT_TRUE(data->fActivateTables(&location)) << location.toStdString();
    }
    void TearDown() override
    {
        // The data module is destroyed first, then the Zentor alias is deleted, then the temporary
        // home is removed.
        data.reset();
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        PrefFormTest::TearDown();
    }

    // Linear search of the category grid's model by name; -1 when the name is absent.
    int RowOf(TfrmPrefForm& form, const QString& category)
    {
        for (int r = 0; r < form.CategoryModel()->rowCount(); ++r) {
            if (form.CategoryModel()->Value(r, QStringLiteral("Category")).toString() == category)
                return r;
        }
        return -1;
    }

    QString StoredMasks(const QString& category)
    {
        TffTable& cat = *data->ffCartCat;
        if (!cat.FindKey({category}))
            return QStringLiteral("<none>");
        return cat.FieldByName(QStringLiteral("Masks")).AsString();
    }

    std::unique_ptr<TdmData> data;
};

// Each mask change reaches the table at once, sorted and comma-joined.
TEST_F(PrefCatalogueTest, MaskChangesAreStoredSortedAndCommaJoinedAtOnce)
{
    auto form = Open(data.get());
    ASSERT_TRUE(form->InsertCategory(QStringLiteral("Jingles")));
    QStringList typed = {QStringLiteral("ZZ##"), QStringLiteral("Z?Z?")};
    form->EditMask = [&](QString* mask) {
        EXPECT_EQ(*mask, QStringLiteral("????"));
        *mask = typed.takeFirst();
        return true;
    };
    ASSERT_TRUE(form->AddMask());
    EXPECT_EQ(StoredMasks(QStringLiteral("Jingles")), QStringLiteral("ZZ##"));
    ASSERT_TRUE(form->AddMask());
    // '?' sorts before 'Z', so "Z?Z?" comes first: "Z?Z?,ZZ##".
    EXPECT_EQ(StoredMasks(QStringLiteral("Jingles")), QStringLiteral("Z?Z?,ZZ##"));

    auto* list = Child<QListWidget>(*form, "lstMasks");
    // With no current item, delete and edit each refuse with their own warning.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    EXPECT_FALSE(form->DeleteSelectedMask());
    EXPECT_FALSE(form->EditSelectedMask());
    EXPECT_EQ(Asked(), (QStringList{QStringLiteral("You must select a mask before attempting to delete!"),
                                    QStringLiteral("You must select a mask before editing.")}));
    // Row 1 of the sorted list is "ZZ##", which leaves "Z?Z?".
    list->setCurrentRow(1);
    ASSERT_TRUE(form->DeleteSelectedMask());
    EXPECT_EQ(StoredMasks(QStringLiteral("Jingles")), QStringLiteral("Z?Z?"));
    EXPECT_FALSE(form->SavedMark()); // the database, not the settings
}

// Deleting a category also deletes its messages, but only on a Yes.
TEST_F(PrefCatalogueTest, DeletingACategoryDeletesItsMessagesAfterAsking)
{
    auto form = Open(data.get());
    ASSERT_TRUE(form->InsertCategory(QStringLiteral("Promos")));
    ASSERT_TRUE(form->InsertMessage(QStringLiteral("Morning show")));
    ASSERT_TRUE(form->InsertMessage(QStringLiteral("Contest")));
    EXPECT_EQ(form->MessageModel()->rowCount(), 2);
    // A new message runs from today to the far end date.
    EXPECT_EQ(form->MessageModel()->Value(0, QStringLiteral("BegDate")).toDate(), QDate::currentDate());
    ASSERT_TRUE(form->InsertCategory(QStringLiteral("Weather")));
    ASSERT_TRUE(form->InsertMessage(QStringLiteral("Forecast")));

    form->SelectCategory(RowOf(*form, QStringLiteral("Promos")));
    // No leaves the category in place.
    op.QueueAnswer(TModalResult::mrNo);
    EXPECT_FALSE(form->DeleteCurrentCategory());
    EXPECT_NE(RowOf(*form, QStringLiteral("Promos")), -1);
    op.QueueAnswer(TModalResult::mrYes);
    ASSERT_TRUE(form->DeleteCurrentCategory());
    EXPECT_EQ(RowOf(*form, QStringLiteral("Promos")), -1);

    // A separate table over MESSAGES reads every remaining row across all categories; only
    // Weather's message may be left.
    TffTable messages(data->ffDb1, QStringLiteral("MESSAGES"), QStringLiteral("CatIdx"));
    messages.Open();
    QStringList left;
    for (messages.First(); !messages.Eof(); messages.Next())
        left.append(messages.FieldByName(QStringLiteral("Desc")).AsString());
    EXPECT_EQ(left, QStringList{QStringLiteral("Forecast")});
}

// A name changed through the grid model must keep the category's messages attached to it.
TEST_F(PrefCatalogueTest, RenamingACategoryInTheGridKeepsItsMessages)
{
    auto form = Open(data.get());
    ASSERT_TRUE(form->InsertCategory(QStringLiteral("Promos")));
    ASSERT_TRUE(form->InsertMessage(QStringLiteral("Contest")));
    const int row = RowOf(*form, QStringLiteral("Promos"));
    auto* model = form->CategoryModel();
    // Column 0 of the category model holds the category name.
    ASSERT_TRUE(model->setData(model->index(row, 0), QStringLiteral("Station Promos")));
    form->SelectCategory(RowOf(*form, QStringLiteral("Station Promos")));
    ASSERT_EQ(form->MessageModel()->rowCount(), 1);
    EXPECT_EQ(form->MessageModel()->Value(0, QStringLiteral("Desc")), QVariant(QStringLiteral("Contest")));
}

// After each insert the grid must select the new row, even when an older row has the same
// description or a NULL one.
TEST_F(PrefCatalogueTest, ANewMessageIsTheOneSelectedEvenWhenItLooksLikeAnOlderOne)
{
    auto form = Open(data.get());
    ASSERT_TRUE(form->InsertCategory(QStringLiteral("Promos")));
    auto* grid = Child<QTableView>(*form, "gridMessages");
    auto* line1 = Child<QLineEdit>(*form, "edtLine1");
    // The same description as an older message, and none at all (stored as NULL).
    for (const QString& desc : {QStringLiteral("New Message"), QString()}) {
        ASSERT_TRUE(form->InsertMessage(desc)) << desc.toStdString();
        // Emitting editingFinished by hand commits the text as leaving the field would, so the
        // older row gets content of its own.
        line1->setText(QStringLiteral("older"));
        line1->editingFinished();
        const int older = grid->currentIndex().row();
        ASSERT_TRUE(form->InsertMessage(desc)) << desc.toStdString();
        // A different row is current and its first line is empty, so the new message is the one
        // selected.
        EXPECT_NE(grid->currentIndex().row(), older) << desc.toStdString();
        EXPECT_EQ(line1->text(), QString()) << desc.toStdString();
    }
    // Two messages per pass over the two descriptions.
    EXPECT_EQ(form->MessageModel()->rowCount(), 4);
}

// The data module counts open catalogue editors: one while the dialog exists, none once it is
// destroyed.
TEST_F(PrefCatalogueTest, WhileOpenTheDialogKeepsOtherEditorsOffTheCategoryHandles)
{
    auto form = Open(data.get());
    EXPECT_EQ(data->CatalogueEditors, 1);
    form.reset();
    EXPECT_EQ(data->CatalogueEditors, 0);
}

// Confirming an FTP setup stores the section at once; the controller applies it even when the
// dialog is then closed without saving.
class PrefControllerTest : public PrefFormTest
{
protected:
    // Drops the controller's log lines and sets its startup delay to 600000 ms.
    void SetUp() override
    {
        PrefFormTest::SetUp();
        controller.SetLogSink([](const QString&, const QString&) {});
        controller.Timings().StartupDelayMs = 600000;
    }
    void TearDown() override
    {
        // Both logs are stopped before the temporary home is removed.
        StopAsRunLog();
        StopAppLog();
        PrefFormTest::TearDown();
    }
    // Built with the shared operator and an empty argument list when the fixture is constructed,
    // before SetUp runs.
    TMainController controller{op, QStringList()};
};

// The FTP setup is confirmed inside the dialog, then the dialog is closed without saving.
TEST_F(PrefControllerTest, ConfirmedFtpSetupIsAppliedWithoutSaving)
{
    TfrmMain main(controller, op);
    controller.SetView(&main);
    controller.FormCreate();
    bool opened = false;
    // Receives the dialog in place of running it and does all the work inside the callback.
    main.RunPreferences = [&](TfrmPrefForm& form) {
        opened = true;
        // Fills the FTP dialog's server and both password fields, then accepts it.
        form.RunFtpDialog = [](TfrmFtpDlg_ics& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configure FTP Client"));
            auto* server = dialog.findChild<QLineEdit*>(QStringLiteral("EditServerURL"));
            QTest::keyClicks(server, QStringLiteral("ftp.station.test"));
            for (const char* name : {"EditPwd1", "EditPwd2"})
                QTest::keyClicks(dialog.findChild<QLineEdit*>(QString::fromLatin1(name)),
                                 QStringLiteral("a\"long; pass word =34 chars or more!"));
            dialog.accept();
            return dialog.result();
        };
        form.show();
        form.SetupFtp(QStringLiteral("FTP"));
        // Closing asks nothing, as the test checks below.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    };
    main.m_actPreferences->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(controller.FtpSettings().Billboard1.ServerURL, QStringLiteral("ftp.station.test"));
    // The user name was left empty and is read back as anonymous.
    EXPECT_EQ(controller.FtpSettings().Billboard1.UserName, QStringLiteral("anonymous"));
    EXPECT_EQ(controller.FtpSettings().Billboard1.Password,
              QStringLiteral("a\"long; pass word =34 chars or more!"));
    EXPECT_EQ(main.m_actPreferences->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(op.Asked().empty());
    controller.FormClose();
}

TEST_F(PrefControllerTest, PreferencesSavedAfterTheWindowWasClosedApplyNothing)
{
    // SIGTERM closes the main window while the preferences are open: what the operator saves
    // afterwards is in the file for the next start, and no component is set up again.
    TfrmMain main(controller, op);
    controller.SetView(&main);
    controller.FormCreate();
    QStringList log;
    controller.SetLogSink(
        [&](const QString& tag, const QString& message) { log.append(tag + u' ' + message); });
    op.QueueAnswer(TModalResult::mrYes); // "Close Zentor ?"
    main.RunPreferences = [&](TfrmPrefForm& form) {
        form.show();
        main.close();
        // The controller must already be closing before the change is saved.
        ASSERT_TRUE(controller.Closing());
        // Only log lines written after the close are examined.
        log.clear();
        form.SelectPage(1);
        Child<QCheckBox>(form, "chkAltMessages")->click();
        ASSERT_TRUE(form.SaveClicked());
    };
    main.m_actPreferences->trigger();
    EXPECT_TRUE(Ini().ReadBool(QStringLiteral("General"), QStringLiteral("AltMessages"), false));
    // No CommsSetup line may appear after the close.
    EXPECT_TRUE(log.filter(QStringLiteral("CommsSetup")).isEmpty()) << log.join(u'\n').toStdString();
}

// Two simulated encoders; after saving, the controller must drop the old one and talk to the new
// one.
TEST_F(PrefControllerTest, SavedRdsSettingsReachTheNewEncoderWithoutARestart)
{
    TRdsSimProcess oldEncoder;
    TRdsSimProcess newEncoder;
    // Port 0 lets each simulator take a free port, read back with Port().
    ASSERT_TRUE(oldEncoder.Start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2")}));
    ASSERT_TRUE(newEncoder.Start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("7")}));
    Ini().WriteBool(QStringLiteral("RDS"), QStringLiteral("Enabled"), true);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("Encoder"), 2);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("CommMode"), 1);
    Ini().WriteInt(QStringLiteral("RDS"), QStringLiteral("RDS_IP_Port"), oldEncoder.Port());
    TfrmMain main(controller, op);
    controller.SetView(&main);
    controller.FormCreate();
    // Connects the worker to the old encoder, whose output must show the connection before the
    // dialog opens.
    controller.CommsSetup();
    ASSERT_NE(controller.RdsWorker(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return oldEncoder.Output().contains(QStringLiteral("connection from")); }));

    main.RunPreferences = [&](TfrmPrefForm& form) {
        form.show();
        form.SelectPage(5);
        PickEncoder(form, 7);
        Child<QSpinBox>(form, "spnRdsIpPort")->setValue(newEncoder.Port());
        // Save and then Close through the buttons, with no questions asked.
        QTest::mouseClick(Child<QPushButton>(form, "btnSave"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(form, "btnClose"), Qt::LeftButton);
    };
    main.EditPreferences();
    EXPECT_TRUE(op.Asked().empty()) << Asked().join(u'|').toStdString();
    ASSERT_NE(controller.RdsWorker(), nullptr);
    // The running worker now reports encoder type 7.
    EXPECT_EQ(controller.RdsWorker()->EncoderType, 7);
    ASSERT_TRUE(WaitUntil([&] { return newEncoder.Output().contains(QStringLiteral("connection from")); }));
    controller.RdsWorker()->QueueRDSText(3, QStringLiteral("Baba O Riley The Who"), 300.0 / 86400.0);
    ASSERT_TRUE(WaitUntil([&] { return !newEncoder.Commands().isEmpty(); }));
    // The first command reaching the new encoder carries the title in capitals.
    EXPECT_TRUE(newEncoder.Commands().constFirst().contains(QStringLiteral("BABA O RILEY")))
        << newEncoder.Commands().join(u'|').toStdString();
    // The old encoder received nothing after the switch.
    EXPECT_TRUE(oldEncoder.Commands().isEmpty());
    controller.FormClose();
}

// The FTP status menu item is enabled only once an FTP upload is set and applied.
TEST_F(PrefControllerTest, FtpStatusWindowFollowsItsMenuItemAndShowsTheWorkersLines)
{
    Ini().WriteStr(QStringLiteral("FTP"), QStringLiteral("ServerURL"), QStringLiteral("ftp.station.test"));
    TfrmMain main(controller, op);
    controller.SetView(&main);
    controller.FormCreate();
    main.UpdateMenus();
    EXPECT_FALSE(main.m_actFtpStatus->isEnabled()); // no FTP upload set

    Ini().WriteBool(QStringLiteral("Posting"), QStringLiteral("PostTxtFTP"), true);
    // Re-reads the changed file into the running controller before the menus are updated.
    controller.ApplyChangedSettings();
    main.UpdateMenus();
    ASSERT_TRUE(main.m_actFtpStatus->isEnabled());
    main.m_actFtpStatus->trigger();
    TfrmFtpDlg_ics* window = main.FtpStatusWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FTP Information"));
    EXPECT_EQ(window->height(), 270);
    EXPECT_EQ(window->Entries().ServerURL, QStringLiteral("ftp.station.test"));
    EXPECT_TRUE(main.m_actFtpStatus->isChecked());
    // A line from the controller's signal reaches the window with text before " Upload Complete.".
    emit controller.FtpStatusLine(QStringLiteral("Upload Complete."));
    ASSERT_EQ(window->StatusLines().size(), 1);
    EXPECT_TRUE(window->StatusLines().constFirst().endsWith(QStringLiteral(" Upload Complete.")));

    // A second trigger closes and drops the window, unchecks the item and stores the window's
    // position under FTP_Dialog.
    main.m_actFtpStatus->trigger();
    EXPECT_EQ(main.FtpStatusWindow(), nullptr);
    EXPECT_FALSE(main.m_actFtpStatus->isChecked());
    EXPECT_TRUE(Ini().ValueExists(QStringLiteral("FTP_Dialog"), QStringLiteral("Top")));
    controller.FormClose();
}

// Two rounds: the program is closed under the memo's context menu, then under the save dialog
// opened from that menu.
TEST_F(PrefControllerTest, ClosingTheProgramUnderTheFtpStatusWindowsMenuOrSaveDialogIsSafe)
{
    // SIGTERM closes the main window whatever the operator is doing; the FTP status window goes
    // with it, here while its memo menu and then its save dialog are open.
    Ini().WriteBool(QStringLiteral("Posting"), QStringLiteral("PostTxtFTP"), true);
    for (const bool saveDialog : {false, true}) {
        // A controller of its own for each round.
        TMainController closing{op, QStringList()};
        closing.SetLogSink([](const QString&, const QString&) {});
        closing.Timings().StartupDelayMs = 600000;
        TfrmMain main(closing, op);
        closing.SetView(&main);
        closing.FormCreate();
        main.show();
        main.m_actFtpStatus->trigger();
        // Becomes null once the window is deleted, which the end of each round checks.
        QPointer<TfrmFtpDlg_ics> window = main.FtpStatusWindow();
        ASSERT_NE(window, nullptr);
        window->AddStatusLine(QStringLiteral("Upload Complete."));
        bool closed = false;
        // Runs once the memo's context menu is up.
        QTimer::singleShot(50, [&] {
            if (saveDialog) {
                // From the menu into its save dialog, then close the program under both.
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    auto* menu = qobject_cast<QMenu*>(popup);
                    if (menu && !menu->actions().isEmpty()) {
                        // Queued before the save action so it runs while the save dialog is open,
                        // then closes the program under it.
                        QTimer::singleShot(50, [&] {
                            op.QueueAnswer(TModalResult::mrYes); // "Close Zentor ?"
                            main.close();
                            closed = true;
                            // Rejects whatever modal dialog is still up after the close.
                            QTimer::singleShot(50, [] {
                                if (QWidget* modal = QApplication::activeModalWidget())
                                    QMetaObject::invokeMethod(modal, "reject");
                            });
                        });
                        menu->actions().back()->trigger(); // "Save Contents to File"
                        menu->close();
                    }
                }
                return;
            }
            // First round: Yes to the close question, then close the program with the menu still
            // open.
            op.QueueAnswer(TModalResult::mrYes);
            main.close();
            closed = true;
            // Closes any popup still left after the close.
            QTimer::singleShot(50, [] {
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
        });
        auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"));
        emit memo->customContextMenuRequested(QPoint(5, 5));
        // Waits until the close has run and no modal dialog remains.
        EXPECT_TRUE(WaitUntil([&] { return closed && !QApplication::activeModalWidget(); })) << saveDialog;
        // Flushes deferred deletions so a window scheduled for deletion is gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << saveDialog;
        closing.FormClose();
    }
}

// Only the right password opens the preferences; each wrong entry is refused with "Invalid
// Password".
TEST_F(PrefControllerTest, WrongPasswordDoesNotOpenThePreferences)
{
    StoreSecurity(TZentorIni(IniFile()), true, QStringLiteral("OnAir"));
    TfrmMain main(controller, op);
    controller.SetView(&main);
    controller.FormCreate();
    bool opened = false;
    main.RunPreferences = [&](TfrmPrefForm&) {
        opened = true;
    };
    // "wrong" and "OnAir" are both refused, though StoreSecurity was given OnAir.
    for (const char* typed : {"wrong", "OnAir"}) {
        main.AskPreferencesPassword = [typed](QString* password) {
            *password = QString::fromLatin1(typed);
            return true;
        };
        main.EditPreferences();
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(Asked(), (QStringList{QStringLiteral("Invalid Password"), QStringLiteral("Invalid Password")}));
    // A cancelled prompt does not open the preferences either.
    main.AskPreferencesPassword = [](QString*) {
        return false;
    }; // cancelled
    main.EditPreferences();
    EXPECT_FALSE(opened);
    main.AskPreferencesPassword = [](QString* password) {
        *password = QStringLiteral("onair");
        return true;
    };
    // The lower-case entry opens them.
    main.EditPreferences();
    EXPECT_TRUE(opened);
    controller.FormClose();
}

// The mask editor upper-cases what is typed, refuses short masks and bad characters, and asks
// before taking a mask of wild cards only.
TEST_F(PrefFormTest, MaskEditorRefusesBadMasksAndAsksAboutWildCards)
{
    TfrmMaskEdit editor(op);
    // Non-modal so the test can drive it without a nested event loop.
    editor.setWindowModality(Qt::NonModal);
    editor.show();
    QLineEdit* field = editor.MaskField();
    QTest::keyClicks(field, QStringLiteral("z?z"));
    // Typed letters are upper-cased as they arrive.
    EXPECT_EQ(field->text(), QStringLiteral("Z?Z"));
    QTest::keyClick(field, Qt::Key_Return); // moves on, does not close
    EXPECT_TRUE(editor.isVisible());
    auto* ok = editor.findChild<QPushButton*>(QStringLiteral("btnOK"));
    // Three characters: refused with the length warning, the editor stays open.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(editor.isVisible());
    // The first invalid character, '-', is named in the warning.
    field->setText(QStringLiteral("A-B1"));
    QTest::mouseClick(ok, Qt::LeftButton);
    // '?' and '*' both count as wild cards; No to the question keeps the editor open.
    field->setText(QStringLiteral("??**"));
    op.QueueAnswer(TModalResult::mrNo);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(editor.isVisible());
    // '#' is not a wild card, so this mask is accepted without a question and the editor closes.
    field->setText(QStringLiteral("#???"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(
        Asked(),
        (QStringList{QStringLiteral("Mask must be 4 characters long"),
                     QStringLiteral("Invalid mask character: -"),
                     QStringLiteral("All mask characters are wild cards.\r\nAny cart number will match this "
                                    "mask.\r\nAre you sure you want this mask?")}));
}

// Each template button inserts its tag at the caret of the field it belongs to and moves the caret
// past it.
TEST_F(PrefFormTest, TemplateButtonsInsertAtTheCaret)
{
    TfrmUserDefMsgSetup editor;
    editor.SetTemplates(QStringLiteral("Now playing"), QStringLiteral("Line"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // At position 0 the 6-character "<%CR%>" goes in front and the caret ends at 6.
    editor.RegularField()->setCursorPosition(0);
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("btnCR")), Qt::LeftButton);
    EXPECT_EQ(editor.RegularTemplate(), QStringLiteral("<%CR%>Now playing"));
    EXPECT_EQ(editor.RegularField()->cursorPosition(), 6);
    // The next tag goes in at 6, right after the first.
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("btnSongTitle")), Qt::LeftButton);
    EXPECT_EQ(editor.RegularTemplate(), QStringLiteral("<%CR%><%SongTitle%>Now playing"));
    // Position 4 is the end of "Line", so the tag is appended.
    editor.AlternateField()->setCursorPosition(4);
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("btnAltLine2")), Qt::LeftButton);
    EXPECT_EQ(editor.AlternateTemplate(), QStringLiteral("Line<%Line2%>"));
}

} // namespace
