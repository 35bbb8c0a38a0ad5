/*
 * Restructures a table on a worker thread that opens its own connection and does all the work in
 * one immediate transaction. It builds a copy table from the new dictionary, moves rows over in
 * rowid chunks while converting each mapped column, then drops the old table, renames the copy,
 * rebuilds the indexes and stores the new dictionary. Progress, the error text and the finished
 * flag sit in m_status under m_lock, so Status can be polled from another thread. Wait or the
 * destructor joins the worker.
 */
#include "ffTask.h"

#include "ffEngine.h"

#include <QHash>

#include <limits>

#include <sqlite3.h>

namespace {

// The SQL expression that turns the old column into a value of the new field's type.
QString ConvertExpr(const QString& column, TffFieldType from, const TffFieldDescriptor& to)
{
    const QString x = QuoteIdent(column);
    switch (to.Type) {
    case TffFieldType::fftShortString:
        return QStringLiteral("NULLIF(substr(CAST(%1 AS TEXT), 1, %2), '')").arg(x).arg(to.Units);
    case TffFieldType::fftInt32:
        return from == TffFieldType::fftStDate || from == TffFieldType::fftDateTime
                   ? QStringLiteral("NULL")
                   : QStringLiteral("CAST(%1 AS INTEGER)").arg(x);
    case TffFieldType::fftBoolean:
        return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN CAST(%1 AS INTEGER) <> 0 THEN 1 ELSE 0 END").arg(x);
    case TffFieldType::fftStDate:
        return from == TffFieldType::fftStDate || from == TffFieldType::fftDateTime ? QStringLiteral("substr(%1, 1, 10)").arg(x)
                                                                                    : QStringLiteral("NULL");
    case TffFieldType::fftDateTime:
        if (from == TffFieldType::fftDateTime)
            return x;
        return from == TffFieldType::fftStDate ? QStringLiteral("%1 || ' 00:00:00.000'").arg(x) : QStringLiteral("NULL");
    }
    return QStringLiteral("NULL");
}

} // namespace

TffTask::~TffTask()
{
    // The lambda holds a raw pointer to this task, so the task must not go away while the thread
    // runs.
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<TffTask> TffTask::StartRestructure(const QString& path, int lockWaitMs, const QString& table,
                                                   const TffDataDictionary& oldDictionary,
                                                   const TffDataDictionary& newDictionary, const QStringList& fieldMap)
{
    std::shared_ptr<TffTask> task(new TffTask);
    task->m_thread = std::thread([t = task.get(), path, lockWaitMs, table, oldDictionary, newDictionary, fieldMap] {
        t->Run(path, lockWaitMs, table, oldDictionary, newDictionary, fieldMap);
    });
    return task;
}

TffTaskStatus TffTask::Status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

TffTaskStatus TffTask::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return Status();
}

void TffTask::SetProgress(qint64 read, qint64 total)
{
    std::lock_guard lock(m_lock);
    m_status.RecsRead = read;
    m_status.RecsTotal = total;
    // A zero total counts as done, which also avoids dividing by zero.
    m_status.PercentDone = total > 0 ? static_cast<int>(read * 100 / total) : 100;
}

