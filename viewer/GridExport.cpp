/*
 * Turns a flattened grid table into the bytes of an HTML, XML, tab-separated text, Excel or CSV
 * export, and WriteExport writes them through QSaveFile. Xlsx is handed to WriteXlsxWorkbook,
 * which writes its own file. The Excel writers fill a TExportCuts with the rows and cells that did
 * not fit, and CutsNotice turns that into the notice returned to the caller.
 */
#include "GridExport.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace {

QString Html(const QString& text)
{
    return text.toHtmlEscaped();
}

QString XmlText(const QString& text)
{
    // toHtmlEscaped covers &, <, > and ", which is all that text and a double-quoted attribute
    // need.
    QString out = text.toHtmlEscaped();
    // Characters XML 1.0 cannot hold at all are dropped.
    out.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return out;
}

// Header names as XML element names: letters and digits, others as "_".
QString ElementName(const QString& header)
{
    QString name;
    // Spaces and punctuation become "_", so "Event Time" gives "Event_Time"; letters outside ASCII
    // stay as they are.
    for (const QChar c : header)
        name += c.isLetterOrNumber() ? c : u'_';
    // A name must begin with a letter or "_": "1st" becomes "_1st", and an empty header becomes
    // "_".
    if (name.isEmpty() || !name.front().isLetter())
        name.prepend(u'_');
    return name;
}

QByteArray Text(const TExportTable& t)
{
    QString out = t.Headers.join(u'\t') + QStringLiteral("\r\n");
    for (const TExportRow& r : t.Rows)
        out += (r.Group ? r.Cells.value(0) : r.Cells.join(u'\t')) + QStringLiteral("\r\n");
    return out.toUtf8();
}

QByteArray HtmlPage(const TExportTable& t)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>As-Run Log</title>\n"
                                 "<style>table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px}"
                                 "tr.group td{font-weight:bold;background:#e8e8e8}</style></head>\n<body>\n<table>\n<tr>");
    for (const QString& h : t.Headers)
        out += QStringLiteral("<th>") + Html(h) + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (const TExportRow& r : t.Rows) {
        if (r.Group) {
            // The caption cell spans every column: with 9 headers it is colspan="9".
            out += QStringLiteral("<tr class=\"group\"><td colspan=\"%1\">").arg(t.Headers.size()) + Html(r.Cells.value(0))
                   + QStringLiteral("</td></tr>\n");
            continue;
        }
        out += QStringLiteral("<tr>");
        for (const QString& c : r.Cells)
            out += QStringLiteral("<td>") + Html(c) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray XmlDocument(const TExportTable& t)
{
    QStringList names;
    for (const QString& h : t.Headers)
        names.append(ElementName(h));
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AsRunLog>\n");
    bool open = false;
    for (const TExportRow& r : t.Rows) {
        if (r.Group) {
            // Closes the previous group before the next opens. Rows before the first group sit
            // directly under AsRunLog.
            if (open)
                out += QStringLiteral("  </Group>\n");
            out += QStringLiteral("  <Group caption=\"") + XmlText(r.Cells.value(0)) + QStringLiteral("\">\n");
            open = true;
            continue;
        }
        out += QStringLiteral("    <Row>");
        // Cells past the last header are dropped, since they have no element name.
        for (qsizetype i = 0; i < r.Cells.size() && i < names.size(); ++i)
            out += u'<' + names[i] + u'>' + XmlText(r.Cells[i]) + QStringLiteral("</") + names[i] + u'>';
        out += QStringLiteral("</Row>\n");
    }
    if (open)
        out += QStringLiteral("  </Group>\n");
    out += QStringLiteral("</AsRunLog>\n");
    return out.toUtf8();
}

QString CutsNotice(const TExportCuts& cuts)
{
    const QLocale c = QLocale::c();
    // The C locale writes counts without grouping, and this locale adds the commas, so a sheet
    // size reads "65,536". Example: SheetRows 65536 and RowsLeftOut 3 give "…at most 65,536 rows:
    // the last 3 row(s) were left out."
    const QLocale grouped(QLocale::English, QLocale::UnitedStates); // "65,536"
    QStringList parts;
    if (cuts.RowsLeftOut > 0)
        parts.append(QStringLiteral("An Excel sheet holds at most %1 rows: the last %2 row(s) were left out.")
                         .arg(grouped.toString(cuts.SheetRows), c.toString(cuts.RowsLeftOut)));
    if (cuts.CellsCut > 0)
        parts.append(QStringLiteral("%1 cell(s) longer than %2 characters were cut to %2.")
                         .arg(c.toString(cuts.CellsCut), grouped.toString(cuts.CellChars)));
    // Returns an empty string when nothing was cut, which is how WriteExport leaves the notice
    // empty.
    return parts.join(QStringLiteral("\r\n"));
}

// A spreadsheet takes a cell that begins with one of these for a formula; a title or message
// sent by the host must not run as one, so such a cell is written with a leading apostrophe.
bool LooksLikeFormula(const QString& cell)
{
    return !cell.isEmpty()
           && (cell.front() == u'=' || cell.front() == u'+' || cell.front() == u'-' || cell.front() == u'@'
               || cell.front() == u'\t' || cell.front() == u'\r');
}

QString CsvField(const QString& cell)
{
    // The apostrophe is added before the quoting test, so "-5" becomes "'-5", while "=A1,B1"
    // becomes "'=A1,B1" and is then quoted for its comma.
    const QString text = LooksLikeFormula(cell) ? u'\'' + cell : cell;
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled: He said "hi", ok becomes "He said ""hi"", ok".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvRecord(const QStringList& cells, qsizetype fields)
{
    QStringList out;
    // Every record gets exactly fields fields: missing cells become empty through value(i), and
    // extra cells are dropped.
    for (qsizetype i = 0; i < fields; ++i)
        out.append(CsvField(cells.value(i)));
    return out.join(u',') + QStringLiteral("\r\n");
}

} // namespace

QByteArray CsvText(const TExportTable& table)
{
    // A table with no headers still gets one field per record, so group captions and first cells
    // are written.
    const qsizetype fields = std::max<qsizetype>(table.Headers.size(), 1);
    QString out = CsvRecord(table.Headers, fields);
    for (const TExportRow& r : table.Rows)
        out += CsvRecord(r.Group ? QStringList{r.Cells.value(0)} : r.Cells, fields);
    // The UTF-8 byte-order mark goes before the text, never inside it.
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

bool WriteExport(const TExportTable& table, TExportFormat format, const QString& fileName, QString* error,
                 QString* notice)
{
    QByteArray bytes;
    TExportCuts cuts;
    switch (format) {
    case TExportFormat::Html: bytes = HtmlPage(table); break;
    case TExportFormat::Xml: bytes = XmlDocument(table); break;
    case TExportFormat::Text: bytes = Text(table); break;
    case TExportFormat::Excel: bytes = ExcelWorkbook(table, &cuts); break;
    case TExportFormat::Csv: bytes = CsvText(table); break;
    // Xlsx builds no bytes here; it is written below by its own writer.
    case TExportFormat::Xlsx: break;
    }
    // The notice is cleared first, so a failed export never leaves an old notice behind.
    if (notice)
        notice->clear();
    if (format == TExportFormat::Xlsx) {
        if (!WriteXlsxWorkbook(table, fileName, &cuts, error))
            return false;
        if (notice)
            *notice = CutsNotice(cuts);
        return true;
    }
    QSaveFile file(fileName);
    // QSaveFile writes beside the target and replaces it only on commit. A failed open, a short
    // write or a failed commit leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Unable to write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (notice)
        *notice = CutsNotice(cuts);
    return true;
}
