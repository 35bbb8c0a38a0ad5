/*
 * Exports as-run logs without a window. ParseExportCommand turns the arguments into a
 * TExportCommand and checks them. RunExportCommand reads the named logs into one data set, keeps
 * the records that pass the time window and the custom filter, and builds either the entries table
 * or a report from them. It then writes that table in the chosen format or through the PDF writer
 * passed in. ExportCommandMain runs these steps in order and maps the result to an exit status,
 * with messages on stderr.
 */
#include "RanvueCommandLine.h"

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "GridExport.h"
#include "RowFilter.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

std::optional<TExportFormat> ExportFormatFromName(const QString& name)
{
    // Matching is case-insensitive because the name is lowered: "HTM" and "Txt" both match. "pdf"
    // is not a format here; ParseExportCommand handles it on its own.
    const QString n = name.toLower();
    if (n == QStringLiteral("xls"))
        return TExportFormat::Excel;
    if (n == QStringLiteral("xlsx"))
        return TExportFormat::Xlsx;
    if (n == QStringLiteral("csv"))
        return TExportFormat::Csv;
    if (n == QStringLiteral("html") || n == QStringLiteral("htm"))
        return TExportFormat::Html;
    if (n == QStringLiteral("xml"))
        return TExportFormat::Xml;
    if (n == QStringLiteral("txt") || n == QStringLiteral("text"))
        return TExportFormat::Text;
    return std::nullopt;
}

