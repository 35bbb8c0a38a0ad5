/*
 * Presents the records of one data set as a Qt item model, either as a flat list or as a two-level
 * tree with one group row per distinct value of the group column. Each setter stores its option
 * and calls Rebuild inside a model reset. Rebuild filters records into m_shown, sorts them with
 * TColumnKeys, then either splits them into groups or maps each record to its flat row. Index ids
 * give the level: group rows carry kGroupId, data rows their group plus one, or kFlat.
 * RecordsAppended keeps views' persistent indexes by noting what each points at and finding it
 * again after the rebuild.
 */
#include "AsRunViewModel.h"

#include "ColumnKeys.h"
#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

// Internal ids: 0 is a group row (or the root); data rows carry their group + 1 in the id, or
// kFlat when not grouped.
constexpr quintptr kGroupId = 0;
// Data row ids run from 1 up to the number of groups, so this all-bits value stays apart from
// them.
constexpr quintptr kFlat = ~quintptr(0);

} // namespace

TAsRunViewModel::TAsRunViewModel(TGeneralDataSet& set, QObject* parent)
    : QAbstractItemModel(parent)
    , m_set(set)
    , m_captions(AsRunColumnCaptions())
{}

void TAsRunViewModel::Refresh()
{
    beginResetModel();
    Rebuild();
    endResetModel();
}

void TAsRunViewModel::RecordsAppended()
{
    // The two layout signals bracket the whole remap, so views wait until every persistent index
    // has been moved.
    emit layoutAboutToBeChanged();
    // What each persistent index stands for: a record and column, or a group by its value.
    const QModelIndexList before = persistentIndexList();
    struct TTarget
    {
        int Record;
        int Column;
        QString Group;
    };
    std::vector<TTarget> targets;
    targets.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before) {
        // Group rows are remembered by their case-folded value, as groups compare without case,
        // because a group's row may shift when a new value sorts before it.
        if (IsGroupRow(index))
            targets.push_back({-1, index.column(), GroupValue(index.row()).toCaseFolded()});
        else
            targets.push_back({RecordOf(index), index.column(), QString()});
    }
    // Rebuild keeps the current filter, sort and group settings; only the record list has grown.
    Rebuild();
    // Maps each folded value to its new group row, e.g. group "Jazz" at row 2 moves to row 3 when
    // a new value "Blues" sorts ahead of it.
    QHash<QString, int> groupRows;
    for (size_t g = 0; g < m_groups.size(); ++g)
        groupRows.insert(GroupValue(static_cast<int>(g)).toCaseFolded(), static_cast<int>(g));
    QModelIndexList after;
    after.reserve(before.size());
    for (const TTarget& t : targets) {
        if (t.Record >= 0) {
            const QModelIndex at = IndexOfRecord(t.Record);
            // A record that is now filtered out gets an invalid index, which drops that persistent
            // index.
            after.append(at.isValid() ? at.siblingAtColumn(t.Column) : QModelIndex());
        } else {
            const auto it = groupRows.constFind(t.Group);
            // A group whose value no longer appears maps to an invalid index.
            after.append(it == groupRows.constEnd() ? QModelIndex() : createIndex(*it, t.Column, kGroupId));
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

bool TAsRunViewModel::SetGroupColumn(int column)
{
    // Grouping by event time is refused and leaves the model as it was; any negative column turns
    // grouping off, e.g. -5 becomes -1.
    if (column == static_cast<int>(TAsRunColumn::EventTime) || column >= kAsRunColumnCount)
        return false;
    beginResetModel();
    m_groupColumn = column < 0 ? -1 : column;
    Rebuild();
    endResetModel();
    return true;
}

void TAsRunViewModel::SetSortColumn(int column, Qt::SortOrder order)
{
    beginResetModel();
    // Out-of-range columns fall back to -1, the load order.
    m_sortColumn = column >= 0 && column < kAsRunColumnCount ? column : -1;
    m_sortOrder = order;
    Rebuild();
    endResetModel();
}

void TAsRunViewModel::sort(int column, Qt::SortOrder order)
{
    // Qt's sortable views call this; it goes through the same reset as SetSortColumn.
    SetSortColumn(column, order);
}

void TAsRunViewModel::SetFilter(std::function<bool(const TGeneralDataSet&, int)> filter)
{
    beginResetModel();
    m_filter = std::move(filter);
    Rebuild();
    endResetModel();
}

void TAsRunViewModel::Rebuild()
{
    const int count = m_set.RecordCount();
    m_shown.clear();
    // m_shown starts in load order, and both sort paths keep equal values in their order, so ties
    // stay in load order.
    m_shown.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        if (!m_filter || m_filter(m_set, r))
            m_shown.push_back(r);
    }
    if (m_sortColumn >= 0)
        TColumnKeys(m_set, m_sortColumn, m_shown).Sort(m_shown, m_sortOrder == Qt::DescendingOrder);
    m_groups.clear();
    m_groupRecords.clear();
    // Both lookups span the whole set with -1 for hidden records, so IndexOfRecord can tell a
    // filtered-out record in constant time.
    m_rowOfRecord.assign(static_cast<size_t>(count), -1);
    m_groupOfRecord.assign(static_cast<size_t>(count), -1);
    if (m_groupColumn >= 0) {
        // Groups in ascending order of their value; records keep the sorted order within.
        const TColumnKeys keys(m_set, m_groupColumn, m_shown);
        m_groupRecords = m_shown;
        std::vector<bool> starts;
        // Sorting the already sorted list stably by the group column keeps the display order
        // inside each group; starts marks where a new value begins.
        keys.Sort(m_groupRecords, false, &starts);
        for (size_t i = 0; i < m_groupRecords.size(); ++i) {
            const int r = m_groupRecords[i];
            if (starts[i])
                m_groups.push_back({static_cast<int>(i), 0});
            m_groupOfRecord[static_cast<size_t>(r)] = static_cast<int>(m_groups.size()) - 1;
            // starts[0] is true for a non-empty list, so a group exists before back() is read; the
            // row is the group's running count, e.g. its third record gets row 2 and Count becomes
            // 3.
            m_rowOfRecord[static_cast<size_t>(r)] = m_groups.back().Count++;
        }
    } else {
        for (size_t i = 0; i < m_shown.size(); ++i)
            m_rowOfRecord[static_cast<size_t>(m_shown[i])] = static_cast<int>(i);
    }
}

int TAsRunViewModel::RecordOf(const QModelIndex& index) const
{
    // Group rows and the invalid index have no record, so both give -1.
    if (!index.isValid() || index.internalId() == kGroupId)
        return -1;
    if (index.internalId() == kFlat)
        return m_shown[static_cast<size_t>(index.row())];
    // A grouped data row: id minus one names the group and the row offsets from its Begin, e.g. id
    // 3, row 4 and Begin 10 read m_groupRecords[14].
    return m_groupRecords[static_cast<size_t>(m_groups[index.internalId() - 1].Begin + index.row())];
}

QModelIndex TAsRunViewModel::IndexOfRecord(int record) const
{
    if (record < 0 || static_cast<size_t>(record) >= m_rowOfRecord.size() ||
        m_rowOfRecord[static_cast<size_t>(record)] < 0)
        return QModelIndex();
    const int row = m_rowOfRecord[static_cast<size_t>(record)];
    if (m_groupColumn < 0)
        return createIndex(row, 0, kFlat);
    // Always column 0; callers move to another column with siblingAtColumn.
    return createIndex(row, 0, static_cast<quintptr>(m_groupOfRecord[static_cast<size_t>(record)]) + 1);
}

bool TAsRunViewModel::IsGroupRow(const QModelIndex& index) const
{
    return index.isValid() && m_groupColumn >= 0 && index.internalId() == kGroupId;
}

QString TAsRunViewModel::GroupValue(int groupRow) const
{
    if (m_groupColumn < 0 || groupRow < 0 || static_cast<size_t>(groupRow) >= m_groups.size())
        return QString();
    // The value comes from the group's first record; other records of the group compare equal
    // without case, so they may differ from it in letter case.
    const int first = m_groupRecords[static_cast<size_t>(m_groups[static_cast<size_t>(groupRow)].Begin)];
    return m_set.GetRecord(first).Value(m_groupColumn).toString();
}

QString TAsRunViewModel::GroupCaption(int groupRow) const
{
    if (m_groupColumn < 0 || groupRow < 0 || static_cast<size_t>(groupRow) >= m_groups.size())
        return QString();
    // E.g. caption Hour, value 07 and 1234 records give "Hour : 07  Count: 1,234 " in an English
    // locale.
    return m_captions[m_groupColumn] + QStringLiteral(" : ") + GroupValue(groupRow) +
           QStringLiteral("  Count: ") + QLocale().toString(m_groups[static_cast<size_t>(groupRow)].Count) +
           u' ';
}

QModelIndex TAsRunViewModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kAsRunColumnCount)
        return QModelIndex();
    if (m_groupColumn < 0) {
        if (parent.isValid() || static_cast<size_t>(row) >= m_shown.size())
            return QModelIndex();
        return createIndex(row, column, kFlat);
    }
    // The top level of a grouped model holds only group rows.
    if (!parent.isValid())
        return static_cast<size_t>(row) < m_groups.size() ? createIndex(row, column, kGroupId)
                                                          : QModelIndex();
    // Only group rows have children, which keeps the tree two levels deep.
    if (parent.internalId() != kGroupId || static_cast<size_t>(parent.row()) >= m_groups.size() ||
        row >= m_groups[static_cast<size_t>(parent.row())].Count)
        return QModelIndex();
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TAsRunViewModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kGroupId || child.internalId() == kFlat)
        return QModelIndex();
    // The parent group sits at row id minus one, column 0.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupId);
}

