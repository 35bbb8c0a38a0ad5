/*
 * Drives the main MDI window and its as-run event views headlessly against small log files written
 * into a temporary home. Each test builds TfrmMDI_Main around a THeadlessOperator, which records
 * the messages the code shows and hands out queued answers, so dialogs become asserts on
 * op.Asked(). Hooks on the view, ChooseFiles and AskSearch, stand in for the file and search
 * dialogs. Settings written when windows close or files are saved are then read back, either from
 * the settings file or by building a fresh main window, to show what survives a restart.
 */
#include "FilterBuilder.h"
#include "LogFacade.h"
#include "MDI_Main.h"
#include "QGridExportDlg.h"
#include "TestHome.h"
#include "nvOperator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QByteArray Entry(const char* stamp, const char* cart, const char* title)
{
    // One log line is the time stamp, a space, and the as-run fields from FormatAsRunEntry as
    // Latin-1, ended by CRLF. Only cart and title vary; type, source, status and artist are fixed.
    return QByteArray(stamp) + ' ' +
           FormatAsRunEntry(QString::fromLatin1(cart), QStringLiteral("MUSIC"), QStringLiteral("MusicDB"),
                            QStringLiteral("OK"), QString::fromLatin1(title), QStringLiteral("Artist"))
               .toLatin1() +
           "\r\n";
}

class EventViewTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // The first log holds four entries, two in hour 07 and two in hour 13, with the titles the
        // search tests look for. The second holds one entry just after midnight.
        WriteFile(QStringLiteral("20140305_Zentor_Log.Txt"),
                  Entry("2014-03-05 07:00:01.000", "M001", "Crazy") +
                      Entry("2014-03-05 07:03:00.000", "M002", "Scream") +
                      Entry("2014-03-05 13:00:00.000", "M003", "cry") +
                      Entry("2014-03-05 13:04:00.000", "M004", "Cream"));
        WriteFile(QStringLiteral("20140306_Zentor_Log.Txt"),
                  Entry("2014-03-06 00:10:00.000", "M005", "Dreams"));
        day1 = PathOf(QStringLiteral("20140305_Zentor_Log.Txt"));
        day2 = PathOf(QStringLiteral("20140306_Zentor_Log.Txt"));
        main = std::make_unique<TfrmMDI_Main>(op);
    }

    void TearDown() override
    {
        // The window is destroyed before the base fixture's own teardown runs.
        main.reset();
        TTempHomeTest::TearDown();
    }

    void CloseAll()
    {
        main->MdiArea()->closeAllSubWindows();
        // Closed sub windows are deleted later. Flushing the deferred deletes makes the views
        // really go away, so their close-time saving has run and EventViews no longer lists them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before main, so as a member it is destroyed after the window built around it.
    THeadlessOperator op;
    std::unique_ptr<TfrmMDI_Main> main;
    QString day1, day2;
};

TEST_F(EventViewTest, ViewNumbersRestartAtOneOnceAllAreClosed)
{
    // Three views of the same log are numbered 1, 2 and 3 in their caption prefix.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(main->NewEventView(day1)->CaptionPrefix() == QStringLiteral("As-Run Log %1 : ").arg(i));
    EXPECT_EQ(main->EventViews().size(), 3);
    EXPECT_EQ(main->RecentLogs(), QStringList{day1}); // once, not three times
    // Once every view is closed the counter starts again; the title is the prefix followed by the
    // file path.
    CloseAll();
    EXPECT_TRUE(main->EventViews().isEmpty());
    TfrmRanvue* view = main->NewEventView(day2);
    EXPECT_EQ(view->CaptionPrefix(), QStringLiteral("As-Run Log 1 : "));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("As-Run Log 1 : ") + day2);
    // The newest log goes to the front of the recent list.
    EXPECT_EQ(main->RecentLogs(), (QStringList{day2, day1}));
}

