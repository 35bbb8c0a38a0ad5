#pragma once

#include "EventViewRules.h"

#include <QString>
#include <QStringList>

#include <vector>

// What an export writes: the grid as shown, flattened. A group row is a caption line; a data
// row holds the texts of the shown columns in their order.
struct TExportRow
{
    bool Group = false;
    int Level = 0; // 0 for group rows and ungrouped data, 1 under a group
    QStringList Cells;
};

struct TExportTable
{
    QStringList Headers;
    std::vector<TExportRow> Rows;
};

// What a format could not hold. An Excel 97-2003 sheet ends at 65,536 rows (the headers
// take the first) and a cell written there holds at most 255 characters; an Excel 2007 sheet
// ends at 1,048,576 rows and a cell holds 32,767 characters.
struct TExportCuts
{
    int RowsLeftOut = 0;
    int CellsCut = 0;
    int SheetRows = 65536;
    int CellChars = 255;
};

// The workbook of an Excel export; cuts, when given, counts what did not fit.
QByteArray ExcelWorkbook(const TExportTable& table, TExportCuts* cuts = nullptr);

// The text of a CSV export (RFC 4180): UTF-8 with a byte-order mark, so that spreadsheet
// programs take it for UTF-8, the headers first, CR LF line ends. A group row is its caption in
// the first field, the other fields empty, so every record has the same number of fields.
QByteArray CsvText(const TExportTable& table);

// An Excel 2007 workbook (.xlsx) written by libxlsxwriter: one sheet, the headers and group
// rows bold. Written beside the file and renamed over it once complete, so a failed export
// leaves any earlier file as it was.
bool WriteXlsxWorkbook(const TExportTable& table, const QString& fileName, TExportCuts* cuts, QString* error);

// Writes the table in the format; false with error set when the file cannot be written. When
// the file was written but rows or text had to be cut, notice says what (else it is emptied).
bool WriteExport(const TExportTable& table, TExportFormat format, const QString& fileName, QString* error,
                 QString* notice = nullptr);
