#include "GridExport.h"
#include "TestHome.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

class GridExportTest : public TTempHomeTest
{
protected:
    TExportTable Table() const
    {
        TExportTable t;
        t.Headers = QStringList{QStringLiteral("Hour"), QStringLiteral("Cart No"), QStringLiteral("Title")};
        t.Rows.push_back({true, 0, {QStringLiteral("Hour : 07  Count: 2 ")}});
        t.Rows.push_back({false, 1, {QStringLiteral("7 am"), QStringLiteral("M001"), QStringLiteral("Baba O'Riley")}});
        t.Rows.push_back({false, 1, {QStringLiteral("7 am"), QStringLiteral("M002"), QStringLiteral("Caf\u00e9 <Live> & \"more\"")}});
        return t;
    }
};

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
    EXPECT_EQ(out.split(u'\n').mid(0, 6),
              (QStringList{QStringLiteral("1 As-Run Log 304 3"), QStringLiteral("Hour|Cart No|Title"),
                           QStringLiteral("Hour : 07  Count: 2 ||"), QStringLiteral("7 am|M001|Baba O'Riley"),
                           QStringLiteral("7 am|M002|Caf\u00e9 <Live> & \"more\""), QStringLiteral("M299")}))
        << out.toStdString();
}

TEST_F(GridExportTest, HtmlXmlAndTextHoldTheRowsEscaped)
{
    QString error;
    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Html, PathOf(QStringLiteral("r.htm")), &error));
    const QByteArray html = ReadFile(QStringLiteral("r.htm"));
    EXPECT_TRUE(html.contains("<th>Cart No</th>"));
    EXPECT_TRUE(html.contains("<tr class=\"group\"><td colspan=\"3\">Hour : 07  Count: 2 </td></tr>"));
    EXPECT_TRUE(html.contains("<td>Caf\xc3\xa9 &lt;Live&gt; &amp; &quot;more&quot;</td>"));

    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Xml, PathOf(QStringLiteral("r.xml")), &error));
    const QByteArray xml = ReadFile(QStringLiteral("r.xml"));
    EXPECT_TRUE(xml.contains("<Group caption=\"Hour : 07  Count: 2 \">"));
    EXPECT_TRUE(xml.contains("<Row><Hour>7 am</Hour><Cart_No>M001</Cart_No><Title>Baba O'Riley</Title></Row>"));

    ASSERT_TRUE(WriteExport(Table(), TExportFormat::Text, PathOf(QStringLiteral("r.txt")), &error));
    EXPECT_EQ(ReadFile(QStringLiteral("r.txt")),
              QByteArray("Hour\tCart No\tTitle\r\nHour : 07  Count: 2 \r\n7 am\tM001\tBaba O'Riley\r\n"
                         "7 am\tM002\tCaf\xc3\xa9 <Live> & \"more\"\r\n"));

    EXPECT_FALSE(WriteExport(Table(), TExportFormat::Text, PathOf(QStringLiteral("no/dir/r.txt")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/dir/r.txt")));
}

} // namespace
