/*
 * Drives TMainController without a window. Each test builds a controller over a headless operator
 * and a recording view, collects its log lines through a sink, and fixes its clock so error texts
 * carry a known timestamp. Messages are posted as owned records with PostWinMessage and handled by
 * flushing the controller's posted events, so every check runs after its handler. Dialog answers
 * are queued on the operator beforehand, and the questions it was asked are read back afterwards.
 * Derived fixtures add helpers that post FTP or RDS worker messages or write the ini's RDS
 * section.
 */
#include "LogFacade.h"
#include "Main.h"
#include "MainView.h"
#include "RecordingView.h"
#include "TestHome.h"
#include "TestWait.h"
#include "nvIniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The temporary home from TTempHomeTest is where PathOf and WriteFile resolve, so the ini, Data
// directory and inventory files the controller reads are the ones each test writes there.
class ControllerTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // A controller with no command-line arguments; tests that need arguments call Make again,
        // which replaces it.
        Make({});
    }

    void Make(const QStringList& args)
    {
        // Assigning a new controller destroys the previous one. op and view are declared before
        // controller, so as members they outlive every controller that points at them.
        controller = std::make_unique<TMainController>(op, args);
        controller->SetView(&view);
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
            // Records the live record count at each log call, so a test can tell whether a message
            // record had already been released when its text was logged.
            liveRecordsWhenLogged.push_back(TWinMessageRecord::LiveCount());
        });
        // A fixed clock gives every formatted timestamp the same value, so error texts can be
        // compared whole.
        controller->SetClock([] { return QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9)); });
    }

    void TearDown() override
    {
        // The controller goes first, while the as-run and application logs still run; the logs are
        // stopped only after it is gone.
        controller.reset();
        StopAsRunLog();
        StopAppLog();
        TTempHomeTest::TearDown();
    }

    void Deliver()
    {
        // Sends only the events queued for the controller, synchronously, without running an event
        // loop; timers and other objects' events are left waiting.
        QCoreApplication::sendPostedEvents(controller.get());
    }

    THeadlessOperator op;
    TRecordingView view;
    std::unique_ptr<TMainController> controller;
    QStringList log;
    std::vector<int> liveRecordsWhenLogged;
};

TEST_F(ControllerTest, FormCreateLogsStartAndLoadsSettings)
{
    // The ini uses CRLF line ends, and DelayPost=12 must reach PostingSettings. TextDir must
    // become the front of the billboard path.
    WriteFile(QStringLiteral("Zentor.ini"), "[Posting]\r\nTextDir=/srv/www\r\nDelayPost=12\r\n");
    // The /debug switch turns on detailed logging, which adds the third start line.
    Make({QStringLiteral("/debug")});
    controller->FormCreate();
    EXPECT_TRUE(controller->DetailedLogging());
    EXPECT_FALSE(controller->BuildText().isEmpty());
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[0], QStringLiteral("[Start] ---- Program starting. ----"));
    EXPECT_EQ(log[1], QStringLiteral("[Start] Build: ") + controller->BuildText());
    EXPECT_EQ(log[2], QStringLiteral("[Start] Detailed event logging enabled."));
    EXPECT_TRUE(QDir(PathOf(QStringLiteral("Data"))).exists());
    EXPECT_EQ(controller->IniFileName(), PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_EQ(controller->PostingSettings().DelayPost, 12);
    EXPECT_TRUE(controller->PostingSettings().Billboard1Path().startsWith(QStringLiteral("/srv/www")));

    // A fresh controller with only --headless keeps detailed logging off, so the earlier switch is
    // what turned it on.
    Make({QStringLiteral("--headless")});
    controller->FormCreate();
    EXPECT_FALSE(controller->DetailedLogging());
}

TEST_F(ControllerTest, SerialErrorIsFreedBeforeItIsLoggedAndShown)
{
    const int before = TWinMessageRecord::LiveCount();
    auto rec = std::make_unique<TWM_SERIALDATAERR>();
    rec->ErrCode = 4;
    rec->ErrMsg = QStringLiteral("Transfer queue full");
    // PostWinMessage takes ownership of the record; the test keeps no pointer to it.
    PostWinMessage(controller.get(), std::move(rec));
    Deliver();
    ASSERT_EQ(log, QStringList{QStringLiteral("[ERROR] Transfer queue full")});
    // The count at the moment of logging equals the count before posting, so the handler released
    // the record before it wrote the line.
    EXPECT_EQ(liveRecordsWhenLogged.front(), before);
    // An error text is the clock's timestamp, CRLF, then the message, and the same text goes both
    // to LastError and to the view.
    const QString expected = QStringLiteral("03/05/2014 13:05:09\r\nTransfer queue full");
    EXPECT_EQ(controller->LastError(), expected);
    EXPECT_EQ(view.errors, QStringList{expected});
}

// A record whose message number no handler matches; it shows that an unhandled record is still
// released.
struct TUnknownRecord final : TWinMessageRecord
{
    int Message() const override { return WM_USER + 9999; }
};

