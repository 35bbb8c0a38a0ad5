/*
 * Serves the MUSIC table to Qt views as a flat table model without loading the whole table. Reload
 * reads only the row ids, in the order of the index led by the sort field, and RowValues then
 * reads the field values in pages of 128 rows when a view asks for them. SetColumns,
 * ApplyChosenFields and SetLayoutEntries decide which fields appear as columns. Edits, inserts and
 * deletes go through the edit handle: PositionEdit finds the row by its cart number, and each
 * successful change ends in Reload. RefreshIfChanged compares the change count and external
 * version saved at the last Reload, and Detach stops all queries until the next Reload.
 */
#include "MusicGridModel.h"

#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"

#include <algorithm>
#include <unordered_set>

TMusicGridModel::TMusicGridModel(TffDatabase& database, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(database)
{}

TMusicGridModel::~TMusicGridModel() = default;

// Returns an empty list when the database is closed or the table is missing. Each column's title
// is the field name. Its width is the field's Units, or 10 when Units is 0 or less.
QList<TMusicColumn> TMusicGridModel::AllFields() const
{
    QList<TMusicColumn> all;
    if (!m_db.Connected() || !m_db.TableExists(m_table))
        return all;
    for (const TffFieldDescriptor& f : m_db.GetDictionary(m_table).Fields)
        all.append({f.Name, f.Name, f.Units > 0 ? f.Units : 10});
    return all;
}

// Resets the whole model, because both the column count and every header can change.
void TMusicGridModel::SetColumns(const QList<TMusicColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// Fields that are shown but are no longer in the table are left as they are, because only
// AllFields is walked. Example: shown [Title, CartNo], table [CartNo, Title, Artist], checked
// {cartno, Artist} gives [CartNo, Artist]: Title goes, and Artist is appended. Names match without
// regard to case.
void TMusicGridModel::ApplyChosenFields(const QStringList& checked)
{
    QList<TMusicColumn> columns = m_columns;
    const auto isChecked = [&](const QString& name) {
        return checked.contains(name, Qt::CaseInsensitive);
    };
    for (const TMusicColumn& field : AllFields()) {
        const auto shown = std::find_if(columns.begin(), columns.end(), [&](const TMusicColumn& c) {
            return c.FieldName.compare(field.FieldName, Qt::CaseInsensitive) == 0;
        });
        if (shown != columns.end() && !isChecked(field.FieldName))
            columns.erase(shown);
        else if (shown == columns.end() && isChecked(field.FieldName))
            columns.append(field);
    }
    SetColumns(columns);
}

QStringList TMusicGridModel::LayoutEntries() const
{
    QStringList entries;
    for (const TMusicColumn& c : m_columns)
        entries.append(c.FieldName + u'\t' + QString::number(c.Width) + u'\t' + c.Title);
    return entries;
}

// The field name is taken in the table's own spelling. A width that is not a number or is not
// above 0 falls back to the field's default, and a missing or empty title falls back to the field
// name. When no entry names a known field (this includes an empty list), every field is shown.
void TMusicGridModel::SetLayoutEntries(const QStringList& entries)
{
    QList<TMusicColumn> columns;
    const QList<TMusicColumn> all = AllFields();
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u'\t');
        const auto known = std::find_if(all.begin(), all.end(), [&](const TMusicColumn& c) {
            return c.FieldName.compare(parts.value(0), Qt::CaseInsensitive) == 0;
        });
        // A layout saved for an older table keeps only the fields the table still has.
        if (known == all.end())
            continue;
        bool ok = false;
        const int width = parts.value(1).toInt(&ok);
        columns.append({known->FieldName, parts.size() > 2 && !parts[2].isEmpty() ? parts[2] : known->Title,
                        ok && width > 0 ? width : known->Width});
    }
    SetColumns(columns.isEmpty() ? all : columns);
}

