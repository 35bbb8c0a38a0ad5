#pragma once

#include "AsRunReports.h"
#include "EventViewRules.h"
#include "TimeWindow.h"

#include <QString>
#include <QStringList>

#include <optional>

// "ranvue --export FILE ...": as-run logs, or a report over them, written to a file without a
// window, for cron jobs and scripts.
struct TExportCommand
{
    QString Output;
    TExportFormat Format = TExportFormat::Text;
    std::optional<TReportKind> Report;
    QStringList Carts;
    TTimeWindow Window;
    QString FilterFile;
    QStringList LogFiles;
};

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
int RunExportCommand(const TExportCommand& command, QString* error, QString* notice = nullptr);

// The whole command: parse, run, messages on stderr; returns the exit status.
int ExportCommandMain(const QStringList& args);