TEST_F(ControllerTest, EveryRecordIsFreedAndUnknownOnesAreIgnored)
{
    const int before = TWinMessageRecord::LiveCount();
    PostWinMessage(controller.get(), std::make_unique<TUnknownRecord>());
    PostWinMessage(controller.get(), std::make_unique<TWM_SERIALDATAPKT>());
    PostWinMessage(controller.get(), std::make_unique<TWM_IPSENDMSG>());
    PostWinMessage(controller.get(), std::make_unique<TWM_FTP_MESSAGE>());
    PostWinMessage(controller.get(), std::make_unique<TWM_RDS_MESSAGE>());
    // All five records stay alive while they wait in the queue, and each is released once it is
    // delivered.
    EXPECT_EQ(TWinMessageRecord::LiveCount(), before + 5);
    Deliver();
    EXPECT_EQ(TWinMessageRecord::LiveCount(), before);
}

TEST_F(ControllerTest, StatusWindowMessageFollowsTheWindowClass)
{
    auto shown = std::make_unique<TWMNVMWINMSG>();
    shown->State = 1;
    // A lower-case class name with State 1 marks the IP status window shown, so the class name is
    // compared without regard to case.
    shown->FormClass = QStringLiteral("tfrmipstatusmsg");
    PostWinMessage(controller.get(), std::move(shown));
    Deliver();
    EXPECT_TRUE(controller->IpStatusShown());

    auto other = std::make_unique<TWMNVMWINMSG>();
    other->State = 0;
    // A message from another window class leaves the flag as it was, even with State 0.
    other->FormClass = QStringLiteral("TfrmIPMsg");
    PostWinMessage(controller.get(), std::move(other));
    Deliver();
    EXPECT_TRUE(controller->IpStatusShown());

    auto closed = std::make_unique<TWMNVMWINMSG>();
    // With State left at its default, a message for the status window's class clears the flag.
    closed->FormClass = QStringLiteral("TfrmIPStatusMsg");
    PostWinMessage(controller.get(), std::move(closed));
    Deliver();
    EXPECT_FALSE(controller->IpStatusShown());
}

