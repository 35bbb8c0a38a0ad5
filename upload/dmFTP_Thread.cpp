#include "dmFTP_Thread.h"

#include "LogFacade.h"
#include "nvFtpClient.h"
#include "nvHome.h"
#include "nvTextCodec.h"
#include "nvWinMessages.h"
#include "nv_Log_Thread.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString WithoutLineBreaks(QString s)
{
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

// 1, every 5th to 100, every 100th to 999, every 1000th after.
bool ReportWriteError(int c)
{
    return c == 1 || (c >= 2 && c <= 100 && c % 5 == 0) || (c >= 101 && c <= 999 && c % 100 == 0)
           || (c >= 1000 && c % 1000 == 0);
}

} // namespace

quint32 nvTickCount()
{
    using namespace std::chrono;
    return static_cast<quint32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

quint32 TicksSince(quint32 created, quint32 now)
{
    if (now < created)
        return (0xFFFFFFFFu - created) + now;
    return now - created;
}

TQueueObject::TQueueObject()
    : CreatedTick(nvTickCount())
{
}

// ---------------------------------------------------------------------------------------------
// TnvObjectQueue

void TnvObjectQueue::Push(std::unique_ptr<TQueueObject> item)
{
    {
        std::lock_guard lock(m_lock);
        m_items.push_back(std::move(item));
        m_count.store(static_cast<int>(m_items.size()), std::memory_order_release);
        m_signalled = true;
    }
    m_itemAdded.notify_one();
}

bool TnvObjectQueue::GetItem(TQueueObject** item, int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    *item = m_items[static_cast<std::size_t>(index)].get();
    return true;
}

bool TnvObjectQueue::Delete(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + index);
    m_count.store(static_cast<int>(m_items.size()), std::memory_order_release);
    return true;
}

bool TnvObjectQueue::Clear()
{
    std::lock_guard lock(m_lock);
    if (m_items.empty())
        return false;
    m_items.clear();
    m_count.store(0, std::memory_order_release);
    return true;
}

void TnvObjectQueue::WaitForItem(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    m_itemAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; });
    m_signalled = false;
}

// ---------------------------------------------------------------------------------------------
// TnvFTPThread

TnvFTPThread::TnvFTPThread() = default;

TnvFTPThread::~TnvFTPThread()
{
    Terminate();
}

bool TnvFTPThread::StartAndWaitReady()
{
    if (m_thread.joinable())
        return true;
    m_stop.store(false);
    m_readyEvent = OpenNamedEvent(QStringLiteral("FTPThreadReady"));
    m_readyEvent->Reset();
    m_thread = std::thread([this] { Execute(); });
    while (!m_readyEvent->IsSet()) {
        // Polled every 100 ms, as the thread may need a while to start its own log.
        if (m_readyEvent->Wait(100))
            break;
    }
    return true;
}

void TnvFTPThread::Terminate()
{
    if (!m_thread.joinable())
        return;
    m_stop.store(true, std::memory_order_release);
    m_thread.join();
}

int TnvFTPThread::QueueCount() const
{
    std::lock_guard lock(m_queueLock);
    return m_queue ? m_queue->Count() : -1;
}

void TnvFTPThread::Log(const QString& text)
{
    if (m_log)
        m_log->Add(m_logPrefix + u' ' + text);
}

void TnvFTPThread::Post(quint8 type, qint32 value, const QString& itemId, const QString& message)
{
    if (!MainWnd)
        return;
    auto record = std::make_unique<TWM_FTP_MESSAGE>();
    record->ThreadID = m_threadId.load();
    record->MsgType = type;
    record->Value = value;
    record->ItemID = itemId;
    record->Msg = message;
    PostWinMessage(MainWnd, std::move(record));
}

bool TnvFTPThread::AddToQueue(std::unique_ptr<TQueueObject> item)
{
    const QString id = item ? item->ID : QString();
    std::lock_guard lock(m_queueLock);
    if (!m_queue) {
        Log(QStringLiteral("Posting Queue: Queue does not exist - action failed. ID = ") + id);
        return false;
    }
    try {
        m_queue->Push(std::move(item));
    } catch (const std::exception&) {
        Log(QStringLiteral("Posting Queue: Unable to add message. (ID = %1)").arg(id));
        return false;
    }
    Log(QStringLiteral("Posting Queue: Added message. (ID = %1)").arg(id));
    return true;
}

void TnvFTPThread::ClearQueue()
{
    std::lock_guard lock(m_queueLock);
    QString text;
    quint8 type = 0;
    if (!m_queue || m_queue->Count() <= 0) {
        text = QStringLiteral("Posting Queue: ClearQueue ignored. There are no items in the queue.");
    } else if (m_queue->Clear()) {
        text = QStringLiteral("Posting Queue: Pending items have been cleared.");
    } else {
        text = QStringLiteral("Posting Queue: Pending items could not be cleared.");
        type = 1;
    }
    Log(text);
    Post(type, 0, QString(), text);
}

