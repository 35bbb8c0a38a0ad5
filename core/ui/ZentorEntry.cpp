/*
 * Entry point: it parses the command line, chooses a headless or windowed run, and wires a
 * TMainController to systemd notifications, a status file, a web maintenance service and Unix
 * signals. Help, version and argument errors are handled before any application object exists.
 * Next it resolves the home folder, runs the password-setting modes, and takes a lock so only one
 * run uses that home. Both run modes attach TSupervision, send SIGTERM and SIGINT to a close
 * request and SIGHUP to a settings reload, then call FormCreate, show, the event loop and
 * FormDestroy, in that order.
 */
#include "ZentorEntry.h"

#include "CommandLine.h"
#include "JournalLog.h"
#include "Main.h"
#include "PasswordEntry.h"
#include "ServiceNotifier.h"
#include "StatusFile.h"
#include "WebService.h"
#include "WebSettings.h"
#include "frmMain.h"
#include "frmRestructureStatus.h"
#include "frmSplash.h"
#include "nvHome.h"
#include "nvInstanceLock.h"
#include "nvUnixSignals.h"
#include "nvUtils.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QSplashScreen>

#include <csignal>
#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("Zentor Billboard Generator");

// The text is encoded with the locale's 8-bit codec because it goes straight to a C stream.
void Print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

// As daemons do: SIGHUP reads the settings file again and applies it, in both kinds of run; a
// closing terminal then cannot end Zentor without its closing entries.
void ApplySettingsOnSighup(TMainController& controller, TServiceNotifier& service, TStatusFile& status)
{
    if (controller.Closing())
        return; // the components are being stopped; nothing is set up again
    controller.WriteAppLog(QStringLiteral("Prefs"),
                           QStringLiteral("SIGHUP: applying the settings of Zentor.ini"));
    // The state is saved and restored around the apply, so the health file reads reloading only
    // while ApplyChangedSettings runs; for example, running becomes reloading and then running
    // again.
    service.Reloading();
    const QString before = status.State();
    status.SetState(QStringLiteral("reloading"));
    controller.ApplyChangedSettings();
    // A close can start during the apply. Writing back the old state or readiness then would
    // overwrite what the close has set.
    if (controller.Closing())
        return;
    status.SetState(before);
    // A reload before the start-up sequence has run must not tell systemd it is up.
    if (controller.StartupDone())
        service.Ready();
}

// What a supervisor sees of a run: systemd's notifications, the health file and, under the
// journal, the errors and warnings with their priority.
struct TSupervision
{
    // The status file is placed in the program folder, so SetProgramFolder must run before a
    // supervision is built.
    explicit TSupervision(TMainController& controller)
        : Controller(controller)
        , Status(controller, nv::JoinPath(nv::ProgramFolder(), QStringLiteral("status.json")))
    {
        nv::InstallJournalMessageHandler();
        // Readiness is reported when the start-up sequence finishes, not at construction. Every
        // LastErrorChanged text also goes to the journal at error priority.
        QObject::connect(&controller, &TMainController::StartupSequenceFinished, &Service,
                         &TServiceNotifier::Ready);
        QObject::connect(&controller, &TMainController::LastErrorChanged, &Service,
                         [](const QString& text) { nv::JournalLine(nv::TJournalPriority::Error, text); });
    }
    // Used on the headless close path before FormClose: the web service stops first, then systemd
    // and the health file are told the run is stopping.
    void Closing()
    {
        Web.Stop();
        Service.Stopping();
        Status.SetState(QStringLiteral("stopping"));
    }
    TMainController& Controller;
    // This runs when the run function's scope ends, after FormDestroy, so stopped is the last
    // state written.
    ~TSupervision()
    {
        Service.Stopping();
        Status.SetState(QStringLiteral("stopped"));
    }
    TServiceNotifier Service;
    // Status must be declared before Web, because Web is given it at construction.
    TStatusFile Status;
    // The remote maintenance server goes first, before what it reads from.
    TWebService Web{Controller, Status};
};