TEST_F(ControllerTest, CloseQuestion)
{
    // Unanswered, it closes by itself with Yes after 10 seconds.
    EXPECT_TRUE(controller->FormCloseQuery());
    // Only one question is asked when no remote clients are connected.
    ASSERT_EQ(op.Asked().size(), 1u);
    const TDialogRequest& q = op.Asked()[0];
    EXPECT_EQ(q.Text, QStringLiteral("Close Zentor ?"));
    EXPECT_EQ(q.Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(q.Buttons, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo);
    EXPECT_EQ(q.TimeoutMs, 10000);
    EXPECT_EQ(q.DefaultResult, TModalResult::mrYes);

    // A queued No decides the question, and the close is refused.
    op.QueueAnswer(TModalResult::mrNo);
    EXPECT_FALSE(controller->FormCloseQuery());

    // With a nonzero count of remote database clients, the last question asked is the
    // remote-clients one. Its No keeps the program open and its Yes closes it.
    controller->SetRemoteClientsProvider([] { return 2; });
    op.QueueAnswer(TModalResult::mrNo);
    EXPECT_FALSE(controller->FormCloseQuery());
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Remote database clients are connected.\r\nClose anyway?"));
    op.QueueAnswer(TModalResult::mrYes);
    EXPECT_TRUE(controller->FormCloseQuery());
}

TEST_F(ControllerTest, StartupTriggerFreesTheSplashOnceAndCloseStopsTimers)
{
    // A short start-up delay keeps the wait below brief.
    controller->Timings().StartupDelayMs = 60;
    controller->FormCreate();
    controller->FormShow();
    controller->FormShow(); // shown again: no second trigger
    // A second FormShow adds no timer, so the start-up trigger exists once.
    EXPECT_EQ(controller->Timers().Count(), 1);
    QElapsedTimer t;
    t.start();
    // Events run in 10 ms slices with a 5-second cap, so a trigger that never fires fails the test
    // instead of hanging it.
    while (!controller->StartupDone() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(controller->StartupDone());
    EXPECT_EQ(view.splashFreed, 1);
    EXPECT_EQ(controller->Timers().Count(), 1); // the start-up trigger is gone; the music heartbeat runs

    // An extra timer is added so FormClose has more than the heartbeat to stop.
    controller->Timers().Add(60000, true, [] {});
    controller->FormClose();
    EXPECT_TRUE(controller->Closing());
    EXPECT_EQ(controller->Timers().Count(), 0);
    EXPECT_EQ(log.back(), QStringLiteral("[Close] ---- Program stopped. ----"));
}

// A close asked for while a start-up step runs (a signal handled in one of its waits) waits for
// the step to return, and the start-up goes no further; declined, the start-up goes on.
TEST_F(ControllerTest, CloseAskedForDuringStartUpWaitsForTheStepAndStopsIt)
{
    // One case: the part of start-up the close falls into, the log message that triggers it, and
    // whether the close callback accepts.
    struct TCase
    {
        const char* during;
        const char* when; // the log line at which the close is asked for
        bool accepted;
    };
    // A close requested at the first FormCreate line and at the FTP-creation line of the start-up
    // sequence, each both accepted and declined.
    const TCase cases[] = {
        {"FormCreate", "---- Program starting. ----", true},
        {"FormCreate", "---- Program starting. ----", false},
        {"the start-up sequence", "Create FTP thread.", true},
        {"the start-up sequence", "Create FTP thread.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.during) + (c.accepted ? ", accepted" : ", declined"));
        // A fresh controller for each case; the previous one was reset at the end of the loop
        // body.
        Make({});
        controller->Timings().StartupDelayMs = 60;
        int closes = 0;
        bool asked = false;
        // This sink replaces the one Make set, so liveRecordsWhenLogged is not fed here. The asked
        // flag makes the close request happen once, at the first log line equal to c.when.
        controller->SetLogSink([&](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
            if (asked || msg != QLatin1String(c.when))
                return;
            asked = true;
            // The callback counts its calls and runs FormClose itself when accepting. Its return
            // value tells RequestClose whether the close was accepted.
            controller->RequestClose([&] {
                ++closes;
                if (c.accepted)
                    controller->FormClose();
                return c.accepted;
            });
            // The request is made inside the step's log call; the callback must not have run yet,
            // because the close waits for the step to return.
            EXPECT_EQ(closes, 0) << "closed inside the step";
        });
        // Clears lines left by earlier cases so indexOf finds only this case's lines.
        log.clear();
        controller->FormCreate();
        controller->FormShow();
        // An accepted case is done once the close has run. A declined one must also finish
        // start-up, and on failure the whole log is printed.
        ASSERT_TRUE(
            WaitUntil([&] { return closes == 1 && (c.accepted || controller->StartupDone()); }, 10000))
            << log.join(u'\n').toStdString();
        // Flushes anything still queued, so a second close call would show up as closes above 1.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(closes, 1);
        const auto at = [&](const QString& line) {
            return log.indexOf(line);
        };
        const qsizetype deferred = at(QStringLiteral(
            "[Close] Close asked for during start-up: closing once the step in progress has ended."));
        // Every case logs the deferral line, whether or not the close is then accepted.
        ASSERT_GE(deferred, 0) << log.join(u'\n').toStdString();
        const qsizetype comms = at(QStringLiteral("[CommsSetup] Starting Comms Setup"));
        if (c.accepted) {
            EXPECT_TRUE(controller->Closing());
            EXPECT_FALSE(controller->StartupDone());
            // After an accepted close, comms setup never starts and no timers remain.
            EXPECT_EQ(comms, -1) << log.join(u'\n').toStdString();
            EXPECT_EQ(controller->Timers().Count(), 0);
            // The host link exists only when the close came during the start-up sequence: a close
            // during FormCreate stops start-up before the link is made.
            EXPECT_EQ(controller->HostLink() != nullptr,
                      QLatin1String(c.when) == QLatin1String("Create FTP thread."));
        } else {
            EXPECT_FALSE(controller->Closing());
            // A declined close lets start-up go on, and comms setup is logged after the deferral
            // line.
            EXPECT_GT(comms, deferred) << log.join(u'\n').toStdString();
            EXPECT_EQ(controller->Timers().Count(), 1); // the music heartbeat
            // The controller is closed here so the reset below happens on a closed controller, as
            // in the accepted cases.
            controller->FormClose();
        }
        // Repeats TearDown's order for each case, so the next Make starts with both logs stopped.
        controller.reset();
        StopAsRunLog();
        StopAppLog();
    }
}

// A close handled while the start-up lets messages run (a signal at start) ends the start-up:
// nothing is set up again after the program stopped.
TEST_F(ControllerTest, CloseDuringTheStartupSetsNothingUpAfterIt)
{
    controller->FormCreate();
    controller->FormShow();
    // The queued FormClose runs only when StartupSequence lets events run during one of its waits.
    QMetaObject::invokeMethod(
        controller.get(), [this] { controller->FormClose(); }, Qt::QueuedConnection);
    controller->StartupSequence();
    EXPECT_FALSE(controller->StartupDone()); // stopped, not finished
    // Start-up stopped at the close: no FTP worker is left and every timer has been stopped.
    EXPECT_EQ(controller->FtpWorker(), nullptr);
    EXPECT_EQ(controller->Timers().Count(), 0);
    const qsizetype stopped = log.indexOf(QStringLiteral("[Close] ---- Program stopped. ----"));
    ASSERT_GE(stopped, 0);
    // No comms setup and no table check is logged after the stop line, so nothing was set up after
    // the program stopped.
    for (const QString& line : log.mid(stopped + 1))
        EXPECT_FALSE(line.startsWith(QStringLiteral("[CommsSetup]")) || line.startsWith(QStringLiteral("[ChkTblUpdt]")))
            << line.toStdString();
}

// What the preferences dialog (or SIGHUP) changes takes effect without a restart.
TEST_F(ControllerTest, ChangedSettingsReloadTheInventoryAndSwitchItsRefresh)
{
    // Writes straight into the temporary home's ini; ApplyChangedSettings reads it again without a
    // restart.
    TIniEditor ini(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    const auto set = [&](const char* key, const QString& value) {
        ini.WriteStr(QStringLiteral("Inventory"), QString::fromLatin1(key), value);
    };
    controller->FormCreate();
    // With no inventory settings in the ini, FormCreate loads no inventory.
    EXPECT_FALSE(controller->InventoryLoaded());

    // A path that does not exist: logged, and the inventory stays off.
    set("UseInvFile", QStringLiteral("True"));
    set("AutoRefreshInv", QStringLiteral("True"));
    set("InvFileName", PathOf(QStringLiteral("missing/CMINVZZ.DAT")));
    // A missing file is logged with its path and leaves both loading and auto-refresh off, even
    // though AutoRefreshInv is True.
    controller->ApplyChangedSettings();
    EXPECT_TRUE(log.contains(QStringLiteral("[Prefs] Inventory file not found: ") + PathOf(QStringLiteral("missing/CMINVZZ.DAT"))));
    EXPECT_FALSE(controller->InventoryLoaded());
    EXPECT_FALSE(controller->InventoryAutoRefresh());

    // The file appears under a new name: loaded, and the refresh timer runs.
    QByteArray record(55, '\0');
    std::memcpy(record.data(), "X100", 4);
    std::memcpy(record.data() + 9, "Station Jingle", 14);
    WriteFile(QStringLiteral("CMINVZZ.DAT"), record);
    set("InvFileName", PathOf(QStringLiteral("CMINVZZ.DAT")));
    controller->ApplyChangedSettings();
    ASSERT_TRUE(controller->InventoryLoaded());
    // One record in the file gives one inventory entry, and with the file loaded the refresh is
    // switched on.
    EXPECT_EQ(controller->Inventory().size(), 1u);
    EXPECT_TRUE(controller->InventoryAutoRefresh());

    set("AutoRefreshInv", QStringLiteral("False"));
    // Turning the refresh off keeps the loaded inventory.
    controller->ApplyChangedSettings();
    EXPECT_FALSE(controller->InventoryAutoRefresh());
    EXPECT_TRUE(controller->InventoryLoaded());
    controller->FormClose();
}

} // namespace

#include "dmFTP_Thread.h"

namespace {

class ControllerFtpTest : public ControllerTest
{
protected:
    // Every message comes from thread 2044, which shows up as the "[BB_Thread: 2044]" tag.
    // Delivery is immediate, so each check sees the message's effect.
    void PostFtp(quint8 type, qint32 value, const QString& msg, const QString& id = {})
    {
        auto rec = std::make_unique<TWM_FTP_MESSAGE>();
        rec->ThreadID = 2044;
        rec->MsgType = type;
        rec->Value = value;
        rec->ItemID = id;
        rec->Msg = msg;
        PostWinMessage(controller.get(), std::move(rec));
        Deliver();
    }
};

TEST_F(ControllerFtpTest, WorkerMessagesAreHandledByKind)
{
    const QString tag = QStringLiteral("[BB_Thread: 2044] ");
    // Type 0 with Value 1 is a display line, logged with an "ftp: " prefix only when detailed
    // logging is on. With Value 0 it is logged as it stands.
    PostFtp(0, 1, QStringLiteral("< 230 Login successful."));
    EXPECT_TRUE(log.isEmpty()); // display lines are logged only with detailed logging
    PostFtp(0, 0, QStringLiteral("Posting Queue: Pending items have been cleared."));
    // Type 1 is an error: logged with an "ERROR: " prefix and stored, with its timestamp, as
    // LastError.
    PostFtp(1, 0, QStringLiteral("Posting Queue: Item {X} deleted. Max retries (30) exceeded. Msg = a"), QStringLiteral("{X}"));
    EXPECT_EQ(controller->LastError(),
              QStringLiteral("03/05/2014 13:05:09\r\nPosting Queue: Item {X} deleted. Max retries (30) exceeded. Msg = a"));
    // Type 2 reports a finished upload, with Value as the byte count: here "49 bytes sent".
    PostFtp(2, 49, QStringLiteral("226 Transfer complete."), QStringLiteral("{X}"));
    // Type 4 logs "FTP ErrorCode: " and Value, followed by "[No Data]" for empty text or "Data: "
    // and the text otherwise. The same text becomes LastError.
    PostFtp(4, 0, QString());
    EXPECT_EQ(controller->LastError(), QStringLiteral("03/05/2014 13:05:09\r\nFTP ErrorCode: 0 [No Data]"));
    PostFtp(4, 0, QStringLiteral("Client login failed."));
    EXPECT_EQ(controller->LastError(), QStringLiteral("03/05/2014 13:05:09\r\nFTP ErrorCode: 0 Data: Client login failed."));
    // Type 5 is a service restart and follows the same empty-text rule as type 4.
    PostFtp(5, 0, QStringLiteral("FTP service restarted successfully."));
    PostFtp(5, 1, QString());
    // An unknown type 9 leaves no trace in the log.
    PostFtp(9, 0, QStringLiteral("ignored"));
    EXPECT_EQ(log, (QStringList{
                       tag + QStringLiteral("Posting Queue: Pending items have been cleared."),
                       tag + QStringLiteral("ERROR: Posting Queue: Item {X} deleted. Max retries (30) exceeded. Msg = a"),
                       tag + QStringLiteral("ftp: Upload Complete. 49 bytes sent."),
                       tag + QStringLiteral("FTP ErrorCode: 0 [No Data]"),
                       tag + QStringLiteral("FTP ErrorCode: 0 Data: Client login failed."),
                       tag + QStringLiteral("FTP Service Restart. Data: FTP service restarted successfully."),
                       tag + QStringLiteral("FTP Service Restart. [No Data]"),
                   }));

    // A confirmation for an item that is not pending writes one line and nothing else.
    log.clear();
    // Type 3 confirms a posted item; for an item not in the pending queue it logs only the
    // not-found line and the view gets no post.
    PostFtp(3, 0, QStringLiteral("Now playing|A|T|"), QStringLiteral("{P}"));
    EXPECT_EQ(log, QStringList{tag + QStringLiteral("Item {P} not found in pending queue.")});
    EXPECT_TRUE(view.lastPost.isEmpty());

    // An upper-case /DEBUG also turns on detailed logging, so the display line is now logged.
    Make({QStringLiteral("/DEBUG")});
    controller->FormCreate();
    PostFtp(0, 1, QStringLiteral("< 230 Login successful."));
    EXPECT_EQ(log.back(), tag + QStringLiteral("ftp: < 230 Login successful."));
}

TEST_F(ControllerFtpTest, TroubleshootingCommandsWithAndWithoutAWorker)
{
    // With no FTP worker, both commands only log that the thread is unavailable.
    controller->ClearPendingPostItemsQueue();
    controller->RestartFtpComponentOnly();
    EXPECT_EQ(log, (QStringList{QStringLiteral("[ClearQueue] BB Thread is not available, queue could not be cleared."),
                                QStringLiteral("[RestartFTP] BB Thread is not available, FTP component could not be restarted.")}));
    log.clear();

    // A short pass sleep makes the worker answer the commands quickly.
    controller->SetFtpWorkerSetup([](TnvFTPThread& w) { w.PassSleepMs = 5; });
    controller->CreateFtpWorker();
    ASSERT_NE(controller->FtpWorker(), nullptr);
    EXPECT_EQ(log, (QStringList{QStringLiteral("[CreateFTPThread] Create FTP thread."),
                                QStringLiteral("[CreateFTPThread] FTP Thread ready.")}));
    const quint32 firstId = controller->FtpWorker()->ThreadID();
    controller->ClearPendingPostItemsQueue();
    controller->RestartFtpComponentOnly();
    // The commands' answers come back from the worker thread as messages, so the test waits until
    // both have been logged.
    ASSERT_TRUE(WaitUntil([&] {
        return log.filter(QStringLiteral("ClearQueue ignored")).size() == 1
               && log.filter(QStringLiteral("FTP Service Restart. Data: FTP service restarted successfully.")).size() == 1;
    }));

    log.clear();
    // A full restart destroys the worker and creates a new one, which has a different ThreadID.
    controller->RestartEntireBillboardPostingComponent();
    EXPECT_EQ(log, (QStringList{QStringLiteral("[DestroyFTPThread] Destroy FTP thread."),
                                QStringLiteral("[CreateFTPThread] Create FTP thread."),
                                QStringLiteral("[CreateFTPThread] FTP Thread ready.")}));
    EXPECT_NE(controller->FtpWorker()->ThreadID(), firstId);
    controller->FormClose();
    // FormClose destroys the FTP worker.
    EXPECT_EQ(controller->FtpWorker(), nullptr);
}

} // namespace

#include "dmRDS.h"
#include "nvIniFiles.h"

namespace {

class ControllerRdsTest : public ControllerTest
{
protected:
    // Every message comes from thread 77, which shows up as the "[RDS_Thread: 77]" tag.
    void PostRds(quint8 type, qint32 value, const QString& msg)
    {
        auto rec = std::make_unique<TWM_RDS_MESSAGE>();
        rec->ThreadID = 77;
        rec->MsgType = type;
        rec->Value = value;
        rec->Msg = msg;
        PostWinMessage(controller.get(), std::move(rec));
        Deliver();
    }
    // Writes one key of the ini's RDS section; a TIniEditor is built for each write.
    void Ini(const char* key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QStringLiteral("RDS"), QString::fromLatin1(key), value);
    }
};

TEST_F(ControllerRdsTest, WorkerMessagesAreHandledByKind)
{
    // Type 0 is an error: logged and stored as LastError with an "RDS Error: " prefix.
    PostRds(0, 0, QStringLiteral("Cannot connect to RDS host (10.0.0.9), error #1"));
    EXPECT_EQ(controller->LastError(),
              QStringLiteral("03/05/2014 13:05:09\r\nRDS Error: Cannot connect to RDS host (10.0.0.9), error #1"));
    // Type 1 is text sent to the encoder. The view gets a "Send Time: " header, then CRLF and the
    // text, and nothing is logged.
    PostRds(1, 0, QStringLiteral("Live At Leeds The Who"));
    EXPECT_TRUE(view.lastRds.startsWith(QStringLiteral("Send Time: ")));
    EXPECT_TRUE(view.lastRds.endsWith(QStringLiteral("\r\nLive At Leeds The Who")));
    // Type 2 with Value 0 is a status line and is logged.
    PostRds(2, 0, QStringLiteral("Connected"));
    // Type 2 with Value 1 is neither logged nor shown while no RDS worker exists.
    PostRds(2, 1, QStringLiteral("Attempting TCP re-connect")); // no worker: no notice
    // Type 3 is an unknown message: logged without text when the text is empty, and with a colon
    // and the text otherwise.
    PostRds(3, 0, QString());
    PostRds(3, 0, QStringLiteral("??"));
    EXPECT_TRUE(op.Asked().empty());
    EXPECT_EQ(log, (QStringList{QStringLiteral("[RDS_Thread: 77] RDS Error: Cannot connect to RDS host (10.0.0.9), error #1"),
                                QStringLiteral("[RDS_Thread: 77] RDS Status: Connected"),
                                QStringLiteral("[RDS_Thread: 77] Unknown RDS message received."),
                                QStringLiteral("[RDS_Thread: 77] Unknown RDS message received: ??")}));
}

TEST_F(ControllerRdsTest, CommsSetupKeepsOrRecreatesTheWorker)
{
    Ini("Enabled", QStringLiteral("True"));
    Ini("Encoder", QStringLiteral("2"));
    Ini("CommMode", QStringLiteral("1"));
    // Port 1 gives the worker an address where nothing answers.
    Ini("RDS_IP_Port", QStringLiteral("1")); // nothing listens there
    Ini("BlockModeInterval", QStringLiteral("4"));
    controller->FormCreate();
    // A long reconnect interval for the workers made from here on.
    controller->SetRdsWorkerSetup([](TRDSThread& w) { w.ReconnectIntervalMs = 60000; });
    controller->CommsSetupRds();
    ASSERT_NE(controller->RdsWorker(), nullptr);
    const quint32 first = controller->RdsWorker()->ThreadID();
    // The configured block interval of 4 reaches the worker's atomic BlockInterval.
    EXPECT_EQ(controller->RdsWorker()->BlockInterval.load(), 4u);

    // Only the block interval changed: the running worker is updated.
    Ini("BlockModeInterval", QStringLiteral("9"));
    // With only the block interval changed, the same worker (same ThreadID) is kept and given the
    // new value.
    controller->CommsSetupRds();
    EXPECT_EQ(controller->RdsWorker()->ThreadID(), first);
    EXPECT_EQ(controller->RdsWorker()->BlockInterval.load(), 9u);

    // Another encoder: a new worker.
    Ini("Encoder", QStringLiteral("7"));
    // A different encoder makes CommsSetupRds destroy the worker, log it, and create a new one.
    controller->CommsSetupRds();
    EXPECT_NE(controller->RdsWorker()->ThreadID(), first);
    EXPECT_TRUE(log.contains(QStringLiteral("[RDSThread] RDS thread destroyed.")));

    // The "not connected" notice, but never while closing.
    PostRds(2, 1, QStringLiteral("Attempting TCP re-connect"));
    // With a worker running, the reconnect status asks one question with a 10-second timeout.
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Zentor is not connected to the RDS encoder host.\r\nAddress: 127.0.0.1\r\n"
                                                 "Zentor will attempt to re-connect."));
    EXPECT_EQ(op.Asked()[0].TimeoutMs, 10000);

    Ini("Enabled", QStringLiteral("False"));
    // Disabling RDS and running the setup again removes the worker.
    controller->CommsSetupRds();
    EXPECT_EQ(controller->RdsWorker(), nullptr);
}

} // namespace

