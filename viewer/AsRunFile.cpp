/*
 * Splits fixed-column as-run text into grid values and reads as-run files into a data set.
 * ReadTail opens the file, takes a shared flock (retried every 20 ms until LockWaitMs), reads from
 * an offset to the end of the file and records its device, inode and size; ReadFile does the same
 * from offset zero. CountLines counts the lines and keeps the bytes, which a following AppendRows
 * of the same file name takes instead of reading again. AppendBytes hands the bytes to the set as
 * one block and adds one record per line by offset and length, with AsRunLineLayout describing the
 * columns.
 */
#include "AsRunFile.h"

#include "DevEx_GeneralDataSrc.h"
#include "nvTextCodec.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Blanks and control characters off both ends.
QString Trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Every code unit at or below 32 counts as blank: space, tab, CR, LF and the other control
    // characters. Example: "\t ab \r" gives "ab"; an all-blank text gives an empty string.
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
// Nine spans for the columns after the file name, in TAsRunColumn order from Date on; both Cut and
// AsRunLineLayout read this one table.
constexpr TSpan kSpans[kAsRunColumnCount - 1] = {{1, 10},  {12, 13}, {1, 24},   {25, 29},  {30, 55},
                                                 {56, 66}, {67, 77}, {78, 148}, {149, 219}};

QString Cut(const QString& line, int first, int last)
{
    // Positions are 1-based, so span {12, 13} starts at index 11. A 10-character line yields an
    // empty value; a 12-character line yields only the character at index 11, because the length
    // is cut to what remains.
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
        // Blank lines are never reported, and the text handed on starts at the line's first
        // non-blank.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end)
            break;
        // A last line without LF runs to the end of the buffer. Example: "ab\r\n\n cd" gives "ab"
        // and then "cd".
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
    return {QStringLiteral("File Name"),  QStringLiteral("Date"),    QStringLiteral("Hour"),
            QStringLiteral("Event Time"), QStringLiteral("Cart No"), QStringLiteral("Category"),
            QStringLiteral("Source"),     QStringLiteral("Status"),  QStringLiteral("Title"),
            QStringLiteral("Artist")};
}

std::vector<QVariant> CutAsRunLine(const QString& line, const QString& fileName)
{
    std::vector<QVariant> values;
    values.reserve(kAsRunColumnCount);
    // Value 0 is the file name and the nine cut spans follow, giving kAsRunColumnCount values.
    values.emplace_back(fileName);
    for (const TSpan& span : kSpans)
        values.emplace_back(Cut(line, span.First, span.Last));
    return values;
}

bool TAsRunFileReader::ReadFile(const QString& fileName, QByteArray* bytes)
{
    TAsRunFileState state;
    // ReadTail needs a state to fill; this local one is discarded.
    return ReadTail(fileName, 0, bytes, &state);
}

bool TAsRunFileReader::ReadTail(const QString& fileName, qint64 offset, QByteArray* bytes,
                                TAsRunFileState* state)
{
    m_error.clear();
    m_busy = false;
    bytes->clear();
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open file \"%1\". %2")
                      .arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // LOCK_NB makes flock fail at once with EWOULDBLOCK while an exclusive lock is held, and the
    // loop retries every 20 ms. With LockWaitMs 0 the first failure already passes the elapsed
    // test and ends the read.
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || waited.elapsed() >= LockWaitMs) {
            // Busy is set only when the lock stayed taken; any other flock error gives the same
            // message with Busy false.
            m_busy = errno == EWOULDBLOCK;
            m_error = QStringLiteral("Cannot open file \"%1\". The file is in use by another program.")
                          .arg(fileName);
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct stat st
    {};
    // A failed fstat leaves size 0, so any offset above zero reads nothing.
    if (::fstat(fd, &st) != 0)
        st.st_size = 0;
    state->Device = static_cast<quint64>(st.st_dev);
    state->Inode = static_cast<quint64>(st.st_ino);
    state->Size = static_cast<qint64>(st.st_size);
    bool ok = true;
    // An offset past the end (the file is now shorter) reads nothing and still returns true, with
    // the new size in state so the caller can start over.
    if (offset <= state->Size) {
        // Read straight into a buffer of the expected size: the month is held once, not twice.
        bytes->resize(static_cast<qsizetype>(state->Size - offset));
        qsizetype done = 0;
        for (;;) {
            // When the buffer is full another 64 KiB is added, so bytes appended after fstat are
            // read too; only pread returning 0 ends the loop. Example: size 1000, offset 400: the
            // buffer is 600, one read fills it, it grows to 66136, the next pread returns 0 and
            // the buffer is cut back to 600.
            if (done == bytes->size())
                bytes->resize(done + (1 << 16));
            const ssize_t n =
                ::pread(fd, bytes->data() + done, static_cast<size_t>(bytes->size() - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_error = QStringLiteral("Read error on \"%1\". %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes->resize(done);
        // Size grows to cover what was actually read past the fstat size.
        state->Size = std::max(state->Size, offset + done);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok;
}

int TAsRunFileReader::CountLines(const QString& fileName)
{
    // Cleared first, so a failed count leaves no stale bytes for AppendRows.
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

const TLineLayout& AsRunLineLayout()
{
    // Built once on first use from kSpans, so the set cuts at the same positions as CutAsRunLine.
    static const TLineLayout layout = [] {
        TLineLayout l;
        l.Count = kAsRunColumnCount - 1;
        for (int c = 0; c < l.Count; ++c)
            l.Spans[c] = {kSpans[c].First, kSpans[c].Last};
        return l;
    }();
    return layout;
}

bool TAsRunFileReader::AppendRows(TGeneralDataSet& set, const QString& fileName)
{
    QByteArray bytes;
    // The kept bytes serve one AppendRows only; after it, appending the same file reads it again.
    if (fileName == m_countedFile) {
        bytes = std::move(m_counted);
        m_counted.clear();
        m_countedFile.clear();
    } else if (!ReadFile(fileName, &bytes)) {
        return false;
    }
    AppendBytes(set, std::move(bytes), fileName);
    return true;
}

int TAsRunFileReader::AppendBytes(TGeneralDataSet& set, QByteArray bytes, const QString& fileName)
{
    // The rows keep the file's bytes and are cut into values when one is asked for.
    const char* base = bytes.constData();
    // This copy shares the buffer through Qt's implicit sharing and is never written, so each line
    // pointer minus base is a byte offset into the block handed to the set.
    const QByteArray kept = bytes;
    const int block = set.AddBlock(std::move(bytes), fileName, AsRunLineLayout());
    int rows = 0;
    ForEachLine(kept, [&](const char* data, qsizetype size) {
        set.AddLineRecord(block, data - base, size);
        ++rows;
        // OnProgress is optional; with 250 rows it is called at 100 and 200 but not at the end.
        if (rows % 100 == 0 && OnProgress)
            OnProgress(rows);
    });
    return rows;
}
