/*
 * Keeps a bounded log of the host link's status lines in a list and lets the operator save it as a
 * text file. AddStatusLine and SetLines feed the list, dropping the oldest entries past kMaxLines;
 * Lines reads it back for SaveToFile, which writes Windows-1252 text with CR LF endings. The
 * list's context menu and the save dialog are parented to the main window. Showing and hiding the
 * window post its state to the main window when Notify is set.
 */
#include "ipStsDlg.h"

#include "nvHome.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvWinMessages.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TfrmIPStatusMsg::TfrmIPStatusMsg(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent)
    : TnvPlacedWindow(parent)
    , m_mainWnd(mainWnd)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmIPStatusMsg"));
    setWindowTitle(QStringLiteral("IP Status Messages"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstStatus"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* save = new QAction(QStringLiteral("Save Status Message Log to File"), m_list);
    // The save action belongs to the list, so ShowListMenu builds its menu from the list's
    // actions.
    m_list->addAction(save);
    connect(save, &QAction::triggered, this, &TfrmIPStatusMsg::SaveWithDialog);
    connect(m_list, &QWidget::customContextMenuRequested, this, &TfrmIPStatusMsg::ShowListMenu);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(help, &QPushButton::clicked, this,
            [this] { m_operator.Information(QStringLiteral("Not implemented.")); });
    resize(560, 300);
}

void TfrmIPStatusMsg::AddStatusLine(const QString& line)
{
    // takeItem hands the item back to the caller, so it is deleted here; the oldest line goes
    // first.
    while (m_list->count() >= kMaxLines)
        delete m_list->takeItem(0);
    m_list->addItem(line);
    m_list->scrollToBottom();
}

void TfrmIPStatusMsg::SetLines(const QStringList& lines)
{
    m_list->clear();
    // Lines pass through the same cap, so only the last kMaxLines of a longer list remain.
    for (const QString& line : lines)
        AddStatusLine(line);
}

QStringList TfrmIPStatusMsg::Lines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines.append(m_list->item(i)->text());
    return lines;
}

bool TfrmIPStatusMsg::SaveToFile(const QString& fileName)
{
    QSaveFile file(fileName);
    QByteArray bytes;
    for (const QString& line : Lines())
        bytes += nv::ToWin1252(line) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_operator.Warning(QStringLiteral("Unable to save file ") + fileName);
        return false;
    }
    return true;
}

// The station leaves TCP mode whenever the settings say so (SIGHUP), which frees this window
// even while its menu or save dialog is open: they hang off the main window instead, and
// nothing of this window is touched once it is gone.
void TfrmIPStatusMsg::ShowListMenu(const QPoint& at)
{
    const QPoint global = m_list->viewport()->mapToGlobal(at);
    // The menu runs modally on the stack and is destroyed when exec returns.
    QMenu menu(parentWidget());
    menu.addActions(m_list->actions());
    menu.exec(global);
}

void TfrmIPStatusMsg::SaveWithDialog()
{
    // The QPointer becomes null if the window is destroyed while the modal dialog runs, which the
    // check below relies on.
    const QPointer<TfrmIPStatusMsg> self(this);
    const QString name = QFileDialog::getSaveFileName(
        parentWidget(), QStringLiteral("Save Status Message Log"), nv::ProgramFolder(),
        QStringLiteral("Text Files (*.TXT);;All Files (*.*)"));
    // A cancelled dialog returns an empty name and nothing is saved.
    if (self && !name.isEmpty())
        SaveToFile(name);
}

void TfrmIPStatusMsg::PostState(quint8 state)
{
    // Nothing is posted unless Notify is set and there is a main window to receive it.
    if (!Notify || !m_mainWnd)
        return;
    auto msg = std::make_unique<TWMNVMWINMSG>();
    msg->State = state;
    // The main window tells this window's records apart by the class name carried with the state.
    msg->FormClass = QStringLiteral("TfrmIPStatusMsg");
    PostWinMessage(m_mainWnd, std::move(msg));
}

void TfrmIPStatusMsg::showEvent(QShowEvent* event)
{
    TnvPlacedWindow::showEvent(event);
    // State 1 is posted when the window is shown and 0 when it is hidden.
    PostState(1);
}

void TfrmIPStatusMsg::hideEvent(QHideEvent* event)
{
    TnvPlacedWindow::hideEvent(event);
    PostState(0);
}