#include "dmDB.h"

namespace {

TEST_F(ControllerTest, CheckDatabaseTablesAsksAndShowsTheReport)
{
    controller->FormCreate();
    ASSERT_NE(controller->DataModule(), nullptr);
    // FormCreate creates the database under the home's Data directory.
    EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("Data/Zentor.db"))));
    // With true, the operator is told even when the tables are current.
    controller->CheckDatabaseTables(true);
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Database tables are up-to-date."));
    EXPECT_EQ(log.back(), QStringLiteral("[ChkTblUpdt] Database tables are up-to-date."));

    // Setting the stored version back to "1" makes the check find updates needed.
    ASSERT_TRUE(controller->DataModule()->fUpdateDbVersionNumber(QStringLiteral("1")));
    // Declining the update gets a warning telling the operator how to update later.
    op.QueueAnswer(TModalResult::mrNo);
    controller->CheckDatabaseTables(false);
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("This application may not run properly without updating tables.\r\n"
                                                     "Use the menu item Help | Check Database Tables to update."));

    QByteArray shown;
    // The viewer is given the report's file name. The test reads the contents while the viewer
    // call runs.
    controller->SetReportViewer([&](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        shown = f.readAll();
    });
    // Two Yes answers are queued; with them the update runs and its report reaches the viewer.
    op.QueueAnswer(TModalResult::mrYes);
    op.QueueAnswer(TModalResult::mrYes);
    controller->CheckDatabaseTables(false);
    EXPECT_EQ(log.back(), QStringLiteral("[ChkTblUpdt] Database table updates succeeded!"));
    EXPECT_TRUE(shown.contains("CARTCAT Table")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Table updates succeeded!\r\n"));
    // After the update, the data module finds no table update needed.
    EXPECT_FALSE(controller->DataModule()->fChkIfTableUpdateNeeded());
}