// Any one of the three variables being non-empty counts as a display, whatever platform
// QT_QPA_PLATFORM names.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RunHeadless(const QStringList& arguments)
{
    THeadlessOperator operatorUI;
    TMainController controller(operatorUI, arguments);
    // Every operator log line goes to the application log. Only the tags Error and Warning are
    // also copied to the journal, each with its matching priority.
    operatorUI.SetLogSink([&controller](const QString& tag, const QString& message) {
        controller.WriteAppLog(tag, message);
        // The notices a window would show are what the journal must show without one.
        if (tag == QStringLiteral("Error"))
            nv::JournalLine(nv::TJournalPriority::Error, message);
        else if (tag == QStringLiteral("Warning"))
            nv::JournalLine(nv::TJournalPriority::Warning, message);
    });
    // The supervision is declared before the signal watcher, so the watcher is destroyed first and
    // no signal handler can reach a destroyed supervision.
    TSupervision supervision(controller);

    TUnixSignalWatcher signals_({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signals_, &TUnixSignalWatcher::SignalReceived, &controller, [&](int number) {
        if (number == SIGHUP) {
            ApplySettingsOnSighup(controller, supervision.Service, supervision.Status);
            return;
        }
        // The callback returns true if a close was already under way or has just completed, and
        // false if FormCloseQuery refuses, in which case nothing is stopped.
        controller.RequestClose([&controller, &supervision] {
            if (controller.Closing())
                return true;
            if (!controller.FormCloseQuery())
                return false;
            // Stopping is reported and the web service is shut down before FormClose stops the
            // controller's components.
            supervision.Closing();
            controller.FormClose();
            QCoreApplication::quit();
            return true;
        });
    });

    controller.FormCreate();
    // Without a window the log is the only other place that would say so.
    if (!controller.SettingsFileProblem().isEmpty())
        Print(stderr, QStringLiteral("zentor: %1\n").arg(controller.SettingsFileProblem()));
    controller.FormShow();
    // A quit asked for before the event loop runs would be lost, and Zentor would run on closed.
    const int status = controller.Closing() ? 0 : QCoreApplication::exec();
    // FormDestroy runs on both paths, including when the event loop was skipped.
    controller.FormDestroy();
    return status;
}

int RunWindowed(const QStringList& arguments)
{
    QGuiApplication::setApplicationDisplayName(kTitle);
    const QString ini = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Zentor.ini"));
    // The splash is placed on the monitor set by MainUI/MonitorNum in Zentor.ini before the
    // controller exists. processEvents lets it paint now, since no event loop is running yet.
    std::unique_ptr<QSplashScreen> splash = CreateSplash(
        SplashArtwork(), nv::MonitorFromIni(ini, QStringLiteral("MainUI"), QStringLiteral("MonitorNum")));
    // CreateSplash can return null, and the run then goes on without a splash.
    if (splash) {
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents();
    }

    TWidgetOperator operatorUI;
    TMainController controller(operatorUI, arguments);
    TfrmMain form(controller, operatorUI);
    // The restructure window, the operator's owner and the controller's view are all wired to the
    // form before FormCreate runs.
    TfrmRestructureStatus dbStatus(&form);
    controller.SetDbProgressWindow(&dbStatus);
    operatorUI.SetOwner(&form);
    controller.SetView(&form);
    // Ownership of the splash moves to the form.
    form.SetSplash(std::move(splash));
    TSupervision supervision(controller);

    TUnixSignalWatcher signals_({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signals_, &TUnixSignalWatcher::SignalReceived, &form, [&](int number) {
        if (number == SIGHUP) {
            ApplySettingsOnSighup(controller, supervision.Service, supervision.Status);
            return;
        }
        // Closing here goes through the window's own close handling, and the callback reports
        // whether the controller ended up closing.
        controller.RequestClose([&form, &controller] {
            form.close();
            return controller.Closing();
        });
    });

    controller.FormCreate();
    form.show();
    // As in the headless run, a close requested during FormCreate skips the event loop, because a
    // quit before exec would be lost.
    const int status = controller.Closing() ? 0 : QApplication::exec();
    controller.FormDestroy();
    return status;
}

} // namespace

int RunZentor(int argc, char** argv)
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so the zentor resource bundle is
    // registered here, at the top of the entry point.
    Q_INIT_RESOURCE(zentor);
    QStringList arguments;
    // argv[0] is skipped. The other arguments are decoded with the locale codec, which matches how
    // Print encodes its output.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const TZentorArgs args = ParseZentorArgs(arguments);
    if (!args.Error.isEmpty()) {
        Print(stderr, QStringLiteral("zentor: %1\nTry 'zentor --help' for the options.\n").arg(args.Error));
        // Exit status 2 marks a usage error; start-up failures below return 1, and help and
        // version return 0.
        return 2;
    }
    if (args.ShowHelp) {
        Print(stdout, ZentorUsage());
        return 0;
    }
    if (args.ShowVersion) {
        Print(stdout, QStringLiteral("Zentor %1\n").arg(nv::BuildText()));
        return 0;
    }

    // Setting a password needs no window, with or without a display.
    const bool setsPassword = !args.SetFtpPasswordSection.isEmpty() || !args.SetWebPasswordUser.isEmpty();
    const bool headless = args.Headless || setsPassword || !HasDisplay();
    // This notice appears only when headless was chosen because no display was found, not when it
    // was requested or implied by a password option.
    if (!args.Headless && !setsPassword && headless)
        Print(stderr,
              QStringLiteral("zentor: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                             "running headless\n"));

    // QApplication is created only when a window will be shown; a headless run gets a plain
    // QCoreApplication.
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zentor"));
    QCoreApplication::setApplicationVersion(nv::BuildText());
    nv::SetApplicationTitle(kTitle);

    QString error;
    // ResolveHomeFolder picks the home from args.Home, the ZENTOR_HOME variable, the executable's
    // folder and the name Zentor. An empty result is a failure, explained in error.
    const QString home = nv::ResolveHomeFolder(
        args.Home, "ZENTOR_HOME", QCoreApplication::applicationDirPath(), QStringLiteral("Zentor"), &error);
    if (home.isEmpty()) {
        Print(stderr, QStringLiteral("zentor: %1\n").arg(error));
        return 1;
    }
    nv::SetProgramFolder(home);
    // The password modes return before the instance lock is taken, so they can run alongside a
    // live Zentor; their result becomes the exit status.
    if (!args.SetFtpPasswordSection.isEmpty())
        return PasswordEntry::SetFtpPassword(nv::JoinPath(home, QStringLiteral("Zentor.ini")),
                                             args.SetFtpPasswordSection, stdin);
    if (!args.SetWebPasswordUser.isEmpty())
        return WebSettings::SetWebPassword(nv::JoinPath(home, QStringLiteral("Zentor.ini")),
                                           args.SetWebPasswordUser, stdin);

    // Two Zentors on one home would write the same logs, as-run files and database.
    TInstanceLock instanceLock;
    // holder receives the process id of the lock's owner; a value of 0 or less is reported as
    // unknown.
    qint64 holder = 0;
    if (!instanceLock.Acquire(home, QStringLiteral("Zentor.lock"), &holder, &error)) {
        // When Acquire fails without error text, the failure is reported as another running Zentor
        // holding the home folder.
        if (error.isEmpty())
            error = QStringLiteral("another Zentor (process %1) is already running on the home folder %2")
                        .arg(holder > 0 ? QString::number(holder) : QStringLiteral("unknown"), home);
        Print(stderr, QStringLiteral("zentor: %1\n").arg(error));
        return 1;
    }

    // instanceLock lives until RunZentor returns, so the lock is held for the whole run.
    return headless ? RunHeadless(arguments) : RunWindowed(arguments);
}
