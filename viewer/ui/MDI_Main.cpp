/*
 * The MDI main window that hosts TfrmRanvue event views. Its menu and toolbar actions forward to
 * whichever view ActiveEventView() returns. Settings live in Ranvue.ini beside the program, and
 * the toolbar layout lives in RanvueBars.dat. Three recent lists (as-run logs, search texts and
 * grid settings files) are read in the constructor and written back only in closeEvent.
 * UpdateCommands re-enables and re-checks the actions whenever a sub-window is activated or a view
 * is created or destroyed. Views call back into the window for progress, recent logs, the last
 * folder and search keys.
 */
#include "MDI_Main.h"

#include "AboutFrm.h"
#include "ReportWindow.h"
#include "nvHome.h"
#include "nvManuals.h"
#include "nvOperator.h"
#include "nvUtils.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {

// The ini section that holds the style and window placement keys.
const QString kUI = QStringLiteral("UI");

} // namespace

// Order matters in the constructor. BuildMenus must run first, because the recent menus,
// m_styleActions and the toolbars restored by restoreState come from it. resize(1000, 640) gives
// the default size that RestoreWindowPlacement centres when the ini holds no placement.
TfrmMDI_Main::TfrmMDI_Main(IOperatorUI& operatorUI, QWidget* parent)
    : QMainWindow(parent)
    , m_operator(operatorUI)
    , m_ini(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Ranvue.ini")), TFileLocation::PathInFileName)
{
    setObjectName(QStringLiteral("frmMDI_Main"));
    setWindowTitle(QStringLiteral("Ranvue"));
    m_area = new QMdiArea(this);
    setCentralWidget(m_area);
    connect(m_area, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); });
    resize(1000, 640);
    BuildMenus();
    RestoreWindowPlacement();
    m_recentLogs = ReadRecentSection(m_ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL"));
    m_searchTexts = ReadRecentSection(m_ini, QStringLiteral("SearchMRU"), QStringLiteral("ST"));
    m_recentSettings = ReadRecentSection(m_ini, QStringLiteral("RecentGridSettings"), QStringLiteral("GSF"));
    // Each list is trimmed from its end to its limit, in case the ini holds more entries than
    // kept.
    while (m_recentSettings.size() > kRecentSettingsMax)
        m_recentSettings.removeLast();
    RebuildRecentSettingsMenu();
    while (m_recentLogs.size() > kRecentLogsMax)
        m_recentLogs.removeLast();
    while (m_searchTexts.size() > kSearchTextsMax)
        m_searchTexts.removeLast();
    RebuildRecentMenu();
    // Defaults to 3, Native, when the ini holds no style.
    SetAppStyle(m_ini.ReadInt(kUI, QStringLiteral("AppStyle"), 3));
    QFile bars(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RanvueBars.dat")));
    // The file holds the base64 of saveState(). If it is missing, the toolbars keep their default
    // layout. restoreState matches toolbars by the object names set in BuildMenus.
    if (bars.open(QIODevice::ReadOnly))
        restoreState(QByteArray::fromBase64(bars.readAll().trimmed()));
    UpdateCommands();
}

TfrmMDI_Main::~TfrmMDI_Main()
{
    // The views go with the area, after this object has stopped being a TfrmMDI_Main: no
    // activation signal may reach UpdateCommands then.
    m_area->disconnect(this);
    // disconnect(this) also removes the queued-update connection CreateEventView made on each
    // view's destroyed signal, since that connection uses this as its context.
    const QList<QMdiSubWindow*> subs = m_area->subWindowList();
    for (QMdiSubWindow* sub : subs) {
        if (QWidget* w = sub->widget())
            w->disconnect(this);
    }
    qDeleteAll(subs);
}

// Creates the menus and toolbars, keeping the actions that UpdateCommands enables or checks, and
// the menus that are rebuilt later, in members.
void TfrmMDI_Main::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("New"), QKeySequence::New, this, [this] { NewEventView(); });
    // This action has no effect without a view, and UpdateCommands disables it then.
    m_open = file->addAction(tr("Open"), QKeySequence::Open, this, [this] {
        if (TfrmRanvue* view = ActiveEventView())
            view->LoadEventLogs();
    });
    // The slot gets the checked state: a checkable action passes it with triggered(bool).
    m_liveDay = file->addAction(tr("Live Day"), this, &TfrmMDI_Main::ToggleLiveDay);
    m_liveDay->setObjectName(QStringLiteral("actLiveDay"));
    m_liveDay->setCheckable(true);
    m_liveDay->setShortcut(Qt::CTRL | Qt::Key_L);
    m_recentMenu = file->addMenu(tr("Recent"));
    m_closeWindow = file->addAction(tr("Close Window"), this, [this] { m_area->closeActiveSubWindow(); });
    file->addSeparator();
    file->addAction(tr("E&xit"), this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_find = edit->addAction(tr("Search [F11]"), this, [this] {
        if (TfrmRanvue* view = ActiveEventView())
            view->FindInView(false);
    });
    m_find->setShortcut(Qt::Key_F11);
    // F11 fires only while focus is inside this window or its children.
    m_find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_findAgain = edit->addAction(tr("Search Again [F12]"), this, [this] {
        if (TfrmRanvue* view = ActiveEventView())
            view->FindInView(true);
    });
    QMenu* items = edit->addMenu(tr("Search Items"));
    const QString st0 = QStringLiteral("Search Items (*.ST0 *.st0);;All Files (*)");
    // The dialog starts in Search/LastFolder, which SaveSearchItems updates. Until that key is
    // set, it starts in the program folder.
    items->addAction(tr("Save Current Search Items to File"), this, [this, st0] {
        const QString name = AskFile(
            true, tr("Save Current Search Items to File"), st0, QStringLiteral("ST0"),
            m_ini.ReadStr(QStringLiteral("Search"), QStringLiteral("LastFolder"), nv::ProgramFolder()));
        if (!name.isEmpty())
            SaveSearchItems(name);
    });
    items->addAction(tr("Load Search Items from File"), this, [this, st0] {
        const QString name = AskFile(
            false, tr("Load Search Items from File"), st0, QStringLiteral("ST0"),
            m_ini.ReadStr(QStringLiteral("Search"), QStringLiteral("LastFolder"), nv::ProgramFolder()));
        if (!name.isEmpty())
            LoadSearchItems(name);
    });
    edit->addSeparator();
    edit->addAction(tr("Clear Recent Files List"), this, &TfrmMDI_Main::ClearRecentLogs);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    m_groupMenu = view->addMenu(tr("Group By"));
    const QStringList captions = AsRunColumnCaptions();
    auto* groups = new QActionGroup(this);
    // Starting at -1 adds "No Grouping" before the columns, and EventTime is left out as a
    // grouping choice. Each action's data holds its column, so UpdateCommands can check the one
    // equal to GroupColumn(). An action group is exclusive by default, so only one entry stays
    // checked.
    for (int c = -1; c < kAsRunColumnCount; ++c) {
        if (c == static_cast<int>(TAsRunColumn::EventTime))
            continue;
        QAction* a = m_groupMenu->addAction(c < 0 ? tr("No Grouping") : captions[c], this, [this, c] {
            if (TfrmRanvue* v = ActiveEventView())
                v->SetGroupColumn(c);
        });
        a->setCheckable(true);
        a->setData(c);
        groups->addAction(a);
    }
    QMenu* columns = view->addMenu(tr("Column Settings"));
    columns->addAction(tr("Reset Display Columns"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->ResetDisplayColumns();
    });
    columns->addAction(tr("Customize Columns"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->CustomizeColumns();
    });
    const QString gsf = QStringLiteral("Display Settings (*.GSF *.gsf);;All Files (*)");
    // Saving and loading settings require an active view. GridFolders/LastFolder is written only
    // by SaveColumnSettings.
    columns->addAction(tr("Save Settings to File"), this, [this, gsf] {
        if (!ActiveEventView())
            return;
        const QString name = AskFile(
            true, tr("Save Settings to File"), gsf, QStringLiteral("GSF"),
            m_ini.ReadStr(QStringLiteral("GridFolders"), QStringLiteral("LastFolder"), nv::ProgramFolder()));
        if (!name.isEmpty())
            SaveColumnSettings(name);
    });
    columns->addAction(tr("Load Column Settings from File"), this, [this, gsf] {
        if (!ActiveEventView())
            return;
        const QString name = AskFile(
            false, tr("Load Column Settings from File"), gsf, QStringLiteral("GSF"),
            m_ini.ReadStr(QStringLiteral("GridFolders"), QStringLiteral("LastFolder"), nv::ProgramFolder()));
        if (!name.isEmpty())
            LoadColumnSettings(name);
    });
    m_recentSettingsMenu = columns->addMenu(tr("Recent Settings"));
    view->addAction(tr("Custom Filter"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->CustomFilter();
    });
    view->addAction(tr("Time Window"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->EditTimeWindow();
    });
    view->addAction(tr("Clear All Sorting"), this, [this] {
        // The model's sort column and the header's sort indicator are both reset, so the arrow
        // does not show a sort that is gone.
        if (TfrmRanvue* v = ActiveEventView()) {
            v->Model().SetSortColumn(-1, Qt::AscendingOrder);
            v->Grid()->header()->setSortIndicator(-1, Qt::AscendingOrder);
        }
    });

    QMenu* appearance = view->addMenu(tr("Visual Appearance"));
    auto* styles = new QActionGroup(this);
    // The array's order must match the style numbers 0 to 4 in SetAppStyle, because m_styleActions
    // is indexed by them.
    const char* styleNames[] = {"Standard", "Flat", "UltraFlat", "Native", "Office 11"};
    for (int i = 0; i < 5; ++i) {
        QAction* a = appearance->addAction(tr(styleNames[i]), this, [this, i] { SetAppStyle(i); });
        a->setCheckable(true);
        styles->addAction(a);
        m_styleActions.append(a);
    }

    // A callback is passed instead of a view, so each report looks up the active view when it
    // runs.
    AddReportsMenu(menuBar(), this, m_operator, m_ini.FileName(), [this] { return ActiveEventView(); });
    m_windowsMenu = menuBar()->addMenu(tr("&Windows"));
    // The Windows menu is rebuilt each time it opens, so it always lists the current sub-windows
    // and titles.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &TfrmMDI_Main::UpdateWindowsMenu);

    QToolBar* files = addToolBar(tr("Files"));
    files->setObjectName(QStringLiteral("tbFiles"));
    files->addAction(tr("New"), this, [this] { NewEventView(); });
    files->addAction(m_open);
    // The Recent button shares m_recentMenu, so RebuildRecentMenu updates the menu and the button
    // alike.
    auto* recent = new QToolButton(files);
    recent->setText(tr("Recent"));
    recent->setMenu(m_recentMenu);
    recent->setPopupMode(QToolButton::InstantPopup);
    files->addWidget(recent);
    QToolBar* search = addToolBar(tr("Search"));
    search->setObjectName(QStringLiteral("tbSearch"));
    search->addAction(m_find);
    search->addAction(m_findAgain);
    QToolBar* display = addToolBar(tr("Data Display Settings"));
    display->setObjectName(QStringLiteral("tbDisplay"));
    auto* columnsButton = new QToolButton(display);
    columnsButton->setText(tr("Column Settings"));
    // The columns menu is shared with the View menu, so the Recent Settings entries show in both.
    columnsButton->setMenu(columns);
    columnsButton->setPopupMode(QToolButton::InstantPopup);
    display->addWidget(columnsButton);
    display->addAction(tr("Clear All Sorting"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView()) {
            v->Model().SetSortColumn(-1, Qt::AscendingOrder);
            v->Grid()->header()->setSortIndicator(-1, Qt::AscendingOrder);
        }
    });
    display->addAction(tr("Custom Filter"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->CustomFilter();
    });
    display->addAction(tr("Time Window"), this, [this] {
        if (TfrmRanvue* v = ActiveEventView())
            v->EditTimeWindow();
    });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Help Contents"), this, [this] {
        // The build copies the manual beside the program; the package puts it with the documentation.
        const QString manual = nv::ManualFile(QStringLiteral("Ranvue.html"));
        // The warning shows when the file is missing or when the system cannot open it.
        if (!QFileInfo::exists(manual) || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            m_operator.Warning(QStringLiteral("The help file ") + manual +
                               QStringLiteral(" could not be opened."));
    });
    help->addAction(tr("&About"), this, &TfrmMDI_Main::ShowAbout);
}

