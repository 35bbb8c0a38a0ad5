#pragma once

#include "AsRunReports.h"
#include "EventViewRules.h"
#include "TimeWindow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// "ranvue --export FILE ...": as-run logs, or a report over them, written to a file without a
// window, for cron jobs and scripts.
struct TExportCommand
{
    QString Output;
    TExportFormat Format = TExportFormat::Text;
    // A printed page (PDF) instead of a data format.
    bool Pdf = false;
    std::optional<TReportKind> Report;
    QStringList Carts;
    TTimeWindow Window;
    QString FilterFile;
    QStringList LogFiles;
};

// Prints a table to a PDF file under a title, with heading lines above it; false with error
// set. Printing needs the GUI library, which the logic does not link: the program hands it in.
using TPdfWriter = std::function<bool(const QString& title, const QStringList& heading,
                                      const TExportTable& table, const QString& fileName, QString* error)>;

// Exit statuses of the export.
inline constexpr int kExportOk = 0;
inline constexpr int kExportFileError = 1;
inline constexpr int kExportBadArguments = 2;

// "xls", "xlsx", "csv", "html" (or "htm"), "xml", "txt": the format of that name or extension.
std::optional<TExportFormat> ExportFormatFromName(const QString& name);

// True when the arguments (program name left out) ask for an export.
bool IsExportCommand(const QStringList& args);

// The options of the export as --help lists them.
QString ExportUsage();

// Reads the arguments (program name left out). False with error set for anything it cannot
// take: an unknown option, a missing value, an unknown format or report, a window it cannot
// read, no log file.
bool ParseExportCommand(const QStringList& args, TExportCommand* command, QString* error);

// Reads the logs and writes the file: kExportOk, or kExportFileError with error set when a log
// or the filter file cannot be read or the output cannot be written. notice: what the format
// could not hold (rows left out of a sheet), when anything.
int RunExportCommand(const TExportCommand& command, QString* error, QString* notice = nullptr,
                     const TPdfWriter& pdf = {});

// The whole command: parse, run, messages on stderr; returns the exit status. Without a PDF
// writer, PDF is refused as a bad argument.
int ExportCommandMain(const QStringList& args, const TPdfWriter& pdf = {});