TEST_F(EventViewTest, TwoFilesMakeOneViewThatCannotBeReloaded)
{
    TfrmRanvue* view = main->NewEventView(day1);
    main->AddToRecentLogs(day2);
    const QStringList recent = main->RecentLogs();
    // ChooseFiles stands in for the open dialog. Returning two files loads both into one view: 4
    // plus 1 makes 5 records.
    view->ChooseFiles = [&] {
        return QStringList{day1, day2};
    };
    view->LoadEventLogs();
    EXPECT_EQ(view->DataSet().RecordCount(), 5);
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral("Multiple Event Files")));
    EXPECT_TRUE(view->MultipleFiles());
    EXPECT_FALSE(view->CanReload());
    // A multiple-file load leaves the recent list untouched.
    EXPECT_EQ(main->RecentLogs(), recent);
    // The folder of the choice is remembered for the next dialog.
    EXPECT_EQ(TIniEditor(main->SettingsFile(), TFileLocation::PathInFileName)
                  .ReadStr(QStringLiteral("AsRunLogInfo"), QStringLiteral("LastFolder"), QString()),
              Home());

    // A cancelled dialog changes nothing.
    view->ChooseFiles = [] {
        return QStringList();
    };
    // An empty list means the dialog was cancelled, so the five records stay.
    view->LoadEventLogs();
    EXPECT_EQ(view->DataSet().RecordCount(), 5);
}

TEST_F(EventViewTest, FindAndFindAgainFromTheFocusedRow)
{
    TfrmRanvue* view = main->NewEventView(day1);
    // Focus starts on record 0, Crazy, which the search does not look at.
    view->Grid()->setCurrentIndex(view->Model().IndexOfRecord(0)); // Crazy
    // AskSearch replaces the search dialog and sets up a forward prefix search on the title
    // column, 8.
    view->AskSearch = [](TEventSearch& s) {
        s.SearchColumn = 8;
        s.SearchText = QStringLiteral("cr");
        s.SearchAnywhere = false;
        s.SearchBackward = false;
        return true;
    };
    // Each call moves focus to the next match after the focused row: first cry (2), then Cream
    // (3), then a not-found message.
    view->FindInView(false);
    EXPECT_EQ(view->FocusedRecord(), 2); // cry
    view->FindInView(true);
    EXPECT_EQ(view->FocusedRecord(), 3); // Cream
    view->FindInView(true);
    // The third search finds nothing. One message is shown, LastHit stays on 3, the text joins the
    // search history once, and the column is saved as Search/FieldIdx.
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Text \"cr\" not found."));
    EXPECT_EQ(view->Search().LastHit, 3);
    EXPECT_EQ(main->SearchTexts(), QStringList{QStringLiteral("cr")});
    const TIniEditor ini(main->SettingsFile(), TFileLocation::PathInFileName);
    EXPECT_EQ(ini.ReadInt(QStringLiteral("Search"), QStringLiteral("FieldIdx"), -1), 8);

    // Grouped by hour, the hit is still found and focused inside its group.
    view->SetGroupColumn(2);
    // Column 2 is the hour, which gives two groups, 07 and 13.
    EXPECT_EQ(view->Model().rowCount(), 2);
    view->Search().SearchBackward = true;
    // Backward from record 0 starts at the last record, Cream. It is focused as a child of its
    // hour group.
    EXPECT_TRUE(view->FindNext(0));
    EXPECT_EQ(view->FocusedRecord(), 3);
    EXPECT_TRUE(view->Model().IsGroupRow(view->Grid()->currentIndex().parent()));
}

TEST_F(EventViewTest, EmptyViewsAndMissingRecentLogs)
{
    // A path that does not exist still opens a view, one with no records.
    TfrmRanvue* view = main->NewEventView(PathOf(QStringLiteral("gone.txt")));
    view->FindInView(false);
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("There are no records to search.\r\nLoad an event log."));

    main->AddToRecentLogs(PathOf(QStringLiteral("gone.txt")));
    // The queued Yes answers the question about removing the missing log, which empties the recent
    // list.
    op.QueueAnswer(TModalResult::mrYes);
    main->OpenRecentLog(PathOf(QStringLiteral("gone.txt")));
    EXPECT_TRUE(main->RecentLogs().isEmpty());
    EXPECT_TRUE(
        op.Asked().back().Text.endsWith(QStringLiteral(" cannot be found.\r\nRemove it from the list?")));
}