// Each action captures its file name by value, and the menu is disabled when the list is empty.
void TfrmMDI_Main::RebuildRecentMenu()
{
    m_recentMenu->clear();
    for (const QString& name : m_recentLogs)
        m_recentMenu->addAction(name, this, [this, name] { OpenRecentLog(name); });
    m_recentMenu->setEnabled(!m_recentLogs.isEmpty());
}

// Rebuilt from scratch on each opening. Cascade, Arrange All and both tilings need at least two
// windows; Minimize All and the window list need at least one.
void TfrmMDI_Main::UpdateWindowsMenu()
{
    m_windowsMenu->clear();
    const QList<QMdiSubWindow*> subs = m_area->subWindowList();
    const bool several = subs.size() >= 2;
    m_windowsMenu->addAction(tr("Cascade"), m_area, &QMdiArea::cascadeSubWindows)->setEnabled(several);
    m_windowsMenu->addAction(tr("Arrange All"), this, [this] { m_area->tileSubWindows(); })
        ->setEnabled(several);
    m_windowsMenu
        ->addAction(tr("Minimize All"), this,
                    [this] {
                        for (QMdiSubWindow* w : m_area->subWindowList())
                            w->showMinimized();
                    })
        ->setEnabled(!subs.isEmpty());
    // Tiling side by side or one above the other.
    const auto tile = [this](bool vertical) {
        m_tileVertical = vertical;
        const QList<QMdiSubWindow*> list = m_area->subWindowList();
        if (list.isEmpty())
            return;
        const QRect area = m_area->viewport()->rect();
        const int n = static_cast<int>(list.size());
        for (int i = 0; i < n; ++i) {
            // showNormal comes first, so a minimized or maximized window takes the geometry.
            list[i]->showNormal();
            // Integer division splits the viewport: with a width of 1000 and 3 windows, the lefts
            // are 0, 333 and 666 and each is 333 wide.
            list[i]->setGeometry(vertical ? QRect(area.width() * i / n, 0, area.width() / n, area.height())
                                          : QRect(0, area.height() * i / n, area.width(), area.height() / n));
        }
    };
    m_windowsMenu->addAction(tr("Tile Vertically"), this, [tile] { tile(true); })->setEnabled(several);
    m_windowsMenu->addAction(tr("Tile Horizontally"), this, [tile] { tile(false); })->setEnabled(several);
    QMenu* list = m_windowsMenu->addMenu(tr("Window List"));
    list->setEnabled(!subs.isEmpty());
    for (QMdiSubWindow* sub : subs) {
        QAction* a =
            list->addAction(sub->windowTitle(), this, [this, sub] { m_area->setActiveSubWindow(sub); });
        a->setCheckable(true);
        a->setChecked(sub == m_area->activeSubWindow());
    }
}

