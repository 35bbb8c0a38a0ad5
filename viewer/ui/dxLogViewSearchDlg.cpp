/*
 * Builds a search dialog whose field combo carries each column identifier as item data, so the
 * caller gets back the column rather than the combo position. SetSearch preloads an earlier
 * search, and the accessors read the choices once the dialog closes. UpdateSearchButton keeps
 * Search disabled until there is text and a field is chosen.
 */
#include "dxLogViewSearchDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmLogViewSearch::TfrmLogViewSearch(const QList<QPair<QString, int>>& fields, const QStringList& recentTexts, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Search"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_text = new QComboBox(this);
    m_text->setEditable(true);
    m_text->setMaxVisibleItems(15);
    m_text->addItems(recentTexts);
    // Starts with no entry selected, so the edit text is empty and Search stays disabled until the
    // user types or SetSearch fills it.
    m_text->setCurrentIndex(-1);
    m_field = new QComboBox(this);
    for (const auto& [caption, column] : fields)
        m_field->addItem(caption, column);
    // No field is preselected, so the user or SetSearch must choose one.
    m_field->setCurrentIndex(-1);
    form->addRow(tr("Search For:"), m_text);
    form->addRow(tr("Search Field:"), m_field);
    layout->addLayout(form);
    auto* options = new QGroupBox(tr(" Search Options "), this);
    auto* optionsLayout = new QVBoxLayout(options);
    m_fromStart = new QRadioButton(tr("Search Text from Beginning of Field"), options);
    m_anywhere = new QRadioButton(tr("Search for Text Anywhere in Field"), options);
    m_fromStart->setChecked(true);
    optionsLayout->addWidget(m_fromStart);
    optionsLayout->addWidget(m_anywhere);
    layout->addWidget(options);
    m_backward = new QCheckBox(tr("Search Backward"), this);
    layout->addWidget(m_backward);
    auto* buttons = new QHBoxLayout;
    m_search = new QPushButton(tr("&Search"), this);
    m_search->setDefault(true);
    auto* cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(m_search);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_search, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_text, &QComboBox::editTextChanged, this, &TfrmLogViewSearch::UpdateSearchButton);
    // Both combo changes re-check the button; the direct call below sets its first state, because
    // nothing is emitted before these connections exist.
    connect(m_field, &QComboBox::currentIndexChanged, this, &TfrmLogViewSearch::UpdateSearchButton);
    UpdateSearchButton();
}

void TfrmLogViewSearch::SetSearch(const QString& text, int column, bool anywhere, bool backward)
{
    m_text->setEditText(text);
    m_field->setCurrentIndex(m_field->findData(column)); // -1 when that column is hidden
    (anywhere ? m_anywhere : m_fromStart)->setChecked(true);
    m_backward->setChecked(backward);
    // Re-checks the button, since a column missing from the list leaves no field chosen and Search
    // disabled.
    UpdateSearchButton();
}

QString TfrmLogViewSearch::Text() const
{
    return m_text->currentText();
}

int TfrmLogViewSearch::Column() const
{
    // Reads the column identifier stored as item data: with fields ("Time",3) and ("Text",7) and
    // "Text" chosen, index 1 gives 7.
    return m_field->currentIndex() < 0 ? -1 : m_field->currentData().toInt();
}

bool TfrmLogViewSearch::Anywhere() const
{
    return m_anywhere->isChecked();
}

bool TfrmLogViewSearch::Backward() const
{
    return m_backward->isChecked();
}

void TfrmLogViewSearch::UpdateSearchButton()
{
    m_search->setEnabled(!m_text->currentText().isEmpty() && m_field->currentIndex() >= 0);
}
