// The .xlsx export through libxlsxwriter. In constant-memory mode rows go to disk as they are
// written, so a month of entries does not sit in memory twice.

#include "GridExport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <xlsxwriter.h>

namespace {

// The library's sheet row limit, reported back as SheetRows. The header takes row 0, so data rows
// go to rows 1 through kMaxRows - 1.
constexpr int kMaxRows = LXW_ROW_MAX;
// Longer cell text is cut to this many QString units, and each cut cell is counted in CellsCut.
constexpr int kMaxCellChars = 32767;

// The workbook's own handle, closed (and freed) on every path.
class TWorkbook
{
public:
    // Opens the workbook in constant-memory mode. m_tmpdir keeps the bytes that options.tmpdir
    // points at alive as long as the object. m_book stays null if the library cannot start the
    // workbook, and callers must check Get().
    TWorkbook(const QByteArray& path, const QByteArray& tmpdir)
        : m_tmpdir(tmpdir)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(path.constData(), &options);
    }
    // Closing the workbook is what writes the file. Because of this destructor, the early returns
    // still release a workbook that was never closed through Close().
    ~TWorkbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    lxw_workbook* Get() const { return m_book; }
    // Clears m_book before closing, so the destructor does not close the same handle a second
    // time. The library's result is returned to the caller.
    lxw_error Close()
    {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
};

} // namespace

// Writes the table to a partial file in the target's folder and renames it over the target only
// after the workbook closes without error. A failure removes the partial file, leaves any earlier
// target untouched, and sets *error.
bool WriteXlsxWorkbook(const TExportTable& table, const QString& fileName, TExportCuts* cuts, QString* error)
{
    TExportCuts local;
    // A local record stands in when the caller wants no counts, so the counting below never has to
    // test for null.
    TExportCuts& c = cuts ? *cuts : local;
    // Resets the counters, so a record reused across exports does not add up several runs.
    c = TExportCuts{};
    c.SheetRows = kMaxRows;
    c.CellChars = kMaxCellChars;
    const QFileInfo target(fileName);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Unable to write %1: %2").arg(fileName, why);
        return false;
    };
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("the folder does not exist"));
    // A name of our own beside the target; libxlsxwriter writes it whole at close.
    QString partial;
    {
        // QTemporaryFile swaps the XXXXXX for unique characters, giving a hidden name such as
        // ".log.xlsx.Ab12Cd.part" in the same folder. Keeping it in the same folder lets the final
        // rename stay within one file system.
        QTemporaryFile probe(
            target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
        if (!probe.open())
            return fail(probe.errorString());
        partial = probe.fileName();
        // The name has to outlive the probe's scope, because the workbook writes to it after the
        // probe closes.
        probe.setAutoRemove(false);
        probe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    }
    const auto dropPartial = [&partial] {
        QFile::remove(partial);
    };
    // Kept outside the inner block, so the workbook is already destroyed before the partial file
    // is removed or renamed.
    lxw_error closed = LXW_NO_ERROR;
    {
        // The target's folder also serves as tmpdir, where constant-memory mode puts its temporary
        // row data.
        TWorkbook book(QFile::encodeName(partial), QFile::encodeName(target.absolutePath()));
        if (!book.Get()) {
            dropPartial();
            return fail(QStringLiteral("the workbook could not be started"));
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book.Get(), "As-Run Log");
        lxw_format* bold = workbook_add_format(book.Get());
        format_set_bold(bold);
        // Empty text writes nothing, so the cell stays blank rather than holding an empty string.
        const auto cell = [&](lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
            // The library takes C strings, which a zero byte would end; XML cannot hold one anyway.
            QString value = text;
            value.remove(QChar(0));
            if (value.size() > kMaxCellChars) {
                value.truncate(kMaxCellChars);
                ++c.CellsCut;
            }
            if (!value.isEmpty())
                worksheet_write_string(sheet, row, col, value.toUtf8().constData(), format);
        };
        // There is at least one column even with no headers, so a group row's cell 0 and widths[0]
        // always exist.
        const auto columns = static_cast<lxw_col_t>(std::max<qsizetype>(table.Headers.size(), 1));
        // Each width starts at 6 and grows with non-group cell lengths capped at 60. The header
        // width and 2 are then added: for a "Title" header with an 80-character cell, that is
        // max(60, 5) + 2 = 62.
        std::vector<qsizetype> widths(columns, 6);
        for (const TExportRow& r : table.Rows) {
            if (r.Group)
                continue;
            for (lxw_col_t col = 0; col < columns; ++col)
                widths[col] = std::max(widths[col], std::min<qsizetype>(r.Cells.value(col).size(), 60));
        }
        for (lxw_col_t col = 0; col < columns; ++col)
            worksheet_set_column(
                sheet, col, col,
                static_cast<double>(std::max(widths[col], table.Headers.value(col).size()) + 2), nullptr);
        for (lxw_col_t col = 0; col < static_cast<lxw_col_t>(table.Headers.size()); ++col)
            cell(0, col, table.Headers[col], bold);
        lxw_row_t row = 1;
        for (const TExportRow& r : table.Rows) {
            // Rows past the limit are counted rather than written. The loop keeps going instead of
            // stopping, so RowsLeftOut covers every row that was dropped.
            if (row >= static_cast<lxw_row_t>(kMaxRows)) {
                ++c.RowsLeftOut;
                continue;
            }
            // A group row writes only its first cell, in bold, in column 0.
            if (r.Group) {
                cell(row, 0, r.Cells.value(0), bold);
            } else {
                // Cells beyond the header count are dropped, and a short row leaves its remaining
                // columns blank.
                for (lxw_col_t col = 0; col < columns && col < static_cast<lxw_col_t>(r.Cells.size()); ++col)
                    cell(row, col, r.Cells[col], nullptr);
            }
            ++row;
        }
        closed = book.Close();
    }
    if (closed != LXW_NO_ERROR) {
        dropPartial();
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    }
    // Only now is the earlier file replaced, in one step.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // errno is read before dropPartial, because removing the file could change it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        dropPartial();
        return fail(why);
    }
    return true;
}
