/*
 * Builds the window that lists the host's downloadable files and turns the operator's choices into
 * requests to the main window. A listing, read from a file by LoadDirInfo or handed in by
 * ShowListing, is kept in m_listing; Fill asks DirViewRows for the rows of the current view, shows
 * them and totals their sizes. Requests for the selected file, the file list and the inventory all
 * go through PostRequest as "F" TWM_SERIALDATAPKT records. SetBusy and UpdateCommands keep the
 * buttons and menu actions disabled while a transfer is running, and the Download button is
 * enabled only with a selected row.
 */
#include "XfrDlg.h"

#include "nvOperator.h"
#include "nvWinMessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

TfrmFileXfr::TfrmFileXfr(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent)
    : TnvPlacedWindow(parent)
    , m_mainWnd(mainWnd)
    , m_operator(operatorUI)
{
    setObjectName(QStringLiteral("frmFileXfr"));
    setWindowTitle(QStringLiteral("File Transfer from Host"));
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("&Request"));
    m_actRequest =
        menu->addAction(QStringLiteral("Request Selected File"), this, &TfrmFileXfr::RequestSelectedFile);
    m_actLog = menu->addAction(QStringLiteral("Request a Log"), this,
                               [this] { m_operator.Information(QStringLiteral("Not implemented.")); });
    menu->addSeparator();
    m_actInv = menu->addAction(QStringLiteral("Refresh Inventory"), this, &TfrmFileXfr::RefreshInventory);
    m_actList = menu->addAction(QStringLiteral("Refresh Host File List"), this, &TfrmFileXfr::RefreshList);
    // Menu actions are re-enabled from the current state each time the menu opens, since nothing
    // else updates them on a selection change.
    connect(menu, &QMenu::aboutToShow, this, &TfrmFileXfr::UpdateCommands);
    layout->setMenuBar(menuBar);

    auto* top = new QHBoxLayout;
    m_views = new QComboBox(this);
    m_views->setObjectName(QStringLiteral("cbxView"));
    // The combo box index equals the TDirView value, which SetView and the index-changed handler
    // rely on.
    for (int i = 0; i < kDirViewCount; ++i)
        m_views->addItem(DirViewInfo(static_cast<TDirView>(i)).Caption);
    top->addWidget(new QLabel(QStringLiteral("View:"), this));
    top->addWidget(m_views);
    top->addStretch(1);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("lblTotals"));
    top->addWidget(m_totals);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAlternatingRowColors(true);
    layout->addWidget(m_list, 1);

    m_lastFile = new QLabel(this);
    m_lastFile->setObjectName(QStringLiteral("lblLastFile"));
    layout->addWidget(m_lastFile);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, this);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_download = button(QStringLiteral("&Download"), QStringLiteral("Request selected file"));
    m_refreshList =
        button(QStringLiteral("Refresh &List"), QStringLiteral("Refresh the file list from server"));
    m_refreshInv =
        button(QStringLiteral("Refresh &Inv"), QStringLiteral("Refresh the cart inventory from server"));
    buttons->addStretch(1);
    QPushButton* help = button(QStringLiteral("&Help"), QStringLiteral("Help for this dialog"));
    QPushButton* close = button(QStringLiteral("&Close"), QStringLiteral("Close this dialog"));
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);

    connect(m_views, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetView(static_cast<TDirView>(i)); });
    connect(m_download, &QPushButton::clicked, this, [this] {
        // A current item that is not selected does not count as a choice, matching the check in
        // UpdateCommands.
        if (!m_list->currentItem() || !m_list->currentItem()->isSelected())
            m_operator.Information(QStringLiteral("You must select a file."));
        else
            RequestSelectedFile();
    });
    connect(m_refreshList, &QPushButton::clicked, this, &TfrmFileXfr::RefreshList);
    connect(m_refreshInv, &QPushButton::clicked, this, &TfrmFileXfr::RefreshInventory);
    connect(help, &QPushButton::clicked, this,
            [this] { m_operator.Information(QStringLiteral("Not implemented.")); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // A click on a row enables Download only while no transfer is running.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { m_download->setEnabled(!m_busy); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        // The row index maps into m_rows because Fill adds the items in the same order.
        if (row >= 0 && row < m_rows.size())
            m_operator.Information(QStringLiteral("FileName: ") + m_rows[row].Name);
    });
    // The first fill shows an empty listing in the default view.
    Fill();
    resize(620, 400);
}

bool TfrmFileXfr::LoadDirInfo(const QString& path)
{
    QString warning;
    // A refused file leaves the list as it was shown and returns false after the warning.
    if (LoadDirInfoFile(path, m_listing, &warning) != TDirInfoLoad::Loaded) {
        m_operator.Warning(warning);
        return false;
    }
    QDateTime date;
    // The status line shows the listing file's modification time as the date of the listing.
    date = QFileInfo(path).lastModified();
    ShowListing(m_listing, date);
    return true;
}

