/*
 * Exercises the main window TfrmMain over a TMainController. The tests cover menu and tool-bar
 * state in serial and TCP mode, and the IP status, chat and remote-file windows that TCP mode
 * creates and serial mode frees. They also cover skins, log viewers, the about box, a chat round
 * trip through a host simulator, and status lights driven by a pseudo-terminal pair. SetUp builds
 * the controller, and Start builds the window, makes it the controller's view, then runs
 * FormCreate, CreateHostLink and CommsSetup in that order. Modal dialogs are answered by
 * single-shot timers queued before the call that opens them, because that call returns only when
 * the dialog's loop ends.
 */
#include "AboutFrm.h"
#include "ComStatusLights.h"
#include "IPWind.h"
#include "LogFacade.h"
#include "Main.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "XfrDlg.h"
#include "ZentorSkins.h"
#include "dmClient.h"
#include "frmMain.h"
#include "frmMusicDb.h"
#include "ipStsDlg.h"
#include "nvIniFiles.h"
#include "nvTicks.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSerialPort>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class MainWindowCommandsTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        nv::SetTickLengthMs(2);
        // No command-line arguments, unlike the host tests' default /debug.
        controller = std::make_unique<TMainController>(op, QStringList());
        controller->SetLogSink([this](const QString& tag, const QString& msg) {
            log.append(u'[' + tag + QStringLiteral("] ") + msg);
        });
        // Start-up timing is pushed ten minutes out, past the end of any test.
        controller->Timings().StartupDelayMs = 600000;
    }
    void TearDown() override
    {
        // The window holds a reference to the controller, so it is freed first.
        form.reset();
        controller.reset();
        StopAsRunLog();
        StopAppLog();
        nv::SetTickLengthMs(55);
        TTempHomeTest::TearDown();
    }

    void Ini(const char* section, const char* key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    // The window as at start-up, with the communications set up in the mode of the settings.
    void Start()
    {
        form = std::make_unique<TfrmMain>(*controller, op);
        controller->SetView(form.get());
        controller->FormCreate();
        ASSERT_TRUE(controller->CreateHostLink());
        controller->CommsSetup();
        log.clear();
    }

    // Searches one top-level menu and its sub-menus breadth-first for an action by text, returning
    // nullptr when none matches.
    QAction* Action(const QString& menu, const QString& text)
    {
        for (QAction* top : form->menuBar()->actions()) {
            if (top->text() != menu)
                continue;
            QList<QMenu*> menus{top->menu()};
            while (!menus.isEmpty()) {
                QMenu* m = menus.takeFirst();
                for (QAction* a : m->actions()) {
                    if (a->text() == text)
                        return a;
                    if (a->menu())
                        menus.append(a->menu());
                }
            }
        }
        return nullptr;
    }

    // Matches either text or icon text; an action not on the tool bar counts as hidden.
    bool ToolButtonShown(const QString& text)
    {
        for (QAction* a : form->ToolBar()->actions()) {
            if (a->text() == text || a->iconText() == text)
                return a->isVisible();
        }
        return false;
    }

    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    std::unique_ptr<TfrmMain> form;
    QStringList log;
};

