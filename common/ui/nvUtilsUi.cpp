/*
 * Message boxes and monitor helpers built on Qt. RunMessageBox turns a dialog type and button set
 * into a QMessageBox, picks its default and Escape buttons, can arm a timeout, and runs exec again
 * after each Help press. OwnerMessageDlg, ShowTimedMessage and TWidgetOperator::ShowDialog all
 * lead into it. The Help callback lives in one function-local static that SetHelpHandler replaces.
 * The monitor helpers fall back to the primary screen's bounds when an index or a window names no
 * screen.
 */
#include "nvUtilsUi.h"

#include "nvIniFiles.h"
#include "nvUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <map>

namespace nv {
namespace {

// Created on first use and empty until SetHelpHandler fills it; RunMessageBox tests it before
// calling, so an empty handler makes Help do nothing.
std::function<void(int)>& HelpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// mtCustom, and any value the switch does not name, falls through to NoIcon.
QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// When customText is set, a text button with AcceptRole is added in place of the standard button,
// as for mbAll, which has no standard counterpart.
struct TButtonKind
{
    TMsgDlgBtn kind;
    QMessageBox::StandardButton standard;
    const char* customText;
};

// In the order the buttons appear.
const TButtonKind kButtons[] = {
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, nullptr},
    {TMsgDlgBtn::mbNo, QMessageBox::No, nullptr},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, nullptr},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, nullptr},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, nullptr},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, nullptr},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, nullptr},
    {TMsgDlgBtn::mbAll, QMessageBox::NoButton, "&All"},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, nullptr},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, nullptr},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, nullptr},
};

// Places the box over its owner once it has its final size, that is once it is shown.
class TPlaceOnShow final : public QObject
{
public:
    // Parented to the box, so it is destroyed with the box; the filter is installed on the box
    // alone.
    TPlaceOnShow(QWidget* owner, QWidget* box)
        : QObject(box)
        , m_owner(owner)
        , m_box(box)
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // On Show the layout is not yet final, so placing is deferred by a zero timer until the
        // event loop runs again; the QPointer copies let the deferred call skip if either widget
        // is gone by then.
        if (watched == m_box && event->type() == QEvent::Show && m_owner) {
            QTimer::singleShot(0, m_box, [owner = m_owner, box = m_box] {
                if (owner && box)
                    PlaceOverOwner(owner, box);
            });
        }
        // Returning false lets the Show event go on as usual.
        return false;
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_box;
};

// Shared body of both public dialogs; a timeoutMs of 0 or below arms no timer, and defaultResult
// is then never returned.
TModalResult RunMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* owner,
                           int helpContext, int timeoutMs, TModalResult defaultResult)
{
    QMessageBox box(owner);
    box.setIcon(IconOf(type));
    box.setWindowTitle(DialogCaption(type));
    box.setText(text);
    // The text is at most half the screen wide; longer lines wrap.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setWordWrap(true);
        // Half the width of the owner's monitor, or of the primary monitor when there is no owner.
        label->setMaximumWidth(MonitorRectOf(owner).width() / 2);
    }
    // kinds maps a clicked button back to its kind; byKind lets pick find a button by kind.
    std::map<QAbstractButton*, TMsgDlgBtn> kinds;
    std::map<TMsgDlgBtn, QAbstractButton*> byKind;
    // Buttons are added in table order, once per requested flag, so the table sets their order in
    // the box.
    for (const TButtonKind& b : kButtons) {
        if (!buttons.testFlag(b.kind))
            continue;
        QAbstractButton* button = b.customText
                                      ? box.addButton(QApplication::translate("nv", b.customText), QMessageBox::AcceptRole)
                                      : box.addButton(b.standard);
        kinds[button] = b.kind;
        byKind[b.kind] = button;
    }
    // Gives the button of the first kind in order that was requested, or null. For Yes|No: no OK,
    // so Yes is the default; no Cancel, so No answers Escape.
    const auto pick = [&](std::initializer_list<TMsgDlgBtn> order) -> QAbstractButton* {
        for (const TMsgDlgBtn k : order) {
            if (byKind.count(k))
                return byKind[k];
        }
        return nullptr;
    };
    // qobject_cast because setDefaultButton takes a QPushButton; a button of another class gets no
    // default.
    if (auto* def = qobject_cast<QPushButton*>(pick({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry})))
        box.setDefaultButton(def);
    if (auto* esc = pick({TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK}))
        box.setEscapeButton(esc);
    // Owned by the box, which lives on the stack, so it needs no delete.
    if (owner)
        new TPlaceOnShow(owner, &box);

    // timedOut tells a close by the timer apart from a button press, since done(0) ends exec with
    // no clicked button.
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs > 0) {
        // Started once, before the first exec: Help presses do not restart it, so the timeout
        // counts from the first showing.
        timer.setSingleShot(true);
        timer.setInterval(timeoutMs);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            timedOut = true;
            box.done(0);
        });
        timer.start();
    }

    // exec returns after any button, Help included; for Help the handler runs and the loop shows
    // the box again.
    for (;;) {
        box.exec();
        if (timedOut)
            return defaultResult;
        QAbstractButton* clicked = box.clickedButton();
        const auto it = kinds.find(clicked);
        // No button, or one not in kinds, means the box was closed another way; that counts as
        // mrCancel.
        if (it == kinds.end())
            return TModalResult::mrCancel; // closed by the window manager without a button
        if (it->second != TMsgDlgBtn::mbHelp)
            return ButtonResult(it->second);
        if (HelpHandler())
            HelpHandler()(helpContext);
    }
}

} // namespace

