/*
 * Runs the program's lifetime on the main thread, from start-up through settings changes to
 * shutdown. FormCreate starts the application log, reads the version and the settings file, and
 * starts the database, settings and inventory; FormShow creates the host link and arms a one-shot
 * timer for StartupSequence, which sets up the upload worker, communications, the table check and
 * the music heartbeat. Each start-up stage holds a TStartupStep, and StartupStopped is checked
 * between stages so that a close asked for meanwhile waits in RequestClose until the count of
 * steps reaches zero. Worker messages arrive as custom events and are sent by message number to
 * handlers that take ownership of their records. FormClose stops timers and workers, lets their
 * last reports run, then closes the host link and the logs; FormDestroy frees what is left.
 */
#include "Main.h"

#include "CommandLine.h"
#include "LogFacade.h"
#include "MainView.h"
#include "dmClient.h"
#include "dmDB.h"
#include "dmFTP_Thread.h"
#include "dmRDS.h"
#include "MusicAutoUpdate.h"
#include "OutputsWiring.h"
#include "nvHome.h"
#include "nvTextCodec.h"
#include "nvTicks.h"
#include "nvUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <cmath>
#include <exception>
#include <utility>

namespace {

const QString kNone = QStringLiteral("None");

} // namespace

// Only the defaults are set here: log lines go to the global application log and the clock reads
// the current time. The timer pool is parented to the controller, and nothing starts until
// FormCreate.
TMainController::TMainController(IOperatorUI& operatorUI, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_operator(operatorUI)
    , m_logSink([](const QString& tag, const QString& message) { ::WriteAppLog(tag, message); })
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_timers(this)
    , m_outputs(std::make_unique<TOutputsWiring>(*this))
    , m_arguments(arguments)
{
}

// When the controller is destroyed without FormClose having run, the worker threads are still
// stopped here.
TMainController::~TMainController()
{
    // Normally gone with FormClose; a controller dropped without closing still stops its workers.
    m_rds = nullptr;
    // The RDS queue pointer is cleared first: it is valid only while an RDS worker exists, and the
    // worker is released next.
    m_rdsWorker.reset();
    m_ftpWorker.reset();
}

void TMainController::WriteAppLog(const QString& tag, const QString& message)
{
    // SetLogSink may install an empty function, which turns logging off without a crash.
    if (m_logSink)
        m_logSink(tag, message);
}

void TMainController::SetLastError(const QString& text)
{
    // The stored text puts the clock's "MM/dd/yyyy HH:mm:ss" stamp, a CR LF and then the text; the
    // view shows that whole string, while the signal carries only the bare text.
    m_lastError = m_clock().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QStringLiteral("\r\n") + text;
    if (m_view)
        m_view->ShowLastError(m_lastError);
    emit LastErrorChanged(text);
}

// Every read of an unusable settings file gives the defaults, so the station would run on them
// without anyone knowing why its settings are ignored.
void TMainController::CheckSettingsFile()
{
    // Usable fills reason with the cause when the file cannot be used.
    QString reason;
    if (nv::TIniFileAccess::Usable(m_iniFileName, &reason)) {
        // A usable file clears an earlier problem, so SettingsFileProblem reflects only the most
        // recent read.
        m_settingsProblem.clear();
        return;
    }
    m_settingsProblem = QStringLiteral("The settings file %1 cannot be used: %2. Zentor runs on its default settings.")
                            .arg(m_iniFileName, reason);
    WriteAppLog(QStringLiteral("Settings"), m_settingsProblem);
    SetLastError(m_settingsProblem);
}

void TMainController::FormCreate()
{
    // Holds a start-up step while this runs, so a close asked for during it is deferred until
    // FormCreate returns.
    const TStartupStep step(*this);
    // Clears the pool first, so a repeated FormCreate does not leave two repeating timers of the
    // same kind.
    m_timers.RemoveAll();
    m_detailedLogging = HasDebugSwitch(m_arguments) || m_arguments.contains(QStringLiteral("--debug"));

    // The log file sits in the program folder and is started before the first WriteAppLog, so the
    // start line is not lost.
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
    // A Data folder that cannot be made is only logged; start-up goes on.
    if (!QDir().mkpath(dataFolder))
        WriteAppLog(QStringLiteral("Start"), QStringLiteral("Unable to create the folder ") + dataFolder);

    m_iniFileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Zentor.ini"));
    // The file is checked before it is read, so a broken file is reported before the program runs
    // on its defaults.
    CheckSettingsFile();
    const TZentorIni ini(m_iniFileName);
    // The database comes first; the settings loads below do not depend on it.
    StartDatabase(ini);
    LoadPostingSettings(ini, m_posting);
    LoadFtpSettings(ini, m_ftp);
    LoadRdsOutputSettings(ini, m_rdsOutput);
    m_outputs->Load(ini);
    // The inventory is loaded only when the settings ask for a file; a failed load is logged and
    // start-up continues.
    if (m_posting.UseInvFile) {
        if (!LoadInventoryFile()) {
            WriteAppLog(QStringLiteral("Start"), QStringLiteral("Unable to load inventory."));
        } else if (m_posting.AutoRefreshInv && m_refreshTimer == TTimerPool::kNoTimer) {
            // The refresh timer repeats, and it is added only after a load succeeds and only when
            // no refresh timer exists yet.
            m_refreshTimer = m_timers.Add(m_timings.InventoryRefreshMs, true, [this] { RefreshInventoryIfChanged(); });
            WriteAppLog(QStringLiteral("Start"), QStringLiteral("Inventory timer trigger added for auto-refresh."));
        }
    }

    if (m_view)
        m_view->RestoreMainPlacement(m_iniFileName);

    // The as-run log keeps entries for the number of days in the settings; its first entry marks
    // the program start.
    StartAsRunLog(ini.Int("General", "AsRunKeepDays"));
    WriteAsRunEntry(QString(), QString(), kNone, QStringLiteral("Start Pgrm"), QStringLiteral("---- Program Started ----"),
                    QString());
}

void TMainController::StartDatabase(const TZentorIni& ini)
{
    // A failure to construct the data module is caught, and the program runs without the database
    // features named in the warning.
    try {
        m_data = std::make_unique<TdmData>(m_operator, [this](const QString& tag, const QString& msg) { WriteAppLog(tag, msg); });
        // The progress window may be null when there are no windows.
        m_data->ProgressWindow = m_dbWindow;
    } catch (const std::exception&) {
        m_data.reset();
        m_operator.Warning(QStringLiteral("Unable to create the data module. Cart category, alternate messages and music "
                                          "database will be unavailable."));
        return;
    }
    QString location;
    // Remote access and the remote name come from the General section; location receives the point
    // where activation failed.
    if (!m_data->fActivateDb(ini.Bool("General", "AllowRemote"), ini.Text("General", "RemoteName"), &location)) {
        const QString text = QStringLiteral("Unable to start database. Error Location: ") + location;
        WriteAppLog(QStringLiteral("Start"), text);
        m_operator.Warning(text);
        return;
    }
    if (!m_data->fActivateTables(&location)) {
        const QString text = QStringLiteral("Unable to activate tables. Error Location: ") + location;
        WriteAppLog(QStringLiteral("Start"), text);
        m_operator.Warning(text);
        return;
    }
    // The remote-client count is wired in only after both the database and its tables have
    // started, and this replaces any provider given through SetRemoteClientsProvider; otherwise
    // FormCloseQuery uses whatever was set before, or 0.
    m_remoteClients = [this] { return m_data ? m_data->RemoteClients() : 0; };
}

// With showIfCurrent false (the start-up call), up-to-date or unreachable tables are only logged,
// but the update question is still shown when an update is needed.
void TMainController::CheckDatabaseTables(bool showIfCurrent)
{
    if (!m_data)
        return;
    // A busy service gets an information box and no check.
    if (m_data->Busy()) {
        m_operator.Information(TdmData::BusyText());
        return;
    }
    // The check answers "no update needed" when it cannot reach the database at all; that is
    // not the same as tables that are current.
    if (!m_data->ffDb1.Connected()) {
        const QString text = QStringLiteral("Database tables could not be checked: the database is not open.");
        if (showIfCurrent)
            m_operator.Warning(text);
        WriteAppLog(QStringLiteral("ChkTblUpdt"), text);
        return;
    }
    if (!m_data->fChkIfTableUpdateNeeded()) {
        if (showIfCurrent)
            m_operator.Information(QStringLiteral("Database tables are up-to-date."));
        WriteAppLog(QStringLiteral("ChkTblUpdt"), QStringLiteral("Database tables are up-to-date."));
        return;
    }
    // Declining leaves the tables as they are; the warning tells the operator how to run the check
    // later.
    if (m_operator.MessageDlg(QStringLiteral("Tables need updating.  Proceed?"), TMsgDlgType::mtConfirmation,
                              TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo)
        != TModalResult::mrYes) {
        m_operator.Warning(QStringLiteral("This application may not run properly without updating tables.\r\n"
                                          "Use the menu item Help | Check Database Tables to update."));
        return;
    }
    QStringList report;
    // The update fills report with its lines; a blank line and the outcome are appended for the
    // viewer.
    const bool ok = m_data->fChkTableUpdates(report);
    report.append(QString());
    report.append(ok ? QStringLiteral("Table updates succeeded!") : QStringLiteral("Table updates failed."));
    WriteAppLog(QStringLiteral("ChkTblUpdt"), ok ? QStringLiteral("Database table updates succeeded!")
                                                 : QStringLiteral("Database table updates failed."));
    if (m_operator.MessageDlg(QStringLiteral("Table update complete.\r\nDo you want to view a log of the update process?"),
                              TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo)
        != TModalResult::mrYes)
        return;
    QString temp;
    // The report is written to a temporary file in Windows-1252 with CR LF line ends, for the
    // viewer.
    if (!nv::NewTempFileName(&temp)) {
        m_operator.Warning(QStringLiteral("Unable to create a temp file for viewing."));
        return;
    }
    QFile file(temp);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& line : report)
            file.write(nv::ToWin1252(line + QStringLiteral("\r\n")));
        file.close();
    }
    // Without a viewer the report lines go to the application log instead.
    if (m_reportViewer) {
        m_reportViewer(temp);
    } else {
        for (const QString& line : report)
            WriteAppLog(QStringLiteral("ChkTblUpdt"), line);
    }
    // The file is removed as soon as the viewer returns, so the viewer must be done with it by
    // then.
    QFile::remove(temp);
}

