/*
 * Builds the About dialog in code: a logo panel, product and version labels, a notice, and a tree
 * of system-information groups filled during construction. The tree is the source for both
 * outputs. TreeLines flattens it; InfoFileLines frames that text with product, version and a time
 * stamp for saving; PrintInfo frames it more briefly and hands it to PrintStrings. The tree's
 * context menu offers expand, collapse, save and print. Failures are reported through the operator
 * interface, which is held by reference and must outlive the dialog.
 */
#include "AboutFrm.h"

#include "nvHome.h"
#include "nvOperator.h"
#include "nvPrintStringsUnit01.h"
#include "nvSystemInfo.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A rule of 70 stars that frames each section of the saved file.
const QString kStars = QString(70, u'*');

// Local short date plus long time, the same form as the standard print footer.
QString Stamp(const QDateTime& when)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), QLocale::LongFormat);
}

} // namespace

TfrmAbout::TfrmAbout(IOperatorUI& operatorUI, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmAbout"));
    resize(520, 460);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("pnlLogo"));
    m_logo->setMinimumHeight(60);
    m_logo->setStyleSheet(QStringLiteral("background: #1f2d3d;"));
    auto* texts = new QVBoxLayout;
    m_signature = new QLabel(this);
    QFont big = m_signature->font();
    // The product label is drawn in bold at twice the default point size.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_signature->setFont(big);
    m_version = new QLabel(this);
    texts->addWidget(m_signature);
    texts->addWidget(m_version);
    top->addLayout(texts, 1);
    m_notice = new QLabel(this);
    m_notice->setAlignment(Qt::AlignRight | Qt::AlignTop);
    top->addWidget(m_notice);
    layout->addWidget(m_logo);
    layout->addLayout(top);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvInfo"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TfrmAbout::ShowTreeMenu);
    layout->addWidget(m_tree, 1);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Runs last, when the tree it fills already exists.
    FillSystemGroups();
}

void TfrmAbout::FillSystemGroups()
{
    // The operating-system group is always added. Memory and processor groups are added only when
    // their functions return a value.
    const TInfoGroup os = OperatingSystemGroup();
    AddInfoNode(os.Caption, os.Lines);
    if (const auto memory = MemoryGroup())
        AddInfoNode(memory->Caption, memory->Lines);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        std::vector<TMonitorInfo> monitors;
        // The primary screen goes first, then the others in the order Qt lists them. The colour
        // depth reported is the primary screen's.
        QScreen* primary = QGuiApplication::primaryScreen();
        monitors.push_back({primary->geometry()});
        for (QScreen* s : screens) {
            if (s != primary)
                monitors.push_back({s->geometry()});
        }
        const TInfoGroup display = DisplayGroup(monitors, primary->depth());
        AddInfoNode(display.Caption, display.Lines);
    }
    if (const auto processor = ProcessorGroup())
        AddInfoNode(processor->Caption, processor->Lines);
}

void TfrmAbout::SetAboutTexts(const QString& product, const QString& version, const QString& notice)
{
    m_product = product;
    m_versionText = version;
    setWindowTitle(QStringLiteral("About ") + product);
    m_signature->setText(product);
    m_version->setText(version);
    m_notice->setText(notice);
}

void TfrmAbout::AddInfoNode(const QString& caption, const QStringList& lines)
{
    auto* node = new QTreeWidgetItem(m_tree, QStringList(caption));
    for (const QString& line : lines)
        new QTreeWidgetItem(node, QStringList(line));
}

void TfrmAbout::SetLogoVisible(bool visible)
{
    // Before the dialog is shown every child reports itself invisible. So this skips only when the
    // box is on screen and the panel already matches.
    if (m_logo->isVisible() == visible && isVisible())
        return;
    const int height = m_logo->minimumHeight();
    m_logo->setVisible(visible);
    // With height 460 and a 60-high panel, hiding gives max(200, 400) = 400 and showing adds 60.
    // The box never shrinks below 200.
    resize(width(), visible ? this->height() + height : std::max(200, this->height() - height));
}