void TfrmMDI_Main::SetAppStyle(int style)
{
    // Standard: the classic Windows look; Flat and UltraFlat: Fusion, the latter without
    // frames on the tool buttons; Native: the platform's style; Office 11: Fusion in blue.
    static const QString nativeStyle =
        QApplication::style() ? QApplication::style()->name() : QStringLiteral("fusion");
    // Out-of-range numbers are clamped, so 7 gives Office 11 and -2 gives Standard.
    m_appStyle = std::clamp(style, 0, 4);
    QString name = QStringLiteral("fusion");
    if (m_appStyle == 0)
        name = QStringLiteral("windows");
    else if (m_appStyle == 3)
        name = nativeStyle;
    // If the named style cannot be created, the current style stays but the palette and style
    // sheet below are still applied.
    if (QStyle* s = QStyleFactory::create(name))
        QApplication::setStyle(s);
    QPalette palette = QApplication::style()->standardPalette();
    if (m_appStyle == 4) {
        palette.setColor(QPalette::Window, QColor(0xC3, 0xDA, 0xF9));
        palette.setColor(QPalette::Button, QColor(0xDD, 0xEB, 0xFD));
        palette.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
    }
    QApplication::setPalette(palette);
    setStyleSheet(m_appStyle == 2 ? QStringLiteral("QToolButton { border: none; }") : QString());
    // The group unchecks the other entries when this one is checked.
    if (m_appStyle < m_styleActions.size())
        m_styleActions[m_appStyle]->setChecked(true);
}

