/*
 * Writes small and very large export tables through WriteExport in each format and checks the
 * files, mostly by reading them back with Python readers: xlrd for the legacy workbook, openpyxl
 * for xlsx and the csv module for CSV. A TExportTable holds the header captions and a list of
 * rows, each with a flag marking group rows, a small integer and its cell texts. The tests cover
 * large compound-file workbooks, the Excel row and cell limits reported through the notice text,
 * zero bytes in text, CSV quoting and formula guarding, escaping in HTML and XML, and failure on
 * an unwritable path.
 */
#include "GridExport.h"
#include "TestHome.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class GridExportTest : public TTempHomeTest
{
protected:
    TExportTable Table() const
    {
        // Three columns, one group row with a single caption cell, and two records. The second
        // title holds an accented letter, angle brackets, an ampersand and quotes, to test
        // escaping.
        TExportTable t;
        t.Headers = QStringList{QStringLiteral("Hour"), QStringLiteral("Cart No"), QStringLiteral("Title")};
        t.Rows.push_back({true, 0, {QStringLiteral("Hour : 07  Count: 2 ")}});
        t.Rows.push_back({false, 1, {QStringLiteral("7 am"), QStringLiteral("M001"), QStringLiteral("Baba O'Riley")}});
        t.Rows.push_back({false, 1, {QStringLiteral("7 am"), QStringLiteral("M002"), QStringLiteral("Caf\u00e9 <Live> & \"more\"")}});
        return t;
    }

    // Runs a read-back script with Debian's python3 (which has python3-xlrd) on the file.
    QString ReadBack(const QString& script, const QString& file) const
    {
        // The script goes in with -c and the file as its first argument. A run gets up to two
        // minutes, a non-zero exit prints stderr, and the output is returned either way.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
        EXPECT_TRUE(python.waitForFinished(120000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput());
    }
};

// Prints the row and column counts, then rows 0, 1, the middle and the last, then the longest cell
// text, so a large sheet is checked without dumping it.
const QString kSheetSummary = QStringLiteral("import sys, xlrd\n"
                                             "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                             "print(sheet.nrows, sheet.ncols)\n"
                                             "for r in (0, 1, sheet.nrows // 2, sheet.nrows - 1):\n"
                                             "    print('|'.join(str(sheet.cell_value(r, c)) for c in range(sheet.ncols)))\n"
                                             "print(max(len(str(sheet.cell_value(r, c))) for r in range(sheet.nrows)"
                                             " for c in range(sheet.ncols)))\n");

// Past about 7 MB the compound file needs FAT sectors beyond the 109 its header lists.
TEST_F(GridExportTest, LargeExcelWorkbookReadsBackWhole)
{
    TExportTable t;
    t.Headers = QStringList{QStringLiteral("Cart No"), QStringLiteral("Title"), QStringLiteral("Artist")};
    // 31000 rows of about 120 characters take the file past 109 * 128 * 512 = 7,143,424 bytes.
    // That is all that 109 FAT sectors of 128 entries each can address in 512-byte sectors.
    const int rows = 31000;
    for (int i = 0; i < rows; ++i)
        t.Rows.push_back({false, 0,
                          {QStringLiteral("C%1").arg(i), QStringLiteral("Title %1 ").arg(i).leftJustified(70, u't'),
                           QStringLiteral("Artist %1 ").arg(i).leftJustified(40, u'a')}});
    const QString file = PathOf(QStringLiteral("big.xls"));
    QString error;
    // The notice starts out stale, to show that WriteExport clears it when nothing was cut.
    QString notice = QStringLiteral("stale");
    ASSERT_TRUE(WriteExport(t, TExportFormat::Excel, file, &error, &notice)) << error.toStdString();
    EXPECT_EQ(notice, QString());
    ASSERT_GT(QFileInfo(file).size(), 109 * 128 * 512);

    const QStringList out = ReadBack(kSheetSummary, file).split(u'\n');
    ASSERT_GE(out.size(), 6) << out.join(u'\n').toStdString();
    // 31000 records plus the header give 31001 rows; the middle row, 31001 // 2 = 15500, holds
    // record 15499.
    EXPECT_EQ(out[0], QStringLiteral("%1 3").arg(rows + 1));
    EXPECT_EQ(out[1], QStringLiteral("Cart No|Title|Artist"));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("C0|Title 0 t"))) << out[2].toStdString();
    EXPECT_TRUE(out[3].startsWith(QStringLiteral("C15499|Title 15499 t"))) << out[3].toStdString();
    EXPECT_TRUE(out[4].startsWith(QStringLiteral("C30999|Title 30999 t"))) << out[4].toStdString();
}

