/*
 * Shows, prints, saves as PDF and exports report tables built from an event view's rows.
 * AddReportsMenu adds actions that look up the active view when triggered and call ShowReport.
 * ShowReport runs the report over the rows the view's filters let through and opens a
 * self-deleting TfrmReport holding its own copy of the table. PrintReport lays the table out as
 * text lines; the dialog's Print button and WriteReportPdf both use it, and WriteReportPdf writes
 * to a hidden file beside the target before renaming it into place. InHome resolves relative file
 * names against the home folder.
 */
#include "ReportWindow.h"

#include "GridExport.h"
#include "Ranvue.h"
#include "RanvueCommandLine.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvPrintStringsUnit01.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A report file named without a folder goes to the home folder, not wherever Ranvue was started.
QString InHome(const QString& name)
{
    // Example: "Failures.pdf" becomes the program folder joined with "Failures.pdf", while
    // "/tmp/Failures.pdf" is kept as given.
    return QFileInfo(name).isRelative() ? nv::JoinPath(nv::ProgramFolder(), name) : name;
}

} // namespace

int PrintReport(QPrinter& printer, const QString& title, const QStringList& heading,
                const TExportTable& table, QString* error)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(title);
    // Heading lines come first, then one blank line only when there is a heading, then the table
    // as text.
    QStringList lines = heading;
    if (!heading.isEmpty())
        lines.append(QString());
    lines += ReportLines(table);
    // Starting at 1 keeps the divisor of the font size above zero even when every line is empty.
    qsizetype widest = 1;
    for (const QString& l : lines)
        widest = std::max(widest, l.size());
    TPrintStringsOptions options;
    // A fixed-pitch character is about 0.6 of its point size wide.
    const double across =
        printer.pageLayout().fullRectPoints().width() - 72.0 * (options.LeftMargin + options.RightMargin);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    // The size that makes the widest line fill the width, bounded to 5–8 points. Example: 700
    // points across and a 120-character line give 700 / 72 ≈ 9.7, printed at 8; a 200-character
    // line gives about 5.8; a 300-character line gives 3.9, raised to 5.
    font.setPointSizeF(std::clamp(across / (0.6 * static_cast<double>(widest)), 5.0, 8.0));
    // options keeps only a pointer to font, which stays alive until PrintStrings has returned.
    options.Font = &font;
    options.Title = title;
    options.Header = StandardPrintHeader;
    options.Footer = StandardPrintFooter;
    // An exception from PrintStrings becomes a result of 0 with its message in error, so callers
    // only need to test the page count.
    try {
        return PrintStrings(printer, lines, options);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return 0;
    }
}