// A database file that cannot be opened (damaged, not a database) is not reported as current.
TEST_F(ControllerTest, CheckDatabaseTablesSaysSoWhenTheDatabaseIsNotOpen)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    // 70000 identical bytes make a file that is not a database, so the data module exists but its
    // database is not open.
    WriteFile(QStringLiteral("Data/Zentor.db"), QByteArray(70000, '\x5a'));
    controller->FormCreate();
    ASSERT_NE(controller->DataModule(), nullptr);
    log.clear();
    controller->CheckDatabaseTables(true);
    const QString text = QStringLiteral("Database tables could not be checked: the database is not open.");
    EXPECT_EQ(op.Asked().back().Text, text);
    // The log was cleared after FormCreate, so the failure line is the only line the check wrote.
    EXPECT_EQ(log, QStringList{QStringLiteral("[ChkTblUpdt] ") + text});
}

} // namespace

namespace {

// Builds count 55-byte records, each with the cart (prefix plus a zero-padded three-digit index)
// in bytes 0 to 3 and the description, a space and the index from byte 9. For prefix 'A' and i =
// 123 that gives "A123" and "Old 123". Only indexes below 1000 keep the cart four characters, and
// the text must fit the 46 bytes after offset 9.
QByteArray InventoryFile(char prefix, int count, const char* description)
{
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        QByteArray record(55, '\0');
        const QByteArray cart = prefix + QByteArray::number(i).rightJustified(3, '0');
        std::memcpy(record.data(), cart.constData(), 4);
        const QByteArray text = QByteArray(description) + ' ' + QByteArray::number(i);
        std::memcpy(record.data() + 9, text.constData(), static_cast<std::size_t>(text.size()));
        file += record;
    }
    return file;
}