// Rows past the sheet's end and text past a cell's length are cut, and the user is told.
TEST_F(GridExportTest, ExcelSaysWhatItHadToCut)
{
    TExportTable t;
    t.Headers = QStringList{QStringLiteral("Title")};
    // One 300-character cell is over the 255-character cell limit.
    t.Rows.push_back({false, 0, {QString(300, u'L')}});
    // Long rows, so the FAT needs a chain of several DIFAT sectors too.
    for (int i = 1; i < 65535 + 7; ++i)
        t.Rows.push_back({false, 0, {QStringLiteral("r%1 ").arg(i).leftJustified(250, u'.')}});
    // With the header, 65542 records make 65543 rows, 7 over the limit of 65536.
    const QString file = PathOf(QStringLiteral("cut.xls"));
    QString error;
    QString notice;
    ASSERT_TRUE(WriteExport(t, TExportFormat::Excel, file, &error, &notice)) << error.toStdString();
    EXPECT_EQ(notice, QStringLiteral("An Excel sheet holds at most 65,536 rows: the last 7 row(s) were left out.\r\n"
                                     "1 cell(s) longer than 255 characters were cut to 255."));
    // Each extra DIFAT sector lists 127 FAT sectors, so a file this size needs at least two of
    // them.
    ASSERT_GT(QFileInfo(file).size(), (109 + 2 * 127) * 128 * 512);

    const QStringList out = ReadBack(kSheetSummary, file).split(u'\n');
    ASSERT_GE(out.size(), 6) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("65536 1"));
    // The last kept row, sheet row 65535, is record r65534; its 250 characters fit and come back
    // unchanged.
    EXPECT_EQ(out[4], QStringLiteral("r65534 ").leftJustified(250, u'.'));
    // The longest cell is the 300-character one, cut to 255.
    EXPECT_EQ(out[5], QStringLiteral("255"));

    // Other formats hold everything.
    ASSERT_TRUE(WriteExport(t, TExportFormat::Text, PathOf(QStringLiteral("cut.txt")), &error, &notice));
    // A text export clears the notice left by the Excel run.
    EXPECT_EQ(notice, QString());
}

// The workbook is read back by xlrd, which knows nothing of how it was written.
TEST_F(GridExportTest, ExcelWorkbookReadsBackWithAnIndependentReader)
{
    TExportTable t = Table();
    for (int i = 0; i < 300; ++i) // more than one sector of cells
        t.Rows.push_back({false, 1, {QStringLiteral("8 am"), QStringLiteral("M%1").arg(i, 3, 10, QChar(u'0')), QString(200, u'x')}});
    const QString file = PathOf(QStringLiteral("report.xls"));
    QString error;
    ASSERT_TRUE(WriteExport(t, TExportFormat::Excel, file, &error)) << error.toStdString();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), // the Debian interpreter, which has python3-xlrd
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "book = xlrd.open_workbook(sys.argv[1])\n"
                                 "sheet = book.sheet_by_index(0)\n"
                                 "print(book.nsheets, sheet.name, sheet.nrows, sheet.ncols)\n"
                                 "for r in range(4):\n"
                                 "    print('|'.join(str(sheet.cell_value(r, c)) for c in range(sheet.ncols)))\n"
                                 "print(sheet.cell_value(sheet.nrows - 1, 1))\n"),
                  file});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The book has one sheet, named As-Run Log. A group row has its caption in the first cell and
    // empty cells after it, and the accented and markup characters come back as written.
    EXPECT_EQ(out.split(u'\n').mid(0, 6),
              (QStringList{QStringLiteral("1 As-Run Log 304 3"), QStringLiteral("Hour|Cart No|Title"),
                           QStringLiteral("Hour : 07  Count: 2 ||"), QStringLiteral("7 am|M001|Baba O'Riley"),
                           QStringLiteral("7 am|M002|Caf\u00e9 <Live> & \"more\""), QStringLiteral("M299")}))
        << out.toStdString();
}

// libxlsxwriter takes C strings: a zero byte a faulty host put in a title must not end the cell.
TEST_F(GridExportTest, ExcelWorkbookKeepsTheTextPastAZeroByte)
{
    TExportTable t = Table();
    t.Rows.push_back({false,
                      1,
                      {QStringLiteral("9 am"), QStringLiteral("M003"),
                       QStringLiteral("Caf\u00e9") + QChar(0) + QStringLiteral(" Live")}});
    const QString file = PathOf(QStringLiteral("zero.xlsx"));
    QString error;
    ASSERT_TRUE(WriteExport(t, TExportFormat::Xlsx, file, &error)) << error.toStdString();
    const QStringList rows =
        ReadBack(QStringLiteral("import sys, openpyxl\n"
                                "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                "for row in ws.iter_rows(values_only=True):\n"
                                "    print('|'.join('' if v is None else v for v in row))\n"),
                 file)
            .split(u'\n', Qt::SkipEmptyParts);
    // The zero byte is dropped and the text after it kept, which gives Café Live.
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("Hour|Cart No|Title"), QStringLiteral("Hour : 07  Count: 2 ||"),
                           QStringLiteral("7 am|M001|Baba O'Riley"),
                           QStringLiteral("7 am|M002|Caf\u00e9 <Live> & \"more\""),
                           QStringLiteral("9 am|M003|Caf\u00e9 Live")}));
}

