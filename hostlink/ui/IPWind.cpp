/*
 * Builds the chat window for the host's message server and handles its sending and display. The
 * operator types into a line edit limited to 80 characters; SendMsg checks the text and, for a
 * private message, the selected user, then posts a TWM_IPSENDMSG record to the main window.
 * Received text arrives through AddChatLine, which stamps it with the time and keeps the log
 * bounded, while SetUsers rebuilds the user list and keeps the selection. Only the Beep box is
 * saved to and restored from the settings file.
 */
#include "IPWind.h"

#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvWinMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TfrmIPInfo::TfrmIPInfo(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent)
    : TnvPlacedWindow(parent)
    , m_mainWnd(mainWnd)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmIPInfo"));
    setWindowTitle(QStringLiteral("IP Message Dialog"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Messages"), this));
    m_messages = new QPlainTextEdit(this);
    m_messages->setObjectName(QStringLiteral("memMessages"));
    m_messages->setReadOnly(true);
    m_messages->setToolTip(QStringLiteral("Messages sent and received"));
    left->addWidget(m_messages, 1);
    auto* sendRow = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtMessage"));
    m_edit->setMaxLength(80);
    m_edit->setToolTip(QStringLiteral("Text of message - 80 characters maximum"));
    auto* send = new QPushButton(QStringLiteral("&Send Msg"), this);
    send->setObjectName(QStringLiteral("btnSend"));
    sendRow->addWidget(m_edit, 1);
    sendRow->addWidget(send);
    left->addLayout(sendRow);
    auto* boxes = new QHBoxLayout;
    m_private = new QCheckBox(QStringLiteral("Private Message"), this);
    m_beep = new QCheckBox(QStringLiteral("Beep on Message"), this);
    boxes->addWidget(m_private);
    boxes->addWidget(m_beep);
    boxes->addStretch(1);
    left->addLayout(boxes);
    // The message side takes three quarters of the width and the user list one quarter.
    layout->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    m_usersLabel = new QLabel(QStringLiteral("Connected Users: 0"), this);
    m_usersLabel->setObjectName(QStringLiteral("lblUsers"));
    right->addWidget(m_usersLabel);
    m_users = new QListWidget(this);
    m_users->setObjectName(QStringLiteral("lstUsers"));
    m_users->setToolTip(QStringLiteral("Connected users - select one for private message"));
    right->addWidget(m_users, 1);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    right->addWidget(help);
    right->addWidget(close);
    layout->addLayout(right, 1);

    connect(send, &QPushButton::clicked, this, &TfrmIPInfo::SendMsg);
    // Both the button and Enter in the edit send, through the same checks.
    connect(m_edit, &QLineEdit::returnPressed, this, &TfrmIPInfo::SendMsg);
    connect(help, &QPushButton::clicked, this,
            [this] { m_operator.Information(QStringLiteral("Not implemented.")); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // Turning off auto-default keeps the button from becoming a default button that reacts to
    // Enter besides the edit's own signal.
    send->setAutoDefault(false);
    resize(560, 320);
}

void TfrmIPInfo::AddChatLine(const QString& text)
{
    QTextDocument* doc = m_messages->document();
    // Trimming runs before the append, so the log is brought down to kMaxLines blocks and then
    // grows by one; the empty check ends the loop on a document that holds only its single empty
    // block.
    while (doc->blockCount() > kMaxLines && !doc->isEmpty()) {
        QTextCursor cursor(doc->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        // Extending the selection by one character takes in the block separator, so the block is
        // removed whole instead of leaving an empty line.
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_messages->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ap")) +
                                QStringLiteral(" - ") + text);
    // Moving to the end keeps the newest line in view even after the operator scrolled up.
    m_messages->moveCursor(QTextCursor::End);
    m_messages->ensureCursorVisible();
    if (m_beep->isChecked())
        QApplication::beep();
}

int TfrmIPInfo::LineCount() const
{
    // An empty document still has one block, so it is reported as no lines.
    return m_messages->document()->isEmpty() ? 0 : m_messages->document()->blockCount();
}

void TfrmIPInfo::SetUsers(const QStringList& users)
{
    // The selection is remembered by its text, because clear() deletes the items.
    const QString selected = m_users->currentItem() ? m_users->currentItem()->text() : QString();
    m_users->clear();
    m_users->addItems(users);
    const QList<QListWidgetItem*> again = m_users->findItems(selected, Qt::MatchExactly);
    // An empty selection is not restored, and neither is a name that left the list; the first
    // exact match is picked when a name appears twice.
    if (!selected.isEmpty() && !again.isEmpty())
        m_users->setCurrentItem(again.front());
    // The count is the number of names given, duplicates included.
    m_usersLabel->setText(QStringLiteral("Connected Users: %1").arg(users.size()));
}

void TfrmIPInfo::SendMsg()
{
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        m_operator.Information(QStringLiteral("You must enter a message."));
        return;
    }
    QListWidgetItem* user = m_users->currentItem();
    // A private message needs a user that is both current and selected: a current item whose
    // selection was cleared is refused.
    if (m_private->isChecked() && (!user || !user->isSelected())) {
        m_operator.Information(QStringLiteral("You must select a user for a private message."));
        return;
    }
    auto msg = std::make_unique<TWM_IPSENDMSG>();
    msg->Text = text;
    msg->Private = m_private->isChecked();
    // The first name of the host's list carries its separator; the server wants the name.
    msg->UserName = msg->Private ? user->text().trimmed() : QString();
    PostWinMessage(m_mainWnd, std::move(msg));
    // The text is cleared only after posting; a refused message stays in the edit for correction.
    m_edit->clear();
}

void TfrmIPInfo::RestoreExtra(const QString& iniFile, const QString& section)
{
    // The Beep key defaults to off when the settings file has no value.
    m_beep->setChecked(TnvIniFile(iniFile).ReadBool(section, QStringLiteral("Beep"), false));
}

void TfrmIPInfo::SaveExtra(const QString& iniFile, const QString& section)
{
    TnvIniFile(iniFile).WriteBool(section, QStringLiteral("Beep"), m_beep->isChecked());
}