// Each entry loads its file into the active view, like Load Column Settings.
void TfrmMDI_Main::RebuildRecentSettingsMenu()
{
    m_recentSettingsMenu->clear();
    for (const QString& name : m_recentSettings)
        m_recentSettingsMenu->addAction(name, this, [this, name] { LoadColumnSettings(name); });
    m_recentSettingsMenu->setEnabled(!m_recentSettings.isEmpty());
}

// Returns the chosen path, or an empty string on cancel. The filter string is split on ";;" into
// separate name filters. The suffix is added when the typed name has none, and opening accepts
// only an existing file.
QString TfrmMDI_Main::AskFile(bool save, const QString& title, const QString& filter, const QString& suffix,
                              const QString& folder)
{
    QFileDialog dialog(this, title, folder);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

// The file joins the recent list, and its folder becomes GridFolders/LastFolder, only when there
// is a view and StoreLayout succeeds.
bool TfrmMDI_Main::SaveColumnSettings(const QString& fileName)
{
    TfrmRanvue* view = ActiveEventView();
    if (!view || !view->StoreLayout(fileName))
        return false;
    AddToRecentList(m_recentSettings, fileName, kRecentSettingsMax);
    RebuildRecentSettingsMenu();
    m_ini.WriteStr(QStringLiteral("GridFolders"), QStringLiteral("LastFolder"),
                   QFileInfo(fileName).absolutePath());
    return true;
}

bool TfrmMDI_Main::LoadColumnSettings(const QString& fileName)
{
    TfrmRanvue* view = ActiveEventView();
    if (!view)
        return false;
    // A missing file is reported and kept off the recent list.
    if (!QFileInfo::exists(fileName)) {
        m_operator.Information(QStringLiteral("Display Settings File:\r\n") + fileName +
                               QStringLiteral("\r\nDoes not exist."));
        return false;
    }
    // The wait cursor covers only the layout restore, and restoreOverrideCursor removes it again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    view->RestoreLayout(fileName);
    QApplication::restoreOverrideCursor();
    AddToRecentList(m_recentSettings, fileName, kRecentSettingsMax);
    RebuildRecentSettingsMenu();
    UpdateCommands();
    return true;
}

// Writes each search text as one UTF-8 line. QSaveFile writes to a temporary file and replaces the
// target only on commit, so a failed write leaves an earlier file intact. Once ok is false, no
// further lines are written.
bool TfrmMDI_Main::SaveSearchItems(const QString& fileName)
{
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
    for (const QString& t : m_searchTexts)
        ok = ok && file.write((t + u'\n').toUtf8()) >= 0;
    ok = ok && file.commit();
    if (!ok) {
        m_operator.Warning(QStringLiteral("Unable to save the search items list!"));
        return false;
    }
    m_ini.WriteStr(QStringLiteral("Search"), QStringLiteral("LastFolder"),
                   QFileInfo(fileName).absolutePath());
    return true;
}

// Replaces the search list with the file's non-empty lines, up to kSearchTextsMax. Stray \r
// characters are removed, so files with CRLF line ends load the same. If the file cannot be
// opened, the list is left untouched.
bool TfrmMDI_Main::LoadSearchItems(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_operator.Warning(QStringLiteral("Unable to load search items list!"));
        return false;
    }
    m_searchTexts.clear();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).remove(u'\r');
        if (!text.isEmpty() && m_searchTexts.size() < kSearchTextsMax)
            m_searchTexts.append(text);
    }
    return true;
}

