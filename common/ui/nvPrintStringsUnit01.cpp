/*
 * Prints a list of text lines over as many pages as needed, calling optional header and footer
 * callbacks on each page. PrintLayoutFor turns margins given in inches into rectangles in device
 * dots, kept inside the printable area. PrintStrings opens a painter on the printer and fills each
 * page's body one line step apart. Either callback can stop the job by clearing keepGoing. A
 * cancel or a test run aborts the job and returns 0. The standard header and footer draw a grey
 * rule with small grey text: the title above the body, the date-time and page number below it.
 */
#include "nvPrintStringsUnit01.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

int Dots(double dpi, double inches)
{
    // Inches to dots, rounded: 0.5 inch at 600 dpi is 300 dots.
    return static_cast<int>(std::lround(dpi * inches));
}

QFont DecorationFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    return font;
}

QPen GreyRule(const QPainter& canvas)
{
    // About one point wide and never under one dot: at 600 dpi, lround(600/72) = 8 dots.
    const int width = std::max(1, static_cast<int>(std::lround(canvas.device()->logicalDpiY() / 72.0)));
    return QPen(Qt::gray, width, Qt::SolidLine);
}

} // namespace

TPrintLayout PrintLayoutFor(const QPrinter& printer, const TPrintStringsOptions& options)
{
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    // Physical page and the printable area within it, in device dots.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const int offsetX = page.left() - paper.left();
    const int offsetY = page.top() - paper.top();
    // Margins smaller than the unprintable border are widened to it, and the right and bottom
    // edges stay inside the printable area.
    int left = std::max(Dots(dpiX, options.LeftMargin), offsetX);
    int top = std::max(Dots(dpiY, options.TopMargin), offsetY);
    int right = std::min(paper.width() - Dots(dpiX, options.RightMargin), page.width() + offsetX);
    int bottom = std::min(paper.height() - Dots(dpiY, options.BottomMargin), page.height() + offsetY);
    // Shifted by the border so the values are relative to the printable area's top-left. At 600
    // dpi with a 100-dot border and 0.5-inch margin: max(300,100) = 300, which becomes 200.
    left -= offsetX;
    right -= offsetX;
    top -= offsetY;
    bottom -= offsetY;
    // Margins that leave no body area are an error, raised before any page is drawn.
    if (left >= right || top >= bottom)
        throw TPrinterError(
            "nvPrintStrings: the supplied margins are too large, there is no area to print left on the page.");
    TPrintLayout layout;
    layout.Body = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // The header spans from the printable top to just above the body, and the footer from the
    // body's bottom to the printable bottom.
    layout.Header = QRect(QPoint(left, 0), QPoint(right - 1, top - 1));
    layout.Footer = QRect(QPoint(left, bottom), QPoint(right - 1, page.height() - 1));
    // Distance between line tops: 600 dpi at 6 lines per inch gives 100 dots.
    layout.LineStep = static_cast<int>(std::lround(dpiY / options.LinesPerInch));
    return layout;
}

int PrintStrings(QPrinter& printer, const QStringList& lines, const TPrintStringsOptions& options)
{
    // Checked before the painter opens, so a missing font starts no print job.
    if (!options.Font)
        throw std::invalid_argument("nvPrintStrings: requires a valid aFont parameter!");
    QPainter canvas;
    if (!canvas.begin(&printer))
        throw TPrinterError("nvPrintStrings: unable to start the print job.");
    TPrintLayout layout;
    try {
        layout = PrintLayoutFor(printer, options);
    } catch (const TPrinterError&) {
        // The job is aborted before the error is rethrown, so no empty page goes out.
        printer.abort();
        canvas.end();
        throw;
    }
    canvas.setFont(*options.Font);
    // Measured on "Äy" so the height covers an accent above and a descender below.
    const int textHeight = QFontMetrics(*options.Font, &printer).boundingRect(QStringLiteral("\u00c4y")).height();
    bool keepGoing = true;
    int page = 1;
    qsizetype next = 0;
    while (next < lines.size() && keepGoing) {
        if (options.Header)
            options.Header(canvas, page, layout.Header, keepGoing, options.Title);
        // Font and pen are set again after the header, because the callback may have changed them.
        canvas.setFont(*options.Font);
        canvas.setPen(Qt::black);
        int y = layout.Body.top();
        // A line is drawn only if its full text height fits in the body. With body 0..999, text
        // height 80 and step 100, lines start at 0 through 900, giving ten per page.
        while (next < lines.size() && y <= layout.Body.bottom() + 1 - textHeight) {
            canvas.drawText(QRect(layout.Body.left(), y, layout.Body.width(), textHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                            lines[next]);
            ++next;
            y += layout.LineStep;
        }
        if (options.Footer)
            options.Footer(canvas, page, layout.Footer, keepGoing, options.Title);
        // A new page starts only when lines remain and nothing cancelled, so no blank page trails
        // the text.
        if (next < lines.size() && keepGoing) {
            ++page;
            printer.newPage();
        }
    }
    // A test run draws every page and then aborts the job, so it prints nothing and returns 0.
    if (!keepGoing || options.TestRun) {
        printer.abort();
        canvas.end();
        return 0;
    }
    canvas.end();
    return page;
}

void StandardPrintHeader(QPainter& canvas, int, const QRect& area, bool&, const QString& title)
{
    const double dpiY = canvas.device()->logicalDpiY();
    canvas.save();
    canvas.setPen(GreyRule(canvas));
    // The rule lies dpi/18 above the body: at 600 dpi, lround(33.3) = 33 dots.
    const int ruleY = area.bottom() + 1 - static_cast<int>(std::lround(dpiY / 18.0));
    canvas.drawLine(area.left(), ruleY, area.right(), ruleY);
    const QFont font = DecorationFont();
    canvas.setFont(font);
    canvas.setPen(Qt::gray);
    const QFontMetrics metrics(font, canvas.device());
    // The title's bottom sits dpi/10 above the body, clear of the rule below it.
    const int top = area.bottom() + 1 - static_cast<int>(std::lround(dpiY / 10.0)) - metrics.height();
    canvas.drawText(QPoint(area.left(), top + metrics.ascent()),
                    title.isEmpty() ? QStringLiteral("Norvale Print Results") : title);
    canvas.restore();
}

void StandardPrintFooter(QPainter& canvas, int page, const QRect& area, bool&, const QString&)
{
    const double dpiY = canvas.device()->logicalDpiY();
    canvas.save();
    canvas.setPen(GreyRule(canvas));
    canvas.drawLine(area.left(), area.top(), area.right(), area.top());
    const QFont font = DecorationFont();
    canvas.setFont(font);
    canvas.setPen(Qt::gray);
    const QFontMetrics metrics(font, canvas.device());
    // The footer text starts dpi/18 below the rule at the top of the footer area.
    const int top = area.top() + static_cast<int>(std::lround(dpiY / 18.0));
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u' ' + locale.toString(now.time(), QLocale::LongFormat);
    canvas.drawText(QPoint(area.left(), top + metrics.ascent()), stamp);
    const QString pageText = QStringLiteral("Page %1").arg(page);
    // The page number ends at the area's right edge: its width is subtracted from that edge.
    canvas.drawText(QPoint(area.right() + 1 - metrics.horizontalAdvance(pageText), top + metrics.ascent()), pageText);
    canvas.restore();
}