namespace {

// The columns an export of the entries themselves holds: all but the file name, as read.
constexpr TAsRunColumn kRowColumns[] = {TAsRunColumn::Date,   TAsRunColumn::Hour,     TAsRunColumn::EventTime,
                                        TAsRunColumn::CartNo, TAsRunColumn::Category, TAsRunColumn::Source,
                                        TAsRunColumn::Status, TAsRunColumn::Title,    TAsRunColumn::Artist};

// Both names lead to one file (the same name spelt otherwise, a link, a hard link).
bool SameFile(const QString& a, const QString& b)
{
    // Each stat must succeed. An output that does not exist yet makes this false, so a new file is
    // never taken for an input.
    struct stat sa
    {};
    struct stat sb
    {};
    // Device and inode identify the file itself, so a hard link, a symbolic link or a differently
    // spelt path to an input all match.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

TExportTable EntryTable(const TGeneralDataSet& set, const TRecordFilter& filter)
{
    // Captions are indexed by each column's enum value, and kRowColumns sets the order of both
    // headers and cells.
    const QStringList captions = AsRunColumnCaptions();
    TExportTable t;
    for (const TAsRunColumn c : kRowColumns)
        t.Headers.append(captions[static_cast<int>(c)]);
    // Records are visited in load order, and only those the filter accepts become rows; none is a
    // group row.
    for (int i = 0; i < set.RecordCount(); ++i) {
        if (!filter(set, i))
            continue;
        TExportRow row;
        for (const TAsRunColumn c : kRowColumns)
            row.Cells.append(set.GetRecord(i).Value(static_cast<int>(c)).toString());
        t.Rows.push_back(std::move(row));
    }
    return t;
}

} // namespace

bool IsExportCommand(const QStringList& args)
{
    for (const QString& a : args) {
        // Only this option, bare or as "--export=FILE", switches the program into headless export.
        if (a == QStringLiteral("--export") || a.startsWith(QStringLiteral("--export=")))
            return true;
    }
    return false;
}

QString ExportUsage()
{
    return QStringLiteral(
        "Export without a window (no display needed):\n"
        "  ranvue --export FILE [--format F] [--report NAME [--carts LIST]]\n"
        "         [--from WHEN] [--to WHEN] [--hours H] [--filter FILE] LOGFILES...\n"
        "  --export FILE   the file to write (replaced when it exists)\n"
        "  --format F      xls, xlsx, csv, html, xml, txt or pdf (printed pages);\n"
        "                  default: from FILE's extension\n"
        "  --report NAME   plays-by-title, plays-by-artist, plays-by-cart, plays-by-category,\n"
        "                  proof-of-play or failures; default: the entries themselves\n"
        "  --carts LIST    the carts of proof-of-play, separated by commas (\"S100,S200\")\n"
        "  --from WHEN     first moment: yyyy-mm-dd, yyyy-mm-dd hh:mm or yyyy-mm-dd hh:mm:ss\n"
        "  --to WHEN       last moment, inclusive (a date alone takes the whole day)\n"
        "  --hours H       hours of the day: 6-9, 22-2 (wraps over midnight), 6-9,16-19\n"
        "  --filter FILE   a custom filter saved from the Custom Filter dialog\n"
        "  Exit status: 0 done, 1 a file could not be read or written, 2 bad arguments.\n");
}

bool ParseExportCommand(const QStringList& args, TExportCommand* command, QString* error)
{
    TExportCommand c;
    QString from, to, hours, format, report, carts;
    bool cartsGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        bool inlineValue = false;
        // An inline value is cut at the first "=", so "--format=csv" gives option "--format" and
        // value "csv", and "--filter=a=b" gives value "a=b".
        if (a.startsWith(QStringLiteral("--")) && a.contains(u'=')) {
            value = a.mid(a.indexOf(u'=') + 1);
            a = a.left(a.indexOf(u'='));
            inlineValue = true;
        }
        static const QStringList withValue{
            QStringLiteral("--export"), QStringLiteral("--format"), QStringLiteral("--report"),
            QStringLiteral("--carts"),  QStringLiteral("--from"),   QStringLiteral("--to"),
            QStringLiteral("--hours"),  QStringLiteral("--filter"), QStringLiteral("--home")};
        if (withValue.contains(a)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    *error = a + QStringLiteral(" needs a value");
                    return false;
                }
                // The next argument is taken as the value even when it starts with "--", so
                // "--export --format" names the output "--format".
                value = args[++i];
            }
            if (a == QStringLiteral("--export"))
                c.Output = value;
            else if (a == QStringLiteral("--format"))
                format = value;
            else if (a == QStringLiteral("--report"))
                report = value;
            else if (a == QStringLiteral("--carts")) {
                // Each --carts adds its list after a comma, so "--carts S100 --carts S200,S300"
                // builds ",S100,S200,S300" for CartList. Other options keep only their last value.
                carts += u',' + value;
                cartsGiven = true;
            } else if (a == QStringLiteral("--from"))
                from = value;
            else if (a == QStringLiteral("--to"))
                to = value;
            else if (a == QStringLiteral("--hours"))
                hours = value;
            else if (a == QStringLiteral("--filter"))
                c.FilterFile = value;
            // --home: the export reads no settings; accepted like the window's options.
            continue;
        }
        // The debug switches of the window build are accepted and ignored, in either spelling.
        if (a == QStringLiteral("--debug") || a.compare(QStringLiteral("/DEBUG"), Qt::CaseInsensitive) == 0)
            continue;
        // A lone "-" is taken as a log file name; any other argument starting with "-" that is not
        // listed above is an error.
        if (a.startsWith(u'-') && a != QStringLiteral("-")) {
            *error = QStringLiteral("unknown option ") + args[i];
            return false;
        }
        // Every argument that is not an option or an option's value is a log file, in the order
        // given.
        c.LogFiles.append(a);
    }
    if (c.Output.isEmpty()) {
        *error = QStringLiteral("--export needs a file name");
        return false;
    }
    // --format wins over the extension, and "pdf" is recognised either way and in any case. With
    // pdf, Format keeps its default and is not used.
    const QString formatName = format.isEmpty() ? QFileInfo(c.Output).suffix() : format;
    if (formatName.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
        c.Pdf = true;
    } else if (format.isEmpty()) {
        // Without --format the extension decides: "out.XLSX" gives Xlsx, and "out" or "out.pdfx"
        // gives an error.
        const std::optional<TExportFormat> f = ExportFormatFromName(QFileInfo(c.Output).suffix());
        if (!f) {
            *error =
                QStringLiteral(
                    "cannot tell the format from \"%1\": give --format xls, xlsx, csv, html, xml, txt or pdf")
                    .arg(c.Output);
            return false;
        }
        c.Format = *f;
    } else {
        const std::optional<TExportFormat> f = ExportFormatFromName(format);
        if (!f) {
            *error =
                QStringLiteral("unknown format \"%1\": xls, xlsx, csv, html, xml, txt or pdf").arg(format);
            return false;
        }
        c.Format = *f;
    }
    if (!report.isEmpty()) {
        c.Report = ReportKindFromName(report);
        if (!c.Report) {
            *error = QStringLiteral("unknown report \"%1\": plays-by-title, plays-by-artist, plays-by-cart, "
                                    "plays-by-category, proof-of-play or failures")
                         .arg(report);
            return false;
        }
    }
    c.Carts = CartList(carts);
    const bool proof = c.Report == TReportKind::ProofOfPlay;
    // Proof-of-play needs at least one cart. A --carts that CartList turns into an empty list also
    // fails here.
    if (proof && c.Carts.isEmpty()) {
        *error = QStringLiteral("proof-of-play needs --carts with the cart numbers");
        return false;
    }
    // cartsGiven, not the list, is tested, so even an empty --carts is rejected for other reports.
    if (!proof && cartsGiven) {
        *error = QStringLiteral("--carts goes with --report proof-of-play only");
        return false;
    }
    QString why;
    // The time window checks --from, --to and --hours itself and supplies the error text.
    if (!c.Window.Set(from, to, hours, &why)) {
        *error = why;
        return false;
    }
    if (c.LogFiles.isEmpty()) {
        *error = QStringLiteral("no as-run log files given");
        return false;
    }
    // A script whose output name came out empty ("--export $OUT *.Txt") names the first log as
    // the output: an export never replaces a file it reads.
    const QStringList inputs = c.FilterFile.isEmpty() ? c.LogFiles : c.LogFiles + QStringList{c.FilterFile};
    // The custom filter file counts as an input too, so it can never be overwritten by the export.
    for (const QString& in : inputs) {
        if (SameFile(c.Output, in)) {
            *error = QStringLiteral("the output %1 is also read (%2): give the file to write after --export")
                         .arg(c.Output, in);
            return false;
        }
    }
    *command = c;
    return true;
}

