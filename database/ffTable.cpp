/*
 * Implements a navigable cursor over one engine table, plus accessors for its fields. TffTable
 * loads the rows matching its master filter into a list ordered by the chosen fields or index, and
 * moves a current row through that list; TffField reads and writes one column of that row or of
 * the edit buffer. Navigation calls SyncWithMaster and then EnsureList, which reloads only when
 * the database's change count for the table, or the version seen from other connections, has
 * moved. Edit and Insert fill a buffer that Post writes, and AfterChange then bumps the count.
 * Masters flag their details through NotifyDetails, and the details act on that flag lazily.
 */
#include "ffTable.h"

#include "ffEngine.h"

#include <sqlite3.h>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TffField

QString TffField::FieldName() const
{
    return Descriptor().Name;
}

const TffFieldDescriptor& TffField::Descriptor() const
{
    // Reads through the table's current dictionary, so the descriptor follows a reopen of the
    // table.
    return m_table->m_dictionary.Fields.at(static_cast<std::size_t>(m_index));
}

QVariant TffField::Value() const
{
    // Goes through the table, so in edit or insert mode this is the buffered value; otherwise it
    // is the current row's value.
    return m_table->FieldValue(m_index);
}

void TffField::SetValue(const QVariant& value)
{
    m_table->SetFieldValue(m_index, value);
}

