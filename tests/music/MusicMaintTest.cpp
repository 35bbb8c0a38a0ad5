/*
 * Tests for the music maintenance screen's logic without a window. TMusicMaint runs the import,
 * casing, pack, empty and text-view commands. TMusicGridModel pages rows of MUSIC and edits them
 * through the data module's edit table. MusicExport writes CSV, tab, SYLK and HTML text and keeps
 * its settings. TAutoUpdateSetup checks and stores the auto-update choice. TScriptedView answers
 * the window's dialogs from fields the test sets, and op answers the modal questions in queue
 * order. Each test seeds rows, reloads the model, runs a command from Maint() with the shared
 * view, op and ini path, then checks rows, questions and saved settings.
 */
#include "MusicMaint.h"

#include "DataModuleFixture.h"
#include "MusicExport.h"
#include "MusicGridModel.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffMusicUtil.h"
#include "ffTable.h"
#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The same line layout as in the import tests: the cart at offset 5, the artist padded to 37
// characters from offset 11, and the title from offset 48.
QByteArray CccLine(const char* cart, const char* artist, const char* title)
{
    return "  xx@" + QByteArray(cart).leftJustified(4, ' ') + "01" +
           QByteArray(artist).leftJustified(37, ' ') + QByteArray(title) + "\r\n";
}

// The window's side of the maintenance commands, answered from the test's script.
class TScriptedView final : public IMusicMaintView
{
public:
    // Records the system the command preselected and returns the scripted choice. False stands for
    // a cancelled dialog.
    bool ChooseMusicSystem(int preselected, int* type) override
    {
        Preselected = preselected;
        *type = SystemType;
        return SystemOk;
    }
    // Records the filter and folder offered, then returns the scripted file name.
    bool ChooseImportFile(const QString& filter, const QString& folder, QString* fileName) override
    {
        Filter = filter;
        Folder = folder;
        *fileName = File;
        return FileOk;
    }
    void ShowTextFile(const QString& fileName) override { Shown.append(fileName); }
    // These counters show how often the command let go of the grid and took it back.
    void DetachGrid() override { ++Detached; }
    void AttachGrid() override { ++Attached; }

    bool SystemOk = true;
    int SystemType = 0;
    bool FileOk = true;
    QString File;
    // Starts at -2, so a check can tell "never asked" apart from the -1 the command sends when no
    // system was saved.
    int Preselected = -2;
    QString Filter;
    QString Folder;
    QStringList Shown;
    int Detached = 0;
    int Attached = 0;
};

