/*
 * Stores records either as value lists set by hand or as spans of lines inside byte blocks loaded
 * from files, and serves both through one record handle. A line row points into its block's bytes
 * and decodes a cell on demand through the block's layout, with column 0 the source name; once a
 * value is set by hand the row is copied into a value list and its line is ignored.
 * TUserDataSource exposes a set as an editable table model, resetting itself for each insert or
 * delete and marking itself modified. Blocks must outlive their rows, and the layout passed to
 * AddBlock is held by pointer.
 */
#include "DevEx_GeneralDataSrc.h"

#include "nvTextCodec.h"

#include <stdexcept>

QVariant TGeneralDataRecord::Value(int index) const
{
    // Goes through RowAt, so a stale record index throws out_of_range rather than reading past the
    // rows.
    return m_owner->ValueOf(m_owner->RowAt(m_index), index);
}

void TGeneralDataRecord::SetValue(int index, const QVariant& value)
{
    if (index < 0 || index >= kMaxValues)
        throw std::out_of_range("value index out of range");
    TGeneralDataSet::TRow& row = m_owner->RowAt(m_index);
    if (!row.Extra)
        row.Extra = std::make_unique<TGeneralDataSet::TExtra>();
    // The first hand edit copies every decoded value of a line row so the other cells keep their
    // text; a row without a line starts empty.
    if (!row.Extra->HasValues) {
        // A line row set by hand keeps its values from then on, the line no longer counts.
        std::vector<QVariant> values;
        if (row.Line) {
            // Count + 1 because index 0 is the source name and layout columns run 1..Count; e.g. a
            // 5-column layout copies 6 values.
            const int count = m_owner->m_blocks[row.Block].Layout->Count + 1;
            for (int i = 0; i < count; ++i)
                values.push_back(m_owner->ValueOf(row, i));
        }
        row.Extra->Values = std::move(values);
        row.Extra->HasValues = true;
    }
    std::vector<QVariant>& values = row.Extra->Values;
    // Setting past the end grows the list with null values, e.g. index 7 on 3 values makes 8.
    if (static_cast<size_t>(index) >= values.size())
        values.resize(static_cast<size_t>(index) + 1);
    values[static_cast<size_t>(index)] = value;
}

TGeneralDataSet& TGeneralDataRecord::Details()
{
    TGeneralDataSet::TRow& row = m_owner->RowAt(m_index);
    if (!row.Extra)
        row.Extra = std::make_unique<TGeneralDataSet::TExtra>();
    // The detail set is made on first use and owned by the row, so it lives until the row is
    // deleted or the set cleared.
    if (!row.Extra->Details)
        row.Extra->Details = std::make_unique<TGeneralDataSet>();
    return *row.Extra->Details;
}

TGeneralDataSet::TGeneralDataSet() = default;

TGeneralDataSet::~TGeneralDataSet()
{
    Clear();
}

TGeneralDataSet::TRow TGeneralDataSet::ValueRow(std::vector<QVariant> values)
{
    // Values past kMaxValues are dropped, as ValueOf answers null beyond that.
    if (values.size() > static_cast<size_t>(TGeneralDataRecord::kMaxValues))
        values.resize(TGeneralDataRecord::kMaxValues);
    TRow row;
    row.Extra = std::make_unique<TExtra>();
    row.Extra->HasValues = true;
    row.Extra->Values = std::move(values);
    return row;
}

TGeneralDataSet::TRow& TGeneralDataSet::RowAt(int index)
{
    if (index < 0 || index >= RecordCount())
        throw std::out_of_range("record index out of range");
    return m_rows[static_cast<size_t>(index)];
}

const TGeneralDataSet::TRow& TGeneralDataSet::RowAt(int index) const
{
    if (index < 0 || index >= RecordCount())
        throw std::out_of_range("record index out of range");
    return m_rows[static_cast<size_t>(index)];
}

