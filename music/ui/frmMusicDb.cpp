/*
 * Runs the window for maintaining the music table: a grid over a TMusicGridModel, a navigator
 * toolbar, a four-field record box, and menus for import, export and maintenance jobs. The
 * constructor builds the model, a progress window and a TMusicMaint that is handed this window,
 * then the widgets, and then loads the saved column layout before the first Reload. Three pieces
 * of state tie the methods together: m_editing, which blocks navigation, ShowCurrent and the timer
 * refresh; m_jobRunning, which RunJob sets so the timer and closeEvent wait; and m_dialogsOpen,
 * which counts each modal loop that is open. Closing the window saves the column widths back to
 * the ini file.
 */
#include "frmMusicDb.h"

#include "LogView.h"
#include "MusicDialogs.h"
#include "MusicExport.h"
#include "MusicGridModel.h"
#include "dmDB.h"
#include "ffMusicUtil.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Ini section for the column layout string, which LoadLayout reads and SaveLayout writes.
const QString kLayoutSection = QStringLiteral("MusicEditGrid");
// Field names in the same order as the labels and m_edits of the record box; index 0 is the cart
// number, which gets upper-casing and a four-character limit.
const QStringList kRecordFields = {QStringLiteral("CartNo"), QStringLiteral("Title"),
                                   QStringLiteral("Artist"), QStringLiteral("Misc")};
// Help context shared by the toolbar's Application Help and the Help menu item.
constexpr int kHelpWindow = 181;
// How often the grid looks for songs changed elsewhere (the heartbeat's import, a remote tool).
constexpr int kRefreshMs = 2000;
// Pixels a column needs beyond its text: cell margins, and the sort mark in a title.
constexpr int kCellRoom = 12;
// Only LoadLayout adds this; SaveLayout takes off just kCellRoom when it turns widths back into
// characters.
constexpr int kSortMarkRoom = 36;
} // namespace

TfrmMusicDb::TfrmMusicDb(TMusicDbContext context, QWidget* parent)
    : QMainWindow(parent, Qt::Window)
    , m_ctx(std::move(context))
{
    // The window deletes itself once a close is accepted, which is why closeEvent must refuse the
    // close while a job is running.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmMusicDb"));
    setWindowTitle(QStringLiteral("Maintain Music Database"));
    // Rows are read through ffDb1, while the edit table is fetched through the lambda on every
    // call, so a replaced ffEditMusic is picked up.
    m_model = std::make_unique<TMusicGridModel>(m_ctx.Data->ffDb1);
    m_model->SetEditTable([data = m_ctx.Data] { return data->ffEditMusic.get(); });
    m_model->Busy = [data = m_ctx.Data] {
        return data->Busy();
    };
    m_model->EditRefused = [this](const QString& reason) {
        m_ctx.Operator->Warning(reason);
    };
    // Made before m_maint, which receives this pointer.
    m_progress = std::make_unique<TMusicProgressWindow>(this);
    m_maint = std::make_unique<TMusicMaint>(*m_ctx.Data, *m_ctx.Operator, *this, m_ctx.IniFile, m_ctx.Hooks,
                                            m_progress.get());

    auto* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    // Each toolbar action also goes into m_commands, so RunJob can disable it while a job runs.
    const auto tool = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = tools->addAction(style()->standardIcon(icon), text, this, slot);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        m_commands.append(a);
        return a;
    };
    tool(QStringLiteral("Search"), QStringLiteral("Search for a song using indexes"),
         QStyle::SP_FileDialogContentsView, &TfrmMusicDb::SearchByIndex);
    tool(QStringLiteral("Locate"), QStringLiteral("Locate a song on any info"),
         QStyle::SP_FileDialogDetailedView, &TfrmMusicDb::LocateValue);
    // Does nothing when no Help callback was supplied.
    tool(QStringLiteral("Context Help"), QStringLiteral("Context Help"), QStyle::SP_MessageBoxQuestion,
         [this] { m_ctx.Help ? m_ctx.Help(177) : void(); });
    tool(QStringLiteral("Application Help"), QStringLiteral("Application Help"),
         QStyle::SP_MessageBoxInformation, [this] { m_ctx.Help ? m_ctx.Help(kHelpWindow) : void(); });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("grdMusic"));
    m_grid->setModel(m_model.get());
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    // Fixed row height: the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setToolTip(QStringLiteral("Click on column headers to sort"));
    // Lets eventFilter catch Shift+right-click on a column title to rename it.
    m_grid->horizontalHeader()->viewport()->installEventFilter(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmMusicDb::SortByColumn);
    // The menu runs a modal loop of its own, so it counts as an open dialog until the guard runs.
    // Export is greyed out when the table has no rows.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ++m_dialogsOpen;
        const auto open = qScopeGuard([this] { --m_dialogsOpen; });
        QMenu menu(this);
        menu.addAction(QStringLiteral("Select Fields to Display"), this, &TfrmMusicDb::ChooseFields);
        menu.addAction(QStringLiteral("Export Data"), this, &TfrmMusicDb::ExportData)
            ->setEnabled(m_model->rowCount() > 0);
        menu.exec(m_grid->viewport()->mapToGlobal(at));
    });
    layout->addWidget(m_grid, 1);
    // Adds the navigator to central's layout between the grid and the record box.
    BuildNavigator(central);
    layout->addWidget(BuildRecordBox(central));
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    BuildMenus();

    // The saved columns are applied and sized before the first Reload fills the rows.
    LoadLayout();
    m_model->Reload();
    // Connected after setModel, because the view creates a new selection model when it gets a
    // model.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmMusicDb::ShowCurrent);
    // Each reset, including those from Reload and refreshes, redraws the record count and the sort
    // mark.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
        m_count->setText(QStringLiteral("#%1 Records").arg(m_model->rowCount()));
        UpdateSortMark();
    });
    m_count->setText(QStringLiteral("#%1 Records").arg(m_model->rowCount()));
    UpdateSortMark();
    // On an empty table this only clears the record box, through ShowCurrent.
    GoToRow(0);
    m_refresh = new QTimer(this);
    // The poll is skipped while a job runs, an edit is open or the data is busy. It keeps the same
    // song selected: if cart A100 sits on row 5 and a song above it is deleted, the row count
    // drops and GoToRow moves to row 4. If A100 is gone, the negative row becomes 0.
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (!m_jobRunning && !m_editing && !m_ctx.Data->Busy()) {
            const QString cart = m_model->CartAt(CurrentRow());
            const int before = m_model->rowCount();
            m_model->RefreshIfChanged();
            if (m_model->rowCount() != before || m_model->CartAt(CurrentRow()) != cart)
                GoToRow(std::max(0, m_model->RowOfCart(cart)));
        }
    });
    m_refresh->start(kRefreshMs);
    resize(820, 600);
}

