/*
 * Edits a time window in a modal dialog. Three line edits start from the given window's texts, and
 * OK parses them into a new TTimeWindow. When parsing fails, the dialog shows the message and
 * stays open. The stored window changes only on a successful OK, so after Cancel or a refused OK,
 * Window() still returns the window passed in.
 */
#include "TimeWindowDlg.h"

#include "nvOperator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTimeWindow::TfrmTimeWindow(IOperatorUI& operatorUI, const TTimeWindow& window, QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
    , m_window(window)
{
    setWindowTitle(tr("Time Window"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_from = new QLineEdit(window.FromText(), this);
    m_from->setObjectName(QStringLiteral("edtFrom"));
    m_from->setPlaceholderText(QStringLiteral("yyyy-mm-dd [hh:mm[:ss]]"));
    m_to = new QLineEdit(window.ToText(), this);
    m_to->setObjectName(QStringLiteral("edtTo"));
    m_to->setPlaceholderText(QStringLiteral("yyyy-mm-dd [hh:mm[:ss]]"));
    m_hours = new QLineEdit(window.HoursText(), this);
    m_hours->setObjectName(QStringLiteral("edtHours"));
    m_hours->setPlaceholderText(tr("all hours, or 6-9, 22-2, 6-9,16-19"));
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("Hours of the day:"), m_hours);
    layout->addLayout(form);
    auto* hint =
        new QLabel(tr("Empty fields leave that part open. \"To\" is inclusive: a date alone takes the whole "
                      "day. Hours that run past midnight (22-2) wrap."),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* clear = buttons->addButton(tr("C&lear"), QDialogButtonBox::ResetRole);
    // Clear only empties the edits and nothing is parsed or stored, so Cancel after Clear still
    // keeps the old window.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_from->clear();
        m_to->clear();
        m_hours->clear();
    });
    // OK goes to the overridden accept so the text is checked first, while Cancel goes straight to
    // the base reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTimeWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmTimeWindow::accept()
{
    // Parsing into a local window keeps m_window as it was when Set refuses the text.
    TTimeWindow window;
    QString error;
    if (!window.Set(m_from->text(), m_to->text(), m_hours->text(), &error)) {
        m_operator.Information(error);
        return;
    }
    m_window = window;
    QDialog::accept();
}
