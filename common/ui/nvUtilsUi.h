#pragma once

#include "nvOperator.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// The window half of the shared utilities: monitors, placing dialogs over their owners and
// the message dialogs that open over them.
namespace nv {

// 0 with one monitor; else the index of the primary monitor, 0 when none is marked primary.
int PrimaryMonitorIndex();
int MonitorCount();
// The monitor stored in an INI file (default 0); the primary one when the stored index is not
// lower than the number of monitors.
int MonitorFromIni(const QString& iniFile, const QString& section, const QString& key);
// The bounds of monitor index; the primary monitor's when there is no such monitor.
QRect MonitorRect(int index);
// The bounds of the monitor a window is on.
QRect MonitorRectOf(const QWidget* window);

// Centres the window over its owner, kept on the owner's monitor.
void PlaceOverOwner(const QWidget* owner, QWidget* window);

// A message box over its owner: icon and caption by type, one button per requested kind; OK,
// else Yes, else Retry is the default button; Cancel, else No, else OK answers Escape. Help
// opens the help context and keeps the box open. Returns the pressed button's result.
TModalResult OwnerMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* owner,
                             int helpContext = 0);

// As OwnerMessageDlg, but the box closes itself after timeoutMs with defaultResult.
TModalResult ShowTimedMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int timeoutMs,
                              QWidget* owner, TModalResult defaultResult, int helpContext = 0);

// What the Help button does; by default nothing.
void SetHelpHandler(std::function<void(int helpContext)> handler);

} // namespace nv

// The operator of a program with windows: message boxes over the owner window.
class TWidgetOperator final : public IOperatorUI
{
public:
    explicit TWidgetOperator(QWidget* owner = nullptr)
        : m_owner(owner)
    {
    }
    void SetOwner(QWidget* owner) { m_owner = owner; }
    TModalResult ShowDialog(const TDialogRequest& request) override;

private:
    QPointer<QWidget> m_owner;
};
