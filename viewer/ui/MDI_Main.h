#pragma once

#include "Ranvue.h"
#include "RanvueState.h"
#include "nvIniFiles.h"

#include <QMainWindow>

#include <memory>

class IOperatorUI;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;

// Ranvue's main window: the event views, menus, recent lists, "Ranvue.ini", placement and the
// progress of a load.
class TfrmMDI_Main final : public QMainWindow, public IRanvueHost
{
    Q_OBJECT

public:
    TfrmMDI_Main(IOperatorUI& operatorUI, QWidget* parent = nullptr);
    ~TfrmMDI_Main() override;

    // A new event view numbered by the window counter; loads fileName, or asks for files.
    TfrmRanvue* NewEventView(const QString& fileName = {});
    // A new event view following today's as-run file of folder (empty: LiveFolder()).
    TfrmRanvue* NewLiveView(const QString& folder = {});
    // "Live Day": the active view follows today's file, or stops following; a new view when
    // none is open.
    void ToggleLiveDay(bool on);
    // Where today's as-run file is looked for: the folder of the active view's single file,
    // else the folder last chosen in the open dialog, else the home folder.
    QString LiveFolder() const;
    QAction* LiveDayAction() const { return m_liveDay; }
    TfrmRanvue* ActiveEventView() const;
    QList<TfrmRanvue*> EventViews() const;
    void OpenRecentLog(const QString& fileName);
    void ClearRecentLogs();

    const QStringList& RecentLogs() const { return m_recentLogs; }
    const QStringList& RecentSettings() const { return m_recentSettings; }

    // Column settings of the active view: a ".GSF" file written or read; a missing file is
    // reported. Both add the file to the recent display settings.
    bool SaveColumnSettings(const QString& fileName);
    bool LoadColumnSettings(const QString& fileName);
    // Search items: one text per line. False after the warning was shown.
    bool SaveSearchItems(const QString& fileName);
    bool LoadSearchItems(const QString& fileName);
    QString SettingsFile() const { return m_ini.FileName(); }
    QMdiArea* MdiArea() const { return m_area; }
    QAction* OpenAction() const { return m_open; }
    QAction* CloseWindowAction() const { return m_closeWindow; }
    QAction* SearchAction() const { return m_find; }
    // 0 Standard, 1 Flat, 2 UltraFlat, 3 Native, 4 Office 11.
    void SetAppStyle(int style);
    int AppStyle() const { return m_appStyle; }

    // IRanvueHost
    void StartProgress(int maximum) override;
    void AdvanceProgress(int value) override;
    void EndProgress() override;
    void RenameWindowEntry(const QString& oldCaption, const QString& newCaption) override;
    void UpdateCommands() override;
    void AddToRecentLogs(const QString& fileName) override;
    void WriteLastFolder(const QString& folder) override;
    QStringList& SearchTexts() override { return m_searchTexts; }
    void WriteSearchKeys(const TEventSearch& search) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void RebuildRecentMenu();
    void RestoreWindowPlacement();
    void SaveWindowPlacement();
    void ShowAbout();

    IOperatorUI& m_operator;
    TIniEditor m_ini;
    QMdiArea* m_area;
    TWindowCounter m_counter;
    QStringList m_recentLogs;
    QStringList m_searchTexts;
    QStringList m_recentSettings;
    QMenu* m_recentSettingsMenu = nullptr;
    void RebuildRecentSettingsMenu();
    QString AskFile(bool save, const QString& title, const QString& filter, const QString& suffix,
                    const QString& folder);
    QMenu* m_recentMenu = nullptr;
    QAction* m_open = nullptr;
    QAction* m_closeWindow = nullptr;
    QAction* m_liveDay = nullptr;
    TfrmRanvue* CreateEventView();
    QAction* m_find = nullptr;
    QAction* m_findAgain = nullptr;
    QMenu* m_groupMenu = nullptr;
    QProgressBar* m_progress = nullptr;
    int m_appStyle = 3;
    QList<QAction*> m_styleActions;
    QMenu* m_windowsMenu = nullptr;
    bool m_tileVertical = true;
    void UpdateWindowsMenu();
};
