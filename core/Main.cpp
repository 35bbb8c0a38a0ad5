#include "Main.h"

#include "CommandLine.h"
#include "LogFacade.h"
#include "MainView.h"
#include "nvHome.h"
#include "nvUtils.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

namespace {

const QString kNone = QStringLiteral("None");

} // namespace

TMainController::TMainController(IOperatorUI& operatorUI, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_operator(operatorUI)
    , m_logSink([](const QString& tag, const QString& message) { ::WriteAppLog(tag, message); })
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_timers(this)
    , m_arguments(arguments)
{
}

TMainController::~TMainController() = default;

void TMainController::WriteAppLog(const QString& tag, const QString& message)
{
    if (m_logSink)
        m_logSink(tag, message);
}

void TMainController::SetLastError(const QString& text)
{
    m_lastError = m_clock().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QStringLiteral("\r\n") + text;
    if (m_view)
        m_view->ShowLastError(m_lastError);
}

void TMainController::FormCreate()
{
    m_timers.RemoveAll();
    m_detailedLogging = HasDebugSwitch(m_arguments) || m_arguments.contains(QStringLiteral("--debug"));

    m_appLogFileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("ZentorAppInfo.txt"));
    StartAppLog(m_appLogFileName, m_detailedLogging);
    WriteAppLog(QStringLiteral("Start"), QStringLiteral("---- Program starting. ----"));
    nv::TFileVersion version;
    if (nv::FileVersion(QString(), &version)) {
        m_buildText = QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build);
        m_versionText = QStringLiteral("%1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Release);
        WriteAppLog(QStringLiteral("Start"), QStringLiteral("Build: ") + m_buildText);
    } else {
        WriteAppLog(QStringLiteral("GetAppVer"),
                    QStringLiteral("Unable to retrieve application version information. Error: ") + version.Message);
    }
    if (m_detailedLogging)
        WriteAppLog(QStringLiteral("Start"), QStringLiteral("Detailed event logging enabled."));

    const QString dataFolder = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Data"));
    if (!QDir().mkpath(dataFolder))
        WriteAppLog(QStringLiteral("Start"), QStringLiteral("Unable to create the folder ") + dataFolder);

    m_iniFileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Zentor.ini"));
    const TZentorIni ini(m_iniFileName);
    LoadPostingSettings(ini, m_posting);
    LoadFtpSettings(ini, m_ftp);

    StartAsRunLog();
    WriteAsRunEntry(QString(), QString(), kNone, QStringLiteral("Start Pgrm"), QStringLiteral("---- Program Started ----"),
                    QString());
}

void TMainController::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    m_timers.Add(m_timings.StartupDelayMs, false, [this] { StartupSequence(); });
}

void TMainController::StartupSequence()
{
    try {
        QCoreApplication::processEvents();
        if (m_view)
            m_view->FreeSplash();
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("Startup"), QString::fromLocal8Bit(e.what()));
    }
    m_startupDone = true;
    emit StartupSequenceFinished();
}

bool TMainController::FormCloseQuery()
{
    const int clients = m_remoteClients ? m_remoteClients() : 0;
    const QString question = clients > 0
                                 ? QStringLiteral("Remote database clients are connected.\r\nClose anyway?")
                                 : QStringLiteral("Close Zentor ?");
    const TModalResult answer =
        m_operator.ShowTimedMessage(question, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo,
                                    m_timings.CloseQuestionMs, TModalResult::mrYes);
    return answer == TModalResult::mrYes;
}

void TMainController::FormClose()
{
    m_closing = true;
    m_timers.RemoveAll();
    WriteAsRunEntry(QString(), QString(), kNone, QStringLiteral("Stop Pgrm"), QStringLiteral("---- Program Stopped ----"),
                    QString());
    StopAsRunLog();
    WriteAppLog(QStringLiteral("Close"), QStringLiteral("---- Program stopped. ----"));
}

void TMainController::FormDestroy()
{
    StopAppLog();
}

void TMainController::customEvent(QEvent* event)
{
    if (event->type() != TWinMessageEvent::EventType()) {
        QObject::customEvent(event);
        return;
    }
    auto* message = static_cast<TWinMessageEvent*>(event);
    try {
        HandleWinMessage(message->Message(), message->TakeRecord());
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("WinMessage"),
                    QStringLiteral("Message %1 failed: %2").arg(message->Message()).arg(QString::fromLocal8Bit(e.what())));
    }
}

void TMainController::HandleWinMessage(int message, std::unique_ptr<TWinMessageRecord> record)
{
    switch (message) {
    case WM_SERIALDATAERR:
        WMSerialDataErr(std::move(record));
        break;
    case WM_NVMWINMSG:
        WMNvmWinMsg(std::move(record));
        break;
    default:
        // No part of this build handles it: the record is freed here.
        break;
    }
}

void TMainController::WMSerialDataErr(std::unique_ptr<TWinMessageRecord> record)
{
    auto err = RecordAs<TWM_SERIALDATAERR>(std::move(record));
    if (!err)
        return;
    const QString text = err->ErrMsg;
    err.reset();
    WriteAppLog(QStringLiteral("ERROR"), text);
    SetLastError(text);
}

void TMainController::WMNvmWinMsg(std::unique_ptr<TWinMessageRecord> record)
{
    auto msg = RecordAs<TWMNVMWINMSG>(std::move(record));
    if (!msg)
        return;
    const bool isStatusWindow = msg->FormClass.compare(QStringLiteral("TfrmIPStatusMsg"), Qt::CaseInsensitive) == 0;
    const bool shown = msg->State != 0;
    msg.reset();
    if (isStatusWindow)
        m_ipStatusShown = shown;
}
