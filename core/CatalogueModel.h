#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class TffDatabase;
class TffTable;

// Messages belong to their category by name: a renamed category takes its messages along.
// Names that differ only in case still match, so nothing moves then.
void RenameMessagesOfCategory(TffDatabase& database, const QString& oldName, const QString& newName);

// A grid's view of one editor handle of the database service (the categories, or the messages
// of the current category). Every edit, insert and delete goes to the table at once; the rows
// are read again after each change, so the grid shows what the table holds. The handle is
// asked for each time, never kept, since the service may close and reopen it.
class TCatalogueModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using THandleSource = std::function<TffTable*()>;

    TCatalogueModel(THandleSource source, QStringList fields, QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Reads the rows again from the handle.
    void Reload();
    // Puts the handle on that row; false when there is none (or no open handle).
    bool MoveTo(int row);
    // The value of a field of a row as the grid holds it.
    QVariant Value(int row, const QString& field) const;
    // Writes one field of a row and posts it.
    bool SetValue(int row, const QString& field, const QVariant& value);
    // A new row with these field values (the handle's new-row rules fill the rest); returns
    // its row in the grid, or -1.
    int InsertRow(const QVariantMap& values);
    bool DeleteRow(int row);
    // Called, inside the same transaction, after a row's RenameField was changed; a failure
    // (an exception) undoes the change as well.
    QString RenameField;
    std::function<void(const QVariant& oldValue, const QVariant& newValue)> FollowRename;

    // Why the last change failed.
    QString LastError() const { return m_lastError; }

private:
    TffTable* Handle() const;

    THandleSource m_source;
    QStringList m_fields;
    QStringList m_headers;
    std::vector<QVariantList> m_rows;
    QString m_lastError;
};