TEST_F(EventViewTest, GridLayoutSurvivesTheViewAndGarbageIsIgnored)
{
    TfrmRanvue* view = main->NewEventView(day1);
    view->SetGroupColumn(2);
    // Hides column 9, moves the title to the third visual place and sorts by cart descending, so
    // hiding, order and sort are each stored.
    view->Grid()->header()->setSectionHidden(9, true);
    view->Grid()->header()->moveSection(view->Grid()->header()->visualIndex(8), 2);
    view->Model().SetSortColumn(4, Qt::DescendingOrder);
    CloseAll(); // stores RanvueSettings.dat

    // A new view of the same log picks up the stored layout, including column 0, which stays
    // hidden as in the default layout.
    TfrmRanvue* again = main->NewEventView(day1);
    EXPECT_EQ(again->Model().GroupColumn(), 2);
    EXPECT_EQ(again->Model().rowCount(), 2);
    EXPECT_TRUE(again->Grid()->header()->isSectionHidden(9));
    EXPECT_TRUE(again->Grid()->header()->isSectionHidden(0));
    EXPECT_EQ(again->Grid()->header()->logicalIndex(2), 8);
    EXPECT_EQ(again->Model().SortColumn(), 4);

    // Reset: no grouping, identifier order, eight columns shown.
    again->ResetDisplayColumns();
    EXPECT_EQ(again->Model().GroupColumn(), -1);
    QList<int> shown;
    // Walking the visual positions and keeping the unhidden sections gives the shown columns in
    // screen order.
    for (int visual = 0; visual < 10; ++visual) {
        const int logical = again->Grid()->header()->logicalIndex(visual);
        if (!again->Grid()->header()->isSectionHidden(logical))
            shown.append(logical);
    }
    EXPECT_EQ(shown, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));

    // The order repeats column 1, the width is not a number, column 3 may not be grouped and
    // column 99 does not exist; the view must stay usable.
    WriteFile(
        QStringLiteral("bad.GSF"),
        "[AsRunViewSettings]\r\nColumnOrder=1,1,1\r\nColumnWidths=x\r\nGroupColumn=3\r\nSortColumn=99\r\n");
    again->RestoreLayout(PathOf(QStringLiteral("bad.GSF")));
    EXPECT_EQ(again->Model().GroupColumn(), -1); // the event time cannot be grouped by
    // The broken order is dropped and the identity order kept.
    EXPECT_EQ(again->Grid()->header()->logicalIndex(0), 0);
    EXPECT_EQ(again->Grid()->treePosition(), 2); // the first shown column carries the tree
    again->SetGroupColumn(2);
    // A group row carries its caption, hour and count, in the title column and leaves the hour
    // column empty.
    EXPECT_EQ(again->Model().data(again->Model().index(0, 8)).toString(),
              QStringLiteral("Hour : 07  Count: 2 "));
    EXPECT_FALSE(again->Model().data(again->Model().index(0, 2)).isValid());
}