// Posts the host packet record without delivering it; it is handled the next time the controller's
// events run.
void PostHostPacket(TMainController* controller, QChar type, int code, const QString& data)
{
    auto rec = std::make_unique<TWM_SERIALDATAPKT>();
    rec->PktType = type;
    rec->Code = code;
    rec->Data = data;
    PostWinMessage(controller, std::move(rec));
}

// Stops the as-run log before opening its file and returns empty text when the file cannot be
// opened.
QString AsRunText()
{
    const QString file = CurrentAsRunFileName();
    StopAsRunLog();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A play that arrives while the table check has the tables closed (it lets messages run) is
// told apart and logged; the lookups afterwards use the reopened tables.
TEST_F(ControllerTest, PlayStartDuringTheTableUpdateFindsTheTablesClosed)
{
    controller->FormCreate();
    ASSERT_NE(controller->DataModule(), nullptr);
    // Version "1" makes the table check run the update, which closes the tables while it works.
    ASSERT_TRUE(controller->DataModule()->fUpdateDbVersionNumber(QStringLiteral("1")));
    // The play for cart A123 stays queued until the update lets messages run, so it is handled
    // while the tables are closed.
    PostHostPacket(controller.get(), u'P', 0, QStringLiteral("1PA123  0 03:25 0"));
    // The Yes starts the update; the No answers the second question.
    op.QueueAnswer(TModalResult::mrYes);
    op.QueueAnswer(TModalResult::mrNo);
    controller->CheckDatabaseTables(false);
    EXPECT_TRUE(log.contains(QStringLiteral("[PlayStart] Category table not open. Cart: A123")))
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.back(), QStringLiteral("[ChkTblUpdt] Database table updates succeeded!"));

    TffTable& cats = *controller->DataModule()->ffCartCat;
    cats.Insert();
    cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("Promos"));
    cats.FieldByName(QStringLiteral("Masks")).SetAsString(QStringLiteral("P###"));
    cats.Post();
    // Once a Promos category with mask P### exists, cart P001 is matched to it, and the as-run
    // reports an empty category.
    controller->HandlePlayStart(QStringLiteral("1PP001  0 03:25 0"));
    const QStringList lines = AsRunText().split(QStringLiteral("\r\n"));
    const QStringList closed = lines.filter(QStringLiteral("Category table not open"));
    ASSERT_EQ(closed.size(), 1) << lines.join(u'\n').toStdString();
    // The as-run line has fixed columns: the cart at 24 (4 characters), the category at 29 (25),
    // and the status at 66 (10).
    EXPECT_EQ(closed[0].mid(24, 4), QStringLiteral("A123"));
    EXPECT_EQ(closed[0].mid(66, 10).trimmed(), QStringLiteral("Failed"));
    const QStringList promo = lines.filter(QStringLiteral("There are no messages in the category."));
    ASSERT_EQ(promo.size(), 1);
    EXPECT_EQ(promo[0].mid(29, 25).trimmed(), QStringLiteral("Promos"));
    controller->FormClose();
}

