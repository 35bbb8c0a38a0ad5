/*
 * Implements one as-run event view: a QTreeView over a TAsRunViewModel that wraps the record set
 * m_set, with a filter bar and a record-count footer below it. LoadEventLogs reads files one after
 * another into the same set. A TAsRunFollower can instead follow a file live, and its signals
 * refresh the model. Both paths report progress, captions and recent files through IRanvueHost.
 * Search fields, export columns and grouping display all depend on the grid header's visual order
 * and hidden sections. That layout is restored from RanvueSettings.dat in the constructor and
 * stored again when the view closes.
 */
#include "Ranvue.h"

#include "FilterBuilder.h"
#include "GridExport.h"
#include "QGridExportDlg.h"
#include "RanvueState.h"
#include "TimeWindowDlg.h"
#include "dxLogViewSearchDlg.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// File Name, Date and Hour show a value only where it changes from the row above, as if equal
// neighbouring cells were merged.
class TMergeEqualDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Compares each cell with the row above under the same parent, and only in columns up to Hour.
    // For example, dates 1 Jan, 1 Jan, 2 Jan show text in rows 0 and 2 and a blank in row 1. The
    // first row of each group always shows its value.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() > 0 && index.column() <= static_cast<int>(TAsRunColumn::Hour) &&
            index.sibling(index.row() - 1, index.column()).data() == index.data())
            option->text.clear();
    }
};

// One designed width per column in logical order. The array size has to match kAsRunColumnCount.
constexpr int kWidths[kAsRunColumnCount] = {70, 64, 62, 150, 60, 65, 70, 55, 270, 180};

} // namespace

// Any column outside the table gets a width of 80.
int DesignedColumnWidth(int column)
{
    return column >= 0 && column < kAsRunColumnCount ? kWidths[column] : 80;
}

// Designed columns are set first and the saved layout is applied over them, so any part that
// RestoreLayout rejects stays as designed.
TfrmRanvue::TfrmRanvue(IRanvueHost& host, IOperatorUI& operatorUI, const QString& captionPrefix,
                       QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_operator(operatorUI)
    , m_model(std::make_unique<TAsRunViewModel>(m_set))
    , m_captionPrefix(captionPrefix)
{
    setObjectName(QStringLiteral("frmRanvue"));
    setWindowTitle(captionPrefix);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTreeView(this);
    m_grid->setObjectName(QStringLiteral("grdEvents"));
    m_grid->setModel(m_model.get());
    m_grid->setSortingEnabled(true);
    // A section of -1 clears the sort indicator, so the view opens unsorted until a saved sort is
    // restored or a header is clicked.
    m_grid->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setUniformRowHeights(true);
    m_grid->setAlternatingRowColors(true);
    m_grid->setRootIsDecorated(false);
    m_grid->setIndentation(12); // the hour column is narrow
    m_grid->setItemDelegate(new TMergeEqualDelegate(m_grid));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see F5, F11 and F12 before the tree handles them.
    m_grid->installEventFilter(this);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TfrmRanvue::ShowContextMenu);
    layout->addWidget(m_grid, 1);
    m_filterBar = new QLabel(this);
    m_filterBar->setObjectName(QStringLiteral("lblFilter"));
    m_filterBar->setContentsMargins(6, 2, 6, 2);
    // Stays hidden until ApplyFilters has a time window or filter to describe.
    m_filterBar->hide();
    layout->addWidget(m_filterBar);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblRecordCount"));
    m_footer->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_footer);
    ResetDisplayColumns();
    RestoreLayout(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RanvueSettings.dat")));
    UpdateFooter();
}

namespace {

const QString kLayoutView = QStringLiteral("AsRunViewSettings");

// For example, "3, 1,,2" gives {3,1,2}. A part that is not a number gives an empty list, so the
// caller treats the whole entry as missing.
QList<int> Numbers(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out.append(n);
    }
    return out;
}

QString Joined(const QList<int>& numbers)
{
    QStringList parts;
    for (const int n : numbers)
        parts.append(QString::number(n));
    return parts.join(u',');
}

} // namespace

