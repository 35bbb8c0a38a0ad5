#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class TGeneralDataSet;
struct TLineLayout;

// The columns of an as-run row, in value-index order: the grid's column identifiers.
enum class TAsRunColumn
{
    FileName = 0,
    Date,
    Hour,
    EventTime,
    CartNo,
    Category,
    Source,
    Status,
    Title,
    Artist
};
inline constexpr int kAsRunColumnCount = 10;

// "File Name", "Date", "Hour", "Event Time", "Cart No", "Category", "Source", "Status",
// "Title", "Artist".
QStringList AsRunColumnCaptions();

// Cuts one line of an as-run file into its ten values by the fixed positions; positions past
// the end of a short line give empty values. Any line is accepted.
std::vector<QVariant> CutAsRunLine(const QString& line, const QString& fileName);

// The byte positions of the nine columns after the file name.
const TLineLayout& AsRunLineLayout();

// What a read saw of a file: which file it was (a file replaced under the same name has
// another inode) and how long it was.
struct TAsRunFileState
{
    quint64 Device = 0, Inode = 0;
    qint64 Size = -1;
};

// Reads as-run files into a data set. Files are read as Windows-1252 under a shared advisory
// lock, the lock Zentor's log writer takes exclusively while it appends, so a load never sees
// half a batch.
class TAsRunFileReader
{
public:
    // Called with the row count after every 100th row.
    std::function<void(int rows)> OnProgress;
    // How long to wait for Zentor to finish a batch before giving up on the file.
    int LockWaitMs = 3000;

    // Lines the file holds, blank lines and blanks at their start not counted; -1 with
    // ErrorText() set when it cannot be read.
    int CountLines(const QString& fileName);
    // Appends one row per line. False with ErrorText() set on a read error; the rows read
    // before it stay in the set. Right after CountLines of the same file, the text it read is
    // parsed instead of reading the file again, so rows and count agree.
    bool AppendRows(TGeneralDataSet& set, const QString& fileName);

    // The bytes from offset to the end of the file, read under the same shared lock; none when
    // the file is now shorter than offset (state tells its size). False with ErrorText() set.
    bool ReadTail(const QString& fileName, qint64 offset, QByteArray* bytes, TAsRunFileState* state);
    // One row per line of bytes that came from fileName; the rows keep the bytes. Returns the
    // number of rows.
    int AppendBytes(TGeneralDataSet& set, QByteArray bytes, const QString& fileName);

    QString ErrorText() const { return m_error; }
    // The last read failed only because Zentor held the file for a batch.
    bool Busy() const { return m_busy; }

private:
    bool ReadFile(const QString& fileName, QByteArray* bytes);
    QString m_error;
    bool m_busy = false;
    // The file the count read, kept for the parse that follows it.
    QString m_countedFile;
    QByteArray m_counted;
};
