#pragma once

#include "TimeWindow.h"

#include <QDialog>

class IOperatorUI;
class QLineEdit;

// "Time Window": from, to and hours of the day, typed as on the command line. OK refuses a
// window it cannot read, says why and stays open.
class TfrmTimeWindow final : public QDialog
{
    Q_OBJECT

public:
    TfrmTimeWindow(IOperatorUI& operatorUI, const TTimeWindow& window, QWidget* parent = nullptr);

    TTimeWindow Window() const { return m_window; }
    QLineEdit* FromEdit() const { return m_from; }
    QLineEdit* ToEdit() const { return m_to; }
    QLineEdit* HoursEdit() const { return m_hours; }

    void accept() override;

private:
    IOperatorUI& m_operator;
    TTimeWindow m_window;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_hours;
};
