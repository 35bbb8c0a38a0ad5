/*
 * Maps the table engine onto SQLite files. TffAliases names folders, and TffDatabase opens the
 * file kFileName in an alias folder, switches it to WAL mode and keeps a side table of serialized
 * dictionaries. TffStatement runs every statement and turns SQLite failures into TffError,
 * labelled with the step being done. Creating and renaming a table keep the SQLite schema and the
 * dictionary row in step inside one transaction, and GetDictionary reconciles a stored dictionary
 * with what SQLite reports for the table. Restructure and pack go to TffTask with the file path,
 * and ToStorage and FromStorage convert field values to and from their column form.
 */
#include "ffEngine.h"

#include "ffTask.h"
#include "nvHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <mutex>

#include <sqlite3.h>

namespace {

// One lock guards the alias table, a function-local static shared by every database in the
// process.
std::mutex g_aliasLock;
QHash<QString, QString>& Aliases()
{
    static QHash<QString, QString> aliases;
    return aliases;
}

// With a connection, the message is that connection's latest error text. Without one, as after an
// open that gave no handle, only the generic text for the result code is available.
QString EngineMessage(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// Engine indexes are named table_index in SQLite; for example, Music and ByTitle give
// Music_ByTitle. ActualDictionary relies on this prefix to tell them from other indexes.
QString IndexSqlName(const QString& table, const QString& index)
{
    return table + u'_' + index;
}

} // namespace

// what() carries "step: message", while the two parts stay available separately.
TffError::TffError(const QString& step, const QString& message)
    : std::runtime_error((step + QStringLiteral(": ") + message).toStdString())
    , m_step(step)
    , m_message(message)
{
}

// Doubles each embedded quote and wraps the name in quotes, so a"b becomes "a""b". An empty name
// becomes two characters, which CreateTable uses to reject it.
QString QuoteIdent(const QString& name)
{
    QString s = name;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// ---------------------------------------------------------------------------------------------

namespace TffAliases {

bool IsAlias(const QString& alias)
{
    std::lock_guard lock(g_aliasLock);
    // Alias names are stored lower-cased, so lookups ignore case; the folder keeps its own
    // spelling.
    return Aliases().contains(alias.toLower());
}

void DeleteAlias(const QString& alias)
{
    std::lock_guard lock(g_aliasLock);
    Aliases().remove(alias.toLower());
}

void AddAlias(const QString& alias, const QString& folder)
{
    std::lock_guard lock(g_aliasLock);
    // insert replaces an existing alias of the same name.
    Aliases().insert(alias.toLower(), folder);
}

QString AliasPath(const QString& alias)
{
    std::lock_guard lock(g_aliasLock);
    // An unknown alias gives an empty path.
    return Aliases().value(alias.toLower());
}

} // namespace TffAliases

// ---------------------------------------------------------------------------------------------

TffStatement::TffStatement(sqlite3* db, const QString& sql, const QString& step)
    : m_db(db)
    , m_step(step)
{
    const QByteArray text = sql.toUtf8();
    // The byte length is passed, so the text need not be NUL-terminated. Only the first statement
    // in the text is prepared.
    const int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        throw TffError(step, EngineMessage(db, rc));
}

TffStatement::~TffStatement()
{
    sqlite3_finalize(m_stmt);
}

void TffStatement::Bind(int position, const QVariant& value)
{
    int rc = SQLITE_OK;
    // Null and invalid variants both bind SQL NULL. Positions are 1-based, as SQLite counts them.
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, position);
    } else {
        // Integral and boolean types bind as 64-bit integers, doubles as reals, and every other
        // type through its string form.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, position, value.toDouble());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            // An empty string binds NULL, so empty text and NULL read back alike. SQLITE_TRANSIENT
            // makes SQLite copy the bytes before the local buffer is freed.
            rc = text.isEmpty() ? sqlite3_bind_null(m_stmt, position)
                                : sqlite3_bind_text(m_stmt, position, text.constData(), static_cast<int>(text.size()),
                                                    SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw TffError(m_step, EngineMessage(m_db, rc));
}

bool TffStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    // Returns true with a row ready and false when the statement has finished; every other result
    // throws.
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    QString message = EngineMessage(m_db, rc);
    // Busy and locked results mean the busy timeout ran out. Constraint results are tested on the
    // low byte because extended result codes are on, so an extended code such as a unique
    // violation still maps to "Key violation".
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        message = QStringLiteral("Lock not obtained in time (") + message + u')';
    else if ((rc & 0xff) == SQLITE_CONSTRAINT)
        message = QStringLiteral("Key violation (") + message + u')';
    // The statement is reset before throwing, so the same object can be stepped again later.
    sqlite3_reset(m_stmt);
    throw TffError(m_step, message);
}

void TffStatement::Reset()
{
    // Bindings are cleared as well, so a reused statement starts with every parameter NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 TffStatement::Int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QVariant TffStatement::Value(int column) const
{
    // Integers come back as qint64, never int. Text and any other storage class are read as UTF-8
    // using the column's byte count.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
    }
    }
}