void TnvFTPThread::CreateClient()
{
    m_client = std::make_unique<TnvFtpClient>();
    m_client->TimeoutSec = FtpTimeoutSec;
    TnvFtpClient::TEvents& e = m_client->Events;
    const auto ftp = [this](const QString& s) { Log(QStringLiteral("ftp: ") + s); };
    e.OnCommand = [this, ftp](const QString& c) {
        if (Verbose)
            ftp(QStringLiteral("Command = ") + c);
    };
    e.OnDisplay = [this, ftp](const QString& line) {
        ftp(line);
        Post(0, 1, QString(), line);
    };
    e.OnError = [ftp](const QString& t) { ftp(QStringLiteral("Client Error = ") + t); };
    e.OnProgress = [this, ftp](qint64 bytes) {
        if (Verbose)
            ftp(QStringLiteral("Client Progress = %1").arg(bytes));
    };
    e.OnReadyToTransmit = [this, ftp] {
        if (Verbose)
            ftp(QStringLiteral("Client Ready to Transmit."));
    };
    e.OnRequestDone = [this, ftp](int request, int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Request Done. Type: %1 ErrCode: %2").arg(request).arg(code));
    };
    e.OnResponse = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Response Event. Status Code: %1").arg(code));
    };
    e.OnSessionClosed = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Session Closed. ErrorCode: %1").arg(code));
    };
    e.OnSessionConnected = [this, ftp](int code) {
        if (Verbose)
            ftp(QStringLiteral("Client Session Connected. ErrorCode: %1").arg(code));
    };
    e.OnStateChange = [this, ftp](int state) {
        if (Verbose)
            ftp(QStringLiteral("Client State Change = %1").arg(TnvFtpClient::StateName(state)));
    };
}

void TnvFTPThread::FreeClient()
{
    if (!m_client)
        return;
    if (m_client->State() != TnvFtpClient::ftpReady)
        m_client->Abort();
    m_client.reset();
}

void TnvFTPThread::Execute()
{
    m_threadId.store(static_cast<quint32>(::syscall(SYS_gettid)));
    m_logPrefix = QStringLiteral("[TnvFTPThread: %1]").arg(m_threadId.load());
    if (OwnLog) {
        m_ownLog = std::make_unique<TnvLogThread>();
        const QString file = OwnLogFileName.isEmpty() ? nv::JoinPath(nv::ProgramFolder(), QStringLiteral("FTP_Log.txt"))
                                                      : OwnLogFileName;
        ConfigureSingleFileLog(*m_ownLog, file, Verbose);
        m_ownLog->StartAndWaitReady();
        m_log = m_ownLog.get();
    } else {
        m_log = LogThread;
    }
    Log(QStringLiteral("Thread starting."));
    {
        std::lock_guard lock(m_queueLock);
        m_queue = std::make_unique<TnvObjectQueue>();
    }
    CreateClient();
    m_readyEvent->Set();

    while (!m_stop.load(std::memory_order_acquire)) {
        try {
            if (m_restartRequested.exchange(false)) {
                try {
                    FreeClient();
                    CreateClient();
                    Log(QStringLiteral("FTP service restarted successfully."));
                    Post(5, 0, QString(), QStringLiteral("FTP service restarted successfully."));
                } catch (const std::exception&) {
                    Log(QStringLiteral("Unable to restart FTP service!"));
                    Post(5, 1, QString(), QStringLiteral("Unable to restart FTP service!"));
                }
            }
            m_queue->WaitForItem(20);
            ProcessQueue();
        } catch (const std::exception& e) {
            Log(QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
        }
        for (int slept = 0; slept < PassSleepMs && !m_stop.load(std::memory_order_acquire); slept += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, PassSleepMs - slept)));
    }

    Log(QStringLiteral("Shutting down thread."));
    FreeClient();
    {
        std::lock_guard lock(m_queueLock);
        Log(QStringLiteral("Posting Queue: Item count = %1").arg(m_queue->Count()));
        m_queue.reset();
    }
    Log(QStringLiteral("Thread execution complete."));
    if (m_ownLog) {
        m_ownLog->Terminate();
        m_ownLog.reset();
    }
    m_log = nullptr;
}