// Can be 0 when Qt reports no screens.
int MonitorCount()
{
    return static_cast<int>(QGuiApplication::screens().size());
}

int PrimaryMonitorIndex()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With zero or one screen the answer is 0 without a lookup.
    if (screens.size() <= 1)
        return 0;
    const qsizetype i = screens.indexOf(QGuiApplication::primaryScreen());
    // A primary screen missing from the list also gives 0.
    return i < 0 ? 0 : static_cast<int>(i);
}

int MonitorFromIni(const QString& iniFile, const QString& section, const QString& key)
{
    const TIniEditor ini(iniFile, TFileLocation::PathInFileName);
    // Default 0 when the key is missing.
    const int stored = ini.ReadInt(section, key, 0);
    // Negative or too high falls back to the primary. With two monitors a stored 2 gives
    // PrimaryMonitorIndex(); with none, even the default 0 is not below the count of 0.
    if (stored >= MonitorCount() || stored < 0)
        return PrimaryMonitorIndex();
    return stored;
}

QRect MonitorRect(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index outside the list falls back to the primary screen, and with no primary screen to an
    // empty QRect.
    if (index >= 0 && index < screens.size())
        return screens[index]->geometry();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    return {};
}

QRect MonitorRectOf(const QWidget* window)
{
    // A null window, or one with no screen yet, gets the primary monitor's bounds.
    if (window && window->screen())
        return window->screen()->geometry();
    return MonitorRect(PrimaryMonitorIndex());
}

void PlaceOverOwner(const QWidget* owner, QWidget* window)
{
    if (!owner || !window)
        return;
    const QRect ownerRect = owner->frameGeometry();
    // Frame geometries are used, so the title bar and border count in the placing, and the owner's
    // monitor is the one passed on.
    window->move(PlaceOverOwnerPos(ownerRect, window->frameGeometry().size(), MonitorRectOf(owner)));
}

TModalResult OwnerMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* owner,
                             int helpContext)
{
    // No timeout, so mrNone is never returned by a timer.
    return RunMessageBox(text, type, buttons, owner, helpContext, 0, TModalResult::mrNone);
}

TModalResult ShowTimedMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int timeoutMs,
                              QWidget* owner, TModalResult defaultResult, int helpContext)
{
    return RunMessageBox(text, type, buttons, owner, helpContext, timeoutMs, defaultResult);
}

void SetHelpHandler(std::function<void(int)> handler)
{
    // Passing an empty function turns Help back into a no-op.
    HelpHandler() = std::move(handler);
}

} // namespace nv

TModalResult TWidgetOperator::ShowDialog(const TDialogRequest& request)
{
    // m_owner is a QPointer, so an owner already destroyed gives a box with no owner and no
    // placing.
    if (request.TimeoutMs > 0)
        return nv::ShowTimedMessage(request.Text, request.Type, request.Buttons, request.TimeoutMs, m_owner,
                                    request.DefaultResult, request.HelpContext);
    return nv::OwnerMessageDlg(request.Text, request.Type, request.Buttons, m_owner, request.HelpContext);
}