TfrmMusicDb::~TfrmMusicDb()
{
    // The grid's view goes before the model it shows.
    m_grid->setModel(nullptr);
}

void TfrmMusicDb::BuildMenus()
{
    // Export and Empty are enabled by UpdateActions each time their menu opens, so the row count
    // is checked at that moment.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* import = file->addAction(QStringLiteral("&Import Data"), this, &TfrmMusicDb::ImportData);
    import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_actExport = file->addAction(QStringLiteral("E&xport Data"), this, &TfrmMusicDb::ExportData);
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    connect(file, &QMenu::aboutToShow, this, &TfrmMusicDb::UpdateActions);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("&Search"), this, &TfrmMusicDb::SearchByIndex)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    edit->addAction(QStringLiteral("&Locate"), this, &TfrmMusicDb::LocateValue)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu* utilities = menuBar()->addMenu(QStringLiteral("&Utilities"));
    utilities->addAction(QStringLiteral("Setup Music Data Auto-Update"), this, &TfrmMusicDb::SetupAutoUpdate);
    utilities->addSeparator();
    // Every maintenance command goes through RunJob; argument 0 is the Proper-Case job and 1 the
    // Uppercase job, as the item labels show.
    utilities->addAction(QStringLiteral("Proper-Case Music"), this,
                         [this] { RunJob([this] { m_maint->CaseMusic(0); }); });
    utilities->addAction(QStringLiteral("Uppercase Music"), this,
                         [this] { RunJob([this] { m_maint->CaseMusic(1); }); });
    m_actEmpty = utilities->addAction(QStringLiteral("Empt&y Music Table"), this,
                                      [this] { RunJob([this] { m_maint->EmptyMusic(); }); });
    utilities->addSeparator();
    utilities
        ->addAction(QStringLiteral("Pack Music Table"), this,
                    [this] { RunJob([this] { m_maint->PackMusic(); }); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(utilities, &QMenu::aboutToShow, this, &TfrmMusicDb::UpdateActions);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Help on Music DB Maintenance"), this,
                    [this] { m_ctx.Help ? m_ctx.Help(kHelpWindow) : void(); });
    help->addAction(QStringLiteral("View Database Log"), this, [this] {
        // The log is read from the program folder.
        m_maint->ViewTextFile(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("nvServerEvents.log")));
    });
    // The title actions of File, Edit and Utilities join m_commands, so a running job disables
    // those whole menus while Help stays usable.
    for (QMenu* menu : {file, edit, utilities})
        m_commands.append(menu->menuAction());
}