TEST_F(MainWindowCommandsTest, SerialModeShowsTheComControlsAndNoHostWindows)
{
    Start();
    // UpdateMenus sets the enabled states from the current mode; the checks below read them.
    form->UpdateMenus();
    EXPECT_TRUE(Action(QStringLiteral("&File"), QStringLiteral("&Open Com Port"))->isEnabled());
    EXPECT_FALSE(Action(QStringLiteral("&File"), QStringLiteral("&Close Com Port"))->isEnabled());
    EXPECT_FALSE(Action(QStringLiteral("&File"), QStringLiteral("Connect to TCPIP Server"))->isEnabled());
    EXPECT_FALSE(form->IpStatusAction()->isEnabled());
    for (const char* shown : {"Preferences", "Context Help", "Help Contents"})
        EXPECT_TRUE(ToolButtonShown(QString::fromLatin1(shown))) << shown;
    EXPECT_FALSE(ToolButtonShown(QStringLiteral("Chat Dialog")));
    EXPECT_FALSE(ToolButtonShown(QStringLiteral("Remote Files")));
    EXPECT_EQ(form->ChatWindow(), nullptr);
    EXPECT_EQ(form->IpStatusWindow(), nullptr);
    EXPECT_EQ(form->RemoteFilesWindow(), nullptr);
    // The status-light panel is shown only in serial mode.
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("pnlStatusLights"))->isHidden());
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("light7"))->toolTip(), QStringLiteral("Send Data"));

    // The preferences command and its tool button are the same action.
    EXPECT_EQ(form->PreferencesAction()->text(), QStringLiteral("&Preferences"));
    EXPECT_EQ(form->PreferencesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    bool preferencesShown = false;
    // RunPreferences is called in place of showing the dialog, so triggering the action only sets
    // the flag.
    form->RunPreferences = [&preferencesShown](TfrmPrefForm&) { preferencesShown = true; };
    form->PreferencesAction()->trigger();
    EXPECT_TRUE(preferencesShown);

    // Without a window to show, the IP status item just loses its check mark.
    form->IpStatusAction()->setChecked(true);
    form->DisplayIpStatusMessages();
    EXPECT_FALSE(form->IpStatusAction()->isChecked());
}

TEST_F(MainWindowCommandsTest, TcpModeMakesTheHostWindowsAndTheIpStatusItemFollowsItsWindow)
{
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QStringLiteral("1"));    // nothing listens: stays disconnected
    Ini("IPStsDlg", "FLeft", QStringLiteral("100000")); // past any monitor's right edge
    Ini("IPStsDlg", "FTop", QStringLiteral("20"));
    Start();
    // The window is shown so that the IP status window is placed on a real screen.
    form->show();
    form->UpdateMenus();
    EXPECT_FALSE(Action(QStringLiteral("&File"), QStringLiteral("&Open Com Port"))->isEnabled());
    EXPECT_TRUE(Action(QStringLiteral("&File"), QStringLiteral("Connect to TCPIP Server"))->isEnabled());
    EXPECT_TRUE(ToolButtonShown(QStringLiteral("Chat Dialog")));
    EXPECT_TRUE(ToolButtonShown(QStringLiteral("Remote Files")));
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("pnlStatusLights"))->isHidden());
    ASSERT_NE(form->IpStatusWindow(), nullptr);
    ASSERT_NE(form->ChatWindow(), nullptr);
    ASSERT_NE(form->RemoteFilesWindow(), nullptr);
    EXPECT_TRUE(form->IpStatusAction()->isEnabled());
    EXPECT_FALSE(form->IpStatusAction()->isChecked());

    TfrmIPStatusMsg* status = form->IpStatusWindow();
    // Triggering the item shows the window, and the check mark follows IpStatusShown.
    form->IpStatusAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return controller->IpStatusShown(); }));
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(form->IpStatusAction()->isChecked());
    // Its saved place was past the right edge: it is brought back to that edge.
    const QRect monitor = status->screen()->geometry();
    // right() is the last pixel column, so the window's right edge may be at most right() + 1.
    EXPECT_LE(status->x() + status->width(), monitor.right() + 1);

    status->close(); // its own Close button, not the menu
    ASSERT_TRUE(WaitUntil([&] { return !controller->IpStatusShown(); }));
    EXPECT_FALSE(form->IpStatusAction()->isChecked());

    controller->ShowIpStatus(QStringLiteral("STATUS:\tsomething"));
    EXPECT_TRUE(status->Lines().back().endsWith(QStringLiteral("STATUS:\tsomething")));
    // 311 lines in all leave the newest 300.
    for (int i = 0; i < 310; ++i)
        controller->ShowIpStatus(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(status->Lines().size(), 300);
    const QString saved = PathOf(QStringLiteral("status.txt"));
    ASSERT_TRUE(status->SaveToFile(saved));
    const QByteArray bytes = ReadFile(QStringLiteral("status.txt"));
    EXPECT_EQ(bytes.count("\r\n"), 300);
    EXPECT_TRUE(bytes.endsWith(" - line 309\r\n"));

    // Back to serial mode: the windows are freed, their places kept.
    Ini("General", "ConnectType", QStringLiteral("0"));
    controller->CommsSetup();
    EXPECT_EQ(form->IpStatusWindow(), nullptr);
    EXPECT_EQ(form->ChatWindow(), nullptr);
    EXPECT_FALSE(form->IpStatusAction()->isEnabled());
    const TnvIniFile ini(PathOf(QStringLiteral("Zentor.ini")));
    for (const char* section : {"IpMsgDlg", "IPStsDlg", "IpXfrDlg"})
        EXPECT_TRUE(ini.ValueExists(QString::fromLatin1(section), QStringLiteral("FWidth"))) << section;
    EXPECT_LT(ini.ReadInteger(QStringLiteral("IPStsDlg"), QStringLiteral("FLeft"), 100000), 100000);
}