// Stores the logical column at each visual position, the widths and hidden columns by logical
// index, and the sort and group columns. A section with no size, as a hidden one can report, is
// stored at its designed width so it reappears at a usable size.
bool TfrmRanvue::StoreLayout(const QString& fileName) const
{
    const TIniEditor ini(fileName, TFileLocation::PathInFileName);
    const QHeaderView* header = m_grid->header();
    QList<int> order, widths, hidden;
    for (int visual = 0; visual < kAsRunColumnCount; ++visual)
        order.append(header->logicalIndex(visual));
    for (int c = 0; c < kAsRunColumnCount; ++c) {
        widths.append(header->sectionSize(c) > 0 ? header->sectionSize(c) : DesignedColumnWidth(c));
        if (header->isSectionHidden(c))
            hidden.append(c);
    }
    // Each later write puts "&& ok" on the right, so every write is still attempted after an
    // earlier one fails.
    bool ok = ini.WriteStr(kLayoutView, QStringLiteral("ColumnOrder"), Joined(order));
    ok = ini.WriteStr(kLayoutView, QStringLiteral("ColumnWidths"), Joined(widths)) && ok;
    // Erased first, so a layout with no hidden columns leaves no older list behind.
    ini.EraseEntry(kLayoutView, QStringLiteral("HiddenColumns"));
    if (!hidden.isEmpty())
        ok = ini.WriteStr(kLayoutView, QStringLiteral("HiddenColumns"), Joined(hidden)) && ok;
    ok = ini.WriteInt(kLayoutView, QStringLiteral("SortColumn"), m_model->SortColumn()) && ok;
    // Descending is stored as 1 and anything else as 0. RestoreLayout reads 1 back as descending.
    ok = ini.WriteInt(kLayoutView, QStringLiteral("SortOrder"),
                      m_model->SortOrder() == Qt::DescendingOrder ? 1 : 0) &&
         ok;
    ok = ini.WriteInt(kLayoutView, QStringLiteral("GroupColumn"), m_model->GroupColumn()) && ok;
    return ok;
}

// Values that do not make sense (wrong counts, columns out of range) leave that part of the
// layout as designed.
void TfrmRanvue::RestoreLayout(const QString& fileName)
{
    // With no saved file the designed layout from the constructor stays.
    if (!QFileInfo::exists(fileName))
        return;
    const TIniEditor ini(fileName, TFileLocation::PathInFileName);
    QHeaderView* header = m_grid->header();
    const QList<int> order = Numbers(ini.ReadStr(kLayoutView, QStringLiteral("ColumnOrder"), QString()));
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // The order is used only when it is a permutation of 0..count-1. With ten columns, "9,8,...,0"
    // passes, while a list with a repeated or missing column fails and leaves the order as it is.
    bool permutation = sorted.size() == kAsRunColumnCount;
    for (int i = 0; permutation && i < kAsRunColumnCount; ++i)
        permutation = sorted[i] == i;
    if (permutation) {
        // Moves proceed from the left, so each move only shifts sections to the right of the
        // target. Positions already placed stay put.
        for (int visual = 0; visual < kAsRunColumnCount; ++visual)
            header->moveSection(header->visualIndex(order[visual]), visual);
    }
    const QList<int> widths = Numbers(ini.ReadStr(kLayoutView, QStringLiteral("ColumnWidths"), QString()));
    if (widths.size() == kAsRunColumnCount) {
        for (int c = 0; c < kAsRunColumnCount; ++c)
            header->resizeSection(c, std::clamp(widths[c], 10, 2000));
    }
    // The hidden list is trusted only together with a valid order. A missing or unreadable list
    // shows every column.
    if (permutation) {
        const QList<int> hidden =
            Numbers(ini.ReadStr(kLayoutView, QStringLiteral("HiddenColumns"), QString()));
        for (int c = 0; c < kAsRunColumnCount; ++c)
            header->setSectionHidden(c, hidden.contains(c));
    }
    // The tree decoration has to follow the first shown column after reordering and hiding.
    PlaceTreeColumn();
    const int sortColumn = ini.ReadInt(kLayoutView, QStringLiteral("SortColumn"), -1);
    const Qt::SortOrder sortOrder = ini.ReadInt(kLayoutView, QStringLiteral("SortOrder"), 0) == 1
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
    // A missing (-1) or out-of-range sort column leaves the view unsorted.
    if (sortColumn >= 0 && sortColumn < kAsRunColumnCount) {
        m_model->SetSortColumn(sortColumn, sortOrder);
        header->setSortIndicator(sortColumn, sortOrder);
    }
    // Defaults to -1 when the key is absent. SetGroupColumn ignores a value the model refuses.
    SetGroupColumn(ini.ReadInt(kLayoutView, QStringLiteral("GroupColumn"), -1));
}