void TfrmMusicDb::BuildNavigator(QWidget* parent)
{
    auto* nav = new QToolBar(parent);
    nav->setObjectName(QStringLiteral("Navigator"));
    parent->layout()->addWidget(nav);
    const auto add = [&](const char* text, const char* hint, auto slot) {
        QAction* a = nav->addAction(QString::fromLatin1(text), this, slot);
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
        return a;
    };
    // Absolute moves: Last passes rowCount - 1, which is -1 on an empty table, and Move clamps
    // that to 0.
    add("|<", "First record", [this] { Move(0, true); });
    // Relative moves clamp at the ends: from row 3, Back 10 gives -7, which becomes row 0.
    add("<<", "Back 10 records", [this] { Move(-10, false); });
    add("<", "Prior record", [this] { Move(-1, false); });
    add(">", "Next record", [this] { Move(1, false); });
    add(">>", "Forward 10 records", [this] { Move(10, false); });
    add(">|", "Last record", [this] { Move(m_model->rowCount() - 1, true); });
    // Inserting clears all four edits and puts focus on the cart number.
    add("+", "Insert record", [this] { SetEditing(true, true); });
    // The confirmation is counted as an open dialog. After a delete the same row index is kept, or
    // the last row: deleting row 9 of 10 leaves 9 rows, so min(9, 8) gives 8. Deleting the only
    // row gives -1, which just clears the edits.
    add("-", "Delete record", [this] {
        ++m_dialogsOpen;
        const auto open = qScopeGuard([this] { --m_dialogsOpen; });
        if (m_model->rowCount() == 0 ||
            m_ctx.Operator->MessageDlg(QStringLiteral("Delete record?"), TMsgDlgType::mtConfirmation,
                                       TMsgDlgBtn::mbOK | TMsgDlgBtn::mbCancel) != TModalResult::mrOk)
            return;
        const int row = CurrentRow();
        QString error;
        if (!m_model->DeleteRow(row, &error))
            m_ctx.Operator->Warning(error);
        GoToRow(std::min(row, m_model->rowCount() - 1));
    });
    // With no rows this switches editing off instead of on.
    add("Edit", "Edit record", [this] { SetEditing(m_model->rowCount() > 0, false); });
    m_actPost = add("Post", "Post edit", &TfrmMusicDb::PostEdits);
    // Editing is switched off first, because ShowCurrent does nothing while m_editing is set; the
    // stored values then replace the typed ones.
    m_actCancel = add("Cancel", "Cancel edit", [this] {
        SetEditing(false, false);
        ShowCurrent();
    });
    // A full reload, unlike the timer's RefreshIfChanged; the same cart stays selected when it
    // still exists.
    add("Refresh", "Refresh data", [this] {
        const QString cart = m_model->CartAt(CurrentRow());
        m_model->Reload();
        GoToRow(std::max(0, m_model->RowOfCart(cart)));
    });
    // The bookmark is a cart number, not a row, so it survives re-sorting; Go to does nothing if
    // that song has gone.
    add("Mark", "Save bookmark", [this] { m_bookmark = m_model->CartAt(CurrentRow()); });
    add("Go to", "Go to bookmark", [this] {
        const int row = m_model->RowOfCart(m_bookmark);
        if (row >= 0)
            GoToRow(row);
    });
}

