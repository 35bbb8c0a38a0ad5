/*
 * Runs the built command-line exporter as a child process with every display variable removed,
 * then checks each written file with an independent reader: a Python script or pdftotext, never
 * the exporter's own code. Ranvue starts the binary, waits up to two minutes, and packs the exit
 * code and both output streams into a TRun. Python runs one of the reader scripts on a file and
 * returns its stdout, one table row per line with cells joined by '|'. Each test compares those
 * lines with expected strings. Exit status 0 means success, 2 means bad arguments, and 1 means a
 * file could not be read or written; failed runs must leave no output behind.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// These are two consecutive days of logs. Tests pass both, so a window that crosses midnight, such
// as 22:00 to noon the next day, draws rows from each file.
const QString kDay1 = QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/20140305_Zentor_Log.Txt");
const QString kDay2 = QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/20140306_Zentor_Log.Txt");

// Status stays -1 when the child timed out or crashed, so an exit-code check then fails rather
// than matching 0, 1 or 2.
struct TRun
{
    int Status = -1;
    QString Out, Err;
};

// ranvue run as cron runs it: no display of any kind.
TRun Ranvue(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these leaves the child no display to connect to and no platform override, so any
    // dependence on a screen shows up in these tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    // The binary path comes from a build-time macro. Arguments go in as separate list entries, so
    // paths with spaces need no quoting.
    p.start(QStringLiteral(RANVUE_BINARY), args);
    TRun run;
    // On timeout the child is killed and then waited for, so no process outlives the test. The
    // returned run keeps Status -1 and empty streams.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "ranvue did not finish";
        return run;
    }
    // exitCode() only has meaning after a normal exit, so a crash is recorded as -1.
    run.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read only after the process has ended; QProcess buffers them until then.
    run.Out = QString::fromUtf8(p.readAllStandardOutput());
    run.Err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// An independent reader: Debian's python3 with xlrd and openpyxl.
QString Python(const QString& script, const QString& file)
{
    QProcess python;
    // The script is passed with -c, and the file path becomes the script's sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // These are non-fatal expectations, so a failing reader still returns whatever it printed. The
    // caller's comparison then shows the difference, and the reader's stderr is attached to the
    // failure.
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Each reader prints the table's rows, cells joined by "|", empty cells empty.
const char* const kReadXls =
    "import sys, xlrd\n"
    "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
    "for r in range(s.nrows): print('|'.join(str(s.cell_value(r, c)) for c in range(s.ncols)))\n";
// Cells that openpyxl returns as None print as empty strings, which keeps empty cells looking the
// same as in the other readers.
const char* const kReadXlsx =
    "import sys, openpyxl\n"
    "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb'), read_only=True).worksheets[0]\n"
    "for row in ws.iter_rows(values_only=True):\n"
    "    print('|'.join('' if v is None else str(v) for v in row))\n";
// Besides reading, this script asserts the byte-order mark, CR LF line ends with no bare LF, and
// an equal field count in every record. strict=True also rejects malformed quoting. Any failed
// assertion makes Python exit non-zero, which Python() reports.
const char* const kReadCsv =
    "import sys, csv\n"
    "raw = open(sys.argv[1], 'rb').read()\n"
    "assert raw.startswith(b'\\xef\\xbb\\xbf'), 'no byte-order mark'\n"
    "assert b'\\r\\n' in raw and b'\\n' not in raw.replace(b'\\r\\n', b''), 'lines must end in CR LF'\n"
    "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), strict=True))\n"
    "assert len(set(len(r) for r in rows)) == 1, 'ragged records'\n"
    "for r in rows: print('|'.join(r))\n";
// This is a minimal table parser. Each tr opens a row and the text inside each td or th becomes
// one cell; text outside cells is ignored. rows and cell are class attributes, shared by the
// single instance made here.
const char* const kReadHtml =
    "import sys, html.parser\n"
    "class P(html.parser.HTMLParser):\n"
    "    rows = []; cell = None\n"
    "    def handle_starttag(self, t, a):\n"
    "        if t == 'tr': self.rows.append([])\n"
    "        if t in ('td', 'th'): self.cell = ''\n"
    "    def handle_endtag(self, t):\n"
    "        if t in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None\n"
    "    def handle_data(self, d):\n"
    "        if self.cell is not None: self.cell += d\n"
    "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
    "for r in p.rows: print('|'.join(r))\n";
// This reader collects Row elements from anywhere in the tree and prints the text of their
// children. It prints no header line, which is why the xml case sets Header to false.
const char* const kReadXml = "import sys, xml.etree.ElementTree as E\n"
                             "root = E.parse(sys.argv[1]).getroot()\n"
                             "for row in root.iter('Row'): print('|'.join(c.text or '' for c in row))\n";

// PathOf names files inside the Home() folder of this fixture, and one test checks that folder's
// listing exactly.
class RanvueCommandLineTest : public TTempHomeTest
{};

// The entries of the overnight hours, in every format, read back by a reader of its own.
TEST_F(RanvueCommandLineTest, ExportsTheEntriesOfAWindowInEveryFormat)
{
    // These are the nine grid columns. The three rows are the only entries in hours 22, 23 and 0
    // between the --from and --to times. The 23:59:59.999 row tests the last millisecond of hour
    // 23, and the last row holds a comma, quotes and accented letters to test quoting and
    // encoding.
    const QString header = QStringLiteral("Date|Hour|Event Time|Cart No|Category|Source|Status|Title|Artist");
    const QStringList rows{
        QStringLiteral(
            "2014-03-05|22|2014-03-05 22:30:00.000|M003|MUSIC|Inventory|OK|Teenage Wasteland|The Who"),
        QStringLiteral("2014-03-05|23|2014-03-05 23:59:59.999|S100|Spots|AltMsg|OK|Posted alternate "
                       "message|Joe's Garage spring sale"),
        QStringLiteral(
            "2014-03-06|00|2014-03-06 00:00:00.000|M002|MUSIC|MusicDB|OK|Caf\u00e9, \"Live\"|An\u00e9 Band"),
    };
    struct TCase
    {
        const char* File;
        const char* Format; // empty: from the extension
        const char* Reader;
        // This is false only for XML, whose reader prints Row elements and no header.
        bool Header;
    };
    // The .dat case takes its writer from --format xlsx rather than from the extension, and the
    // xlsx reader must still open it.
    const TCase cases[] = {
        {"night.xls", "", kReadXls, true},  {"night.xlsx", "", kReadXlsx, true},
        {"night.csv", "", kReadCsv, true},  {"night.htm", "", kReadHtml, true},
        {"night.xml", "", kReadXml, false}, {"night.dat", "xlsx", kReadXlsx, true},
    };
    for (const TCase& c : cases) {
        const QString file = PathOf(QString::fromLatin1(c.File));
        QStringList args{QStringLiteral("--export"),    file,
                         QStringLiteral("--from"),      QStringLiteral("2014-03-05 22:00"),
                         QStringLiteral("--to"),        QStringLiteral("2014-03-06 12:00"),
                         QStringLiteral("--hours=22-0")};
        // An empty Format string starts with its terminator, so --format is added only for the
        // .dat case.
        if (*c.Format)
            args << QStringLiteral("--format") << QString::fromLatin1(c.Format);
        // The log files go after all options, day 1 before day 2.
        const TRun run = Ranvue(args << kDay1 << kDay2);
        ASSERT_EQ(run.Status, 0) << c.File << ": " << run.Err.toStdString();
        // SkipEmptyParts drops the empty piece that the final newline leaves.
        QStringList got = Python(QString::fromLatin1(c.Reader), file).split(u'\n', Qt::SkipEmptyParts);
        const QStringList expected = c.Header ? QStringList{header} + rows : rows;
        EXPECT_EQ(got, expected) << c.File;
    }

    // The text format: the headers and rows tab-separated, readable as they are.
    const QString text = PathOf(QStringLiteral("night.txt"));
    // The txt output is checked directly, not through Python. This run also passes --hours and
    // 22-0 as two arguments instead of --hours=22-0, so both spellings are exercised.
    ASSERT_EQ(Ranvue({QStringLiteral("--export"), text, QStringLiteral("--hours"), QStringLiteral("22-0"),
                      QStringLiteral("--from"), QStringLiteral("2014-03-05 22:00"), QStringLiteral("--to"),
                      QStringLiteral("2014-03-06 12:00"), kDay1, kDay2})
                  .Status,
              0);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on CR LF also checks line ends: a file using bare LF would come back as one long
    // line and fail the comparison.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l.replace(u'\t', u'|');
    EXPECT_EQ(lines, QStringList{header} + rows);
}

TEST_F(RanvueCommandLineTest, ReportsGoToSpreadsheetsAndCsv)
{
    const QString csv = PathOf(QStringLiteral("failures.csv"));
    TRun run = Ranvue({QStringLiteral("--export"), csv, QStringLiteral("--report"),
                       QStringLiteral("failures"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QStringList failures = Python(QString::fromLatin1(kReadCsv), csv).split(u'\n', Qt::SkipEmptyParts);
    // The report comes back as twelve lines: a header, group headings, entries and a closing
    // total. Only four of them are pinned here.
    ASSERT_EQ(failures.size(), 12);
    EXPECT_EQ(failures[0], QStringLiteral("Event Time|Cart No|Category|Status|Source|Title|Artist"));
    // A group heading fills only the first cell, so the six empty cells print as six separators,
    // matching the seven-column header.
    EXPECT_EQ(failures[1], QStringLiteral("Failed / (no source): 1 entry||||||"));
    // A cell a spreadsheet would take for a formula keeps a leading apostrophe.
    EXPECT_EQ(failures[8],
              QStringLiteral("2014-03-05 00:00:00.000|||Start Pgrm|None|'---- Program Started ----|"));
    // The total counts 5 entries out of 12 lines, because the header, headings and total are not
    // entries.
    EXPECT_EQ(failures[11], QStringLiteral("Total: 5 entries||||||"));

    const QString xlsx = PathOf(QStringLiteral("proof.xlsx"));
    // --carts names the carts the proof covers. Z000 has no airings in these logs, yet it still
    // gets its own heading and is counted among the 2 carts in the total.
    run =
        Ranvue({QStringLiteral("--export"), xlsx, QStringLiteral("--report"), QStringLiteral("proof-of-play"),
                QStringLiteral("--carts"), QStringLiteral("S200,Z000"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(Python(QString::fromLatin1(kReadXlsx), xlsx).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Cart No|Date|Time|Title|Artist|Status"),
                           QStringLiteral("Cart S200: 1 airing|||||"),
                           QStringLiteral("S200|2014-03-05|12:00:00|Posted alternate message|Bakery|OK"),
                           QStringLiteral("Cart Z000: 0 airings|||||"),
                           QStringLiteral("Total: 1 airing of 2 carts|||||")}));
    // Run again, the workbook is replaced whole and nothing is left beside it.
    run =
        Ranvue({QStringLiteral("--export"), xlsx, QStringLiteral("--report"), QStringLiteral("proof-of-play"),
                QStringLiteral("--carts"), QStringLiteral("M004"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // value(1) gives an empty string if fewer lines came back, so a short workbook shows up as a
    // mismatch rather than a crash.
    EXPECT_EQ(Python(QString::fromLatin1(kReadXlsx), xlsx).split(u'\n', Qt::SkipEmptyParts).value(1),
              QStringLiteral("Cart M004: 1 airing|||||"));
    // QDir::Hidden is included so that a hidden temporary or lock file left by the rewrite would
    // also appear. The default QDir sort is by name, so the expected list is alphabetical.
    EXPECT_EQ(QDir(Home()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("failures.csv"), QStringLiteral("proof.xlsx")}));

    const QString xls = PathOf(QStringLiteral("carts.xls"));
    // A --to given as a bare date takes the whole of 2014-03-05, so this table counts day 1 only.
    run =
        Ranvue({QStringLiteral("--export"), xls, QStringLiteral("--report"), QStringLiteral("plays-by-cart"),
                QStringLiteral("--to"), QStringLiteral("2014-03-05"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QStringList carts = Python(QString::fromLatin1(kReadXls), xls).split(u'\n', Qt::SkipEmptyParts);
    // The header comes first and the Total row last.
    ASSERT_EQ(carts.size(), 7);
    // The columns are cart, category, plays, first airing and last airing. S100 aired 3 times on
    // the day, last at 23:59:59.999, the final millisecond a --to date keeps.
    EXPECT_EQ(carts[1], QStringLiteral("S100|Spots|3|2014-03-05 06:15:00.000|2014-03-05 23:59:59.999"));
    // The Total row fills only the plays column, with 8, and leaves the name and time columns
    // empty.
    EXPECT_EQ(carts[6], QStringLiteral("Total||8||"));
}

// A custom filter saved from the window narrows the export as it narrows the view.
TEST_F(RanvueCommandLineTest, ASavedCustomFilterNarrowsTheExport)
{
    // This is a filter in the saved format with one condition: column 9, Artist in the grid,
    // against the pattern 'the w*'. It matches the capitalised artist below, so the match ignores
    // case.
    WriteFile(QStringLiteral("who.flt"), "[Filter]\r\nCount=1\r\nColumn1=9\r\nPattern1=the w*\r\n");
    const QString csv = PathOf(QStringLiteral("who.csv"));
    // The filter narrows the rows before the report counts them, so plays-by-title lists only that
    // artist's titles.
    const TRun run = Ranvue({QStringLiteral("--export"), csv, QStringLiteral("--filter"),
                             PathOf(QStringLiteral("who.flt")), QStringLiteral("--report"),
                             QStringLiteral("plays-by-title"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // The first title has 3 plays spread over both days and the second has 1, so the Total is 4.
    EXPECT_EQ(
        Python(QString::fromLatin1(kReadCsv), csv).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{
            QStringLiteral("Title|Artist|Plays|First Aired|Last Aired"),
            QStringLiteral("Baba O'Riley|The Who|3|2014-03-05 00:00:05.120|2014-03-06 01:30:00.000"),
            QStringLiteral("Teenage Wasteland|The Who|1|2014-03-05 22:30:00.000|2014-03-05 22:30:00.000"),
            QStringLiteral("Total||4||")}));
}

// Printed pages from cron: drawn off screen, the widest report still whole across the page.
TEST_F(RanvueCommandLineTest, PrintsAReportToPdfWithoutADisplay)
{
    // The test skips rather than fails when pdftotext is missing, since it is the only reader of
    // the PDF here.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = PathOf(QStringLiteral("failures.pdf"));
    // A --from given as a bare date starts at midnight on 2014-03-06, so only the second day's
    // failures are printed.
    const TRun run =
        Ranvue({QStringLiteral("--export"), pdf, QStringLiteral("--report"), QStringLiteral("failures"),
                QStringLiteral("--from"), QStringLiteral("2014-03-06"), kDay1, kDay2});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    QProcess p;
    // -layout keeps each table row on one text line, and '-' sends the text to stdout.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    QStringList lines;
    // simplified() collapses the layout padding to single spaces, so each expected line can be
    // matched word for word.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        lines.append(l.simplified());
    // The long entry line must come out whole on one line, which shows that every column fits
    // across the page. The header lines name both logs and the window.
    for (const char* text : {"Failures", "As-run logs: 20140305_Zentor_Log.Txt, 20140306_Zentor_Log.Txt",
                             "Time window: from 2014-03-06", "Failed / Maestro: 1 entry",
                             "2014-03-06 01:30:00.000 M001 MUSIC Failed Maestro Baba O'Riley The Who",
                             "Stop Pgrm / None: 1 entry", "Total: 2 entries"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(text))) << text << "\n"
                                                               << lines.join(u'\n').toStdString();
}

TEST_F(RanvueCommandLineTest, BadArgumentsExitWithTwoAndSayWhy)
{
    const QString out = PathOf(QStringLiteral("out.csv"));
    struct TCase
    {
        QStringList Args;
        const char* Says;
    };
    // Each argument mistake must be caught before anything is written, giving status 2, a message
    // naming the problem, and no out.csv.
    const TCase cases[] = {
        {{QStringLiteral("--export")}, "--export needs a value"},
        {{QStringLiteral("--export"), out}, "no as-run log files"},
        {{QStringLiteral("--export"), PathOf(QStringLiteral("out.odt")), kDay1}, "cannot tell the format"},
        {{QStringLiteral("--export"), out, QStringLiteral("--format"), QStringLiteral("docx"), kDay1},
         "unknown format"},
        {{QStringLiteral("--export"), out, QStringLiteral("--report"), QStringLiteral("royalties"), kDay1},
         "unknown report"},
        {{QStringLiteral("--export"), out, QStringLiteral("--report"), QStringLiteral("proof-of-play"),
          kDay1},
         "needs --carts"},
        {{QStringLiteral("--export"), out, QStringLiteral("--carts"), QStringLiteral("S100"), kDay1},
         "--carts goes with"},
        {{QStringLiteral("--export"), out, QStringLiteral("--from"), QStringLiteral("2014-03-06"),
          QStringLiteral("--to"), QStringLiteral("2014-03-05"), kDay1},
         "starts (2014-03-06) after it ends"},
        {{QStringLiteral("--export"), out, QStringLiteral("--from"), QStringLiteral("yesterday"), kDay1},
         "Unreadable"},
        {{QStringLiteral("--export"), out, QStringLiteral("--hours"), QStringLiteral("9-25"), kDay1},
         "Unreadable hours"},
        {{QStringLiteral("--export"), out, QStringLiteral("--since"), QStringLiteral("2014"), kDay1},
         "unknown option --since"},
    };
    for (const TCase& c : cases) {
        const TRun run = Ranvue(c.Args);
        EXPECT_EQ(run.Status, 2) << c.Args.join(u' ').toStdString();
        // Only a substring is matched, so the surrounding wording may change.
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        // out.csv is checked after every case, so a file left behind by one run would fail that
        // case and every later one.
        EXPECT_FALSE(QFileInfo::exists(out)) << c.Args.join(u' ').toStdString();
    }
    const TRun help = Ranvue({QStringLiteral("--help")});
    EXPECT_EQ(help.Status, 0);
    // The help text must name the options, a report name, and the meaning of exit status 2.
    for (const char* text : {"--export FILE", "--report NAME", "proof-of-play", "--hours", "2 bad arguments"})
        EXPECT_TRUE(help.Out.contains(QString::fromLatin1(text))) << text;
}

// "--export $OUT /var/lib/zentor/*.Txt" with $OUT empty makes the first log the output: the
// export refuses it and every file it reads stays as it was.
TEST_F(RanvueCommandLineTest, AnOutputThatIsAlsoReadIsRefusedAndLeftAlone)
{
    // The logs are copied into the home folder so the test owns every file it reads. today.txt is
    // then made a symlink to the second day.
    QDir(Home()).mkdir(QStringLiteral("logs"));
    const QString day1 = PathOf(QStringLiteral("logs/20140305_Zentor_Log.Txt"));
    const QString day2 = PathOf(QStringLiteral("logs/20140306_Zentor_Log.Txt"));
    ASSERT_TRUE(QFile::copy(kDay1, day1));
    ASSERT_TRUE(QFile::copy(kDay2, day2));
    WriteFile(QStringLiteral("who.flt"), "[Filter]\r\nCount=1\r\nColumn1=9\r\nPattern1=the w*\r\n");
    const QString filter = PathOf(QStringLiteral("who.flt"));
    const QString linked = PathOf(QStringLiteral("today.txt"));
    ASSERT_TRUE(QFile::link(day2, linked));
    // This returns an empty array when a file cannot be opened, so a deleted file also differs
    // from its saved bytes.
    const auto bytes = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before1 = bytes(day1), before2 = bytes(day2), beforeFilter = bytes(filter);
    // These are four ways the output can name an input: the same path, a path through '..', a
    // symlink to a log, and the filter file also passed to --filter. The second and third match an
    // input only once '..' or the link is resolved.
    const QStringList cases[] = {
        {QStringLiteral("--export"), day1, day1, day2},
        {QStringLiteral("--export"), PathOf(QStringLiteral("logs/../logs/20140306_Zentor_Log.Txt")),
         QStringLiteral("--format"), QStringLiteral("csv"), day1, day2},
        {QStringLiteral("--export"), linked, day1, day2},
        {QStringLiteral("--export"), filter, QStringLiteral("--format"), QStringLiteral("txt"),
         QStringLiteral("--filter"), filter, day1},
    };
    for (const QStringList& args : cases) {
        const TRun run = Ranvue(args);
        EXPECT_EQ(run.Status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("is also read"))) << run.Err.toStdString();
    }
    // The bytes of every input are unchanged, and the link is still a link rather than a regular
    // file.
    EXPECT_EQ(bytes(day1), before1);
    EXPECT_EQ(bytes(day2), before2);
    EXPECT_EQ(bytes(filter), beforeFilter);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(RanvueCommandLineTest, FilesThatCannotBeReadOrWrittenExitWithOne)
{
    const QString out = PathOf(QStringLiteral("out.csv"));
    // The second log does not exist, so the run exits 1 even though the first log reads fine, and
    // no output is written.
    TRun run =
        Ranvue({QStringLiteral("--export"), out, kDay1, PathOf(QStringLiteral("20140307_Zentor_Log.Txt"))});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no such file"))) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    run = Ranvue({QStringLiteral("--export"), out, QStringLiteral("--filter"),
                  PathOf(QStringLiteral("none.flt")), kDay1});
    // A missing filter file also exits 1, with a message naming the filter file.
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("filter file"))) << run.Err.toStdString();

    // The folder 'missing' does not exist, so both the CSV and the xlsx writer must report that
    // they cannot write. The test expects this instead of the folder being created.
    for (const char* name : {"missing/out.csv", "missing/out.xlsx"}) {
        run = Ranvue({QStringLiteral("--export"), PathOf(QString::fromLatin1(name)), kDay1});
        EXPECT_EQ(run.Status, 1) << name;
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Unable to write"))) << run.Err.toStdString();
    }
}

} // namespace