int TAsRunViewModel::rowCount(const QModelIndex& parent) const
{
    if (m_groupColumn < 0)
        return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
    if (!parent.isValid())
        return static_cast<int>(m_groups.size());
    // Only column 0 of a group row has children, matching parent(), which answers column 0.
    if (parent.internalId() == kGroupId && parent.column() == 0)
        return m_groups[static_cast<size_t>(parent.row())].Count;
    return 0;
}

int TAsRunViewModel::columnCount(const QModelIndex&) const
{
    return kAsRunColumnCount;
}

QVariant TAsRunViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (IsGroupRow(index)) {
        // With a group text column set the caption shows only in that column; at -1 it repeats in
        // every column.
        if (role != Qt::DisplayRole || (m_groupTextColumn >= 0 && index.column() != m_groupTextColumn))
            return QVariant();
        return GroupCaption(index.row());
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole)
        return QVariant();
    const QString value = m_set.GetRecord(RecordOf(index)).Value(index.column()).toString();
    // Only the displayed Hour goes through HourInWords; tooltip and edit roles get the raw text.
    if (role == Qt::DisplayRole && index.column() == static_cast<int>(TAsRunColumn::Hour))
        return HourInWords(value);
    return value;
}

QVariant TAsRunViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_captions.size())
        return m_captions[section];
    return QVariant();
}
