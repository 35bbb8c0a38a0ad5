#pragma once

#include "AsRunFollower.h"
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"
#include "RowFilter.h"
#include "TimeWindow.h"

#include <QWidget>

#include <functional>
#include <memory>

class IOperatorUI;
class QLabel;
class QTreeView;

// What an event view asks of the main window that holds it.
class IRanvueHost
{
public:
    virtual ~IRanvueHost() = default;
    virtual void StartProgress(int maximum) = 0;
    virtual void AdvanceProgress(int value) = 0;
    virtual void EndProgress() = 0;
    virtual void RenameWindowEntry(const QString& oldCaption, const QString& newCaption) = 0;
    virtual void UpdateCommands() = 0;
    virtual void AddToRecentLogs(const QString& fileName) = 0;
    virtual void WriteLastFolder(const QString& folder) = 0;
    virtual QStringList& SearchTexts() = 0;
    virtual void WriteSearchKeys(const TEventSearch& search) = 0;
};

// An event view: one or several as-run logs in a grid, grouped, sorted, searched.
class TfrmRanvue final : public QWidget
{
    Q_OBJECT

public:
    TfrmRanvue(IRanvueHost& host, IOperatorUI& operatorUI, const QString& captionPrefix,
               QWidget* parent = nullptr);
    ~TfrmRanvue() override;

    // Replaces the rows with those of fileNames; with none, asks for files first (nothing
    // changes when that is cancelled).
    void LoadEventLogs(const QStringList& fileNames = {});
    void ReloadCurrentLog();
    bool CanReload() const;
    // Shows today's as-run file of folder and follows it as Zentor appends to it, keeping the
    // selection, the open groups, sorting and grouping; a new day's file takes over at
    // midnight. Loading other logs ends it; StopLiveDay leaves the rows shown.
    void StartLiveDay(const QString& folder, std::shared_ptr<IClock> clock = SystemClock());
    void StopLiveDay();
    bool IsLive() const { return m_follower && m_follower->Following(); }
    TAsRunFollower* Follower() const { return m_follower.get(); }
    // Find (again): the search dialog, or the next hit of the last search.
    void FindInView(bool again);
    // Searches from a record index (the focused one, 0 without one); selects the hit.
    bool FindNext(int position);

    // The export dialog for the format, then the export.
    void ExportView(TExportFormat format, const QString& settingsFile);
    // The grid as shown (shown columns in their order, sorting, grouping, filter) into the
    // file, its extension forced to the format's; all rows or the selected ones, groups
    // expanded or only their rows. False after the error was shown.
    bool ExportTo(TExportFormat format, const QString& fileName, bool allRecords, bool expandGroups);
    void ResetDisplayColumns();
    // The filter builder, then its filter.
    void CustomFilter();
    void SetRowFilter(const TRowFilter& filter);
    const TRowFilter& RowFilter() const { return m_filter; }
    // The date and time window beside the custom filter; a row shows when it meets both.
    void EditTimeWindow();
    void SetTimeWindow(const TTimeWindow& window);
    const TTimeWindow& TimeWindow() const { return m_window; }
    // The rows the view shows, by both filters: what the reports look at. Empty when unfiltered.
    std::function<bool(const TGeneralDataSet&, int)> ShownRecords() const;
    // The column chooser: which columns are shown.
    void CustomizeColumns();
    // The grid layout (column order, widths, visibility, sorting, grouping) in an INI-style
    // file under the view name "AsRunViewSettings"; "RanvueSettings.dat" and ".GSF" files alike.
    bool StoreLayout(const QString& fileName) const;
    void RestoreLayout(const QString& fileName);
    void ExpandAllGroups();
    void CollapseAllGroups();

    TGeneralDataSet& DataSet() { return m_set; }
    TAsRunViewModel& Model() { return *m_model; }
    QTreeView* Grid() const { return m_grid; }
    TEventSearch& Search() { return m_search; }
    QString SourceFiles() const { return m_sourceFiles; }
    bool MultipleFiles() const { return m_multipleFiles; }
    QString CaptionPrefix() const { return m_captionPrefix; }
    void SetLastFolder(const QString& folder) { m_lastFolder = folder; }
    // The record of the focused data row, -1 without one.
    int FocusedRecord() const;
    void SetGroupColumn(int column);

    // Replaces the open dialog (tests); returns the chosen files, none when cancelled.
    std::function<QStringList()> ChooseFiles;
    // Replaces the search dialog (tests): fills the search and returns true for "Search".
    std::function<bool(TEventSearch&)> AskSearch;

signals:
    void CaptionChanged(const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False after a read error was shown.
    bool LoadEventFile(const QString& fileName);
    QStringList DialogFiles();
    bool RunSearchDialog();
    void ShowContextMenu(const QPoint& at);
    // Groups are opened again unless rows were only added to them.
    void UpdateFooter(bool expandGroups = true);
    void LiveRowsAppended();
    void LiveReloaded();
    void PlaceTreeColumn();
    void SetCaption(const QString& caption);

    IRanvueHost& m_host;
    IOperatorUI& m_operator;
    TGeneralDataSet m_set;
    std::unique_ptr<TAsRunViewModel> m_model;
    QTreeView* m_grid;
    QLabel* m_footer;
    QLabel* m_filterBar;
    TRowFilter m_filter;
    TTimeWindow m_window;
    void ApplyFilters();
    TEventSearch m_search;
    QString m_sourceFiles;
    bool m_multipleFiles = false;
    QString m_captionPrefix;
    QString m_lastFolder;
    // Last, so it goes before the set it fills.
    std::unique_ptr<TAsRunFollower> m_follower;
};

// Designed column widths, by column identifier.
int DesignedColumnWidth(int column);