TEST_F(MainWindowCommandsTest, ModeChangeFreesTheIpStatusWindowSafelyUnderItsOpenMenuOrSaveDialog)
{
    // SIGHUP applies the settings whatever the operator is doing: here the IP status window's
    // save dialog is open when the station goes back to serial mode.
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QStringLiteral("1"));
    Start();
    form->show();
    QPointer<TfrmIPStatusMsg> status = form->IpStatusWindow();
    ASSERT_NE(status, nullptr);
    status->show();
    bool modeChanged = false;
    bool dialogSeen = false;
    // The timer fires while the save dialog runs its own loop. It switches to serial mode from
    // there, then queues a second timer to reject the dialog.
    QTimer::singleShot(50, [&] {
        dialogSeen = QApplication::activeModalWidget() != nullptr;
        Ini("General", "ConnectType", QStringLiteral("0"));
        controller->CommsSetup();
        modeChanged = true;
        // Let the posted deletions run inside the dialog's own loop, then answer it.
        QTimer::singleShot(50, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject");
        });
    });
    // The list's only action is the save command; trigger returns only once the dialog is
    // rejected.
    ASSERT_EQ(status->List()->actions().size(), 1);
    status->List()->actions().front()->trigger(); // "Save Status Message Log to File"
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(modeChanged);
    EXPECT_EQ(form->IpStatusWindow(), nullptr);
    // Running deferred deletions now must destroy the window; QPointer turns null instead of
    // dangling.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(status.isNull());

    // The same with its context menu open.
    Ini("General", "ConnectType", QStringLiteral("1"));
    controller->CommsSetup();
    status = form->IpStatusWindow();
    ASSERT_NE(status, nullptr);
    status->show();
    bool menuSeen = false;
    QTimer::singleShot(50, [&] {
        menuSeen = QApplication::activePopupWidget() != nullptr;
        Ini("General", "ConnectType", QStringLiteral("0"));
        controller->CommsSetup();
        QTimer::singleShot(50, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
    });
    // Emitting the signal opens the context menu in its own loop; the timer frees the window from
    // inside it and then closes the popup.
    emit status->List()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(menuSeen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(status.isNull());
}

TEST_F(MainWindowCommandsTest, SkinsChangeTheColoursAndTheIndexIsWrittenAtOnce)
{
    Start();
    // With no skin keys in the ini, RestoreMainPlacement applies the defaults.
    form->RestoreMainPlacement(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_TRUE(form->Skinned()); // the defaults: skinned, "3 - Cream"
    // Index 2 is the third entry, "3 - Cream".
    EXPECT_EQ(form->SkinIndex(), 2);
    EXPECT_FALSE(form->statusBar()->isSizeGripEnabled());
    QAction* silver = Action(QStringLiteral("&Options"), QStringLiteral("1 - Silver"));
    ASSERT_NE(silver, nullptr);
    EXPECT_TRUE(Action(QStringLiteral("&Options"), QStringLiteral("3 - Cream"))->isChecked());

    const QString cream = form->styleSheet();
    // Selecting a skin writes SkinIdx to the ini at once, before any SaveMainPlacement.
    silver->trigger();
    const TnvIniFile ini(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MainUI"), QStringLiteral("SkinIdx"), -1), 0);
    EXPECT_NE(form->styleSheet(), cream);
    EXPECT_TRUE(form->styleSheet().contains(ZentorSkins::FaceColour(0).name()));
    // The tool buttons take the skin's face colour.
    QWidget* button = form->ToolBar()->widgetForAction(form->PreferencesAction());
    ASSERT_NE(button, nullptr);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return button->isVisible(); }));
    const QImage shot = button->grab().toImage();
    // A pixel three rows down at the middle of the button must have the skin's face colour.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 3).name(), ZentorSkins::FaceColour(0).name());

    // Unskinned clears the style sheet, gives the status bar its size grip back and disables the
    // skin menu.
    form->SkinnedAction()->trigger(); // off
    EXPECT_FALSE(form->Skinned());
    EXPECT_TRUE(form->styleSheet().isEmpty());
    EXPECT_TRUE(form->statusBar()->isSizeGripEnabled());
    form->UpdateMenus();
    EXPECT_FALSE(Action(QStringLiteral("&Options"), QStringLiteral("Select Skin"))->isEnabled());

    // The switch is kept when the program closes, the index right away.
    form->SaveMainPlacement(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("MainUI"), QStringLiteral("Skinned"), true));
    TfrmMain again(*controller, op);
    again.RestoreMainPlacement(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_FALSE(again.Skinned());
    EXPECT_EQ(again.SkinIndex(), 0);
}