TEST_F(EventViewTest, ExportWritesTheGridAsShown)
{
    TfrmRanvue* view = main->NewEventView(day1);
    view->SetGroupColumn(2);
    // Asked for report.txt as HTML: report.htm; every record, groups expanded.
    ASSERT_TRUE(view->ExportTo(TExportFormat::Html, PathOf(QStringLiteral("report.txt")), true, true));
    const QByteArray html = ReadFile(QStringLiteral("report.htm"));
    EXPECT_TRUE(html.contains("Hour : 07  Count: 2 "));
    EXPECT_TRUE(html.contains("<td>Scream</td>"));
    // Group rows are written with a class attribute on tr, so counting the bare tr tag leaves them
    // out.
    EXPECT_EQ(html.count("<tr>"), 1 + 4);              // header and four data rows
    EXPECT_FALSE(html.contains("<th>File Name</th>")); // hidden columns stay out

    // Only the selected row, groups collapsed: group rows only for groups with a selection.
    view->Grid()->selectionModel()->select(view->Model().IndexOfRecord(3),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The flags after the path are save-all and expand, here both off. Only the group holding the
    // selected Cream is written, as one caption line. With CRLF endings, splitting on LF leaves an
    // empty tail.
    ASSERT_TRUE(view->ExportTo(TExportFormat::Text, PathOf(QStringLiteral("sel")), false, false));
    EXPECT_EQ(ReadFile(QStringLiteral("sel.txt")).split('\n').size(), 3); // header, one group, end
    // With groups expanded the selected record itself is written, but not the unselected Crazy.
    ASSERT_TRUE(view->ExportTo(TExportFormat::Text, PathOf(QStringLiteral("sel")), false, true));
    EXPECT_TRUE(ReadFile(QStringLiteral("sel.txt")).contains("Cream"));
    EXPECT_FALSE(ReadFile(QStringLiteral("sel.txt")).contains("Crazy"));
}

// Several days of a busy station hold more entries than an Excel sheet has rows.
TEST_F(EventViewTest, ExcelExportTellsTheUserWhichRowsDidNotFit)
{
    QByteArray days;
    // 65540 records plus the header make 65541 sheet rows, five past the 65536 limit.
    for (int i = 0; i < 65535 + 5; ++i)
        days += Entry("2014-03-05 07:00:01.000", "M001", "Crazy");
    WriteFile(QStringLiteral("20140307_Zentor_Log.Txt"), days);
    TfrmRanvue* view = main->NewEventView(PathOf(QStringLiteral("20140307_Zentor_Log.Txt")));
    op.ClearAsked();
    ASSERT_TRUE(view->ExportTo(TExportFormat::Excel, PathOf(QStringLiteral("busy")), true, true));
    EXPECT_TRUE(QFileInfo::exists(PathOf(QStringLiteral("busy.xls"))));
    ASSERT_EQ(op.Asked().size(), 1u);
    // The loss is reported once, through the operator, as a warning.
    EXPECT_EQ(op.Asked()[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(op.Asked()[0].Text,
              QStringLiteral("An Excel sheet holds at most 65,536 rows: the last 5 row(s) were left out."));

    op.ClearAsked();
    ASSERT_TRUE(view->ExportTo(TExportFormat::Text, PathOf(QStringLiteral("busy")), true, true));
    // A text export has no row limit, so nothing is shown.
    EXPECT_TRUE(op.Asked().empty());
}

TEST_F(EventViewTest, ExportDialogNeedsAFileNameAndRemembersItsChoice)
{
    const QString settings = main->SettingsFile();
    // The dialog reads and writes its last choices in the settings file, per export format.
    TfrmQGridExportProperties dialog(op, settings, TExportFormat::Excel);
    dialog.accept();
    // Accepting with no file name is refused: a message is shown and the dialog result stays 0.
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("You must select a target file name for exported data."));
    dialog.FileNameEdit()->setText(PathOf(QStringLiteral("month.xls")));
    dialog.SaveAllBox()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A new Excel dialog starts from the saved name and save-all choice, with expand still off.
    TfrmQGridExportProperties again(op, settings, TExportFormat::Excel);
    EXPECT_EQ(again.FileName(), PathOf(QStringLiteral("month.xls")));
    EXPECT_TRUE(again.SaveAllBox()->isChecked());
    EXPECT_FALSE(again.ExpandBox()->isChecked());
    TfrmQGridExportProperties html(op, settings, TExportFormat::Html);
    // The HTML dialog keeps its own file name, empty here.
    EXPECT_TRUE(html.FileName().isEmpty());
}

TEST_F(EventViewTest, DisplaySettingsAndSearchItemFiles)
{
    TfrmRanvue* view = main->NewEventView(day1);
    view->SetGroupColumn(4);
    // Saving column settings also puts the file on the recent settings list.
    ASSERT_TRUE(main->SaveColumnSettings(PathOf(QStringLiteral("carts.GSF"))));
    view->SetGroupColumn(-1);
    ASSERT_TRUE(main->LoadColumnSettings(PathOf(QStringLiteral("carts.GSF"))));
    EXPECT_EQ(view->Model().GroupColumn(), 4);
    EXPECT_EQ(main->RecentSettings(), QStringList{PathOf(QStringLiteral("carts.GSF"))});
    // Six more saves after the first push the list to its cap of five.
    for (int i = 0; i < 6; ++i)
        main->SaveColumnSettings(PathOf(QStringLiteral("s%1.GSF").arg(i)));
    EXPECT_EQ(main->RecentSettings().size(), 5);

    EXPECT_FALSE(main->LoadColumnSettings(PathOf(QStringLiteral("none.GSF"))));
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Display Settings File:\r\n") +
                                      PathOf(QStringLiteral("none.GSF")) +
                                      QStringLiteral("\r\nDoes not exist."));

    // SearchTexts returns a reference, so the history can be set and cleared directly.
    main->SearchTexts() = QStringList{QStringLiteral("M001"), QStringLiteral("Who")};
    ASSERT_TRUE(main->SaveSearchItems(PathOf(QStringLiteral("items.ST0"))));
    main->SearchTexts().clear();
    ASSERT_TRUE(main->LoadSearchItems(PathOf(QStringLiteral("items.ST0"))));
    EXPECT_EQ(main->SearchTexts(), (QStringList{QStringLiteral("M001"), QStringLiteral("Who")}));
    EXPECT_FALSE(main->LoadSearchItems(PathOf(QStringLiteral("missing.ST0"))));
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Unable to load search items list!"));
    // A folder that does not exist makes the save fail with a message.
    EXPECT_FALSE(main->SaveSearchItems(PathOf(QStringLiteral("no/dir/items.ST0"))));
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("Unable to save the search items list!"));

    // Everything survives a restart of the main window.
    main->close();
    // A fresh window reads back the recent settings, search history and recent logs.
    main = std::make_unique<TfrmMDI_Main>(op);
    EXPECT_EQ(main->RecentSettings().size(), 5);
    EXPECT_EQ(main->SearchTexts(), (QStringList{QStringLiteral("M001"), QStringLiteral("Who")}));
    EXPECT_EQ(main->RecentLogs(), QStringList{day1});
}