void TfrmFileXfr::ShowListing(const TDirListing& listing, const QDateTime& listDate)
{
    // LoadDirInfo passes m_listing itself, so the copy is skipped when both are the same object.
    if (&listing != &m_listing)
        m_listing = listing;
    Fill();
    m_status->setText(DirInfoStatusLine(static_cast<int>(m_listing.Records.size()), listDate));
}

void TfrmFileXfr::SetView(TDirView view)
{
    m_view = view;
    // Setting the index emits currentIndexChanged, which calls SetView again with the same view;
    // this check stops that second call from setting it once more, and both calls fill the list.
    if (m_views->currentIndex() != static_cast<int>(view))
        m_views->setCurrentIndex(static_cast<int>(view));
    Fill();
}

void TfrmFileXfr::Fill()
{
    const TDirViewInfo& info = DirViewInfo(m_view);
    // The override cursor is pushed here and popped at the end, so the list must be built without
    // an early return.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_list->setHeaderLabels(info.Columns);
    // m_rows holds the rows of the current view in display order; requests and double-clicks index
    // into it.
    m_rows = DirViewRows(m_listing, m_view);
    const qsizetype sizeColumn = info.Columns.indexOf(QStringLiteral("File Size"));
    qint64 total = 0;
    QList<QTreeWidgetItem*> items;
    for (const TDirInfoRecord& r : m_rows) {
        auto* item = new QTreeWidgetItem(DirViewRowTexts(r, m_view));
        item->setTextAlignment(static_cast<int>(sizeColumn), Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
        // The sizes are the host's word: a sum past the field's range stops at its limit.
        if (__builtin_add_overflow(total, r.Size, &total))
            total = r.Size < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    // All items are added at once while updates are off, so the list is redrawn a single time.
    m_list->addTopLevelItems(items);
    for (int c = 0; c < info.Columns.size(); ++c)
        m_list->resizeColumnToContents(c);
    m_list->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Only views whose info asks for size totals show the file count and byte sum; the others show
    // nothing.
    m_totals->setText(
        info.SizeTotals ? QStringLiteral("%1 files, %2 bytes").arg(m_rows.size()).arg(DirInfoSizeText(total))
                        : QString());
    // clear() dropped the selection, so Download stays off until a row is clicked.
    m_download->setEnabled(false);
    UpdateCommands();
}

void TfrmFileXfr::SetBusy(bool busy)
{
    m_busy = busy;
    UpdateCommands();
    // Download needs a row that is both current and selected, and no transfer in progress.
    m_download->setEnabled(!busy && m_list->currentItem() && m_list->currentItem()->isSelected());
}

void TfrmFileXfr::UpdateCommands()
{
    m_refreshList->setEnabled(!m_busy);
    m_refreshInv->setEnabled(!m_busy);
    const bool selected = m_list->currentItem() && m_list->currentItem()->isSelected();
    m_actRequest->setEnabled(!m_busy && selected);
    m_actLog->setEnabled(!m_busy);
    m_actInv->setEnabled(!m_busy);
    m_actList->setEnabled(!m_busy);
}

void TfrmFileXfr::SetLastFile(const QString& fileName)
{
    // Only the file name is shown, without its folder.
    m_lastFile->setText(QStringLiteral("Last file received: ") + QFileInfo(fileName).fileName());
}

void TfrmFileXfr::RequestSelectedFile()
{
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    // Without a current item, or with one not in the rows, nothing is posted.
    if (row < 0 || row >= m_rows.size())
        return;
    // The request text is built from the selected row and the listing's base folder.
    PostRequest(23, DirInfoRequest(m_rows[row], m_listing.BaseDir));
}

void TfrmFileXfr::RefreshList()
{
    // The list and inventory refreshes send no request text, only their code.
    PostRequest(24, QString());
}

void TfrmFileXfr::RefreshInventory()
{
    PostRequest(20, QString());
}

void TfrmFileXfr::PostRequest(int code, const QString& request)
{
    auto pkt = std::make_unique<TWM_SERIALDATAPKT>();
    // ByteCount is zero because the record carries a request, not received data; ownership of the
    // record passes to PostWinMessage.
    pkt->PktType = u'F';
    pkt->Code = code;
    pkt->Data = request;
    pkt->ByteCount = 0;
    PostWinMessage(m_mainWnd, std::move(pkt));
}

void TfrmFileXfr::showEvent(QShowEvent* event)
{
    TnvPlacedWindow::showEvent(event);
    // Each time the window is shown Download starts disabled, until a row is clicked.
    m_download->setEnabled(false);
}
