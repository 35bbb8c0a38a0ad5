/*
 * Settings page for the extra outputs: a list of targets beside one form that shows the current
 * target. m_targets is the working copy; TakeEdits writes the form back into the current entry
 * before any selection change, add, remove or save. m_filling is set while code fills widgets, so
 * their change signals neither write back nor emit Changed. Removed numbers wait in m_removed
 * until Save erases their sections and stores every remaining target. Kind-specific fields sit on
 * a stacked page chosen by ApplyKind.
 */
#include "OutputsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A spin box limited to low..high, owned by parent.
QSpinBox* Spin(int low, int high, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(low, high);
    return s;
}

} // namespace

TOutputsPage::TOutputsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstOutputs"));
    left->addWidget(new QLabel(QStringLiteral("Outputs:"), this));
    left->addWidget(m_list, 1);
    auto* addRow = new QHBoxLayout;
    auto* addHook = new QPushButton(QStringLiteral("Add Webhook"), this);
    auto* addIce = new QPushButton(QStringLiteral("Add Icecast"), this);
    auto* addShout = new QPushButton(QStringLiteral("Add Shoutcast"), this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    for (QPushButton* b : {addHook, addIce, addShout})
        addRow->addWidget(b);
    left->addLayout(addRow);
    left->addWidget(m_remove);
    layout->addLayout(left, 2);

    m_editor = new QWidget(this);
    auto* form = new QFormLayout(m_editor);
    m_name = new QLineEdit(m_editor);
    m_kind = new QComboBox(m_editor);
    // The order must match TOutputKind's enumerators: the index is cast to and from the kind.
    m_kind->addItems({QStringLiteral("webhook"), QStringLiteral("icecast"), QStringLiteral("shoutcast")});
    m_enabled = new QCheckBox(QStringLiteral("Enabled"), m_editor);
    m_musicOnly = new QCheckBox(QStringLiteral("Music categories only"), m_editor);
    m_categories = new QLineEdit(m_editor);
    m_categories->setPlaceholderText(QStringLiteral("all categories"));
    m_delay = Spin(0, 3600, m_editor);
    m_delay->setSuffix(QStringLiteral(" s"));
    m_template = new QLineEdit(m_editor);
    m_altTemplate = new QLineEdit(m_editor);
    m_expiry = new QLineEdit(m_editor);
    m_expiry->setPlaceholderText(QStringLiteral("nothing at the item's end"));
    m_timeout = Spin(1, 300, m_editor);
    m_timeout->setSuffix(QStringLiteral(" s"));
    m_retries = Spin(0, 20, m_editor);
    m_verifyTls = new QCheckBox(QStringLiteral("Verify the server's certificate"), m_editor);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Kind:"), m_kind);
    form->addRow(QString(), m_enabled);
    form->addRow(QString(), m_musicOnly);
    form->addRow(QStringLiteral("Categories:"), m_categories);
    form->addRow(QStringLiteral("Delay:"), m_delay);
    form->addRow(QStringLiteral("Template:"), m_template);
    form->addRow(QStringLiteral("Alternate template:"), m_altTemplate);
    form->addRow(QStringLiteral("Expiry text:"), m_expiry);
    form->addRow(QStringLiteral("Time-out:"), m_timeout);
    form->addRow(QStringLiteral("Retries:"), m_retries);
    form->addRow(QString(), m_verifyTls);

    m_kindPages = new QStackedWidget(m_editor);
    auto* hook = new QWidget(m_kindPages);
    auto* hookForm = new QFormLayout(hook);
    hookForm->setContentsMargins(0, 0, 0, 0);
    m_method = new QComboBox(hook);
    m_method->addItems(
        {QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"), QStringLiteral("GET")});
    m_url = new QLineEdit(hook);
    m_url->setPlaceholderText(QStringLiteral("https://example.org/nowplaying"));
    m_contentType = new QLineEdit(hook);
    m_headers = new QPlainTextEdit(hook);
    m_headers->setPlaceholderText(QStringLiteral("Authorization: Bearer ..."));
    m_headers->setFixedHeight(60);
    hookForm->addRow(QStringLiteral("Method:"), m_method);
    hookForm->addRow(QStringLiteral("URL:"), m_url);
    hookForm->addRow(QStringLiteral("Content type:"), m_contentType);
    hookForm->addRow(QStringLiteral("Headers:"), m_headers);
    auto* stream = new QWidget(m_kindPages);
    auto* streamForm = new QFormLayout(stream);
    streamForm->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(stream);
    m_port = Spin(1, 65535, stream);
    m_secure = new QCheckBox(QStringLiteral("HTTPS"), stream);
    m_mount = new QLineEdit(stream);
    m_user = new QLineEdit(stream);
    m_password = new QLineEdit(stream);
    m_password->setEchoMode(QLineEdit::Password);
    m_version = new QComboBox(stream);
    // Index plus one is ShoutcastVersion: index 0 is version 1.
    m_version->addItems({QStringLiteral("1"), QStringLiteral("2")});
    m_sid = Spin(1, 999, stream);
    m_charset = new QComboBox(stream);
    m_charset->addItems(
        {QStringLiteral("UTF-8"), QStringLiteral("windows-1252"), QStringLiteral("ISO-8859-1")});
    streamForm->addRow(QStringLiteral("Host:"), m_host);
    streamForm->addRow(QStringLiteral("Port:"), m_port);
    streamForm->addRow(QString(), m_secure);
    streamForm->addRow(QStringLiteral("Mount:"), m_mount);
    streamForm->addRow(QStringLiteral("User:"), m_user);
    streamForm->addRow(QStringLiteral("Password:"), m_password);
    streamForm->addRow(QStringLiteral("Shoutcast version:"), m_version);
    streamForm->addRow(QStringLiteral("Stream id (sid):"), m_sid);
    streamForm->addRow(QStringLiteral("Character set:"), m_charset);
    // Webhook page at index 0, stream page at index 1; ApplyKind relies on this order.
    m_kindPages->addWidget(hook);
    m_kindPages->addWidget(stream);
    form->addRow(m_kindPages);
    layout->addWidget(m_editor, 3);

    connect(addHook, &QPushButton::clicked, this, [this] { AddTarget(TOutputKind::Webhook); });
    connect(addIce, &QPushButton::clicked, this, [this] { AddTarget(TOutputKind::Icecast); });
    connect(addShout, &QPushButton::clicked, this, [this] { AddTarget(TOutputKind::Shoutcast); });
    connect(m_remove, &QPushButton::clicked, this, &TOutputsPage::RemoveSelected);
    connect(m_list, &QListWidget::currentRowChanged, this, &TOutputsPage::Select);
    // Copies the whole form into the current target and reports a change, unless code is filling
    // the form.
    const auto edited = [this] {
        if (m_filling)
            return;
        TakeEdits();
        emit Changed();
    };
    // textEdited fires only on user typing; the other widgets also signal on programmatic changes,
    // which m_filling covers.
    for (QLineEdit* e : {m_name, m_categories, m_template, m_altTemplate, m_expiry, m_url, m_contentType,
                         m_host, m_mount, m_user, m_password})
        connect(e, &QLineEdit::textEdited, this, edited);
    for (QCheckBox* c : {m_enabled, m_musicOnly, m_verifyTls, m_secure})
        connect(c, &QCheckBox::toggled, this, edited);
    for (QSpinBox* s : {m_delay, m_timeout, m_retries, m_port, m_sid})
        connect(s, &QSpinBox::valueChanged, this, edited);
    for (QComboBox* c : {m_method, m_version, m_charset})
        connect(c, &QComboBox::currentIndexChanged, this, edited);
    // The stacked page follows the kind at once; ApplyKind runs even while filling.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this, edited] {
        edited();
        ApplyKind();
    });
    // textChanged also fires on setPlainText; m_filling keeps that from writing back.
    connect(m_headers, &QPlainTextEdit::textChanged, this, edited);
    // Shows the current target, or a default one with the editor disabled when there is none.
    ShowTarget();
}