TEST_F(MainWindowCommandsTest, EachLogItemShowsItsFileOrSaysItIsMissing)
{
    Start();
    ASSERT_FALSE(CurrentAsRunFileName().isEmpty());
    struct TCase
    {
        const char* item;
        QString file;
    } cases[] = {
        {"Posting Log", CurrentAsRunFileName()},
        {"Application Log", PathOf(QStringLiteral("ZentorAppInfo.txt"))},
        {"Database Log", PathOf(QStringLiteral("nvServerEvents.log"))},
        {"Client Text Event Log", PathOf(QStringLiteral("ZentorTxtEvt.Log"))},
        {"Client File Transfer Event Log", PathOf(QStringLiteral("ZentorXfrEvt.Log"))},
    };
    for (const TCase& c : cases) {
        // With the file removed, the item only prompts that the file does not exist.
        QFile::remove(c.file);
        Action(QStringLiteral("&Help"), QString::fromLatin1(c.item))->trigger();
        ASSERT_FALSE(op.Asked().empty());
        EXPECT_EQ(op.Asked().back().Text,
                  QStringLiteral("The file ") + c.file + QStringLiteral(" does not exist."));

        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2014-03-05 13:05:09.045 a line\r\n");
        f.close();
        QString title;
        // The viewer is modal, so a zero-delay timer queued before the trigger reads its title and
        // closes it from inside its loop.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                title = modal->windowTitle();
                modal->close();
            }
        });
        const size_t asked = op.Asked().size();
        Action(QStringLiteral("&Help"), QString::fromLatin1(c.item))->trigger();
        // No new prompt when the file exists; the viewer opens instead, titled with the file path.
        EXPECT_EQ(op.Asked().size(), asked) << c.item;
        EXPECT_EQ(title, QStringLiteral("View Log: ") + c.file) << c.item;
    }
    // Without the upload worker and the RDS worker their logs are not offered.
    form->UpdateMenus();
    // FTP Log is disabled, while RDS Log stays enabled and explains itself with a prompt.
    EXPECT_FALSE(Action(QStringLiteral("&Help"), QStringLiteral("FTP Log"))->isEnabled());
    Action(QStringLiteral("&Help"), QStringLiteral("RDS Log"))->trigger();
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("RDS module is not running."));
}