void TMainController::FormShow()
{
    // Runs once; a show while closing does nothing.
    if (m_shown || m_closing)
        return;
    if (m_startupHeld) {
        // A show that comes during a held start-up is remembered, and RequestClose replays it when
        // the close is declined.
        m_showSkipped = true;
        return;
    }
    const TStartupStep step(*this);
    // Marked shown before any work, so a second show event arriving while messages run returns at
    // once.
    m_shown = true;
    if (!CreateHostLink()) {
        WriteAppLog(QStringLiteral("Start"), QStringLiteral("Unable to host communications datamodule."));
        m_operator.Warning(QStringLiteral("Unable to create host communications datamodule."));
    }
    // StartupSequence runs from a one-shot timer after StartupDelayMs (2500 ms by default), after
    // FormShow has returned.
    m_startupTimer = m_timers.Add(m_timings.StartupDelayMs, false, [this] { StartupSequence(); });
}

void TMainController::StartupSequence()
{
    // The one-shot timer has fired, so its handle is dropped; RequestClose relies on this to
    // decide whether to arm a new one.
    m_startupTimer = TTimerPool::kNoTimer;
    // Checked before the step is counted: a close held since FormShow stops the sequence here.
    if (StartupStopped())
        return;
    const TStartupStep step(*this);
    try {
        // Letting events run can bring in a close request, which is why StartupStopped is checked
        // after each stage below.
        QCoreApplication::processEvents();
        if (m_view)
            m_view->FreeSplash();
        QCoreApplication::processEvents();
        if (StartupStopped())
            return;
        if (m_view)
            m_view->ShowStatusText(QStringLiteral("Setting up communications..."));
        CreateFtpWorker();
        if (StartupStopped())
            return;
        CommsSetup();
        if (StartupStopped())
            return;
        if (m_view)
            m_view->ShowStatusText(QStringLiteral("Checking database tables..."));
        CheckDatabaseTables(false);
        if (StartupStopped())
            return;
        const TZentorIni ini(m_iniFileName);
        // Inventory is requested from the host only for connect type 1 with inventory source 1: a
        // 'F' packet with code 20 is posted to this controller, and nvDirInfo.Dat is queued for
        // transfer type 24.
        if (m_posting.ConnectType == 1 && ini.Int("Inventory", "InvSrc") == 1) {
            if (m_view)
                m_view->ShowStatusText(QStringLiteral("Requesting inventory data..."));
            auto request = std::make_unique<TWM_SERIALDATAPKT>();
            request->PktType = u'F';
            request->Code = 20;
            PostWinMessage(this, std::move(request));
            if (m_ip)
                m_ip->AddToXfrQueue(24, QStringLiteral("nvDirInfo.Dat"));
        }
        // The 18-tick wait lets the host link work before the heartbeat starts.
        nv::WaitTicks(18);
        if (StartupStopped())
            return;
        if (m_view)
            m_view->ShowStatusText(QString());
        StartMusicHeartbeat();
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("Startup"), QString::fromLocal8Bit(e.what()));
    }
    // Early returns for a stopped start-up skip this flag, which RequestClose uses to arm the
    // sequence again.
    m_startupDone = true;
    emit StartupSequenceFinished();
}