class MusicMaintTest : public TDataModuleTest
{
protected:
    void SetUp() override
    {
        TDataModuleTest::SetUp();
        // If the base setup failed fatally, the data module cannot be used, so nothing more is
        // built.
        if (HasFatalFailure())
            return;
        ini = PathOf(QStringLiteral("Zentor.ini"));
        model = std::make_unique<TMusicGridModel>(data->ffDb1);
        // Edits made through the model go to ffEditMusic.
        model->SetEditTable(data->ffEditMusic.get());
        model->Reload();
    }
    void TearDown() override
    {
        model.reset();
        TDataModuleTest::TearDown();
    }
    void AddSongs(const std::vector<std::array<QString, 3>>& songs)
    {
        // All rows go in one transaction, and the model is reloaded afterwards so it sees them.
        data->ffDb1.StartTransaction();
        for (const auto& s : songs) {
            data->ffEditMusic->Insert();
            data->ffEditMusic->FieldByName(QStringLiteral("CartNo")).SetValue(s[0]);
            data->ffEditMusic->FieldByName(QStringLiteral("Title")).SetValue(s[1]);
            data->ffEditMusic->FieldByName(QStringLiteral("Artist")).SetValue(s[2]);
            data->ffEditMusic->Post();
        }
        data->ffDb1.Commit();
        model->Reload();
    }
    void AddNumberedSongs(int count)
    {
        // One prepared INSERT is reset and bound again for each row. This is faster than posting
        // through the table object for 1000 rows.
        TffStatement st(data->ffDb1.Handle(),
                        QStringLiteral("INSERT INTO MUSIC (CartNo, Title, Artist) VALUES (?1, ?2, ?3)"),
                        QStringLiteral("seed"));
        data->ffDb1.StartTransaction();
        for (int i = 0; i < count; ++i) {
            st.Reset();
            // The cart is the row number in base 36, zero-padded to 4 and upper-cased. For
            // example, 999 is 27·36 + 27, which gives "00RR". This way the cart order matches the
            // insert order.
            st.Bind(1, QStringLiteral("%1").arg(i, 4, 36, QChar(u'0')).toUpper());
            st.Bind(2, QStringLiteral("Title %1").arg(i));
            st.Bind(3, QStringLiteral("Artist %1").arg(i));
            st.Step();
        }
        data->ffDb1.Commit();
        // The raw statement bypasses the edit table, so the change to MUSIC is announced before
        // the model reloads.
        data->ffDb1.NoteChange(QStringLiteral("MUSIC"));
        model->Reload();
    }
    QStringList Carts() const
    {
        QStringList carts;
        for (int r = 0; r < model->rowCount(); ++r)
            carts.append(model->CartAt(r));
        return carts;
    }
    bool WasAsked(const QString& text) const
    {
        // Compares whole question texts, so a question with other wording does not match.
        return std::any_of(op.Asked().begin(), op.Asked().end(),
                           [&](const TDialogRequest& r) { return r.Text == text; });
    }
    TMusicMaint Maint(TMusicAutoUpdateHooks hooks = {})
    {
        // Each command object shares the fixture's data module, operator, view and ini path. The
        // hooks are empty unless a test passes its own.
        return TMusicMaint(*data, op, view, ini, std::move(hooks));
    }

    TScriptedView view;
    std::unique_ptr<TMusicGridModel> model;
    QString ini;
};

TEST_F(MusicMaintTest, GridReadsOnlyTheRowsItShowsAndSortsByIndexedFields)
{
    AddNumberedSongs(1000);
    EXPECT_EQ(model->rowCount(), 1000);
    // The row count comes without reading a single row's values.
    EXPECT_EQ(model->PagesRead(), 0) << "opening reads no row values";
    EXPECT_EQ(model->data(model->index(999, 1)).toString(), QStringLiteral("Title 999"));
    // Reading the last row loads only the one page that holds it.
    EXPECT_EQ(model->PagesRead(), 1);

    model->Reload();
    AddSongs({{QStringLiteral("ZZZZ"), QStringLiteral("Aardvark Song"), QStringLiteral("Zed")}});
    // In cart order, "ZZZZ" is the last row.
    EXPECT_EQ(model->CartAt(model->rowCount() - 1), QStringLiteral("ZZZZ"));
    ASSERT_TRUE(model->SetSortField(QStringLiteral("Title")));
    // Sorting by Title puts "Aardvark Song" before every "Title n".
    EXPECT_EQ(model->CartAt(0), QStringLiteral("ZZZZ"));
    // Misc begins no index: the order stays by title.
    EXPECT_FALSE(model->SetSortField(QStringLiteral("Misc")));
    EXPECT_EQ(model->SortField(), QStringLiteral("Title"));
    EXPECT_EQ(model->CartAt(0), QStringLiteral("ZZZZ"));
}

