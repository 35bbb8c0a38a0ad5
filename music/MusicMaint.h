#pragma once

#include <QString>

#include <functional>

class IMusicProgress;
class IOperatorUI;
class TdmData;

// The settings of the unattended re-import, kept in section MusicData.
struct TAutoUpdateSetup
{
    bool Enabled = false;
    int ImportType = -1; // -1: no music system chosen
    QString FileName;
    bool Append = false;
    bool ProperCase = false;

    void Load(const QString& iniFile);
    void Save(const QString& iniFile) const;
    // OK of the set-up dialog: the checks and questions that decide whether it may close.
    bool Accept(IOperatorUI& operatorUI) const;
    // Where the file button's dialog starts, and the name it preselects (only a file of the
    // system's own extension).
    QString BrowseFolder() const;
    QString BrowseSelection() const;
};

// What the maintenance commands ask of the window: the music system and file choices, the log
// viewer, and letting go of the grid while the table's rows are replaced.
class IMusicMaintView
{
public:
    virtual ~IMusicMaintView() = default;
    virtual bool ChooseMusicSystem(int preselected, int* type) = 0;
    virtual bool ChooseImportFile(const QString& filter, const QString& folder, QString* fileName) = 0;
    virtual void ShowTextFile(const QString& fileName) = 0;
    virtual void DetachGrid() = 0;
    virtual void AttachGrid() = 0;
};

// The controller's side of the auto-update: the in-memory flag and last source date.
struct TMusicAutoUpdateHooks
{
    std::function<void(double days)> SourceImported;
    std::function<void()> Enable;
};

// The maintenance window's commands on the music table, without any window. Every job marks
// the database busy while it runs, so a heartbeat due meanwhile is skipped rather than nested,
// and a job is refused while another (or a table check) runs.
class TMusicMaint
{
public:
    TMusicMaint(TdmData& data, IOperatorUI& operatorUI, IMusicMaintView& view, QString iniFile,
                TMusicAutoUpdateHooks hooks = {}, IMusicProgress* progress = nullptr);

    // "&Import Data": true when the file was imported.
    bool ImportData();
    // mode 0 proper case, 1 upper case.
    void CaseMusic(int mode);
    bool EmptyMusic();
    bool PackMusic();
    void ViewTextFile(const QString& fileName);
    QString EventLogFile() const;

private:
    bool Refused();
    // Runs a job on the music table with the grid detached and the database marked busy.
    bool RunJob(const std::function<bool()>& job);
    void SaveMessages(const QStringList& messages);
    // Saves the job's messages to the event log and, after errors, offers to show it.
    void ReportErrors(const QStringList& messages, int errorCount, const QString& question);

    TdmData& m_data;
    IOperatorUI& m_operator;
    IMusicMaintView& m_view;
    QString m_iniFile;
    TMusicAutoUpdateHooks m_hooks;
    IMusicProgress* m_progress;
};
