// The category page of the preferences dialog: categories, their cart masks and their
// messages, each change stored in the database at once.
#include "CartMask.h"
#include "CatalogueModel.h"
#include "PrefForm.h"
#include "dmDB.h"
#include "ffTable.h"
#include "nvOperator.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

// Delegates to the free function of the same name, working on the data module's ffDb1 database.
void TfrmPrefForm::RenameMessagesOfCategory(const QString& oldName, const QString& newName)
{
    ::RenameMessagesOfCategory(m_data->ffDb1, oldName, newName);
}

// This is false without a data module, and while the tables are being updated.
bool TfrmPrefForm::CatalogueOpen() const
{
    // A table check closes and reopens the handles while its window lets messages run.
    return m_data && !m_data->TablesUpdating();
}

// Returns -1 when the grid has no current index.
int TfrmPrefForm::CurrentCategoryRow() const
{
    const QModelIndex i = m_catGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

int TfrmPrefForm::CurrentMessageRow() const
{
    const QModelIndex i = m_msgGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TfrmPrefForm::SelectCategory(int row)
{
    // When the grid is on another row, this only moves the grid; the reload below then runs on the
    // call that comes back. A row of -1 goes straight to the reload.
    if (row >= 0 && m_catGrid->currentIndex().row() != row) {
        m_catGrid->setCurrentIndex(m_catModel->index(row, 0));
        return; // the grid's row change comes back here
    }
    // The message handle follows the category handle's row.
    m_catModel->MoveTo(row);
    // Messages are reloaded after the category handle moves, so they belong to the newly selected
    // category.
    m_msgModel->Reload();
    RefillMasks();
    if (m_msgModel->rowCount() > 0)
        m_msgGrid->setCurrentIndex(m_msgModel->index(0, 0));
    ShowMessageDetails();
}

void TfrmPrefForm::SelectMessage(int row)
{
    if (row >= 0 && m_msgGrid->currentIndex().row() != row) {
        m_msgGrid->setCurrentIndex(m_msgModel->index(row, 0));
        return;
    }
    ShowMessageDetails();
}

void TfrmPrefForm::RefillMasks()
{
    // The list is cleared first, so it ends up empty when no category is selected.
    m_masks->clear();
    const int row = CurrentCategoryRow();
    if (row < 0)
        return;
    m_masks->addItems(
        PrefsRules::SortedMasks(CartMask::Split(m_catModel->Value(row, QStringLiteral("Masks")).toString())));
}

// The masks are joined by PrefsRules; any problem text is shown and nothing is stored. After a
// store attempt, SelectCategory rereads the field, so the list shows what the database holds.
bool TfrmPrefForm::WriteMasks(const QStringList& masks)
{
    const int row = CurrentCategoryRow();
    if (row < 0)
        return false;
    QString problem;
    const QString joined = PrefsRules::MasksFieldText(masks, &problem);
    if (!problem.isEmpty()) {
        m_operator.Warning(problem);
        return false;
    }
    const QString name = m_catModel->Value(row, QStringLiteral("Category")).toString();
    if (!m_catModel->SetValue(row, QStringLiteral("Masks"), joined)) {
        m_operator.Warning(QStringLiteral("Unable to store the masks of ") + name + QStringLiteral(": ") +
                           m_catModel->LastError());
    }
    SelectCategory(row);
    return true;
}

bool TfrmPrefForm::AddMask()
{
    if (CurrentCategoryRow() < 0)
        return false;
    QString mask = QStringLiteral("????");
    if (!EditMask(&mask))
        return false;
    QStringList masks;
    for (int i = 0; i < m_masks->count(); ++i)
        masks.append(m_masks->item(i)->text());
    masks.append(mask);
    return WriteMasks(masks);
}

bool TfrmPrefForm::EditSelectedMask()
{
    QListWidgetItem* item = m_masks->currentItem();
    // An item must be both current and selected.
    if (!item || !item->isSelected()) {
        m_operator.Information(QStringLiteral("You must select a mask before editing."));
        return false;
    }
    QString mask = item->text();
    if (!EditMask(&mask))
        return false;
    QStringList masks;
    for (int i = 0; i < m_masks->count(); ++i)
        masks.append(m_masks->item(i) == item ? mask : m_masks->item(i)->text());
    return WriteMasks(masks);
}

bool TfrmPrefForm::DeleteSelectedMask()
{
    QListWidgetItem* item = m_masks->currentItem();
    if (!item || !item->isSelected()) {
        m_operator.Warning(QStringLiteral("You must select a mask before attempting to delete!"));
        return false;
    }
    QStringList masks;
    for (int i = 0; i < m_masks->count(); ++i) {
        // Only the selected item is left out, again matched by pointer.
        if (m_masks->item(i) != item)
            masks.append(m_masks->item(i)->text());
    }
    return WriteMasks(masks);
}

bool TfrmPrefForm::InsertCategory(const QString& name)
{
    QString chosen = name;
    // An empty name is replaced by PrefsRules::NewCategoryName, which is given every existing
    // category name.
    if (chosen.isEmpty()) {
        QStringList existing;
        for (int r = 0; r < m_catModel->rowCount(); ++r)
            existing.append(m_catModel->Value(r, QStringLiteral("Category")).toString());
        chosen = PrefsRules::NewCategoryName(existing);
    }
    const int row = m_catModel->InsertRow({{QStringLiteral("Category"), chosen}});
    if (row < 0) {
        m_operator.Warning(QStringLiteral("Unable to add the category ") + chosen + QStringLiteral(": ") +
                           m_catModel->LastError());
        return false;
    }
    SelectCategory(row);
    return true;
}

bool TfrmPrefForm::DeleteCurrentCategory()
{
    const int row = CurrentCategoryRow();
    if (row < 0)
        return false;
    const QString name = m_catModel->Value(row, QStringLiteral("Category")).toString();
    // The message count is taken from the message model, which SelectCategory keeps loaded for the
    // current category.
    const int messages = m_msgModel->rowCount();
    const QString question =
        QStringLiteral("Delete the category \"%1\" and its %2 message(s)?").arg(name).arg(messages);
    if (m_operator.MessageDlg(question, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) !=
        TModalResult::mrYes)
        return false;
    if (!m_catModel->DeleteRow(row)) {
        m_operator.Warning(QStringLiteral("Unable to delete the category ") + name + QStringLiteral(": ") +
                           m_catModel->LastError());
        return false;
    }
    // The selection moves to the row that took the deleted one's place, or to the new last row.
    // Deleting row 4 of 5 leaves 4 rows and gives next 3; deleting the only row gives -1 and an
    // empty selection.
    const int next = std::min(row, m_catModel->rowCount() - 1);
    m_catGrid->setCurrentIndex(next >= 0 ? m_catModel->index(next, 0) : QModelIndex());
    // The grid is already on next, so SelectCategory takes its reload path directly.
    SelectCategory(next);
    return true;
}

bool TfrmPrefForm::InsertMessage(const QString& description)
{
    const int cat = CurrentCategoryRow();
    // The category handle is moved to the current category first, so the new message is linked to
    // it.
    if (cat < 0 || !m_catModel->MoveTo(cat))
        return false;
    const int row = m_msgModel->InsertRow({{QStringLiteral("Desc"), description}});
    if (row < 0) {
        m_operator.Warning(QStringLiteral("Unable to add the message: ") + m_msgModel->LastError());
        return false;
    }
    m_msgGrid->setCurrentIndex(m_msgModel->index(row, 0));
    ShowMessageDetails();
    return true;
}

bool TfrmPrefForm::DeleteCurrentMessage()
{
    const int row = CurrentMessageRow();
    if (row < 0)
        return false;
    if (m_operator.MessageDlg(QStringLiteral("Delete this message?"), TMsgDlgType::mtConfirmation,
                              TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) != TModalResult::mrYes)
        return false;
    // The handle is moved again before deleting, as in InsertMessage.
    m_catModel->MoveTo(CurrentCategoryRow());
    if (!m_msgModel->DeleteRow(row))
        return false;
    // The next row is chosen the same way as for categories.
    const int next = std::min(row, m_msgModel->rowCount() - 1);
    m_msgGrid->setCurrentIndex(next >= 0 ? m_msgModel->index(next, 0) : QModelIndex());
    ShowMessageDetails();
    return true;
}

void TfrmPrefForm::ShowMessageDetails()
{
    const int row = CurrentMessageRow();
    static const char* const fields[] = {"Line1", "Line2", "Line3"};
    for (int i = 0; i < 3; ++i) {
        // Signals are blocked while filling, so loading a message does not raise the edits' change
        // signals. All fields are disabled when no message is current.
        const QSignalBlocker block(m_msgLine[i]);
        m_msgLine[i]->setText(m_msgModel->Value(row, QString::fromLatin1(fields[i])).toString());
        m_msgLine[i]->setEnabled(row >= 0);
    }
    const QSignalBlocker b1(m_begDate);
    const QSignalBlocker b2(m_endDate);
    m_begDate->setDate(m_msgModel->Value(row, QStringLiteral("BegDate")).toDate());
    m_endDate->setDate(m_msgModel->Value(row, QStringLiteral("EndDate")).toDate());
    m_begDate->setEnabled(row >= 0);
    m_endDate->setEnabled(row >= 0);
}

void TfrmPrefForm::StoreMessageField(const QString& field, const QVariant& value)
{
    const int row = CurrentMessageRow();
    // Nothing is stored when no message is current or the value is unchanged.
    if (row < 0 || m_msgModel->Value(row, field) == value)
        return;
    m_catModel->MoveTo(CurrentCategoryRow());
    if (!m_msgModel->SetValue(row, field, value))
        m_operator.Warning(QStringLiteral("Unable to store the message: ") + m_msgModel->LastError());
}
