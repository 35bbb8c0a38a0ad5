#pragma once

#include "MusicMaint.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class IOperatorUI;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class TdmData;
class TMusicGridModel;
class TMusicProgressWindow;

// What the main window hands the music maintenance window.
struct TMusicDbContext
{
    TdmData* Data = nullptr;
    IOperatorUI* Operator = nullptr;
    QString IniFile;
    TMusicAutoUpdateHooks Hooks;
    std::function<void(int helpContext)> Help;
};

// "Maintain Music Database": browse, edit, search and locate songs, import, export, empty,
// pack and re-case the music table, and set up the auto-update. Modeless; frees itself when
// closed. While a job runs (it lets messages run) the window keeps itself open and its
// commands off, so nothing it holds goes away under the job.
class TfrmMusicDb final : public QMainWindow, public IMusicMaintView
{
public:
    explicit TfrmMusicDb(TMusicDbContext context, QWidget* parent = nullptr);
    ~TfrmMusicDb() override;

    TMusicGridModel& Model() const { return *m_model; }
    QTableView* Grid() const { return m_grid; }
    QLabel* RecordCountLabel() const { return m_count; }
    TMusicMaint& Maint() { return *m_maint; }
    // A job, or a dialog of the window, is waiting on the stack: the window must stay.
    bool JobRunning() const { return m_jobRunning || m_dialogsOpen > 0; }
    // One of its dialogs, menus or questions is open (and waits inside the window).
    bool DialogOpen() const { return m_dialogsOpen > 0; }
    int CurrentRow() const;
    void GoToRow(int row);

    void ImportData();
    void ExportData();
    void SearchByIndex();
    void LocateValue();
    void ChooseFields();
    void SetupAutoUpdate();
    void SortByColumn(int column);
    void RenameColumn(int column);
    // The window's own dialogs, so tests can answer them (a null answer runs the real dialog).
    std::function<bool(QDialog&)> RunDialog;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ChooseMusicSystem(int preselected, int* type) override;
    bool ChooseImportFile(const QString& filter, const QString& folder, QString* fileName) override;
    void ShowTextFile(const QString& fileName) override;
    void DetachGrid() override;
    void AttachGrid() override;

    void BuildMenus();
    void BuildNavigator(QWidget* parent);
    QWidget* BuildRecordBox(QWidget* parent);
    void RunJob(const std::function<void()>& job);
    void ShowCurrent();
    void UpdateSortMark();
    void UpdateActions();
    void Move(int delta, bool absolute);
    void PostEdits();
    void SetEditing(bool editing, bool inserting);
    bool Exec(QDialog& dialog);
    void LoadLayout();
    void SaveLayout();

    TMusicDbContext m_ctx;
    std::unique_ptr<TMusicGridModel> m_model;
    std::unique_ptr<TMusicProgressWindow> m_progress;
    std::unique_ptr<TMusicMaint> m_maint;
    QTableView* m_grid = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_edits[4] = {};
    QAction* m_actExport = nullptr;
    QAction* m_actEmpty = nullptr;
    QAction* m_actPopupExport = nullptr;
    QAction* m_actPost = nullptr;
    QAction* m_actCancel = nullptr;
    QTimer* m_refresh = nullptr;
    QList<QAction*> m_commands;
    bool m_jobRunning = false;
    int m_dialogsOpen = 0;
    bool m_editing = false;
    bool m_inserting = false;
    QString m_bookmark;
};
