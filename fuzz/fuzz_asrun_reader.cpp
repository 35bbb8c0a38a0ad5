// The as-run line reader. Two parts: an as-run line written by the log writer from six
// fields taken from the input keeps its width and gives each field back in its own column;
// then the rest of the input, read as an as-run file, gives the same rows by the fast reader
// as by the single-line cutter, one per counted line.

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "FuzzSupport.h"
#include "LogFacade.h"
#include "nvTextCodec.h"
#include "nv_Log_Thread.h"

#include <QDateTime>

#include <array>

namespace {

// The six fields after the stamp, with their widths and their columns in a parsed row.
constexpr std::array<int, 6> kWidths = {4, 25, 10, 10, 70, 70};
constexpr std::array<TAsRunColumn, 6> kColumns = {TAsRunColumn::CartNo, TAsRunColumn::Category,
                                                  TAsRunColumn::Source, TAsRunColumn::Status,
                                                  TAsRunColumn::Title,  TAsRunColumn::Artist};

QString Column(const std::vector<QVariant>& row, TAsRunColumn column)
{
    return row[static_cast<std::size_t>(column)].toString();
}

void CheckWrittenLine(std::array<QString, 6> fields)
{
    const QDateTime when(QDate(2014, 3, 5), QTime(13, 5, 9, 45));
    const QByteArray line = TLogQueue::FormatLine(
        when, FormatAsRunEntry(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
    FUZZ_CHECK(line.size() == kAsRunLineWidth + 2 && line.endsWith("\r\n"), nv::FromWin1252(line));
    const QString text = nv::FromWin1252(line.left(kAsRunLineWidth));
    const std::vector<QVariant> row = CutAsRunLine(text, QString());
    FUZZ_CHECK(Column(row, TAsRunColumn::EventTime) == QStringLiteral("2014-03-05 13:05:09.045"), text);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A field that is plain printable text comes back as written, cut to its width.
        bool plain = true;
        for (QChar c : fields[i])
            plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        const QString got = Column(row, kColumns[i]);
        FUZZ_CHECK(got.size() <= kWidths[i], got);
        if (plain)
            FUZZ_CHECK(got == fields[i].left(kWidths[i]).trimmed(),
                       QStringLiteral("%1: \"%2\"").arg(i).arg(got));
        // A column depends on its own field only.
        std::array<QString, 6> alone;
        alone[i] = fields[i];
        const QByteArray single = TLogQueue::FormatLine(
            when, FormatAsRunEntry(alone[0], alone[1], alone[2], alone[3], alone[4], alone[5]));
        const std::vector<QVariant> aloneRow =
            CutAsRunLine(nv::FromWin1252(single.left(kAsRunLineWidth)), QString());
        FUZZ_CHECK(Column(aloneRow, kColumns[i]) == got, QString::number(i));
    }
}

void CheckFile(const QByteArray& bytes)
{
    const QString path = fuzz::WriteFile(QStringLiteral("20140305_Zentor_Log.Txt"), bytes);
    TAsRunFileReader reader;
    const int count = reader.CountLines(path);
    TGeneralDataSet set;
    FUZZ_CHECK(reader.AppendRows(set, path), reader.ErrorText());
    FUZZ_CHECK(set.RecordCount() == count,
               QStringLiteral("%1 rows, %2 lines").arg(set.RecordCount()).arg(count));
    // The lines as the cutter sees them: blanks and line ends before a line are passed over,
    // a line ends at LF with its CR dropped.
    int row = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        while (at < bytes.size() &&
               (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
            ++at;
        if (at >= bytes.size())
            break;
        qsizetype end = bytes.indexOf('\n', at);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        if (end > at && bytes[end - 1] == '\r')
            --end;
        const std::vector<QVariant> cut = CutAsRunLine(nv::FromWin1252(bytes.mid(at, end - at)), path);
        FUZZ_CHECK(row < set.RecordCount(), QString::number(row));
        for (int c = 0; c < kAsRunColumnCount; ++c)
            FUZZ_CHECK(set.GetRecord(row).Value(c).toString() == cut[static_cast<std::size_t>(c)].toString(),
                       QStringLiteral("row %1 column %2: \"%3\" vs \"%4\"")
                           .arg(row)
                           .arg(c)
                           .arg(set.GetRecord(row).Value(c).toString(),
                                cut[static_cast<std::size_t>(c)].toString()));
        ++row;
        at = next;
    }
    FUZZ_CHECK(row == set.RecordCount(), QString::number(row));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    std::array<QString, 6> fields;
    for (QString& f : fields)
        f = QString::fromUtf8(in.Field());
    CheckWrittenLine(fields);
    CheckFile(in.Rest());
    return 0;
}