TEST_F(MusicMaintTest, LocateFindsATitleByAPartOfItWithoutRegardToCase)
{
    AddSongs({{QStringLiteral("A001"), QStringLiteral("Endless Love"), QStringLiteral("Diana Ross")},
              {QStringLiteral("A002"), QStringLiteral("Hello"), QStringLiteral("Adele")},
              {QStringLiteral("A003"), QStringLiteral("LOVE SHACK"), QStringLiteral("B-52's")},
              {QStringLiteral("A004"), QStringLiteral("Ärger 100%"), QStringLiteral("Die Band")}});
    // Locate searches from the start row onward and returns the first row whose field contains the
    // text, ignoring case. It returns -1 if none does. Rows are in cart order, so "love" is found
    // at 0 (Endless Love), then at 2 (LOVE SHACK), and past row 3 not at all.
    EXPECT_EQ(model->Locate(QStringLiteral("Title"), QStringLiteral("love"), 0), 0);
    EXPECT_EQ(model->Locate(QStringLiteral("Title"), QStringLiteral("love"), 1), 2);
    EXPECT_EQ(model->Locate(QStringLiteral("Title"), QStringLiteral("love"), 3), -1);
    // Case is ignored for non-ASCII letters too: "ärger" finds "Ärger".
    EXPECT_EQ(model->Locate(QStringLiteral("Title"), QStringLiteral("ärger"), 0), 3);
    EXPECT_EQ(model->Locate(QStringLiteral("Title"), QStringLiteral("0%"), 0), 3) << "% is no wildcard";
    EXPECT_EQ(model->Locate(QStringLiteral("Artist"), QStringLiteral("adel"), 0), 1);
    // Cart lookup ignores case.
    EXPECT_EQ(model->RowOfCart(QStringLiteral("a003")), 2);
}

