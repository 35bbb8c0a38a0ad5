#pragma once

#include "dmDB.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The small borderless panel that shows the table check and the music pack at work: a bold
// caption, a header, a unit line and a bar, centred on its owner and kept on top.
class TfrmRestructureStatus final : public QWidget, public IDbProgressWindow
{
    Q_OBJECT

public:
    explicit TfrmRestructureStatus(QWidget* owner = nullptr);

    void Open(const QString& caption) override;
    void SetTexts(const QString& caption, const QString& header, const QString& unitLine) override;
    void SetBar(bool visible, int percent) override;
    void Close() override;

private:
    QWidget* m_owner;
    QLabel* m_caption;
    QLabel* m_header;
    QLabel* m_unit;
    QProgressBar* m_bar;
};