void TOutputsPage::Load(const TIniEditor& ini, const OutputSettings::TPasswordCodec& unstore)
{
    // Problems reported by the loader are not collected here.
    m_targets = OutputSettings::Load(ini, unstore);
    m_removed.clear();
    // Cleared before Select so its TakeEdits does not write the old form into a newly loaded
    // target.
    m_current = -1;
    RefillList();
    Select(m_targets.empty() ? -1 : 0);
}

bool TOutputsPage::Save(const TIniEditor& ini, const OutputSettings::TPasswordCodec& store)
{
    // Takes typing not yet written back, so it is saved too.
    TakeEdits();
    bool ok = true;
    // Removals come first; remove results are not checked.
    for (const int number : m_removed)
        OutputSettings::Remove(ini, number);
    m_removed.clear();
    for (const TOutputTarget& t : m_targets)
        ok = OutputSettings::Store(ini, t, store) && ok;
    return ok;
}

// Checks enabled targets in list order and returns the first problem, as Output "name": problem.
QString TOutputsPage::Problem() const
{
    for (const TOutputTarget& t : m_targets) {
        const QString problem = t.Enabled ? OutputSettings::Problem(t) : QString();
        if (!problem.isEmpty())
            return QStringLiteral("Output \"%1\": %2.").arg(t.Name, problem);
    }
    return QString();
}