TGeneralDataRecord TGeneralDataSet::GetRecord(int index)
{
    // Called only for its range check; the handle holds the set and index, not the row.
    RowAt(index);
    return TGeneralDataRecord(this, index);
}

const TGeneralDataRecord TGeneralDataSet::GetRecord(int index) const
{
    RowAt(index);
    // The handle of a const set is const itself, so nothing can be changed through it.
    return TGeneralDataRecord(const_cast<TGeneralDataSet*>(this), index);
}

int TGeneralDataSet::AddRecord(std::vector<QVariant> values)
{
    m_rows.push_back(ValueRow(std::move(values)));
    return RecordCount() - 1;
}

void TGeneralDataSet::InsertRecord(int index, std::vector<QVariant> values)
{
    if (index < 0 || index > RecordCount())
        throw std::out_of_range("record index out of range");
    // Inserting shifts later records, so handles and model rows made earlier now name different
    // records.
    m_rows.insert(m_rows.begin() + index, ValueRow(std::move(values)));
}

void TGeneralDataSet::DeleteRecord(int index)
{
    RowAt(index);
    m_rows.erase(m_rows.begin() + index);
}

void TGeneralDataSet::Clear()
{
    // Rows go before the blocks their lines point into.
    while (!m_rows.empty())
        m_rows.pop_back();
    m_blocks.clear();
    m_sources.clear();
    m_sourceIds.clear();
}

int TGeneralDataSet::AddBlock(QByteArray bytes, const QString& source, const TLineLayout& layout)
{
    // Sources are shared by exact name, so blocks of one file get one source id, which SourceOf
    // and column 0 report.
    auto it = m_sourceIds.constFind(source);
    if (it == m_sourceIds.constEnd()) {
        it = m_sourceIds.insert(source, static_cast<int>(m_sources.size()));
        m_sources.push_back(source);
    }
    // Rows point into the bytes: a moved QByteArray keeps its data where it is.
    m_blocks.push_back({std::move(bytes), *it, &layout});
    return static_cast<int>(m_blocks.size()) - 1;
}

int TGeneralDataSet::AddLineRecord(int block, qsizetype offset, qsizetype length)
{
    const TBlock& b = m_blocks.at(static_cast<size_t>(block));
    // The length must fit the row's 32-bit field, and the span may not pass the block's end.
    if (offset < 0 || length < 0 || offset + length > b.Bytes.size() || length > 0xFFFFFFFF)
        throw std::out_of_range("line outside its block");
    TRow row;
    // The row keeps a raw pointer, so the block's bytes must stay in place while rows use them.
    row.Line = b.Bytes.constData() + offset;
    row.Length = static_cast<quint32>(length);
    row.Block = static_cast<quint32>(block);
    m_rows.push_back(std::move(row));
    return RecordCount() - 1;
}

bool TGeneralDataSet::LineCell(const TRow& row, int column, QByteArrayView* bytes) const
{
    const TLineLayout& layout = *m_blocks[row.Block].Layout;
    // Column 0 (the source) and columns past the layout have no span, so the caller gets false.
    if (column < 1 || column > layout.Count)
        return false;
    const TLineLayout::TSpan span = layout.Spans[column - 1];
    const qsizetype size = row.Length;
    // Spans are 1-based and inclusive: First 3, Last 7 on a 10-byte line covers bytes 2..6; a span
    // past a short line is cut at its end.
    qsizetype from = span.First - 1;
    qsizetype to = std::min<qsizetype>(span.Last, size);
    // Spaces and control bytes (up to 32) are trimmed on both sides; an all-blank cell gives an
    // empty view.
    while (from < to && static_cast<unsigned char>(row.Line[from]) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(row.Line[to - 1]) <= 32)
        --to;
    *bytes = from < to ? QByteArrayView(row.Line + from, to - from) : QByteArrayView();
    return true;
}