TEST_F(MusicMaintTest, EditsGoThroughTheEditHandleAndAKeyViolationIsReported)
{
    AddSongs({{QStringLiteral("A001"), QStringLiteral("One"), QStringLiteral("X")},
              {QStringLiteral("A002"), QStringLiteral("Two"), QStringLiteral("Y")}});
    QStringList refused;
    model->EditRefused = [&](const QString& reason) {
        refused.append(reason);
    };
    // Column 1 is the title, and a changed title posts.
    EXPECT_TRUE(model->setData(model->index(1, 1), QStringLiteral("Two (Live)")));
    // "a001" is upper-cased to the taken cart A001. The edit is refused, EditRefused is called
    // once, and row 1 keeps A002.
    EXPECT_FALSE(model->setData(model->index(1, 0), QStringLiteral("a001"))) << "the cart is taken";
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(model->CartAt(1), QStringLiteral("A002"));
    EXPECT_EQ(model->Value(1, QStringLiteral("Title")).toString(), QStringLiteral("Two (Live)"));
    QString error;
    // Row -1 asks for an insert. A duplicate cart fails, gives an error text, and returns the edit
    // table to browse state.
    EXPECT_FALSE(model->PostRow(-1, {{QStringLiteral("CartNo"), QStringLiteral("A001")}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(data->ffEditMusic->State(), TDataSetState::dsBrowse);
    // A000 sorts before the existing carts.
    EXPECT_TRUE(model->PostRow(-1, {{QStringLiteral("CartNo"), QStringLiteral("A000")}}, &error))
        << error.toStdString();
    EXPECT_EQ(Carts(), (QStringList{QStringLiteral("A000"), QStringLiteral("A001"), QStringLiteral("A002")}));
    // Row 1 is A001 after the insert above.
    EXPECT_TRUE(model->DeleteRow(1, &error));
    EXPECT_EQ(Carts(), (QStringList{QStringLiteral("A000"), QStringLiteral("A002")}));
}

TEST_F(MusicMaintTest, ColumnChooserDropsUncheckedFieldsAndAppendsNewOnesLast)
{
    model->SetColumns({{QStringLiteral("CartNo"), QStringLiteral("Cart"), 6},
                       {QStringLiteral("Title"), QStringLiteral("Title"), 70},
                       {QStringLiteral("Artist"), QStringLiteral("Artist"), 70}});
    // Columns that were chosen and already existed keep their place and caption, Title is dropped,
    // and the newly chosen Misc is added last.
    model->ApplyChosenFields({QStringLiteral("CartNo"), QStringLiteral("Artist"), QStringLiteral("Misc")});
    const QList<TMusicColumn> columns = model->Columns();
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0], (TMusicColumn{QStringLiteral("CartNo"), QStringLiteral("Cart"), 6}))
        << "kept as it was";
    EXPECT_EQ(columns[1].FieldName, QStringLiteral("Artist"));
    EXPECT_EQ(columns[2].FieldName, QStringLiteral("Misc"));

    // The layout kept in the settings gives the same columns back.
    const QStringList layout = model->LayoutEntries();
    model->SetColumns({});
    model->SetLayoutEntries(layout);
    EXPECT_EQ(model->Columns(), columns);
}

TEST_F(MusicMaintTest, ExportAsksOnlyAboveFiveThousandRows)
{
    // 5000 rows go through without a question.
    EXPECT_TRUE(MusicExport::ConfirmSize(op, 5000));
    EXPECT_TRUE(op.Asked().empty());
    op.QueueAnswer(TModalResult::mrNo);
    // Above 5000 the user is asked, and No stops the export. The count is shown with digit
    // grouping.
    EXPECT_FALSE(MusicExport::ConfirmSize(op, 5001));
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_TRUE(
        op.Asked()[0].Text.startsWith(QStringLiteral("Warning: Exporting this number of records [ 5,001 ]")));
}

TEST_F(MusicMaintTest, EachExportFormatOfASmallTable)
{
    AddSongs({{QStringLiteral("A001"), QStringLiteral("Say \"Hi\"; Now"), QStringLiteral("Ann & Bo")},
              {QStringLiteral("A002"), QStringLiteral("Two"), QString()}});
    model->SetColumns({{QStringLiteral("CartNo"), QStringLiteral("Cart"), 4},
                       {QStringLiteral("Title"), QStringLiteral("Title"), 70},
                       {QStringLiteral("Artist"), QStringLiteral("Artist"), 70}});
    // Title, column headers and record numbers are all on, so each format has a title row, a
    // header row and one row per song.
    TExportSettings s;
    s.ExportTitle = true;
    s.LastTitle = QStringLiteral("Songs");
    s.ExportColumns = true;
    s.ShowRecNo = true;
    struct TCase
    {
        int type;
        QString expected;
    };
    // CSV quotes every field and doubles quotes inside it. Tab output quotes nothing. SYLK starts
    // with B;Y4;X4 for 4 rows by 4 columns, doubles a semicolon inside text, writes record numbers
    // without quotes, and leaves out the empty artist cell C;Y4;X4.
    const std::vector<TCase> cases = {
        {TExportSettings::etCsv,
         QStringLiteral(
             "\"Songs\"\r\n\"RecNo\",\"Cart\",\"Title\",\"Artist\"\r\n"
             "\"1\",\"A001\",\"Say \"\"Hi\"\"; Now\",\"Ann & Bo\"\r\n\"2\",\"A002\",\"Two\",\"\"\r\n")},
        {TExportSettings::etTab, QStringLiteral("Songs\r\nRecNo\tCart\tTitle\tArtist\r\n1\tA001\tSay \"Hi\"; "
                                                "Now\tAnn & Bo\r\n2\tA002\tTwo\t\r\n")},
        {TExportSettings::etSylk,
         QStringLiteral(
             "ID;PZentor\r\nB;Y4;X4\r\nC;Y1;X1;K\"Songs\"\r\nC;Y2;X1;K\"RecNo\"\r\nC;Y2;X2;K\"Cart\"\r\nC;Y2;"
             "X3;K\"Title\"\r\n"
             "C;Y2;X4;K\"Artist\"\r\nC;Y3;X1;K1\r\nC;Y3;X2;K\"A001\"\r\nC;Y3;X3;K\"Say \"Hi\";; Now\"\r\n"
             "C;Y3;X4;K\"Ann & Bo\"\r\nC;Y4;X1;K2\r\nC;Y4;X2;K\"A002\"\r\nC;Y4;X3;K\"Two\"\r\nE\r\n")},
    };
    for (const TCase& c : cases) {
        s.LastType = c.type;
        EXPECT_EQ(MusicExport::Text(*model, s), c.expected) << c.type;
    }

    // HTML with alternate row colour, a transparent grid and no grid lines.
    s.LastType = TExportSettings::etHtml;
    s.ShowRecNo = false;
    s.AltRowColor = true;
    s.TransparentGrid = true;
    s.NoGridLines = true;
    const QString html = MusicExport::Text(*model, s);
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Songs</h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">\r\n")))
        << "no lines, no fill";
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Cart</th><th>Title</th><th>Artist</th></tr>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<tr><td>A001</td><td>Say &quot;Hi&quot;; Now</td><td>Ann &amp; Bo</td></tr>")));
    // The second data row gets the alternate colour, and an empty cell holds &nbsp; so it still
    // shows.
    EXPECT_TRUE(html.contains(
        QStringLiteral("<tr bgcolor=\"#E8E8E8\"><td>A002</td><td>Two</td><td>&nbsp;</td></tr>")));
    s.AltRowColor = s.TransparentGrid = s.NoGridLines = false;
    const QString plain = MusicExport::Text(*model, s);
    // With the options off, the table has a border and a white fill, and no row is coloured.
    EXPECT_TRUE(plain.contains(
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" bgcolor=\"#FFFFFF\">")));
    EXPECT_FALSE(plain.contains(QStringLiteral("#E8E8E8")));

    // A relative file name lands in the home folder; the settings come back as they were saved.
    s.LastFile = QStringLiteral("songs.html");
    QString error;
    ASSERT_TRUE(MusicExport::WriteFile(*model, s, &error)) << error.toStdString();
    // The file holds exactly the bytes that FileBytes builds.
    EXPECT_EQ(ReadFile(QStringLiteral("songs.html")), MusicExport::FileBytes(*model, s));
    s.Save(ini);
    TExportSettings back;
    back.Load(ini);
    EXPECT_EQ(back.LastFile, s.LastFile);
    EXPECT_EQ(back.ExportTitle, true);
    EXPECT_EQ(back.LastTitle, QStringLiteral("Songs"));
    TExportSettings check;
    // Without a file name the settings are refused, unless the export goes to the clipboard.
    EXPECT_EQ(MusicExport::CheckSettings(check), QStringLiteral("You must enter a valid file name"));
    check.ClipBrd = true;
    EXPECT_EQ(MusicExport::CheckSettings(check), QString());
    check.LastType = -1;
    // A type below 0 is refused even when the clipboard is chosen.
    EXPECT_EQ(MusicExport::CheckSettings(check), QStringLiteral("You must select an export file type"));
}

