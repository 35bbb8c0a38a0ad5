/*
 * Drives the music database window through its menus, grid, header and modal dialogs against a
 * data module seeded with three songs. Each test replaces the window's RunDialog hook so a modal
 * dialog is filled in and answered in the same call, while the fixture's operator records every
 * question asked and hands out queued answers in order. Settings the window keeps go to Zentor.ini
 * in the fixture's directory, and tests check them by opening a second window or reading the file.
 * Later tests cover a table check, an import job or a close arriving while the window waits on a
 * dialog.
 */
#include "DataModuleFixture.h"
#include "MusicDialogs.h"
#include "MusicGridModel.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "frmMusicDb.h"
#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture holding at most one live window. The QPointer goes null if the window is destroyed
// elsewhere, and enabled counts calls to the auto-update enable hook.
class MusicWindowTest : public TDataModuleTest
{
protected:
    void SetUp() override
    {
        TDataModuleTest::SetUp();
        // After a fatal failure in the base setup the data module may not be usable, so seeding is
        // skipped.
        if (HasFatalFailure())
            return;
        // Inserted out of cart order, so a window that opens sorted by cart must put A001 (Hello)
        // first.
        AddSongs({{"B002", "Endless Love", "Diana Ross"},
                  {"A001", "Hello", "Adele"},
                  {"C003", "Love Shack", "B-52's"}});
    }
    void TearDown() override
    {
        // Deleting a null QPointer target does nothing, so a window that was already freed is
        // handled. The window holds the raw data module pointer from Open, so it goes before the
        // base teardown.
        delete window.data();
        TDataModuleTest::TearDown();
    }
    void AddSongs(const std::vector<std::array<const char*, 3>>& songs)
    {
        for (const auto& s : songs) {
            // Each song is inserted and posted separately through the edit table. A song with no
            // Misc value later exports as an empty quoted field.
            data->ffEditMusic->Insert();
            data->ffEditMusic->FieldByName(QStringLiteral("CartNo")).SetValue(QString::fromLatin1(s[0]));
            data->ffEditMusic->FieldByName(QStringLiteral("Title")).SetValue(QString::fromLatin1(s[1]));
            data->ffEditMusic->FieldByName(QStringLiteral("Artist")).SetValue(QString::fromLatin1(s[2]));
            data->ffEditMusic->Post();
        }
    }
    TfrmMusicDb& Open()
    {
        // The window gets the data module, the operator and the ini path through its context. The
        // Enable hook only counts calls, so tests can tell whether the running auto-update was
        // restarted.
        TMusicDbContext context;
        context.Data = data.get();
        context.Operator = &op;
        context.IniFile = PathOf(QStringLiteral("Zentor.ini"));
        context.Hooks.Enable = [this] {
            ++enabled;
        };
        // A second Open replaces the pointer, so TearDown deletes only the newest window.
        window = new TfrmMusicDb(std::move(context));
        window->show();
        return *window;
    }
    QAction* Action(const QString& text) const
    {
        // Texts are compared with their ampersand mnemonics, so callers pass "E&xport Data" and
        // not "Export Data". The first match wins, and nullptr means no such action.
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // The cart number at the window's current grid row, read through the model.
    QString Cart() const { return window->Model().CartAt(window->CurrentRow()); }

    QPointer<TfrmMusicDb> window;
    int enabled = 0;
};

TEST_F(MusicWindowTest, OpensOnTheTableSortedByCartWithItsColumnsAndCount)
{
    TfrmMusicDb& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Maintain Music Database"));
    QHeaderView* header = w.Grid()->horizontalHeader();
    // Four columns: cart, title, artist and Misc.
    ASSERT_EQ(w.Model().columnCount(), 4);
    EXPECT_EQ(w.Model().headerData(3, Qt::Horizontal).toString(), QStringLiteral("Misc"));
    EXPECT_EQ(w.RecordCountLabel()->text(), QStringLiteral("#3 Records"));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    // Sorted by cart, A001 is the first row and becomes current, so the detail edit shows its
    // title.
    EXPECT_EQ(Cart(), QStringLiteral("A001"));
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("edtTitle"))->text(), QStringLiteral("Hello"));

    // Title begins an index: the grid orders by it and the mark follows. Misc does not.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    // Sorted by title, "Endless Love" (B002) comes before "Hello" and "Love Shack", yet A001 stays
    // current.
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(w.Model().CartAt(0), QStringLiteral("B002"));
    EXPECT_EQ(Cart(), QStringLiteral("A001")) << "the current song stays current";
    // Column 3 (Misc) has no index, so both the sort indicator and the row order stay on Title.
    w.SortByColumn(3);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(w.Model().CartAt(0), QStringLiteral("B002"));

    // Shift and a right click rename a column.
    w.RunDialog = [](QDialog& d) {
        auto& input = dynamic_cast<QInputDialog&>(d);
        EXPECT_EQ(input.windowTitle(), QStringLiteral("Change Column Name"));
        EXPECT_EQ(input.textValue(), QStringLiteral("Title"));
        input.setTextValue(QStringLiteral("Song"));
        return true;
    };
    // Shift with a right click on section 1 opens the rename dialog for Title.
    QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::ShiftModifier,
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(w.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Song"));

    // The layout is kept for the next window.
    w.close();
    // A fresh window reads the saved layout from Zentor.ini and shows the renamed header.
    TfrmMusicDb& again = Open();
    EXPECT_EQ(again.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Song"));
}

TEST_F(MusicWindowTest, LocateFindsATitleByAPartAndFindNextGoesOn)
{
    TfrmMusicDb& w = Open();
    QStringList found;
    // Cart() reads the main window's current row, so each FindNext must move the window's grid and
    // not only the dialog.
    w.RunDialog = [&](QDialog& d) {
        auto& locate = dynamic_cast<TfrmLocate&>(d);
        EXPECT_EQ(locate.windowTitle(), QStringLiteral("Locate Field Value"));
        EXPECT_EQ(locate.FieldCombo()->currentText(), QStringLiteral("Title"));
        // Upper case "LOVE" still matches "Endless Love" and "Love Shack", so matching ignores
        // case and finds text inside a title. Starting from A001, the finds are B002 and then
        // C003, and the third find fails and records "-".
        locate.ValueEdit()->setText(QStringLiteral("LOVE"));
        for (int i = 0; i < 3; ++i) {
            locate.FindNext();
            found.append(locate.Found() ? Cart() : QStringLiteral("-"));
        }
        return true;
    };
    w.LocateValue();
    EXPECT_EQ(found, (QStringList{QStringLiteral("B002"), QStringLiteral("C003"), QStringLiteral("-")}));
}

TEST_F(MusicWindowTest, SearchByIndexMovesTheGridToTheChosenSong)
{
    TfrmMusicDb& w = Open();
    w.RunDialog = [](QDialog& d) {
        auto& search = dynamic_cast<TfrmIndexSearch&>(d);
        EXPECT_EQ(search.windowTitle(), QStringLiteral("Search by Index"));
        search.IndexCombo()->setCurrentIndex(2); // Artist
        // keyClicks sends the keys one at a time, so the search runs as the text changes. "b-"
        // matches the start of "B-52's", so the found cart is C003.
        QTest::keyClicks(search.ValueEdit(), QStringLiteral("b-"));
        EXPECT_EQ(search.FoundCart(), QStringLiteral("C003"));
        return true;
    };
    w.SearchByIndex();
    EXPECT_EQ(Cart(), QStringLiteral("C003"));
    // The search dialog sorts by Artist only in its own grid. The window's model keeps sorting by
    // CartNo.
    EXPECT_EQ(w.Model().SortField(), QStringLiteral("CartNo")) << "the search orders its own grid only";
}

TEST_F(MusicWindowTest, ColumnChooserDropsAndAppends)
{
    TfrmMusicDb& w = Open();
    w.RunDialog = [](QDialog& d) {
        auto& chooser = dynamic_cast<TfrmFieldChooser&>(d);
        // One entry per column, in grid order. Item 1 is Title.
        EXPECT_EQ(chooser.List()->count(), 4);
        chooser.List()->item(1)->setCheckState(Qt::Unchecked); // Title
        return true;
    };
    w.ChooseFields();
    EXPECT_EQ(w.Model().columnCount(), 3);
    w.RunDialog = [](QDialog& d) {
        // Checking every entry brings Title back at the end of the column list, not at its old
        // place.
        dynamic_cast<TfrmFieldChooser&>(d).SetAll(true);
        return true;
    };
    w.ChooseFields();
    ASSERT_EQ(w.Model().columnCount(), 4);
    EXPECT_EQ(w.Model().Columns().last().FieldName, QStringLiteral("Title"));
}

TEST_F(MusicWindowTest, ExportDialogRulesAndARememberedCommaSeparatedExport)
{
    TfrmMusicDb& w = Open();
    w.RunDialog = [this](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmExportSettings&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Data Export Settings"));
        // Alternate row shading applies only to HTML, so the box is disabled once CSV is chosen.
        EXPECT_TRUE(dialog.AltRowsBox()->isEnabled()) << "HTML is the default type";
        dialog.TypeButton(TExportSettings::etCsv)->setChecked(true);
        EXPECT_FALSE(dialog.AltRowsBox()->isEnabled());
        dialog.ClipboardBox()->setChecked(true);
        // Exporting to the clipboard needs no file, so the file edit is disabled while the box is
        // checked.
        EXPECT_FALSE(dialog.FileEdit()->isEnabled());
        dialog.ClipboardBox()->setChecked(false);
        // An empty file name makes accept warn and leave the dialog rejected. The hook then fills
        // in a name and returns true, and the export goes ahead.
        dialog.accept();
        EXPECT_EQ(op.Asked().back().Text, QStringLiteral("You must enter a valid file name"));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        dialog.FileEdit()->setText(QStringLiteral("music.csv"));
        return true;
    };
    w.ExportData();
    // Rows come out in cart order, every field quoted, the empty Misc as "" and lines ending in
    // CRLF.
    EXPECT_EQ(
        ReadFile(QStringLiteral("music.csv")),
        QByteArray("\"A001\",\"Hello\",\"Adele\",\"\"\r\n\"B002\",\"Endless Love\",\"Diana Ross\",\"\"\r\n"
                   "\"C003\",\"Love Shack\",\"B-52's\",\"\"\r\n"));
    // The chosen type and file name are saved for the next export.
    TExportSettings kept;
    kept.Load(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_EQ(kept.LastType, TExportSettings::etCsv);
    EXPECT_EQ(kept.LastFile, QStringLiteral("music.csv"));
}

TEST_F(MusicWindowTest, FiveThousandSongsExportWithoutTheQuestionAndOneMoreAsksFirst)
{
    {
        // Loops i from 3 to 4999, which adds 4997 rows to the three seeded songs for exactly 5000.
        // The cart is i in base 36, padded to three digits and upper-cased: 3 gives X003 and 4999
        // gives X3UV. All are unique and sort after C003.
        TffStatement st(data->ffDb1.Handle(),
                        QStringLiteral("INSERT INTO MUSIC (CartNo, Title) VALUES (?1, ?2)"),
                        QStringLiteral("seed"));
        data->ffDb1.StartTransaction();
        for (int i = 3; i < 5000; ++i) {
            st.Reset();
            st.Bind(1, QStringLiteral("X%1").arg(i, 3, 36, QChar(u'0')).toUpper());
            st.Bind(2, QStringLiteral("Song %1").arg(i));
            st.Step();
        }
        // One transaction keeps the seeding quick. NoteChange tells the data module that MUSIC
        // changed outside its edit table.
        data->ffDb1.Commit();
        data->ffDb1.NoteChange(QStringLiteral("MUSIC"));
    }
    TfrmMusicDb& w = Open();
    ASSERT_EQ(w.Model().rowCount(), 5000);
    int dialogs = 0;
    w.RunDialog = [&](QDialog& d) {
        ++dialogs;
        dynamic_cast<TfrmExportSettings&>(d).TypeButton(TExportSettings::etTab)->setChecked(true);
        dynamic_cast<TfrmExportSettings&>(d).FileEdit()->setText(QStringLiteral("all.txt"));
        return true;
    };
    w.ExportData();
    // At 5000 rows the export runs without asking first.
    EXPECT_TRUE(op.Asked().empty());
    EXPECT_EQ(dialogs, 1);
    // One CRLF per row, so every row was written.
    EXPECT_EQ(ReadFile(QStringLiteral("all.txt")).count("\r\n"), 5000);

    QString error;
    // Row -1 posts a new song, which makes 5001 rows and crosses the limit.
    ASSERT_TRUE(w.Model().PostRow(-1, {{QStringLiteral("CartNo"), QStringLiteral("ZZZZ")}}, &error))
        << error.toStdString();
    op.QueueAnswer(TModalResult::mrNo);
    w.ExportData();
    ASSERT_EQ(op.Asked().size(), 1u);
    // The question shows the row count with a thousands separator. The queued No ends the export
    // before the settings dialog opens.
    EXPECT_TRUE(op.Asked()[0].Text.contains(QStringLiteral("[ 5,001 ]")));
    EXPECT_EQ(dialogs, 1) << "No ends the command";
}

TEST_F(MusicWindowTest, MusicSystemDialogNeedsAChoice)
{
    // With -1 no system is chosen, so OK starts disabled.
    TfrmMusicSystem dialog(op, -1, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Music System Selection"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Accepting with no choice is refused with a warning.
    dialog.accept();
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Select a Music Scheduling System."));
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("cbMusicSystem"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("MusicMaster (CCC Export)")) << "sorted by name";
    // Entries carry their type as item data, so a type is chosen by findData and not by position.
    combo->setCurrentIndex(combo->findData(2));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Type(), 2);
}

TEST_F(MusicWindowTest, ImportThroughTheWindowAndTheAutoUpdateQuestion)
{
    // One record in fixed columns, with the artist padded to 37 characters before the title.
    WriteFile(QStringLiteral("new.dat"),
              "  xx@N001  " + QByteArray("New Artist").leftJustified(37, ' ') + "New Title\r\n");
    TfrmMusicDb& w = Open();
    w.RunDialog = [this](QDialog& d) {
        // The import opens two dialogs in turn: first the system picker, where type 0 is chosen,
        // then the file dialog.
        if (auto* system = dynamic_cast<TfrmMusicSystem*>(&d)) {
            system->findChild<QComboBox*>()->setCurrentIndex(system->findChild<QComboBox*>()->findData(0));
            return true;
        }
        auto& files = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(files.windowTitle(), QStringLiteral("Select Music File to Import"));
        EXPECT_TRUE(files.nameFilters().first().startsWith(QStringLiteral("Selector Export (*.DAT)")));
        // With a non-native dialog, selectFile can choose the file without the platform's own
        // dialog.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.selectFile(PathOf(QStringLiteral("new.dat")));
        return true;
    };
    // The answers are used in order: Yes to append to the table, then Yes to turn on auto-update.
    op.QueueAnswer(TModalResult::mrYes); // append
    op.QueueAnswer(TModalResult::mrYes); // auto-update
    w.ImportData();
    // Three songs plus the imported one make four. Enable ran once, and the job flag is cleared
    // when the import ends.
    EXPECT_EQ(w.RecordCountLabel()->text(), QStringLiteral("#4 Records"));
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(data->MusicJobRunning);
}

TEST_F(MusicWindowTest, AutoUpdateSetupWarnsAndSwitchingOnWaitsForTheNextStart)
{
    TfrmMusicDb& w = Open();
    w.RunDialog = [this](QDialog& d) {
        auto& setup = dynamic_cast<TfrmAutoUpdateSetup&>(d);
        EXPECT_EQ(setup.windowTitle(), QStringLiteral("Configure Music Data Auto-Update"));
        setup.EnabledBox()->setChecked(true);
        // Each step below brings a different warning, in the order the dialog checks: system
        // before a source file can be browsed, then system, then source file.
        setup.BrowseFile();
        EXPECT_EQ(op.Asked().back().Text,
                  QStringLiteral("Select a Music Scheduling System before selecting a source file."));
        setup.accept();
        EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Select a Music Scheduling System."));
        setup.SystemBox()->SetType(1);
        setup.accept();
        EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Select a source music file."));
        setup.FileEdit()->setText(QStringLiteral("gone.asc"));
        // The queued Yes answers the question that accept asks about the file, so the dialog is
        // accepted.
        op.QueueAnswer(TModalResult::mrYes);
        setup.accept();
        EXPECT_EQ(setup.result(), QDialog::Accepted);
        return true;
    };
    w.SetupAutoUpdate();
    const TnvIniFile ini(PathOf(QStringLiteral("Zentor.ini")));
    // The choices are written under MusicData, including the chosen import type 1.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MusicData"), QStringLiteral("AutoUpdateEnabled"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MusicData"), QStringLiteral("AutoUpdateImportType"), -1), 1);
    // Switching auto-update on only saves the setting; the running one takes it up at the next
    // start.
    EXPECT_EQ(enabled, 0) << "the running auto-update is left as it was";
}

TEST_F(MusicWindowTest, FileMenuOffersExportAndEmptyingOnlyWithRowsAndAJobKeepsTheWindowOpen)
{
    TfrmMusicDb& w = Open();
    // Yes confirms emptying the table.
    op.QueueAnswer(TModalResult::mrYes);
    Action(QStringLiteral("Empt&y Music Table"))->trigger();
    EXPECT_EQ(w.RecordCountLabel()->text(), QStringLiteral("#0 Records"));
    QMenu* file = w.menuBar()->actions().first()->menu();
    // The File menu sets whether its actions are enabled when it is about to show. With no rows,
    // export and emptying are both disabled.
    emit file->aboutToShow();
    EXPECT_FALSE(Action(QStringLiteral("E&xport Data"))->isEnabled());
    EXPECT_FALSE(Action(QStringLiteral("Empt&y Music Table"))->isEnabled());

    // A job that lets messages run meets a close: the window stays until the job returns.
    bool stillThere = false;
    // The close is asked for from inside the import's first dialog. Events are processed to let a
    // delayed delete run, if one were queued. Returning false cancels the import.
    w.RunDialog = [&](QDialog&) {
        w.close();
        QCoreApplication::processEvents();
        stillThere = !window.isNull() && w.isVisible();
        return false;
    };
    w.ImportData();
    EXPECT_TRUE(stillThere);
}

} // namespace

TEST_F(MusicWindowTest, AnEditAfterATableCheckGoesThroughTheReopenedTable)
{
    // The table check closes and reopens every table handle while the window stays open.
    TfrmMusicDb& w = Open();
    QStringList report;
    data->fChkTableUpdates(report);
    ASSERT_TRUE(data->ffEditMusic && data->ffEditMusic->Active());
    QString error;
    // Row 0 is A001 under the cart sort, so the new title is read back by cart rather than by row.
    ASSERT_TRUE(w.Model().PostRow(0, {{QStringLiteral("Title"), QStringLiteral("Goodbye")}}, &error))
        << error.toStdString();
    EXPECT_EQ(
        w.Model().Value(w.Model().RowOfCart(QStringLiteral("A001")), QStringLiteral("Title")).toString(),
        QStringLiteral("Goodbye"));
    // Column 2 (Artist) is edited through the model's setData path as well.
    EXPECT_TRUE(w.Model().setData(w.Model().index(0, 2), QStringLiteral("ADELE")));
}

TEST_F(MusicWindowTest, RowsAskedForWhileTheDatabaseIsClosedShowBlankAndReturnWhenItReopens)
{
    // The table check closes the database and lets messages run: the grid may repaint meanwhile.
    TfrmMusicDb& w = Open();
    // Loads the rows before the database closes, so row 0 is known but its values must be read
    // again.
    w.Model().Reload();
    data->ffDb1.Close();
    QVariant title;
    // With the database closed, the value comes back as an invalid QVariant and does not throw, so
    // a repaint shows a blank cell.
    EXPECT_NO_THROW(title = w.Model().Value(0, QStringLiteral("Title")));
    EXPECT_FALSE(title.isValid());
    data->ffDb1.Open();
    // Once the database reopens, the same row is read again and shows A001's title.
    EXPECT_EQ(w.Model().Value(0, QStringLiteral("Title")).toString(), QStringLiteral("Hello"));
}

TEST_F(MusicWindowTest, EditsWaitWhileAnImportHasTheTable)
{
    // The heartbeat's import lets messages run while it rewrites the table in its own
    // transaction: a grid edit then would ride on it and vanish if the import is rolled back.
    TfrmMusicDb& w = Open();
    // While the job flag is set, posts, deletes and in-grid editing are all refused with the busy
    // message.
    data->MusicJobRunning = true;
    QString error;
    EXPECT_FALSE(w.Model().PostRow(0, {{QStringLiteral("Title"), QStringLiteral("Goodbye")}}, &error));
    EXPECT_EQ(error, QStringLiteral("The database is busy with a table check or a music import. "
                                    "Please try again when it is done."));
    EXPECT_FALSE(w.Model().DeleteRow(0, &error));
    EXPECT_FALSE(w.Model().flags(w.Model().index(0, 1)) & Qt::ItemIsEditable);
    // Once the flag is cleared, the same edit goes through.
    data->MusicJobRunning = false;
    EXPECT_TRUE(w.Model().PostRow(0, {{QStringLiteral("Title"), QStringLiteral("Goodbye")}}, &error))
        << error.toStdString();
}

TEST_F(MusicWindowTest, TheWindowStaysWhileOneOfItsDialogsIsOpen)
{
    // A close asked for while a dialog of the window waits (the program told to stop) must not
    // free the window under the dialog's command.
    TfrmMusicDb& w = Open();
    bool closed = true;
    bool busy = false;
    // The zero-delay timer fires inside the modal loop of the locate dialog, so LocateValue has
    // not returned yet.
    QTimer::singleShot(0, [&] {
        busy = window->JobRunning();
        closed = window->close();
        // The active modal widget is the locate dialog. Rejecting it ends LocateValue.
        if (QWidget* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    w.LocateValue();
    // While the dialog was open the window counted as busy and refused the close. After it
    // returns, the window is idle and closes.
    EXPECT_TRUE(busy);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(w.JobRunning());
    EXPECT_TRUE(w.close());
}

TEST_F(MusicWindowTest, AnExportWritesTheSongsAsTheyAreWhenItRuns)
{
    // The heartbeat's import can replace the songs while the export's dialogs wait, before the
    // grid's next look for changes: the file must hold the new songs, not blanks for the old.
    TfrmMusicDb& w = Open();
    w.RunDialog = [this](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmExportSettings&>(d);
        dialog.TypeButton(TExportSettings::etCsv)->setChecked(true);
        dialog.FileEdit()->setText(QStringLiteral("music.csv"));
        // Empties the table in batches of 100 until a batch deletes nothing, then adds one new
        // song, all while the export's dialog is open.
        data->ffDb1.StartTransaction();
        while (data->ffEditMusic->DeleteRows(100) > 0) {
        }
        data->ffDb1.Commit();
        AddSongs({{"D004", "New Song", "New Artist"}});
        return true;
    };
    w.ExportData();
    // Only the song present when the export runs is written, not the three from when the window
    // opened.
    EXPECT_EQ(ReadFile(QStringLiteral("music.csv")),
              QByteArray("\"D004\",\"New Song\",\"New Artist\",\"\"\r\n"));
}

TEST_F(MusicWindowTest, AnExportWaitsWhileAnImportHasTheTable)
{
    // Half-replaced songs must not go out as a finished export.
    TfrmMusicDb& w = Open();
    w.RunDialog = [this](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmExportSettings&>(d);
        dialog.TypeButton(TExportSettings::etCsv)->setChecked(true);
        dialog.FileEdit()->setText(QStringLiteral("music.csv"));
        // The flag is set while the dialog is open, so the export meets a busy table when it
        // starts writing.
        data->MusicJobRunning = true;
        return true;
    };
    w.ExportData();
    data->MusicJobRunning = false;
    // No file is written, and the operator gets the busy message instead.
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("music.csv"))));
    ASSERT_FALSE(op.Asked().empty());
    EXPECT_EQ(op.Asked().back().Text,
              QStringLiteral("The database is busy with a table check or a music import. "
                             "Please try again when it is done."));
}
