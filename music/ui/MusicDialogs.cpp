/*
 * Builds the Qt dialogs around the music table: a frameless progress window behind the import's
 * progress interface, a music-system picker used by two dialogs, the auto-update setup, export
 * settings, a field chooser, a value locator and an index search over the grid model. Each dialog
 * takes its starting state from what it is given, keeps it in widgets, and builds its result from
 * the widgets on demand. Checks run in accept overrides, which return without closing when one
 * fails. FileDialogFilter converts the '|'-separated filter strings of the music systems and the
 * export into QFileDialog's ";;" form.
 */
#include "MusicDialogs.h"

#include "MusicGridModel.h"
#include "nvHome.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

QString FileDialogFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1];
        filters.append(parts[i] + QStringLiteral(" (") + pattern +
                       (pattern == QStringLiteral("*.*") ? QString() : u' ' + pattern.toUpper()) + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------------------------------------

TMusicProgressWindow::TMusicProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("ProgressForm"));
    // A fixed 292 by 65 window with a sunken panel filling it; the label and bar are placed by
    // absolute geometry, not by a layout.
    setFixedSize(292, 65);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(0, 0, 292, 65);
    m_label = new QLabel(panel);
    m_label->setGeometry(4, 11, 285, 13);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: navy;"));
    m_bar = new QProgressBar(panel);
    m_bar->setGeometry(10, 35, 273, 16);
    m_bar->setTextVisible(false);
}

void TMusicProgressWindow::Show(const QString& text, int maximum)
{
    m_label->setText(text);
    // At least 1, so a job with zero items still gets a real range instead of QProgressBar's busy
    // indicator for a 0 to 0 range.
    m_bar->setRange(0, std::max(1, maximum));
    m_bar->setValue(0);
    // Show may come twice in a row, as the record-file reader does; only the first call places and
    // shows the window, later ones just reset text and bar.
    if (!isVisible()) {
        nv::PlaceOverOwner(m_owner, this);
        show();
    }
}

void TMusicProgressWindow::SetPosition(int position)
{
    // QProgressBar ignores a value above its maximum, so it is clamped to show a full bar instead.
    m_bar->setValue(std::min(position, m_bar->maximum()));
}

void TMusicProgressWindow::Close()
{
    // Only hidden, so the same window serves the next job.
    hide();
}

// ---------------------------------------------------------------------------------------------

TMusicSystemBox::TMusicSystemBox(const QString& descriptionTitle, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cbMusicSystem"));
    QList<int> types;
    for (int t = 0; t < MusicSystems::kCount; ++t)
        types.append(t);
    // Sorted by displayed name, case-insensitively; each item's data keeps its import type, so
    // display order and type numbers are independent.
    std::sort(types.begin(), types.end(), [](int a, int b) {
        return MusicSystems::Name(a).compare(MusicSystems::Name(b), Qt::CaseInsensitive) < 0;
    });
    for (int t : types)
        m_combo->addItem(MusicSystems::Name(t), t);
    // No initial choice: Type() is -1 until the operator or SetType picks one.
    m_combo->setCurrentIndex(-1);
    layout->addWidget(m_combo);
    auto* box = new QGroupBox(descriptionTitle, this);
    auto* boxLayout = new QVBoxLayout(box);
    m_description = new QLabel(box);
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(40);
    boxLayout->addWidget(m_description);
    layout->addWidget(box);
    // The description follows the choice, and the optional Changed hook lets the owning dialog
    // react, such as enabling OK.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] {
        m_description->setText(Type() >= 0 ? MusicSystems::Description(Type()) : QString());
        if (Changed)
            Changed();
    });
}

int TMusicSystemBox::Type() const
{
    // Reads the item data, not the index, because the sorted order differs from the type numbers.
    return m_combo->currentIndex() < 0 ? -1 : m_combo->currentData().toInt();
}

void TMusicSystemBox::SetType(int type)
{
    // findData returns -1 for an unknown type, including -1 itself, which clears the choice.
    m_combo->setCurrentIndex(m_combo->findData(type));
}