int RunExportCommand(const TExportCommand& command, QString* error, QString* notice, const TPdfWriter& pdf)
{
    // A PDF needs a writer, and an empty one makes the request itself invalid, so the status is
    // bad arguments, not a file error.
    if (command.Pdf && !pdf) {
        *error = QStringLiteral("PDF cannot be written by this program");
        return kExportBadArguments;
    }
    TRowFilter custom;
    // The filter file is read before any log, so a bad filter fails without reading the logs.
    if (!command.FilterFile.isEmpty() && !custom.LoadFromFile(command.FilterFile)) {
        *error = QStringLiteral("cannot read the filter file %1").arg(command.FilterFile);
        return kExportFileError;
    }
    TGeneralDataSet set;
    for (const QString& f : command.LogFiles) {
        const QFileInfo info(f);
        // Checked before reading so the message can tell a missing path from a directory or other
        // non-file.
        if (!info.isFile()) {
            *error =
                QStringLiteral("cannot read %1: %2")
                    .arg(f, info.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file"));
            return kExportFileError;
        }
        TAsRunFileReader reader;
        // All logs go into the one set, their records following each other in argument order. The
        // first failure stops the export with the reader's message.
        if (!reader.AppendRows(set, info.absoluteFilePath())) {
            *error = reader.ErrorText();
            return kExportFileError;
        }
    }
    const TTimeWindow window = command.Window;
    // The window and the filter are copied into the closure. An empty custom filter lets through
    // every record the window accepts.
    const TRecordFilter filter = [window, custom](const TGeneralDataSet& s, int record) {
        return window.Accepts(s, record) && (custom.Empty() || custom.Accepts(s, record));
    };
    const TExportTable table =
        command.Report ? RunReport(set, *command.Report, command.Carts, filter) : EntryTable(set, filter);
    QString why;
    if (command.Pdf) {
        QStringList heading;
        for (const QString& f : command.LogFiles)
            heading.append(QFileInfo(f).fileName());
        // The first heading line lists the log file names without their folders, for example
        // "As-run logs: A.Txt, B.Txt". The window, filter and carts lines follow only when they
        // apply.
        heading = QStringList{QStringLiteral("As-run logs: ") + heading.join(QStringLiteral(", "))};
        if (!window.Empty())
            heading.append(QStringLiteral("Time window: ") + window.Description());
        if (!custom.Empty())
            heading.append(QStringLiteral("Filter: ") + custom.Description());
        if (command.Report == TReportKind::ProofOfPlay)
            heading.append(QStringLiteral("Carts: ") + command.Carts.join(QStringLiteral(", ")));
        const QString title = command.Report ? ReportTitle(*command.Report) : QStringLiteral("As-Run Log");
        // The PDF writer writes the file itself, so no notice about cuts is produced on this path.
        if (!pdf(title, heading, table, command.Output, &why)) {
            *error = why;
            return kExportFileError;
        }
        return kExportOk;
    }
    // The notice is filled even on success when the Excel formats had to cut rows or cells.
    if (!WriteExport(table, command.Format, command.Output, &why, notice)) {
        *error = why;
        return kExportFileError;
    }
    return kExportOk;
}

int ExportCommandMain(const QStringList& args, const TPdfWriter& pdf)
{
    // Help anywhere in the arguments wins over everything else and exits with the success status.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(qPrintable(ExportUsage()), stdout);
        return kExportOk;
    }
    TExportCommand command;
    QString error;
    if (!ParseExportCommand(args, &command, &error)) {
        // Argument errors point to --help and exit with the bad-arguments status, without reading
        // any file.
        std::fprintf(stderr, "ranvue: %s\nTry 'ranvue --help' for the options.\n", qPrintable(error));
        return kExportBadArguments;
    }
    QString notice;
    const int status = RunExportCommand(command, &error, &notice, pdf);
    // Errors and, on success, the notice about cuts both go to stderr; stdout carries only the
    // help text.
    if (status != kExportOk)
        std::fprintf(stderr, "ranvue: %s\n", qPrintable(error));
    else if (!notice.isEmpty())
        std::fprintf(stderr, "ranvue: %s\n", qPrintable(notice));
    return status;
}
