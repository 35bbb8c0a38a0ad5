/*
 * Builds a dialog with two single-line template fields, each followed by a row of buttons that
 * insert a fixed token into that field at its caret. The constructor builds both sections with one
 * local lambda that returns the field it made, so the dialog can keep pointers to both.
 * SetTemplates fills the fields, and the two getters read them back. The insertion itself is done
 * by PrefsRules::InsertToken, which returns the new text and the new caret position.
 */
#include "UserDefMsgSetup.h"

#include "PrefsRules.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Caption is shown on the button, Name becomes its object name, and Token is the text it inserts;
// all three are read as Latin-1.
struct TTokenButton
{
    const char* Caption;
    const char* Name;
    const char* Token;
};

const TTokenButton kRegularButtons[] = {
    {"Song Title", "btnSongTitle", "<%SongTitle%>"},
    {"Artist", "btnArtist", "<%SongArtist%>"},
    {"Item Length", "btnLength", "<%SongLength%>"},
    {"Carriage Return", "btnCR", "<%CR%>"},
    {"Line Feed", "btnLF", "<%LF%>"},
};

// The alternate set has line tokens in place of title and artist. Its length, CR and LF buttons
// insert the same tokens as the regular set but carry their own object names.
const TTokenButton kAlternateButtons[] = {
    {"Alt Line 1", "btnAltLine1", "<%Line1%>"}, {"Alt Line 2", "btnAltLine2", "<%Line2%>"},
    {"Alt Line 3", "btnAltLine3", "<%Line3%>"}, {"Item Length", "btnAltLength", "<%SongLength%>"},
    {"Carriage Return", "btnAltCR", "<%CR%>"},  {"Line Feed", "btnAltLF", "<%LF%>"},
};

} // namespace

TfrmUserDefMsgSetup::TfrmUserDefMsgSetup(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserDefMsgSetup"));
    setWindowTitle(QStringLiteral("Edit User-Defined Message"));
    auto* layout = new QVBoxLayout(this);
    // Because buttons is taken as auto&, the one lambda accepts either array by reference, and the
    // range-for sees that array's real length (five or six entries).
    const auto section = [&](const QString& caption, const char* name, auto& buttons) {
        layout->addWidget(new QLabel(caption, this));
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        // Both typing and setText stop at this length, so text grown by a token insertion is cut
        // to the PrefsRules limit.
        field->setMaxLength(PrefsRules::kTemplateMaxLength);
        field->setMinimumWidth(520);
        layout->addWidget(field);
        auto* group = new QGroupBox(QStringLiteral(" Insert Special Items "), this);
        auto* row = new QHBoxLayout(group);
        for (const TTokenButton& b : buttons) {
            auto* button = new QPushButton(QString::fromLatin1(b.Caption), group);
            button->setObjectName(QString::fromLatin1(b.Name));
            // This keeps a token button from becoming the dialog's default, so Enter in a field
            // triggers OK rather than the last token button that was clicked.
            button->setAutoDefault(false);
            const QString token = QString::fromLatin1(b.Token);
            // The lambda captures the field pointer and its own copy of the token. The dialog is
            // the context object, so the connection ends when the dialog is destroyed.
            connect(button, &QPushButton::clicked, this, [field, token] { InsertToken(field, token); });
            row->addWidget(button);
        }
        layout->addWidget(group);
        return field;
    };
    m_regular = section(QStringLiteral("Standard Message Contents Template"), "edtRegular", kRegularButtons);
    m_alternate =
        section(QStringLiteral("Alternate Message Contents Template"), "edtAlternate", kAlternateButtons);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOK"));
    box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void TfrmUserDefMsgSetup::SetTemplates(const QString& regular, const QString& alternate)
{
    m_regular->setText(regular);
    m_alternate->setText(alternate);
}

QString TfrmUserDefMsgSetup::RegularTemplate() const
{
    return m_regular->text();
}

QString TfrmUserDefMsgSetup::AlternateTemplate() const
{
    return m_alternate->text();
}

void TfrmUserDefMsgSetup::InsertToken(QLineEdit* field, const QString& token)
{
    // Clicking the button took the caret's field out of focus, not its caret position.
    const PrefsRules::TInsertResult r =
        PrefsRules::InsertToken(field->text(), field->cursorPosition(), token);
    // setText moves the caret to the end, so the caret returned by PrefsRules is set again only
    // after focus is back in the field.
    field->setText(r.Text);
    field->setFocus();
    field->setCursorPosition(r.Caret);
}
