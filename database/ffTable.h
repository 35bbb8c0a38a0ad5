#pragma once

#include "ffDictionary.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TffDatabase;
class TffStatement;
class TffTable;

enum class TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert
};

// One field of the current row of a table handle.
class TffField
{
public:
    TffField(TffTable* table, int index)
        : m_table(table)
        , m_index(index)
    {
    }

    QString FieldName() const;
    const TffFieldDescriptor& Descriptor() const;
    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& value) { SetValue(value); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    QDate AsDate() const;
    void SetAsDate(const QDate& value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }

private:
    TffTable* m_table;
    int m_index;
};

// A handle on one table: a cursor in the order of an index (or of a list of fields), with
// find by key, navigation, editing and hooks. A detail handle shows only the rows whose key
// field equals the current value of a field of its master handle. Every change goes to the
// database at Post or Delete; the handle notices changes made through other handles or by
// other programs before it next moves. Main thread only (one connection per thread).
class TffTable
{
public:
    explicit TffTable(TffDatabase& database, const QString& tableName = {}, const QString& indexName = {});
    ~TffTable();
    TffTable(const TffTable&) = delete;
    TffTable& operator=(const TffTable&) = delete;

    QString TableName;
    int TimeoutMs = 10000; // how long an operation waits for a lock

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }
    const TffDataDictionary& Dictionary() const { return m_dictionary; }
    TffDatabase& Database() const { return m_db; }

    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString& indexName);
    // Orders the rows by these fields instead of the index; an empty list goes back to the index.
    void SetOrderByFields(const QStringList& fields);
    void SetMasterSource(TffTable* master, const QString& masterField, const QString& detailField);

    // Finds the first row whose index key equals the values (as many as given, in key order),
    // without regard to case when the index is case-insensitive.
    bool FindKey(const QVariantList& values);
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof();
    bool Bof();
    bool IsEmpty() { return RecordCount() == 0; }
    // Where the current row stands in the handle's order (0 for the first); -1 when none.
    int RecNo();
    int RecordCount();
    void Refresh();

    // Deletes up to count rows (in storage order) at once, without hooks; returns how many went.
    int DeleteRows(int count);

    void Insert();
    void Append() { Insert(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    int FieldCount() const { return m_dictionary.FieldCount(); }
    TffField Fields(int index) { return TffField(this, index); }
    // Throws when the table has no such field.
    TffField FieldByName(const QString& name);

    std::function<void(TffTable&)> BeforePost;
    std::function<void(TffTable&)> OnNewRecord;
    std::function<void(TffTable&)> BeforeDelete;

private:
    friend class TffField;
    struct TRow
    {
        qint64 RowId = 0;
        QVariantList Values;
    };

    QVariant FieldValue(int index);
    void SetFieldValue(int index, const QVariant& value);
    void RequireActive(const QString& step) const;
    void RequireBrowse(const QString& step) const;
    TffStatement& Statement(const QString& sql, const QString& step);
    QString SelectList() const;
    QString OrderClause() const;
    // The detail condition ("" when not a detail) and whether it can match at all.
    QString FilterClause(QVariant* value, bool* possible);
    void SyncWithMaster();
    // Changes by other programs are looked for when a walk starts (First, Last, Refresh, counts)
    // and not at every step of it.
    bool ListStale(bool checkOtherPrograms);
    void EnsureList(bool checkOtherPrograms = true);
    int PositionOfCurrent();
    void LoadFrom(TffStatement& st, TRow* row) const;
    void MoveTo(int position);
    void SetNoCurrent(bool eof);
    void NotifyDetails();
    void AfterChange();

    TffDatabase& m_db;
    TffDataDictionary m_dictionary;
    QString m_indexName;
    QStringList m_orderFields;
    TDataSetState m_state = TDataSetState::dsInactive;

    TffTable* m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    std::vector<TffTable*> m_details;
    bool m_masterMoved = false;

    std::vector<TRow> m_list;
    bool m_listValid = false;
    quint64 m_listChange = 0;
    qint64 m_listVersion = 0;
    std::unordered_map<qint64, int> m_positions;

    bool m_hasCurrent = false;
    TRow m_current;
    int m_pos = -1; // position of m_current in m_list, -1 when not known yet
    bool m_eof = true;
    bool m_bof = true;
    QVariantList m_buffer; // the row being edited or inserted

    std::unordered_map<QString, std::unique_ptr<TffStatement>> m_statements;
    QHash<QString, QString> m_findSql; // WHERE clause -> whole statement
    QString m_insertSql;
    QString m_updateSql;
    QString m_tableKey;
    QString m_stepFind;
    QString m_stepSet;
    QString m_stepInsert;
    QString m_stepEdit;
    QString m_stepPost;
};
