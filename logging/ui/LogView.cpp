/*
 * Implements the read-only log viewer dialog and its entry point ShowLogFile. ShowLogFile checks
 * that the file exists, loads it with LoadLogFile positioned at its end and runs the dialog
 * modally. The remembered file name is what the context menu's reload and save act on. Searching
 * runs over the loaded text, started by the Find button or by Enter in the search field. A saved
 * copy goes through CopyOver, which writes a temporary file and renames it over the destination.
 */
#include "LogView.h"

#include "nvHome.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds the widgets once. The search bar stays hidden until Enable Search is ticked, and the text
// uses a custom context menu offering reload and save.
TfrmLogView::TfrmLogView(IOperatorUI& operatorUI, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmLogView"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this, &TfrmLogView::ShowContextMenu);
    layout->addWidget(m_text);

    m_searchBar = new QWidget(this);
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("&Search for:"), m_searchBar);
    m_search = new QLineEdit(m_searchBar);
    label->setBuddy(m_search);
    // The filter lets Enter in the search field run a search instead of reaching the dialog.
    m_search->installEventFilter(this);
    m_global = new QCheckBox(tr("&Global Search"), m_searchBar);
    m_backward = new QCheckBox(tr("&Backword Search"), m_searchBar);
    m_case = new QCheckBox(tr("C&ase Sensitive"), m_searchBar);
    auto* find = new QPushButton(tr("&Find"), m_searchBar);
    connect(find, &QPushButton::clicked, this, &TfrmLogView::FindInLog);
    m_status = new QLabel(m_searchBar);
    for (QWidget* w : std::initializer_list<QWidget*>{label, m_search, m_global, m_backward, m_case, find, m_status})
        search->addWidget(w);
    layout->addWidget(m_searchBar);
    m_searchBar->hide();

    auto* bottom = new QHBoxLayout;
    auto* enable = new QCheckBox(tr("&Enable Search"), this);
    connect(enable, &QCheckBox::toggled, this, [this](bool on) {
        m_searchBar->setVisible(on);
        if (on)
            m_search->setFocus();
    });
    auto* close = new QPushButton(tr("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(enable);
    bottom->addStretch();
    bottom->addWidget(close);
    bottom->addStretch();
    layout->addLayout(bottom);
}

// Reads the whole file, decodes it from Windows-1252 and drops every CR, so CR LF lines become
// single line breaks. With atEnd the caret goes to the end; otherwise the caret and scroll
// position from before the reload are restored. The file name is remembered, and Backword Search
// set, only when the open succeeds; on failure the text shown stays as it was.
bool TfrmLogView::LoadLogFile(const QString& fileName, bool atEnd)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFile f(fileName);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (ok) {
        QString text = nv::FromWin1252(f.readAll());
        text.remove(u'\r');
        const int scroll = m_text->verticalScrollBar() ? m_text->verticalScrollBar()->value() : 0;
        // A position, not a cursor: a cursor on the document would ride along with the new text.
        const int caret = m_text->textCursor().position();
        m_text->setPlainText(text);
        if (atEnd) {
            m_text->moveCursor(QTextCursor::End);
        } else {
            QTextCursor keep(m_text->document());
            // characterCount counts the final paragraph separator, so the last valid position is
            // one less. After reloading a file that now holds "ab", characterCount is 3, and a
            // caret that stood at 10 lands at 2.
            keep.setPosition(std::min(caret, m_text->document()->characterCount() - 1));
            m_text->setTextCursor(keep);
            m_text->verticalScrollBar()->setValue(scroll);
        }
        // A file opened at its end is searched upward by default, so the first Find meets the
        // newest matching line.
        m_backward->setChecked(atEnd);
        m_fileName = fileName;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

// An empty search text is refused with a message. Otherwise the search starts at the caret, or,
// with Global Search, at the start of the document (its end when searching backward). Because a
// match becomes the selection, pressing Find again moves on to the next one. The status label
// reports the result in red or green.
bool TfrmLogView::FindInLog()
{
    const QString needle = m_search->text();
    if (needle.isEmpty()) {
        m_operator.Information(QStringLiteral("Enter text to search for"));
        m_search->setFocus();
        return false;
    }
    QTextDocument::FindFlags flags;
    if (m_backward->isChecked())
        flags |= QTextDocument::FindBackward;
    if (m_case->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    QTextCursor from = m_text->textCursor();
    if (m_global->isChecked()) {
        from = QTextCursor(m_text->document());
        if (m_backward->isChecked())
            from.movePosition(QTextCursor::End);
    }
    const QTextCursor found = m_text->document()->find(needle, from, flags);
    if (found.isNull()) {
        m_status->setStyleSheet(QStringLiteral("color: red;"));
        m_status->setText(QStringLiteral("Text not found!"));
        return false;
    }
    m_text->setTextCursor(found);
    m_status->setStyleSheet(QStringLiteral("color: green;"));
    // Line is the 1-based block number; with wrapping off, one block is one line of the file.
    m_status->setText(QStringLiteral("Found at Line: %1 Col: %2")
                          .arg(found.blockNumber() + 1)
                          .arg(found.position() - found.block().position() + 1));
    return true;
}

// There is nothing to reload before a file was loaded. A reload keeps the caret and scroll
// position.
void TfrmLogView::RefreshFromDisk()
{
    if (!m_fileName.isEmpty())
        LoadLogFile(m_fileName, false);
}

namespace {

// Copies source over destination; 0, or the system's error code. The copy goes to a new file
// beside the destination that replaces it only once complete, so a failed copy leaves the
// destination as it was. A destination that is the source itself (by any name) is refused:
// replacing it would lose what a log writer appends meanwhile.
int CopyOver(const QString& sourceName, const QString& destinationName)
{
    const QByteArray sourcePath = QFile::encodeName(sourceName);
    const QByteArray destinationPath = QFile::encodeName(destinationName);
    const int in = ::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat from{};
    struct stat to{};
    if (::fstat(in, &from) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    // Same device and inode means the same file, so a hard link or symlink to the source is
    // refused too. A destination that does not exist yet fails stat and passes.
    if (::stat(destinationPath.constData(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        ::close(in);
        return EINVAL;
    }
    QByteArray temp = destinationPath + ".XXXXXX";
    // mkostemp replaces the six X characters to make a unique name beside the destination. On the
    // same file system the later rename is atomic.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !nv::WriteAll(out, buffer, n)))
            error = errno;
        if (n <= 0 || error != 0)
            break;
    }
    // The temporary file takes the source's read and write bits, without execute or special bits.
    if (error == 0 && ::fchmod(out, from.st_mode & 0666) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    // The rename happens only after the data and the close succeeded, so an incomplete copy never
    // replaces the destination.
    if (error == 0 && ::rename(temp.constData(), destinationPath.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

} // namespace

// The source must still exist. The warning shows CopyOver's error code, which is EINVAL when the
// destination is the source itself.
bool TfrmLogView::SaveCopy(const QString& destination)
{
    if (!QFileInfo::exists(m_fileName)) {
        m_operator.Warning(QStringLiteral("Source file ") + m_fileName + QStringLiteral(" does not exist."));
        return false;
    }
    if (const int error = CopyOver(m_fileName, destination); error != 0) {
        m_operator.Warning(QStringLiteral("Copy of ") + m_fileName + QStringLiteral(" to \r\n") + destination
                           + QStringLiteral(" failed.\r\n[Error Code: %1]").arg(error));
        return false;
    }
    return true;
}

void TfrmLogView::SaveAs()
{
    // The home folder, not the working directory (which is "/" for a service).
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Log File As"), nv::ProgramFolder(),
                                                QStringLiteral("Text File (*.txt);;All Files (*)"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets .txt: "run" becomes "run.txt", while "run.log" is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    SaveCopy(name);
}

// Both actions need a loaded file, so they stay disabled until one is. The menu opens at the
// clicked point, mapped to screen coordinates.
void TfrmLogView::ShowContextMenu(const QPoint& at)
{
    QMenu menu(this);
    QAction* refresh = menu.addAction(tr("Refresh from Disk"), this, &TfrmLogView::RefreshFromDisk);
    QAction* save = menu.addAction(tr("Save Log File As ..."), this, &TfrmLogView::SaveAs);
    refresh->setEnabled(!m_fileName.isEmpty());
    save->setEnabled(!m_fileName.isEmpty());
    menu.exec(m_text->mapToGlobal(at));
}

bool TfrmLogView::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter are consumed here, so the dialog does not treat them as a press of its
    // default button. Other keys and objects go on to the base filter.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FindInLog();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A missing file gives an information message, and a file that exists but cannot be opened gives a
// warning. The dialog lives on the stack, and exec blocks until it is closed.
void ShowLogFile(IOperatorUI& operatorUI, const QString& fileName, QWidget* parent)
{
    if (!QFileInfo::exists(fileName)) {
        operatorUI.Information(QStringLiteral("The file ") + fileName + QStringLiteral(" does not exist."));
        return;
    }
    TfrmLogView view(operatorUI, parent);
    view.setWindowTitle(QStringLiteral("View Log: ") + fileName);
    if (!view.LoadLogFile(fileName, true)) {
        operatorUI.Warning(QStringLiteral("Unable to load file ") + fileName);
        return;
    }
    view.TextView()->setFocus();
    view.exec();
}
