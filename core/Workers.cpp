// The controller's two workers: the upload worker and the RDS worker, created, restarted and
// heard from here, on the main thread.
#include "LogFacade.h"
#include "Main.h"
#include "MainView.h"
#include "dmFTP_Thread.h"
#include "dmRDS.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

// Any existing worker is destroyed first. The optional m_ftpSetup hook can adjust the new worker
// before it starts. The worker is started and waited for before m_ftpWorker takes it, so
// m_ftpWorker only ever holds a started worker.
void TMainController::CreateFtpWorker()
{
    if (m_ftpWorker)
        DestroyFtpWorker();
    WriteAppLog(QStringLiteral("CreateFTPThread"), QStringLiteral("Create FTP thread."));
    auto worker = std::make_unique<TnvFTPThread>();
    worker->MainWnd = this;
    worker->Verbose = m_detailedLogging;
    if (m_ftpSetup)
        m_ftpSetup(*worker);
    worker->StartAndWaitReady();
    m_ftpWorker = std::move(worker);
    WriteAppLog(QStringLiteral("CreateFTPThread"), QStringLiteral("FTP Thread ready."));
}

void TMainController::DestroyFtpWorker()
{
    if (!m_ftpWorker)
        return;
    WriteAppLog(QStringLiteral("DestroyFTPThread"), QStringLiteral("Destroy FTP thread."));
    // The worker is terminated before its object is destroyed.
    m_ftpWorker->Terminate();
    m_ftpWorker.reset();
}

// Without a worker, nothing is cleared and only a log line is written.
void TMainController::ClearPendingPostItemsQueue()
{
    if (m_ftpWorker)
        m_ftpWorker->ClearQueue();
    else
        WriteAppLog(QStringLiteral("ClearQueue"),
                    QStringLiteral("BB Thread is not available, queue could not be cleared."));
}

void TMainController::RestartFtpComponentOnly()
{
    if (m_ftpWorker)
        m_ftpWorker->RestartFTP();
    else
        WriteAppLog(QStringLiteral("RestartFTP"),
                    QStringLiteral("BB Thread is not available, FTP component could not be restarted."));
}

// Unlike RestartFtpComponentOnly, which asks the live worker to restart its FTP part, this
// replaces the whole worker and rereads the m_ftpSetup hook and the logging flag.
void TMainController::RestartEntireBillboardPostingComponent()
{
    DestroyFtpWorker();
    CreateFtpWorker();
}

void TMainController::WMFtpMessage(std::unique_ptr<TWinMessageRecord> record)
{
    // A record of another type yields null and is ignored.
    auto msg = RecordAs<TWM_FTP_MESSAGE>(std::move(record));
    if (!msg)
        return;
    const quint32 threadId = msg->ThreadID;
    const QString tag = QStringLiteral("BB_Thread: %1").arg(threadId);
    const quint8 type = msg->MsgType;
    const qint32 value = msg->Value;
    const QString itemId = msg->ItemID;
    const QString text = msg->Msg;
    // The fields are copied out and the record is released before dispatch, so the handlers below
    // work only on the copies.
    msg.reset();

    switch (type) {
    // For a status line, value 1 marks a detail line that is logged only with detailed logging;
    // any other value is always logged. Both kinds go to FtpStatusLine.
    case 0:
        if (value != 1)
            WriteAppLog(tag, text);
        else if (m_detailedLogging)
            WriteAppLog(tag, QStringLiteral("ftp: ") + text);
        emit FtpStatusLine(text);
        break;
    case 1:
        SetLastError(text);
        WriteAppLog(tag, QStringLiteral("ERROR: ") + text);
        emit FtpStatusLine(QStringLiteral("ERROR: ") + text);
        break;
    case 2:
        // For this type, Value carries the byte count of the finished upload.
        WriteAppLog(tag, QStringLiteral("ftp: Upload Complete. %1 bytes sent.").arg(value));
        break;
    case 3:
        HandlePostSuccess(itemId, text, threadId);
        break;
    case kFtpPostFailed:
        HandlePostFailed(itemId, text, threadId);
        break;
    // Value carries the error code and the text is optional. For example, code 421 with empty text
    // gives "FTP ErrorCode: 421 [No Data]".
    case 4: {
        const QString error =
            QStringLiteral("FTP ErrorCode: %1").arg(value) +
            (text.isEmpty() ? QStringLiteral(" [No Data]") : QStringLiteral(" Data: ") + text);
        SetLastError(error);
        WriteAppLog(tag, error);
        break;
    }
    case 5:
        WriteAppLog(tag, text.isEmpty() ? QStringLiteral("FTP Service Restart. [No Data]")
                                        : QStringLiteral("FTP Service Restart. Data: ") + text);
        break;
    // Unlisted types are dropped silently.
    default:
        break;
    }
}

// The settings are reread from the ini file on every creation. The block interval is clamped to
// 1..59 (0 becomes 1, 90 becomes 59) and the send delay to 50..5000 ms.
void TMainController::CreateRdsWorker()
{
    if (m_rdsWorker)
        DestroyRdsWorker();
    WriteAppLog(QStringLiteral("RDSThread"), QStringLiteral("Creating RDS thread."));
    const TZentorIni ini(m_iniFileName);
    auto worker = std::make_unique<TRDSThread>();
    worker->MainWnd = this;
    worker->BlockMode = ini.Bool("RDS", "SoftwareBlockMode");
    worker->BlockInterval = static_cast<quint32>(std::clamp(ini.Int("RDS", "BlockModeInterval"), 1, 59));
    worker->EncoderType = ini.Int("RDS", "Encoder");
    worker->CommMode = ini.Int("RDS", "CommMode");
    worker->ScrollRate = ini.Int("RDS", "TextScrollRate");
    worker->DefaultText = ini.Text("RDS", "ExtraText");
    worker->AllSendDelay = ini.Bool("RDS", "RDSAllSendDelay");
    worker->SendDelayMs = static_cast<quint32>(std::clamp(ini.Int("RDS", "RDSSendDelayInterval"), 50, 5000));
    worker->IniFileName = m_iniFileName;
    if (m_rdsSetup)
        m_rdsSetup(*worker);
    worker->StartAndWaitReady();
    m_rdsWorker = std::move(worker);
    // m_rds is a plain alias of the owned worker; DestroyRdsWorker clears it.
    m_rds = m_rdsWorker.get();
    WriteAppLog(QStringLiteral("RDSThread"), QStringLiteral("RDS thread ready."));
}

