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

// Writes the table in the format; false with error set when the file cannot be written.
bool WriteExport(const TExportTable& table, TExportFormat format, const QString& fileName, QString* error);
