/*
 * Tests the report windows opened from an event view, using a headless operator whose Asked() list
 * records the messages it was given. SetUp builds the main window and opens one log, then replaces
 * ChooseFiles so that LoadEventLogs loads both fixture days, 15 records in all. Each test asks
 * ShowReport for a report on that view, then checks its tree, its PDF as read back by pdftotext,
 * or its exported files. TearDown closes the subwindows and flushes deferred deletes before the
 * home folder is torn down.
 */
#include "ReportWindow.h"

#include "MDI_Main.h"
#include "TestHome.h"
#include "TimeWindowDlg.h"
#include "nvOperator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ReportWindowTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        main = std::make_unique<TfrmMDI_Main>(op);
        view = main->NewEventView(QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/20140305_Zentor_Log.Txt"));
        // Replacing ChooseFiles lets LoadEventLogs get both days without showing a file dialog.
        view->ChooseFiles = [] {
            return QStringList{QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/20140305_Zentor_Log.Txt"),
                               QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/20140306_Zentor_Log.Txt")};
        };
        view->LoadEventLogs();
        // A fatal failure in SetUp stops the test body from running when the logs did not load.
        ASSERT_EQ(view->DataSet().RecordCount(), 15);
    }

    void TearDown() override
    {
        // Subwindows are closed before the main window is destroyed. Posted DeferredDelete events
        // are then delivered, so objects queued with deleteLater are gone before the home folder
        // is removed.
        main->MdiArea()->closeAllSubWindows();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TTempHomeTest::TearDown();
    }

    THeadlessOperator op;
    std::unique_ptr<TfrmMDI_Main> main;
    TfrmRanvue* view = nullptr;
};

// The proof an advertiser gets: every airing under its cart, with the standard header and
// footer on each page, read back from the PDF by poppler's pdftotext.
TEST_F(ReportWindowTest, ProofOfPlayPrintsToPdfWithItsRows)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    std::unique_ptr<TfrmReport> report(
        ShowReport(*view, op, TReportKind::ProofOfPlay,
                   {QStringLiteral("S100"), QStringLiteral("S200"), QStringLiteral("Z000")}, nullptr));
    ASSERT_TRUE(report);
    // With delete-on-close off, the unique_ptr alone owns the report, so closing the window cannot
    // free it a second time.
    report->setAttribute(Qt::WA_DeleteOnClose, false);
    const QString pdf = PathOf(QStringLiteral("proof.pdf"));
    // On failure, the last recorded operator message, if any, is printed with the assertion.
    ASSERT_TRUE(report->SaveAsPdf(pdf))
        << (op.Asked().empty() ? std::string() : op.Asked().back().Text.toStdString());

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines;
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        lines.append(l.simplified());
    const auto has = [&lines](const QString& text) {
        return lines.contains(text);
    };
    EXPECT_TRUE(has(QStringLiteral("Proof of Play"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("Carts: S100, S200, Z000")));
    EXPECT_TRUE(has(QStringLiteral("Cart No Date Time Title Artist Status")));
    // S100 has 4 airings, three of which are pinned below, including one Failed. S200 has 1 and
    // Z000 has none, making 5 airings of 3 carts.
    EXPECT_TRUE(has(QStringLiteral("Cart S100: 4 airings")));
    EXPECT_TRUE(
        has(QStringLiteral("S100 2014-03-05 06:15:00 There are no messages in the category. Failed")));
    EXPECT_TRUE(
        has(QStringLiteral("S100 2014-03-05 07:45:00 Posted alternate message Joe's Garage spring sale OK")));
    EXPECT_TRUE(
        has(QStringLiteral("S100 2014-03-06 02:00:00 Posted alternate message Joe's Garage spring sale OK")));
    EXPECT_TRUE(has(QStringLiteral("Cart S200: 1 airing")));
    EXPECT_TRUE(has(QStringLiteral("Cart Z000: 0 airings")));
    EXPECT_TRUE(has(QStringLiteral("Total: 5 airings of 3 carts")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.endsWith(QStringLiteral("Page 1")); }));
    // Nothing but the five airings under the carts.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) {
                                return l.startsWith(QStringLiteral("S100 ")) ||
                                       l.startsWith(QStringLiteral("S200 "));
                            }),
              5);
}