TEST_F(MusicMaintTest, ALineBreakInASongKeepsTheSylkFileOneRecordALine)
{
    // A damaged song file can bring control bytes into a title; the symbolic link format reads a
    // record per line, so a break inside a text would start a record of garbage.
    AddSongs({{QStringLiteral("A001"), QStringLiteral("Line\r\nBreak\nHere"), QStringLiteral("Ann")}});
    model->SetColumns({{QStringLiteral("CartNo"), QStringLiteral("Cart"), 4},
                       {QStringLiteral("Title"), QStringLiteral("Title"), 70}});
    TExportSettings s;
    // With no title and no column headers, the song's cells are on row Y1, and the title is in
    // column X2 after the cart.
    s.LastType = TExportSettings::etSylk;
    const QString text = MusicExport::Text(*model, s);
    // Each CR and each LF becomes a space, so "\r\n" gives two spaces.
    EXPECT_TRUE(text.contains(QStringLiteral("C;Y1;X2;K\"Line  Break Here\"\r\n"))) << text.toStdString();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The last element after the final CR LF is empty, so it is left out of the check.
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("ID;")) || line.startsWith(QStringLiteral("B;")) ||
                    line.startsWith(QStringLiteral("C;")) || line == QStringLiteral("E"))
            << line.toStdString();
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    }
}