// Takes the lowest number from 1 to kMaxOutputs not used by a listed target: with 1, 2 and 4
// listed it takes 3. With all of them used nothing is added.
void TOutputsPage::AddTarget(TOutputKind kind)
{
    TakeEdits();
    // The first number no section uses, including the removed ones' until the save.
    int number = 1;
    const auto used = [&](int n) {
        return std::any_of(m_targets.begin(), m_targets.end(),
                           [n](const TOutputTarget& t) { return t.Number == n; });
    };
    while (used(number) && number < OutputSettings::kMaxOutputs)
        ++number;
    // The loop stops at kMaxOutputs, so this catches the case where that one is used too.
    if (used(number))
        return;
    TOutputTarget t;
    t.Number = number;
    t.Kind = kind;
    t.Name = t.Section();
    t.Enabled = true;
    if (kind == TOutputKind::Icecast)
        t.Mount = QStringLiteral("/stream");
    m_targets.push_back(t);
    // Kept in number order, the order Load returns.
    std::sort(m_targets.begin(), m_targets.end(),
              [](const TOutputTarget& a, const TOutputTarget& b) { return a.Number < b.Number; });
    // A reused number is dropped from the removals, so Save does not erase the section just added.
    m_removed.erase(std::remove(m_removed.begin(), m_removed.end(), number), m_removed.end());
    RefillList();
    const auto at = std::find_if(m_targets.begin(), m_targets.end(),
                                 [number](const TOutputTarget& x) { return x.Number == number; });
    // After sorting, the old row may hold another target; clearing it keeps Select from writing
    // the form into it.
    m_current = -1;
    Select(static_cast<int>(at - m_targets.begin()));
    emit Changed();
}

// The number goes to m_removed so Save erases its section. The same row is selected next, or the
// new last one: removing row 2 of three selects row 1; an empty list selects none.
void TOutputsPage::RemoveSelected()
{
    if (m_current < 0 || m_current >= static_cast<int>(m_targets.size()))
        return;
    m_removed.push_back(m_targets[static_cast<std::size_t>(m_current)].Number);
    m_targets.erase(m_targets.begin() + m_current);
    const int next = std::min(m_current, static_cast<int>(m_targets.size()) - 1);
    m_current = -1;
    RefillList();
    Select(next);
    emit Changed();
}

void TOutputsPage::Select(int row)
{
    // Programmatic row changes arrive here while filling and are ignored, which stops recursion.
    if (m_filling)
        return;
    TakeEdits();
    // Edits of the old row were saved just before; an out-of-range row selects none.
    m_current = row >= 0 && row < static_cast<int>(m_targets.size()) ? row : -1;
    m_filling = true;
    m_list->setCurrentRow(m_current);
    m_filling = false;
    ShowTarget();
}

// Rebuilds entries as "Output3 - name (kind), off", the format TakeEdits also uses; m_filling
// keeps clear and setCurrentRow from reaching Select.
void TOutputsPage::RefillList()
{
    m_filling = true;
    m_list->clear();
    for (const TOutputTarget& t : m_targets)
        m_list->addItem(QStringLiteral("%1 - %2 (%3)%4")
                            .arg(t.Section(), t.Name, OutputSettings::KindName(t.Kind),
                                 t.Enabled ? QString() : QStringLiteral(", off")));
    m_list->setCurrentRow(m_current);
    m_filling = false;
}