// Tree order, five blanks per level, an empty line before each top-level node.
QStringList TfrmAbout::TreeLines() const
{
    QStringList lines;
    // Held in a std::function so the lambda can call itself for child items.
    const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int level) {
        if (level == 0)
            lines.append(QString());
        // Indented five blanks per level, so a grandchild of a group line starts with 10 blanks.
        lines.append(QString(5 * level, u' ') + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        walk(m_tree->topLevelItem(i), 0);
    return lines;
}

QStringList TfrmAbout::InfoFileLines(const QDateTime& stamp) const
{
    // The file order is stars, product and version, stars, the tree text, stars, the time stamp,
    // then closing stars.
    QStringList lines{kStars, QString(), QStringLiteral("Product: ") + m_product, QStringLiteral("Version: ") + m_versionText,
                      QString(), kStars};
    lines += TreeLines();
    lines << QString() << kStars << QString() << QStringLiteral("Time Stamp: ") + Stamp(stamp) << QString() << kStars;
    return lines;
}

bool TfrmAbout::SaveInfoToFile(const QString& fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (ok) {
        for (const QString& line : InfoFileLines(QDateTime::currentDateTime()))
            ok = ok && file.write((line + u'\n').toLocal8Bit()) >= 0;
        // The flush runs even after a failed write, and its failure also makes the save fail.
        ok = file.flush() && ok;
        file.close();
    }
    // The wait cursor is restored before any warning, so it is not shown over the message.
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_operator.Warning(QStringLiteral("Unable to save the file.\n\rFilename: ") + fileName.toUpper());
    return ok;
}

int TfrmAbout::PrintInfo(QPrinter& printer)
{
    // The printed text drops the star rules the saved file has.
    QStringList lines{QString(), QStringLiteral("Product: ") + m_product, QStringLiteral("Version: ") + m_versionText};
    lines += TreeLines();
    lines << QString() << QStringLiteral("Time Stamp: ") + Stamp(QDateTime::currentDateTime());
    TPrintStringsOptions options;
    const QFont font = m_tree->font();
    // The options point at this local font, which is valid only for the duration of PrintStrings.
    options.Font = &font;
    options.Title = windowTitle();
    options.Header = StandardPrintHeader;
    options.Footer = StandardPrintFooter;
    int pages = 0;
    // Any error PrintStrings throws as a std::exception becomes a warning, and 0 pages is
    // reported.
    try {
        pages = PrintStrings(printer, lines, options);
    } catch (const std::exception& e) {
        m_operator.Warning(QString::fromLocal8Bit(e.what()));
        return 0;
    }
    // Also shown when PrintStrings returns 0 after a cancel or test run.
    m_operator.Information(QStringLiteral("%1 pages printed").arg(pages));
    return pages;
}

void TfrmAbout::ShowTreeMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(tr("Expand All"), m_tree, &QTreeWidget::expandAll);
    menu.addAction(tr("Collapse All"), m_tree, &QTreeWidget::collapseAll);
    menu.addAction(tr("Save Info to File"), this, [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Application Info"),
                                                    nv::JoinPath(nv::ProgramFolder(), m_product + QStringLiteral("_Info.txt")),
                                                    QStringLiteral("Text File (*.TXT *.txt);;All Files (*)"));
        if (name.isEmpty())
            return;
        // ".TXT" is added only when the chosen name has no suffix.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".TXT");
        SaveInfoToFile(name);
    });
    QAction* print = menu.addAction(tr("Print Info (Default Printer)"), this, [this] {
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        PrintInfo(printer);
    });
    // Printing is disabled when no printer is installed.
    print->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
    // The request position is in viewport coordinates, so it is mapped to global coordinates for
    // the menu.
    menu.exec(m_tree->viewport()->mapToGlobal(at));
}