// ---------------------------------------------------------------------------------------------

TffDatabase::TffDatabase(const QString& databaseName)
    : DatabaseName(databaseName)
{
}

TffDatabase::~TffDatabase()
{
    // Closing here releases the connection of a database object that goes out of scope while open.
    Close();
}

void TffDatabase::OpenConnection(const QString& path, int lockWaitMs, sqlite3** db)
{
    const QString step = QStringLiteral("Open database %1").arg(path);
    const QByteArray file = QFile::encodeName(path);
    sqlite3* handle = nullptr;
    // The file is created when it is missing.
    const int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A failed open can still return a handle, which must be closed after its error text is read.
    if (rc != SQLITE_OK) {
        const QString message = EngineMessage(handle, rc);
        sqlite3_close(handle);
        throw TffError(step, message);
    }
    // A statement that meets a lock retries for up to lockWaitMs before failing with SQLITE_BUSY,
    // which Step reports as a lock timeout.
    sqlite3_busy_timeout(handle, lockWaitMs);
    sqlite3_extended_result_codes(handle, 1);
    // Any failure from here on closes the new handle before rethrowing. *db is written only after
    // every step succeeded, so the caller never holds a half-set-up connection.
    try {
        // Reading the schema fails at once for a file that is not a database.
        ExecOn(handle, QStringLiteral("SELECT count(*) FROM sqlite_master"), step);
        QString mode;
        {
            TffStatement current(handle, QStringLiteral("PRAGMA journal_mode"), step);
            if (current.Step())
                mode = current.Value(0).toString();
        }
        // The switch is skipped when the file is already in WAL mode; that setting persists in the
        // file.
        if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            TffStatement wal(handle, QStringLiteral("PRAGMA journal_mode=WAL"), step);
            wal.Step();
        }
        // With the write-ahead log a commit need not wait for the disk; a crash keeps every
        // transaction but the last few.
        ExecOn(handle, QStringLiteral("PRAGMA synchronous=NORMAL"), step);
        // A music table of a few hundred thousand rows and its three indexes stay in memory.
        ExecOn(handle, QStringLiteral("PRAGMA cache_size=-32768"), step);
        // Checkpoints the log into the database about every 8192 pages instead of SQLite's usual
        // 1000.
        ExecOn(handle, QStringLiteral("PRAGMA wal_autocheckpoint=8192"), step);
        // The side table holds each user table's serialized dictionary and auto-increment seed,
        // keyed by name without regard to case. IF NOT EXISTS lets every open run this statement.
        ExecOn(handle,
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT PRIMARY KEY COLLATE NOCASE, "
                              "Dictionary TEXT NOT NULL, AutoIncSeed INTEGER NOT NULL DEFAULT 0)")
                   .arg(QuoteIdent(QLatin1String(kDictionaryTable))),
               step);
    } catch (...) {
        sqlite3_close(handle);
        throw;
    }
    *db = handle;
}

void TffDatabase::ExecOn(sqlite3* db, const QString& sql, const QString& step)
{
    // Result rows are stepped through and dropped, so this suits statements whose output is not
    // needed.
    TffStatement st(db, sql, step);
    while (st.Step()) {
    }
}

void TffDatabase::Exec(const QString& sql, const QString& step)
{
    RequireOpen(step);
    ExecOn(m_db, sql, step);
}

void TffDatabase::Open()
{
    // The alias must already be registered, for example through TffAliases::AddAlias; the database
    // file is kFileName inside the alias folder.
    if (!TffAliases::IsAlias(AliasName))
        throw TffError(QStringLiteral("Open database %1").arg(DatabaseName),
                       QStringLiteral("The alias \"%1\" does not exist.").arg(AliasName));
    OpenFile(nv::JoinPath(TffAliases::AliasPath(AliasName), QLatin1String(kFileName)));
}