QString TffField::AsString() const
{
    // Null gives an empty string. Dates and date-times use a fixed form that does not depend on
    // the locale, and booleans use the words True and False.
    const QVariant v = Value();
    if (v.isNull())
        return {};
    switch (Descriptor().Type) {
    case TffFieldType::fftStDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case TffFieldType::fftDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case TffFieldType::fftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

int TffField::AsInteger() const
{
    return Value().toInt();
}

QDateTime TffField::AsDateTime() const
{
    const QVariant v = Value();
    // A date-only value becomes that day at 00:00.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QDate TffField::AsDate() const
{
    const QVariant v = Value();
    // A date-time is cut to its date part; any other value goes through toDate.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

bool TffField::AsBoolean() const
{
    return Value().toBool();
}

// ---------------------------------------------------------------------------------------------
// TffTable

TffTable::TffTable(TffDatabase& database, const QString& tableName, const QString& indexName)
    : TableName(tableName)
    , m_db(database)
    , m_indexName(indexName)
{
}

TffTable::~TffTable()
{
    // Unlinks this table from its master's detail list and clears the master pointer of each
    // detail, so neither side keeps a pointer to this table once it is destroyed.
    if (m_master) {
        auto& d = m_master->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (TffTable* detail : m_details)
        detail->m_master = nullptr;
}

void TffTable::RequireActive(const QString& step) const
{
    if (m_state == TDataSetState::dsInactive)
        throw TffError(step, QStringLiteral("The table %1 is not open.").arg(TableName));
}

void TffTable::RequireBrowse(const QString& step) const
{
    // Browse is the only state that allows navigation and new edits; an edit or insert must end
    // with Post or Cancel first.
    RequireActive(step);
    if (m_state != TDataSetState::dsBrowse)
        throw TffError(step, QStringLiteral("The table %1 is being edited; post or cancel first.").arg(TableName));
}

void TffTable::Open()
{
    const QString step = QStringLiteral("Open table %1").arg(TableName);
    // Opening a table that is already open does nothing: the dictionary and prepared SQL are kept.
    if (Active())
        return;
    // The dictionary is read fresh on each open, so a table restructured while closed is seen with
    // its new fields.
    m_dictionary = m_db.GetDictionary(TableName);
    if (m_dictionary.IndexNumber(m_indexName) < 0)
        throw TffError(step, QStringLiteral("The table %1 has no index %2.").arg(TableName, m_indexName));
    // Statements prepared against an earlier dictionary are dropped, since their column lists may
    // no longer match.
    m_statements.clear();
    // Step texts used on frequent paths are built once here instead of on every call.
    m_stepFind = QStringLiteral("Find key in ") + TableName;
    m_stepSet = QStringLiteral("Set field of ") + TableName;
    m_stepInsert = QStringLiteral("Insert into ") + TableName;
    m_stepEdit = QStringLiteral("Edit ") + TableName;
    m_stepPost = QStringLiteral("Post to ") + TableName;
    // Lower-cased key into the database's per-table change counters, so names differing only in
    // case share one counter.
    m_tableKey = TableName.toLower();
    QStringList cols;
    QStringList params;
    QStringList sets;
    // For fields A and B this yields INSERT INTO "T" ("A", "B") VALUES (?1, ?2) and UPDATE "T" SET
    // "A" = ?1, "B" = ?2 WHERE rowid = ?3. Post binds the values in dictionary order and the row
    // id last.
    for (int i = 0; i < m_dictionary.FieldCount(); ++i) {
        cols.append(QuoteIdent(m_dictionary.Fields[static_cast<std::size_t>(i)].Name));
        params.append(QStringLiteral("?%1").arg(i + 1));
        sets.append(cols.back() + QStringLiteral(" = ") + params.back());
    }
    m_insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QuoteIdent(TableName), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    m_updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                      .arg(QuoteIdent(TableName), sets.join(QStringLiteral(", ")))
                      .arg(m_dictionary.FieldCount() + 1);
    // Cached FindKey SQL embeds the order clause, so the cache is cleared whenever the dictionary,
    // the index or the order changes.
    m_findSql.clear();
    m_listValid = false;
    // The state must be browse before First, which requires it.
    m_state = TDataSetState::dsBrowse;
    First();
}

void TffTable::Close()
{
    m_state = TDataSetState::dsInactive;
    m_statements.clear();
    m_list.clear();
    m_positions.clear();
    m_listValid = false;
    m_hasCurrent = false;
    m_buffer.clear();
    m_eof = m_bof = true;
    // Details are flagged, so at their next call they find the master closed and show no rows.
    NotifyDetails();
}

void TffTable::SetIndexName(const QString& indexName)
{
    // On a closed table the name is checked only at the next Open.
    if (Active() && m_dictionary.IndexNumber(indexName) < 0)
        throw TffError(QStringLiteral("Set index of %1").arg(TableName),
                       QStringLiteral("The table %1 has no index %2.").arg(TableName, indexName));
    m_indexName = indexName;
    m_findSql.clear();
    m_listValid = false;
    // The list reloads in the new order at the next navigation; the current row stays and is found
    // again by its row id.
    m_pos = -1;
}

void TffTable::SetOrderByFields(const QStringList& fields)
{
    // Order fields take precedence over the index's key fields in OrderClause and are always
    // compared without case.
    for (const QString& f : fields) {
        if (Active() && m_dictionary.FieldIndex(f) < 0)
            throw TffError(QStringLiteral("Order %1").arg(TableName), QStringLiteral("No field %1.").arg(f));
    }
    m_orderFields = fields;
    m_findSql.clear();
    m_listValid = false;
    m_pos = -1;
}

void TffTable::SetMasterSource(TffTable* master, const QString& masterField, const QString& detailField)
{
    // A null master detaches the table. Either way the detail is flagged, so its list is filtered
    // again at its next call.
    if (m_master) {
        auto& d = m_master->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (m_master)
        m_master->m_details.push_back(this);
    m_masterMoved = true;
}

void TffTable::NotifyDetails()
{
    for (TffTable* detail : m_details)
        detail->m_masterMoved = true;
}

TffStatement& TffTable::Statement(const QString& sql, const QString& step)
{
    // The busy timeout is set on the shared connection on every call, so the last table to run a
    // statement decides how long SQLite waits on a lock.
    sqlite3_busy_timeout(m_db.Handle(), TimeoutMs);
    // Statements are cached per SQL text and reset before reuse, so each distinct query is
    // prepared once per open.
    auto& slot = m_statements[sql];
    if (!slot)
        slot = std::make_unique<TffStatement>(m_db.Handle(), sql, step);
    slot->Reset();
    return *slot;
}

QString TffTable::SelectList() const
{
    // Column 0 is the rowid and field i is column i+1, which LoadFrom relies on.
    QStringList cols = {QStringLiteral("rowid")};
    for (const TffFieldDescriptor& f : m_dictionary.Fields)
        cols.append(QuoteIdent(f.Name));
    return cols.join(QStringLiteral(", "));
}

QString TffTable::OrderClause() const
{
    QStringList parts;
    if (!m_orderFields.isEmpty()) {
        for (const QString& f : m_orderFields)
            parts.append(QuoteIdent(m_dictionary.FieldByName(f)->Name) + QStringLiteral(" COLLATE NOCASE"));
    } else if (const TffIndexDescriptor* index = m_dictionary.IndexByName(m_indexName)) {
        for (const QString& k : index->KeyFields) {
            parts.append(QuoteIdent(m_dictionary.FieldByName(k)->Name)
                         + (index->CaseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString())
                         + (index->Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
    }
    // rowid is the last key, so rows with equal keys keep one order between reloads. For a
    // case-insensitive ascending index on Name this gives ORDER BY "Name" COLLATE NOCASE ASC,
    // rowid.
    parts.append(QStringLiteral("rowid"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString TffTable::FilterClause(QVariant* value, bool* possible)
{
    *possible = true;
    // Without a master there is no WHERE clause. When *possible is false no row can match (no
    // detail field, or a master that is closed or has no current row), and callers return an empty
    // result without a query.
    if (!m_master)
        return {};
    const TffFieldDescriptor* field = m_dictionary.FieldByName(m_detailField);
    if (!field || !m_master->Active() || !m_master->m_hasCurrent) {
        *possible = false;
        return {};
    }
    *value = ToStorage(m_master->FieldByName(m_masterField).Value(), *field);
    // A null master value needs IS NULL, because = NULL never matches in SQL; otherwise the value
    // is bound as ?1 and compared without case.
    if (value->isNull()) {
        return QStringLiteral(" WHERE %1 IS NULL").arg(QuoteIdent(field->Name));
    }
    return QStringLiteral(" WHERE %1 = ?1 COLLATE NOCASE").arg(QuoteIdent(field->Name));
}

void TffTable::SyncWithMaster()
{
    // Acts on the flag set by the master's NotifyDetails: the list reloads and the first matching
    // row becomes current, which in turn flags this table's own details. Outside browse mode only
    // the list is marked stale, so a pending edit is not moved.
    if (!m_master || !m_masterMoved)
        return;
    m_masterMoved = false;
    m_listValid = false;
    if (Active() && m_state == TDataSetState::dsBrowse) {
        EnsureList();
        MoveTo(0);
    }
}

bool TffTable::ListStale(bool checkOtherPrograms)
{
    // The list is stale after a change made through this database. Only when asked is it also
    // compared with ExternalVersion for commits by other connections; Next, Prior and RecNo skip
    // that check.
    if (!m_listValid || m_listChange != m_db.ChangeCountOf(m_tableKey))
        return true;
    return checkOtherPrograms && m_listVersion != m_db.ExternalVersion();
}

void TffTable::LoadFrom(TffStatement& st, TRow* row) const
{
    row->RowId = st.Int64(0);
    row->Values.clear();
    row->Values.reserve(m_dictionary.FieldCount());
    for (int i = 0; i < m_dictionary.FieldCount(); ++i)
        row->Values.append(FromStorage(st.Value(i + 1), m_dictionary.Fields[static_cast<std::size_t>(i)]));
}

void TffTable::EnsureList(bool checkOtherPrograms)
{
    if (!ListStale(checkOtherPrograms))
        return;
    const QString step = QStringLiteral("Read table ") + TableName;
    QVariant filterValue;
    bool possible = true;
    const QString filter = FilterClause(&filterValue, &possible);
    m_list.clear();
    m_positions.clear();
    if (possible) {
        TffStatement& st = Statement(
            QStringLiteral("SELECT %1 FROM %2%3%4").arg(SelectList(), QuoteIdent(TableName), filter, OrderClause()), step);
        // The filter has ?1 only when the master value is not null; the IS NULL form binds
        // nothing.
        if (filter.contains(QStringLiteral("?1")))
            st.Bind(1, filterValue);
        while (st.Step()) {
            TRow row;
            LoadFrom(st, &row);
            m_list.push_back(std::move(row));
        }
        st.Reset();
    }
    m_listValid = true;
    m_listChange = m_db.ChangeCountOf(m_tableKey);
    m_listVersion = m_db.ExternalVersion();
    // m_positions was cleared above and is rebuilt on demand by PositionOfCurrent.
    m_pos = -1;
    if (m_hasCurrent) {
        // The current row may have changed or gone; take its fresh values.
        const int at = PositionOfCurrent();
        if (at >= 0)
            m_current = m_list[static_cast<std::size_t>(at)];
    }
}

int TffTable::PositionOfCurrent()
{
    if (!m_hasCurrent)
        return -1;
    // Tries the remembered position first, then a row id to position map built once per list load.
    // For example, if current row id 42 now sits at index 7, the result is 7, and m_pos keeps it
    // for the next call. A row no longer in the list gives -1.
    if (m_pos >= 0 && m_pos < static_cast<int>(m_list.size()) && m_list[static_cast<std::size_t>(m_pos)].RowId == m_current.RowId)
        return m_pos;
    if (m_positions.empty()) {
        for (std::size_t i = 0; i < m_list.size(); ++i)
            m_positions.emplace(m_list[i].RowId, static_cast<int>(i));
    }
    const auto it = m_positions.find(m_current.RowId);
    m_pos = it == m_positions.end() ? -1 : it->second;
    return m_pos;
}

void TffTable::MoveTo(int position)
{
    // An empty list leaves no current row, with both Eof and Bof set.
    if (m_list.empty()) {
        SetNoCurrent(true);
        m_bof = true;
        return;
    }
    // Out-of-range positions are clamped: on a list of 3 rows, MoveTo(-1) goes to row 0 and
    // MoveTo(5) to row 2.
    position = std::clamp(position, 0, static_cast<int>(m_list.size()) - 1);
    m_pos = position;
    m_current = m_list[static_cast<std::size_t>(position)];
    m_hasCurrent = true;
    m_eof = false;
    m_bof = false;
    NotifyDetails();
}

void TffTable::SetNoCurrent(bool eof)
{
    m_hasCurrent = false;
    m_pos = -1;
    m_eof = eof;
    NotifyDetails();
}

void TffTable::First()
{
    RequireBrowse(QStringLiteral("First of %1").arg(TableName));
    // Handles the master flag inline, because the MoveTo(0) below would repeat the move that
    // SyncWithMaster makes.
    if (m_masterMoved) {
        m_masterMoved = false;
        m_listValid = false;
    }
    EnsureList();
    MoveTo(0);
    // Bof is true right after First, as after a Prior on the first row.
    m_bof = true;
}

void TffTable::Last()
{
    RequireBrowse(QStringLiteral("Last of %1").arg(TableName));
    SyncWithMaster();
    EnsureList();
    MoveTo(static_cast<int>(m_list.size()) - 1);
    m_eof = true;
}

void TffTable::Next()
{
    RequireBrowse(QStringLiteral("Next of %1").arg(TableName));
    SyncWithMaster();
    EnsureList(false);
    const int at = PositionOfCurrent();
    if (at < 0) {
        // The current row is gone: go to the first, as a fresh start.
        MoveTo(0);
        return;
    }
    // At the last row the position stays and only Eof is set, so Next never moves past the last
    // row.
    if (at + 1 >= static_cast<int>(m_list.size())) {
        m_eof = true;
        return;
    }
    MoveTo(at + 1);
}

void TffTable::Prior()
{
    RequireBrowse(QStringLiteral("Prior of %1").arg(TableName));
    SyncWithMaster();
    EnsureList(false);
    const int at = PositionOfCurrent();
    // A current row missing from the list also only sets Bof here, unlike Next, which restarts at
    // the first row.
    if (at <= 0) {
        m_bof = true;
        return;
    }
    MoveTo(at - 1);
}

int TffTable::RecNo()
{
    RequireBrowse(QStringLiteral("Position in %1").arg(TableName));
    SyncWithMaster();
    EnsureList(false);
    // 0-based; -1 when there is no current row or it is no longer in the list.
    return PositionOfCurrent();
}

bool TffTable::Eof()
{
    SyncWithMaster();
    // A closed table counts as both at the end and at the start, so a read loop on it ends at
    // once.
    return !Active() || m_eof;
}

bool TffTable::Bof()
{
    SyncWithMaster();
    return !Active() || m_bof;
}

int TffTable::RecordCount()
{
    const QString step = QStringLiteral("Count rows of ") + TableName;
    RequireActive(step);
    SyncWithMaster();
    // A list that is fresh even against other connections gives its size without a query.
    if (!ListStale(true))
        return static_cast<int>(m_list.size());
    // Counted by the engine, so a large table is not read for its count.
    QVariant filterValue;
    bool possible = true;
    const QString filter = FilterClause(&filterValue, &possible);
    if (!possible)
        return 0;
    TffStatement& st = Statement(QStringLiteral("SELECT count(*) FROM %1%2").arg(QuoteIdent(TableName), filter), step);
    if (filter.contains(QStringLiteral("?1")))
        st.Bind(1, filterValue);
    // count(*) always yields exactly one row, so the result of Step needs no check.
    st.Step();
    const auto count = static_cast<int>(st.Int64(0));
    st.Reset();
    return count;
}

void TffTable::Refresh()
{
    RequireBrowse(QStringLiteral("Refresh %1").arg(TableName));
    SyncWithMaster();
    // Forces a reload even when no change was counted, and keeps the current row if it still
    // matches, else goes to the first row.
    m_listValid = false;
    EnsureList();
    const int at = PositionOfCurrent();
    if (at >= 0)
        MoveTo(at);
    else
        MoveTo(0);
}

bool TffTable::FindKey(const QVariantList& values)
{
    const QString& step = m_stepFind;
    RequireBrowse(step);
    SyncWithMaster();
    const TffIndexDescriptor* index = m_dictionary.IndexByName(m_indexName);
    if (!index)
        throw TffError(step, QStringLiteral("Finding by key needs an index."));
    // A partial key matches on the leading key fields: one value on a two-field index compares
    // only the first field.
    if (values.isEmpty() || values.size() > index->KeyFields.size())
        throw TffError(step, QStringLiteral("The key has %1 value(s); the index %2 has %3 field(s).")
                                 .arg(values.size())
                                 .arg(index->Name)
                                 .arg(index->KeyFields.size()));
    QVariant filterValue;
    bool possible = true;
    QString where = FilterClause(&filterValue, &possible);
    if (!possible)
        return false;
    // Parameter numbers follow the size of binds, so the master filter keeps ?1 and key values
    // take ?2 onward. A null key value adds IS NULL and takes no number.
    QVariantList binds;
    if (where.contains(QStringLiteral("?1")))
        binds.append(filterValue);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const TffFieldDescriptor* f = m_dictionary.FieldByName(index->KeyFields[i]);
        const QVariant v = ToStorage(values[i], *f);
        const QString col = QuoteIdent(f->Name);
        QString cond;
        if (v.isNull()) {
            cond = col + QStringLiteral(" IS NULL");
        } else {
            binds.append(v);
            cond = QStringLiteral("%1 = ?%2%3")
                       .arg(col)
                       .arg(binds.size())
                       .arg(index->CaseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
        }
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + cond;
    }
    // The SQL is cached per WHERE text, which differs with which values are null; LIMIT 1 with the
    // order clause picks the first match in the current order.
    auto& sql = m_findSql[where];
    if (sql.isEmpty())
        sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT 1").arg(SelectList(), QuoteIdent(TableName), where, OrderClause());
    TffStatement& st = Statement(sql, step);
    for (qsizetype i = 0; i < binds.size(); ++i)
        st.Bind(static_cast<int>(i) + 1, binds[i]);
    if (!st.Step())
        return false;
    // The found row becomes current without loading the list; m_pos of -1 makes the next move
    // locate it by row id.
    LoadFrom(st, &m_current);
    st.Reset();
    m_hasCurrent = true;
    m_pos = -1;
    m_eof = m_bof = false;
    NotifyDetails();
    return true;
}

QVariant TffTable::FieldValue(int index)
{
    if (index < 0 || index >= m_dictionary.FieldCount())
        throw TffError(QStringLiteral("Read field of %1").arg(TableName), QStringLiteral("No field number %1.").arg(index));
    // In edit or insert mode the buffer is read, so unposted changes are visible; otherwise the
    // current row is read, or a null value when there is none.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer.value(index);
    SyncWithMaster();
    if (!m_hasCurrent)
        return {};
    return m_current.Values.value(index);
}

void TffTable::SetFieldValue(int index, const QVariant& value)
{
    const QString& step = m_stepSet;
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw TffError(step, QStringLiteral("The table %1 is not in edit or insert mode.").arg(TableName));
    const TffFieldDescriptor& f = m_dictionary.Fields.at(static_cast<std::size_t>(index));
    // Kept in the form it is stored in, so a short string is cut to its units at once.
    m_buffer[index] = FromStorage(ToStorage(value, f), f);
}

TffField TffTable::FieldByName(const QString& name)
{
    const int i = m_dictionary.FieldIndex(name);
    if (i < 0)
        throw TffError(QStringLiteral("Field of %1").arg(TableName), QStringLiteral("The table has no field %1.").arg(name));
    // The TffField holds this table and a field number, so it stays usable across moves and edits,
    // but only while this table lives.
    return TffField(this, i);
}

void TffTable::Insert()
{
    const QString& step = m_stepInsert;
    RequireBrowse(step);
    SyncWithMaster();
    // All fields start null. With a current master row the detail field is filled with the
    // master's value before OnNewRecord runs, so the handler can see and override it.
    m_buffer.clear();
    for (int i = 0; i < m_dictionary.FieldCount(); ++i)
        m_buffer.append(QVariant());
    m_state = TDataSetState::dsInsert;
    if (m_master && m_master->m_hasCurrent) {
        const int detail = m_dictionary.FieldIndex(m_detailField);
        if (detail >= 0)
            SetFieldValue(detail, m_master->FieldByName(m_masterField).Value());
    }
    if (OnNewRecord)
        OnNewRecord(*this);
}

void TffTable::Edit()
{
    const QString& step = m_stepEdit;
    RequireActive(step);
    // Edit while already editing or inserting does nothing; otherwise the buffer starts as a copy
    // of the current row's values.
    if (m_state != TDataSetState::dsBrowse)
        return;
    SyncWithMaster();
    if (!m_hasCurrent)
        throw TffError(step, QStringLiteral("There is no current row to edit."));
    m_buffer = m_current.Values;
    m_state = TDataSetState::dsEdit;
}

void TffTable::Cancel()
{
    // Discards the buffer only; the current row is untouched, since edits never reach it before
    // Post.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        m_buffer.clear();
        m_state = TDataSetState::dsBrowse;
    }
}

void TffTable::AfterChange()
{
    // Bumps this table's change count so every open handle on it, this one included, sees its list
    // as stale. Details are flagged because the master row's values may have changed.
    m_db.NoteChangeOf(m_tableKey);
    m_listValid = false;
    m_pos = -1;
    NotifyDetails();
}

void TffTable::Post()
{
    const QString& step = m_stepPost;
    RequireActive(step);
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // BeforePost runs before the required-field check, so it can fill required values or throw to
    // stop the post.
    if (BeforePost)
        BeforePost(*this);
    for (int i = 0; i < m_dictionary.FieldCount(); ++i) {
        const TffFieldDescriptor& f = m_dictionary.Fields[static_cast<std::size_t>(i)];
        if (f.Required && m_buffer.value(i).isNull())
            throw TffError(step, QStringLiteral("Field %1 must have a value.").arg(f.Name));
    }
    const bool inserting = m_state == TDataSetState::dsInsert;
    // An edit that leaves the order alone keeps the row list: only the row's values change.
    const bool listWasFresh = !inserting && m_listValid && m_listChange == m_db.ChangeCountOf(m_tableKey);
    // The list is patched in place only when it was fresh, the row sits at m_pos, no order field
    // changed and the table has no master; a changed detail field could drop the row from the
    // filter.
    bool orderKept = listWasFresh && m_pos >= 0 && m_pos < static_cast<int>(m_list.size())
                     && m_list[static_cast<std::size_t>(m_pos)].RowId == m_current.RowId;
    if (orderKept) {
        QStringList orderFields = m_orderFields;
        if (orderFields.isEmpty()) {
            if (const TffIndexDescriptor* index = m_dictionary.IndexByName(m_indexName))
                orderFields = index->KeyFields;
        }
        for (const QString& f : orderFields) {
            const int i = m_dictionary.FieldIndex(f);
            if (i >= 0 && m_buffer.value(i) != m_current.Values.value(i))
                orderKept = false;
        }
        if (m_master)
            orderKept = false;
    }
    TffStatement& st = Statement(inserting ? m_insertSql : m_updateSql, step);
    for (int i = 0; i < m_dictionary.FieldCount(); ++i)
        st.Bind(i + 1, ToStorage(m_buffer.value(i), m_dictionary.Fields[static_cast<std::size_t>(i)]));
    // The row id goes into the last parameter, ?N+1 for N fields.
    if (!inserting)
        st.Bind(m_dictionary.FieldCount() + 1, m_current.RowId);
    // Step throws on a failing write, such as a constraint error, before the state changes, so the
    // table stays in edit or insert mode with its buffer.
    st.Step();
    st.Reset();
    // For an insert, the new row's id is the connection's last inserted rowid.
    m_current.RowId = inserting ? sqlite3_last_insert_rowid(m_db.Handle()) : m_current.RowId;
    m_current.Values = m_buffer;
    m_hasCurrent = true;
    m_eof = m_bof = false;
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    // Saved because AfterChange resets m_pos.
    const int keepPos = m_pos;
    AfterChange();
    // Other handles on the table still reload, since the counter moved; only this handle keeps its
    // list, marked fresh again at the new count.
    if (orderKept) {
        m_list[static_cast<std::size_t>(keepPos)].Values = m_current.Values;
        m_listValid = true;
        m_listChange = m_db.ChangeCountOf(m_tableKey);
        m_pos = keepPos;
    }
}

int TffTable::DeleteRows(int count)
{
    const QString step = QStringLiteral("Delete from %1").arg(TableName);
    RequireBrowse(step);
    // Deletes the first count rows by rowid, ignoring the master filter and the current order;
    // SQLite treats a negative LIMIT as no limit, so then every row goes.
    TffStatement& st = Statement(
        QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 ORDER BY rowid LIMIT ?1)").arg(QuoteIdent(TableName)),
        step);
    st.Bind(1, count);
    st.Step();
    st.Reset();
    const int deleted = sqlite3_changes(m_db.Handle());
    AfterChange();
    // No row is current afterwards; the list reloads at the next move, and Next then goes to the
    // first row.
    m_hasCurrent = false;
    return deleted;
}

void TffTable::Delete()
{
    const QString step = QStringLiteral("Delete from %1").arg(TableName);
    RequireActive(step);
    // Deleting while inserting only drops the unsaved row.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    // An edit in progress is discarded before the stored row is deleted.
    Cancel();
    SyncWithMaster();
    if (!m_hasCurrent)
        throw TffError(step, QStringLiteral("There is no current row to delete."));
    if (BeforeDelete)
        BeforeDelete(*this);
    // The list is loaded before the delete to learn the row's position; after the reload that
    // position holds the following row, or MoveTo clamps to the new last row when the last one was
    // deleted.
    EnsureList();
    const int at = PositionOfCurrent();
    TffStatement& st = Statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(QuoteIdent(TableName)), step);
    st.Bind(1, m_current.RowId);
    st.Step();
    st.Reset();
    AfterChange();
    m_hasCurrent = false;
    EnsureList();
    // The row that followed the deleted one becomes current.
    MoveTo(at < 0 ? 0 : at);
}