TfrmMusicSystem::TfrmMusicSystem(IOperatorUI& operatorUI, int preselected, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
{
    setWindowTitle(QStringLiteral("Music System Selection"));
    auto* layout = new QVBoxLayout(this);
    m_box = new TMusicSystemBox(QStringLiteral(" Description "), this);
    layout->addWidget(m_box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // OK stays off until a system is chosen; the hook is set before SetType, so a preselection
    // enables it at once.
    m_ok->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_box->Changed = [this] {
        m_ok->setEnabled(m_box->Type() >= 0);
    };
    if (preselected >= 0)
        m_box->SetType(preselected);
    resize(360, sizeHint().height());
}

void TfrmMusicSystem::accept()
{
    // Checked again here, so no path closes the dialog with OK and no system.
    if (m_box->Type() < 0) {
        m_operator.Warning(QStringLiteral("Select a Music Scheduling System."));
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TfrmAutoUpdateSetup::TfrmAutoUpdateSetup(IOperatorUI& operatorUI, QString iniFile, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
    , m_iniFile(std::move(iniFile))
{
    setWindowTitle(QStringLiteral("Configure Music Data Auto-Update"));
    TAutoUpdateSetup setup;
    // Loaded once; the widgets then hold the state until accept saves it.
    setup.Load(m_iniFile);
    auto* layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(QStringLiteral("Enable Automatic Update"), this);
    m_enabled->setChecked(setup.Enabled);
    layout->addWidget(m_enabled);
    m_system = new TMusicSystemBox(QStringLiteral(" Music System Description "), this);
    // An ImportType of -1 leaves the combo box with no choice.
    m_system->SetType(setup.ImportType);
    layout->addWidget(m_system);
    layout->addWidget(new QLabel(QStringLiteral("Source Music Data File"), this));
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(setup.FileName, this);
    fileRow->addWidget(m_file);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    m_append = new QCheckBox(QStringLiteral("Append Records to Existing Data"), this);
    m_append->setChecked(setup.Append);
    layout->addWidget(m_append);
    m_proper = new QCheckBox(QStringLiteral("Proper-case Music After Import"), this);
    m_proper->setChecked(setup.ProperCase);
    layout->addWidget(m_proper);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TfrmAutoUpdateSetup::BrowseFile);
    resize(460, sizeHint().height());
}

TAutoUpdateSetup TfrmAutoUpdateSetup::Setup() const
{
    TAutoUpdateSetup s;
    s.Enabled = m_enabled->isChecked();
    s.ImportType = m_system->Type();
    s.FileName = m_file->text().trimmed();
    s.Append = m_append->isChecked();
    s.ProperCase = m_proper->isChecked();
    return s;
}

void TfrmAutoUpdateSetup::BrowseFile()
{
    // Built from the widgets, so browsing uses the system chosen even before it is saved.
    const TAutoUpdateSetup s = Setup();
    if (s.ImportType < 0) {
        m_operator.Warning(
            QStringLiteral("Select a Music Scheduling System before selecting a source file."));
        return;
    }
    // With no preselected name the dialog opens in BrowseFolder instead.
    const QString selection = s.BrowseSelection();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), selection.isEmpty() ? s.BrowseFolder() : selection,
                                     FileDialogFilter(MusicSystems::Filter(s.ImportType)));
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

void TfrmAutoUpdateSetup::accept()
{
    const TAutoUpdateSetup s = Setup();
    // A false Accept, after its warnings or questions, keeps the dialog open and saves nothing.
    if (!s.Accept(m_operator))
        return;
    // Switching the auto-update on or off here takes effect at the next start.
    s.Save(m_iniFile);
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TfrmExportSettings::TfrmExportSettings(IOperatorUI& operatorUI, const TExportSettings& settings,
                                       QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Data Export Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* typeBox = new QGroupBox(QStringLiteral("Export Type"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    auto* group = new QButtonGroup(this);
    // Button ids run 0 to 3 in this order; Settings stores the checked id as LastType, and Browse
    // picks the save filter by the same index.
    const QStringList names = {
        QStringLiteral("HTML Document (*.HTML)"), QStringLiteral("Excel Spreadsheet (*.SYLK)"),
        QStringLiteral("Text, Comma-Separated (*.CSV)"), QStringLiteral("Text, Tab-Separated (*.TXT)")};
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QRadioButton(names[i], typeBox);
        group->addButton(b, i);
        typeLayout->addWidget(b);
        m_types.append(b);
        // A LastType outside 0 to 3 leaves no button checked.
        b->setChecked(settings.LastType == i);
        connect(b, &QRadioButton::toggled, this, &TfrmExportSettings::UpdateEnabled);
    }
    layout->addWidget(typeBox);
    layout->addWidget(new QLabel(QStringLiteral("File Name:"), this));
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(settings.LastFile, this);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);
    layout->addWidget(new QLabel(QStringLiteral("Report Title"), this));
    m_title = new QLineEdit(settings.LastTitle, this);
    layout->addWidget(m_title);
    // Each check box made here re-runs UpdateEnabled when toggled.
    const auto box = [&](const char* text, bool checked) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setChecked(checked);
        layout->addWidget(c);
        connect(c, &QCheckBox::toggled, this, &TfrmExportSettings::UpdateEnabled);
        return c;
    };
    m_exportTitle = box("Export Title to File", settings.ExportTitle);
    m_columns = box("Export Column Headings to File", settings.ExportColumns);
    m_recNo = box("Export Record Numbers to File", settings.ShowRecNo);
    m_alt = box("Alternate Row Colors (HTML Only)", settings.AltRowColor);
    m_transparent = box("Transparent Grid (HTML Only)", settings.TransparentGrid);
    m_noLines = box("No Grid Lines (HTML Only)", settings.NoGridLines);
    m_clip = box("Do not export, just copy records to clipboard", settings.ClipBrd);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &TfrmExportSettings::Browse);
    // Run once so the enabled states match the loaded settings before any toggle.
    UpdateEnabled();
}

QRadioButton* TfrmExportSettings::TypeButton(int type) const
{
    // value returns null for an index out of range rather than failing.
    return m_types.value(type);
}

void TfrmExportSettings::UpdateEnabled()
{
    // Button 0 is HTML, and only it enables the three HTML options; copying to the clipboard
    // disables the file name and browse button, and the title is editable only while it is
    // exported.
    const bool html = m_types[0]->isChecked();
    m_alt->setEnabled(html);
    m_transparent->setEnabled(html);
    m_noLines->setEnabled(html);
    m_file->setEnabled(!m_clip->isChecked());
    m_browse->setEnabled(!m_clip->isChecked());
    m_title->setEnabled(m_exportTitle->isChecked());
}

TExportSettings TfrmExportSettings::Settings() const
{
    // Starts from m_settings, so fields with no widget, such as InitialDir and DefExt updated by
    // Browse, carry through to the result.
    TExportSettings s = m_settings;
    // Stays -1 when no type is checked.
    s.LastType = -1;
    for (int i = 0; i < m_types.size(); ++i) {
        if (m_types[i]->isChecked())
            s.LastType = i;
    }
    s.LastFile = m_file->text().trimmed();
    s.LastTitle = m_title->text();
    s.ExportTitle = m_exportTitle->isChecked();
    s.ExportColumns = m_columns->isChecked();
    s.ShowRecNo = m_recNo->isChecked();
    s.AltRowColor = m_alt->isChecked();
    s.TransparentGrid = m_transparent->isChecked();
    s.NoGridLines = m_noLines->isChecked();
    s.ClipBrd = m_clip->isChecked();
    return s;
}

void TfrmExportSettings::Browse()
{
    const TExportSettings s = Settings();
    const QString ext = MusicExport::DefaultExtension(s.LastType);
    QFileDialog dialog(this, QString(), s.InitialDir.isEmpty() ? nv::ProgramFolder() : s.InitialDir,
                       FileDialogFilter(MusicExport::FileFilter()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ext);
    // Clearing the option makes the dialog ask before overwriting an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = dialog.nameFilters();
    if (s.LastType >= 0 && s.LastType < filters.size())
        dialog.selectNameFilter(filters[s.LastType]);
    if (!s.LastFile.isEmpty())
        dialog.selectFile(s.LastFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().first();
    m_file->setText(chosen);
    // The folder and extension are kept in m_settings so Settings returns them and the next browse
    // starts there.
    m_settings.InitialDir = QFileInfo(chosen).absolutePath();
    m_settings.DefExt = ext;
}

void TfrmExportSettings::accept()
{
    // An empty string means the settings pass; any text is shown and the dialog stays open.
    const QString problem = MusicExport::CheckSettings(Settings());
    if (!problem.isEmpty()) {
        m_operator.Warning(problem);
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TfrmFieldChooser::TfrmFieldChooser(const QStringList& fields, const QStringList& shown, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fields to Display"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("\"Checked\" fields will be displayed"), this));
    m_list = new QListWidget(this);
    for (const QString& f : fields) {
        auto* item = new QListWidgetItem(f, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Case-insensitive, so a shown name differing from the field only in case still checks it.
        item->setCheckState(shown.contains(f, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu checks or unchecks every field at once.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Select All Fields"), this, [this] { SetAll(true); });
        menu.addAction(QStringLiteral("De-select (uncheck) All Fields"), this, [this] { SetAll(false); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrmFieldChooser::SetAll(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TfrmFieldChooser::Checked() const
{
    QStringList checked;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            checked.append(m_list->item(i)->text());
    }
    // Returned in the order of the fields given, not the order of shown.
    return checked;
}

// ---------------------------------------------------------------------------------------------

TfrmLocate::TfrmLocate(const QStringList& fields, TFind find, QWidget* parent)
    : QDialog(parent)
    , m_find(std::move(find))
{
    setWindowTitle(QStringLiteral("Locate Field Value"));
    auto* form = new QFormLayout(this);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("edtValue"));
    form->addRow(QStringLiteral("Search Value"), m_value);
    m_field = new QComboBox(this);
    m_field->addItems(fields);
    // Starts on Title, or on the first field when there is no Title, since indexOf's -1 is raised
    // to 0.
    m_field->setCurrentIndex(std::max(0, static_cast<int>(fields.indexOf(QStringLiteral("Title")))));
    form->addRow(QStringLiteral("Fields"), m_field);
    m_status = new QLabel(this);
    form->addRow(m_status);
    auto* buttons = new QDialogButtonBox(this);
    auto* next = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    form->addRow(buttons);
    connect(next, &QPushButton::clicked, this, &TfrmLocate::FindNext);
    // Close returns Accepted when the last search found something, so the caller can tell whether
    // a row was found.
    connect(buttons, &QDialogButtonBox::rejected, this,
            [this] { done(m_found ? QDialog::Accepted : QDialog::Rejected); });
    // m_searched is m_find's third argument; it turns true only after a hit and false after any
    // change of value or field.
    connect(m_value, &QLineEdit::textEdited, this, [this] { m_searched = false; });
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] { m_searched = false; });
}

void TfrmLocate::FindNext()
{
    m_found = m_find(m_field->currentText(), m_value->text(), m_searched);
    // After a miss it is false again for the next press.
    m_searched = m_found;
    m_status->setText(m_found ? QString() : QStringLiteral("Search value not found."));
}

// ---------------------------------------------------------------------------------------------

TfrmIndexSearch::TfrmIndexSearch(TMusicGridModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(QStringLiteral("Search by Index"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_index = new QComboBox(this);
    m_index->addItem(QStringLiteral("Cart Number"), QStringLiteral("CartNo"));
    m_index->addItem(QStringLiteral("Title"), QStringLiteral("Title"));
    m_index->addItem(QStringLiteral("Artist"), QStringLiteral("Artist"));
    row->addWidget(m_index);
    m_value = new QLineEdit(this);
    row->addWidget(m_value, 1);
    layout->addLayout(row);
    m_grid = new QTableView(this);
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height follows the font, four pixels above its line height.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_value, &QLineEdit::textEdited, this, &TfrmIndexSearch::Search);
    // Choosing another index re-sorts the model by that field and repeats the search with the
    // typed value.
    connect(m_index, &QComboBox::currentIndexChanged, this, [this] {
        m_model.SetSortField(m_index->currentData().toString());
        Search();
    });
    // Starts sorted by CartNo, matching the combo box's first item.
    m_model.SetSortField(QStringLiteral("CartNo"));
    resize(640, 420);
}

void TfrmIndexSearch::Search()
{
    const int row = m_model.RowAtOrAfter(m_value->text());
    // With no matching row the selection stays where it was.
    if (row < 0)
        return;
    m_grid->selectRow(row);
    m_grid->scrollTo(m_model.index(row, 0), QAbstractItemView::PositionAtTop);
}

QString TfrmIndexSearch::FoundCart() const
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    // Empty when no row is selected, so OK on an empty selection gives no cart.
    return rows.isEmpty() ? QString() : m_model.CartAt(rows.first().row());
}