TEST_F(EventViewTest, CustomFilterNarrowsTheGridAndTheFooter)
{
    TfrmRanvue* view = main->NewEventView(day1);
    TRowFilter filter;
    // c* must match the whole title, ignoring case: Crazy, cry and Cream, but not Scream.
    filter.Conditions = {{8, QStringLiteral("c*")}};
    view->SetRowFilter(filter);
    EXPECT_EQ(view->Model().ShownRecordCount(), 3); // Crazy, cry, Cream
    // The footer label follows the shown count.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("lblRecordCount"))->text(), QStringLiteral("3"));
    // The builder starts from the view's current filter.
    TfrmFilterBuilder builder(view->RowFilter(), Home());
    EXPECT_EQ(builder.Filter().Conditions, filter.Conditions);
    builder.AddCondition(4, QStringLiteral("M00?"));
    builder.AddCondition(5, QString()); // an empty pattern is no condition
    EXPECT_EQ(builder.Filter().Conditions.size(), 2u);
    // An empty filter shows all four records again.
    view->SetRowFilter(TRowFilter());
    EXPECT_EQ(view->Model().ShownRecordCount(), 4);
}

TEST_F(EventViewTest, StyleAndToolbarLayoutSurviveARestart)
{
    EXPECT_EQ(main->AppStyle(), 3); // first start: Native
    main->SetAppStyle(4);
    main->close();
    // Closing the window writes the toolbar layout file and stores the style under UI/AppStyle.
    EXPECT_TRUE(QFileInfo::exists(PathOf(QStringLiteral("RanvueBars.dat"))));
    EXPECT_EQ(TIniEditor(main->SettingsFile(), TFileLocation::PathInFileName)
                  .ReadInt(QStringLiteral("UI"), QStringLiteral("AppStyle"), -1),
              4);
    main = std::make_unique<TfrmMDI_Main>(op);
    EXPECT_EQ(main->AppStyle(), 4);
    main->SetAppStyle(3);

    // A view closed maximized makes the next first view open maximized.
    TfrmRanvue* view = main->NewEventView(day1);
    // The view's parent is its sub window, which is maximized before closing.
    view->parentWidget()->showMaximized();
    CloseAll();
    TfrmRanvue* next = main->NewEventView(day1);
    EXPECT_TRUE(next->parentWidget()->isMaximized());
}

} // namespace

