#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TGeneralDataSet;

// Where the values of a row kept as a line of text lie: value 0 is the name of the source the
// line came from, value i (1 to Count) the 1-based inclusive byte span Spans[i - 1], blanks and
// control characters trimmed off both ends. Positions past the end of a short line give "".
struct TLineLayout
{
    struct TSpan
    {
        int First, Last;
    };
    static constexpr int kMaxSpans = 15;
    int Count = 0;
    TSpan Spans[kMaxSpans] = {};
};

// One row of a general data set, as a handle on the set: rows live in the set in a compact
// form, so a handle is made when asked for and is valid until the set changes. A row holds up
// to kMaxValues values; the ones it was not given read as null.
class TGeneralDataRecord
{
public:
    static constexpr int kMaxValues = 16;

    TGeneralDataRecord(TGeneralDataSet* owner, int index)
        : m_owner(owner)
        , m_index(index)
    {}

    QVariant Value(int index) const;
    void SetValue(int index, const QVariant& value);
    TGeneralDataSet* Owner() const { return m_owner; }
    // The nested set of the row. Made when first asked for: an as-run row never has details,
    // and an empty set per row would cost more than the row itself.
    TGeneralDataSet& Details();

private:
    TGeneralDataSet* m_owner;
    int m_index;
};

// An ordered list of rows that owns them. A row is either a list of values or a line of a
// block of text (a file's bytes, Windows-1252) cut by the block's layout when a value is asked
// for: a month of as-run files is kept at little more than its size on disk, and a value costs
// its decoding only when it is shown or compared.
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
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    TGeneralDataRecord GetRecord(int index);
    const TGeneralDataRecord GetRecord(int index) const;
    void Reserve(int count) { m_rows.reserve(static_cast<size_t>(count)); }

    // Keeps a block of text whose lines become rows by AddLineRecord; the layout must outlive
    // the set. Returns the block's number.
    int AddBlock(QByteArray bytes, const QString& source, const TLineLayout& layout);
    // A row for the line at [offset, offset + length) of the block, line end excluded.
    int AddLineRecord(int block, qsizetype offset, qsizetype length);

    // The bytes a line row holds for a value of its layout (trimmed); false for a row of
    // values, a row whose values were set by hand and value 0.
    bool CellBytes(int record, int column, QByteArrayView* bytes) const;
    // The number of the source a line row came from (rows of one source share it), -1 for
    // other rows; SourceName gives the name.
    int SourceOf(int record) const;
    const QString& SourceName(int source) const { return m_sources.at(static_cast<size_t>(source)); }
    int SourceCount() const { return static_cast<int>(m_sources.size()); }

    // The first row from start on (toward the end, or toward the beginning when backward)
    // whose value in column matches text, or -1. Letter case is ignored; anywhere: the text
    // may stand anywhere in the value, otherwise the value must begin with it.
    int FindText(const QString& text, bool anywhere, bool backward, int start, int column) const;

private:
    friend class TGeneralDataRecord;
    struct TExtra
    {
        bool HasValues = false;
        std::vector<QVariant> Values;
        std::unique_ptr<TGeneralDataSet> Details;
    };
    // 24 bytes a row: a month of a busy station is 620,000 of them.
    struct TRow
    {
        const char* Line = nullptr; // into its block's bytes; null for a row of values
        quint32 Length = 0;
        quint32 Block = 0;
        std::unique_ptr<TExtra> Extra;
    };
    struct TBlock
    {
        QByteArray Bytes;
        int Source;
        const TLineLayout* Layout;
    };

    TRow& RowAt(int index);
    const TRow& RowAt(int index) const;
    QVariant ValueOf(const TRow& row, int index) const;
    bool LineCell(const TRow& row, int column, QByteArrayView* bytes) const;
    static TRow ValueRow(std::vector<QVariant> values);

    std::vector<TRow> m_rows;
    std::vector<TBlock> m_blocks;
    std::vector<QString> m_sources;
    QHash<QString, int> m_sourceIds;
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