// Gives the position in m_fields, which Reload fills in table order, so it indexes the value lists
// that RowValues builds. Returns -1 for an unknown name, or before any Reload.
int TMusicGridModel::FieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Uses the first index whose first key is the sort field and orders by all of its keys without
// regard to case. rowid always comes last, so equal keys keep a fixed order. Example: CartNo with
// an index on (CartNo) gives ORDER BY "CartNo" COLLATE NOCASE, rowid. With no such index the
// result is ORDER BY rowid.
QString TMusicGridModel::OrderClause() const
{
    const TffDataDictionary dictionary = m_db.GetDictionary(m_table);
    QStringList parts;
    for (const TffIndexDescriptor& index : dictionary.Indexes) {
        if (index.KeyFields.isEmpty() ||
            index.KeyFields.first().compare(m_sortField, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& key : index.KeyFields)
            parts.append(QuoteIdent(dictionary.FieldByName(key)->Name) + QStringLiteral(" COLLATE NOCASE"));
        break;
    }
    parts.append(QStringLiteral("rowid"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// When it returns false, both m_sortField and the current row order stay unchanged. When it
// succeeds, it stores the table's spelling of the name and reloads.
bool TMusicGridModel::SetSortField(const QString& fieldName)
{
    if (!m_db.Connected() || !m_db.TableExists(m_table))
        return false;
    const TffDataDictionary dictionary = m_db.GetDictionary(m_table);
    const auto leads =
        std::any_of(dictionary.Indexes.begin(), dictionary.Indexes.end(), [&](const TffIndexDescriptor& i) {
            return !i.KeyFields.isEmpty() && i.KeyFields.first().compare(fieldName, Qt::CaseInsensitive) == 0;
        });
    if (!leads)
        return false;
    m_sortField = dictionary.FieldByName(fieldName)->Name;
    Reload();
    return true;
}

// Drops the row order and every cached page, but keeps m_fields and m_columns.
void TMusicGridModel::Forget()
{
    m_rowIds.clear();
    m_pages.clear();
}

// The reset tells views there are no rows. m_detached then keeps RefreshIfChanged, RowOfCart,
// RowAtOrAfter and Locate from querying the table.
void TMusicGridModel::Detach()
{
    beginResetModel();
    Forget();
    m_detached = true;
    endResetModel();
}

// The model is marked attached even when the table is missing; it then simply has zero rows.
void TMusicGridModel::Reload()
{
    beginResetModel();
    Forget();
    m_detached = false;
    try {
        if (m_db.Connected() && m_db.TableExists(m_table)) {
            m_fields.clear();
            for (const TffFieldDescriptor& f : m_db.GetDictionary(m_table).Fields)
                m_fields.append(f.Name);
            // Only an empty column list is filled, so a chosen layout survives reloads.
            if (m_columns.isEmpty())
                m_columns = AllFields();
            TffStatement st(m_db.Handle(),
                            QStringLiteral("SELECT rowid FROM %1%2").arg(QuoteIdent(m_table), OrderClause()),
                            QStringLiteral("Read the music order"));
            while (st.Step())
                m_rowIds.push_back(st.Int64(0));
        }
        // Saves the counters so that RefreshIfChanged reloads only after a later change. A closed
        // database records version 0.
        m_seenChange = m_db.ChangeCount(m_table);
        m_seenVersion = m_db.Connected() ? m_db.ExternalVersion() : 0;
    } catch (const TffError&) {
        // A table that cannot be read shows no rows; the window reports the closed table.
        Forget();
    }
    endResetModel();
}

// Errors are ignored here. The saved counters stay unchanged, so the next call tries again.
void TMusicGridModel::RefreshIfChanged()
{
    if (m_detached || !m_db.Connected())
        return;
    try {
        if (m_seenChange != m_db.ChangeCount(m_table) || m_seenVersion != m_db.ExternalVersion())
            Reload();
    } catch (const TffError&) {
    }
}

// Row 300 lies on page 2 (rows 256 to 383), at offset 44. The returned pointer points into
// m_pages, and a later page load may clear that cache, so each caller here reads it at once.
const QVariantList* TMusicGridModel::RowValues(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rowIds.size()))
        return nullptr;
    const int page = row / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        QStringList cols;
        for (const QString& f : m_fields)
            cols.append(QuoteIdent(f));
        std::vector<QVariantList> values;
        // A view asks while it paints, and the table check closes the database while messages
        // run: a page that cannot be read shows blank and is not kept, so it comes back once the
        // database is open again.
        try {
            const TffDataDictionary dictionary = m_db.GetDictionary(m_table);
            TffStatement st(m_db.Handle(),
                            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                .arg(cols.join(u','), QuoteIdent(m_table)),
                            QStringLiteral("Read music rows"));
            // Stops the last page at the final row id.
            const int end = std::min(static_cast<int>(m_rowIds.size()), (page + 1) * kPageSize);
            for (int r = page * kPageSize; r < end; ++r) {
                st.Reset();
                st.Bind(1, m_rowIds[static_cast<std::size_t>(r)]);
                QVariantList v;
                // When the row is gone from the table, its value list stays empty, so its cells
                // show blank.
                if (st.Step()) {
                    for (int i = 0; i < m_fields.size(); ++i)
                        v.append(FromStorage(st.Value(i), dictionary.Fields[static_cast<std::size_t>(i)]));
                }
                values.push_back(std::move(v));
            }
        } catch (const TffError&) {
            return nullptr;
        }
        // When 64 pages are cached, all of them are dropped rather than one being evicted. This
        // bounds the cache at 8192 rows.
        if (m_pages.size() >= kPagesKept)
            m_pages.clear();
        ++m_pagesRead;
        it = m_pages.insert(page, std::move(values));
    }
    const auto at = static_cast<std::size_t>(row % kPageSize);
    // Returns null if the page came back shorter than expected.
    return at < it->size() ? &(*it)[at] : nullptr;
}

// Returns an invalid QVariant when the row is out of range or unreadable, or when the field is
// unknown.
QVariant TMusicGridModel::Value(int row, const QString& fieldName) const
{
    const QVariantList* values = RowValues(row);
    const int field = FieldIndex(fieldName);
    return values && field >= 0 ? values->value(field) : QVariant();
}

QString TMusicGridModel::CartAt(int row) const
{
    return Value(row, QStringLiteral("CartNo")).toString();
}

// The database finds the first row whose cart number matches without regard to case. Its position
// is then searched for in the loaded order, so a row added since the last Reload gives -1.
int TMusicGridModel::RowOfCart(const QString& cart) const
{
    if (m_detached || !m_db.Connected())
        return -1;
    try {
        TffStatement st(m_db.Handle(),
                        QStringLiteral("SELECT rowid FROM %1 WHERE \"CartNo\" = ?1 COLLATE NOCASE")
                            .arg(QuoteIdent(m_table)),
                        QStringLiteral("Find a cart"));
        st.Bind(1, cart);
        if (!st.Step())
            return -1;
        const auto it = std::find(m_rowIds.begin(), m_rowIds.end(), st.Int64(0));
        return it == m_rowIds.end() ? -1 : static_cast<int>(it - m_rowIds.begin());
    } catch (const TffError&) {
        return -1;
    }
}

// Example: the values a, b, c with the text "bb" count 2 rows, giving row 2 (c). The text "z"
// counts 3, which is capped to the last row, 2.
int TMusicGridModel::RowAtOrAfter(const QString& text) const
{
    if (m_detached || m_rowIds.empty())
        return -1;
    try {
        // The rows are in the order of the sort field's index, so the rows before the text
        // are exactly those whose value sorts lower (empty values first).
        TffStatement st(m_db.Handle(),
                        QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL OR %2 < ?1 COLLATE NOCASE")
                            .arg(QuoteIdent(m_table), QuoteIdent(m_sortField)),
                        QStringLiteral("Search by index"));
        st.Bind(1, text);
        st.Step();
        return std::min(static_cast<int>(st.Int64(0)), static_cast<int>(m_rowIds.size()) - 1);
    } catch (const TffError&) {
        return -1;
    }
}

// fromRow below 0 counts as 0, and the scan does not wrap past the end. The result follows the
// grid's order, not the order of the query.
int TMusicGridModel::Locate(const QString& fieldName, const QString& text, int fromRow) const
{
    const int field = FieldIndex(fieldName);
    if (m_detached || field < 0 || text.isEmpty())
        return -1;
    // The engine picks the candidates; the case rule (beyond a to z) is checked here.
    std::unordered_set<qint64> matches;
    try {
        QString pattern = text;
        // The backslash is escaped first, so that the escapes added after it are not doubled.
        // Example: "50%" is bound as "%50\%%", so the percent sign matches itself.
        pattern.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'%', QStringLiteral("\\%"))
            .replace(u'_', QStringLiteral("\\_"));
        // The engine's LIKE folds a to z only; a text with other letters is checked row by row.
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 128;
        TffStatement st(
            m_db.Handle(),
            QStringLiteral("SELECT rowid, %1 FROM %2%3")
                .arg(QuoteIdent(m_fields[field]), QuoteIdent(m_table),
                     ascii ? QStringLiteral(" WHERE %1 LIKE ?1 ESCAPE '\\'").arg(QuoteIdent(m_fields[field]))
                           : QString()),
            QStringLiteral("Locate a song"));
        if (ascii)
            st.Bind(1, u'%' + pattern + u'%');
        while (st.Step()) {
            if (st.Value(1).toString().contains(text, Qt::CaseInsensitive))
                matches.insert(st.Int64(0));
        }
    } catch (const TffError&) {
        return -1;
    }
    for (int r = std::max(0, fromRow); r < static_cast<int>(m_rowIds.size()); ++r) {
        if (matches.count(m_rowIds[static_cast<std::size_t>(r)]))
            return r;
    }
    return -1;
}

