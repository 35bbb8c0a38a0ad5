// zentor-shots HOME OUTDIR: opens Zentor's main window on a demo home folder whose settings
// point at a running zentor-hostsim (TCP/IP mode), and saves pictures of the main window in
// both host modes, the chat, the remote files window, the music maintenance window and the
// About box.

#include "Main.h"

#include "AboutFrm.h"
#include "IPWind.h"
#include "XfrDlg.h"
#include "dmClient.h"
#include "frmMain.h"
#include "frmMusicDb.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget* window, const QString& file)
{
    window->raise();
    Settle(300);
    const bool ok = window->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zentor"));
    if (argc != 3) {
        std::fputs("usage: zentor-shots HOME OUTDIR\n", stderr);
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    nv::SetProgramFolder(home);
    const QString iniFile = QDir(home).filePath(QStringLiteral("Zentor.ini"));
    TIniEditor ini(iniFile, TFileLocation::PathInFileName);

    TWidgetOperator operatorUI;
    TMainController controller(operatorUI, {});
    TfrmMain form(controller, operatorUI);
    operatorUI.SetOwner(&form);
    controller.SetView(&form);
    controller.FormCreate();
    form.show();
    if (!WaitFor([&] { return controller.StartupDone(); }, 30000)) {
        std::fputs("zentor-shots: the start-up sequence did not finish\n", stderr);
        return 1;
    }
    TdmIp* ip = controller.HostLink();
    if (!ip || !WaitFor([&] { return ip->IpClientDCS().Connected(); })) {
        std::fputs("zentor-shots: not connected to zentor-hostsim\n", stderr);
        return 1;
    }
    // A play start or two, so the fields are filled.
    WaitFor([&] { return !controller.LastRdsText().isEmpty(); });
    Settle(1500);
    int failures = 0;
    failures += !Save(&form, QDir(out).filePath(QStringLiteral("zentor-main-window-tcp.png")));

    // The chat with another user of the host.
    QTcpSocket other;
    other.connectToHost(
        QStringLiteral("127.0.0.1"),
        static_cast<quint16>(ini.ReadInt(QStringLiteral("TCPIP"), QStringLiteral("ListenPort"), 5390)));
    other.waitForConnected(3000);
    other.write("1STUDIO-B\r\n");
    other.flush();
    TfrmIPInfo* chat = form.ChatWindow();
    form.ShowChatDialog();
    WaitFor([&] { return chat->Users()->count() >= 2; });
    other.write("2Traffic log for tomorrow is ready.\r\n");
    other.flush();
    Settle(400);
    chat->MessageEdit()->setText(QStringLiteral("Thanks, fetching it now."));
    chat->SendMsg();
    Settle(400);
    other.write("4Zentor\tNews at the top of the hour runs 5 minutes.\r\n");
    other.flush();
    WaitFor([&] { return chat->Messages()->toPlainText().contains(QStringLiteral("Private message")); });
    failures += !Save(chat, QDir(out).filePath(QStringLiteral("zentor-chat.png")));
    chat->hide();

    // The remote files, after a fresh listing.
    form.ShowRemoteFiles();
    TfrmFileXfr* files = form.RemoteFilesWindow();
    files->RefreshList();
    WaitFor([&] { return files->List()->topLevelItemCount() > 0; });
    files->SetView(TDirView::AllInformation);
    files->List()->setCurrentItem(files->List()->topLevelItem(0));
    failures += !Save(files, QDir(out).filePath(QStringLiteral("zentor-remote-files.png")));
    files->hide();

    // The About box with the application's own node open.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        if (!about) {
            ++failures;
            return;
        }
        QTreeWidget* tree = about->InfoTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == QStringLiteral("Zentor Application Info"))
                tree->topLevelItem(i)->setExpanded(true);
        }
        failures += !Save(about, QDir(out).filePath(QStringLiteral("zentor-about.png")));
        about->close();
    });
    form.ShowAbout();

    // The music maintenance window on the demo's songs.
    if (TfrmMusicDb* music = form.MusicDatabaseMaintenance()) {
        music->resize(900, 560);
        music->GoToRow(1);
        failures += !Save(music, QDir(out).filePath(QStringLiteral("zentor-music-maintenance.png")));
        music->close();
    } else {
        ++failures;
    }

    // Serial mode with the Silver skin: the COM port's status lights in place of the TCP panel.
    ini.WriteStr(QStringLiteral("General"), QStringLiteral("ConnectType"), QStringLiteral("0"));
    controller.CommsSetup();
    form.SelectSkin(0);
    failures += !Save(&form, QDir(out).filePath(QStringLiteral("zentor-main-window-serial.png")));
    form.SelectSkin(2);
    ini.WriteStr(QStringLiteral("General"), QStringLiteral("ConnectType"), QStringLiteral("1"));

    operatorUI.SetOwner(nullptr);
    controller.FormClose();
    controller.FormDestroy();
    return failures == 0 ? 0 : 1;
}
