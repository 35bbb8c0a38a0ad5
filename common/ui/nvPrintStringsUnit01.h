#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QPainter;
class QPrinter;

// A printer-side failure (bad margins); what() is the text to show.
class TPrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Draws a page's header or footer. Clearing keepGoing stops the job.
using TPrintDecoration = std::function<void(QPainter& canvas, int page, const QRect& area, bool& keepGoing, const QString& title)>;

struct TPrintStringsOptions
{
    const QFont* Font = nullptr; // required
    bool TestRun = false;        // lay out, then cancel
    double LeftMargin = 0.75;    // inches
    double RightMargin = 0.5;
    double TopMargin = 0.75;
    double BottomMargin = 0.5;
    double LinesPerInch = 6;
    TPrintDecoration Header;
    TPrintDecoration Footer;
    QString Title;
};

// Prints lines on printer, one printer line each (never wrapped), page by page, with header and
// footer. Returns the pages printed; 0 for a test run or a job stopped by a decoration.
// Throws TPrinterError when the margins leave nothing to print on, std::invalid_argument
// without a font.
int PrintStrings(QPrinter& printer, const QStringList& lines, const TPrintStringsOptions& options);

// The standard decorations: the title (or "Norvale Print Results") over a grey rule; a grey
// rule over the date and time and "Page n".
void StandardPrintHeader(QPainter& canvas, int page, const QRect& area, bool& keepGoing, const QString& title);
void StandardPrintFooter(QPainter& canvas, int page, const QRect& area, bool& keepGoing, const QString& title);

// The rule the body and the decorations are laid out by; exposed for tests.
struct TPrintLayout
{
    QRect Body;
    QRect Header;
    QRect Footer;
    int LineStep = 0;
};
TPrintLayout PrintLayoutFor(const QPrinter& printer, const TPrintStringsOptions& options);
