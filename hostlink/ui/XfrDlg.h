#pragma once

#include "XfrDirInfo.h"
#include "nvPlacedWindow.h"

class IOperatorUI;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// The host's downloadable files, from its directory listing. Each request goes to the main
// window as an "F" TWM_SERIALDATAPKT record, which starts the transfer.
class TfrmFileXfr final : public TnvPlacedWindow
{
    Q_OBJECT

public:
    TfrmFileXfr(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent = nullptr);

    // Reads the listing file and shows it; a broken file is refused with a warning and the
    // rows stay as they were.
    bool LoadDirInfo(const QString& path);
    // Shows a listing already read, with the date of its file.
    void ShowListing(const TDirListing& listing, const QDateTime& listDate);
    void SetBusy(bool busy);
    bool Busy() const { return m_busy; }
    void SetView(TDirView view);
    void SetLastFile(const QString& fileName);
    QString BaseDir() const { return m_listing.BaseDir; }

    void RequestSelectedFile();
    void RefreshList();
    void RefreshInventory();

    QTreeWidget* List() const { return m_list; }
    QComboBox* Views() const { return m_views; }
    QLabel* StatusLine() const { return m_status; }
    QLabel* Totals() const { return m_totals; }
    QPushButton* DownloadButton() const { return m_download; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void UpdateCommands();
    void PostRequest(int code, const QString& request);

    QObject* m_mainWnd;
    IOperatorUI& m_operator;
    TDirListing m_listing;
    TDirView m_view = TDirView::AllFiles;
    QList<TDirInfoRecord> m_rows;
    bool m_busy = false;
    QComboBox* m_views;
    QTreeWidget* m_list;
    QLabel* m_totals;
    QLabel* m_status;
    QLabel* m_lastFile;
    QPushButton* m_download;
    QPushButton* m_refreshList;
    QPushButton* m_refreshInv;
    QAction* m_actRequest;
    QAction* m_actLog;
    QAction* m_actInv;
    QAction* m_actList;
};