TEST_F(MusicMaintTest, ImportOfAGoodFileOffersTheAutoUpdateWhichStartsAtOnce)
{
    WriteFile(QStringLiteral("songs.dat"),
              CccLine("a001", "Artist One", "Title One") + CccLine("A002", "Artist Two", "Title Two"));
    view.File = PathOf(QStringLiteral("songs.dat"));
    int enabled = 0;
    double imported = 0;
    // The first hook gets a number of days from the import, and the second counts how often the
    // auto-update was turned on.
    TMusicMaint maint = Maint({[&](double days) { imported = days; },
                               [&] {
                                   ++enabled;
                               }});
    op.QueueAnswer(TModalResult::mrYes); // enable the auto-update
    ASSERT_TRUE(maint.ImportData());
    // Nothing has been saved yet, so no system is preselected.
    EXPECT_EQ(view.Preselected, -1);
    EXPECT_EQ(view.Filter, MusicSystems::Filter(0));
    // The grid is detached once for the import and attached again once.
    EXPECT_EQ(view.Detached, 1);
    EXPECT_EQ(view.Attached, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_GT(imported, 0);
    // The job flag is cleared again once the import ends.
    EXPECT_FALSE(data->MusicJobRunning);
    model->Reload();
    EXPECT_EQ(Carts(), (QStringList{QStringLiteral("A001"), QStringLiteral("A002")}));
    // A good import with Yes saves the auto-update settings: the flag, the file, the system type
    // and the folder the file was chosen from.
    const TnvIniFile settings(ini);
    EXPECT_TRUE(settings.ReadBool(QStringLiteral("MusicData"), QStringLiteral("AutoUpdateEnabled"), false));
    EXPECT_EQ(settings.ReadString(QStringLiteral("MusicData"), QStringLiteral("AutoUpdateFileName"), {}),
              view.File);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("MusicData"), QStringLiteral("LastImpType"), -1), 0);
    EXPECT_EQ(settings.ReadString(QStringLiteral("MusicData"), QStringLiteral("LastImpFolder"), {}), Home());
    // The import writes its event log into the home folder.
    EXPECT_TRUE(QFileInfo::exists(PathOf(QStringLiteral("MusicImport_EventLog.Txt"))));

    // The next import preselects the last system; No to the question leaves the flag alone.
    op.ClearAsked();
    // The table now has rows, so the append question comes first, then the auto-update question.
    op.QueueAnswer(TModalResult::mrYes); // append
    op.QueueAnswer(TModalResult::mrNo);
    ASSERT_TRUE(maint.ImportData());
    // The type saved by the first import is preselected.
    EXPECT_EQ(view.Preselected, 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(WasAsked(
        QStringLiteral("Do you want to enable Auto-Update of\r\nmusic data using the current settings?")));
}

TEST_F(MusicMaintTest, ABadFileOrACancelAnywhereLeavesTheTableAsItWas)
{
    AddSongs({{QStringLiteral("K001"), QStringLiteral("Kept"), QStringLiteral("Artist")}});
    // 300 bytes of 'x' fail the version-1 header check that type 3 uses.
    WriteFile(QStringLiteral("bad.cmr"), QByteArray(300, 'x'));
    WriteFile(QStringLiteral("good.dat"), CccLine("N001", "New", "New"));
    int enabled = 0;
    TMusicMaint maint = Maint({{}, [&] {
                                   ++enabled;
                               }});
    struct TCase
    {
        const char* what;
        bool systemOk;
        bool fileOk;
        int type;
        const char* file;
        std::vector<TModalResult> answers;
    };
    // The kept row K001 makes the append question appear. In the last case No chooses to replace,
    // and the replace fails on the bad file.
    const std::vector<TCase> cases = {
        {"cancel at the system dialog", false, true, 0, "good.dat", {}},
        {"cancel at the file dialog", true, false, 0, "good.dat", {}},
        {"cancel at the append question", true, true, 0, "good.dat", {TModalResult::mrCancel}},
        {"a bad file replacing the rows", true, true, 3, "bad.cmr", {TModalResult::mrNo}},
    };
    for (const TCase& c : cases) {
        view.SystemOk = c.systemOk;
        view.FileOk = c.fileOk;
        view.SystemType = c.type;
        view.File = PathOf(QString::fromLatin1(c.file));
        for (TModalResult a : c.answers)
            op.QueueAnswer(a);
        op.ClearAsked();
        EXPECT_FALSE(maint.ImportData()) << c.what;
        model->Reload();
        EXPECT_EQ(Carts(), QStringList{QStringLiteral("K001")}) << c.what;
        // The auto-update is offered only after an import that succeeded.
        EXPECT_FALSE(WasAsked(
            QStringLiteral("Do you want to enable Auto-Update of\r\nmusic data using the current settings?")))
            << c.what;
    }
    EXPECT_EQ(enabled, 0);
    EXPECT_FALSE(data->MusicJobRunning);
}

