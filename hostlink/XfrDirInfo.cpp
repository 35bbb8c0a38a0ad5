/*
 * Reads and writes the host's fixed-width directory listing and shapes it for the remote files
 * window. Each string is a length byte followed by Windows-1252 text, in a 256-byte field. Dates
 * are doubles counting days from 30 Dec 1899, with the fraction as the time of day, and sizes are
 * little-endian 64-bit. LoadDirInfoFile parses the header and then the whole records, DirInfoBytes
 * writes the same layout, and the view functions filter records by extension and lay out each
 * row's texts.
 */
#include "XfrDirInfo.h"

#include "nvTextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Day zero of the day-count dates: 0.5 is noon on 30 Dec 1899, and 2.25 is 06:00 on 1 Jan 1900.
const QDate kDayZero(1899, 12, 30);

// A length byte followed by up to 255 characters, in a field of 256 bytes.
QString ShortString(const char* field)
{
    // The length byte is read unsigned, so 0..255. The 256-byte field always holds that many bytes
    // after it, at header offset 4 and record offsets 0 and 256.
    const int length = static_cast<unsigned char>(field[0]);
    return nv::FromWin1252(field + 1, length);
}

void PutShortString(char* field, const QString& text)
{
    const QByteArray bytes = nv::ToWin1252(text).left(255);
    field[0] = static_cast<char>(bytes.size());
    std::memcpy(field + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QDateTime FromDays(double days)
{
    // Non-finite counts, or counts beyond about 8,200 years either way, give an invalid QDateTime
    // instead of feeding huge values to the date arithmetic.
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    const double whole = std::floor(days);
    // Floor keeps the fraction positive, so -0.25 is 18:00 on 29 Dec 1899. A fraction just below
    // the next day can round to 86,400,000 ms, which the min holds at 23:59:59.999.
    const auto ms = static_cast<int>(std::llround((days - whole) * 86400000.0));
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)),
                     QTime(0, 0).addMSecs(std::min(ms, 86399999)));
}

double ToDays(const QDateTime& t)
{
    // This is the inverse of FromDays: whole days from day zero, plus the milliseconds of the day
    // divided by 86,400,000. So 06:00 on 1 Jan 1900 gives 2.25.
    return static_cast<double>(kDayZero.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'\\') ? folder : folder + u'\\';
}

} // namespace

QString TDirInfoRecord::Type() const
{
    // Only the last dot counts: "a.b.LOG" gives "LOG", "x." gives an empty type, and a name with
    // no dot gives none.
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? QString() : Name.mid(dot + 1);
}