TMainController::TStartupStep::TStartupStep(TMainController& c)
    : m_c(c)
{
    // Steps nest, for example FormShow called from within RequestClose, so this is a count and not
    // a flag.
    ++m_c.m_startupSteps;
}

// Only the outermost step to end, the one that brings the count to zero, queues a waiting close.
TMainController::TStartupStep::~TStartupStep()
{
    // Run from the event loop, not from here: the step's caller still has to return.
    if (--m_c.m_startupSteps == 0 && m_c.m_deferredClose)
        QMetaObject::invokeMethod(
            &m_c, [c = &m_c] { c->RunDeferredClose(); }, Qt::QueuedConnection);
}

void TMainController::RequestClose(std::function<bool()> close)
{
    // While any step runs, the close is stored; a later request replaces an earlier waiting one,
    // and only the first is logged.
    if (m_startupSteps > 0) {
        if (!m_startupHeld)
            WriteAppLog(QStringLiteral("Close"),
                        QStringLiteral(
                            "Close asked for during start-up: closing once the step in progress has ended."));
        m_startupHeld = true;
        m_deferredClose = std::move(close);
        return;
    }
    // Cleared before close() runs, so a step ending inside it finds nothing to queue.
    m_deferredClose = nullptr;
    // A false result means the operator declined. For example, a close asked for during CommsSetup
    // is held; once the sequence returns, the close runs, and on No start-up resumes: a skipped
    // show is replayed, or, when shown but not done and no start-up timer is pending,
    // StartupSequence is armed to run again from its beginning.
    if (!close() && m_startupHeld && !m_closing) {
        // Declined: the start-up goes on where it stopped.
        m_startupHeld = false;
        if (std::exchange(m_showSkipped, false))
            FormShow();
        else if (m_shown && !m_startupDone && !m_timers.Exists(m_startupTimer))
            m_startupTimer = m_timers.Add(m_timings.StartupDelayMs, false, [this] { StartupSequence(); });
    }
}