namespace {

TEST_F(EventViewTest, ALiveDayKeepsSelectionAndClosedGroupsAsLinesArrive)
{
    // A manual clock set to 14:00 on the first log's day is handed to the view, so the test
    // controls the time it sees.
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2014, 3, 5), QTime(14, 0)));
    TfrmRanvue* view = main->NewEventView(day1);
    // The view's sub window is made active before UpdateCommands, after which the Live Day action
    // shows as checked.
    main->MdiArea()->setActiveSubWindow(main->MdiArea()->subWindowList().front());
    view->StartLiveDay(Home(), clock);
    main->UpdateCommands();
    EXPECT_TRUE(main->LiveDayAction()->isChecked());
    EXPECT_TRUE(view->IsLive());
    EXPECT_TRUE(view->windowTitle().endsWith(day1 + QStringLiteral(" (live)")))
        << view->windowTitle().toStdString();
    ASSERT_EQ(view->DataSet().RecordCount(), 4);

    // Grouping by hour gives groups 07 and 13. Scream, record 1, is focused and selected in 07,
    // and group 13 is collapsed.
    view->SetGroupColumn(static_cast<int>(TAsRunColumn::Hour));
    QTreeView* grid = view->Grid();
    TAsRunViewModel& model = view->Model();
    const QModelIndex scream = model.IndexOfRecord(1);
    grid->setCurrentIndex(scream);
    grid->selectionModel()->select(scream, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(model.GroupValue(1), QStringLiteral("13"));
    grid->collapse(model.index(1, 0));

    QFile file(day1);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // Baba lands in the existing 07 group, and Roxanne opens a new 14 group.
    file.write(Entry("2014-03-05 07:05:00.000", "M006", "Baba") +
               Entry("2014-03-05 14:00:00.000", "M007", "Roxanne"));
    file.close();
    // Poll reads the appended lines into the view.
    view->Follower()->Poll();

    EXPECT_EQ(view->DataSet().RecordCount(), 6);
    EXPECT_EQ(model.GroupColumn(), static_cast<int>(TAsRunColumn::Hour));
    // After the new lines, grouping, focus and selection are still on the same records.
    EXPECT_EQ(view->FocusedRecord(), 1);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model.RecordOf(selected.front()), 1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(grid->isExpanded(model.index(0, 0)));  // 07, now with Baba
    EXPECT_FALSE(grid->isExpanded(model.index(1, 0))); // 13, closed by the user
    EXPECT_TRUE(grid->isExpanded(model.index(2, 0)));  // 14, new
    // Group 07 now holds Crazy, Scream and Baba.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("lblRecordCount"))->text(), QStringLiteral("6"));

    // Opening another log ends following.
    view->LoadEventLogs({day2});
    // Loading the second log ends live mode, unchecks the action and shows its single record.
    EXPECT_FALSE(view->IsLive());
    EXPECT_FALSE(main->LiveDayAction()->isChecked());
    EXPECT_EQ(view->DataSet().RecordCount(), 1);
}

} // namespace
