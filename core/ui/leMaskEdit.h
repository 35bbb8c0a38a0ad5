#pragma once

#include <QDialog>

class IOperatorUI;
class QLineEdit;

// The cart mask editor: one 4-character mask, letters in upper case, checked when OK is
// pressed.
class TfrmMaskEdit final : public QDialog
{
    Q_OBJECT

public:
    TfrmMaskEdit(IOperatorUI& operatorUI, QWidget* parent = nullptr);

    void SetMask(const QString& mask);
    QString Mask() const;
    QLineEdit* MaskField() const { return m_edit; }

    // Opens the editor over its owner; true with the accepted mask on OK.
    static bool EditMask(IOperatorUI& operatorUI, QWidget* owner, QString* mask);

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IOperatorUI& m_operator;
    QLineEdit* m_edit = nullptr;
};