void TffTask::Run(const QString& path, int lockWaitMs, const QString& table, const TffDataDictionary& oldDictionary,
                  const TffDataDictionary& newDictionary, const QStringList& fieldMap)
{
    sqlite3* db = nullptr;
    QString error;
    try {
        TffDatabase::OpenConnection(path, lockWaitMs, &db);
        const QString step = QStringLiteral("Restructure table %1").arg(table);
        const QString temp = table + QStringLiteral("_ffRestructure");

        // New field -> old field.
        QHash<QString, QString> map;
        if (fieldMap.isEmpty()) {
            // Without a map, each new field takes the old field of the same name, if the old table
            // has one.
            for (const TffFieldDescriptor& f : newDictionary.Fields) {
                if (oldDictionary.FieldIndex(f.Name) >= 0)
                    map.insert(f.Name.toLower(), f.Name);
            }
        } else {
            for (const QString& entry : fieldMap) {
                const qsizetype eq = entry.indexOf(u'=');
                // A position of 0 or less means there is no '=' or the new name is empty, as in
                // "=Old".
                if (eq <= 0)
                    throw TffError(step, QStringLiteral("Invalid field map entry \"%1\".").arg(entry));
                map.insert(entry.left(eq).trimmed().toLower(), entry.mid(eq + 1).trimmed());
            }
        }
        // Copying rowid keeps each row's id unchanged in the rebuilt table.
        QStringList columns = {QStringLiteral("rowid")};
        QStringList exprs = {QStringLiteral("rowid")};
        for (const TffFieldDescriptor& f : newDictionary.Fields) {
            columns.append(QuoteIdent(f.Name));
            const QString old = map.value(f.Name.toLower());
            // New fields with no mapped old field are filled with NULL.
            const TffFieldDescriptor* from = old.isEmpty() ? nullptr : oldDictionary.FieldByName(old);
            if (!old.isEmpty() && !from)
                throw TffError(step, QStringLiteral("The field map names the unknown field \"%1\".").arg(old));
            exprs.append(from ? ConvertExpr(from->Name, from->Type, f) : QStringLiteral("NULL"));
        }

        // IMMEDIATE takes the write lock before the count, so the row total stays valid for the
        // whole copy.
        TffDatabase::ExecOn(db, QStringLiteral("BEGIN IMMEDIATE"), step);
        try {
            qint64 total = 0;
            {
                TffStatement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(QuoteIdent(table)), step);
                count.Step();
                total = count.Int64(0);
            }
            SetProgress(0, total);
            TffDatabase::ExecOn(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(temp)), step);
            TffDatabase::ExecOn(db, TffDatabase::CreateTableSql(temp, newDictionary), step);

            // Returns the 1000th rowid after last, which is the inclusive end of the next chunk.
            TffStatement boundary(db,
                                  QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ?1 ORDER BY rowid LIMIT 1 OFFSET 999")
                                      .arg(QuoteIdent(table)),
                                  step);
            TffStatement copy(db,
                              QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE rowid > ?1 AND rowid <= ?2")
                                  .arg(QuoteIdent(temp), columns.join(QStringLiteral(", ")),
                                       exprs.join(QStringLiteral(", ")), QuoteIdent(table)),
                              step);
            // Worked case with rowids 1..2500: the chunks are (min,1000], (1000,2000] and
            // (2000,max]. The last chunk is taken when no boundary row exists.
            qint64 last = std::numeric_limits<qint64>::min();
            qint64 copied = 0;
            for (;;) {
                boundary.Reset();
                boundary.Bind(1, last);
                const bool more = boundary.Step();
                const qint64 upTo = more ? boundary.Int64(0) : std::numeric_limits<qint64>::max();
                copy.Reset();
                copy.Bind(1, last);
                copy.Bind(2, upTo);
                copy.Step();
                copied += sqlite3_changes(db);
                // The clamp keeps PercentDone at 100 or below.
                SetProgress(std::min(copied, total), total);
                if (!more)
                    break;
                last = upTo;
            }

            // The seed is read before the old table is dropped, so StoreDictionary can write it
            // back.
            qint64 seed = 0;
            {
                TffStatement s(db, QStringLiteral("SELECT AutoIncSeed FROM %1 WHERE TableName = ?1")
                                       .arg(QuoteIdent(QLatin1String(TffDatabase::kDictionaryTable))),
                               step);
                s.Bind(1, table);
                if (s.Step())
                    seed = s.Int64(0);
            }
            // The drop, rename, index rebuild and dictionary store all run inside the same
            // transaction. A failure at any point rolls them all back and leaves the old table
            // untouched.
            TffDatabase::ExecOn(db, QStringLiteral("DROP TABLE %1").arg(QuoteIdent(table)), step);
            TffDatabase::ExecOn(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteIdent(temp), QuoteIdent(table)),
                                step);
            for (const QString& sql : TffDatabase::CreateIndexSql(table, newDictionary))
                TffDatabase::ExecOn(db, sql, step);
            TffDatabase::StoreDictionary(db, table, newDictionary, seed);
            TffDatabase::ExecOn(db, QStringLiteral("COMMIT"), step);
        } catch (...) {
            // The result of the rollback is ignored. The original error is rethrown and becomes
            // the status text.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const TffError& e) {
        error = e.Text();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The connection is closed on every path, whether or not an error occurred.
    if (db)
        sqlite3_close_v2(db);
    std::lock_guard lock(m_lock);
    m_status.Error = error;
    // On failure PercentDone keeps its last value. Finished is set last, under the lock, together
    // with Error.
    if (error.isEmpty())
        m_status.PercentDone = 100;
    m_status.Finished = true;
}