TfrmRanvue* TfrmMDI_Main::NewEventView(const QString& fileName)
{
    TfrmRanvue* view = CreateEventView();
    // An empty name passes an empty list, leaving it to the view to decide what to load.
    view->LoadEventLogs(fileName.isEmpty() ? QStringList() : QStringList{fileName});
    UpdateCommands();
    return view;
}

TfrmRanvue* TfrmMDI_Main::NewLiveView(const QString& folder)
{
    // An empty folder argument means LiveFolder() picks one.
    const QString where = folder.isEmpty() ? LiveFolder() : folder;
    TfrmRanvue* view = CreateEventView();
    view->StartLiveDay(where);
    UpdateCommands();
    return view;
}

// When turned off, stops the active view's live day. When turned on with no view, a new live view
// is opened. When turned on with a view that is not live, that view starts live in LiveFolder().
// An already live view is left alone. UpdateCommands then sets the check mark from the active
// view.
void TfrmMDI_Main::ToggleLiveDay(bool on)
{
    TfrmRanvue* view = ActiveEventView();
    if (!on) {
        if (view)
            view->StopLiveDay();
    } else if (!view) {
        NewLiveView();
    } else if (!view->IsLive()) {
        view->StartLiveDay(LiveFolder());
    }
    UpdateCommands();
}