bool TGeneralDataSet::CellBytes(int record, int column, QByteArrayView* bytes) const
{
    const TRow& row = RowAt(record);
    // Only untouched line rows have bytes; rows set by hand must be read through ValueOf.
    if (!row.Line || (row.Extra && row.Extra->HasValues))
        return false;
    return LineCell(row, column, bytes);
}

int TGeneralDataSet::SourceOf(int record) const
{
    const TRow& row = RowAt(record);
    if (!row.Line || (row.Extra && row.Extra->HasValues))
        return -1;
    return m_blocks[row.Block].Source;
}

QVariant TGeneralDataSet::ValueOf(const TRow& row, int index) const
{
    if (index < 0 || index >= TGeneralDataRecord::kMaxValues)
        return QVariant();
    // A row without a line comes from ValueRow, which always creates Extra.
    if (!row.Line || (row.Extra && row.Extra->HasValues)) {
        const std::vector<QVariant>& values = row.Extra->Values;
        return static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : QVariant();
    }
    if (index == 0)
        return m_sources[static_cast<size_t>(m_blocks[row.Block].Source)];
    QByteArrayView cell;
    if (!LineCell(row, index, &cell))
        return QVariant();
    // Decoded as Windows-1252 on each call; nothing is cached.
    return nv::FromWin1252(cell.data(), cell.size());
}

// Searches from start inclusive, clamped into the set, and returns the first matching record or
// -1; anywhere matches inside the value, otherwise only its start, both without case.
int TGeneralDataSet::FindText(const QString& text, bool anywhere, bool backward, int start, int column) const
{
    const auto matches = [&](int record) {
        const QString value = ValueOf(m_rows[static_cast<size_t>(record)], column).toString();
        return anywhere ? value.contains(text, Qt::CaseInsensitive)
                        : value.startsWith(text, Qt::CaseInsensitive);
    };
    if (backward) {
        // E.g. backward from start 100 in a 40-record set begins at record 39.
        for (int i = std::min(start, RecordCount() - 1); i >= 0; --i) {
            if (matches(i))
                return i;
        }
        return -1;
    }
    for (int i = std::max(start, 0); i < RecordCount(); ++i) {
        if (matches(i))
            return i;
    }
    return -1;
}

TUserDataSource::TUserDataSource(TGeneralDataSet& dataSet, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent)
    , m_set(dataSet)
    , m_captions(std::move(captions))
{}

int TUserDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_set.RecordCount();
}

int TUserDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant TUserDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_set.RecordCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_set.GetRecord(index.row()).Value(index.column());
}

QVariant TUserDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_captions.size())
        return m_captions[section];
    // Vertical headers and other roles fall back to the base model.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TUserDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_set.RecordCount())
        return false;
    // Writes through the set, so a line row becomes a value row on its first edit.
    m_set.GetRecord(index.row()).SetValue(index.column(), value);
    m_modified = true;
    emit dataChanged(index, index);
    return true;
}

int TUserDataSource::AppendRecord()
{
    // A model reset drops views' selection and current index.
    beginResetModel();
    // The new record holds one null value, at column 0.
    const int index = m_set.AddRecord({QVariant()});
    endResetModel();
    m_modified = true;
    return index;
}

void TUserDataSource::InsertRecord(int index)
{
    // Checked before beginResetModel, so a bad index throws without leaving a reset open.
    if (index < 0 || index > m_set.RecordCount())
        throw std::out_of_range("record index out of range");
    beginResetModel();
    m_set.InsertRecord(index, {QVariant()});
    endResetModel();
    m_modified = true;
}

void TUserDataSource::DeleteRecord(int index)
{
    // Checked before the reset begins, for the same reason as InsertRecord.
    if (index < 0 || index >= m_set.RecordCount())
        throw std::out_of_range("record index out of range");
    beginResetModel();
    m_set.DeleteRecord(index);
    endResetModel();
    m_modified = true;
}

void TUserDataSource::DataChanged()
{
    // Makes views read everything again after the set was changed outside this model.
    beginResetModel();
    endResetModel();
}
