#pragma once

#include "HostText.h"
#include "Settings.h"
#include "XfrDirInfo.h"
#include "nvCCCInventory.h"
#include "nvOperator.h"
#include "nvTimerPool.h"
#include "nvWinMessages.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class IMainView;
class IRdsTextQueue;
class TdmIp;
class TRDSThread;
class TdmData;
class IDbProgressWindow;
class TffTable;
class TnvFTPThread;
class TOutputsWiring;

// A post waiting for the upload worker to confirm it, kept under the item's identifier.
struct TnvPendingBBObj
{
    QString AltDesc;
    bool IsAlt = false;
    QString PostArtist;
    QString PostCartNo;
    QString PostCategory;
    QString PostSource;
    QString PostTitle;
};

// The database handles the play-start lookups use: categories in CatIdx order, the messages
// of the current category, and the music table by cart number. Any may be missing. They belong
// to the database service, which closes and reopens them (table check, pack): take them afresh
// for each use and keep none across anything that lets messages run.
struct TCatalogueHandles
{
    TffTable* MainCat = nullptr;
    TffTable* MainMsg = nullptr;
    TffTable* Music = nullptr;
};

// Intervals and time-outs of the controller; tests shorten them.
struct TControllerTimings
{
    int StartupDelayMs = 2500;
    int CloseQuestionMs = 10000;
    int InventoryRefreshMs = 60000;
    int MusicHeartbeatMs = 60000;
};

// What the host said about itself in its information reports.
struct THostInfo
{
    int NodeNumber = 0;
    QString WorkDirectory;
    QString StationName;
    int AuditStation = 0;
};

// The controller of Zentor: it owns the current settings and the timers, receives the
// messages workers post, and starts and stops the program's parts. It runs on the main thread
// and never touches a widget: the main window reaches it through IMainView, dialogs through the
// operator interface, so the same controller runs with and without windows.
class TMainController final : public QObject
{
    Q_OBJECT

public:
    using TLogSink = std::function<void(const QString& tag, const QString& message)>;

    TMainController(IOperatorUI& operatorUI, const QStringList& arguments, QObject* parent = nullptr);
    ~TMainController() override;

    void SetView(IMainView* view) { m_view = view; }
    // Where application log lines go; by default the application log.
    void SetLogSink(TLogSink sink) { m_logSink = std::move(sink); }
    // Connected remote database clients; none until a database service reports them.
    void SetRemoteClientsProvider(std::function<int()> provider) { m_remoteClients = std::move(provider); }
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Where the lookups take their handles from; by default the database service's current ones.
    void SetCatalogueSource(std::function<TCatalogueHandles()> source)
    {
        m_catalogueSource = std::move(source);
    }
    // Fixed handles that the caller owns and keeps open for the controller's life.
    void SetCatalogue(const TCatalogueHandles& handles)
    {
        SetCatalogueSource([handles] { return handles; });
    }
    // The window the database service shows its long work in; none when headless.
    void SetDbProgressWindow(IDbProgressWindow* window) { m_dbWindow = window; }
    // The database service; null when it could not be made.
    TdmData* DataModule() const { return m_data.get(); }
    // The table check: asks whether tables need updating and runs the update on Yes.
    void CheckDatabaseTables(bool showIfCurrent);
    // Where the update report is shown; by default the application log.
    void SetReportViewer(std::function<void(const QString& file)> viewer)
    {
        m_reportViewer = std::move(viewer);
    }
    // The RDS worker's queue, or null while there is no RDS worker.
    void SetRdsQueue(IRdsTextQueue* queue) { m_rds = queue; }
    TControllerTimings& Timings() { return m_timings; }

    bool DetailedLogging() const { return m_detailedLogging; }
    QString BuildText() const { return m_buildText; }
    QString VersionText() const { return m_versionText; }
    bool Closing() const { return m_closing; }
    QString IniFileName() const { return m_iniFileName; }
    // Why the settings file was not used when last read (the program then runs on defaults);
    // empty when it was used or does not exist yet.
    QString SettingsFileProblem() const { return m_settingsProblem; }
    QString AppLogFileName() const { return m_appLogFileName; }
    const TPostingSettings& PostingSettings() const { return m_posting; }
    const TFtpSettings& FtpSettings() const { return m_ftp; }
    const TRdsOutputSettings& RdsOutputSettings() const { return m_rdsOutput; }
    const std::map<QString, TnvPendingBBObj>& PendingPosts() const { return m_pending; }
    bool InventoryLoaded() const { return m_inventoryLoaded; }
    const TInventory& Inventory() const { return m_inventory; }
    // Loads the inventory file of the current settings; false when it does not load.
    bool LoadInventoryFile();
    TTimerPool& Timers() { return m_timers; }
    QString LastError() const { return m_lastError; }
    bool IpStatusShown() const { return m_ipStatusShown; }
    bool StartupDone() const { return m_startupDone; }

