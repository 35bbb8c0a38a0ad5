#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

class TGeneralDataSet;

// The values of one column of a data set, ready to be compared many times over as sorting and
// grouping do: letter case is ignored and the order is that of QString::compare without case.
// Rows kept as file bytes are compared on their bytes, through a folding table of the code
// page, so a month of rows sorts without decoding a value; file names by their rank.
class TColumnKeys
{
public:
    // Keys for the given records (indexes into the set) only.
    TColumnKeys(const TGeneralDataSet& set, int column, const std::vector<int>& records);

    // <0, 0, >0 as the value of record a sorts before, with or after that of record b.
    int Compare(int a, int b) const;
    // Orders the records by their values, equal values keeping their order. runStarts, when
    // given, tells for each position whether its value differs from the one before it.
    void Sort(std::vector<int>& records, bool descending, std::vector<bool>* runStarts = nullptr) const;
    QString Text(int record) const;

private:
    QByteArrayView Bytes(int record) const;
    void SortBytes(std::vector<int>& records, bool descending, std::vector<bool>* runStarts) const;

    enum class TMode
    {
        Bytes,
        Ranks,
        Texts
    };
    const TGeneralDataSet& m_set;
    int m_column;
    TMode m_mode = TMode::Texts;
    // By record index; only the records given are filled. Bytes are cut from the row when
    // needed: cheaper than 16 bytes a row for a month.
    std::vector<int> m_ranks;
    std::vector<QString> m_texts;
};

// Compares Windows-1252 bytes as their text would compare without letter case.
int CompareWin1252NoCase(QByteArrayView a, QByteArrayView b);