void TMainController::RunDeferredClose()
{
    // Taking the close out with exchange makes a second queued call do nothing; nothing runs once
    // closing has begun.
    if (!m_deferredClose || m_closing)
        return;
    RequestClose(std::exchange(m_deferredClose, nullptr));
}

bool TMainController::FormCloseQuery()
{
    // Without a provider, or with 0 clients, the plain close question is asked; at least one
    // client changes the wording.
    const int clients = m_remoteClients ? m_remoteClients() : 0;
    const QString question = clients > 0
                                 ? QStringLiteral("Remote database clients are connected.\r\nClose anyway?")
                                 : QStringLiteral("Close Zentor ?");
    const TModalResult answer =
        m_operator.ShowTimedMessage(question, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo,
                                    m_timings.CloseQuestionMs, TModalResult::mrYes);
    // Only a Yes answer lets the program close.
    return answer == TModalResult::mrYes;
}

void TMainController::FormClose()
{
    // Set first: StartupStopped, CommsSetup and ApplyChangedSettings all stop once it is true.
    m_closing = true;
    m_timers.RemoveAll();
    // The handles are reset to match the emptied pool, so InventoryAutoRefresh reports false and
    // no stale handle is removed later.
    m_refreshTimer = TTimerPool::kNoTimer;
    m_heartbeatTimer = TTimerPool::kNoTimer;
    m_inventory.clear();
    m_inventoryLoaded = false;
    if (m_view)
        m_view->SaveMainPlacement(m_iniFileName);
    // The workers are stopped before their posted messages are flushed, so no new reports arrive
    // after the flush.
    DestroyRdsWorker();
    DestroyFtpWorker();
    m_outputs->Stop();
    // The worker's last reports (posts written or given up as it stopped) still become as-run
    // entries before the log stops. Other waiting messages run too; nothing is held across
    // this, and the worker is already gone.
    QCoreApplication::sendPostedEvents(this, TWinMessageEvent::EventType());
    // Posts still pending after the workers' last reports never get a confirmation, so each gets
    // its failed entry now.
    FailPendingPosts(QStringLiteral("not posted before shutdown"));
    if (m_ip) {
        if (m_ip->ApdComPortClient().IsOpen()) {
            m_ip->ApdComPortClient().Close();
            // A short wait after the port closes, before the TCP link is handled.
            nv::WaitTicks(9);
        }
        // Auto-reconnect is turned off before disconnecting, so the link stays down.
        m_ip->SetAutoReconnect(false);
        m_ip->IpClientDCS().Disconnect();
        if (TZentorIni(m_iniFileName).Bool("TCPIP", "EventLogging"))
            m_ip->IpClientDCS().WriteEventLog(QStringLiteral("STOP:").leftJustified(9, u' ') + QStringLiteral("Zentor")
                                              + QStringLiteral(" stopped. [") + nv::UserName() + QStringLiteral("] Build: ")
                                              + m_buildText);
    }
    // The stop entry is written before the as-run log stops; the application log goes on until
    // FormDestroy.
    WriteAsRunEntry(QString(), QString(), kNone, QStringLiteral("Stop Pgrm"), QStringLiteral("---- Program Stopped ----"),
                    QString());
    StopAsRunLog();
    WriteAppLog(QStringLiteral("Close"), QStringLiteral("---- Program stopped. ----"));
}

