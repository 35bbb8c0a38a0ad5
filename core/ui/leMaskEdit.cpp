/*
 * Dialog for editing one cart mask: at most four characters shown in upper case, Enter moving
 * focus instead of closing, and the mask rules checked when OK is pressed. EditMask is the usual
 * entry point: it fills the field, places the dialog over its owner, runs it modally and writes
 * the mask back only on OK.
 */
#include "leMaskEdit.h"

#include "PrefsRules.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMaskEdit::TfrmMaskEdit(IOperatorUI& operatorUI, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmMaskEdit"));
    setWindowTitle(QStringLiteral("Edit Cart Mask"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Cart Mask [exactly 4 characters]"), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtMask"));
    m_edit->setMaxLength(4);
    m_edit->setToolTip(QStringLiteral("Cart Mask - ex. Z?Z?"));
    m_edit->installEventFilter(this);
    // textEdited fires only for typing, not for setText, so upper-casing here does not call itself
    // again; the caret is put back because setText moves it to the end.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int caret = m_edit->cursorPosition();
        m_edit->setText(text.toUpper());
        m_edit->setCursorPosition(caret);
    });
    layout->addWidget(m_edit);
    auto* box = new QDialogButtonBox(this);
    auto* ok = box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setAutoDefault(false);
    auto* cancel = box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(box, &QDialogButtonBox::accepted, this, &TfrmMaskEdit::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void TfrmMaskEdit::SetMask(const QString& mask)
{
    m_edit->setText(mask.toUpper());
}

QString TfrmMaskEdit::Mask() const
{
    // Upper-cased again because text put in through MaskField() by code never passes the
    // textEdited handler.
    return m_edit->text().toUpper();
}

bool TfrmMaskEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the mask field goes on to the buttons instead of closing the editor unchecked.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMaskEdit::accept()
{
    QChar invalid;
    // invalid receives the offending character for the message; WrongLength and InvalidCharacter
    // keep the dialog open with focus back in the field.
    const PrefsRules::TMaskCheck check = PrefsRules::CheckMask(Mask(), &invalid);
    if (check == PrefsRules::TMaskCheck::WrongLength || check == PrefsRules::TMaskCheck::InvalidCharacter) {
        m_operator.Information(PrefsRules::MaskMessage(check, invalid));
        m_edit->setFocus();
        return;
    }
    // A mask of only wildcards needs an explicit Yes; No, Cancel or closing the question leaves
    // the editor open. Any other check result closes the dialog as accepted.
    if (check == PrefsRules::TMaskCheck::AllWildCards &&
        m_operator.MessageDlg(PrefsRules::MaskMessage(check, invalid), TMsgDlgType::mtConfirmation,
                              TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel) !=
            TModalResult::mrYes)
        return;
    QDialog::accept();
}

bool TfrmMaskEdit::EditMask(IOperatorUI& operatorUI, QWidget* owner, QString* mask)
{
    TfrmMaskEdit editor(operatorUI, owner);
    editor.SetMask(*mask);
    nv::PlaceOverOwner(owner, &editor);
    // mask must not be null: it is read before the dialog runs and written only when the dialog
    // was accepted.
    if (editor.exec() != QDialog::Accepted)
        return false;
    *mask = editor.Mask();
    return true;
}