// error is written without a null check; both callers here pass a string. When row is below 0,
// only the handle is checked, because an insert needs no position.
bool TMusicGridModel::PositionEdit(int row, QString* error)
{
    if (Busy && Busy()) {
        *error = TdmData::BusyText();
        return false;
    }
    TffTable* edit = Edit();
    if (!edit || !edit->Active()) {
        *error = QStringLiteral("The music table is not open.");
        return false;
    }
    if (row < 0)
        return true;
    if (!edit->FindKey({CartAt(row)})) {
        *error = QStringLiteral("The song was changed or deleted elsewhere; the grid was refreshed.");
        // Reloads so that the grid drops the row that vanished.
        Reload();
        return false;
    }
    return true;
}

// A null error is allowed, because messages then go to a local string. Any TffError cancels the
// pending insert or edit. On success, Reload shows the row in its new index position.
bool TMusicGridModel::PostRow(int row, const QVariantHash& values, QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    if (!PositionEdit(row, &message))
        return false;
    TffTable* edit = Edit();
    try {
        if (row < 0)
            edit->Insert();
        else
            edit->Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            edit->FieldByName(it.key()).SetValue(it.value());
        edit->Post();
    } catch (const TffError& e) {
        edit->Cancel();
        message = e.Message();
        return false;
    }
    Reload();
    return true;
}