void TnvFTPThread::ProcessQueue()
{
    if (m_queue->Count() <= 0)
        return;
    TQueueObject* item = nullptr;
    if (!m_queue->GetItem(&item, 0)) {
        Log(QStringLiteral("Posting Queue: Unable to retrieve message object from queue."));
        return;
    }

    if (item->RetryCount >= MaxRetries) {
        const QString text = QStringLiteral("Posting Queue: Item %1 deleted. Max retries (%2) exceeded. Msg = %3")
                                 .arg(item->ID)
                                 .arg(MaxRetries)
                                 .arg(WithoutLineBreaks(item->MsgText));
        const QString id = item->ID;
        if (m_queue->Delete(0)) {
            Log(text);
            Post(1, 0, id, text);
        } else {
            Log(QStringLiteral("Posting Queue: Unable to delete item %1. (max retries)").arg(id));
        }
        return;
    }

    if (item->DelaySecs > 0 && TicksSince(item->CreatedTick, TickCount()) <= item->DelaySecs * 1000u)
        return;

    const QByteArray path = QFile::encodeName(item->LocalFileName);
    const int fd = item->LocalFileName.isEmpty()
                       ? -1
                       : ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ++m_writeErrorCount;
        if (ReportWriteError(m_writeErrorCount))
            Log(QStringLiteral("Posting Queue: Unable to open file %1 for write. (ErrorCount: %2)")
                    .arg(item->LocalFileName)
                    .arg(m_writeErrorCount));
        ++item->RetryCount;
        return;
    }
    if (m_writeErrorCount >= 1) {
        Log(QStringLiteral("Posting Queue: Last write error count: %1").arg(m_writeErrorCount));
        m_writeErrorCount = 0;
        item->RetryCount = 0;
    }
    const QByteArray bytes = nv::ToWin1252(item->MsgText);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed) {
        Log(QStringLiteral("Posting Queue: Unable to write message item to disk. (%1)").arg(item->LocalFileName));
        ++item->RetryCount;
        return;
    }
    ++item->WriteCount;
    if (item->WriteCount == 1) {
        Post(3, 0, item->ID, WithoutLineBreaks(item->MsgText));
        Log(QStringLiteral("Posting Queue: Message written to file. (ID = %1 FN = %2)").arg(item->ID, item->LocalFileName));
    }

    if (!item->PostToFTP) {
        if (!m_queue->Delete(0))
            Log(QStringLiteral("Posting Queue: Unable to delete message object. (WriteFileOnly)"));
    } else if (!UploadItem(*item)) {
        ++item->RetryCount;
    } else if (!m_queue->Delete(0)) {
        Log(QStringLiteral("Posting Queue: Unable to delete message object. (PostToFTP)"));
    }
    if (Verbose)
        Log(QStringLiteral("Posting Queue: Pending Item Count = %1").arg(m_queue->Count()));
}

bool TnvFTPThread::FailStep(const QString& text)
{
    Log(QStringLiteral("ftp: ") + text);
    Post(4, 0, QString(), text);
    m_client->Abort();
    return false;
}

bool TnvFTPThread::UploadItem(TQueueObject& item)
{
    if (!m_client)
        return FailStep(QStringLiteral("Client login failed."));
    TnvFtpClient& c = *m_client;
    if (item.Passive != c.Passive) {
        if (c.Connected())
            c.Quit();
        c.Passive = item.Passive;
        Log(item.Passive ? QStringLiteral("ftp: Client passive mode transfer set.")
                         : QStringLiteral("ftp: Client active mode transfer set."));
    }
    if (item.Port.compare(c.Port, Qt::CaseInsensitive) != 0) {
        if (c.Connected())
            c.Quit();
        c.Port = item.Port;
        Log(QStringLiteral("ftp: Client port updated to ") + item.Port);
    }
    c.HostName = item.HostName;
    c.HostDirName = item.HostDirName;
    c.HostFileName = item.HostFileName.isEmpty() ? QFileInfo(item.LocalFileName).fileName() : item.HostFileName;
    c.LocalFileName = item.LocalFileName;
    c.UserName = item.UserName;
    c.PassWord = item.PassWord;

    if (!c.Connected()) {
        if (!c.ConnectAndLogin())
            return FailStep(QStringLiteral("Client login failed."));
        if (Verbose) {
            Log(QStringLiteral("ftp: Client connected to remote host."));
            Post(0, 1, QString(), QStringLiteral("Client connected to remote host."));
        }
    }
    if (!c.HostDirName.isEmpty() && !c.ChangeDir())
        return FailStep(QStringLiteral("Client CWD command failed."));
    if (c.Binary != item.Binary)
        c.SetType(item.Binary);
    if (!c.Put())
        return FailStep(QStringLiteral("Client PUT (upload) failed."));
    Post(2, static_cast<qint32>(c.ByteCount()), item.ID, c.LastResponse());
    if (!c.Quit()) {
        Log(QStringLiteral("ftp: QUIT command failed."));
        Post(4, 0, QString(), QStringLiteral("QUIT command failed."));
        c.Abort();
    }
    return true;
}