// Titles and messages come from the host and the music scheduler: whatever they hold, each
// stays one field, and none can run as a spreadsheet formula.
TEST_F(GridExportTest, CsvKeepsEveryCellWholeAndNoneRunsAsAFormula)
{
    struct TCase
    {
        QString Cell;
        QString ReadBack;
    };
    // Each case pairs a cell with what the CSV reader should return. Commas, quotes and line
    // breaks come back whole, and a leading =, +, - or @ gets an apostrophe in front. An = further
    // in is left alone, and an empty cell stays empty.
    const TCase cases[] = {
        {QStringLiteral("Caf\u00e9, \"Live\""), QStringLiteral("Caf\u00e9, \"Live\"")},
        {QStringLiteral("two\r\nlines"), QStringLiteral("two\r\nlines")},
        {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("'=HYPERLINK(\"http://x\")")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
        {QString(), QString()},
    };
    TExportTable t;
    t.Headers = QStringList{QStringLiteral("Title"), QStringLiteral("Cart No")};
    t.Rows.push_back({true, 0, {QStringLiteral("Hour : 07  Count: 8 ")}});
    for (const TCase& c : cases)
        t.Rows.push_back({false, 1, {c.Cell, QStringLiteral("M001")}});
    const QString file = PathOf(QStringLiteral("titles.csv"));
    QString error;
    ASSERT_TRUE(WriteExport(t, TExportFormat::Csv, file, &error)) << error.toStdString();
    // The file starts with a UTF-8 byte order mark, and the header line ends in CRLF.
    EXPECT_TRUE(ReadFile(QStringLiteral("titles.csv")).startsWith("\xEF\xBB\xBFTitle,Cart No\r\n"));
    // Python's csv module prints each record as a JSON list.
    const QStringList records = ReadBack(QStringLiteral("import sys, csv, json\n"
                                                        "for r in csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), strict=True):\n"
                                                        "    print(json.dumps(r))\n"),
                                         file)
                                    .split(u'\n', Qt::SkipEmptyParts);
    // The header, the group row and one record per case.
    ASSERT_EQ(records.size(), 2 + static_cast<qsizetype>(std::size(cases)));
    // The group row has its caption and an empty second field.
    EXPECT_EQ(records[1], QStringLiteral("[\"Hour : 07  Count: 8 \", \"\"]"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QJsonArray r = QJsonDocument::fromJson(records[static_cast<qsizetype>(i) + 2].toUtf8()).array();
        EXPECT_EQ(r.size(), 2) << records[static_cast<qsizetype>(i) + 2].toStdString();
        EXPECT_EQ(r.at(0).toString(), cases[i].ReadBack);
        EXPECT_EQ(r.at(1).toString(), QStringLiteral("M001"));
    }
}

TEST_F(GridExportTest, HtmlXmlAndTextHoldTheRowsEscaped)
{
    QString error;
    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Html, PathOf(QStringLiteral("r.htm")), &error));
    const QByteArray html = ReadFile(QStringLiteral("r.htm"));
    EXPECT_TRUE(html.contains("<th>Cart No</th>"));
    // The group row spans all three columns.
    EXPECT_TRUE(html.contains("<tr class=\"group\"><td colspan=\"3\">Hour : 07  Count: 2 </td></tr>"));
    EXPECT_TRUE(html.contains("<td>Caf\xc3\xa9 &lt;Live&gt; &amp; &quot;more&quot;</td>"));

    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Xml, PathOf(QStringLiteral("r.xml")), &error));
    const QByteArray xml = ReadFile(QStringLiteral("r.xml"));
    EXPECT_TRUE(xml.contains("<Group caption=\"Hour : 07  Count: 2 \">"));
    // The space in Cart No becomes an underscore in the XML element name.
    EXPECT_TRUE(xml.contains("<Row><Hour>7 am</Hour><Cart_No>M001</Cart_No><Title>Baba O'Riley</Title></Row>"));

    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Text, PathOf(QStringLiteral("r.txt")), &error));
    // Text is tab separated with CRLF lines. Group rows hold only the caption, and markup
    // characters are kept as they are.
    EXPECT_EQ(ReadFile(QStringLiteral("r.txt")),
              QByteArray("Hour\tCart No\tTitle\r\nHour : 07  Count: 2 \r\n7 am\tM001\tBaba O'Riley\r\n"
                         "7 am\tM002\tCaf\xc3\xa9 <Live> & \"more\"\r\n"));

    // A missing folder makes the write fail, and the error names the path.
    EXPECT_FALSE(WriteExport(Table(), TExportFormat::Text, PathOf(QStringLiteral("no/dir/r.txt")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/dir/r.txt")));
}

} // namespace