TfrmReport::TfrmReport(IOperatorUI& operatorUI, const QString& title, const QStringList& heading,
                       TExportTable table, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
    , m_title(title)
    , m_heading(heading)
    , m_table(std::move(table))
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("frmReport"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(heading.join(u'\n'), this);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(caption);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvReport"));
    m_tree->setHeaderLabels(m_table.Headers);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    QTreeWidgetItem* group = nullptr;
    QFont bold = m_tree->font();
    bold.setBold(true);
    // Rows are placed in order. A group row opens a new bold top-level item spanning all columns,
    // and later rows with Level above 0 go under the most recent group. A nested row met before
    // any group stays at the top level. Expand decorations appear only once a group row has been
    // seen.
    for (const TExportRow& r : m_table.Rows) {
        if (r.Group) {
            auto* item = new QTreeWidgetItem(m_tree, QStringList{r.Cells.value(0)});
            item->setFirstColumnSpanned(true);
            item->setFont(0, bold);
            group = item;
            m_tree->setRootIsDecorated(true);
            continue;
        }
        if (r.Level > 0 && group)
            new QTreeWidgetItem(group, r.Cells);
        else
            new QTreeWidgetItem(m_tree, r.Cells);
    }
    m_tree->expandAll();
    for (int c = 0; c < m_tree->columnCount(); ++c)
        m_tree->resizeColumnToContents(c);
    layout->addWidget(m_tree, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons->addButton(tr("&Export..."), QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            &TfrmReport::Export);
    connect(buttons->addButton(tr("Save as &PDF..."), QDialogButtonBox::ActionRole), &QPushButton::clicked,
            this, [this] {
                // The suggested name is the report title plus .pdf in the home folder; a cancelled
                // dialog gives an empty name and nothing is written.
                const QString name = QFileDialog::getSaveFileName(
                    this, tr("Save as PDF"), InHome(m_title + QStringLiteral(".pdf")),
                    QStringLiteral("PDF File (*.pdf *.PDF);;All Files (*)"));
                if (!name.isEmpty())
                    SaveAsPdf(name);
            });
    QPushButton* print = buttons->addButton(tr("P&rint..."), QDialogButtonBox::ActionRole);
    // With no installed printer the Print button stays disabled; the printer list is read only
    // once, when the dialog is built.
    print->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
    connect(print, &QPushButton::clicked, this, &TfrmReport::Print);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool WriteReportPdf(const QString& title, const QStringList& heading, const TExportTable& table,
                    const QString& fileName, QString* error)
{
    const QFileInfo target(fileName);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Unable to write %1: %2").arg(fileName, why);
        return false;
    };
    QString partial;
    {
        // The partial file is made in the target's own folder, so the final rename never leaves
        // that folder; QTemporaryFile fills in the XXXXXX part.
        QTemporaryFile probe(
            target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
        // A missing folder is reported as such instead of with the open error it would cause.
        if (!target.absoluteDir().exists() || !probe.open())
            return fail(target.absoluteDir().exists() ? probe.errorString()
                                                      : QStringLiteral("the folder does not exist"));
        partial = probe.fileName();
        // Auto-removal is switched off so the file survives the end of this block, where the probe
        // is destroyed; the printer then writes to it by name.
        probe.setAutoRemove(false);
        probe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    }
    QString why;
    int pages = 0;
    {
        // The printer lives only inside this block, so it is destroyed before the page count is
        // judged and the file is renamed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
        pages = PrintReport(printer, title, heading, table, &why);
    }
    // A count of zero or less means no usable PDF was made: the partial file is deleted and any
    // earlier target stays untouched.
    if (pages <= 0) {
        QFile::remove(partial);
        return fail(why.isEmpty() ? QStringLiteral("the PDF could not be made") : why);
    }
    // Only now is the earlier file replaced, in one step.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // errno is read at once, before QFile::remove can change it.
        why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        return fail(why);
    }
    return true;
}

bool TfrmReport::SaveAsPdf(const QString& fileName)
{
    QString error;
    // The wait cursor is restored before any error message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = WriteReportPdf(m_title, m_heading, m_table, InHome(fileName), &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_operator.Error(error);
    return ok;
}

void TfrmReport::Print()
{
    // Starts from the default printer; cancelling the dialog prints nothing and shows no message.
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    // A result of 0 comes with error filled when PrintStrings threw; if error stays empty, a
    // generic warning is shown instead.
    if (PrintReport(printer, m_title, m_heading, m_table, &error) <= 0)
        m_operator.Warning(error.isEmpty() ? QStringLiteral("Nothing was printed.") : error);
}

bool TfrmReport::ExportTo(const QString& fileName)
{
    // The format comes only from the extension: "plays.csv" gives the suffix "csv". A name without
    // a recognised extension is refused before any file is touched.
    const std::optional<TExportFormat> format = ExportFormatFromName(QFileInfo(fileName).suffix());
    if (!format) {
        m_operator.Information(
            QStringLiteral("Choose a file ending in .xlsx, .xls, .csv, .htm, .xml or .txt: its "
                           "extension names the format."));
        return false;
    }
    QString error, notice;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The notice is shown as a warning only after a successful export; a failure shows just the
    // error.
    const bool ok = WriteExport(m_table, *format, InHome(fileName), &error, &notice);
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_operator.Error(error);
    else if (!notice.isEmpty())
        m_operator.Warning(notice);
    return ok;
}

void TfrmReport::Export()
{
    QFileDialog dialog(this, tr("Export Report"), InHome(m_title + QStringLiteral(".xlsx")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral("CSV File (*.csv)"),
                           QStringLiteral("Excel 97-2003 (*.xls)"), QStringLiteral("HTML File (*.htm)"),
                           QStringLiteral("XML File (*.xml)"), QStringLiteral("Text File (*.txt)")});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // A name typed without an extension takes the one of the chosen file type.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const qsizetype star = filter.indexOf(QStringLiteral("*."));
        if (star >= 0)
            dialog.setDefaultSuffix(filter.mid(star + 2).chopped(1));
    });
    // Only the first selected file is exported; an accepted dialog with no selection does nothing.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ExportTo(dialog.selectedFiles().front());
}

