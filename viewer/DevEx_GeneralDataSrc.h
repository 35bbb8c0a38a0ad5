#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TGeneralDataSet;

// One row of a general data set. A row holds up to kMaxValues values; the ones it was not
// given read as null.
class TGeneralDataRecord
{
public:
    static constexpr int kMaxValues = 16;

    TGeneralDataRecord(TGeneralDataSet* owner, std::vector<QVariant> values);
    ~TGeneralDataRecord();

    QVariant Value(int index) const;
    void SetValue(int index, const QVariant& value);
    TGeneralDataSet* Owner() const { return m_owner; }
    // The nested set of the row. Made when first asked for: an as-run row never has details,
    // and an empty set per row would cost more than the row itself.
    TGeneralDataSet& Details();

private:
    TGeneralDataSet* m_owner;
    std::vector<QVariant> m_values;
    std::unique_ptr<TGeneralDataSet> m_details;
};

// An ordered list of rows that owns them.
class TGeneralDataSet
{
public:
    TGeneralDataSet();
    ~TGeneralDataSet();
    TGeneralDataSet(const TGeneralDataSet&) = delete;
    TGeneralDataSet& operator=(const TGeneralDataSet&) = delete;

    int AddRecord(std::vector<QVariant> values);
    void InsertRecord(int index, std::vector<QVariant> values);
    void DeleteRecord(int index);
    void Clear();
    int RecordCount() const { return static_cast<int>(m_records.size()); }
    TGeneralDataRecord& GetRecord(int index) { return *m_records.at(static_cast<size_t>(index)); }
    const TGeneralDataRecord& GetRecord(int index) const { return *m_records.at(static_cast<size_t>(index)); }
    void Reserve(int count) { m_records.reserve(static_cast<size_t>(count)); }

    // The first row from start on (toward the end, or toward the beginning when backward)
    // whose value in column matches text, or -1. Letter case is ignored; anywhere: the text
    // may stand anywhere in the value, otherwise the value must begin with it.
    int FindText(const QString& text, bool anywhere, bool backward, int start, int column) const;

private:
    std::vector<std::unique_ptr<TGeneralDataRecord>> m_records;
};

// The grid's view of one data set (not owned): rows are records, columns are value indexes.
class TUserDataSource final : public QAbstractTableModel
{
    Q_OBJECT

public:
    TUserDataSource(TGeneralDataSet& dataSet, QStringList captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int AppendRecord();
    void InsertRecord(int index);
    void DeleteRecord(int index);
    // The set was refilled or cleared behind the model's back.
    void DataChanged();

    bool Modified() const { return m_modified; }
    TGeneralDataSet& DataSet() const { return m_set; }

private:
    TGeneralDataSet& m_set;
    QStringList m_captions;
    bool m_modified = false;
};