// Every closing view stores its layout, so the last view closed sets the layout the next view
// opens with.
void TfrmRanvue::closeEvent(QCloseEvent* event)
{
    StoreLayout(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RanvueSettings.dat")));
    // The window state the next first view opens with.
    const QWidget* frame = parentWidget() ? parentWidget() : this;
    TIniEditor(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Ranvue.ini")), TFileLocation::PathInFileName)
        .WriteStr(QStringLiteral("ChildWindows"), QStringLiteral("State"),
                  frame->isMaximized() ? QStringLiteral("wsMaximized") : QStringLiteral("wsNormal"));
    QWidget::closeEvent(event);
}

TfrmRanvue::~TfrmRanvue()
{
    // m_model is destroyed right after this body, but the grid, a child widget, lives until the
    // QWidget base deletes it. Detaching first keeps the grid from holding a destroyed model.
    m_grid->setModel(nullptr);
}

void TfrmRanvue::SetCaption(const QString& caption)
{
    // The old title lets the host find and rename this view's window-list entry.
    const QString old = windowTitle();
    setWindowTitle(caption);
    m_host.RenameWindowEntry(old, caption);
    emit CaptionChanged(caption);
}

QStringList TfrmRanvue::DialogFiles()
{
    // When the ChooseFiles hook is set, it replaces the file dialog.
    if (ChooseFiles)
        return ChooseFiles();
    QFileDialog dialog(this, tr("Open"), m_lastFolder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::ReadOnly, true);
    // The log pattern needs eight leading characters and is listed in three casings, because
    // matching can be case-sensitive.
    dialog.setNameFilters(
        {QStringLiteral(
             "As-Run Log (????????_Zentor_Log.Txt ????????_ZENTOR_LOG.TXT ????????_zentor_log.txt)"),
         QStringLiteral("All Files (*)")});
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

void TfrmRanvue::LoadEventLogs(const QStringList& fileNames)
{
    QStringList files = fileNames;
    // An empty list means ask. A cancelled dialog changes nothing, and a live follow keeps
    // running.
    if (files.isEmpty()) {
        files = DialogFiles();
        if (files.isEmpty())
            return;
    }
    // The follower would add rows to the set while the load lets events through.
    StopLiveDay();
    // Only a folder chosen in the dialog is remembered; names passed in, such as a reload or a
    // recent entry, are not. processEvents lets the closed dialog disappear before the load
    // blocks.
    if (fileNames.isEmpty()) {
        m_lastFolder = QFileInfo(files.front()).absolutePath();
        m_host.WriteLastFolder(m_lastFolder);
        QCoreApplication::processEvents();
    }
    // Several names are joined with commas. CanReload and ReloadCurrentLog use m_sourceFiles as a
    // file name only for a single file.
    m_multipleFiles = files.size() > 1;
    m_sourceFiles = files.join(u',');
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The set is cleared and the model refreshed before reading, so no rows from earlier files
    // remain on view.
    m_set.Clear();
    m_model->Refresh();
    // A read error stops the whole load; the rows read before it stay.
    for (const QString& f : files) {
        if (!LoadEventFile(f))
            break;
    }
    QApplication::restoreOverrideCursor();
}

bool TfrmRanvue::LoadEventFile(const QString& fileName)
{
    // Returns true so the remaining files are still read.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return true; // a file gone since it was chosen is passed over
    TAsRunFileReader reader;
    // The line count becomes the progress maximum. A negative count means the file could not be
    // read.
    const int lines = reader.CountLines(fileName);
    if (lines < 0) {
        m_operator.Error(reader.ErrorText());
        return false;
    }
    // Several files share one caption. A single file shows its path after the prefix.
    SetCaption(m_captionPrefix + (m_multipleFiles ? QStringLiteral("Multiple Event Files") : fileName));
    m_host.StartProgress(lines);
    // Excluding user input keeps the window painting without letting a click start another load or
    // close the view mid-read.
    reader.OnProgress = [this](int rows) {
        m_host.AdvanceProgress(rows);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const bool ok = reader.AppendRows(m_set, fileName);
    // Refreshed even on failure, so rows read before the error are shown.
    m_model->Refresh();
    UpdateFooter();
    m_host.EndProgress();
    m_host.UpdateCommands();
    if (!ok) {
        m_operator.Error(reader.ErrorText());
        return false;
    }
    // Only single-file loads go into the recent list.
    if (!m_multipleFiles)
        m_host.AddToRecentLogs(fileName);
    return true;
}

bool TfrmRanvue::CanReload() const
{
    return IsLive() || (!m_sourceFiles.isEmpty() && !m_multipleFiles);
}

void TfrmRanvue::StartLiveDay(const QString& folder, std::shared_ptr<IClock> clock)
{
    // Drops any earlier follower and its connections. Clearing m_multipleFiles keeps F5 working,
    // and F5 then polls.
    StopLiveDay();
    m_multipleFiles = false;
    m_follower = std::make_unique<TAsRunFollower>(m_set, folder, std::move(clock));
    connect(m_follower.get(), &TAsRunFollower::RowsAppended, this, &TfrmRanvue::LiveRowsAppended);
    connect(m_follower.get(), &TAsRunFollower::Reloaded, this, &TfrmRanvue::LiveReloaded);
    // An error change only redraws the footer, with false, so groups the user collapsed stay
    // collapsed.
    connect(m_follower.get(), &TAsRunFollower::ErrorChanged, this, [this] { UpdateFooter(false); });
    m_follower->Start();
}

void TfrmRanvue::StopLiveDay()
{
    if (!m_follower)
        return;
    m_follower->Stop();
    m_follower.reset();
    // Restores the plain caption without " (live)".
    SetCaption(m_captionPrefix + m_sourceFiles);
    UpdateFooter(false);
    m_host.UpdateCommands();
}

void TfrmRanvue::LiveReloaded()
{
    // The follower's current file becomes the source and the caption, so the caption tracks
    // whichever file it follows.
    m_sourceFiles = m_follower->FileName();
    SetCaption(m_captionPrefix + m_sourceFiles + tr(" (live)"));
    m_model->Refresh();
    UpdateFooter();
    m_host.UpdateCommands();
}

void TfrmRanvue::LiveRowsAppended()
{
    // Records the groups present before the append, compared case-folded. Only groups new after
    // the append get expanded.
    QSet<QString> known;
    const bool grouped = m_model->GroupColumn() >= 0;
    if (grouped) {
        for (int g = 0; g < m_model->rowCount(); ++g)
            known.insert(m_model->GroupValue(g).toCaseFolded());
    }
    m_model->RecordsAppended();
    // Groups the new rows opened show open; the ones the user closed stay closed.
    if (grouped) {
        for (int g = 0; g < m_model->rowCount(); ++g) {
            if (!known.contains(m_model->GroupValue(g).toCaseFolded()))
                m_grid->expand(m_model->index(g, 0));
        }
    }
    // False, so expandAll does not reopen groups the user closed.
    UpdateFooter(false);
    m_host.UpdateCommands();
}

void TfrmRanvue::ReloadCurrentLog()
{
    // A live view asks the follower to check its file instead of reloading. Otherwise a single
    // source file that still exists is read again through LoadEventLogs, which clears the set
    // first.
    if (IsLive()) {
        m_follower->Poll();
        return;
    }
    if (CanReload() && QFileInfo::exists(m_sourceFiles))
        LoadEventLogs({m_sourceFiles});
}

int TfrmRanvue::FocusedRecord() const
{
    // FindInView treats a negative result as no focused record and searches from record 0.
    return m_model->RecordOf(m_grid->currentIndex());
}

bool TfrmRanvue::RunSearchDialog()
{
    // When the AskSearch hook is set, it replaces the dialog and edits m_search directly.
    if (AskSearch)
        return AskSearch(m_search);
    QList<QPair<QString, int>> fields;
    const QHeaderView* header = m_grid->header();
    // Fields are offered in visual order without hidden columns, each paired with its logical
    // index.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            fields.append({m_model->headerData(logical, Qt::Horizontal).toString(), logical});
    }
    // The host's list is shared, so recent search texts are common to all views.
    TfrmLogViewSearch dialog(fields, m_host.SearchTexts(), this);
    dialog.SetSearch(m_search.SearchText, m_search.SearchColumn, m_search.SearchAnywhere,
                     m_search.SearchBackward);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_search.SearchColumn = dialog.Column();
    m_search.SearchText = dialog.Text();
    m_search.SearchAnywhere = dialog.Anywhere();
    m_search.SearchBackward = dialog.Backward();
    return true;
}

void TfrmRanvue::FindInView(bool again)
{
    if (m_set.RecordCount() == 0) {
        m_operator.Information(QStringLiteral("There are no records to search.\r\nLoad an event log."));
        return;
    }
    // Find Again continues from LastHit when there is a previous search. Otherwise it opens the
    // dialog like a first Find.
    if (again && m_search.CanFindAgain()) {
        FindNext(m_search.LastHit);
        return;
    }
    if (!RunSearchDialog())
        return;
    // The text is added to the recent list, capped at kSearchTextsMax, and stored before the
    // search runs, even if nothing is found.
    AddToRecentList(m_host.SearchTexts(), m_search.SearchText, kSearchTextsMax, true);
    m_host.WriteSearchKeys(m_search);
    const int focused = FocusedRecord();
    FindNext(focused >= 0 ? focused : 0);
}

bool TfrmRanvue::FindNext(int position)
{
    const std::optional<int> hit = m_search.FindNext(m_set, position);
    if (!hit) {
        m_operator.Information(NotFoundMessage(m_search.SearchText));
        return false;
    }
    // A hit with no row in the view, such as one that is filtered out, only clears the selection,
    // yet still counts as found.
    const QModelIndex index = m_model->IndexOfRecord(*hit);
    m_grid->clearSelection();
    if (index.isValid()) {
        m_grid->setCurrentIndex(index);
        m_grid->selectionModel()->select(index,
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_grid->scrollTo(index);
    }
    return true;
}

void TfrmRanvue::ExportView(TExportFormat format, const QString& settingsFile)
{
    TfrmQGridExportProperties dialog(m_operator, settingsFile, format, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ExportTo(format, dialog.FileName(), dialog.SaveAll(), dialog.ExpandGroups());
}

bool TfrmRanvue::ExportTo(TExportFormat format, const QString& fileName, bool allRecords, bool expandGroups)
{
    const QHeaderView* header = m_grid->header();
    QList<int> columns;
    TExportTable table;
    // Exported columns follow the visual order and skip hidden sections, so the file matches what
    // the grid shows.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            columns.append(logical);
            table.Headers.append(m_model->headerData(logical, Qt::Horizontal).toString());
        }
    }
    const QItemSelectionModel* selection = m_grid->selectionModel();
    const auto dataRow = [&](const QModelIndex& row, int level) {
        TExportRow r{false, level, {}};
        for (const int c : columns)
            r.Cells.append(m_model->data(row.siblingAtColumn(c)).toString());
        table.Rows.push_back(std::move(r));
    };
    // A row is exported when all records are requested or the row itself is selected.
    const auto wanted = [&](const QModelIndex& row) {
        return allRecords || selection->isRowSelected(row.row(), row.parent());
    };
    // Without grouping, every top-level row is a record.
    if (m_model->GroupColumn() < 0) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QModelIndex row = m_model->index(r, 0);
            if (wanted(row))
                dataRow(row, 0);
        }
    } else {
        for (int g = 0; g < m_model->rowCount(); ++g) {
            const QModelIndex group = m_model->index(g, 0);
            std::vector<QModelIndex> rows;
            for (int r = 0; r < m_model->rowCount(group); ++r) {
                const QModelIndex row = m_model->index(r, 0, group);
                if (wanted(row))
                    rows.push_back(row);
            }
            // A group is written when it has wanted rows, when all records are requested, or when
            // its own header row is selected. Selecting only a header writes just its caption.
            if (rows.empty() && !(allRecords || selection->isRowSelected(g, QModelIndex())))
                continue;
            // A group row has the group flag set, level 0, and a single caption cell.
            table.Rows.push_back({true, 0, {m_model->GroupCaption(g)}});
            // Without expandGroups only the group captions are written, even for selected rows.
            if (expandGroups) {
                for (const QModelIndex& row : rows)
                    dataRow(row, 1);
            }
        }
    }
    // A name typed without a folder goes to the home folder, not wherever Ranvue was started.
    const QString target =
        QFileInfo(fileName).isRelative() ? nv::JoinPath(nv::ProgramFolder(), fileName) : fileName;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    QString notice;
    // A notice is not fatal: it is shown as a warning after a successful write.
    const bool ok = WriteExport(table, format, ExportFileName(target, format), &error, &notice);
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_operator.Error(error);
    else if (!notice.isEmpty())
        m_operator.Warning(notice);
    return ok;
}

void TfrmRanvue::CustomFilter()
{
    // The builder starts from the current filter.
    TfrmFilterBuilder builder(m_filter, nv::ProgramFolder(), this);
    if (builder.exec() == QDialog::Accepted)
        SetRowFilter(builder.Filter());
}

void TfrmRanvue::SetRowFilter(const TRowFilter& filter)
{
    m_filter = filter;
    ApplyFilters();
}

void TfrmRanvue::EditTimeWindow()
{
    TfrmTimeWindow dialog(m_operator, m_window, this);
    if (dialog.exec() == QDialog::Accepted)
        SetTimeWindow(dialog.Window());
}

void TfrmRanvue::SetTimeWindow(const TTimeWindow& window)
{
    m_window = window;
    ApplyFilters();
}

std::function<bool(const TGeneralDataSet&, int)> TfrmRanvue::ShownRecords() const
{
    // Returns an empty function when neither filter applies, so the model shows every record. The
    // lambda holds copies, so later edits only take effect when ApplyFilters runs again.
    if (m_filter.Empty() && m_window.Empty())
        return {};
    return [f = m_filter, w = m_window](const TGeneralDataSet& set, int record) {
        // The time window is checked first. An empty row filter accepts every record.
        return w.Accepts(set, record) && (f.Empty() || f.Accepts(set, record));
    };
}

void TfrmRanvue::ApplyFilters()
{
    m_model->SetFilter(ShownRecords());
    QStringList parts;
    if (!m_window.Empty())
        parts.append(tr("Time: ") + m_window.Description());
    if (!m_filter.Empty())
        parts.append(tr("Filter: ") + m_filter.Description());
    // For example, "Time: ...   Filter: ...". The bar is hidden when neither applies.
    m_filterBar->setText(parts.join(QStringLiteral("   ")));
    m_filterBar->setVisible(!parts.isEmpty());
    UpdateFooter();
}

void TfrmRanvue::CustomizeColumns()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Customize"));
    auto* layout = new QVBoxLayout(&dialog);
    QHeaderView* header = m_grid->header();
    std::vector<QCheckBox*> boxes;
    // Check boxes are listed in logical order, not in the grid's visual order.
    for (int c = 0; c < kAsRunColumnCount; ++c) {
        auto* box = new QCheckBox(m_model->headerData(c, Qt::Horizontal).toString(), &dialog);
        box->setChecked(!header->isSectionHidden(c));
        layout->addWidget(box);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int c = 0; c < kAsRunColumnCount; ++c)
        header->setSectionHidden(c, !boxes[static_cast<size_t>(c)]->isChecked());
    // Moves the tree decoration if the first shown column was hidden.
    PlaceTreeColumn();
}

