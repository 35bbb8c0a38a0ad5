#pragma once

#include "AsRunFile.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <functional>
#include <vector>

class TGeneralDataSet;

// The grid's rows over one data set: filtered, sorted and, when a group column is chosen,
// grouped under one row per value with its " Count: #,### " summary. Rows refer to records by
// their index in the set, so a search over the set finds its row here.
class TAsRunViewModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TAsRunViewModel(TGeneralDataSet& set, QObject* parent = nullptr);

    // Builds the rows again from the set (after a load).
    void Refresh();
    // Builds the rows again after records were added at the end of the set, as a change of
    // layout: views keep their selection, current row and open groups.
    void RecordsAppended();

    // -1: not grouped. The event time cannot be grouped by.
    bool SetGroupColumn(int column);
    int GroupColumn() const { return m_groupColumn; }
    // -1: load order.
    void SetSortColumn(int column, Qt::SortOrder order);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // A record shows when the filter accepts it (no filter: all).
    void SetFilter(std::function<bool(const TGeneralDataSet&, int record)> filter);

    // Records shown, for the footer.
    int ShownRecordCount() const { return static_cast<int>(m_shown.size()); }
    // The record a data row shows, -1 for a group row.
    int RecordOf(const QModelIndex& index) const;
    // The row that shows a record; invalid when it is filtered out.
    QModelIndex IndexOfRecord(int record) const;
    bool IsGroupRow(const QModelIndex& index) const;
    // The value the group row at that row stands for.
    QString GroupValue(int groupRow) const;
    // "Hour : 07  Count: 2 " for the group row at that row.
    QString GroupCaption(int groupRow) const;
    // The column in which a group row shows its text; -1: every column.
    void SetGroupTextColumn(int column) { m_groupTextColumn = column; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // A group's records are m_groupRecords[Begin, Begin + Count); its value is that of the first.
    struct TGroup
    {
        int Begin;
        int Count;
    };
    void Rebuild();

    TGeneralDataSet& m_set;
    QStringList m_captions;
    int m_groupColumn = -1;
    int m_groupTextColumn = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::function<bool(const TGeneralDataSet&, int)> m_filter;
    std::vector<int> m_shown;        // records in display order
    std::vector<TGroup> m_groups;    // when grouped
    std::vector<int> m_groupRecords; // records by group
    std::vector<int> m_rowOfRecord;  // record -> row within its group (or the flat list)
    std::vector<int> m_groupOfRecord;
};