TEST_F(MusicMaintTest, ImportErrorsOfferTheDetailsAndABusyDatabaseRefusesTheJob)
{
    // The same cart twice while replacing: the second insert is a key violation.
    WriteFile(QStringLiteral("twice.dat"), CccLine("D001", "A", "One") + CccLine("D001", "B", "Two"));
    view.File = PathOf(QStringLiteral("twice.dat"));
    TMusicMaint maint = Maint();
    // The table is empty, so no append question comes. The first question is the auto-update, the
    // second is the offer to view the error details.
    op.QueueAnswer(TModalResult::mrNo);  // no auto-update
    op.QueueAnswer(TModalResult::mrYes); // view details
    // The import still counts as done even though one insert failed.
    EXPECT_TRUE(maint.ImportData());
    EXPECT_TRUE(WasAsked(QStringLiteral("Errors occurred during import.\r\nView details?")));
    // Yes to the details shows the event log through the view.
    EXPECT_EQ(view.Shown, QStringList{PathOf(QStringLiteral("MusicImport_EventLog.Txt"))});

    // While another music job runs, the import is refused with a message.
    data->MusicJobRunning = true;
    op.ClearAsked();
    EXPECT_FALSE(maint.ImportData());
    EXPECT_TRUE(WasAsked(QStringLiteral(
        "The database is busy with a table check or a music import. Please try again when it is done.")));
    data->MusicJobRunning = false;
}

TEST_F(MusicMaintTest, CasingEmptyingAndPackAskFirstAndReport)
{
    AddSongs({{QStringLiteral("C001"), QStringLiteral("hello WORLD"), QStringLiteral("the band")}});
    TMusicMaint maint = Maint();
    // No to the casing confirmation leaves the title unchanged.
    op.QueueAnswer(TModalResult::mrNo);
    maint.CaseMusic(0);
    EXPECT_EQ(model->Value(0, QStringLiteral("Title")).toString(), QStringLiteral("hello WORLD"));
    // With no answer queued, the second call proper-cases the title.
    maint.CaseMusic(0);
    model->Reload();
    EXPECT_EQ(model->Value(0, QStringLiteral("Title")).toString(), QStringLiteral("Hello World"));
    // Mode 1 upper-cases the artist.
    maint.CaseMusic(1);
    model->Reload();
    EXPECT_EQ(model->Value(0, QStringLiteral("Artist")).toString(), QStringLiteral("THE BAND"));

    // The pack closes the music handles and lets messages run: meanwhile the database is busy.
    struct TBusyProbe final : IDbProgressWindow
    {
        TdmData* Data = nullptr;
        bool SeenIdle = false;
        void Open(const QString&) override {}
        void SetTexts(const QString&, const QString&, const QString&) override {}
        // Checks on every progress step whether the data module was ever not busy during the pack.
        void SetBar(bool, int) override { SeenIdle = SeenIdle || !Data->Busy(); }
        void Close() override {}
    } probe;
    probe.Data = data.get();
    data->ProgressWindow = &probe;
    EXPECT_TRUE(maint.PackMusic());
    data->ProgressWindow = nullptr;
    // The database counted as busy the whole time the pack ran, and is free again afterwards.
    EXPECT_FALSE(probe.SeenIdle);
    EXPECT_FALSE(data->Busy());
    op.QueueAnswer(TModalResult::mrCancel);
    // Cancel at the confirmation keeps the rows. The next call empties the table.
    EXPECT_FALSE(maint.EmptyMusic());
    EXPECT_TRUE(maint.EmptyMusic());
    model->Reload();
    EXPECT_EQ(model->rowCount(), 0);

    op.ClearAsked();
    // A missing file gets a message naming the path, and nothing is shown.
    maint.ViewTextFile(PathOf(QStringLiteral("missing.log")));
    EXPECT_TRUE(WasAsked(QStringLiteral("The file ") + PathOf(QStringLiteral("missing.log")) +
                         QStringLiteral(" does not exist.")));
    EXPECT_TRUE(view.Shown.isEmpty());
}