// Refuses row -1 without setting any message.
bool TMusicGridModel::DeleteRow(int row, QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    if (row < 0 || !PositionEdit(row, &message))
        return false;
    try {
        Edit()->Delete();
    } catch (const TffError& e) {
        message = e.Message();
        return false;
    }
    Reload();
    return true;
}

// The model is flat, so any valid parent has no rows and no columns.
int TMusicGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rowIds.size());
}

int TMusicGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TMusicGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Value(index.row(), m_columns.value(index.column()).FieldName);
}

QVariant TMusicGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header shows row numbers starting at 1.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].Title;
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Click on column headers to sort");
    return {};
}

// Only a horizontal header in EditRole can be renamed. The new title is the one that LayoutEntries
// saves.
bool TMusicGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size() || role != Qt::EditRole)
        return false;
    m_columns[section].Title = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TMusicGridModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Cells are editable only while an edit handle exists and no job has the table. Edit() asks
    // m_edit afresh on each call.
    return Edit() && !(Busy && Busy()) ? base | Qt::ItemIsEditable : base;
}

// Posts a single field for each call. A failure is passed to EditRefused, when it is set.
bool TMusicGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QVariantHash values;
    QVariant v = value;
    const QString field = m_columns.value(index.column()).FieldName;
    // The cart number is kept in capitals, as typed into its mask.
    if (field.compare(QStringLiteral("CartNo"), Qt::CaseInsensitive) == 0)
        v = value.toString().toUpper();
    values.insert(field, v);
    QString error;
    if (PostRow(index.row(), values, &error))
        return true;
    if (EditRefused)
        EditRefused(error);
    return false;
}