QWidget* TfrmMusicDb::BuildRecordBox(QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral(" Music Record Information "), parent);
    auto* grid = new QGridLayout(box);
    const QStringList labels = {QStringLiteral("Cart Number"), QStringLiteral("Song Title"),
                                QStringLiteral("Artist"), QStringLiteral("Miscellaneous")};
    const QStringList hints = {QStringLiteral("Cart number - must be unique"),
                               QStringLiteral("The title of the song - max 70 characters"),
                               QStringLiteral("The artist for the song - max 70 characters"),
                               QStringLiteral("A note of your choosing - max 70 characters")};
    // Limits are 4 characters for the cart and 70 for the others. The edits stay read-only until
    // SetEditing opens them.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], box), i, 0);
        m_edits[i] = new QLineEdit(box);
        m_edits[i]->setObjectName(QStringLiteral("edt") + kRecordFields[i]);
        m_edits[i]->setMaxLength(i == 0 ? 4 : 70);
        m_edits[i]->setToolTip(hints[i]);
        m_edits[i]->setStatusTip(hints[i]);
        m_edits[i]->setReadOnly(true);
        grid->addWidget(m_edits[i], i, 1);
    }
    // The cart number is kept in capitals, as typed.
    connect(m_edits[0], &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText moves the cursor to the end, so its position is saved and put back.
        const int at = m_edits[0]->cursorPosition();
        m_edits[0]->setText(text.toUpper());
        m_edits[0]->setCursorPosition(at);
    });
    // The record count sits at the top right of the box.
    m_count = new QLabel(box);
    m_count->setObjectName(QStringLiteral("lblRecordCount"));
    grid->addWidget(m_count, 0, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    return box;
}

int TfrmMusicDb::CurrentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    // With no current index this falls back to row 0 when rows exist, and to -1 when the table is
    // empty.
    return current.isValid() ? current.row() : (m_model->rowCount() > 0 ? 0 : -1);
}

void TfrmMusicDb::GoToRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        ShowCurrent();
        return;
    }
    // Keeps the column the cursor is in; with no current index, column() is -1 and becomes 0.
    m_grid->setCurrentIndex(m_model->index(row, std::max(0, m_grid->currentIndex().column())));
    m_grid->scrollTo(m_model->index(row, 0));
    ShowCurrent();
}

void TfrmMusicDb::Move(int delta, bool absolute)
{
    if (m_editing)
        return;
    // The upper bound is at least 0, so an empty table gives row 0, which GoToRow rejects before
    // it clears the edits.
    GoToRow(std::clamp(absolute ? delta : CurrentRow() + delta, 0, std::max(0, m_model->rowCount() - 1)));
}

void TfrmMusicDb::ShowCurrent()
{
    // Skipped while editing, so a selection change or a refresh cannot overwrite what the operator
    // typed.
    if (m_editing)
        return;
    const int row = CurrentRow();
    for (int i = 0; i < 4; ++i)
        m_edits[i]->setText(row < 0 ? QString() : m_model->Value(row, kRecordFields[i]).toString());
}

void TfrmMusicDb::SetEditing(bool editing, bool inserting)
{
    m_editing = editing;
    // Inserting only counts while editing; SetEditing(false, true) clears both flags.
    m_inserting = editing && inserting;
    for (QLineEdit* e : m_edits) {
        e->setReadOnly(!editing);
        if (m_inserting)
            e->clear();
    }
    if (editing)
        m_edits[m_inserting ? 0 : 1]->setFocus();
    // The grid is disabled so the selection cannot move off the row being edited.
    m_grid->setEnabled(!editing);
}

void TfrmMusicDb::PostEdits()
{
    if (!m_editing)
        return;
    QVariantHash values;
    for (int i = 0; i < 4; ++i)
        values.insert(kRecordFields[i], m_edits[i]->text());
    QString error;
    // A row of -1 asks PostRow to insert. On failure editing stays open so the operator can
    // correct the values.
    if (!m_model->PostRow(m_inserting ? -1 : CurrentRow(), values, &error)) {
        m_ctx.Operator->Warning(error);
        return;
    }
    SetEditing(false, false);
    // The song is found again by its cart, because the sort order may put it on another row.
    GoToRow(std::max(0, m_model->RowOfCart(values.value(QStringLiteral("CartNo")).toString())));
}

void TfrmMusicDb::UpdateSortMark()
{
    // The sort mark goes on the first column whose field matches SortField regardless of case;
    // with no match, -1 removes the mark.
    const QList<TMusicColumn> columns = m_model->Columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].FieldName.compare(m_model->SortField(), Qt::CaseInsensitive) == 0) {
            m_grid->horizontalHeader()->setSortIndicator(c, Qt::AscendingOrder);
            return;
        }
    }
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TfrmMusicDb::UpdateActions()
{
    const bool rows = m_model->rowCount() > 0;
    m_actExport->setEnabled(rows);
    m_actEmpty->setEnabled(rows);
}

void TfrmMusicDb::SortByColumn(int column)
{
    // Noted before sorting so the same song can be reselected after the order changes.
    const QString cart = m_model->CartAt(CurrentRow());
    // A field that begins no index cannot order the table; the order stays.
    m_model->SetSortField(m_model->Columns().value(column).FieldName);
    UpdateSortMark();
    GoToRow(std::max(0, m_model->RowOfCart(cart)));
}

