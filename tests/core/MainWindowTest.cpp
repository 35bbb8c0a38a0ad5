/*
 * Tests of the main window and its controller, run without a real operator in a temporary home:
 * the splash screen, closing during and after start-up, saving and restoring the window placement,
 * the table-check progress window, and a real post shown in the status panel and found again in
 * the application log. Questions the controller asks go through a THeadlessOperator; tests queue
 * its answers with QueueAnswer and count what was asked with Asked. Every fixture stops the as-run
 * and application logs in TearDown before the base teardown runs.
 */
#include "LogFacade.h"
#include "Main.h"
#include "TestHome.h"
#include "TestWait.h"
#include "frmMain.h"
#include "frmSplash.h"
#include "nvIniFiles.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSplashScreen>

#include <gtest/gtest.h>

// Resources of a static library are registered by name, outside any namespace.
static void InitZentorResources()
{
    Q_INIT_RESOURCE(zentor);
}

namespace {

class MainWindowTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        InitZentorResources();
        // The silent sink keeps start-up messages out of the test output. The minute-long start-up
        // delay keeps the start-up trigger from firing within any of this file's waits, so each
        // test drives the steps itself.
        controller.SetLogSink([](const QString&, const QString&) {});
        controller.Timings().StartupDelayMs = 60000;
    }

    void TearDown() override
    {
        // Both logs are stopped before the base teardown, which must run last.
        StopAsRunLog();
        StopAppLog();
        TTempHomeTest::TearDown();
    }

    THeadlessOperator op;
    // Members are built in declaration order, so op exists before the controller takes it by
    // reference.
    TMainController controller{op, QStringList()};
};

TEST_F(MainWindowTest, SplashNeedsItsArtwork)
{
    // A resource path that does not exist yields no splash at all rather than an empty one.
    EXPECT_EQ(CreateSplash(QStringLiteral(":/zentor/NOSUCH.png"), 0), nullptr);
    auto splash = CreateSplash(SplashArtwork(), 0);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Program Starting"));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash->pixmap().isNull());
}

// The close box clicked while a start-up step lets messages run closes once the step has
// returned, not inside it, where the rest of the step would start parts after the close.
TEST_F(MainWindowTest, CloseBoxDuringStartUpWaitsForTheStep)
{
    TfrmMain form(controller, op);
    controller.SetView(&form);
    bool inStep = false;
    bool closedInStep = false;
    // This message is logged inside FormCreate, so the close box is clicked in the middle of a
    // start-up step. The close is refused there, and Closing stays false until the step returns.
    controller.SetLogSink([&](const QString&, const QString& message) {
        if (message != QLatin1String("---- Program starting. ----"))
            return;
        inStep = true;
        EXPECT_FALSE(form.close());
        closedInStep = controller.Closing();
    });
    controller.FormCreate();
    ASSERT_TRUE(inStep);
    EXPECT_FALSE(closedInStep);
    form.show();
    controller.FormShow();
    // The deferred close then completes on its own. It hides the form, stops every timer and asks
    // exactly one question, answered by default.
    ASSERT_TRUE(WaitUntil([&] { return controller.Closing(); }, 5000));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(controller.Timers().Count(), 0);
    EXPECT_EQ(op.Asked().size(), 1u);
}

TEST_F(MainWindowTest, CloseAsksAndHonoursTheAnswer)
{
    TfrmMain form(controller, op);
    controller.SetView(&form);
    form.SetSplash(CreateSplash(SplashArtwork(), 0));
    controller.FormCreate();
    form.show();
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - Now-playing publisher for XStudio / DCS / Maestro")));
    // Right after creation, the only timer running is the one held back by the minute's delay set
    // in SetUp.
    EXPECT_EQ(controller.Timers().Count(), 1); // the start-up trigger

    controller.SetLastError(QStringLiteral("Unable to open RDS COM Port"));
    auto* field = form.findChild<QPlainTextEdit*>(QStringLiteral("memLastError"));
    ASSERT_NE(field, nullptr);
    // The error is appended after a newline; a later test shows the timestamp that comes before
    // it.
    EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("\nUnable to open RDS COM Port")));

    // A queued No refuses the close: the form stays visible and the controller is not closing.
    op.QueueAnswer(TModalResult::mrNo);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(controller.Closing());

    EXPECT_TRUE(form.close()); // unanswered: Yes
    EXPECT_TRUE(controller.Closing());
    // The accepted close also drops the splash and stops all timers. That makes two questions in
    // total, one for each close attempt.
    EXPECT_FALSE(form.HasSplash());
    EXPECT_EQ(controller.Timers().Count(), 0);
    EXPECT_EQ(op.Asked().size(), 2u);
}

TEST_F(MainWindowTest, PlacementSurvivesARestartAndTheWidthIsCapped)
{
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    {
        TfrmMain form(controller, op);
        form.resize(740, 480);
        form.move(40, 30);
        form.show();
        // The first form lives in its own block, so it is destroyed before the settings file is
        // read back.
        form.SaveMainPlacement(ini);
    }
    TnvIniFile settings(ini);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("MainUI"), QStringLiteral("Width"), 0), 740);
    EXPECT_EQ(settings.ReadString(QStringLiteral("MainUI"), QStringLiteral("WindowState"), QString()),
              QStringLiteral("wsNormal"));

    TfrmMain again(controller, op);
    again.RestoreMainPlacement(ini);
    EXPECT_EQ(again.size(), QSize(740, 480));

    // A stored width of 1200 comes back as 750, while 740 was restored unchanged, so restoring
    // caps the width.
    settings.WriteInteger(QStringLiteral("MainUI"), QStringLiteral("Width"), 1200);
    TfrmMain wide(controller, op);
    wide.RestoreMainPlacement(ini);
    EXPECT_EQ(wide.width(), 750);
}

} // namespace

