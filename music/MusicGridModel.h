#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TffDatabase;
class TffStatement;
class TffTable;

// One column of the music grid: the field it shows, its title and its width in characters.
struct TMusicColumn
{
    QString FieldName;
    QString Title;
    int Width = 10;
    bool operator==(const TMusicColumn&) const = default;
};

// The rows of the music table for the maintenance grid. Only the order of the rows (their row
// ids) is read when the model loads; the values of a row are read when a view asks for them,
// a page at a time, so a table of hundreds of thousands of songs opens at once. Changes go
// through the edit handle so its row rules apply. Main thread only.
class TMusicGridModel final : public QAbstractTableModel
{
public:
    explicit TMusicGridModel(TffDatabase& database, QObject* parent = nullptr);
    ~TMusicGridModel() override;

    // The handle that changes go through (the database service's edit handle on the table).
    void SetEditTable(TffTable* table)
    {
        m_edit = [table] {
            return table;
        };
    }
    // The handle looked up at each change: a table check frees and reopens the service's
    // handles while the grid stays open.
    void SetEditTable(std::function<TffTable*()> table) { m_edit = std::move(table); }

    // Every field of the table with its title and width, in table order.
    QList<TMusicColumn> AllFields() const;
    QList<TMusicColumn> Columns() const { return m_columns; }
    void SetColumns(const QList<TMusicColumn>& columns);
    // The column chooser's OK: walking the fields in table order, a shown field left unchecked
    // goes and a checked one not shown is added last; the others keep place, width and title.
    void ApplyChosenFields(const QStringList& checked);
    // The grid layout as kept in the settings: one entry per column, "field\twidth\ttitle".
    QStringList LayoutEntries() const;
    void SetLayoutEntries(const QStringList& entries);

    // Only a field that begins an index can order the rows; any other leaves the order alone.
    bool SetSortField(const QString& fieldName);
    QString SortField() const { return m_sortField; }

    // Reads the row order afresh (after an import, casing or emptying, or a change elsewhere).
    void Reload();
    // The grid lets go of the table while an import replaces its rows; Reload takes it again.
    void Detach();
    bool Detached() const { return m_detached; }
    // Reloads when the table was changed through another handle or by another program.
    void RefreshIfChanged();

    QString CartAt(int row) const;
    int RowOfCart(const QString& cart) const;
    QVariant Value(int row, const QString& fieldName) const;
    // The first row whose sort field is not before the text (the index search's position).
    int RowAtOrAfter(const QString& text) const;
    // The first row from fromRow on whose field contains the text, without regard to case; -1.
    int Locate(const QString& fieldName, const QString& text, int fromRow) const;

    // Writes the values (by field name) to the row, or to a new row when row is -1.
    bool PostRow(int row, const QVariantHash& values, QString* error);
    bool DeleteRow(int row, QString* error);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // True while an import, casing, emptying or table check has the table: the grid's own
    // edits wait, as they would share the job's handle and transaction.
    std::function<bool()> Busy;

    // Told why an edit made in the grid itself was refused (a cart number already in use).
    std::function<void(const QString& reason)> EditRefused;

    // How many pages of rows were read from the database (for tests and the benchmark).
    int PagesRead() const { return m_pagesRead; }

private:
    static constexpr int kPageSize = 128;
    static constexpr int kPagesKept = 64;

    QString OrderClause() const;
    const QVariantList* RowValues(int row) const;
    int FieldIndex(const QString& name) const;
    bool PositionEdit(int row, QString* error);
    void Forget();

    TffDatabase& m_db;
    TffTable* Edit() const { return m_edit ? m_edit() : nullptr; }

    std::function<TffTable*()> m_edit;
    QString m_table = QStringLiteral("MUSIC");
    QStringList m_fields;
    QList<TMusicColumn> m_columns;
    QString m_sortField = QStringLiteral("CartNo");
    bool m_detached = true;
    std::vector<qint64> m_rowIds;
    mutable QHash<int, std::vector<QVariantList>> m_pages;
    mutable int m_pagesRead = 0;
    quint64 m_seenChange = 0;
    qint64 m_seenVersion = 0;
};
