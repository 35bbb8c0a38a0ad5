/*
 * Starts the program from its command line. An export command is recognised first and runs under a
 * core application, or under a GUI application when it prints a PDF. Every other run parses the
 * viewer options, needs a display, resolves the home folder and opens the main window with one
 * view per file named, plus a live view if asked for. Exit codes are 0 for help and version, 2 for
 * a bad option, 1 without a display or home folder, and otherwise the event loop's result.
 */
#include "RanvueEntry.h"

#include "MDI_Main.h"
#include "RanvueCommandLine.h"
#include "ReportWindow.h"
#include "nvHome.h"
#include "nvUtils.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* const kUsage =
    "Usage: ranvue [options] [as-run files]\n"
    "\n"
    "Shows Zentor's as-run logs in grids grouped by hour, with search and filters.\n"
    "Each file given opens in its own view.\n"
    "\n"
    "  --home DIR      home folder (Ranvue.ini); default $RANVUE_HOME, else the program's\n"
    "                  folder when writable, else ~/.local/share/Zentor\n"
    "  --live[=DIR]    open a view of today's as-run file (yyyyMMdd_Zentor_Log.Txt) in DIR\n"
    "                  and follow it as Zentor writes; without DIR the folder last\n"
    "                  opened, else the home folder\n"
    "  /DEBUG, --debug accepted for symmetry with zentor\n"
    "  --version       print the version and exit\n"
    "  --help          print this help and exit\n"
    "\n";

// True when any of the three variables is set and not empty; whether that display can actually be
// reached is not checked.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int RunRanvue(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // An export runs from cron without a display: no GUI application is made for it, except to
    // print a PDF, which is drawn off screen.
    if (IsExportCommand(args)) {
        TExportCommand command;
        QString ignored;
        // A command that fails to parse, or one that does not ask for a PDF, runs without a GUI
        // application, and ExportCommandMain gets no PDF writer.
        if (!ParseExportCommand(args, &command, &ignored) || !command.Pdf) {
            QCoreApplication app(argc, argv);
            return ExportCommandMain(args);
        }
        // A PDF is painted through a QApplication, which needs a platform plugin, so without a
        // display the offscreen one is chosen before the application is built.
        if (!HasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ExportCommandMain(args, WriteReportPdf);
    }
    QString home;
    QStringList files;
    bool live = false;
    QString liveFolder;
    // The options are read again here, apart from the export check. Help and version answer before
    // the display check, so they work in a bare terminal. A repeated --home keeps the last folder.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(qPrintable(ExportUsage()), stdout);
            return 0;
        }
        if (a == QStringLiteral("--version")) {
            std::printf("Ranvue %s\n", qPrintable(nv::BuildText()));
            return 0;
        }
        if (a == QStringLiteral("--home")) {
            if (i + 1 >= argc) {
                std::fputs("ranvue: --home needs a folder\nTry 'ranvue --help' for the options.\n", stderr);
                return 2;
            }
            home = QString::fromLocal8Bit(argv[++i]);
        } else if (a == QStringLiteral("--live") || a.startsWith(QStringLiteral("--live="))) {
            live = true;
            // "--live=" is seven characters: "--live=/srv/asrun" leaves "/srv/asrun", which is
            // then made absolute, while a plain "--live" leaves an empty folder that is passed on
            // as it is.
            liveFolder = a.mid(7);
            if (!liveFolder.isEmpty())
                liveFolder = QFileInfo(liveFolder).absoluteFilePath();
        } else if (a.compare(QStringLiteral("/DEBUG"), Qt::CaseInsensitive) == 0 ||
                   a == QStringLiteral("--debug")) {
            continue;
        } else if (a.startsWith(QStringLiteral("--"))) {
            std::fprintf(stderr, "ranvue: unknown option %s\nTry 'ranvue --help' for the options.\n",
                         qPrintable(a));
            return 2;
        } else {
            // Anything not starting with two dashes is taken as a file and made absolute against
            // the folder the program was started in.
            files.append(QFileInfo(a).absoluteFilePath());
        }
    }
    if (!HasDisplay()) {
        std::fputs("ranvue: needs a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); "
                   "ranvue --export works without one\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ranvue"));
    QCoreApplication::setApplicationVersion(nv::BuildText());
    nv::SetApplicationTitle(QStringLiteral("Ranvue"));
    QString error;
    const QString folder = nv::ResolveHomeFolder(home, "RANVUE_HOME", QCoreApplication::applicationDirPath(),
                                                 QStringLiteral("Zentor"), &error);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "ranvue: %s\n", qPrintable(error));
        return 1;
    }
    nv::SetProgramFolder(folder);
    // The operator is declared first so it outlives the main window that holds a reference to it;
    // SetOwner needs the window, so it runs after the window is built.
    TWidgetOperator op;
    TfrmMDI_Main main(op);
    op.SetOwner(&main);
    main.show();
    // Views open after the window is shown, each file in its own view, and the live view comes
    // last.
    for (const QString& f : files)
        main.NewEventView(f);
    if (live)
        main.NewLiveView(liveFolder);
    return app.exec();
}
