#pragma once

#include <QFlags>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

// Every dialog, question and self-closing notice of the logic reaches the operator through
// this interface. The windows answer it with message boxes; headless runs and tests answer it
// without windows.

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum class TMsgDlgBtn : unsigned
{
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum class TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

struct TDialogRequest
{
    QString Text;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = TMsgDlgBtn::mbOK;
    int TimeoutMs = 0; // above 0: the dialog closes itself after this time with DefaultResult
    TModalResult DefaultResult = TModalResult::mrNone;
    int HelpContext = 0;
};

// The result of a button.
TModalResult ButtonResult(TMsgDlgBtn button);
// The button that Enter presses: OK, else Yes, else Retry, else the first button given.
TModalResult DefaultButtonResult(TMsgDlgButtons buttons);
// "Warning", "Error", "Information", "Confirmation" and the application title for mtCustom.
QString DialogCaption(TMsgDlgType type);

class IOperatorUI
{
public:
    virtual ~IOperatorUI() = default;
    virtual TModalResult ShowDialog(const TDialogRequest& request) = 0;

    // Self-closing message: ShowTimedMessage.
    TModalResult ShowTimedMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int timeoutMs,
                                  TModalResult defaultResult, int helpContext = 0);
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
    void Warning(const QString& text) { MessageDlg(text, TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK); }
    void Information(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgBtn::mbOK); }
    void Error(const QString& text) { MessageDlg(text, TMsgDlgType::mtError, TMsgDlgBtn::mbOK); }
};

// The operator of a program without windows: every dialog is written to the log sink and
// answered at once, with its timeout's default result or its default button. Tests queue the
// answers they want and read back what was asked.
class THeadlessOperator final : public IOperatorUI
{
public:
    using TLogSink = std::function<void(const QString& tag, const QString& message)>;

    explicit THeadlessOperator(TLogSink sink = {});

    TModalResult ShowDialog(const TDialogRequest& request) override;

    void SetLogSink(TLogSink sink) { m_sink = std::move(sink); }
    void QueueAnswer(TModalResult answer) { m_answers.push_back(answer); }
    const std::vector<TDialogRequest>& Asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }

private:
    TLogSink m_sink;
    std::deque<TModalResult> m_answers;
    std::vector<TDialogRequest> m_asked;
};
