#pragma once

#include "ffEngine.h"
#include "ffServerEngine.h"
#include "ffTable.h"
#include "nvOperator.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

class TAsgFFTableManager;

// What the database service shows while long work runs: the restructure status window of the
// table check (caption, "Task: " header, unit line, bar) and the progress window of the pack.
// The windows are thin; headless runs have none.
class IDbProgressWindow
{
public:
    virtual ~IDbProgressWindow() = default;
    virtual void Open(const QString& caption) = 0;
    virtual void SetTexts(const QString& caption, const QString& header, const QString& unitLine) = 0;
    virtual void SetBar(bool visible, int percent) = 0;
    virtual void Close() = 0;
};

// The database service of Zentor: the engine and its event log, the database "Master" on the
// alias "Zentor" (the Data folder), the eight table handles, the table update check and the
// pack of the music table. Main thread only.
class TdmData
{
public:
    using TLog = std::function<void(const QString& source, const QString& message)>;

    TdmData(IOperatorUI& operatorUI, TLog appLog);
    ~TdmData();
    TdmData(const TdmData&) = delete;
    TdmData& operator=(const TdmData&) = delete;

    TffEventLog ffEventLogLocal;
    TffServerEngine ffServerEngLocal{&ffEventLogLocal};
    TffDatabase ffDb1{QStringLiteral("Master")};
    std::unique_ptr<TffTable> ffCartCat;
    std::unique_ptr<TffTable> ffMsg;
    std::unique_ptr<TffTable> ffMainCat;
    std::unique_ptr<TffTable> ffMainMsg;
    std::unique_ptr<TffTable> ffMusic;
    std::unique_ptr<TffTable> ffEditMusic;
    std::unique_ptr<TffTable> ffMusicSearch;
    std::unique_ptr<TffTable> ffSysData;

    IDbProgressWindow* ProgressWindow = nullptr;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    int LockWaitMs = 10000;

    bool fActivateDb(bool remote, const QString& serverName, QString* location);
    // Opens the eight handles; a handle whose table is missing or lacks a wanted field stays
    // closed and the others open all the same. False (location: the first failing step) when
    // any stayed closed.
    bool fActivateTables(QString* location);
    void CloseTables();
    bool fPackMusicTable();
    // Each field of the handle, in its order, with its number.
    static void fGetFieldList(const TffTable& dataSet, QStringList& list);
    // The engine manager's commands: 2560 restart, 2561 shut down, 2562 start up, 2563 stop.
    bool EngineCommand(int command);
    // Remote clients connected to the engine; there is no remote transport in this program.
    int RemoteClients() const { return 0; }
    QString RemoteServerName() const { return m_serverName; }
    void pLogEvent(const QString& message);

    void fGetCurrentTablesVersion(QString* version);
    // True when the stored version is not this program's, or when a table is missing or its
    // structure (fields, indexes) is not the wanted one.
    bool fChkIfTableUpdateNeeded();
    // The tables that are missing or not of their wanted structure, in check order.
    QStringList TablesNotAsWanted();
    bool fUpdateDbVersionNumber(const QString& version);
    bool fChkTableUpdates(QStringList& report);
    // A table check or update is running: the tables are closed and messages run meanwhile.
    bool TablesUpdating() const { return m_updating; }
    // A music import works on ffEditMusic and lets messages run meanwhile; the table check
    // (which frees the handles) and a second import wait until it is done.
    bool MusicJobRunning = false;
    bool Busy() const { return m_updating || MusicJobRunning; }
    // Open preferences dialogs. Their category and message grids keep rows by position on
    // the category and message handles, so nothing else moves or changes those handles
    // until they close.
    int CatalogueEditors = 0;
    // What the operator is told when a command finds the database Busy().
    static QString BusyText()
    {
        return QStringLiteral(
            "The database is busy with a table check or a music import. Please try again when it is done.");
    }
    bool fDoTblCheck(TAsgFFTableManager& check, QStringList& report, const QString& tableName, QString* status);
    void pCheckForUnknownCartCat();

private:
    void ReportLine(QStringList& report, const QString& text) const;
    std::unique_ptr<TffTable> OpenSysData();
    // Throws when the handle's table lacks one of the fields (all wanted ones when none given).
    static void RequireFields(const TffTable& handle, QStringList names);

    IOperatorUI& m_operator;
    TLog m_appLog;
    QString m_serverName = QStringLiteral("Norvale");
    QString m_unit;
    qint64 m_lastShown = 0;
    bool m_windowOpen = false;
    bool m_updating = false;
};
