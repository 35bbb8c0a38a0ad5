/*
 * Maps dialog buttons to modal results and dialog types to captions, and builds the interface's
 * convenience calls and a windowless operator on top of ShowDialog. MessageDlg and
 * ShowTimedMessage pack their arguments into a TDialogRequest and pass it to ShowDialog.
 * THeadlessOperator records each request and answers it from its queue or from the request's
 * defaults. When a log sink is set, it also writes the request there as one line.
 */
#include "nvOperator.h"

#include "nvUtils.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace {

// The order matters: DefaultButtonResult falls back to the first entry whose button is present.
constexpr std::array<std::pair<TMsgDlgBtn, TModalResult>, 10> kButtonResults = {{
    {TMsgDlgBtn::mbYes, TModalResult::mrYes},
    {TMsgDlgBtn::mbNo, TModalResult::mrNo},
    {TMsgDlgBtn::mbOK, TModalResult::mrOk},
    {TMsgDlgBtn::mbCancel, TModalResult::mrCancel},
    {TMsgDlgBtn::mbAbort, TModalResult::mrAbort},
    {TMsgDlgBtn::mbRetry, TModalResult::mrRetry},
    {TMsgDlgBtn::mbIgnore, TModalResult::mrIgnore},
    {TMsgDlgBtn::mbAll, TModalResult::mrAll},
    {TMsgDlgBtn::mbNoToAll, TModalResult::mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, TModalResult::mrYesToAll},
}};

// Names a result only for the headless log line; mrNone gives "none".
QString ResultName(TModalResult r)
{
    switch (r) {
    case TModalResult::mrOk:
        return QStringLiteral("OK");
    case TModalResult::mrCancel:
        return QStringLiteral("Cancel");
    case TModalResult::mrAbort:
        return QStringLiteral("Abort");
    case TModalResult::mrRetry:
        return QStringLiteral("Retry");
    case TModalResult::mrIgnore:
        return QStringLiteral("Ignore");
    case TModalResult::mrYes:
        return QStringLiteral("Yes");
    case TModalResult::mrNo:
        return QStringLiteral("No");
    case TModalResult::mrAll:
        return QStringLiteral("All");
    case TModalResult::mrNoToAll:
        return QStringLiteral("No to All");
    case TModalResult::mrYesToAll:
        return QStringLiteral("Yes to All");
    case TModalResult::mrNone:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

// This is a linear search of the table, so a button without an entry, such as mbHelp, gives
// mrNone.
TModalResult ButtonResult(TMsgDlgBtn button)
{
    for (const auto& [b, r] : kButtonResults) {
        if (b == button)
            return r;
    }
    return TModalResult::mrNone;
}

// OK, Yes and Retry are tried first, in that order, so Yes|No|OK gives mrOk. Otherwise the table
// order decides, so No|Cancel gives mrNo. With no buttons, or only mbHelp, the result is mrNone.
TModalResult DefaultButtonResult(TMsgDlgButtons buttons)
{
    for (const TMsgDlgBtn b : {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry}) {
        if (buttons.testFlag(b))
            return ButtonResult(b);
    }
    for (const auto& [b, r] : kButtonResults) {
        if (buttons.testFlag(b))
            return r;
    }
    return TModalResult::mrNone;
}

// mtCustom leaves the switch and takes the application title.
QString DialogCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
        break;
    }
    return nv::ApplicationTitle();
}

TModalResult IOperatorUI::ShowTimedMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                           int timeoutMs, TModalResult defaultResult, int helpContext)
{
    return ShowDialog({text, type, buttons, timeoutMs, defaultResult, helpContext});
}

TModalResult IOperatorUI::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    // There is no timeout, and the default is the button Enter would press, e.g. mrYes for Yes|No.
    return ShowDialog({text, type, buttons, 0, DefaultButtonResult(buttons), helpContext});
}

THeadlessOperator::THeadlessOperator(TLogSink sink)
    : m_sink(std::move(sink))
{
}

TModalResult THeadlessOperator::ShowDialog(const TDialogRequest& request)
{
    // The request is recorded before it is answered, so Asked() lists every request, queued
    // answers included.
    m_asked.push_back(request);
    TModalResult answer = request.DefaultResult;
    if (answer == TModalResult::mrNone)
        answer = DefaultButtonResult(request.Buttons);
    // A queued answer overrides both defaults and is used up, one per dialog, in queue order.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    if (m_sink) {
        QString text = request.Text;
        // CRLF is replaced first so it becomes one space rather than two; the text then fits on
        // one log line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\r', u' ');
        text.replace(u'\n', u' ');
        // Any set of buttons other than plain OK (Help ignored) counts as a question. So OK|Help
        // logs the text alone, while Yes|No adds e.g. " [answered: Yes]".
        const bool question = (request.Buttons & ~TMsgDlgButtons(TMsgDlgBtn::mbHelp)) != TMsgDlgBtn::mbOK;
        if (question)
            text += QStringLiteral(" [answered: ") + ResultName(answer) + u']';
        m_sink(DialogCaption(request.Type), text);
    }
    return answer;
}
