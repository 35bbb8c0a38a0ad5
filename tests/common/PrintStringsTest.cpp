/*
 * Drives PrintStrings into a PDF at 600 dpi on Letter paper and checks the line spacing, where
 * pages break, and how test runs, stopped jobs and bad options end. The fixture's header hook
 * records each page number before drawing the standard header, so tests can count the pages laid
 * out even when nothing is printed.
 */
#include "TestHome.h"
#include "nvPrintStringsUnit01.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

class PrintStringsTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PathOf(QStringLiteral("out.pdf")));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setFullPage(false);
        options.Font = &font;
        options.Header = [this](QPainter& canvas, int page, const QRect& area, bool& go, const QString& title) {
            headers.push_back(page);
            StandardPrintHeader(canvas, page, area, go, title);
        };
        options.Footer = StandardPrintFooter;
        options.Title = QStringLiteral("About Zentor");
    }

    // How many lines the body holds, by the rule: a line is printed while its top stays at or
    // above the body bottom minus the text height.
    int LinesPerPage()
    {
        const TPrintLayout layout = PrintLayoutFor(printer, options);
        // "Ä" and "y" together span an accented capital and a descender, giving the full text
        // height.
        const int textHeight = QFontMetrics(font, &printer).boundingRect(QStringLiteral("\u00c4y")).height();
        int n = 0;
        // QRect::bottom() is one less than top plus height, hence the +1.
        for (int y = layout.Body.top(); y <= layout.Body.bottom() + 1 - textHeight; y += layout.LineStep)
            ++n;
        return n;
    }

    QPrinter printer{QPrinter::HighResolution};
    QFont font{QStringLiteral("Monospace"), 10};
    TPrintStringsOptions options;
    std::vector<int> headers;
};

TEST_F(PrintStringsTest, SixLinesPerInchAt600DpiAreHundredDotsApart)
{
    // Six lines per inch at 600 dots per inch gives 600 / 6 = 100 dots per line.
    EXPECT_EQ(PrintLayoutFor(printer, options).LineStep, 100);
    const TPrintLayout layout = PrintLayoutFor(printer, options);
    // Header, body and footer touch, with no gap between them.
    EXPECT_EQ(layout.Header.bottom() + 1, layout.Body.top());
    EXPECT_EQ(layout.Body.bottom() + 1, layout.Footer.top());
}

TEST_F(PrintStringsTest, AFullPageIsOnePageAndOneMoreLineStartsTheNext)
{
    const int perPage = LinesPerPage();
    ASSERT_GT(perPage, 40);
    QStringList lines;
    for (int i = 0; i < perPage; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    // Exactly one page of lines fits on one page and calls the header once.
    EXPECT_EQ(PrintStrings(printer, lines, options), 1);
    EXPECT_EQ(headers, (std::vector<int>{1}));
    EXPECT_GT(QFile(PathOf(QStringLiteral("out.pdf"))).size(), 0);

    headers.clear();
    lines.append(QStringLiteral("one more"));
    // One line past a full page needs a second page, with a header for each.
    EXPECT_EQ(PrintStrings(printer, lines, options), 2);
    EXPECT_EQ(headers, (std::vector<int>{1, 2}));
}

TEST_F(PrintStringsTest, TestRunsStoppedJobsAndBadArguments)
{
    const QStringList lines(300, QStringLiteral("x"));
    options.TestRun = true;
    EXPECT_EQ(PrintStrings(printer, lines, options), 0);
    EXPECT_GE(headers.size(), 2u); // laid out page by page all the same

    options.TestRun = false;
    headers.clear();
    // This footer stops the job after page 2. A stopped job returns 0 rather than the number of
    // pages done.
    options.Footer = [](QPainter&, int page, const QRect&, bool& go, const QString&) { go = page < 2; };
    EXPECT_EQ(PrintStrings(printer, lines, options), 0);
    EXPECT_EQ(headers, (std::vector<int>{1, 2}));

    // Margins this wide leave no printable width, so the call throws TPrinterError.
    options.LeftMargin = 6;
    options.RightMargin = 6;
    try {
        PrintStrings(printer, lines, options);
        ADD_FAILURE() << "no error for margins wider than the page";
    } catch (const TPrinterError& e) {
        EXPECT_STREQ(e.what(),
                     "nvPrintStrings: the supplied margins are too large, there is no area to print left on the page.");
    }

    options.Font = nullptr;
    // A missing font is rejected with std::invalid_argument.
    EXPECT_THROW(PrintStrings(printer, lines, options), std::invalid_argument);
}

} // namespace