void TMainController::DestroyRdsWorker()
{
    if (!m_rdsWorker)
        return;
    // The alias is cleared only when it points at this worker, so an m_rds that refers to
    // something else is left as it is.
    if (m_rds == m_rdsWorker.get())
        m_rds = nullptr;
    m_rdsWorker->Terminate();
    m_rdsWorker.reset();
    WriteAppLog(QStringLiteral("RDSThread"), QStringLiteral("RDS thread destroyed."));
}

void TMainController::CommsSetupRds()
{
    const TZentorIni ini(m_iniFileName);
    // The output settings are loaded even when RDS is disabled.
    LoadRdsOutputSettings(ini, m_rdsOutput);
    if (!ini.Bool("RDS", "Enabled")) {
        DestroyRdsWorker();
        return;
    }
    const int encoder = ini.Int("RDS", "Encoder");
    const int commMode = ini.Int("RDS", "CommMode");
    const QString address = ini.Text("RDS", "RDS_IP_Addr");
    const int port = ini.Int("RDS", "RDS_IP_Port");
    const int scrollRate = ini.Int("RDS", "TextScrollRate");
    const bool blockMode = ini.Bool("RDS", "SoftwareBlockMode");
    TRDSThread* w = m_rdsWorker.get();
    // With the same encoder and comm mode, changes to the address, port, scroll rate or block mode
    // recreate the worker, while the interval and delay settings are applied to the running worker
    // in place. Any other case, including no worker at all, creates a new one.
    if (w && w->EncoderType == encoder && w->CommMode == commMode) {
        if (w->IPAddress != address || w->IPPort != port || w->ScrollRate != scrollRate ||
            w->BlockMode != blockMode) {
            CreateRdsWorker();
        } else {
            const auto interval =
                static_cast<quint32>(std::clamp(ini.Int("RDS", "BlockModeInterval"), 1, 59));
            if (w->BlockInterval != interval)
                w->BlockInterval = interval;
            w->AllSendDelay = ini.Bool("RDS", "RDSAllSendDelay");
            w->SendDelayMs =
                static_cast<quint32>(std::clamp(ini.Int("RDS", "RDSSendDelayInterval"), 50, 5000));
        }
    } else {
        CreateRdsWorker();
    }
    // Every branch above leaves a worker in m_rdsWorker, which makes this dereference valid.
    TRDSThread& worker = *m_rdsWorker;
    // If setup fails, the operator is warned and the port is not opened.
    if (!worker.RDS_Setup(commMode, ini.Int("RDS", "RDSPort"), true, ini.Text("RDS", "RDS_Pwd"), port,
                          address, ini.Digits("RDS", "BaudRate"))) {
        m_operator.Warning(QStringLiteral("Unable to set up RDS COM port"));
        return;
    }
    if (!worker.OpenRDSPort()) {
        m_operator.Warning(QStringLiteral("Unable to open RDS COM Port"));
        return;
    }
    // With InitEncoder set, an empty text item is queued after the port opens.
    if (ini.Bool("RDS", "InitEncoder"))
        worker.QueueRDSText(0, QString(), 0);
}

void TMainController::WMRdsMessage(std::unique_ptr<TWinMessageRecord> record)
{
    auto msg = RecordAs<TWM_RDS_MESSAGE>(std::move(record));
    if (!msg)
        return;
    const QString tag = QStringLiteral("RDS_Thread: %1").arg(msg->ThreadID);
    const quint8 type = msg->MsgType;
    const qint32 value = msg->Value;
    const QString text = msg->Msg;
    msg.reset();
    switch (type) {
    case 0:
        SetLastError(QStringLiteral("RDS Error: ") + text);
        WriteAppLog(tag, QStringLiteral("RDS Error: ") + text);
        break;
    case 1:
        // The send time comes from m_clock in the locale's short format, followed by the sent text
        // on a new line.
        m_lastRds = QStringLiteral("Send Time: ") + QLocale().toString(m_clock(), QLocale::ShortFormat) +
                    QStringLiteral("\r\n") + text;
        if (m_view)
            m_view->ShowLastRds(m_lastRds);
        emit LastRdsShown(m_lastRds);
        break;
    case 2:
        if (value == 0) {
            WriteAppLog(tag, QStringLiteral("RDS Status: ") + text);
        } else if (value == 1 && !m_closing && m_rdsWorker) {
            m_operator.ShowTimedMessage(
                QStringLiteral("Zentor is not connected to the RDS encoder host.\r\nAddress: ") +
                    m_rdsWorker->IPAddress + QStringLiteral("\r\nZentor will attempt to re-connect."),
                TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK, 10000, TModalResult::mrOk);
        }
        break;
    case 3:
        WriteAppLog(tag, text.isEmpty() ? QStringLiteral("Unknown RDS message received.")
                                        : QStringLiteral("Unknown RDS message received: ") + text);
        break;
    default:
        break;
    }
}