void TMainController::FormDestroy()
{
    // The host link and the database are freed before the log stops, so their teardown can still
    // write to it.
    m_ip.reset();
    m_data.reset();
    StopAppLog();
}

void TMainController::customEvent(QEvent* event)
{
    // Other event types go to QObject's handler.
    if (event->type() != TWinMessageEvent::EventType()) {
        QObject::customEvent(event);
        return;
    }
    // The type test above is what the static_cast relies on.
    auto* message = static_cast<TWinMessageEvent*>(event);
    try {
        // The record's ownership moves to the handler; a handler's exception is logged with the
        // message number and not thrown on into the event loop.
        HandleWinMessage(message->Message(), message->TakeRecord());
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("WinMessage"),
                    QStringLiteral("Message %1 failed: %2").arg(message->Message()).arg(QString::fromLocal8Bit(e.what())));
    }
}

void TMainController::HandleWinMessage(int message, std::unique_ptr<TWinMessageRecord> record)
{
    // Each handler takes the record and frees it when done.
    switch (message) {
    case WM_SERIALDATAERR:
        WMSerialDataErr(std::move(record));
        break;
    case WM_NVMWINMSG:
        WMNvmWinMsg(std::move(record));
        break;
    case WM_FTP_MESSAGE:
        WMFtpMessage(std::move(record));
        break;
    case WM_RDS_MESSAGE:
        WMRdsMessage(std::move(record));
        break;
    case WM_SERIALDATAPKT:
        WMSerialDataPkt(std::move(record));
        break;
    case WM_IPSENDMSG:
        WMIpSendMsg(std::move(record));
        break;
    default:
        // No part of this build handles it: the record is freed here.
        break;
    }
}

