/*
 * Builds and drives the status panel. The constructor stacks three navy labels and a 0–100 bar.
 * Open resets the texts, shows and places the panel, and pumps events. SetTexts and SetBar update
 * the panel while work runs. Close only hides it, so the same panel can be opened again.
 */
#include "frmRestructureStatus.h"

#include "nvUtilsUi.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

// The panel gets no Qt parent, so it is a top-level tool window of its own; the owner is kept only
// to place the panel over it.
TfrmRestructureStatus::TfrmRestructureStatus(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmRestructureStatus"));
    setFixedSize(292, 85);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    const auto label = [&](bool bold) {
        auto* l = new QLabel(this);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(bold ? QStringLiteral("color: navy; font-weight: bold;") : QStringLiteral("color: navy;"));
        layout->addWidget(l);
        return l;
    };
    m_caption = label(true);
    m_header = label(false);
    m_unit = label(false);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    layout->addWidget(m_bar);
}

void TfrmRestructureStatus::Open(const QString& caption)
{
    m_caption->setText(caption);
    m_header->clear();
    m_unit->clear();
    show();
    if (m_owner)
        nv::PlaceOverOwner(m_owner, this);
    // Pumping events here lets the panel paint before the caller's long work holds up the event
    // loop.
    QCoreApplication::processEvents();
}

void TfrmRestructureStatus::SetTexts(const QString& caption, const QString& header, const QString& unitLine)
{
    // A null caption or header keeps the current text, while an empty one clears it; the unit line
    // is always replaced.
    if (!caption.isNull())
        m_caption->setText(caption);
    if (!header.isNull())
        m_header->setText(header);
    m_unit->setText(unitLine);
}

void TfrmRestructureStatus::SetBar(bool visible, int percent)
{
    m_bar->setVisible(visible);
    m_bar->setValue(percent);
}

void TfrmRestructureStatus::Close()
{
    hide();
}