TEST_F(MainWindowCommandsTest, AboutBoxCarriesTheApplicationInfoNode)
{
    Ini("Serial", "PortNo", QStringLiteral("3"));
    Start();
    QStringList lines;
    QString product;
    // ShowAbout blocks in the dialog's loop; this timer collects the info node's lines and closes
    // the dialog.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        if (!about)
            return;
        product = about->Product();
        QTreeWidget* tree = about->InfoTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            // Only the children of the application-info node are collected; the first is the up
            // time and the last the RDS state.
            if (node->text(0) != QStringLiteral("Zentor Application Info"))
                continue;
            for (int j = 0; j < node->childCount(); ++j)
                lines.append(node->child(j)->text(0));
        }
        about->close();
    });
    form->ShowAbout();
    EXPECT_EQ(product, QStringLiteral("Zentor"));
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Up time: ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Host Connection: Serial")));
    // The PortNo written before Start shows as the COM port.
    EXPECT_TRUE(lines.contains(QStringLiteral("COM Port: 3")));
    EXPECT_EQ(lines.back(), QStringLiteral("RDS Data Send: DISABLED"));
}

// Two users on the host's message server: the chat window's messages go through the host
// link and come back relayed, to everybody and privately.
TEST_F(MainWindowCommandsTest, ChatRoundTripThroughTheHostWithTwoUsers)
{
    THostSimProcess sim;
    ASSERT_TRUE(sim.Start());
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(sim.TextPort()));
    Start();
    // In TCP mode, Start's CommsSetup connects on its own; no ConnectToTcpServer call is needed.
    ASSERT_TRUE(WaitUntil([&] { return controller->HostLink()->IpClientDCS().Connected(); }));

    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sim.TextPort()));
    ASSERT_TRUE(other.waitForConnected(5000));
    // A second client logs in with code 1 and a name, bringing the user list to two.
    other.write("1Other\r\n");
    TfrmIPInfo* chat = form->ChatWindow();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return chat->Users()->count() == 2; }));
    EXPECT_EQ(chat->UsersLabel()->text(), QStringLiteral("Connected Users: 2"));
    QByteArray heard;
    // Reads from the second client in 5 ms waits inside WaitUntil, collecting everything until the
    // text appears.
    const auto otherHeard = [&](const char* text) {
        return WaitUntil([&] {
            other.waitForReadyRead(5);
            heard += other.readAll();
            return heard.contains(text);
        });
    };

    // Public: the text goes to everybody, ourselves included.
    chat->MessageEdit()->setText(QStringLiteral("hello all"));
    chat->SendMsg();
    // SendMsg clears the edit after sending.
    EXPECT_TRUE(chat->MessageEdit()->text().isEmpty());
    ASSERT_TRUE(WaitUntil(
        [&] { return chat->Messages()->toPlainText().contains(QStringLiteral("Zentor: hello all")); }));
    EXPECT_TRUE(otherHeard("2Zentor: hello all"));

    // Private, to the selected user only.
    chat->PrivateBox()->setChecked(true);
    chat->MessageEdit()->setText(QStringLiteral("psst"));
    chat->SendMsg();
    // Private with no user selected is refused with a prompt.
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("You must select a user for a private message."));
    const QList<QListWidgetItem*> found =
        chat->Users()->findItems(QStringLiteral("Other"), Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    chat->Users()->setCurrentItem(found.front());
    chat->SendMsg();
    EXPECT_TRUE(otherHeard("4Zentor: psst"));

    // A private message from another client gives the target name and a tab before the text; it is
    // shown with the sender's name.
    other.write("4Zentor\tjust for you\r\n");
    ASSERT_TRUE(WaitUntil([&] {
        return chat->Messages()->toPlainText().contains(
            QStringLiteral("Private message from Other: just for you"));
    }));

    chat->MessageEdit()->clear();
    chat->SendMsg();
    EXPECT_EQ(op.Asked().back().Text, QStringLiteral("You must enter a message."));
    // The line that was typed stays at 80 characters.
    chat->MessageEdit()->setText(QString(100, u'x'));
    // The edit holds at most 80 characters, so 100 typed become 80.
    EXPECT_EQ(chat->MessageEdit()->text().size(), 80);

    // Pasted lines go out as one message: a line end in the text cannot start a command.
    chat->PrivateBox()->setChecked(false);
    chat->MessageEdit()->setText(QStringLiteral("two\r\n2forged line"));
    chat->SendMsg();
    // Each of CR and LF becomes a space, so "two\r\n2forged line" goes out as "two  2forged line".
    EXPECT_TRUE(otherHeard("2Zentor: two  2forged line")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("Zentor: forged line")) << heard.toStdString();
}

