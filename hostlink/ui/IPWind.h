#pragma once

#include "nvPlacedWindow.h"

#include <QStringList>

class IOperatorUI;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// The chat with the other users of the host's message server. What is sent goes to the main
// window as a TWM_IPSENDMSG record; received lines come in through AddChatLine.
class TfrmIPInfo final : public TnvPlacedWindow
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 300;

    TfrmIPInfo(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent = nullptr);

    // Appends "hh:mm:ss am/pm - " + text; the oldest lines go first while more than kMaxLines
    // are held.
    void AddChatLine(const QString& text);
    void SetUsers(const QStringList& users);
    // Posts the message, or says why it cannot be sent.
    void SendMsg();
    int LineCount() const;

    QPlainTextEdit* Messages() const { return m_messages; }
    QLineEdit* MessageEdit() const { return m_edit; }
    QCheckBox* PrivateBox() const { return m_private; }
    QCheckBox* BeepBox() const { return m_beep; }
    QListWidget* Users() const { return m_users; }
    QLabel* UsersLabel() const { return m_usersLabel; }

protected:
    void RestoreExtra(const QString& iniFile, const QString& section) override;
    void SaveExtra(const QString& iniFile, const QString& section) override;

private:
    QObject* m_mainWnd;
    IOperatorUI& m_operator;
    QPlainTextEdit* m_messages;
    QLineEdit* m_edit;
    QCheckBox* m_private;
    QCheckBox* m_beep;
    QListWidget* m_users;
    QLabel* m_usersLabel;
};
