#include "AsRunFile.h"

#include "DevEx_GeneralDataSrc.h"
#include "nvTextCodec.h"

#include <QElapsedTimer>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Blanks and control characters off both ends.
QString Trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from).toString();
}

// The 1-based inclusive positions of the columns after the file name, as the layout is
// written down.
struct TSpan
{
    int First, Last;
};
constexpr TSpan kSpans[kAsRunColumnCount - 1] = {{1, 10},  {12, 13},  {1, 24},    {25, 29},  {30, 55},
                                                  {56, 66}, {67, 77}, {78, 148}, {149, 219}};
// Columns whose few values repeat from row to row; each value is kept once.
constexpr bool kShared[kAsRunColumnCount - 1] = {true, true, false, true, true, true, true, false, false};

QString Cut(const QString& line, int first, int last)
{
    const qsizetype from = first - 1;
    if (from >= line.size())
        return QString();
    return Trimmed(QStringView(line).mid(from, std::min<qsizetype>(last - first + 1, line.size() - from)));
}

// Before each line blanks, tabs and line ends are passed over; a line ends at LF (a CR before
// it is dropped). Calls each(line) for every line found.
template <typename Each>
void ForEachLine(const QByteArray& bytes, Each each)
{
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end)
            break;
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = eol ? eol : end;
        const char* text_end = stop;
        if (text_end > p && text_end[-1] == '\r')
            --text_end;
        each(p, text_end - p);
        p = eol ? eol + 1 : end;
    }
}

} // namespace

QStringList AsRunColumnCaptions()
{
    return {QStringLiteral("File Name"), QStringLiteral("Date"),     QStringLiteral("Hour"),   QStringLiteral("Event Time"),
            QStringLiteral("Cart No"),   QStringLiteral("Category"), QStringLiteral("Source"), QStringLiteral("Status"),
            QStringLiteral("Title"),     QStringLiteral("Artist")};
}

std::vector<QVariant> CutAsRunLine(const QString& line, const QString& fileName)
{
    std::vector<QVariant> values;
    values.reserve(kAsRunColumnCount);
    values.emplace_back(fileName);
    for (const TSpan& span : kSpans)
        values.emplace_back(Cut(line, span.First, span.Last));
    return values;
}

bool TAsRunFileReader::ReadFile(const QString& fileName, QByteArray* bytes)
{
    m_error.clear();
    const QByteArray path = fileName.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || waited.elapsed() >= LockWaitMs) {
            m_error = QStringLiteral("Cannot open file \"%1\". The file is in use by another program.").arg(fileName);
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bytes->clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = QStringLiteral("Read error on \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
            ::flock(fd, LOCK_UN);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, n);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return true;
}

int TAsRunFileReader::CountLines(const QString& fileName)
{
    m_countedFile.clear();
    m_counted.clear();
    QByteArray bytes;
    if (!ReadFile(fileName, &bytes))
        return -1;
    int count = 0;
    ForEachLine(bytes, [&](const char*, qsizetype) { ++count; });
    m_countedFile = fileName;
    m_counted = std::move(bytes);
    return count;
}

bool TAsRunFileReader::AppendRows(TGeneralDataSet& set, const QString& fileName)
{
    QByteArray bytes;
    if (fileName == m_countedFile) {
        bytes = std::move(m_counted);
        m_counted.clear();
        m_countedFile.clear();
    } else if (!ReadFile(fileName, &bytes)) {
        return false;
    }
    // Cut by bytes (Windows-1252 is one byte a character) and decode each value alone; the
    // values of the repeating columns are looked up by their bytes and kept once.
    QHash<QByteArray, QString> shared;
    const QVariant file(fileName);
    int rows = 0;
    ForEachLine(bytes, [&](const char* data, qsizetype size) {
        std::vector<QVariant> values;
        values.reserve(kAsRunColumnCount);
        values.push_back(file);
        for (int c = 0; c < kAsRunColumnCount - 1; ++c) {
            qsizetype from = kSpans[c].First - 1;
            qsizetype to = std::min<qsizetype>(kSpans[c].Last, size);
            while (from < to && static_cast<unsigned char>(data[from]) <= 32)
                ++from;
            while (to > from && static_cast<unsigned char>(data[to - 1]) <= 32)
                --to;
            if (from >= to) {
                values.emplace_back(QString());
            } else if (kShared[c]) {
                const QByteArray key = QByteArray::fromRawData(data + from, to - from);
                auto it = shared.constFind(key);
                if (it == shared.constEnd())
                    it = shared.insert(QByteArray(data + from, to - from), nv::FromWin1252(data + from, to - from));
                values.emplace_back(*it);
            } else {
                values.emplace_back(nv::FromWin1252(data + from, to - from));
            }
        }
        set.AddRecord(std::move(values));
        ++rows;
        if (rows % 100 == 0 && OnProgress)
            OnProgress(rows);
    });
    return true;
}
