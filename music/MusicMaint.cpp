/*
 * Keeps the auto-update import settings in section MusicData and runs the music table's
 * maintenance jobs: import, case change, emptying and pack. Each job first asks the operator where
 * needed and checks Refused. It then detaches the grid and sets MusicJobRunning while the job
 * runs; a scope guard clears the flag even if the job throws, and the grid is attached again
 * afterwards. Messages from the import engine are written to an event log, and the operator can
 * choose to view it when errors occurred.
 */
#include "MusicMaint.h"

#include "dmDB.h"
#include "ffMusicUtil.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace {
const QString kSection = QStringLiteral("MusicData");

// Resolves a relative name against the program folder and leaves an absolute path as it is. An
// empty name stays empty.
QString HomeFile(const QString& name)
{
    return name.isEmpty() ? name : QDir(nv::ProgramFolder()).absoluteFilePath(name);
}
} // namespace

void TAutoUpdateSetup::Load(const QString& iniFile)
{
    const TnvIniFile ini(iniFile);
    Enabled = ini.ReadBool(kSection, QStringLiteral("AutoUpdateEnabled"), false);
    ImportType = ini.ReadInteger(kSection, QStringLiteral("AutoUpdateImportType"), -1);
    // A type at or above the number of systems becomes -1, meaning no system.
    if (ImportType >= MusicSystems::kCount)
        ImportType = -1;
    FileName = ini.ReadString(kSection, QStringLiteral("AutoUpdateFileName"), {});
    // The append key is written with this same spelling by Save and ImportData, and all three must
    // match for the setting to be read back.
    Append = ini.ReadBool(kSection, QStringLiteral("AutoUpateAppendRecords"), false);
    ProperCase = ini.ReadBool(kSection, QStringLiteral("AutoUpdateProperCaseMusic"), false);
}

void TAutoUpdateSetup::Save(const QString& iniFile) const
{
    const TnvIniFile ini(iniFile);
    ini.WriteBool(kSection, QStringLiteral("AutoUpdateEnabled"), Enabled);
    // Without a system the heartbeat must find a type below 0 and import nothing.
    ini.WriteInteger(kSection, QStringLiteral("AutoUpdateImportType"), ImportType >= 0 ? ImportType : -1);
    ini.WriteString(kSection, QStringLiteral("AutoUpdateFileName"), FileName);
    ini.WriteBool(kSection, QStringLiteral("AutoUpateAppendRecords"), Append);
    ini.WriteBool(kSection, QStringLiteral("AutoUpdateProperCaseMusic"), ProperCase);
}

// A disabled setup is accepted without any check. A missing source file does not block saving by
// itself: the operator's Yes accepts it.
bool TAutoUpdateSetup::Accept(IOperatorUI& operatorUI) const
{
    if (!Enabled)
        return true;
    if (ImportType < 0 || ImportType >= MusicSystems::kCount) {
        operatorUI.Warning(QStringLiteral("Select a Music Scheduling System."));
        return false;
    }
    if (FileName.trimmed().isEmpty()) {
        operatorUI.Warning(QStringLiteral("Select a source music file."));
        return false;
    }
    if (!QFileInfo(HomeFile(FileName)).isFile()) {
        return operatorUI.MessageDlg(
                   QStringLiteral("The source music file does not exist.\r\nSave settings anyway?"),
                   TMsgDlgType::mtWarning, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes;
    }
    return true;
}

// Starts browsing in the chosen file's folder, or in the program folder when no file is chosen.
QString TAutoUpdateSetup::BrowseFolder() const
{
    return FileName.isEmpty() ? nv::ProgramFolder() : QFileInfo(HomeFile(FileName)).absolutePath();
}

// Preselects the file only when its suffix matches the chosen system's extension, without regard
// to case, so a file of another type is not offered.
QString TAutoUpdateSetup::BrowseSelection() const
{
    if (ImportType < 0 || FileName.isEmpty())
        return {};
    return QFileInfo(FileName).suffix().compare(MusicSystems::Extension(ImportType), Qt::CaseInsensitive) == 0
               ? HomeFile(FileName)
               : QString();
}

TMusicMaint::TMusicMaint(TdmData& data, IOperatorUI& operatorUI, IMusicMaintView& view, QString iniFile,
                         TMusicAutoUpdateHooks hooks, IMusicProgress* progress)
    : m_data(data)
    , m_operator(operatorUI)
    , m_view(view)
    , m_iniFile(std::move(iniFile))
    , m_hooks(std::move(hooks))
    , m_progress(progress)
{}

QString TMusicMaint::EventLogFile() const
{
    return nv::JoinPath(nv::ProgramFolder(), QStringLiteral("MusicImport_EventLog.Txt"));
}

// Returns false only when no job holds the data and the edit handle is open. Otherwise it warns
// with the busy text or the closed-table text.
bool TMusicMaint::Refused()
{
    if (!m_data.Busy() && m_data.ffEditMusic && m_data.ffEditMusic->Active())
        return false;
    m_operator.Warning(m_data.Busy()
                           ? TdmData::BusyText()
                           : QStringLiteral("The music table is not open."));
    return true;
}

// The grid is detached before the flag is set, so its page reads do not run against a table the
// job is rewriting. It is attached only after the guard has cleared the flag.
bool TMusicMaint::RunJob(const std::function<bool()>& job)
{
    m_view.DetachGrid();
    bool ok = false;
    {
        m_data.MusicJobRunning = true;
        const auto done = qScopeGuard([this] { m_data.MusicJobRunning = false; });
        ok = job();
    }
    m_view.AttachGrid();
    return ok;
}

// QSaveFile replaces the log only on commit. If the file cannot be opened, nothing is written and
// no message is shown. The previous log is replaced even when the list is empty.
void TMusicMaint::SaveMessages(const QStringList& messages)
{
    QSaveFile f(EventLogFile());
    if (!f.open(QIODevice::WriteOnly))
        return;
    for (const QString& line : messages)
        f.write(nv::ToWin1252(line + QStringLiteral("\r\n")));
    f.commit();
}

// The log is always written, but the question is asked only when there were errors.
void TMusicMaint::ReportErrors(const QStringList& messages, int errorCount, const QString& question)
{
    SaveMessages(messages);
    if (errorCount > 0 && m_operator.MessageDlg(question, TMsgDlgType::mtConfirmation,
                                                TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes)
        ViewTextFile(EventLogFile());
}

void TMusicMaint::ViewTextFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName)) {
        m_operator.Warning(QStringLiteral("The file ") + fileName + QStringLiteral(" does not exist."));
        return;
    }
    m_view.ShowTextFile(fileName);
}

