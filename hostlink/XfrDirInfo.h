#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The host's directory listing "nvDirInfo.Dat": a 260-byte header (version, base folder) and
// one 528-byte record per file the host offers for transfer.

struct TDirInfoRecord
{
    QString Path; // the file's folder on the host
    QString Name;
    QDateTime Date; // the host's wall-clock time
    qint64 Size = 0;

    // The name's extension without the dot.
    QString Type() const;
};

struct TDirListing
{
    static constexpr qint32 kVersion = 100;
    static constexpr int kHeaderSize = 260;
    static constexpr int kRecordSize = 528;

    QString BaseDir;
    QList<TDirInfoRecord> Records;
};

enum class TDirInfoLoad
{
    Loaded,
    CannotOpen,
    Empty,
    WrongVersion // the base folder was taken over already, the records were not
};

// Reads the listing at path into listing. Only Loaded replaces the records; warning gets the
// operator's text of the other outcomes.
TDirInfoLoad LoadDirInfoFile(const QString& path, TDirListing& listing, QString* warning);
// The file's bytes for a listing (what the host writes; the simulator and tests use it).
QByteArray DirInfoBytes(const TDirListing& listing, qint32 version = TDirListing::kVersion);
// "File Count: n - List Date: mm/dd/yyyy hh:mm:ss".
QString DirInfoStatusLine(int rows, const QDateTime& listDate);
// What a transfer request names for a record: the file name alone when it lies in the base
// folder, else its folder below the base folder followed by the name.
QString DirInfoRequest(const TDirInfoRecord& record, const QString& baseDir);
QString DirInfoDateText(const QDateTime& date);
// "#,##0".
QString DirInfoSizeText(qint64 size);

// The five views of the remote files window.
enum class TDirView
{
    AllFiles,
    LogFiles,
    AuditFiles,
    AllInformation,
    AudioFiles
};
struct TDirViewInfo
{
    QString Caption;
    QStringList Columns; // of "Path", "Name", "File Date", "File Size", "Type"
    QString TypeFilter;  // empty: every file
    bool SizeTotals = false;
};
const TDirViewInfo& DirViewInfo(TDirView view);
inline constexpr int kDirViewCount = 5;
// The records a view shows, in listing order.
QList<TDirInfoRecord> DirViewRows(const TDirListing& listing, TDirView view);
// One row's texts in the view's column order.
QStringList DirViewRowTexts(const TDirInfoRecord& record, TDirView view);