// Picks the folder of the active view's single source file first. Next comes
// AsRunLogInfo/LastFolder, if it still names a folder, and last the program folder.
QString TfrmMDI_Main::LiveFolder() const
{
    if (const TfrmRanvue* view = ActiveEventView();
        view && !view->MultipleFiles() && !view->SourceFiles().isEmpty())
        return QFileInfo(view->SourceFiles()).absolutePath();
    const QString last =
        m_ini.ReadStr(QStringLiteral("AsRunLogInfo"), QStringLiteral("LastFolder"), QString());
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return nv::ProgramFolder();
}

TfrmRanvue* TfrmMDI_Main::CreateEventView()
{
    // Taken before the new window is added, so the stored maximized state applies only to the
    // first window.
    const bool first = m_area->subWindowList().isEmpty();
    const int number = m_counter.Next(static_cast<int>(m_area->subWindowList().size()));
    auto* view = new TfrmRanvue(*this, m_operator, EventViewCaptionPrefix(number));
    // Both the view and its sub-window are deleted on close.
    view->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = m_area->addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(view, &TfrmRanvue::CaptionChanged, sub, &QWidget::setWindowTitle);
    // At the moment destroyed fires, the sub-window may still be listed. Queuing UpdateCommands
    // lets it run once the window is gone.
    connect(view, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
    });
    sub->setWindowTitle(view->windowTitle());
    // The search settings are seeded from the ini's Search section, which WriteSearchKeys writes
    // back.
    TEventSearch& search = view->Search();
    search.SearchText = m_ini.ReadStr(QStringLiteral("Search"), QStringLiteral("LookFor"), QString());
    search.SearchColumn = m_ini.ReadInt(QStringLiteral("Search"), QStringLiteral("FieldIdx"), -1);
    search.SearchAnywhere = m_ini.ReadBool(QStringLiteral("Search"), QStringLiteral("SearchAnywhere"), false);
    search.SearchBackward = m_ini.ReadBool(QStringLiteral("Search"), QStringLiteral("BackwardSearch"), false);
    view->SetLastFolder(
        m_ini.ReadStr(QStringLiteral("AsRunLogInfo"), QStringLiteral("LastFolder"), QString()));
    if (first && m_ini.ReadStr(QStringLiteral("ChildWindows"), QStringLiteral("State"),
                               QStringLiteral("wsNormal")) == QStringLiteral("wsMaximized"))
        sub->showMaximized();
    else
        sub->show();
    return view;
}

TfrmRanvue* TfrmMDI_Main::ActiveEventView() const
{
    QMdiSubWindow* sub = m_area->activeSubWindow();
    // Falls back to the last sub-window when none is active, so commands still find a view.
    if (!sub && !m_area->subWindowList().isEmpty())
        sub = m_area->subWindowList().back();
    // Null when there is no sub-window or its widget is not a TfrmRanvue.
    return sub ? qobject_cast<TfrmRanvue*>(sub->widget()) : nullptr;
}