void TMainController::WMSerialDataErr(std::unique_ptr<TWinMessageRecord> record)
{
    // A record that does not convert to this type is dropped without a log line.
    auto err = RecordAs<TWM_SERIALDATAERR>(std::move(record));
    if (!err)
        return;
    // The text and the code are copied out so the record is freed before logging and the
    // last-error signal.
    const QString text = err->ErrMsg;
    const bool transferFailed = err->ErrCode == 2;
    err.reset();
    WriteAppLog(QStringLiteral("ERROR"), text);
    SetLastError(text);
    // A failed transfer sends no "Y" record: without this the remote files window would
    // refuse every later request.
    if (transferFailed)
        SetXfrBusy(false);
}

void TMainController::WMNvmWinMsg(std::unique_ptr<TWinMessageRecord> record)
{
    auto msg = RecordAs<TWMNVMWINMSG>(std::move(record));
    if (!msg)
        return;
    // The form class is compared without regard to case; any nonzero State counts as shown.
    const bool isStatusWindow = msg->FormClass.compare(QStringLiteral("TfrmIPStatusMsg"), Qt::CaseInsensitive) == 0;
    const bool shown = msg->State != 0;
    msg.reset();
    // Messages about other windows are read and then ignored.
    if (isStatusWindow) {
        m_ipStatusShown = shown;
        emit IpStatusShownChanged(shown);
    }
}

void TMainController::StartMusicHeartbeat()
{
    const TZentorIni ini(m_iniFileName);
    m_musicAutoUpdate = ini.Bool("MusicData", "AutoUpdateEnabled");
    // The last imported source date is kept as a day count; 0 when the settings have none.
    m_lastMusicSource = ini.Editor().ReadFloat(QStringLiteral("MusicData"), QStringLiteral("LastMusicSourceFileDate"), 0);
    // Only one heartbeat timer is ever added, even if this runs again.
    if (m_heartbeatTimer == TTimerPool::kNoTimer)
        m_heartbeatTimer = m_timers.Add(m_timings.MusicHeartbeatMs, true, [this] { MusicHeartBeat(); });
}