void TOutputsPage::ShowTarget()
{
    m_editor->setEnabled(m_current >= 0);
    m_remove->setEnabled(m_current >= 0);
    // A copy, so the form shows defaults when nothing is selected.
    const TOutputTarget t = m_current >= 0 ? m_targets[static_cast<std::size_t>(m_current)] : TOutputTarget();
    // Filling with m_filling set keeps each widget's signal from calling TakeEdits with a
    // half-filled form.
    m_filling = true;
    m_name->setText(t.Name);
    m_kind->setCurrentIndex(static_cast<int>(t.Kind));
    m_enabled->setChecked(t.Enabled);
    m_musicOnly->setChecked(t.MusicOnly);
    m_categories->setText(t.Categories.join(QStringLiteral(", ")));
    m_delay->setValue(t.DelaySecs);
    m_template->setText(t.Template);
    m_altTemplate->setText(t.AltTemplate);
    m_expiry->setText(t.ExpiryText);
    m_timeout->setValue(t.TimeoutSecs);
    m_retries->setValue(t.Retries);
    m_verifyTls->setChecked(t.VerifyTls);
    m_method->setCurrentText(t.Method);
    m_url->setText(t.Url);
    m_contentType->setText(t.ContentType);
    m_headers->setPlainText(t.Headers.join(u'\n'));
    m_host->setText(t.Host);
    m_port->setValue(t.Port);
    m_secure->setChecked(t.Secure);
    m_mount->setText(t.Mount);
    m_user->setText(t.User);
    m_password->setText(t.Password);
    m_version->setCurrentIndex(t.ShoutcastVersion - 1);
    m_sid->setValue(t.StreamId);
    // A stored name not in the list leaves the previous choice shown.
    m_charset->setCurrentText(t.Charset);
    m_filling = false;
    ApplyKind();
}

// Reads the combo rather than the target, so it follows a kind change not yet saved. Mount and
// user serve Icecast, version and sid Shoutcast; the placeholders show what an empty template
// sends.
void TOutputsPage::ApplyKind()
{
    const auto kind = static_cast<TOutputKind>(m_kind->currentIndex());
    m_kindPages->setCurrentIndex(kind == TOutputKind::Webhook ? 0 : 1);
    const bool ice = kind == TOutputKind::Icecast;
    m_mount->setEnabled(ice);
    m_user->setEnabled(ice);
    m_version->setEnabled(!ice);
    m_sid->setEnabled(!ice);
    m_template->setPlaceholderText(kind == TOutputKind::Webhook
                                       ? QStringLiteral("the default JSON body")
                                       : QStringLiteral("<%SongArtist%> - <%SongTitle%>"));
    m_altTemplate->setPlaceholderText(kind == TOutputKind::Webhook ? QStringLiteral("the default JSON body")
                                                                   : QStringLiteral("<%Line1%> - <%Line2%>"));
}

// Writes every field whatever the kind, so switching kind keeps the other kind's values. A blank
// name becomes the section name; user and password are kept untrimmed.
void TOutputsPage::TakeEdits()
{
    if (m_current < 0 || m_current >= static_cast<int>(m_targets.size()))
        return;
    TOutputTarget& t = m_targets[static_cast<std::size_t>(m_current)];
    t.Name = m_name->text().trimmed().isEmpty() ? t.Section() : m_name->text().trimmed();
    t.Kind = static_cast<TOutputKind>(m_kind->currentIndex());
    t.Enabled = m_enabled->isChecked();
    t.MusicOnly = m_musicOnly->isChecked();
    t.Categories.clear();
    // Split on commas, trimmed, empties dropped: " Rock, ,Pop " gives Rock and Pop.
    for (const QString& c : m_categories->text().split(u',', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            t.Categories << c.trimmed();
    t.DelaySecs = m_delay->value();
    t.Template = m_template->text();
    t.AltTemplate = m_altTemplate->text();
    t.ExpiryText = m_expiry->text();
    t.TimeoutSecs = m_timeout->value();
    t.Retries = m_retries->value();
    t.VerifyTls = m_verifyTls->isChecked();
    t.Method = m_method->currentText();
    t.Url = m_url->text().trimmed();
    t.ContentType = m_contentType->text().trimmed();
    t.Headers.clear();
    for (const QString& h : m_headers->toPlainText().split(u'\n', Qt::SkipEmptyParts))
        if (!h.trimmed().isEmpty())
            t.Headers << h.trimmed();
    t.Host = m_host->text().trimmed();
    t.Port = m_port->value();
    t.Secure = m_secure->isChecked();
    t.Mount = m_mount->text().trimmed();
    t.User = m_user->text();
    t.Password = m_password->text();
    t.ShoutcastVersion = m_version->currentIndex() + 1;
    t.StreamId = m_sid->value();
    t.Charset = m_charset->currentText();
    // Only the current entry's text is updated; a full refill would reset the selection.
    if (QListWidgetItem* item = m_list->item(m_current))
        item->setText(QStringLiteral("%1 - %2 (%3)%4")
                          .arg(t.Section(), t.Name, OutputSettings::KindName(t.Kind),
                               t.Enabled ? QString() : QStringLiteral(", off")));
}