void TffDatabase::OpenFile(const QString& path)
{
    // Any previous connection is closed first, and m_path changes only after the new one opens. A
    // failed open therefore leaves the object closed with the earlier path.
    Close();
    OpenConnection(path, LockWaitMs, &m_db);
    m_path = path;
}

qint64 TffDatabase::ExternalVersion()
{
    if (!m_db)
        return 0;
    if (!m_dataVersion)
        m_dataVersion = std::make_unique<TffStatement>(m_db, QStringLiteral("PRAGMA data_version"),
                                                       QStringLiteral("Read data version"));
    // Resetting before and after stepping leaves no statement mid-read, so no read transaction
    // stays open between calls. The value changes when another connection has committed.
    m_dataVersion->Reset();
    m_dataVersion->Step();
    const qint64 v = m_dataVersion->Int64(0);
    m_dataVersion->Reset();
    return v;
}

void TffDatabase::Close()
{
    // The cached statement is finalized before the connection closes, so no statement outlives it.
    m_dataVersion.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void TffDatabase::RequireOpen(const QString& step) const
{
    if (!m_db)
        throw TffError(step, QStringLiteral("The database %1 is not open.").arg(DatabaseName));
}

void TffDatabase::RequireTable(const QString& name, const QString& step)
{
    if (!TableExists(name))
        throw TffError(step, QStringLiteral("The table %1 does not exist.").arg(name));
}

QStringList TffDatabase::TableNames()
{
    const QString step = QStringLiteral("List tables");
    RequireOpen(step);
    TffStatement st(m_db,
                    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "AND name <> ?1 ORDER BY name COLLATE NOCASE"),
                    step);
    // The dictionary side table is left out, so only user tables are listed, sorted without regard
    // to case.
    st.Bind(1, QLatin1String(kDictionaryTable));
    QStringList names;
    while (st.Step())
        names.append(st.Value(0).toString());
    return names;
}

bool TffDatabase::TableExists(const QString& name)
{
    const QString step = QStringLiteral("Find table %1").arg(name);
    RequireOpen(step);
    // The dictionary table is hidden: asking for it by name reports it as absent.
    if (name.compare(QLatin1String(kDictionaryTable), Qt::CaseInsensitive) == 0)
        return false;
    TffStatement st(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                    step);
    st.Bind(1, name);
    // The name match ignores case, so "music" finds a table created as "Music".
    return st.Step();
}

QString TffDatabase::CreateTableSql(const QString& name, const TffDataDictionary& dictionary)
{
    QStringList columns;
    for (const TffFieldDescriptor& f : dictionary.Fields) {
        // Booleans and 32-bit integers are stored as INTEGER, and every other type, dates
        // included, as TEXT. A short-string field Title becomes "Title" TEXT.
        const bool integer = f.Type == TffFieldType::fftInt32 || f.Type == TffFieldType::fftBoolean;
        columns.append(QuoteIdent(f.Name) + (integer ? QStringLiteral(" INTEGER") : QStringLiteral(" TEXT")));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteIdent(name), columns.join(QStringLiteral(", ")));
}