void TMainController::MusicHeartBeat()
{
    if (!m_musicAutoUpdate)
        return;
    const TZentorIni ini(m_iniFileName);
    // The watched file path goes through HomePath; an empty name, a missing file or an unreadable
    // write time ends the beat quietly.
    const QString file = HomePath(ini.Text("MusicData", "AutoUpdateFileName"));
    QDateTime written;
    if (file.isEmpty() || !QFileInfo::exists(file) || !nv::FileWriteTime(file, &written))
        return;
    // Both dates are rounded to five decimals of a day (about 0.86 s), so 45000.123456 and
    // 45000.123461 compare equal, and a stored value that differs only slightly is not taken as a
    // change.
    const double fileDays = std::round(nv::DateTimeToDays(written) * 100000.0) / 100000.0;
    const double lastDays = std::round(m_lastMusicSource * 100000.0) / 100000.0;
    if (!(fileDays > lastDays))
        return;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    WriteAppLog(QStringLiteral("Zentor"), QStringLiteral("HeartBeatEvent: Source music file change. Old: ")
                                              + nv::DaysToDateTime(m_lastMusicSource).toString(format) + QStringLiteral(" New: ")
                                              + written.toString(format) + QStringLiteral(" (UTC)"));
    // A negative import type or a missing database stops here after the change is logged; the
    // stored date is left, so the change is logged again on each beat.
    const int type = ini.Int("MusicData", "AutoUpdateImportType");
    if (type < 0 || !m_data)
        return;
    WriteAppLog(QStringLiteral("Zentor"), QStringLiteral("HeartBeatEvent: Music import properties validated."));
    const bool append = ini.Bool("MusicData", "AutoUpateAppendRecords");
    const bool proper = ini.Bool("MusicData", "AutoUpdateProperCaseMusic");
    if (fImportMusicData(*m_data, file, type, true, proper, append,
                         [this](const QString& tag, const QString& msg) { WriteAppLog(tag, msg); })) {
        // Only a successful import moves the date forward, in the settings file and in memory; a
        // failed one is retried on the next beat.
        const double days = nv::DateTimeToDays(written);
        ini.Editor().WriteFloat(QStringLiteral("MusicData"), QStringLiteral("LastMusicSourceFileDate"), days);
        m_lastMusicSource = days;
    }
}

void TMainController::CommsSetup()
{
    WriteAppLog(QStringLiteral("CommsSetup"), QStringLiteral("Starting Comms Setup"));
    const TZentorIni ini(m_iniFileName);
    // The connect type is read from the file here, so later changes take effect on the next
    // set-up.
    const int connectType = ini.Int("General", "ConnectType");
    if (m_view)
        m_view->SetRdsLogVisible(ini.Bool("RDS", "Enabled"));
    // RDS is set up first, whatever the connect type.
    CommsSetupRds();

    if (!m_ip && !CreateHostLink()) {
        m_operator.Warning(QStringLiteral("Unable to create communications module."));
        WriteAppLog(QStringLiteral("CommsSetup"), QStringLiteral("Unable to create dmIP module"));
        return;
    }
    ConfigureHostLink();
    // Names from an earlier transfer are cleared on each set-up.
    m_ip->XfrRequestName.clear();
    m_ip->XfrLocalFile.clear();

    // Serial mode: the TCP link is taken down without auto-reconnect, and host information is
    // asked for only if the port is open after the wait.
    if (connectType == 0) {
        m_ip->SetAutoReconnect(false);
        if (m_ip->IpClientDCS().Connected())
            m_ip->IpClientDCS().Disconnect();
        if (m_view)
            m_view->ShowHostMode(false);
        if (ini.Bool("Serial", "AutoOpen")) {
            OpenComPort();
            nv::WaitTicks(18);
            if (m_ip->ApdComPortClient().IsOpen())
                RequestHostInfo();
        }
    } else if (connectType == 1) {
        if (m_ip->ApdComPortClient().IsOpen())
            m_ip->ApdComPortClient().Close();
        if (m_view)
            m_view->ShowHostMode(true);
        LoadDirListing();
        const QString address = HostTextAddress(ini);
        m_ip->SetTargetServer(address);
        m_ip->XfrServerAddr = HostXfrAddress(ini);
        try {
            TnvLineClient& client = m_ip->IpClientDCS();
            // A link to a different address is dropped and reconnected to the new one.
            if (client.Connected() && client.Address() != address) {
                m_ip->SetAutoReconnect(false);
                client.Disconnect();
                nv::WaitTicks(18);
            }
            if (!client.Connected()) {
                // Auto-reconnect is off during the connect attempt and is switched on after it.
                m_ip->SetAutoReconnect(false);
                client.Connect(address);
                nv::WaitTicks(18);
                // Closed meanwhile: the close has disconnected for good.
                if (m_closing)
                    return;
                m_ip->SetAutoReconnect(true);
                // Once connected, the greeting line is sent and host information is requested.
                if (client.Connected()) {
                    client.Send(QStringLiteral("8\r\n"));
                    nv::WaitTicks(18);
                    RequestHostInfo();
                }
            }
        } catch (const std::exception&) {
            // Any connect failure becomes a warning; set-up still logs as complete.
            m_operator.Warning(QStringLiteral("Unable to connect to message server ") + address);
            WriteAppLog(QStringLiteral("CommsSetup"), QStringLiteral("Unable to connect to message server"));
        }
    }
    WriteAppLog(QStringLiteral("CommsSetup"), QStringLiteral("Comms Setup complete"));
}