TEST_F(MainWindowCommandsTest, ChatMemoKeepsAtMostThreeHundredAndOneLines)
{
    TfrmIPInfo chat(nullptr, op);
    for (int i = 1; i <= 400; ++i)
        chat.AddChatLine(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(chat.LineCount(), 301);
    EXPECT_TRUE(chat.Messages()->toPlainText().endsWith(QStringLiteral(" - line 400")));
    EXPECT_TRUE(chat.Messages()->document()->firstBlock().text().endsWith(QStringLiteral(" - line 100")));
}

// In serial mode the window's lights follow the host COM port, here a pseudo-terminal: the
// data lights light with traffic, everything is out once the port is closed.
TEST_F(MainWindowCommandsTest, StatusLightsFollowTheHostPort)
{
    TSocatPair pty;
    // A pseudo-terminal pair: the first end is mapped to COM3 for the program, the second is
    // opened below as the host.
    ASSERT_TRUE(pty.Start());
    Ini("ComPorts", "COM3", pty.First());
    Ini("Serial", "PortNo", QStringLiteral("3"));
    Start();
    // A 10 ms interval makes the lights update quickly.
    form->StatusLights().SetInterval(10);
    QWidget* rxd = form->findChild<QWidget*>(QStringLiteral("light6"));
    ASSERT_NE(rxd, nullptr);
    EXPECT_EQ(rxd->toolTip(), QStringLiteral("Receive Data"));
    EXPECT_FALSE(rxd->property("lit").toBool());

    Action(QStringLiteral("&File"), QStringLiteral("&Open Com Port"))->trigger();
    ASSERT_TRUE(controller->HostLink()->ApdComPortClient().IsOpen());
    QSerialPort host(pty.Second());
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    bool seen = false;
    // Keeps writing ESC, X and CR from the host end until the receive light has been seen lit at
    // least once, since it can go out between checks.
    ASSERT_TRUE(WaitUntil([&] {
        host.write("\x1b"
                   "X\r");
        host.waitForBytesWritten(100);
        seen = seen || rxd->property("lit").toBool();
        return seen;
    }));
    EXPECT_FALSE(
        form->findChild<QWidget*>(QStringLiteral("light4"))->property("lit").toBool()); // no line error

    Action(QStringLiteral("&File"), QStringLiteral("&Close Com Port"))->trigger();
    // After closing, all kCount lights must go out.
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < TComStatusLights::kCount; ++i) {
            if (form->findChild<QWidget*>(QStringLiteral("light%1").arg(i))->property("lit").toBool())
                return false;
        }
        return true;
    }));
}

} // namespace

namespace {

TEST_F(MainWindowCommandsTest, MusicDatabaseMaintenanceOpensItsOwnWindowFromTheEditMenu)
{
    Start();
    QAction* command = Action(QStringLiteral("&Edit"), QStringLiteral("Music Database Maintenance"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    command->trigger();
    const QList<TfrmMusicDb*> windows = form->findChildren<TfrmMusicDb*>();
    // The window is created as a child of the main window, one per command.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Maintain Music Database"));
    EXPECT_TRUE(windows[0]->isVisible());

    // Closing Zentor while one of the music window's dialogs waits inside it waits, and says why.
    TfrmMusicDb* music = windows[0];
    bool refused = false;
    // RunDialog is called in place of running the import dialog. Closing the main window from
    // inside it must leave the controller not closing, keep the music window and tell the operator
    // why.
    music->RunDialog = [&](QDialog&) {
        form->close();
        refused = !controller->Closing() && form->findChildren<TfrmMusicDb*>().size() == 1 &&
                  op.Asked().back().Text
                      == QStringLiteral("Please close the dialog of the music database window first.");
        return false;
    };
    music->ImportData();
    EXPECT_TRUE(refused);
    // Deleted here so TearDown frees the main window without it.
    delete music;
}

} // namespace
