#include "DevEx_GeneralDataSrc.h"

#include <stdexcept>

TGeneralDataRecord::TGeneralDataRecord(TGeneralDataSet* owner, std::vector<QVariant> values)
    : m_owner(owner)
    , m_values(std::move(values))
{
    if (m_values.size() > static_cast<size_t>(kMaxValues))
        m_values.resize(kMaxValues);
}

TGeneralDataRecord::~TGeneralDataRecord() = default;

QVariant TGeneralDataRecord::Value(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_values.size())
        return QVariant();
    return m_values[static_cast<size_t>(index)];
}

void TGeneralDataRecord::SetValue(int index, const QVariant& value)
{
    if (index < 0 || index >= kMaxValues)
        throw std::out_of_range("value index out of range");
    if (static_cast<size_t>(index) >= m_values.size())
        m_values.resize(static_cast<size_t>(index) + 1);
    m_values[static_cast<size_t>(index)] = value;
}

TGeneralDataSet& TGeneralDataRecord::Details()
{
    if (!m_details)
        m_details = std::make_unique<TGeneralDataSet>();
    return *m_details;
}

TGeneralDataSet::TGeneralDataSet() = default;

TGeneralDataSet::~TGeneralDataSet()
{
    Clear();
}

int TGeneralDataSet::AddRecord(std::vector<QVariant> values)
{
    m_records.push_back(std::make_unique<TGeneralDataRecord>(this, std::move(values)));
    return RecordCount() - 1;
}

void TGeneralDataSet::InsertRecord(int index, std::vector<QVariant> values)
{
    if (index < 0 || index > RecordCount())
        throw std::out_of_range("record index out of range");
    m_records.insert(m_records.begin() + index, std::make_unique<TGeneralDataRecord>(this, std::move(values)));
}

void TGeneralDataSet::DeleteRecord(int index)
{
    if (index < 0 || index >= RecordCount())
        throw std::out_of_range("record index out of range");
    m_records.erase(m_records.begin() + index);
}

void TGeneralDataSet::Clear()
{
    while (!m_records.empty())
        m_records.pop_back();
}

int TGeneralDataSet::FindText(const QString& text, bool anywhere, bool backward, int start, int column) const
{
    const auto matches = [&](const QString& value) {
        return anywhere ? value.contains(text, Qt::CaseInsensitive) : value.startsWith(text, Qt::CaseInsensitive);
    };
    if (backward) {
        for (int i = std::min(start, RecordCount() - 1); i >= 0; --i) {
            if (matches(m_records[static_cast<size_t>(i)]->Value(column).toString()))
                return i;
        }
        return -1;
    }
    for (int i = std::max(start, 0); i < RecordCount(); ++i) {
        if (matches(m_records[static_cast<size_t>(i)]->Value(column).toString()))
            return i;
    }
    return -1;
}

TUserDataSource::TUserDataSource(TGeneralDataSet& dataSet, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent)
    , m_set(dataSet)
    , m_captions(std::move(captions))
{
}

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
    if (!index.isValid() || index.row() >= m_set.RecordCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_set.GetRecord(index.row()).Value(index.column());
}

QVariant TUserDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captions.size())
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TUserDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_set.RecordCount())
        return false;
    m_set.GetRecord(index.row()).SetValue(index.column(), value);
    m_modified = true;
    emit dataChanged(index, index);
    return true;
}

int TUserDataSource::AppendRecord()
{
    beginResetModel();
    const int index = m_set.AddRecord({QVariant()});
    endResetModel();
    m_modified = true;
    return index;
}

void TUserDataSource::InsertRecord(int index)
{
    if (index < 0 || index > m_set.RecordCount())
        throw std::out_of_range("record index out of range");
    beginResetModel();
    m_set.InsertRecord(index, {QVariant()});
    endResetModel();
    m_modified = true;
}

void TUserDataSource::DeleteRecord(int index)
{
    if (index < 0 || index >= m_set.RecordCount())
        throw std::out_of_range("record index out of range");
    beginResetModel();
    m_set.DeleteRecord(index);
    endResetModel();
    m_modified = true;
}

void TUserDataSource::DataChanged()
{
    beginResetModel();
    endResetModel();
}
