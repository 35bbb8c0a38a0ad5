#pragma once

#include "ffDictionary.h"

#include <QString>

#include <functional>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
class TffTask;

// The embedded database engine: one SQLite file per database folder, "Zentor.db", with every
// table's data dictionary kept beside it in the table "ffDictionary". Table and field names
// come from dictionaries only and are quoted in SQL text; values always go through bound
// parameters. A failing operation throws TffError naming the step and the engine's message.

class TffError : public std::runtime_error
{
public:
    TffError(const QString& step, const QString& message);
    QString Step() const { return m_step; }
    QString Message() const { return m_message; }
    QString Text() const { return m_step + QStringLiteral(": ") + m_message; }

private:
    QString m_step;
    QString m_message;
};

// "name" quoted for SQL text, with any quote inside doubled.
QString QuoteIdent(const QString& name);

// Alias name -> database folder, for this process.
namespace TffAliases {
bool IsAlias(const QString& alias);
void DeleteAlias(const QString& alias);
void AddAlias(const QString& alias, const QString& folder);
QString AliasPath(const QString& alias);
} // namespace TffAliases

// A prepared statement that is finalized when it goes.
class TffStatement
{
public:
    TffStatement(sqlite3* db, const QString& sql, const QString& step);
    ~TffStatement();
    TffStatement(const TffStatement&) = delete;
    TffStatement& operator=(const TffStatement&) = delete;

    void Bind(int position, const QVariant& value); // 1-based; a null or empty value binds NULL
    // true while there is a row; throws on an error.
    bool Step();
    void Reset();
    qint64 Int64(int column) const;
    QVariant Value(int column) const; // NULL gives a null QVariant
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_step;
};

class TffDatabase
{
public:
    static constexpr const char* kFileName = "Zentor.db";
    static constexpr const char* kDictionaryTable = "ffDictionary";

    explicit TffDatabase(const QString& databaseName = QStringLiteral("Master"));
    ~TffDatabase();
    TffDatabase(const TffDatabase&) = delete;
    TffDatabase& operator=(const TffDatabase&) = delete;

    QString DatabaseName;
    QString AliasName;
    int LockWaitMs = 10000;

    // Opens the database of AliasName.
    void Open();
    // Opens (creating when missing) the database file.
    void OpenFile(const QString& path);
    void Close();
    bool Connected() const { return m_db != nullptr; }
    QString FileName() const { return m_path; }

    QStringList TableNames();
    bool TableExists(const QString& name);
    // Creates the table from the dictionary, replacing a table of that name.
    void CreateTable(const QString& name, const TffDataDictionary& dictionary);
    void DeleteTable(const QString& name);
    void RenameTable(const QString& oldName, const QString& newName);
    TffDataDictionary GetDictionary(const QString& name);
    qint64 AutoIncSeed(const QString& name);
    void SetAutoIncSeed(const QString& name, qint64 seed);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Long work on a thread of its own; the caller polls the task. Handles on the table are
    // closed by the caller first.
    std::shared_ptr<TffTask> RestructureTable(const QString& name, const TffDataDictionary& newDictionary,
                                              const QStringList& fieldMap);
    std::shared_ptr<TffTask> PackTable(const QString& name);

    sqlite3* Handle() const { return m_db; }
    void Exec(const QString& sql, const QString& step);
    // Changes seen by open handles: bumped by every change of the table made through this
    // database, and by changes that may touch any table (structure, roll-back).
    quint64 ChangeCount(const QString& table) const { return m_epoch + m_tableChanges.value(table.toLower()); }
    void NoteChange() { ++m_epoch; }
    void NoteChange(const QString& table) { ++m_tableChanges[table.toLower()]; }
    // The same with the table's name already in lower case.
    quint64 ChangeCountOf(const QString& lowerName) const { return m_epoch + m_tableChanges.value(lowerName); }
    void NoteChangeOf(const QString& lowerName) { ++m_tableChanges[lowerName]; }
    // Changes committed by other connections (other programs, tasks) since this one opened.
    qint64 ExternalVersion();

    // The SQL that builds a table and its indexes (used by the restructure task too).
    static QString CreateTableSql(const QString& name, const TffDataDictionary& dictionary);
    static QStringList CreateIndexSql(const QString& name, const TffDataDictionary& dictionary);
    static void OpenConnection(const QString& path, int lockWaitMs, sqlite3** db);
    static void ExecOn(sqlite3* db, const QString& sql, const QString& step);
    static void StoreDictionary(sqlite3* db, const QString& name, const TffDataDictionary& dictionary, qint64 seed);
    void ForgetDictionary(const QString& name, const QString& step);
    // Runs work inside a transaction: the caller's when one is open, else one of its own that
    // is committed, or rolled back when work throws.
    void RunInTransaction(const QString& step, const std::function<void()>& work);

private:
    // The dictionary of the table as SQLite holds it, which is the stored one unless the table
    // was changed behind the engine's back.
    TffDataDictionary ActualDictionary(const QString& name, const TffDataDictionary& stored,
                                       const QString& step);
    void RequireOpen(const QString& step) const;
    void RequireTable(const QString& name, const QString& step);

    sqlite3* m_db = nullptr;
    QString m_path;
    quint64 m_epoch = 0;
    QHash<QString, quint64> m_tableChanges;
    std::unique_ptr<TffStatement> m_dataVersion;
};

// Field values as the engine stores them: dates as "yyyy-MM-dd", date-times as
// "yyyy-MM-dd hh:mm:ss.zzz" in local time, booleans as 0 or 1, empty texts as NULL.
QVariant ToStorage(const QVariant& value, const TffFieldDescriptor& field);
QVariant FromStorage(const QVariant& stored, const TffFieldDescriptor& field);