    void FormCreate();
    void FormShow();
    void StartupSequence();
    // Runs close (the close question and the close; true when the program is closing) at once,
    // or, while a start-up step runs, once the step has returned: the steps let messages run,
    // and a close inside one would leave the rest of the step to start parts of the program
    // after the close. The start-up stops at its next step meanwhile, and goes on when the
    // deferred close does not happen.
    void RequestClose(std::function<bool()> close);
    bool InStartupStep() const { return m_startupSteps > 0; }
    // The close question; true when the program may close.
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    // The upload worker; null while there is none.
    TnvFTPThread* FtpWorker() const { return m_ftpWorker.get(); }
    // Settings of a new upload worker beyond the ones the controller gives it (tests shorten
    // its pass interval).
    void SetFtpWorkerSetup(std::function<void(TnvFTPThread&)> setup) { m_ftpSetup = std::move(setup); }
    void CreateFtpWorker();
    void DestroyFtpWorker();

    // The extra outputs and the billboards' song-end expiry.
    TOutputsWiring& Outputs() { return *m_outputs; }
    const TOutputsWiring& Outputs() const { return *m_outputs; }

    // The RDS worker; null while RDS is off.
    TRDSThread* RdsWorker() const { return m_rdsWorker.get(); }
    void SetRdsWorkerSetup(std::function<void(TRDSThread&)> setup) { m_rdsSetup = std::move(setup); }
    void CreateRdsWorker();
    void DestroyRdsWorker();
    // The RDS part of the communications set-up: the worker made, kept or updated to match the
    // settings, its port set up and opened, the encoder initialised when asked.
    void CommsSetupRds();
    // The communications set-up: the RDS worker, then the host link in serial or TCP/IP mode.
    void CommsSetup();
    // After the settings changed (the preferences were saved, or SIGHUP in headless mode).
    void ApplyChangedSettings();
    QString LastRdsText() const { return m_lastRds; }

    // Troubleshooting commands.
    void ClearPendingPostItemsQueue();
    void RestartFtpComponentOnly();
    void RestartEntireBillboardPostingComponent();

    // A play-start report from the host, and the two ways it is handled.
    void HandlePlayStart(const QString& report);
    void FailUnloggedPlayStart(const QString& report, quint64 entriesBefore, const QString& reason);
    void HandleExtendedPlayStart(const QString& report);
    void HandleStandardPlayStart(const QString& report);
    void PostAlternateByCategoryName(const QString& cart, const QString& category, const QString& length);
    void PostAlternateMessage(const QString& cart, const QString& category, const QString& length);
    // The RDS text and the two billboards of one event; false when a billboard should have
    // been queued and there is no upload worker.
    bool PostNowPlaying(const QString& cart, const QString& category, const QString& description,
                        bool alternate, const QString& source, const QString& length, const QString& line3,
                        const QString& line2, const QString& line1);
    void ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                        const QString& artist);
    // The upload worker wrote the first file of the item.
    void HandlePostSuccess(const QString& itemId, const QString& postedText, quint32 threadId);
    // The upload worker gave the item up before writing it: its event gets a "Failed" entry.
    void HandlePostFailed(const QString& itemId, const QString& reason, quint32 threadId);
    // The pending post of an item, taken out of the list; none (logged) when it is not there.
    std::optional<TnvPendingBBObj> TakePending(const QString& itemId, const QString& tag);

    // The host link; null until it is created.
    TdmIp* HostLink() const { return m_ip.get(); }
    bool CreateHostLink();
    // Hands the host link the settings of "Zentor.ini": names, addresses, port, event logs.
    void ConfigureHostLink();
    void HandleHostData(QChar pktType, int code, const QString& data, int byteCount);
    void HandleHostReport(const QString& report);
    void HandleHostInfo(const QString& report);
    bool RequestHostInfo();
    void StartFileTransfer(int type, const QString& name);
    void ShowIpStatus(const QString& text);
    void SendChat(const QString& text, bool isPrivate, const QString& user);
    void RefreshInventoryIfChanged();
    // The music auto-update: reads its state once, then checks the watched file every minute.
    void StartMusicHeartbeat();
    void MusicHeartBeat();
    bool MusicAutoUpdateEnabled() const { return m_musicAutoUpdate; }
    double LastMusicSourceDate() const { return m_lastMusicSource; }
    // The operator accepted the auto-update after an import: it runs from the next heartbeat
    // on, without waiting for a restart.
    void EnableMusicAutoUpdate() { m_musicAutoUpdate = true; }
    void SetLastMusicSourceDate(double days) { m_lastMusicSource = days; }
    void ReloadInventory();
    // Connection commands of the main window.
    void OpenComPort();
    void CloseComPort();
    void ConnectToTcpServer();
    void DisconnectFromTcpServer();
    void DisplayHostInfo();

    const THostInfo& HostInfo() const { return m_hostInfo; }
    // The lines of the IP status window, at most 300; the chat; the connected users; the
    // host data terminal.
    const QStringList& IpStatusLines() const { return m_ipStatus; }
    const QStringList& ChatLines() const { return m_chat.Lines(); }
    const QStringList& ChatUsers() const { return m_users; }
    const QStringList& TerminalLines() const { return m_terminal; }
    // The host's directory listing last loaded from the transfer folder, and that file's date.
    const TDirListing& DirListing() const { return m_dirListing; }
    QDateTime DirListingDate() const { return m_dirListingDate; }
    // Loads "nvDirInfo.Dat" of the transfer folder; a broken file is refused with a warning.
    bool LoadDirListing();
    // A file transfer is running; the remote files window holds its requests meanwhile.
    bool XfrBusy() const { return m_xfrBusy; }
    bool InventoryAutoRefresh() const { return m_refreshTimer != TTimerPool::kNoTimer; }

    void WriteAppLog(const QString& tag, const QString& message);
    // Sets the last-error field: the date-time line, CR LF and the text.
    void SetLastError(const QString& text);

