/*
 * Builds a modal password dialog with a prompt label, a masked entry, and OK and Cancel buttons
 * wired to accept and reject. AskPassword wraps the whole exchange: it builds the form on the
 * stack, optionally replaces the default prompt, places the form over the owner and runs it.
 */
#include "PasswordForm.h"

#include "nvUtilsUi.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPassword::TfrmPassword(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Password Required"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(QStringLiteral("Please enter password and click OK"), this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    layout->addWidget(m_prompt);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_edit);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOK"));
    box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    setMinimumWidth(300);
}

void TfrmPassword::SetPrompt(const QString& text)
{
    m_prompt->setText(text);
}

QString TfrmPassword::Password() const
{
    return m_edit->text();
}

// An empty prompt keeps the default text. The caller's string is written only on OK, so after
// Cancel it holds whatever it held before.
bool TfrmPassword::AskPassword(QWidget* owner, const QString& prompt, QString* password)
{
    TfrmPassword form(owner);
    if (!prompt.isEmpty())
        form.SetPrompt(prompt);
    if (owner)
        nv::PlaceOverOwner(owner, &form);
    if (form.exec() != QDialog::Accepted)
        return false;
    *password = form.Password();
    return true;
}