#include "DatabaseFixture.h"
#include "LogView.h"
#include "dmDB.h"
#include "dmFTP_Thread.h"
#include "ffTable.h"
#include "frmRestructureStatus.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <QDir>
#include <QLabel>

namespace {

class StatusWindowTest : public TTempHomeTest
{
};

TEST_F(StatusWindowTest, TableCheckShowsItsProgressAndClosesTheWindow)
{
    // The Data folder is created under the temporary home before the database is activated.
    QDir().mkpath(PathOf(QStringLiteral("Data")));
    THeadlessOperator op;
    TdmData data(op, {});
    TfrmRestructureStatus window;
    data.ProgressWindow = &window;
    QString location;
    ASSERT_TRUE(data.fActivateDb(false, QString(), &location));
    QStringList captions;
    for (QLabel* l : window.findChildren<QLabel*>())
        captions.append(l->text());
    // The caption of the SYSDATA check is still on a label after the window is hidden; the joined
    // captions are printed if it is missing.
    EXPECT_TRUE(captions.contains(QStringLiteral("Checking SYSDATA table"))) << captions.join(u'|').toStdString();
    EXPECT_FALSE(window.isVisible());
    // Removes the Zentor alias so it does not carry over into the next test.
    TffAliases::DeleteAlias(QStringLiteral("Zentor"));
}

// The window as the controller feeds it: a real post through the upload worker.
class MainWindowPostTest : public TDatabaseTest
{
protected:
    void TearDown() override
    {
        // The form is closed and destroyed through the controller before the logs stop and the
        // database fixture tears down. After TearDown, the members are destroyed in reverse order:
        // form, then controller, then op.
        controller.FormClose();
        controller.FormDestroy();
        StopAsRunLog();
        StopAppLog();
        TDatabaseTest::TearDown();
    }

    QString Shown(const char* name) const
    {
        auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label yields a readable "<no name>" value, so the test fails with a message
        // instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
    }

    THeadlessOperator op;
    TMainController controller{op, QStringList()};
    TfrmMain form{controller, op};
};

TEST_F(MainWindowPostTest, StatusPanelLastErrorAndTheApplicationLog)
{
    // One MUSIC category with mask M### and one music cart, M001, give the play-start line below
    // something to look up.
    TffTable cats(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
    TffTable msgs(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
    TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
    cats.Open();
    msgs.Open();
    music.Open();
    cats.Insert();
    cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("MUSIC"));
    cats.FieldByName(QStringLiteral("Masks")).SetAsString(QStringLiteral("M###"));
    cats.Post();
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("M001"));
    music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Baba O'Riley"));
    music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("The Who"));
    music.Post();
    // The settings turn music on and point the posted text file at the temporary home.
    TIniEditor ini(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    ini.WriteStr(QStringLiteral("Music"), QStringLiteral("UseMusic"), QStringLiteral("True"));
    ini.WriteStr(QStringLiteral("Posting"), QStringLiteral("TextDir"), Home());

    controller.SetView(&form);
    controller.Timings().StartupDelayMs = 60000;
    controller.FormCreate();
    // The catalogue is handed over only after FormCreate. The upload worker is created next, so
    // the post below really goes through it.
    controller.SetCatalogue({&cats, &msgs, &music});
    controller.CreateFtpWorker();
    form.show();

    controller.HandlePlayStart(QStringLiteral("1PM001  0 03:25 0"));
    // Each status label shows a field of the cart looked up from the music table.
    EXPECT_EQ(Shown("lblCart"), QStringLiteral("M001"));
    EXPECT_EQ(Shown("lblCategory"), QStringLiteral("MUSIC"));
    EXPECT_EQ(Shown("lblTitle"), QStringLiteral("Baba O'Riley"));
    EXPECT_EQ(Shown("lblArtist"), QStringLiteral("The Who"));
    // The time of the post appears once the upload worker confirms the file.
    ASSERT_TRUE(WaitUntil([&] { return !Shown("lblLastPostTime").isEmpty(); }));
    auto* lastPost = form.findChild<QPlainTextEdit*>(QStringLiteral("memLastPost"));
    ASSERT_NE(lastPost, nullptr);
    EXPECT_TRUE(lastPost->toPlainText().contains(QStringLiteral("Baba O'Riley")));

    controller.SetLastError(QStringLiteral("Unable to open RDS COM Port"));
    auto* lastError = form.findChild<QPlainTextEdit*>(QStringLiteral("memLastError"));
    ASSERT_NE(lastError, nullptr);
    // The error field holds a dd/dd/dddd dd:dd:dd stamp, a newline and the message, with nothing
    // else.
    static const QRegularExpression stamped(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\nUnable to open RDS COM Port$)"));
    EXPECT_TRUE(stamped.match(lastError->toPlainText()).hasMatch()) << lastError->toPlainText().toStdString();

    // The application log, as the Application Logs menu opens it.
    ASSERT_TRUE(WaitUntil([&] {
        QFile log(controller.AppLogFileName());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("---- Program starting. ----");
    }));
    TfrmLogView view(op);
    ASSERT_TRUE(view.LoadLogFile(controller.AppLogFileName(), true));
    view.SearchText()->setText(QStringLiteral("program STARTING"));
    view.GlobalSearch()->setChecked(true);
    // The search ignores case: "program STARTING" finds the logged "Program starting".
    EXPECT_TRUE(view.FindInLog());
    EXPECT_TRUE(view.SearchStatus()->text().startsWith(QStringLiteral("Found at Line: ")));
}

} // namespace