TEST_F(MusicMaintTest, AutoUpdateSetupWarningsAndSavedType)
{
    WriteFile(QStringLiteral("watched.dat"), "x");
    struct TCase
    {
        const char* what;
        TAutoUpdateSetup setup;
        std::vector<TModalResult> answers;
        bool accepted;
        QString warning;
    };
    // Turned off, the setup is accepted without checks. Turned on, it needs a system (type 0 or
    // above) and a non-blank file name. A file that does not exist asks whether to save anyway,
    // and the answer decides. A relative name that exists in the home folder is accepted without a
    // question.
    const std::vector<TCase> cases = {
        {"off is accepted as it is", {false, -1, {}}, {}, true, {}},
        {"no system",
         {true, -1, QStringLiteral("watched.dat")},
         {},
         false,
         QStringLiteral("Select a Music Scheduling System.")},
        {"no file", {true, 0, QStringLiteral(" ")}, {}, false, QStringLiteral("Select a source music file.")},
        {"missing file, No",
         {true, 0, QStringLiteral("gone.dat")},
         {TModalResult::mrNo},
         false,
         QStringLiteral("The source music file does not exist.\r\nSave settings anyway?")},
        {"missing file, Yes",
         {true, 0, QStringLiteral("gone.dat")},
         {TModalResult::mrYes},
         true,
         QStringLiteral("The source music file does not exist.\r\nSave settings anyway?")},
        {"relative name found in the home folder", {true, 2, QStringLiteral("watched.dat")}, {}, true, {}},
    };
    for (const TCase& c : cases) {
        op.ClearAsked();
        for (TModalResult a : c.answers)
            op.QueueAnswer(a);
        EXPECT_EQ(c.setup.Accept(op), c.accepted) << c.what;
        // The last question asked must match the case's warning, or there must be none.
        EXPECT_EQ(op.Asked().empty() ? QString() : op.Asked().back().Text, c.warning) << c.what;
    }

    // Saved without a system, the heartbeat finds a type below 0 and imports nothing.
    TAutoUpdateSetup none{true, -1, QStringLiteral("watched.dat")};
    // Saving an enabled setup without a system must load back with type -1.
    none.Save(ini);
    TAutoUpdateSetup back;
    back.Load(ini);
    EXPECT_EQ(back.ImportType, -1);
    EXPECT_TRUE(back.Enabled);
    // Browsing starts in the home folder.
    EXPECT_EQ(back.BrowseFolder(), Home());
    // With no system chosen, no file is preselected for browsing.
    EXPECT_EQ(back.BrowseSelection(), QString());
    back.ImportType = 0;
    // Type 0 gives the saved file as a full path in the home folder.
    EXPECT_EQ(back.BrowseSelection(), PathOf(QStringLiteral("watched.dat")));
    back.ImportType = 3;
    // Type 3 does not preselect this .dat name.
    EXPECT_EQ(back.BrowseSelection(), QString()) << "a .dat file is no Velkit file";
}

} // namespace
