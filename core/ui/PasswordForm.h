#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The password form: one masked entry, OK and Cancel.
class TfrmPassword final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPassword(QWidget* parent = nullptr);

    void SetPrompt(const QString& text);
    QString Password() const;
    QLineEdit* Field() const { return m_edit; }

    // Asks over the owner; false when cancelled.
    static bool AskPassword(QWidget* owner, const QString& prompt, QString* password);

private:
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
};