void TMainController::ApplyChangedSettings()
{
    // Once closing has begun the components are stopped for good: settings saved from a dialog
    // that outlived the main window are in the file for the next start.
    if (m_closing)
        return;
    // The settings are applied once more after the pass that is running, never inside it: a
    // burst of SIGHUP would otherwise nest a pass per signal in the waits below and hold every
    // play start up for as long as all of them take.
    if (m_applyingSettings) {
        m_applySettingsAgain = true;
        return;
    }
    // The scope guard resets the flag even if a pass throws.
    m_applyingSettings = true;
    const auto done = qScopeGuard([this] { m_applyingSettings = false; });
    // Requests during a pass collapse into one extra pass: three requests during the first pass
    // give exactly two passes.
    do {
        m_applySettingsAgain = false;
        ApplyChangedSettingsPass();
    } while (m_applySettingsAgain && !m_closing);
    // Emitted once after all the passes, including when closing began during them.
    emit SettingsApplied();
}

void TMainController::ApplyChangedSettingsPass()
{
    // Waiting events run before the file is checked; a request arriving among them only sets the
    // repeat flag.
    QCoreApplication::processEvents();
    CheckSettingsFile();
    // The inventory switch and path are captured before the reload, to detect a change.
    const bool usedInventory = m_posting.UseInvFile;
    const QString oldInventory = m_posting.InventoryPath;
    const TZentorIni ini(m_iniFileName);
    LoadPostingSettings(ini, m_posting);
    LoadFtpSettings(ini, m_ftp);
    m_outputs->Load(ini);
    CommsSetup();
    // A reload happens only when the switch was turned on or the path changed; the comparison
    // ignores case, so "C:\Inv\A.dat" and "c:\inv\a.DAT" count as the same file.
    if (m_posting.UseInvFile
        && (!usedInventory || m_posting.InventoryPath.compare(oldInventory, Qt::CaseInsensitive) != 0)) {
        const QString path = m_posting.InventoryPath;
        if (m_inventoryLoading) {
            // Applied from within a running load (it lets messages run): the new file is
            // loaded after it, and the inventory stays in use meanwhile.
            m_inventoryReloadPending = true;
        } else if (QFileInfo::exists(path)) {
            // A file that fails to load turns the switch off in memory only; the settings file
            // keeps it on.
            m_inventoryLoaded = LoadInventoryArray(path);
            if (!m_inventoryLoaded) {
                WriteAppLog(QStringLiteral("Prefs"), QStringLiteral("Unable to load inventory file: ") + path);
                m_posting.UseInvFile = false;
            }
        } else {
            WriteAppLog(QStringLiteral("Prefs"), QStringLiteral("Inventory file not found: ") + path);
            m_posting.UseInvFile = false;
        }
    }
    // The refresh timer follows the settings as they are now, not only a change of the switch:
    // a switch left on while the file was missing gets its timer once the file loads.
    if (m_posting.AutoRefreshInv && m_posting.UseInvFile && m_refreshTimer == TTimerPool::kNoTimer) {
        m_refreshTimer = m_timers.Add(m_timings.InventoryRefreshMs, true, [this] { RefreshInventoryIfChanged(); });
    } else if (!m_posting.AutoRefreshInv && m_refreshTimer != TTimerPool::kNoTimer) {
        m_timers.Remove(m_refreshTimer);
        m_refreshTimer = TTimerPool::kNoTimer;
    }
}
