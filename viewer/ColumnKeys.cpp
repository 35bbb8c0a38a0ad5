#include "ColumnKeys.h"

#include "DevEx_GeneralDataSrc.h"
#include "nvTextCodec.h"

#include <algorithm>
#include <array>

namespace {

// Each byte's character, case-folded as QString's case-insensitive comparison folds it.
const std::array<char16_t, 256>& FoldTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString text = nv::FromWin1252(&byte, 1);
            t[static_cast<size_t>(b)] = text.size() == 1 ? text[0].toCaseFolded().unicode() : char16_t(b);
        }
        return t;
    }();
    return table;
}

} // namespace

int CompareWin1252NoCase(QByteArrayView a, QByteArrayView b)
{
    const std::array<char16_t, 256>& fold = FoldTable();
    const qsizetype n = std::min(a.size(), b.size());
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const char16_t fa = fold[pa[i]];
        const char16_t fb = fold[pb[i]];
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TColumnKeys::TColumnKeys(const TGeneralDataSet& set, int column, const std::vector<int>& records)
    : m_set(set)
    , m_column(column)
{
    const size_t count = static_cast<size_t>(set.RecordCount());
    // Rows of file bytes, the usual case, compare on their bytes (or, for the file name, on the
    // rank of their file); a set holding other rows falls back to decoded texts.
    bool lines = true;
    if (column == 0) {
        m_ranks.assign(count, 0);
        for (const int r : records) {
            const int source = set.SourceOf(r);
            if (source < 0) {
                lines = false;
                break;
            }
            m_ranks[static_cast<size_t>(r)] = source;
        }
        if (lines) {
            std::vector<int> order(static_cast<size_t>(set.SourceCount()));
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = static_cast<int>(i);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return QString::compare(set.SourceName(a), set.SourceName(b), Qt::CaseInsensitive) < 0;
            });
            // Equal names (by case) share a rank.
            std::vector<int> rankOf(order.size());
            int rank = 0;
            for (size_t i = 0; i < order.size(); ++i) {
                if (i > 0 && QString::compare(set.SourceName(order[i - 1]), set.SourceName(order[i]),
                                              Qt::CaseInsensitive) != 0)
                    ++rank;
                rankOf[static_cast<size_t>(order[i])] = rank;
            }
            for (const int r : records)
                m_ranks[static_cast<size_t>(r)] =
                    rankOf[static_cast<size_t>(m_ranks[static_cast<size_t>(r)])];
            m_mode = TMode::Ranks;
            return;
        }
        m_ranks.clear();
    } else {
        m_bytes.assign(count, QByteArrayView());
        for (const int r : records) {
            if (!set.CellBytes(r, column, &m_bytes[static_cast<size_t>(r)])) {
                lines = false;
                break;
            }
        }
        if (lines) {
            m_mode = TMode::Bytes;
            return;
        }
        m_bytes.clear();
    }
    m_mode = TMode::Texts;
    m_texts.assign(count, QString());
    for (const int r : records)
        m_texts[static_cast<size_t>(r)] = set.GetRecord(r).Value(column).toString();
}

int TColumnKeys::Compare(int a, int b) const
{
    const size_t ia = static_cast<size_t>(a);
    const size_t ib = static_cast<size_t>(b);
    switch (m_mode) {
    case TMode::Bytes:
        return CompareWin1252NoCase(m_bytes[ia], m_bytes[ib]);
    case TMode::Ranks:
        return m_ranks[ia] == m_ranks[ib] ? 0 : (m_ranks[ia] < m_ranks[ib] ? -1 : 1);
    case TMode::Texts:
        break;
    }
    return QString::compare(m_texts[ia], m_texts[ib], Qt::CaseInsensitive);
}

QString TColumnKeys::Text(int record) const
{
    if (m_mode == TMode::Texts)
        return m_texts[static_cast<size_t>(record)];
    return m_set.GetRecord(record).Value(m_column).toString();
}