// The reader lets messages run after every record. A play meanwhile still finds its cart in
// the inventory in use, and a second arrival of the file during the load is loaded after it,
// never into the same array.
TEST_F(ControllerTest, InventoryReloadSwapsInTheWholeFileAndQueuesASecondLoad)
{
    const QString path = PathOf(QStringLiteral("CMINVZZ.DAT"));
    // A first inventory of 300 "A" carts, loaded by FormCreate.
    WriteFile(QStringLiteral("CMINVZZ.DAT"), InventoryFile('A', 300, "Old"));
    TIniEditor ini(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    ini.WriteStr(QStringLiteral("Inventory"), QStringLiteral("UseInvFile"), QStringLiteral("True"));
    ini.WriteStr(QStringLiteral("Inventory"), QStringLiteral("InvFileName"), path);
    controller->FormCreate();
    ASSERT_EQ(controller->Inventory().size(), 300u);

    // The file is rewritten with 1000 "B" carts before the reload reads it.
    WriteFile(QStringLiteral("CMINVZZ.DAT"), InventoryFile('B', 1000, "New"));
    // A play for A123 and a "Y" packet naming the inventory file are queued; both are handled
    // inside the reload, which lets messages run after every record.
    PostHostPacket(controller.get(), u'P', 0, QStringLiteral("1PA123  0 03:25 0"));
    PostHostPacket(controller.get(), u'Y', 20, path);
    controller->ReloadInventory();
    ASSERT_TRUE(WaitUntil([&] {
        // Two updates are expected: the running load and the load queued by the packet that
        // arrived meanwhile.
        return log.filter(QStringLiteral("[RefreshInv] Inventory updated: ")).size() == 2;
    })) << log.join(u'\n').toStdString();

    // The play found A123 with its old description, so the old inventory stayed in use until the
    // new one was complete.
    EXPECT_EQ(view.nowPlaying,
              (QStringList{QStringLiteral("A123"), QString(), QStringLiteral("Old 123"), QString()}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[RefreshInv] Inventory load in progress, reload queued: ") + path));
    const TInventory& inventory = controller->Inventory();
    ASSERT_EQ(inventory.size(), 1000u);
    // Each cart B000 to B999 is found at its own index, so the second load did not write into the
    // first one's array.
    for (int i = 0; i < 1000; ++i) {
        const QString cart = QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(TnvCCCInventory::FindCart(inventory, cart), i) << cart.toStdString();
    }
    controller->FormClose();
}

// A burst of requests to apply the settings (SIGHUP after SIGHUP) runs into the waits of the
// pass that is applying them: they are applied once more after it, not nested pass in pass.
TEST_F(ControllerTest, SettingsAppliedAgainDuringAPassAreAppliedOnceAfterIt)
{
    controller->FormCreate();
    log.clear();
    // Five applies are queued. The direct apply below runs them during its own waits.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(
            controller.get(), [this] { controller->ApplyChangedSettings(); }, Qt::QueuedConnection);
    controller->ApplyChangedSettings();
    Deliver();
    // Exactly two comms setups: the direct pass, then one more for all five requests that arrived
    // during it.
    EXPECT_EQ(log.filter(QStringLiteral("[CommsSetup] Starting Comms Setup")).size(), 2) << log.join(u'\n').toStdString();
    controller->FormClose();
}

// Settings applied while an inventory load runs (SIGHUP, the preferences) name another file:
// it is loaded after the running load instead of being reported unloadable, which would turn
// the inventory off.
TEST_F(ControllerTest, InventoryChangedDuringALoadIsLoadedAfterIt)
{
    const QString first = PathOf(QStringLiteral("first.dat"));
    const QString second = PathOf(QStringLiteral("second.dat"));
    WriteFile(QStringLiteral("first.dat"), InventoryFile('A', 300, "Old"));
    WriteFile(QStringLiteral("second.dat"), InventoryFile('B', 300, "New"));
    TIniEditor ini(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    ini.WriteStr(QStringLiteral("Inventory"), QStringLiteral("UseInvFile"), QStringLiteral("True"));
    ini.WriteStr(QStringLiteral("Inventory"), QStringLiteral("InvFileName"), first);
    controller->FormCreate();
    ASSERT_EQ(controller->Inventory().size(), 300u);

    ini.WriteStr(QStringLiteral("Inventory"), QStringLiteral("InvFileName"), second);
    // The queued apply runs during the reload and names the second file while the first is
    // loading.
    QMetaObject::invokeMethod(
        controller.get(), [this] { controller->ApplyChangedSettings(); }, Qt::QueuedConnection);
    controller->ReloadInventory();
    // Waits until B123 sits at index 123, which means the second file has been loaded.
    ASSERT_TRUE(WaitUntil([&] { return TnvCCCInventory::FindCart(controller->Inventory(), QStringLiteral("B123")) == 123; }));
    EXPECT_TRUE(log.filter(QStringLiteral("Unable to load inventory file")).isEmpty()) << log.join(u'\n').toStdString();
    // A play after the load gets the second file's description.
    controller->HandlePlayStart(QStringLiteral("1PB123  0 03:25 0"));
    EXPECT_EQ(view.nowPlaying, (QStringList{QStringLiteral("B123"), QString(), QStringLiteral("New 123"), QString()}));
    controller->FormClose();
}

} // namespace
