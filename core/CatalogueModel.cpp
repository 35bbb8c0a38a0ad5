/*
 * Shows the records of a table handle as an editable Qt table model. Reload copies the chosen
 * fields of every record into m_rows, which the views read; edits, inserts and deletes go to the
 * record MoveTo reaches by walking from the first, and each is followed by Reload. Failures are
 * caught and kept in m_lastError instead of thrown. RenameMessagesOfCategory carries a category's
 * new name into its messages.
 */
#include "CatalogueModel.h"

#include "ffEngine.h"
#include "ffTable.h"

#include <exception>

void RenameMessagesOfCategory(TffDatabase& database, const QString& oldName, const QString& newName)
{
    // Names equal but for case leave the messages unchanged.
    if (oldName.compare(newName, Qt::CaseInsensitive) == 0)
        return;
    TffTable messages(database, QStringLiteral("MESSAGES"), QStringLiteral("CatIdx"));
    messages.Open();
    // Each pass finds a message still under the old name on CatIdx; after its Post the message no
    // longer has that key, so the loop ends when none are left.
    while (messages.FindKey({oldName})) {
        messages.Edit();
        messages.FieldByName(QStringLiteral("Category")).SetAsString(newName);
        messages.Post();
    }
}

TCatalogueModel::TCatalogueModel(THandleSource source, QStringList fields, QStringList headers,
                                 QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(std::move(source))
    , m_fields(std::move(fields))
    , m_headers(std::move(headers))
{
    Reload();
}

TffTable* TCatalogueModel::Handle() const
{
    // Null when there is no source, the source gives null, or the table is closed; every other
    // method treats null as "no table".
    TffTable* t = m_source ? m_source() : nullptr;
    return t && t->Active() ? t : nullptr;
}

int TCatalogueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TCatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant TCatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Reads the cached copy, not the table; a column past the fields gives an empty QVariant.
    return m_rows[static_cast<std::size_t>(index.row())].value(index.column());
}

QVariant TCatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_headers.value(section);
    // Rows are numbered from 1.
    return section + 1;
}

Qt::ItemFlags TCatalogueModel::flags(const QModelIndex& index) const
{
    // Every cell is editable; setData writes it through SetValue.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool TCatalogueModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    return SetValue(index.row(), m_fields.value(index.column()), value);
}

void TCatalogueModel::Reload()
{
    beginResetModel();
    m_rows.clear();
    // A closed table leaves the model empty. On an error the rows read so far stay and the message
    // is kept; a later success does not clear m_lastError.
    if (TffTable* t = Handle()) {
        try {
            for (t->First(); !t->Eof(); t->Next()) {
                QVariantList row;
                for (const QString& f : m_fields)
                    row.append(t->FieldByName(f).Value());
                m_rows.push_back(row);
            }
        } catch (const std::exception& e) {
            m_lastError = QString::fromLocal8Bit(e.what());
        }
    }
    endResetModel();
}

bool TCatalogueModel::MoveTo(int row)
{
    TffTable* t = Handle();
    // The row is checked against the cache; if the table holds fewer records than that, the walk
    // hits Eof and the result is false.
    if (!t || row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    try {
        t->First();
        for (int i = 0; i < row && !t->Eof(); ++i)
            t->Next();
        return !t->Eof();
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        return false;
    }
}

QVariant TCatalogueModel::Value(int row, const QString& field) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<std::size_t>(row)].value(static_cast<int>(m_fields.indexOf(field)));
}

bool TCatalogueModel::SetValue(int row, const QString& field, const QVariant& value)
{
    if (!MoveTo(row))
        return false;
    TffTable* t = Handle();
    try {
        // The old value comes from the cache, so it can be compared after the field is
        // overwritten.
        const QVariant before = Value(row, field);
        t->Database().RunInTransaction(QStringLiteral("Edit %1").arg(t->TableName), [&] {
            t->Edit();
            t->FieldByName(field).SetValue(value);
            t->Post();
            // The rename follow-up runs inside the same RunInTransaction call as the post, and
            // only when the renamed field changes.
            if (FollowRename && field == RenameField && before != value)
                FollowRename(before, value);
        });
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        // The pending edit is cancelled and the cache reread, so the view shows the table as it
        // is.
        t->Cancel();
        Reload();
        return false;
    }
    Reload();
    // Leaves the handle on the edited row.
    MoveTo(row);
    return true;
}

int TCatalogueModel::InsertRow(const QVariantMap& values)
{
    TffTable* t = Handle();
    if (!t)
        return -1;
    // The new row is found by where the handle stands after posting it, not by its values:
    // an empty text is stored as NULL, and another row may hold the same values.
    int at = -1;
    try {
        t->Insert();
        for (auto it = values.begin(); it != values.end(); ++it)
            t->FieldByName(it.key()).SetValue(it.value());
        t->Post();
        // RecNo is used as an index into m_rows, so it is checked against the reloaded row count.
        at = t->RecNo();
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        t->Cancel();
        Reload();
        return -1;
    }
    Reload();
    if (at < 0 || at >= static_cast<int>(m_rows.size())) {
        m_lastError = QStringLiteral("the new row is stored but cannot be found again");
        return -1;
    }
    MoveTo(at);
    return at;
}

bool TCatalogueModel::DeleteRow(int row)
{
    if (!MoveTo(row))
        return false;
    try {
        // MoveTo succeeded, so Handle() is not null here.
        Handle()->Delete();
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        Reload();
        return false;
    }
    Reload();
    return true;
}
