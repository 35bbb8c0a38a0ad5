/*
 * Runs the program's database: it starts the engine, defines the alias and opens the database,
 * then opens the table handles with their master-detail links and field hooks. The version stamp
 * lives in a SysData row that is read and written through a stamping handle. The table check
 * closes every handle and the database, then runs one table manager per schema entry, feeding
 * progress into the progress window. It writes the new version only when every table succeeds,
 * adds any missing seed categories, and reopens the handles if the database had been connected.
 * Events go to a size-capped log.
 */
#include "dmDB.h"

#include "TableChecks.h"
#include "dbSchema.h"
#include "ffTask.h"
#include "nvHome.h"
#include "nvUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <thread>

namespace {

void LetMessagesRun()
{
    // Pending events are processed only when an application object exists; otherwise the call does
    // nothing.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

TdmData::TdmData(IOperatorUI& operatorUI, TLog appLog)
    : m_operator(operatorUI)
    , m_appLog(std::move(appLog))
{
    ffEventLogLocal.FileName = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("nvServerEvents.log"));
    ffEventLogLocal.Enabled = true;
    // The cap is 10 * 1024 * 1024 = 10,485,760 bytes.
    ffEventLogLocal.MaxSizeBytes = 10 * 1024 * 1024;
    pLogEvent(QStringLiteral("==== Datamodule Start ===="));
}

TdmData::~TdmData()
{
    pLogEvent(QStringLiteral("==== Datamodule Closing ===="));
    // The handles close first, then the database, then the engine.
    CloseTables();
    ffDb1.Close();
    ffServerEngLocal.Shutdown();
}

void TdmData::pLogEvent(const QString& message)
{
    if (ffEventLogLocal.Enabled)
        ffEventLogLocal.WriteString(message);
}

bool TdmData::EngineCommand(int command)
{
    // 2561 and 2563 both only stop the engine, 2560 restarts it and 2562 starts it. Any other
    // value returns false and leaves the engine as it was.
    switch (command) {
    case 2560:
        ffServerEngLocal.Shutdown();
        ffServerEngLocal.Startup();
        return true;
    case 2561:
    case 2563:
        ffServerEngLocal.Shutdown();
        return true;
    case 2562:
        ffServerEngLocal.Startup();
        return true;
    default:
        return false;
    }
}

bool TdmData::fActivateDb(bool remote, const QString& serverName, QString* location)
{
    // Each step writes its name into location before it runs, so when something throws, both the
    // log and the caller see the step that failed.
    try {
        *location = QStringLiteral("Start DB Engine [fActivateDb]");
        ffServerEngLocal.Startup();
        // The server name is recorded only for a remote start that names one.
        if (remote && !serverName.isEmpty()) {
            m_serverName = serverName;
            pLogEvent(QStringLiteral("Remote Server Name: ") + m_serverName);
        }
        if (remote) {
            *location = QStringLiteral("Start Remote Transport [fActivateDb]");
            // The engine is SQLite in this process: it opens no port of its own. Remote
            // maintenance goes through the web server, which reads the database through us.
            pLogEvent(QStringLiteral("Remote Transport: web server."));
            if (m_appLog)
                m_appLog(QStringLiteral("dmData"),
                         QStringLiteral("Remote maintenance is served by the web server (section [Web] of "
                                        "Zentor.ini); the database opens no port of its own."));
        }
        *location = QStringLiteral("Client Activation [fActivateDb]");
        pLogEvent(QStringLiteral("Client activated [fActivateDb]"));
        *location = QStringLiteral("Session Activation [fActivateDb]");
        pLogEvent(QStringLiteral("Session activated [fActivateDb]"));
        *location = QStringLiteral("Delete alias [fActivateDb]");
        // An existing alias is removed first, so the new one always points at the Data folder
        // under the program folder.
        if (TffAliases::IsAlias(QStringLiteral("Zentor"))) {
            TffAliases::DeleteAlias(QStringLiteral("Zentor"));
            pLogEvent(QStringLiteral("Alias deleted [fActivateDb]"));
        }
        *location = QStringLiteral("Add Alias [fActivateDb]");
        TffAliases::AddAlias(QStringLiteral("Zentor"), nv::IncludeTrailingSeparator(nv::ProgramFolder()) + QStringLiteral("Data"));
        *location = TffAliases::AliasPath(QStringLiteral("Zentor"));
        pLogEvent(QStringLiteral("Alias Path: ") + *location);
        pLogEvent(QStringLiteral("Alias added [fActivateDb]"));
        // Checked again after adding; a missing alias only warns the operator, and the open below
        // is what fails if the alias cannot be used.
        if (!TffAliases::IsAlias(QStringLiteral("Zentor")))
            m_operator.Warning(QStringLiteral("Alias does not exist"));
        *location = QStringLiteral("Connect DB to server [fActivateDb]");
        ffDb1.AliasName = QStringLiteral("Zentor");
        ffDb1.LockWaitMs = LockWaitMs;
        ffDb1.Open();
        pLogEvent(QStringLiteral("Database connected to server [fActivateDb]"));
        // A database without tables is filled by the full table check. If that check fails,
        // activation fails and location holds the failure text.
        if (ffDb1.TableNames().isEmpty()) {
            pLogEvent(QStringLiteral("No tables in database, calling fChkTableUpdates [fActivateDb]"));
            QStringList report;
            if (!fChkTableUpdates(report)) {
                *location = QStringLiteral("Failed to create tables. [fActivateDb]");
                pLogEvent(*location);
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        pLogEvent(QStringLiteral("fActivateDb: ") + *location + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        if (m_appLog)
            m_appLog(QStringLiteral("dmData"), QStringLiteral("fActivateDb: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool TdmData::fActivateTables(QString* location)
{
    // Every handle is rebuilt, so a second call replaces all eight handles together with the hooks
    // attached to them.
    CloseTables();
    struct TOpen
    {
        std::unique_ptr<TffTable>& handle;
        QString table;
        QString index;
        const char* step;
        const char* done;
    };
    const TOpen steps[] = {
        {ffCartCat, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"), "Activate CartCat table [fActivateTables]",
         "ffCartCat activated [fActivateTables]"},
        {ffMsg, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"), "Activate Messages table [fActivateTables]",
         "ffMsg activated [fActivateTables]"},
        {ffMainCat, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"),
         "Activate Main Category table [fActivateTables]", "ffMainCat activated [fActivateTables]"},
        {ffMainMsg, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"),
         "Activate Main Message table [fActivateTables]", "ffMainMsg activated [fActivateTables]"},
        {ffMusic, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"), "Activate Music table [fActivateTables]",
         "ffMusic activated [fActivateTables]"},
        {ffEditMusic, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"), "Activate Music Edit table [fActivateTables]",
         "ffEditMusic activated [fActivateTables]"},
        {ffMusicSearch, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"),
         "Activate Music Search table [fActivateTables]", "ffSearchMusic activated [fActivateTables]"},
        {ffSysData, ZentorSchema::SysDataTable(), QStringLiteral("ItemIdx"), "Activate SysDate table [fActivateTables]",
         "ffSysData activated [fActivateTables]"},
    };
    // Each handle opens on its own: a missing or damaged table leaves its handles closed and
    // only its lookups unavailable, so a broken music table does not keep categories and
    // messages (the jingles' posts) from working.
    bool ok = true;
    QString firstFailure;
    for (const TOpen& s : steps) {
        *location = QString::fromLatin1(s.step);
        // s.handle is a reference to the member, so this assignment replaces the member's handle
        // itself.
        s.handle = std::make_unique<TffTable>(ffDb1, s.table, s.index);
        // The detail links are made before Open, so the messages handles open already following
        // their category handle on Category. Each master comes earlier in the array than its
        // detail, so it already exists here.
        if (s.handle.get() == ffMsg.get())
            ffMsg->SetMasterSource(ffCartCat.get(), QStringLiteral("Category"), QStringLiteral("Category"));
        if (s.handle.get() == ffMainMsg.get())
            ffMainMsg->SetMasterSource(ffMainCat.get(), QStringLiteral("Category"),
                                       QStringLiteral("Category"));
        try {
            s.handle->Open();
            // The lookup handle reads only these; a music table short of the others still
            // names the songs on air, and the check offers the update.
            if (s.handle.get() == ffMusic.get())
                RequireFields(*s.handle,
                              {QStringLiteral("CartNo"), QStringLiteral("Title"), QStringLiteral("Artist")});
            else
                RequireFields(*s.handle, {});
            pLogEvent(QString::fromLatin1(s.done));
        } catch (const std::exception& e) {
            // A handle that fails to open or lacks fields is closed but kept, so later code finds
            // a handle that exists but is not active.
            s.handle->Close();
            pLogEvent(*location + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
            if (m_appLog)
                m_appLog(QStringLiteral("dmData"),
                         *location + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
            // Only the first failing step is kept, so location names the first problem rather than
            // the last.
            if (ok)
                firstFailure = *location;
            ok = false;
        }
    }
    if (!ok)
        *location = firstFailure;
    // The hooks are attached whether or not the handles opened, since every handle object exists
    // after the loop. Deleting a CartCat row through ffCartCat first removes its messages through
    // ffMsg.
    ffCartCat->BeforeDelete = [this](TffTable&) { ZentorSchema::DeleteMessagesOfCategory(*ffMsg); };
    ffMsg->BeforePost = ZentorSchema::MessageBeforePost;
    ffMsg->OnNewRecord = [this](TffTable& t) { ZentorSchema::MessageNewRecord(t, Now().date()); };
    ffMainMsg->BeforePost = ZentorSchema::MessageBeforePost;
    return ok;
}

void TdmData::RequireFields(const TffTable& handle, QStringList names)
{
    // A table made with other columns opens, but the program reads its fields by name: one
    // missing would fail every use of the handle.
    if (names.isEmpty()) {
        // With no names given, the wanted fields come from the schema check whose table name
        // matches, ignoring case; a table with no matching check requires nothing.
        for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks()) {
            if (check.Table.compare(handle.TableName, Qt::CaseInsensitive) == 0) {
                for (const TffFieldDescriptor& f : check.Wanted.Fields)
                    names.append(f.Name);
            }
        }
    }
    for (const QString& name : names) {
        // The first missing name throws, naming the table and the field, e.g. "The table MUSIC has
        // no field Misc.".
        if (handle.Dictionary().FieldIndex(name) < 0)
            throw TffError(QStringLiteral("Open table %1").arg(handle.TableName),
                           QStringLiteral("The table %1 has no field %2.").arg(handle.TableName, name));
    }
}

void TdmData::CloseTables()
{
    // Details before their masters.
    ffMainMsg.reset();
    ffMsg.reset();
    ffMainCat.reset();
    ffCartCat.reset();
    ffMusic.reset();
    ffEditMusic.reset();
    ffMusicSearch.reset();
    ffSysData.reset();
}

void TdmData::fGetFieldList(const TffTable& dataSet, QStringList& list)
{
    // The list is cleared first and then holds the field names in dictionary order.
    list.clear();
    for (const TffFieldDescriptor& f : dataSet.Dictionary().Fields)
        list.append(f.Name);
}

bool TdmData::fPackMusicTable()
{
    if (ProgressWindow) {
        ProgressWindow->Open(QStringLiteral("Music database pack progress"));
        ProgressWindow->SetBar(true, 0);
    }
    bool ok = false;
    // The three music handles are closed before the pack, so none of them holds the table while it
    // runs; null handles are skipped.
    for (auto* h : {ffMusic.get(), ffEditMusic.get(), ffMusicSearch.get()}) {
        if (h)
            h->Close();
    }
    try {
        const std::shared_ptr<TffTask> task = ffDb1.PackTable(ZentorSchema::MusicTable());
        TffTaskStatus status;
        // The pack runs as a task polled every 50 ms. The bar follows its percentage, and messages
        // keep running so the window can repaint.
        while (!(status = task->Status()).Finished) {
            if (ProgressWindow)
                ProgressWindow->SetBar(true, status.PercentDone);
            LetMessagesRun();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A task that ends with an error text is handled like a thrown error: it is logged and the
        // result stays false.
        if (!status.Error.isEmpty())
            throw TffError(QStringLiteral("Pack music table"), status.Error);
        ffDb1.NoteChange();
        if (ProgressWindow)
            ProgressWindow->SetBar(true, 100);
        pLogEvent(QStringLiteral("Music table packed. [fPackMusicTable]"));
        ok = true;
    } catch (const std::exception& e) {
        pLogEvent(QStringLiteral("fPackMusicTable: ") + QString::fromLocal8Bit(e.what()));
    }
    // The window closes before the handles reopen, whatever the outcome of the pack.
    if (ProgressWindow)
        ProgressWindow->Close();
    // Reopening is attempted even after a failed pack. A handle that fails to reopen makes the
    // result false even when the pack itself succeeded.
    for (auto* h : {ffMusic.get(), ffMusicSearch.get(), ffEditMusic.get()}) {
        try {
            if (h)
                h->Open();
        } catch (const std::exception& e) {
            pLogEvent(QStringLiteral("fPackMusicTable: ") + QString::fromLocal8Bit(e.what()));
            ok = false;
        }
    }
    return ok;
}

std::unique_ptr<TffTable> TdmData::OpenSysData()
{
    auto sys = std::make_unique<TffTable>(ffDb1, ZentorSchema::SysDataTable(), QStringLiteral("ItemIdx"));
    // Every post through this handle stamps the edit date and the user, plus the create date when
    // the row is being inserted.
    sys->BeforePost = [this](TffTable& t) {
        ZentorSchema::StampSysData(t, t.State() == TDataSetState::dsInsert, Now(), nv::UserName());
    };
    sys->Open();
    return sys;
}

void TdmData::fGetCurrentTablesVersion(QString* version)
{
    *version = QStringLiteral("0");
    try {
        if (!ffDb1.Connected())
            ffDb1.Open();
    } catch (const std::exception&) {
        pLogEvent(QStringLiteral("Not connected to database. [fGetCurrentTablesVersion]"));
        return;
    }
    try {
        auto sys = OpenSysData();
        if (sys->FindKey({ZentorSchema::VersionItem()})) {
            *version = QString::number(sys->FieldByName(QStringLiteral("ItemNum")).AsInteger());
        } else {
            // A missing version row is created with number 0, so the reported version stays "0"
            // and the next check still finds an update needed.
            sys->Insert();
            sys->FieldByName(QStringLiteral("Item")).SetAsString(ZentorSchema::VersionItem());
            sys->FieldByName(QStringLiteral("ItemNum")).SetAsInteger(0);
            sys->FieldByName(QStringLiteral("Item Note")).SetAsString(ZentorSchema::VersionNote());
            sys->Post();
        }
    } catch (const std::exception&) {
        pLogEvent(QStringLiteral("Table version retrieval failed ( ") + *version + QStringLiteral(" ). [fGetCurrentTablesVersion]"));
        return;
    }
    pLogEvent(QStringLiteral("Table version retrieved ( ") + *version + QStringLiteral(" ). [fGetCurrentTablesVersion]"));
}

bool TdmData::fChkIfTableUpdateNeeded()
{
    if (!ffDb1.Connected()) {
        pLogEvent(QStringLiteral("Unable to get table versions - DB not connected. [fChkIfTableUpdateNeeded]"));
        return false;
    }
    QString version;
    fGetCurrentTablesVersion(&version);
    // The version stamp alone is not enough: a table made again with other columns, or lost,
    // under a current stamp would pass and then fail every lookup on it.
    const QStringList differing = TablesNotAsWanted();
    for (const QString& table : differing)
        pLogEvent(QStringLiteral("Table ") + table +
                  QStringLiteral(" differs from its wanted structure. [fChkIfTableUpdateNeeded]"));
    // Example: a stamp of "2" with MUSIC listed as differing still returns true, and so does a
    // stamp of "1" with every table matching.
    if (version != QString::number(ZentorSchema::kTablesVersion) || !differing.isEmpty()) {
        pLogEvent(QStringLiteral("Table update needed. [fChkIfTableUpdateNeeded]"));
        return true;
    }
    pLogEvent(QStringLiteral("Tables are up-to-date. [fChkIfTableUpdateNeeded]"));
    return false;
}

QStringList TdmData::TablesNotAsWanted()
{
    QStringList differing;
    for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks()) {
        try {
            // The same test the table check makes before it leaves a table alone.
            if (ffDb1.TableExists(check.Table) &&
                ffDb1.GetDictionary(check.Table).Serialize() == check.Wanted.Serialize())
                continue;
        } catch (const std::exception& e) {
            // A table whose dictionary cannot be read is logged and counted as differing, like a
            // missing or changed one.
            pLogEvent(QStringLiteral("Table ") + check.Table + QStringLiteral(": ") +
                      QString::fromLocal8Bit(e.what()));
        }
        differing.append(check.Table);
    }
    return differing;
}

bool TdmData::fUpdateDbVersionNumber(const QString& version)
{
    try {
        if (!ffDb1.Connected())
            ffDb1.Open();
    } catch (const std::exception&) {
        pLogEvent(QStringLiteral("Unable to connect to database. [fUpdateDbVersionNumber]"));
        return false;
    }
    try {
        auto sys = OpenSysData();
        if (sys->FindKey({ZentorSchema::VersionItem()})) {
            sys->Edit();
            // QString::toInt gives 0 for text that is not a number, so such a version is stored as
            // 0.
            sys->FieldByName(QStringLiteral("ItemNum")).SetAsInteger(version.toInt());
            sys->Post();
            pLogEvent(QStringLiteral("Tables version number updated [fUpdateDbVersionNumber]"));
        } else {
            sys->Insert();
            sys->FieldByName(QStringLiteral("Item")).SetAsString(ZentorSchema::VersionItem());
            sys->FieldByName(QStringLiteral("ItemNum")).SetAsInteger(version.toInt());
            sys->FieldByName(QStringLiteral("Item Note")).SetAsString(ZentorSchema::VersionNote());
            sys->Post();
            pLogEvent(QStringLiteral("Tables version number record created [fUpdateDbVersionNumber]"));
        }
        return true;
    } catch (const std::exception& e) {
        pLogEvent(QStringLiteral("fUpdateDbVersionNumber(") + version + QStringLiteral("): ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TdmData::ReportLine(QStringList& report, const QString& text) const
{
    // Each report line starts with the time from Now() in year-month-day hour:minute:second form,
    // then a blank.
    report.append(Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + text);
}

bool TdmData::fChkTableUpdates(QStringList& report)
{
    // Messages run during the check, so the menu command can ask for a second one while the
    // first has the tables closed and a transaction open.
    if (Busy()) {
        report.clear();
        ReportLine(report, QStringLiteral("The database is busy with a table check or a music import."));
        pLogEvent(QStringLiteral("Database busy, table update check not started. [fChkTableUpdates]"));
        return false;
    }
    m_updating = true;
    // The scope guard clears the flag on every exit path, including the early returns below.
    const auto done = qScopeGuard([this] { m_updating = false; });
    QElapsedTimer elapsed;
    elapsed.start();
    bool result = true;
    report.clear();
    ReportLine(report, QStringLiteral("Starting table update check. [") + ZentorSchema::TableSetText() + u']');
    report.append(QString());
    // Whether the database was connected decides at the end whether the handles are reopened; a
    // check run before activation leaves them closed.
    const bool wasOpen = ffDb1.Connected();
    try {
        // Every handle and the database itself are closed, so no open handle holds a table that
        // may be rebuilt; then the database is opened again.
        CloseTables();
        ffDb1.Close();
        LetMessagesRun();
        ffDb1.Open();
    } catch (const std::exception& e) {
        pLogEvent(QStringLiteral("fChkTableUpdates: ") + QString::fromLocal8Bit(e.what()));
        ReportLine(report, QStringLiteral("Unable to start database!"));
        return false;
    }
    if (ProgressWindow) {
        ProgressWindow->Open(QStringLiteral("Checking CARTCAT table"));
        ProgressWindow->SetTexts(QStringLiteral("Checking CARTCAT table"), QStringLiteral("Task: Check"), QString());
        ProgressWindow->SetBar(false, 0);
    }
    // m_windowOpen tells the progress callback that a window exists; it is cleared at the end.
    m_windowOpen = ProgressWindow != nullptr;
    // names runs parallel to TableChecks() and gives each check its report label by index, so both
    // lists must keep the same four entries in the same order.
    const QStringList names = {QStringLiteral("CARTCAT"), QStringLiteral("MESSAGES"), QStringLiteral("MUSIC"),
                               QStringLiteral("SYSDATA")};
    const std::vector<ZentorSchema::TTableCheck> checks = ZentorSchema::TableChecks();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (ProgressWindow && i > 0) {
            const QString caption = QStringLiteral("Checking %1 table").arg(names[static_cast<qsizetype>(i)]);
            ProgressWindow->SetTexts(caption, QStringLiteral("Task: Check"), QString());
            ProgressWindow->SetBar(false, 0);
        }
        // A new manager is made for each table and shares this object's clock, so its
        // documentation times agree with the report.
        TffTableCheck check(checks[i]);
        check.Now = Now;
        QString status;
        // A failing table does not stop the loop; the remaining tables are still checked and only
        // the overall result turns false.
        if (!fDoTblCheck(check, report, names[static_cast<qsizetype>(i)], &status))
            result = false;
        report.append(QString());
    }
    if (result) {
        pLogEvent(QStringLiteral("fChkTableUpdates successful."));
        // The version stamp is written only when every table check succeeded, so a partial upgrade
        // keeps the old stamp and the next check asks again.
        if (!fUpdateDbVersionNumber(QString::number(ZentorSchema::kTablesVersion)))
            m_operator.Warning(QStringLiteral("Unable to update the database revision number!"));
    }
    report.append(QString());
    // Example: 90061 seconds gives 1 day and a remainder of 3661, shown as "1 days 01:01:01".
    const qint64 secs = elapsed.elapsed() / 1000;
    const qint64 days = secs / 86400;
    ReportLine(report, QStringLiteral("Elapsed time: ") + (days > 0 ? QString::number(days) + QStringLiteral(" days ") : QString())
                           + QTime(0, 0).addSecs(static_cast<int>(secs % 86400)).toString(QStringLiteral("HH:mm:ss")));
    // The seed categories are ensured whether or not the check succeeded.
    pCheckForUnknownCartCat();
    if (wasOpen) {
        QString location;
        if (!fActivateTables(&location))
            m_operator.Warning(QStringLiteral("Error re-opening tables. [fChkTblUpdates]\r\n") + location);
    }
    if (ProgressWindow)
        ProgressWindow->Close();
    m_windowOpen = false;
    return result;
}

bool TdmData::fDoTblCheck(TAsgFFTableManager& check, QStringList& report, const QString& tableName, QString* status)
{
    // These callbacks drive the shared progress window; m_unit and m_lastShown carry state from
    // one callback to the next within a task.
    check.OnPause = LetMessagesRun;
    check.OnInitProgressDisplay = [this](const QString& caption, const QString& header, const QString& unit) {
        if (ProgressWindow)
            ProgressWindow->SetTexts(caption, QStringLiteral("Task: ") + header, QString());
        LetMessagesRun();
        m_unit = unit;
        m_lastShown = 0;
    };
    check.OnStartProgressDisplay = [this] {
        if (ProgressWindow)
            ProgressWindow->SetBar(true, 0);
        LetMessagesRun();
    };
    check.OnUpdateProgressDisplay = [this](qint64 used, qint64 max) {
        // An update is shown only while the window is open, when used has moved past the last
        // value shown and when max is positive, which also keeps the division below from dividing
        // by zero.
        if (!m_windowOpen || used <= m_lastShown || max <= 0)
            return;
        // Example: used 250 of max 1000 sets the bar to 25 percent.
        ProgressWindow->SetBar(true, static_cast<int>(used * 100 / max));
        ProgressWindow->SetTexts(QString(), QString(), QStringLiteral("%1 of %2 %3 processed ...").arg(used).arg(max).arg(m_unit));
        m_lastShown = used;
        LetMessagesRun();
    };
    ReportLine(report, tableName + QStringLiteral(" Table"));
    const int code = check.UpdateTable(&ffDb1);
    report.append(check.UpdateDocumentation());
    // The texts follow the TResult codes 0 to 5; clamp maps a larger code to the last text, e.g. 7
    // reads "Exceptions during operation".
    static const char* const texts[] = {"Table update completed successfully.", "Invalid parameters.", "Table does not exist",
                                        "Table needs to be updated", "Table could not be updated", "Exceptions during operation"};
    *status = QString::fromLatin1(texts[std::clamp(code, 0, 5)]);
    ReportLine(report, *status);
    // Any non-zero code is logged, shown to the operator as a warning, and fails this table.
    if (code != 0) {
        pLogEvent(QStringLiteral("fDoTblCheck: ") + *status);
        m_operator.Warning(*status);
        return false;
    }
    return true;
}

void TdmData::pCheckForUnknownCartCat()
{
    try {
        // After a check that started with the database closed, no handles exist, so a CartCat
        // handle is made here for the seeding.
        if (!ffMainCat) {
            ffMainCat = std::make_unique<TffTable>(ffDb1, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
        }
        if (!ffMainCat->Active())
            ffMainCat->Open();
    } catch (const std::exception&) {
        pLogEvent(QStringLiteral("Unable to open ffMainCat table. [pCheckForUnknownCartCat]"));
        return;
    }
    // Each name that CatIdx does not find is inserted with an empty mask list.
    for (const QString& name : {ZentorSchema::UnknownCategory(), ZentorSchema::MusicCategory()}) {
        try {
            if (ffMainCat->FindKey({name})) {
                pLogEvent(u'"' + name + QStringLiteral("\" category found in CartCat table. [pCheckForUnknownCartCat]"));
                continue;
            }
            ffMainCat->Insert();
            ffMainCat->FieldByName(QStringLiteral("Category")).SetAsString(name);
            ffMainCat->FieldByName(QStringLiteral("Masks")).SetAsString(QString());
            ffMainCat->Post();
            pLogEvent(u'"' + name + QStringLiteral("\" category added to CartCat table. [pCheckForUnknownCartCat]"));
        } catch (const std::exception&) {
            // A failed insert is cancelled, so the handle leaves insert state before the next name
            // is tried.
            ffMainCat->Cancel();
            pLogEvent(QStringLiteral("Record insert failed for \"") + name + QStringLiteral("\" category.  [pCheckForUnknownCartCat]"));
        }
    }
}
