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
// take the first) and a cell written there holds at most 255 characters.
struct TExportCuts
{
    int RowsLeftOut = 0;
    int CellsCut = 0;
};

// The workbook of an Excel export; cuts, when given, counts what did not fit.
QByteArray ExcelWorkbook(const TExportTable& table, TExportCuts* cuts = nullptr);

// Writes the table in the format; false with error set when the file cannot be written. When
// the file was written but rows or text had to be cut, notice says what (else it is emptied).
bool WriteExport(const TExportTable& table, TExportFormat format, const QString& fileName, QString* error,
                 QString* notice = nullptr);