TDirInfoLoad LoadDirInfoFile(const QString& path, TDirListing& listing, QString* warning)
{
    const auto warn = [&](TDirInfoLoad result, const QString& text) {
        if (warning)
            *warning = text;
        return result;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return warn(TDirInfoLoad::CannotOpen, QStringLiteral("Unable to open the file: ") + path);
    if (file.size() == 0)
        return warn(TDirInfoLoad::Empty,
                    QStringLiteral("File length of ") + path + QStringLiteral(" is zero."));
    const QByteArray header = file.read(TDirListing::kHeaderSize);
    // A stub shorter than its header is as unusable as an empty one.
    if (header.size() < TDirListing::kHeaderSize)
        return warn(TDirInfoLoad::Empty,
                    QStringLiteral("File length of ") + path + QStringLiteral(" is zero."));
    // The version is the first four bytes, little-endian. The base folder is read before the
    // version check, so WrongVersion still sets BaseDir.
    const qint32 version = qFromLittleEndian<qint32>(header.constData());
    listing.BaseDir = ShortString(header.constData() + 4);
    if (version != TDirListing::kVersion)
        return warn(TDirInfoLoad::WrongVersion,
                    QStringLiteral("Expected file version [100] does not match the version of ") + path +
                        QStringLiteral(" [%1]. The file will not be loaded.").arg(version));
    QList<TDirInfoRecord> records;
    for (;;) {
        const QByteArray raw = file.read(TDirListing::kRecordSize);
        // A short trailing fragment ends the list without a warning; only whole 528-byte records
        // are kept.
        if (raw.size() < TDirListing::kRecordSize)
            break;
        TDirInfoRecord record;
        record.Path = ShortString(raw.constData());
        record.Name = ShortString(raw.constData() + 256);
        double days = 0;
        std::memcpy(&days, raw.constData() + 512, sizeof days);
        record.Date = FromDays(qFromLittleEndian(days));
        record.Size = qFromLittleEndian<qint64>(raw.constData() + 520);
        records.append(record);
    }
    listing.Records = std::move(records);
    return TDirInfoLoad::Loaded;
}

QByteArray DirInfoBytes(const TDirListing& listing, qint32 version)
{
    // The buffer is zero-filled first, so the bytes after each string's text stay zero.
    QByteArray bytes(TDirListing::kHeaderSize + TDirListing::kRecordSize * listing.Records.size(), '\0');
    qToLittleEndian(version, bytes.data());
    PutShortString(bytes.data() + 4, listing.BaseDir);
    char* at = bytes.data() + TDirListing::kHeaderSize;
    for (const TDirInfoRecord& r : listing.Records) {
        PutShortString(at, r.Path);
        PutShortString(at + 256, r.Name);
        qToLittleEndian(ToDays(r.Date), at + 512);
        qToLittleEndian(r.Size, at + 520);
        at += TDirListing::kRecordSize;
    }
    return bytes;
}

QString DirInfoDateText(const QDateTime& date)
{
    return date.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
}

QString DirInfoSizeText(qint64 size)
{
    return QLocale(QLocale::English).toString(size);
}

QString DirInfoStatusLine(int rows, const QDateTime& listDate)
{
    return QStringLiteral("File Count: %1 - List Date: ").arg(rows) + DirInfoDateText(listDate);
}

QString DirInfoRequest(const TDirInfoRecord& record, const QString& baseDir)
{
    const QString base = WithSlash(baseDir);
    // A record whose Path equals the slashed base lies in the base folder. Otherwise the first
    // base.size() characters of Path are cut by length alone. For example, base "C:\DCS", path
    // "C:\DCS\LOGS\" and name "0305.LOG" give "LOGS\0305.LOG".
    if (record.Path == base)
        return record.Name;
    return record.Path.mid(base.size()) + record.Name;
}

const TDirViewInfo& DirViewInfo(TDirView view)
{
    static const TDirViewInfo views[kDirViewCount] = {
        {QStringLiteral("All Files"),
         {QStringLiteral("Name"), QStringLiteral("File Date"), QStringLiteral("File Size")},
         {},
         true},
        {QStringLiteral("Log Files Only"),
         {QStringLiteral("Name"), QStringLiteral("File Date"), QStringLiteral("File Size")},
         QStringLiteral("LOG"),
         true},
        {QStringLiteral("Audit Files Only"),
         {QStringLiteral("Name"), QStringLiteral("File Date"), QStringLiteral("File Size")},
         QStringLiteral("ADT"),
         true},
        {QStringLiteral("All Information"),
         {QStringLiteral("Path"), QStringLiteral("Name"), QStringLiteral("File Date"),
          QStringLiteral("File Size"), QStringLiteral("Type")},
         {},
         true},
        {QStringLiteral("Audio Files Only"),
         {QStringLiteral("Name"), QStringLiteral("File Date"), QStringLiteral("File Size")},
         QStringLiteral("DAF"),
         false},
    };
    // The table follows the enum order, and the view's int value indexes it directly.
    return views[static_cast<int>(view)];
}

QList<TDirInfoRecord> DirViewRows(const TDirListing& listing, TDirView view)
{
    const QString filter = DirViewInfo(view).TypeFilter;
    QList<TDirInfoRecord> rows;
    for (const TDirInfoRecord& r : listing.Records) {
        // The comparison ignores case, so a "log" extension shows in the Log Files view.
        if (filter.isEmpty() || r.Type().compare(filter, Qt::CaseInsensitive) == 0)
            rows.append(r);
    }
    return rows;
}

QStringList DirViewRowTexts(const TDirInfoRecord& record, TDirView view)
{
    QStringList texts;
    for (const QString& column : DirViewInfo(view).Columns) {
        // Any column not matched by the earlier branches is filled with the Type.
        if (column == QStringLiteral("Path"))
            texts.append(record.Path);
        else if (column == QStringLiteral("Name"))
            texts.append(record.Name);
        else if (column == QStringLiteral("File Date"))
            texts.append(DirInfoDateText(record.Date));
        else if (column == QStringLiteral("File Size"))
            texts.append(DirInfoSizeText(record.Size));
        else
            texts.append(record.Type());
    }
    return texts;
}