// Returns the TfrmRanvue views in the area's window order, skipping other widgets.
QList<TfrmRanvue*> TfrmMDI_Main::EventViews() const
{
    QList<TfrmRanvue*> views;
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        if (auto* v = qobject_cast<TfrmRanvue*>(sub->widget()))
            views.append(v);
    }
    return views;
}

void TfrmMDI_Main::OpenRecentLog(const QString& fileName)
{
    if (QFileInfo::exists(fileName)) {
        NewEventView(fileName);
        return;
    }
    // The entry is removed only on Yes. The change reaches the ini only when closeEvent writes the
    // lists.
    if (m_operator.MessageDlg(QStringLiteral("File ") + fileName +
                                  QStringLiteral(" cannot be found.\r\nRemove it from the list?"),
                              TMsgDlgType::mtWarning,
                              TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes) {
        m_recentLogs.removeAll(fileName);
        RebuildRecentMenu();
    }
}

void TfrmMDI_Main::ClearRecentLogs()
{
    // Only Yes clears the list; No and Cancel both leave it as it is.
    if (m_operator.MessageDlg(
            QStringLiteral("Are you sure?\r\nThe list of all recently-opened as-run logs will be cleared."),
            TMsgDlgType::mtConfirmation,
            TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel) != TModalResult::mrYes)
        return;
    m_recentLogs.clear();
    RebuildRecentMenu();
}

void TfrmMDI_Main::StartProgress(int maximum)
{
    // Any bar already shown is removed first, so at most one is shown at a time.
    EndProgress();
    m_progress = new QProgressBar(this);
    m_progress->setFixedWidth(200);
    // A maximum of at least 1 keeps a range of 0 to 0, which shows as a busy indicator, from
    // appearing.
    m_progress->setRange(0, std::max(1, maximum));
    statusBar()->insertWidget(0, m_progress);
}

// Does nothing when no bar is shown.
void TfrmMDI_Main::AdvanceProgress(int value)
{
    if (m_progress)
        m_progress->setValue(value);
}

void TfrmMDI_Main::EndProgress()
{
    // Safe to call repeatedly, and StartProgress relies on that.
    if (!m_progress)
        return;
    statusBar()->removeWidget(m_progress);
    delete m_progress;
    m_progress = nullptr;
}

void TfrmMDI_Main::RenameWindowEntry(const QString&, const QString&)
{
    // The Windows menu lists the sub-windows by their current titles.
}

// Find needs a view that holds records; Open and Group By need a view; Close Window needs any
// sub-window. The group entry whose data equals GroupColumn() is checked, with -1 matching "No
// Grouping".
void TfrmMDI_Main::UpdateCommands()
{
    TfrmRanvue* view = ActiveEventView();
    const bool records = view && view->DataSet().RecordCount() > 0;
    m_open->setEnabled(view != nullptr);
    m_find->setEnabled(records);
    m_findAgain->setEnabled(records);
    m_groupMenu->setEnabled(view != nullptr);
    m_closeWindow->setEnabled(!m_area->subWindowList().isEmpty());
    m_liveDay->setChecked(view && view->IsLive());
    if (view) {
        for (QAction* a : m_groupMenu->actions())
            a->setChecked(a->data().toInt() == view->Model().GroupColumn());
    }
}

void TfrmMDI_Main::AddToRecentLogs(const QString& fileName)
{
    AddToRecentList(m_recentLogs, fileName, kRecentLogsMax);
    RebuildRecentMenu();
}

void TfrmMDI_Main::WriteLastFolder(const QString& folder)
{
    // The key that LiveFolder and CreateEventView read back.
    m_ini.WriteStr(QStringLiteral("AsRunLogInfo"), QStringLiteral("LastFolder"), folder);
}

void TfrmMDI_Main::WriteSearchKeys(const TEventSearch& search)
{
    m_ini.WriteStr(QStringLiteral("Search"), QStringLiteral("LookFor"), search.SearchText);
    m_ini.WriteInt(QStringLiteral("Search"), QStringLiteral("FieldIdx"), search.SearchColumn);
    m_ini.WriteBool(QStringLiteral("Search"), QStringLiteral("SearchAnywhere"), search.SearchAnywhere);
    m_ini.WriteBool(QStringLiteral("Search"), QStringLiteral("BackwardSearch"), search.SearchBackward);
}

// An unknown primary screen (index -1) counts as 0. Without a stored Left, the window is centred
// at its current size on the chosen monitor's available area. Stored Left and Top are offsets from
// that area, as SaveWindowPlacement writes them. Maximizing comes last, so the window returns to
// the restored geometry when it is unmaximized.
void TfrmMDI_Main::RestoreWindowPlacement()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const int primary = std::max<int>(0, static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
    const int monitor = ChooseMonitor(m_ini.ReadInt(kUI, QStringLiteral("MonitorNum"), -1),
                                      static_cast<int>(screens.size()), primary);
    const QRect area = screens[monitor]->availableGeometry();
    if (!m_ini.ValueExists(kUI, QStringLiteral("Left"))) {
        move(area.center() - QPoint(width() / 2, height() / 2));
        return;
    }
    const int w = m_ini.ReadInt(kUI, QStringLiteral("Width"), width());
    const int h = m_ini.ReadInt(kUI, QStringLiteral("Height"), height());
    const QRect placed = PlaceOnMonitor(area, m_ini.ReadInt(kUI, QStringLiteral("Left"), 0),
                                        m_ini.ReadInt(kUI, QStringLiteral("Top"), 0), w, h);
    resize(placed.size());
    move(placed.topLeft());
    if (m_ini.ReadStr(kUI, QStringLiteral("WindowState"), QStringLiteral("wsNormal")) ==
        QStringLiteral("wsMaximized"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMDI_Main::SaveWindowPlacement()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // If the window's screen is not in the list, index 0 is stored.
    const int monitor = screen() ? std::max<int>(0, static_cast<int>(screens.indexOf(screen()))) : 0;
    m_ini.WriteInt(kUI, QStringLiteral("MonitorNum"), monitor);
    // While maximized, the position and size are not written, so the earlier normal geometry stays
    // stored.
    if (!isMaximized()) {
        const QRect area = monitor < screens.size() ? screens[monitor]->availableGeometry() : QRect();
        // Stored relative to the monitor's available area: a window at x = 2020 on an area
        // starting at 1920 is stored as Left 100.
        m_ini.WriteInt(kUI, QStringLiteral("Left"), x() - area.x());
        m_ini.WriteInt(kUI, QStringLiteral("Top"), y() - area.y());
        m_ini.WriteInt(kUI, QStringLiteral("Width"), width());
        m_ini.WriteInt(kUI, QStringLiteral("Height"), height());
    }
    // While minimized, the stored state is left unchanged.
    if (!isMinimized())
        m_ini.WriteStr(kUI, QStringLiteral("WindowState"),
                       isMaximized() ? QStringLiteral("wsMaximized") : QStringLiteral("wsNormal"));
}

// Saves the style, placement, toolbar layout and recent lists before closing the sub-windows, then
// always accepts the close.
void TfrmMDI_Main::closeEvent(QCloseEvent* event)
{
    m_ini.WriteInt(kUI, QStringLiteral("AppStyle"), m_appStyle);
    SaveWindowPlacement();
    QSaveFile bars(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RanvueBars.dat")));
    if (bars.open(QIODevice::WriteOnly)) {
        // The trailing newline is removed again by trimmed() when the constructor reads the file.
        bars.write(saveState().toBase64() + '\n');
        bars.commit();
    }
    WriteRecentSection(m_ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL"), m_recentLogs);
    WriteRecentSection(m_ini, QStringLiteral("SearchMRU"), QStringLiteral("ST"), m_searchTexts);
    WriteRecentSection(m_ini, QStringLiteral("RecentGridSettings"), QStringLiteral("GSF"), m_recentSettings);
    m_area->closeAllSubWindows();
    event->accept();
}

void TfrmMDI_Main::ShowAbout()
{
    // Shown modally, and the dialog is destroyed when the method returns.
    TfrmAboutDX about(m_operator, this);
    about.SetAboutTexts(QStringLiteral("Ranvue"), QCoreApplication::applicationVersion(), QString());
    about.exec();
}
