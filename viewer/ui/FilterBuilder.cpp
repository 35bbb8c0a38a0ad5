/*
 * A dialog that edits a TRowFilter as a table whose rows each hold a column combo box and a
 * pattern line edit. The constructor builds the widgets and fills the table through SetFilter; Add
 * and Remove change rows in place. Open replaces the whole table with a filter loaded from a file,
 * and Save As writes whatever Filter() reads back from the table at that moment. Filter() is the
 * only way the edited conditions leave the dialog.
 */
#include "FilterBuilder.h"

#include "AsRunFile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Passed to both file dialogs; the first entry is the one selected at first, and the second lets
// any file be picked.
const QString kFilterFiles = QStringLiteral("Filters (*.flt);;All Files (*)");

} // namespace

TfrmFilterBuilder::TfrmFilterBuilder(const TRowFilter& filter, const QString& folder, QWidget* parent)
    : QDialog(parent)
    , m_folder(folder)
{
    setWindowTitle(tr("Filter builder"));
    resize(520, 300);
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 2, this);
    m_table->setHorizontalHeaderLabels({tr("Column"), tr("Is like (* any text, ? any character)")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Condition"), this);
    auto* remove = new QPushButton(tr("&Remove"), this);
    auto* open = new QPushButton(tr("&Open..."), this);
    auto* save = new QPushButton(tr("Save &As..."), this);
    for (QPushButton* b : {add, remove, open, save})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { AddCondition(); });
    // currentRow() is -1 when no row is selected, so Remove does nothing then instead of being
    // passed a bad index.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0)
            m_table->removeRow(m_table->currentRow());
    });
    connect(open, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, tr("Open"), m_folder, kFilterFiles);
        TRowFilter f;
        // A cancelled dialog or a failed load leaves the table exactly as it was.
        if (!name.isEmpty() && f.LoadFromFile(name))
            SetFilter(f);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        QString name = QFileDialog::getSaveFileName(this, tr("Save As"), m_folder, kFilterFiles);
        if (name.isEmpty())
            return;
        // A suffix is added only when the name has none, so "night" becomes "night.flt" while
        // "night.txt" is kept as typed.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".flt");
        Filter().SaveToFile(name);
    });
    SetFilter(filter);
}

// Appends one row at the bottom. The combo lists AsRunColumnCaptions(), so a condition's column
// number is a position in that list. Both widgets are created with m_table as parent and then
// handed to the table as cell widgets.
void TfrmFilterBuilder::AddCondition(int column, const QString& pattern)
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    auto* columns = new QComboBox(m_table);
    columns->addItems(AsRunColumnCaptions());
    columns->setCurrentIndex(column);
    m_table->setCellWidget(r, 0, columns);
    m_table->setCellWidget(r, 1, new QLineEdit(pattern, m_table));
}

void TfrmFilterBuilder::SetFilter(const TRowFilter& filter)
{
    // Dropping every row also drops its cell widgets, so the table ends up holding exactly the
    // conditions of the given filter.
    m_table->setRowCount(0);
    for (const TFilterCondition& c : filter.Conditions)
        AddCondition(c.Column, c.Pattern);
}

// Rebuilds a filter from the table, reading the combo's index as the column. Rows whose pattern is
// empty are left out, so a blank row added and never filled in does not become a condition.
TRowFilter TfrmFilterBuilder::Filter() const
{
    TRowFilter f;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // Guards against a cell that holds no widget of the expected type.
        const auto* columns = qobject_cast<QComboBox*>(m_table->cellWidget(r, 0));
        const auto* pattern = qobject_cast<QLineEdit*>(m_table->cellWidget(r, 1));
        if (columns && pattern && !pattern->text().isEmpty())
            f.Conditions.push_back({columns->currentIndex(), pattern->text()});
    }
    return f;
}
