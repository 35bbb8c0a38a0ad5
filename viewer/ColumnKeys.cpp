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

// Each byte's place in the order of FoldTable, from 1 up (0 pads a short value), so that
// prefixes of values packed into integers compare as the values do.
const std::array<quint8, 256>& RankTable()
{
    static const std::array<quint8, 256> table = [] {
        const std::array<char16_t, 256>& fold = FoldTable();
        std::array<char16_t, 256> sorted = fold;
        std::sort(sorted.begin(), sorted.end());
        const auto end = std::unique(sorted.begin(), sorted.end());
        std::array<quint8, 256> t{};
        for (size_t b = 0; b < 256; ++b)
            t[b] = static_cast<quint8>(std::lower_bound(sorted.begin(), end, fold[b]) - sorted.begin() + 1);
        return t;
    }();
    return table;
}

// 16 bytes of a value from some offset on, as two big-endian integers of ranks: most
// comparisons end here, without going back to the rows' bytes scattered over the month.
struct TPrefix
{
    quint64 High = 0, Low = 0;
    quint32 Record = 0;
    quint32 Position : 31 = 0; // in the order given, so equal values keep it
    quint32 Longer : 1 = 0;    // the value goes on past these 16 bytes
};
static_assert(sizeof(TPrefix) == 24, "a month of prefixes is sorted in place");

void SetPrefix(TPrefix* p, QByteArrayView bytes, qsizetype offset)
{
    const std::array<quint8, 256>& rank = RankTable();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    p->High = 0;
    p->Low = 0;
    p->Longer = size > offset + 16 ? 1 : 0;
    for (qsizetype i = 0; i < 16; ++i) {
        const quint64 r = offset + i < size ? rank[data[offset + i]] : 0;
        if (i < 8)
            p->High = (p->High << 8) | r;
        else
            p->Low = (p->Low << 8) | r;
    }
}

int ComparePrefixes(const TPrefix& a, const TPrefix& b)
{
    if (a.High != b.High)
        return a.High < b.High ? -1 : 1;
    if (a.Low != b.Low)
        return a.Low < b.Low ? -1 : 1;
    return a.Longer == b.Longer ? 0 : (a.Longer ? 1 : -1);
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
        QByteArrayView cell;
        for (const int r : records) {
            if (!set.CellBytes(r, column, &cell)) {
                lines = false;
                break;
            }
        }
        if (lines) {
            m_mode = TMode::Bytes;
            return;
        }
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
        return CompareWin1252NoCase(Bytes(a), Bytes(b));
    case TMode::Ranks:
        return m_ranks[ia] == m_ranks[ib] ? 0 : (m_ranks[ia] < m_ranks[ib] ? -1 : 1);
    case TMode::Texts:
        break;
    }
    return QString::compare(m_texts[ia], m_texts[ib], Qt::CaseInsensitive);
}

void TColumnKeys::Sort(std::vector<int>& records, bool descending, std::vector<bool>* runStarts) const
{
    if (m_mode == TMode::Bytes) {
        SortBytes(records, descending, runStarts);
        return;
    }
    std::stable_sort(records.begin(), records.end(), [&](int a, int b) {
        const int c = Compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    if (runStarts) {
        runStarts->assign(records.size(), false);
        for (size_t i = 0; i < records.size(); ++i)
            (*runStarts)[i] = i == 0 || Compare(records[i - 1], records[i]) != 0;
    }
}

// Sorts by 16 bytes at a time: a run of values equal so far and going on is sorted again by
// their next 16 bytes, so each value's bytes are read once per level rather than once per
// comparison.
void TColumnKeys::SortBytes(std::vector<int>& records, bool descending, std::vector<bool>* runStarts) const
{
    const size_t n = records.size();
    std::vector<TPrefix> prefixes(n);
    for (size_t i = 0; i < n; ++i) {
        prefixes[i].Record = static_cast<quint32>(records[i]);
        prefixes[i].Position = static_cast<quint32>(i);
        SetPrefix(&prefixes[i], Bytes(records[i]), 0);
    }
    std::vector<bool> starts(n, false);
    struct TRun
    {
        size_t From, To;
        qsizetype Offset;
    };
    std::vector<TRun> pending{{0, n, 0}};
    while (!pending.empty()) {
        const TRun run = pending.back();
        pending.pop_back();
        std::sort(prefixes.begin() + static_cast<std::ptrdiff_t>(run.From),
                  prefixes.begin() + static_cast<std::ptrdiff_t>(run.To),
                  [descending](const TPrefix& a, const TPrefix& b) {
                      const int c = ComparePrefixes(a, b);
                      if (c != 0)
                          return descending ? c > 0 : c < 0;
                      return a.Position < b.Position;
                  });
        for (size_t i = run.From; i < run.To;) {
            size_t j = i + 1;
            while (j < run.To && ComparePrefixes(prefixes[i], prefixes[j]) == 0)
                ++j;
            starts[i] = true;
            if (j - i > 1 && prefixes[i].Longer) {
                for (size_t k = i; k < j; ++k)
                    SetPrefix(&prefixes[k], Bytes(static_cast<int>(prefixes[k].Record)), run.Offset + 16);
                pending.push_back({i, j, run.Offset + 16});
            }
            i = j;
        }
    }
    for (size_t i = 0; i < n; ++i)
        records[i] = static_cast<int>(prefixes[i].Record);
    if (runStarts)
        *runStarts = std::move(starts);
}

QByteArrayView TColumnKeys::Bytes(int record) const
{
    QByteArrayView cell;
    m_set.CellBytes(record, m_column, &cell);
    return cell;
}

QString TColumnKeys::Text(int record) const
{
    if (m_mode == TMode::Texts)
        return m_texts[static_cast<size_t>(record)];
    return m_set.GetRecord(record).Value(m_column).toString();
}