signals:
    void StartupSequenceFinished();
    void IpStatusAdded(const QString& line);
    void ChatLineAdded(const QString& line);
    void ChatUsersChanged(const QStringList& users);
    void TerminalLineAdded(const QString& line);
    void HostLabelChanged(const QString& text);
    void HostConnectionChanged(bool connected, const QString& address);
    void DirListingLoaded();
    // The IP status window said it was shown or closed.
    void IpStatusShownChanged(bool shown);
    void XfrBusyChanged(bool busy);
    void FileReceived(const QString& fileName);
    // A status line or error of the upload worker, for the FTP status window.
    void FtpStatusLine(const QString& line);
    // For the health file: what was last shown as playing, and each new last error.
    void NowPlayingShown(const QString& cart, const QString& category, const QString& title,
                         const QString& artist);
    void LastErrorChanged(const QString& text);
    // For the remote maintenance pages: the last confirmed post and RDS text, and the end of
    // each pass that applied changed settings.
    void LastPostShown(const QDateTime& when, const QString& text);
    void LastRdsShown(const QString& text);
    void SettingsApplied();

protected:
    void customEvent(QEvent* event) override;

private:
    void ApplyChangedSettingsPass();
    void CheckSettingsFile();
    // Counts a start-up step for as long as it lives.
    class TStartupStep
    {
    public:
        explicit TStartupStep(TMainController& c);
        ~TStartupStep();
        TStartupStep(const TStartupStep&) = delete;
        TStartupStep& operator=(const TStartupStep&) = delete;

    private:
        TMainController& m_c;
    };
    bool StartupStopped() const { return m_closing || m_startupHeld; }
    void RunDeferredClose();
    void StartDatabase(const TZentorIni& ini);
    void HandleWinMessage(int message, std::unique_ptr<TWinMessageRecord> record);
    void WMSerialDataErr(std::unique_ptr<TWinMessageRecord> record);
    void WMNvmWinMsg(std::unique_ptr<TWinMessageRecord> record);
    void WMFtpMessage(std::unique_ptr<TWinMessageRecord> record);
    void WMRdsMessage(std::unique_ptr<TWinMessageRecord> record);
    void PostRds(const QString& category, bool alternate, const QString& length, const QString& line3,
                 const QString& line2, const QString& line1);
    enum class TBillboardPost
    {
        NotWanted, // off, skipped or without a template
        Queued,
        Failed // wanted but not handed to the upload worker
    };
    TBillboardPost PostBillboard1(const QString& cart, const QString& category, const QString& description,
                                  bool alternate, const QString& source, const QString& length,
                                  const QString& line3, const QString& line2, const QString& line1);
    // carriesEntry: the event's as-run entry waits for this post.
    TBillboardPost PostBillboard2(const QString& cart, const QString& category, const QString& description,
                                  bool alternate, const QString& source, const QString& length,
                                  const QString& line3, const QString& line2, const QString& line1,
                                  bool carriesEntry);
    // Queues the billboard's expiry text, once the item it showed has ended.
    void ExpireBillboard(int billboard);
    // Every post still waiting for the upload worker gets its "Failed" entry.
    void FailPendingPosts(const QString& reason);
    TCatalogueHandles Catalogue() const;
    bool CategoryTableOpen() const;
    bool FindCartCategory(const QString& cart, QString* category);
    bool LocateCategory(const QString& name);
    int CategoryMessageCount();
    bool FindMusic(const QString& cart, QString* title, QString* artist);
    // The music table is open and holds rows.
    bool MusicTableInUse();
    void WMSerialDataPkt(std::unique_ptr<TWinMessageRecord> record);
    void WMIpSendMsg(std::unique_ptr<TWinMessageRecord> record);
    void HandleServerLine(int lineCode, const QString& data, int recordCode);
    void HandleServerStatus(const QString& data);
    // Reads the file into an array of its own and puts it in place only when the whole file
    // was read; a load asked for while one runs is run after it.
    bool LoadInventoryArray(const QString& path);
    // The refresh timer, once an inventory is loaded with auto-refresh on.
    void StartInventoryRefresh(const QString& tag);
    void FetchAnnounced(int type, const QString& name);
    void SetXfrBusy(bool busy);
    void AddTerminalLine(const QString& line);
    QString HostTextAddressNow() const;

    IOperatorUI& m_operator;
    IMainView* m_view = nullptr;
    TLogSink m_logSink;
    std::function<int()> m_remoteClients;
    std::function<QDateTime()> m_clock;
    TControllerTimings m_timings;
    TTimerPool m_timers;
    std::unique_ptr<TOutputsWiring> m_outputs; // after m_timers: it holds timers of the pool
    std::unique_ptr<TnvFTPThread> m_ftpWorker;
    std::function<void(TnvFTPThread&)> m_ftpSetup;
    std::unique_ptr<TRDSThread> m_rdsWorker;
    std::function<void(TRDSThread&)> m_rdsSetup;
    QString m_lastRds;

    QStringList m_arguments;
    bool m_detailedLogging = false;
    QString m_buildText;
    QString m_versionText;
    bool m_closing = false;
    bool m_applyingSettings = false;
    bool m_applySettingsAgain = false;
    // A post of the play start being handled was queued and carries its as-run entry.
    bool m_playStartPosted = false;
    bool m_shown = false;
    bool m_startupDone = false;
    int m_startupSteps = 0;
    std::function<bool()> m_deferredClose; // a close waiting for the start-up step to return
    bool m_startupHeld = false;            // from a deferred close until it is declined
    bool m_showSkipped = false;
    TTimerPool::THandle m_startupTimer = TTimerPool::kNoTimer;
    QString m_iniFileName;
    QString m_appLogFileName;
    QString m_settingsProblem;
    TPostingSettings m_posting;
    TFtpSettings m_ftp;
    TRdsOutputSettings m_rdsOutput;
    std::function<TCatalogueHandles()> m_catalogueSource;
    IRdsTextQueue* m_rds = nullptr;
    std::map<QString, TnvPendingBBObj> m_pending;
    TInventory m_inventory;
    bool m_inventoryLoaded = false;
    bool m_inventoryLoading = false;
    bool m_inventoryReloadPending = false;
    TTimerPool::THandle m_refreshTimer = TTimerPool::kNoTimer;
    TTimerPool::THandle m_heartbeatTimer = TTimerPool::kNoTimer;
    bool m_musicAutoUpdate = false;
    double m_lastMusicSource = 0;
    QDateTime m_lastInventoryDate;
    std::unique_ptr<TdmIp> m_ip;
    std::unique_ptr<TdmData> m_data;
    IDbProgressWindow* m_dbWindow = nullptr;
    std::function<void(const QString&)> m_reportViewer;
    THostInfo m_hostInfo;
    QStringList m_ipStatus;
    TChatModel m_chat;
    QStringList m_users;
    QStringList m_terminal;
    QString m_lastError;
    bool m_ipStatusShown = false;
    TDirListing m_dirListing;
    QDateTime m_dirListingDate;
    bool m_xfrBusy = false;
};