void TfrmRanvue::ResetDisplayColumns()
{
    // Grouping is removed before the columns are reset.
    SetGroupColumn(-1);
    QHeaderView* header = m_grid->header();
    for (int c = 0; c < kAsRunColumnCount; ++c) {
        header->moveSection(header->visualIndex(c), c);
        header->resizeSection(c, DesignedColumnWidth(c));
        // Logical column c is moved to visual position c from left to right, which restores the
        // designed order. Columns 0 and 1 start hidden.
        header->setSectionHidden(c, c < 2);
    }
    PlaceTreeColumn();
}

void TfrmRanvue::SetGroupColumn(int column)
{
    // Values below -1, and any column the model refuses, leave the view unchanged.
    if (column < -1 || !m_model->SetGroupColumn(column))
        return;
    // Expand arrows are shown only while grouped.
    m_grid->setRootIsDecorated(column >= 0);
    PlaceTreeColumn();
    if (column >= 0)
        m_grid->expandAll();
    UpdateFooter();
}

void TfrmRanvue::ExpandAllGroups()
{
    m_grid->expandAll();
}

void TfrmRanvue::CollapseAllGroups()
{
    m_grid->collapseAll();
}

// The tree decoration goes in the first shown column; a group row's text in the title column,
// the widest, when it is shown (else in the first shown column).
void TfrmRanvue::PlaceTreeColumn()
{
    QHeaderView* header = m_grid->header();
    int first = -1;
    // Finds the first shown column in visual order. If every column is hidden, the tree position
    // is left as it was.
    for (int visual = 0; visual < header->count() && first < 0; ++visual) {
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            first = header->logicalIndex(visual);
    }
    if (first < 0)
        return;
    m_grid->setTreePosition(first);
    const int title = static_cast<int>(TAsRunColumn::Title);
    // The group caption uses Title when it is shown, otherwise the first shown column.
    m_model->SetGroupTextColumn(header->isSectionHidden(title) ? first : title);
}