void TfrmMusicDb::RenameColumn(int column)
{
    // logicalIndexAt returns -1 past the last section, so a click there is ignored.
    if (column < 0 || column >= m_model->columnCount())
        return;
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Change Column Name"));
    dialog.setLabelText(QStringLiteral("Enter new name"));
    dialog.setTextValue(m_model->headerData(column, Qt::Horizontal).toString());
    if (Exec(dialog))
        m_model->setHeaderData(column, Qt::Horizontal, dialog.textValue());
}

bool TfrmMusicDb::eventFilter(QObject* watched, QEvent* event)
{
    // Shift+right-click on a column title renames that column and consumes the press.
    if (watched == m_grid->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ShiftModifier)) {
            RenameColumn(m_grid->horizontalHeader()->logicalIndexAt(mouse->position().toPoint()));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMusicDb::Exec(QDialog& dialog)
{
    // Every modal dialog comes through here. When RunDialog is set it returns the result instead
    // of a modal exec.
    nv::PlaceOverOwner(this, &dialog);
    ++m_dialogsOpen;
    const auto open = qScopeGuard([this] { --m_dialogsOpen; });
    if (RunDialog)
        return RunDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void TfrmMusicDb::RunJob(const std::function<void()>& job)
{
    // Not re-entrant: a second job asked for while one runs is dropped. The job runs to its end
    // before the commands are enabled again.
    if (m_jobRunning)
        return;
    m_jobRunning = true;
    for (QAction* a : m_commands)
        a->setEnabled(false);
    job();
    for (QAction* a : m_commands)
        a->setEnabled(true);
    m_jobRunning = false;
}

void TfrmMusicDb::ImportData()
{
    RunJob([this] { m_maint->ImportData(); });
}

void TfrmMusicDb::ExportData()
{
    // The size question waits on the stack too.
    ++m_dialogsOpen;
    const auto open = qScopeGuard([this] { --m_dialogsOpen; });
    // The size question is asked before the settings dialog; a refusal ends the export.
    if (!MusicExport::ConfirmSize(*m_ctx.Operator, m_model->rowCount()))
        return;
    TExportSettings settings;
    settings.Load(m_ctx.IniFile);
    TfrmExportSettings dialog(*m_ctx.Operator, settings, this);
    if (!Exec(dialog))
        return;
    settings = dialog.Settings();
    // The settings are saved as soon as the dialog is accepted, even if the busy check below then
    // stops the export.
    settings.Save(m_ctx.IniFile);
    // The dialogs let the heartbeat run: an import may be replacing the songs, or have replaced
    // them since the grid last looked.
    if (m_ctx.Data->Busy()) {
        m_ctx.Operator->Warning(TdmData::BusyText());
        return;
    }
    // Brings the rows up to date, so what is exported matches the current table.
    m_model->RefreshIfChanged();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool ok = true;
    // Writing to the clipboard reports no error, so ok stays true on that path.
    if (settings.ClipBrd)
        QApplication::clipboard()->setText(MusicExport::Text(*m_model, settings));
    else
        ok = MusicExport::WriteFile(*m_model, settings, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_ctx.Operator->Warning(error);
}

void TfrmMusicDb::SearchByIndex()
{
    // A second model on ffDb1 with the same columns, so moves in the dialog's grid leave the main
    // grid alone; the result is matched back by cart number.
    TMusicGridModel search(m_ctx.Data->ffDb1);
    search.SetColumns(m_model->Columns());
    search.Reload();
    TfrmIndexSearch dialog(search, this);
    if (Exec(dialog)) {
        const int row = m_model->RowOfCart(dialog.FoundCart());
        if (row >= 0)
            GoToRow(row);
    }
}

void TfrmMusicDb::LocateValue()
{
    QStringList fields;
    // Locate offers every field of the table, not only the displayed columns.
    for (const TMusicColumn& c : m_model->AllFields())
        fields.append(c.FieldName);
    TfrmLocate dialog(
        fields,
        [this](const QString& field, const QString& text, bool next) {
            // The first search starts at row 0, and Find Next starts just after the current row,
            // which the previous match has just set.
            const int row = m_model->Locate(field, text, next ? CurrentRow() + 1 : 0);
            if (row >= 0)
                GoToRow(row);
            return row >= 0;
        },
        this);
    Exec(dialog);
}

void TfrmMusicDb::ChooseFields()
{
    // The field list comes from the edit table, so that table must be open.
    if (!m_ctx.Data->ffEditMusic || !m_ctx.Data->ffEditMusic->Active()) {
        m_ctx.Operator->Warning(QStringLiteral("Columns cannot be retrieved because the table is inactive."));
        return;
    }
    QStringList fields;
    TdmData::fGetFieldList(*m_ctx.Data->ffEditMusic, fields);
    QStringList shown;
    for (const TMusicColumn& c : m_model->Columns())
        shown.append(c.FieldName);
    TfrmFieldChooser dialog(fields, shown, this);
    if (Exec(dialog)) {
        m_model->ApplyChosenFields(dialog.Checked());
        UpdateSortMark();
        // The column set changed, so the grid returns to the top.
        GoToRow(0);
    }
}

void TfrmMusicDb::SetupAutoUpdate()
{
    TfrmAutoUpdateSetup dialog(*m_ctx.Operator, m_ctx.IniFile, this);
    Exec(dialog);
}

bool TfrmMusicDb::ChooseMusicSystem(int preselected, int* type)
{
    TfrmMusicSystem dialog(*m_ctx.Operator, preselected, this);
    // On cancel, *type is left untouched.
    if (!Exec(dialog))
        return false;
    *type = dialog.Type();
    return true;
}

bool TfrmMusicDb::ChooseImportFile(const QString& filter, const QString& folder, QString* fileName)
{
    // Lets pending events run before the file dialog opens.
    QApplication::processEvents();
    QFileDialog dialog(this, QStringLiteral("Select Music File to Import"), folder, FileDialogFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Returns false when the dialog is cancelled or no file was picked, and leaves *fileName
    // unchanged.
    if (!Exec(dialog) || dialog.selectedFiles().isEmpty())
        return false;
    *fileName = dialog.selectedFiles().first();
    return true;
}

void TfrmMusicDb::ShowTextFile(const QString& fileName)
{
    ShowLogFile(*m_ctx.Operator, fileName, this);
}

void TfrmMusicDb::DetachGrid()
{
    m_model->Detach();
}

void TfrmMusicDb::AttachGrid()
{
    // Reattaching reloads every row and goes to the top, since the table may have changed in the
    // meantime.
    m_model->Reload();
    GoToRow(0);
}

void TfrmMusicDb::LoadLayout()
{
    const TnvIniFile ini(m_ctx.IniFile);
    const QString layout = ini.ReadString(kLayoutSection, QStringLiteral("Columns"), {});
    // The layout is stored as entries joined by ";;"; an empty value gives no entries.
    m_model->SetLayoutEntries(layout.isEmpty() ? QStringList() : layout.split(QStringLiteral(";;")));
    const QFontMetrics metrics = m_grid->horizontalHeader()->fontMetrics();
    const int charWidth = metrics.averageCharWidth();
    const QList<TMusicColumn> columns = m_model->Columns();
    // A narrow field still shows its whole title beside the sort mark.
    for (int c = 0; c < columns.size(); ++c)
        m_grid->setColumnWidth(c, std::max(std::min(columns[c].Width, 40) * charWidth + kCellRoom,
                                           metrics.horizontalAdvance(columns[c].Title) + kSortMarkRoom));
}

void TfrmMusicDb::SaveLayout()
{
    QList<TMusicColumn> columns = m_model->Columns();
    // The reverse of LoadLayout: 82 pixels give (82 - 12) / 7 = 10 characters. Both the character
    // width and the result are kept at 1 or more.
    const int charWidth = std::max(1, m_grid->horizontalHeader()->fontMetrics().averageCharWidth());
    for (int c = 0; c < columns.size(); ++c)
        columns[c].Width = std::max(1, (m_grid->columnWidth(c) - kCellRoom) / charWidth);
    // The model takes the measured widths before LayoutEntries is read from it.
    m_model->SetColumns(columns);
    TnvIniFile(m_ctx.IniFile)
        .WriteString(kLayoutSection, QStringLiteral("Columns"),
                     m_model->LayoutEntries().join(QStringLiteral(";;")));
}

void TfrmMusicDb::closeEvent(QCloseEvent* event)
{
    // A job lets messages run; the window stays until it has returned.
    if (JobRunning()) {
        event->ignore();
        return;
    }
    // The column layout is saved only on a close that goes ahead.
    SaveLayout();
    QMainWindow::closeEvent(event);
}