bool TMusicMaint::ImportData()
{
    const TnvIniFile ini(m_iniFile);
    int type = ini.ReadInteger(kSection, QStringLiteral("LastImpType"), -1);
    if (!m_view.ChooseMusicSystem(type >= 0 && type < MusicSystems::kCount ? type : -1, &type))
        return false;
    QString folder = ini.ReadString(kSection, QStringLiteral("LastImpFolder"), nv::ProgramFolder());
    QString fileName;
    if (!m_view.ChooseImportFile(MusicSystems::Filter(type), folder, &fileName))
        return false;
    // The chosen type and folder are saved before the busy check, so they are kept even when the
    // import is refused.
    ini.WriteInteger(kSection, QStringLiteral("LastImpType"), type);
    ini.WriteString(kSection, QStringLiteral("LastImpFolder"), QFileInfo(fileName).absolutePath());
    if (Refused())
        return false;

    // The grid stays detached until the auto-update question is answered.
    m_data.MusicJobRunning = true;
    m_view.DetachGrid();
    TffMusicImportClass engine(&m_operator, m_progress);
    bool ok = false;
    {
        const auto done = qScopeGuard([this] { m_data.MusicJobRunning = false; });
        ok = engine.fImportMusicAsk(fileName, type, m_data.ffEditMusic.get());
    }
    if (ok) {
        QDateTime written;
        // The source file's write time is stored only when it can be read.
        if (nv::FileWriteTime(fileName, &written)) {
            const double days = nv::DateTimeToDays(written);
            ini.WriteFloat(kSection, QStringLiteral("LastMusicSourceFileDate"), days);
            if (m_hooks.SourceImported)
                m_hooks.SourceImported(days);
        }
        if (m_operator.MessageDlg(
                QStringLiteral(
                    "Do you want to enable Auto-Update of\r\nmusic data using the current settings?"),
                TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes) {
            // Yes turns on auto-update with the type, file and append choice of this import.
            ini.WriteBool(kSection, QStringLiteral("AutoUpdateEnabled"), true);
            ini.WriteInteger(kSection, QStringLiteral("AutoUpdateImportType"), type);
            ini.WriteString(kSection, QStringLiteral("AutoUpdateFileName"), fileName);
            ini.WriteBool(kSection, QStringLiteral("AutoUpateAppendRecords"), engine.Append);
            if (m_hooks.Enable)
                m_hooks.Enable();
        }
    }
    m_view.AttachGrid();
    ReportErrors(engine.Messages, engine.ErrorCount,
                 QStringLiteral("Errors occurred during import.\r\nView details?"));
    return ok;
}

// Mode 0 proper-cases the data; any other mode upper-cases it. The question is asked before the
// busy check.
void TMusicMaint::CaseMusic(int mode)
{
    const QString question = mode == 0 ? QStringLiteral("Proper-case all song title and artist information?")
                                       : QStringLiteral("UPPERCASE all song title and artist information?");
    if (m_operator.MessageDlg(question, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) !=
        TModalResult::mrYes)
        return;
    if (Refused())
        return;
    TffMusicImportClass engine(&m_operator, m_progress);
    RunJob([&] {
        engine.pCapitalizeMusic(mode, m_data.ffEditMusic.get(), true);
        return true;
    });
    ReportErrors(engine.Messages, engine.ErrorCount, QStringLiteral("Errors occurred.\r\nView details?"));
}

// Both No and Cancel return false without a message.
bool TMusicMaint::EmptyMusic()
{
    if (m_operator.MessageDlg(
            QStringLiteral("Are you sure you want to delete all music records?"), TMsgDlgType::mtConfirmation,
            TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel) != TModalResult::mrYes)
        return false;
    if (Refused())
        return false;
    TffMusicImportClass engine(&m_operator, m_progress);
    const bool ok = RunJob([&] { return engine.fEmptyMusicTable(m_data.ffEditMusic.get(), true, true); });
    if (!ok)
        m_operator.Warning(QStringLiteral("Unable to empty the database."));
    return ok;
}

// Only a busy state blocks the pack. Unlike the other jobs, a closed edit handle does not stop it,
// and Refused is called only to show the busy warning.
bool TMusicMaint::PackMusic()
{
    if (m_data.Busy()) {
        Refused();
        return false;
    }
    // The pack closes the music handles and lets messages run while it polls: a heartbeat or a
    // table check due meanwhile must find the database busy.
    const bool ok = RunJob([this] { return m_data.fPackMusicTable(); });
    if (!ok)
        m_operator.Warning(QStringLiteral("Pack of music database failed!"));
    return ok;
}