// The reports look at what the view shows: its time window and its custom filter together.
TEST_F(ReportWindowTest, TheTimeWindowAndCustomFilterNarrowTheViewAndItsReports)
{
    TTimeWindow morning;
    QString error;
    // Hours 6-12 run from 06:00 to 12:59:59.999 on the 5th.
    ASSERT_TRUE(morning.Set(QStringLiteral("2014-03-05"), QStringLiteral("2014-03-05"),
                            QStringLiteral("6-12"), &error));
    view->SetTimeWindow(morning);
    EXPECT_EQ(view->Model().ShownRecordCount(), 5); // 06:15, 06:30, 07:02, 07:45, 12:00
    TRowFilter spots;
    // Column 5 is Category in the grid, and 'spots' matches regardless of case. It keeps 3 of the
    // 5 rows.
    spots.Conditions.push_back({5, QStringLiteral("spots")});
    view->SetRowFilter(spots);
    EXPECT_EQ(view->Model().ShownRecordCount(), 3);
    const auto* bar = view->findChild<QLabel*>(QStringLiteral("lblFilter"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(
        bar->text(),
        QStringLiteral("Time: from 2014-03-05 to 2014-03-05, hours 6-12   Filter: Category like spots"));

    std::unique_ptr<TfrmReport> report(ShowReport(*view, op, TReportKind::PlaysByCart, {}, nullptr));
    ASSERT_TRUE(report);
    report->setAttribute(Qt::WA_DeleteOnClose, false);
    QStringList rows;
    // Each top-level item gives the cart in column 0 and the play count in column 2. The report
    // sees only the 3 rows the view shows.
    for (int i = 0; i < report->Tree()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = report->Tree()->topLevelItem(i);
        rows.append(item->text(0) + u'|' + item->text(2));
    }
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("S100|2"), QStringLiteral("S200|1"), QStringLiteral("Total|3")}));

    // Clearing both shows every row again.
    view->SetTimeWindow(TTimeWindow());
    view->SetRowFilter(TRowFilter());
    EXPECT_EQ(view->Model().ShownRecordCount(), 15);
    // isVisibleTo(view) checks that the bar is hidden within the view even when the view itself is
    // not on screen.
    EXPECT_FALSE(bar->isVisibleTo(view));
}

TEST_F(ReportWindowTest, TheTimeWindowDialogRefusesAWindowThatEndsBeforeItStarts)
{
    TfrmTimeWindow dialog(op, view->TimeWindow());
    dialog.FromEdit()->setText(QStringLiteral("2014-03-06"));
    dialog.ToEdit()->setText(QStringLiteral("2014-03-05"));
    // accept() is refused, the dialog is not accepted, and the operator is told why exactly once.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text,
              QStringLiteral("The window starts (2014-03-06) after it ends (2014-03-05)."));

    // With a time on the to date, the window ends at 01:00:59.999, and hours 23-1 wrap over
    // midnight.
    dialog.ToEdit()->setText(QStringLiteral("2014-03-06 01:00"));
    dialog.HoursEdit()->setText(QStringLiteral("23-1"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    view->SetTimeWindow(dialog.Window());
    EXPECT_EQ(view->Model().ShownRecordCount(), 1); // 00:00 on the 6th; 01:30 is past the to
}

// A file named without a folder goes to the home folder, wherever Ranvue was started from.
TEST_F(ReportWindowTest, ExportsNamedWithoutAFolderGoToTheHomeFolder)
{
    std::unique_ptr<TfrmReport> report(ShowReport(*view, op, TReportKind::Failures, {}, nullptr));
    ASSERT_TRUE(report);
    report->setAttribute(Qt::WA_DeleteOnClose, false);
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    // The working directory is restored before any expectation, so a failed check cannot leave
    // later tests running in the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // The name has no extension, and the file lands as entries.csv, so the extension comes from
    // the format argument.
    const bool grid = view->ExportTo(TExportFormat::Csv, QStringLiteral("entries"), true, true);
    const bool table = report->ExportTo(QStringLiteral("failures.xlsx"));
    const bool pdf = report->SaveAsPdf(QStringLiteral("failures.pdf"));
    QDir::setCurrent(started);
    EXPECT_TRUE(grid && table && pdf);
    for (const char* name : {"entries.csv", "failures.xlsx", "failures.pdf"})
        EXPECT_TRUE(QFileInfo::exists(PathOf(QString::fromLatin1(name)))) << name;
    // The folder made current stays empty, which shows that none of the three names was resolved
    // against it.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(ReportWindowTest, TheReportsMenuOffersEveryReport)
{
    QMenu* reports = nullptr;
    // The menu is found by its caption, ampersand included.
    for (QAction* a : main->menuBar()->actions()) {
        if (a->text() == QStringLiteral("&Reports"))
            reports = a->menu();
    }
    ASSERT_TRUE(reports);
    QStringList captions;
    for (const QAction* a : reports->actions()) {
        if (!a->isSeparator())
            captions.append(a->text());
    }
    // The comparison is item by item, so the order of the entries matters, with separators left
    // out.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Plays by &Title"), QStringLiteral("Plays by &Artist"),
                                     QStringLiteral("Plays by &Cart"), QStringLiteral("Plays by Cate&gory"),
                                     QStringLiteral("&Proof of Play..."), QStringLiteral("&Failures")}));
}

} // namespace
