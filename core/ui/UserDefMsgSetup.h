#pragma once

#include <QDialog>

class QLineEdit;

// The template editor of the user-defined billboard: the regular and the alternate template,
// each with buttons that put a token in at the caret.
class TfrmUserDefMsgSetup final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmUserDefMsgSetup(QWidget* parent = nullptr);

    void SetTemplates(const QString& regular, const QString& alternate);
    QString RegularTemplate() const;
    QString AlternateTemplate() const;
    QLineEdit* RegularField() const { return m_regular; }
    QLineEdit* AlternateField() const { return m_alternate; }

    static void InsertToken(QLineEdit* field, const QString& token);

private:
    QLineEdit* m_regular = nullptr;
    QLineEdit* m_alternate = nullptr;
};