void TfrmRanvue::UpdateFooter(bool expandGroups)
{
    const int n = m_model->ShownRecordCount();
    // Zero records give an empty footer. Other counts use locale grouping, for example 12345 as
    // "12,345" in English.
    QString text = n == 0 ? QString() : QLocale().toString(n);
    if (m_follower && !m_follower->ErrorText().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("   ")) + m_follower->ErrorText();
    m_footer->setText(text);
    // Only when expandGroups is set does a grouped view reopen every group.
    if (expandGroups && m_model->GroupColumn() >= 0)
        m_grid->expandAll();
}

void TfrmRanvue::ShowContextMenu(const QPoint& at)
{
    // The menu is rebuilt on each request, so enabled states follow the current records and
    // grouping.
    QMenu menu(this);
    menu.addAction(tr("Load Event Log"), this, [this] { LoadEventLogs(); });
    menu.addAction(tr("Reload Current Log File"), this, &TfrmRanvue::ReloadCurrentLog)
        ->setEnabled(CanReload());
    const bool records = m_set.RecordCount() > 0;
    menu.addSeparator();
    menu.addAction(tr("Find"), this, [this] { FindInView(false); })->setEnabled(records);
    menu.addAction(tr("Find Again.."), this, [this] { FindInView(true); })->setEnabled(records);
    menu.addAction(tr("Custom Filter"), this, &TfrmRanvue::CustomFilter);
    menu.addAction(tr("Time Window"), this, &TfrmRanvue::EditTimeWindow);
    menu.addAction(tr("Customize Columns (Field Chooser)"), this, &TfrmRanvue::CustomizeColumns);
    QMenu* exportMenu = menu.addMenu(tr("Export Data"));
    exportMenu->setEnabled(records);
    // Export settings are always kept in Ranvue.ini in the program folder.
    const QString settings = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Ranvue.ini"));
    const std::pair<const char*, TExportFormat> formats[] = {
        {"Export to HTML (*.HTM)", TExportFormat::Html},
        {"Export to XML (*.XML)", TExportFormat::Xml},
        {"Export to Excel (*.XLS)", TExportFormat::Excel},
        {"Export to Text (*.TXT)", TExportFormat::Text},
        {"Export to Excel Workbook (*.XLSX)", TExportFormat::Xlsx},
        {"Export to CSV (*.CSV)", TExportFormat::Csv}};
    for (const auto& [caption, format] : formats) {
        // The format and settings are copied into each lambda, because the actions fire after this
        // loop has ended.
        const TExportFormat f = format;
        exportMenu->addAction(tr(caption), this, [this, f, settings] { ExportView(f, settings); });
    }
    menu.addSeparator();
    const bool grouped = m_model->GroupColumn() >= 0;
    menu.addAction(tr("Expand All Groups"), this, &TfrmRanvue::ExpandAllGroups)->setEnabled(grouped);
    menu.addAction(tr("Collapse All Groups"), this, &TfrmRanvue::CollapseAllGroups)->setEnabled(grouped);
    // The requested point is in viewport coordinates, so it is mapped from the viewport.
    menu.exec(m_grid->viewport()->mapToGlobal(at));
}

bool TfrmRanvue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only unmodified keys are handled; Shift+F5 and the like go on to the tree.
        if ((key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
            switch (key->key()) {
            case Qt::Key_F5:
                // F5 is consumed even in a multi-file view, where it does nothing.
                if (!m_multipleFiles)
                    ReloadCurrentLog();
                return true;
            case Qt::Key_F11:
                FindInView(false);
                return true;
            case Qt::Key_F12:
                FindInView(true);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