QStringList TffDatabase::CreateIndexSql(const QString& name, const TffDataDictionary& dictionary)
{
    QStringList out;
    for (const TffIndexDescriptor& i : dictionary.Indexes) {
        QStringList keys;
        for (const QString& k : i.KeyFields) {
            // FieldByName must find every key, which Validate ensures, so callers validate first.
            // The field's own spelling is used, and each key gets the index's collation and
            // direction.
            keys.append(QuoteIdent(dictionary.FieldByName(k)->Name)
                        + (i.CaseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString())
                        + (i.Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        // An index Title on Music that allows no duplicates and is ascending and case-insensitive
        // gives CREATE UNIQUE INDEX "Music_Title" ON "Music" ("Title" COLLATE NOCASE ASC).
        out.append(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                       .arg(i.AllowDuplicates ? QString() : QStringLiteral("UNIQUE "),
                            QuoteIdent(IndexSqlName(name, i.Name)), QuoteIdent(name), keys.join(QStringLiteral(", "))));
    }
    return out;
}

void TffDatabase::StoreDictionary(sqlite3* db, const QString& name, const TffDataDictionary& dictionary, qint64 seed)
{
    const QString step = QStringLiteral("Store dictionary of %1").arg(name);
    // INSERT OR REPLACE overwrites the row of a table with the same name in any case, since
    // TableName is a NOCASE primary key.
    TffStatement st(db,
                    QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, Dictionary, AutoIncSeed) VALUES (?1, ?2, ?3)")
                        .arg(QuoteIdent(QLatin1String(kDictionaryTable))),
                    step);
    st.Bind(1, name);
    st.Bind(2, QString::fromUtf8(dictionary.Serialize()));
    st.Bind(3, seed);
    st.Step();
}

void TffDatabase::ForgetDictionary(const QString& name, const QString& step)
{
    // Uses m_db without an open check, so callers run RequireOpen first.
    TffStatement st(m_db, QStringLiteral("DELETE FROM %1 WHERE TableName = ?1").arg(QuoteIdent(QLatin1String(kDictionaryTable))),
                    step);
    st.Bind(1, name);
    st.Step();
}

void TffDatabase::RunInTransaction(const QString& step, const std::function<void()>& work)
{
    // Only the outermost call begins and commits. Inside an open transaction, the work joins it
    // and any failure propagates for the caller to roll back.
    const bool own = !InTransaction();
    if (own)
        Exec(QStringLiteral("BEGIN IMMEDIATE"), step);
    try {
        work();
        if (own)
            ExecOn(m_db, QStringLiteral("COMMIT"), step);
    } catch (...) {
        if (own)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TffDatabase::CreateTable(const QString& name, const TffDataDictionary& dictionary)
{
    const QString step = QStringLiteral("Create table %1").arg(name);
    RequireOpen(step);
    if (const QString problem = dictionary.Validate(); !problem.isEmpty())
        throw TffError(step, problem);
    // A quoted name shorter than three characters means the name was empty.
    if (name.compare(QLatin1String(kDictionaryTable), Qt::CaseInsensitive) == 0 || QuoteIdent(name).size() < 3)
        throw TffError(step, QStringLiteral("Invalid table name."));
    // The drop, the create, the indexes and the dictionary row run in one transaction, so a
    // failure leaves the earlier table as it was. On success, an existing table of that name is
    // replaced and its rows are gone.
    RunInTransaction(step, [&] {
        if (TableExists(name))
            ExecOn(m_db, QStringLiteral("DROP TABLE %1").arg(QuoteIdent(name)), step);
        ExecOn(m_db, CreateTableSql(name, dictionary), step);
        for (const QString& sql : CreateIndexSql(name, dictionary))
            ExecOn(m_db, sql, step);
        StoreDictionary(m_db, name, dictionary, 0);
    });
    NoteChange();
}

void TffDatabase::DeleteTable(const QString& name)
{
    const QString step = QStringLiteral("Delete table %1").arg(name);
    RequireOpen(step);
    RequireTable(name, step);
    // Dropping the table also drops its indexes; the dictionary row is deleted by a separate
    // statement afterwards.
    Exec(QStringLiteral("DROP TABLE %1").arg(QuoteIdent(name)), step);
    ForgetDictionary(name, step);
    NoteChange();
}

void TffDatabase::RenameTable(const QString& oldName, const QString& newName)
{
    const QString step = QStringLiteral("Rename table %1 to %2").arg(oldName, newName);
    RequireOpen(step);
    RequireTable(oldName, step);
    if (TableExists(newName))
        throw TffError(step, QStringLiteral("The table %1 already exists.").arg(newName));
    // The dictionary and seed are read before any change, so they can be stored under the new
    // name.
    const TffDataDictionary dictionary = GetDictionary(oldName);
    const qint64 seed = AutoIncSeed(oldName);
    RunInTransaction(step, [&] {
        // Indexes are dropped and created again because SQLite keeps index names on rename. They
        // must carry the new table's prefix for ActualDictionary to find them.
        for (const TffIndexDescriptor& i : dictionary.Indexes)
            ExecOn(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(QuoteIdent(IndexSqlName(oldName, i.Name))), step);
        ExecOn(m_db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteIdent(oldName), QuoteIdent(newName)), step);
        for (const QString& sql : CreateIndexSql(newName, dictionary))
            ExecOn(m_db, sql, step);
        ForgetDictionary(oldName, step);
        StoreDictionary(m_db, newName, dictionary, seed);
    });
    NoteChange();
}

TffDataDictionary TffDatabase::GetDictionary(const QString& name)
{
    const QString step = QStringLiteral("Read dictionary of %1").arg(name);
    RequireOpen(step);
    RequireTable(name, step);
    TffStatement st(m_db, QStringLiteral("SELECT Dictionary FROM %1 WHERE TableName = ?1").arg(QuoteIdent(QLatin1String(kDictionaryTable))),
                    step);
    st.Bind(1, name);
    if (!st.Step())
        throw TffError(step, QStringLiteral("The table %1 has no data dictionary.").arg(name));
    TffDataDictionary dictionary;
    QString error;
    // A row that does not parse or validate throws; one that does is then checked against the real
    // table.
    if (!dictionary.Deserialize(st.Value(0).toString().toUtf8(), &error))
        throw TffError(step, error);
    return ActualDictionary(name, dictionary, step);
}

namespace {

QString StorageType(TffFieldType type)
{
    return type == TffFieldType::fftInt32 || type == TffFieldType::fftBoolean ? QStringLiteral("INTEGER")
                                                                              : QStringLiteral("TEXT");
}

struct TRealIndex
{
    QString Name; // without the table's prefix
    bool Unique = false;
    QStringList Columns;
    bool NoCase = true;
    bool Descending = false;
};

} // namespace

TffDataDictionary TffDatabase::ActualDictionary(const QString& name, const TffDataDictionary& stored,
                                                const QString& step)
{
    // The tables are plain SQLite tables that any tool can change; the stored dictionary then
    // no longer says what the table holds. What the table really has wins, keeping from the
    // stored dictionary what SQLite does not record (sizes, descriptions, date types).
    std::vector<std::pair<QString, QString>> columns; // name, declared type
    {
        // Columns come back in table order, each paired with its declared type text.
        TffStatement st(m_db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"), step);
        st.Bind(1, name);
        while (st.Step())
            columns.emplace_back(st.Value(0).toString(), st.Value(1).toString());
    }
    const QString prefix = IndexSqlName(name, QString());
    std::vector<TRealIndex> indexes;
    {
        // origin 'c' keeps only indexes made by CREATE INDEX. Indexes that SQLite makes for
        // primary keys and UNIQUE constraints are left out.
        TffStatement list(
            m_db, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE origin = 'c'"),
            step);
        list.Bind(1, name);
        while (list.Step()) {
            const QString full = list.Value(0).toString();
            // Indexes the engine did not make are not part of the dictionary.
            if (!full.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            TRealIndex index;
            // The prefix is cut off, so Music_ByTitle yields ByTitle.
            index.Name = full.mid(prefix.size());
            index.Unique = list.Int64(1) != 0;
            // key = 1 leaves out the rowid column that index_xinfo also lists.
            TffStatement keys(
                m_db,
                QStringLiteral(
                    "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno"),
                step);
            keys.Bind(1, full);
            while (keys.Step()) {
                index.Columns.append(keys.Value(0).toString());
                // The dictionary holds one direction and one case rule per index. So one
                // descending column marks the whole index descending, and one column without
                // NOCASE makes it case-sensitive.
                index.Descending = index.Descending || keys.Int64(1) != 0;
                index.NoCase = index.NoCase && keys.Value(2).toString().compare(QStringLiteral("NOCASE"),
                                                                                Qt::CaseInsensitive) == 0;
            }
            indexes.push_back(index);
        }
    }

    // The column and index counts must match first. Then every column must match the stored field
    // at the same position, in name and storage type.
    bool same = columns.size() == stored.Fields.size() && indexes.size() == stored.Indexes.size();
    for (std::size_t i = 0; same && i < columns.size(); ++i) {
        same = columns[i].first.compare(stored.Fields[i].Name, Qt::CaseInsensitive) == 0 &&
               columns[i].second.compare(StorageType(stored.Fields[i].Type), Qt::CaseInsensitive) == 0;
    }
    for (const TffIndexDescriptor& want : stored.Indexes) {
        if (!same)
            break;
        const auto real = std::find_if(indexes.begin(), indexes.end(), [&](const TRealIndex& r) {
            return r.Name.compare(want.Name, Qt::CaseInsensitive) == 0;
        });
        // Each stored index must exist under its name with the same uniqueness, case rule,
        // direction and key columns in order. KeyHelpers and descriptions are not compared.
        same = real != indexes.end() && real->Unique == !want.AllowDuplicates &&
               real->NoCase == want.CaseInsensitive && real->Descending == !want.Ascending &&
               real->Columns.size() == want.KeyFields.size();
        for (qsizetype k = 0; same && k < want.KeyFields.size(); ++k)
            same = real->Columns[k].compare(want.KeyFields[k], Qt::CaseInsensitive) == 0;
    }
    // When everything matches, the stored dictionary is returned whole, descriptions and sizes
    // included.
    if (same)
        return stored;

    TffDataDictionary actual;
    actual.Files = stored.Files;
    actual.BLOBFileNumber = stored.BLOBFileNumber;
    actual.IsEncrypted = stored.IsEncrypted;
    for (const auto& [column, type] : columns) {
        const TffFieldDescriptor* known = stored.FieldByName(column);
        // A known column keeps its stored descriptor, with the table's spelling of the name, only
        // while its storage type still fits. An unknown or changed column is guessed from its
        // declared type, so BIGINT becomes fftInt32 and anything without INT becomes a 255-unit
        // short string.
        if (known && type.compare(StorageType(known->Type), Qt::CaseInsensitive) == 0) {
            actual.Fields.push_back(*known);
            actual.Fields.back().Name = column;
        } else if (type.contains(QStringLiteral("INT"), Qt::CaseInsensitive)) {
            actual.AddField(column, QString(), TffFieldType::fftInt32, 0);
        } else {
            actual.AddField(column, QString(), TffFieldType::fftShortString, 255);
        }
    }
    // SQLite lists the newest index first; the dictionary's order is kept where it can be.
    std::stable_sort(indexes.begin(), indexes.end(), [&stored](const TRealIndex& x, const TRealIndex& y) {
        // Indexes known to the stored dictionary sort by their old number. Unknown ones go last
        // and keep SQLite's order among themselves, since the sort is stable.
        const auto rank = [&stored](const TRealIndex& r) {
            const int n = stored.IndexNumber(r.Name);
            return n > 0 ? n : std::numeric_limits<int>::max();
        };
        return rank(x) < rank(y);
    });
    for (const TRealIndex& real : indexes) {
        TffIndexDescriptor index;
        // A known index keeps its description, file number and user-defined flag. The real key
        // columns, uniqueness, case rule and direction overwrite the rest, and the helpers reset
        // to one empty entry per key.
        if (const TffIndexDescriptor* known = stored.IndexByName(real.Name))
            index = *known;
        index.Name = real.Name;
        index.KeyFields = real.Columns;
        index.KeyHelpers.resize(real.Columns.size());
        index.AllowDuplicates = !real.Unique;
        index.CaseInsensitive = real.NoCase;
        index.Ascending = !real.Descending;
        actual.Indexes.push_back(index);
    }
    // The rebuilt dictionary can still fail, for example on a column name longer than 31
    // characters, and the table is then refused.
    if (const QString problem = actual.Validate(); !problem.isEmpty())
        throw TffError(
            step, QStringLiteral("The table %1 does not match its data dictionary: %2").arg(name, problem));
    return actual;
}

qint64 TffDatabase::AutoIncSeed(const QString& name)
{
    const QString step = QStringLiteral("Read auto-increment seed of %1").arg(name);
    RequireOpen(step);
    // There is no table check here: a name without a dictionary row is reported as a missing
    // table.
    TffStatement st(m_db, QStringLiteral("SELECT AutoIncSeed FROM %1 WHERE TableName = ?1").arg(QuoteIdent(QLatin1String(kDictionaryTable))),
                    step);
    st.Bind(1, name);
    if (!st.Step())
        throw TffError(step, QStringLiteral("The table %1 does not exist.").arg(name));
    return st.Int64(0);
}

void TffDatabase::SetAutoIncSeed(const QString& name, qint64 seed)
{
    const QString step = QStringLiteral("Set auto-increment seed of %1").arg(name);
    RequireOpen(step);
    RequireTable(name, step);
    TffStatement st(m_db, QStringLiteral("UPDATE %1 SET AutoIncSeed = ?2 WHERE TableName = ?1").arg(QuoteIdent(QLatin1String(kDictionaryTable))),
                    step);
    st.Bind(1, name);
    st.Bind(2, seed);
    // A table that exists but has no dictionary row is left unchanged, and no error is raised.
    st.Step();
}

void TffDatabase::StartTransaction()
{
    const QString step = QStringLiteral("Start transaction");
    // Transactions do not nest here; RunInTransaction is the form that joins an open one.
    if (InTransaction())
        throw TffError(step, QStringLiteral("A transaction is already open."));
    Exec(QStringLiteral("BEGIN IMMEDIATE"), step);
}

void TffDatabase::Commit()
{
    Exec(QStringLiteral("COMMIT"), QStringLiteral("Commit transaction"));
}

void TffDatabase::Rollback()
{
    Exec(QStringLiteral("ROLLBACK"), QStringLiteral("Roll back transaction"));
    NoteChange();
}

bool TffDatabase::InTransaction() const
{
    // SQLite leaves autocommit mode while a transaction is open. A closed database counts as
    // having no transaction.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

std::shared_ptr<TffTask> TffDatabase::RestructureTable(const QString& name, const TffDataDictionary& newDictionary,
                                                        const QStringList& fieldMap)
{
    const QString step = QStringLiteral("Restructure table %1").arg(name);
    RequireOpen(step);
    RequireTable(name, step);
    if (const QString problem = newDictionary.Validate(); !problem.isEmpty())
        throw TffError(step, problem);
    // The restructure is refused while this connection holds a transaction.
    if (InTransaction())
        throw TffError(step, QStringLiteral("A transaction is open."));
    // The task receives the file path and lock wait rather than this connection, along with the
    // table's reconciled dictionary and the new one.
    return TffTask::StartRestructure(m_path, LockWaitMs, name, GetDictionary(name), newDictionary, fieldMap);
}

std::shared_ptr<TffTask> TffDatabase::PackTable(const QString& name)
{
    const QString step = QStringLiteral("Pack table %1").arg(name);
    RequireOpen(step);
    RequireTable(name, step);
    if (InTransaction())
        throw TffError(step, QStringLiteral("A transaction is open."));
    const TffDataDictionary dictionary = GetDictionary(name);
    // A pack is a restructure to the same dictionary with an empty field map.
    return TffTask::StartRestructure(m_path, LockWaitMs, name, dictionary, dictionary, {});
}

// ---------------------------------------------------------------------------------------------

QVariant ToStorage(const QVariant& value, const TffFieldDescriptor& field)
{
    // Null and invalid values are stored as NULL for every type.
    if (value.isNull() || !value.isValid())
        return {};
    switch (field.Type) {
    case TffFieldType::fftShortString: {
        // Strings are cut to Units characters, so with Units 5 "Hello world" is stored as "Hello".
        // An empty result is stored as NULL.
        const QString s = value.toString().left(field.Units);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case TffFieldType::fftInt32:
        // The value is narrowed to 32 bits before it is widened, so 4294967297 is stored as 1.
        return QVariant::fromValue<qint64>(static_cast<qint32>(value.toLongLong()));
    case TffFieldType::fftBoolean:
        return QVariant::fromValue<qint64>(value.toBool() ? 1 : 0);
    case TffFieldType::fftStDate: {
        // Dates are stored as yyyy-MM-dd text, whose text order is their time order; a date-time
        // gives its date part.
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    }
    case TffFieldType::fftDateTime: {
        // A plain date becomes midnight, and date-times keep their milliseconds.
        const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) : QVariant();
    }
    }
    return {};
}

QVariant FromStorage(const QVariant& stored, const TffFieldDescriptor& field)
{
    if (stored.isNull() || !stored.isValid())
        return {};
    switch (field.Type) {
    case TffFieldType::fftShortString:
        return stored.toString();
    case TffFieldType::fftInt32:
        // Integers come back as qint32, and any non-zero stored value reads as true.
        return static_cast<qint32>(stored.toLongLong());
    case TffFieldType::fftBoolean:
        return stored.toLongLong() != 0;
    case TffFieldType::fftStDate: {
        // Only the first ten characters are read, so date-time text in a date field still gives
        // its date.
        const QDate d = QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TffFieldType::fftDateTime: {
        const QString s = stored.toString();
        // Three layouts are tried in turn: with milliseconds, then with seconds, then a bare date
        // at midnight. Text that matches none of them reads as null.
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return {};
}