TfrmReport* ShowReport(TfrmRanvue& view, IOperatorUI& operatorUI, TReportKind kind, const QStringList& carts,
                       QWidget* parent)
{
    // Only the whole data set is checked, so a view whose filters hide every row still runs its
    // report.
    if (view.DataSet().RecordCount() == 0) {
        operatorUI.Information(QStringLiteral("There are no records to report on.\r\nLoad an event log."));
        return nullptr;
    }
    // The heading starts with the view's window title and then adds the time window, the filter
    // and, for proof of play, the carts, each only when it applies.
    QStringList heading{view.windowTitle()};
    if (!view.TimeWindow().Empty())
        heading.append(QStringLiteral("Time window: ") + view.TimeWindow().Description());
    if (!view.RowFilter().Empty())
        heading.append(QStringLiteral("Filter: ") + view.RowFilter().Description());
    if (kind == TReportKind::ProofOfPlay)
        heading.append(QStringLiteral("Carts: ") + carts.join(QStringLiteral(", ")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // ShownRecords limits the report to the rows the view's filters let through.
    TExportTable table = RunReport(view.DataSet(), kind, carts, view.ShownRecords());
    QApplication::restoreOverrideCursor();
    // The table is moved into the window, which keeps it after the view closes. WA_DeleteOnClose
    // frees the window when it is closed, so the returned pointer is valid only until then.
    auto* window = new TfrmReport(operatorUI, ReportTitle(kind), heading, std::move(table), parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QMenu* AddReportsMenu(QMenuBar* bar, QWidget* parent, IOperatorUI& operatorUI, const QString& settingsFile,
                      std::function<TfrmRanvue*()> activeView)
{
    QMenu* menu = bar->addMenu(QObject::tr("&Reports"));
    // Each action copies its kind, caption and the menu's arguments, except operatorUI, which it
    // holds by reference. It asks activeView for the view only when triggered, so it follows
    // whichever view is active at that moment.
    const auto add = [&](TReportKind kind, const QString& caption) {
        menu->addAction(caption, parent, [=, &operatorUI] {
            TfrmRanvue* view = activeView();
            if (!view) {
                operatorUI.Information(
                    QStringLiteral("There are no records to report on.\r\nLoad an event log."));
                return;
            }
            QStringList carts;
            if (kind == TReportKind::ProofOfPlay) {
                const TIniEditor ini(settingsFile, TFileLocation::PathInFileName);
                bool ok = false;
                // The last saved carts are offered as the starting text.
                const QString text = QInputDialog::getText(
                    parent, ReportTitle(kind), QObject::tr("Carts (separated by commas):"), QLineEdit::Normal,
                    ini.ReadStr(QStringLiteral("Reports"), QStringLiteral("ProofCarts"), QString()), &ok);
                // CartList turns the typed text into the list. A cancelled dialog or an empty list
                // stops here and leaves the saved carts as they were.
                carts = CartList(text);
                if (!ok || carts.isEmpty())
                    return;
                // The parsed list is stored joined with ", ", so the next dialog offers it in that
                // normalised form.
                ini.WriteStr(QStringLiteral("Reports"), QStringLiteral("ProofCarts"),
                             carts.join(QStringLiteral(", ")));
                // The dialog ran the event loop: the view may have closed meanwhile.
                view = activeView();
                if (!view)
                    return;
            }
            ShowReport(*view, operatorUI, kind, carts, parent);
        });
    };
    add(TReportKind::PlaysByTitle, QObject::tr("Plays by &Title"));
    add(TReportKind::PlaysByArtist, QObject::tr("Plays by &Artist"));
    add(TReportKind::PlaysByCart, QObject::tr("Plays by &Cart"));
    add(TReportKind::PlaysByCategory, QObject::tr("Plays by Cate&gory"));
    // The separator sets proof of play and failures apart from the four play-count reports.
    menu->addSeparator();
    add(TReportKind::ProofOfPlay, QObject::tr("&Proof of Play..."));
    add(TReportKind::Failures, QObject::tr("&Failures"));
    return menu;
}
