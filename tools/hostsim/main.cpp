// zentor-hostsim: a simulator of the audio host for tests, demonstrations and trying Zentor
// without a host.

#include "HostSim.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// The help text printed for --help; it is the only documentation of the options in the program, so
// a new option added below needs a line here too.
const char* const kUsage =
    "Usage: zentor-hostsim [options]\n"
    "\n"
    "Plays the audio host for Zentor: reports carts that start playing, answers the host\n"
    "information requests, relays chat between connected users and serves files.\n"
    "\n"
    "TCP mode (the default):\n"
    "  --listen ADDR        address to listen on (default 127.0.0.1)\n"
    "  --text-port N        message server port (default 5390; 0 picks a free port)\n"
    "  --xfr-port N         file-transfer server port (default 6000; 0 picks a free port)\n"
    "  --files DIR          folder whose files (and sub-folders) the transfer server sends; a\n"
    "                       request for nvDirInfo.Dat without such a file gets a listing of DIR\n"
    "  --empty-transfers    answer every file request with zero bytes\n"
    "  --chat-bot NAME      a chat user of the simulator's own that answers public and private\n"
    "                       messages\n"
    "  --close-at-once      close every message-server connection as soon as it opens\n"
    "Serial mode:\n"
    "  --serial DEVICE      talk ESC ... CR packets on this serial device or pseudo-terminal\n"
    "What to play:\n"
    "  --script FILE        one report (or console command) per line, played every --delay ms\n"
    "  --delay MS           pause between script lines (default 2000)\n"
    "  --carts A,B,C        play these carts in turn every --interval ms\n"
    "  --interval MS        pause between carts (default: carts are not played)\n"
    "  --channel N          host channel 0 to 4 of the played carts (default 0)\n"
    "  --extended           play extended reports ([1][MUSIC][Title cart][Artist cart])\n"
    "  --stdin              read console lines from standard input\n"
    "Host information answers:\n"
    "  --node N             node number (default 1)\n"
    "  --stations TEXT      station names, 8 characters each, node 0 first\n"
    "  --workdir TEXT       work directory (default C:\\DCS\\)\n"
    "  --audit N            traffic/audit station number (default 7)\n"
    "\n"
    "Console lines (script or --stdin): a report such as \"1PM001  0 03:25 0\" is played as it\n"
    "stands; \"!status L text\" sends server status letter L; \"!raw line\" sends a line to\n"
    "every connected user; \"!drop\" closes every message-server connection.\n";

// Wraps QString::toInt in base 10: "42" gives 42 with ok set, while "4x", an empty string or a
// value beyond the int range gives 0 with ok cleared, which the number lambda in main rejects.
int ParseInt(const QString& text, bool* ok)
{
    return text.toInt(ok);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    THostSimOptions o;
    // Drops the program name, so the index i counts options only.
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after option a and advances the loop index through the reference
        // capture, so the value is not read again as an option; a missing value ends the program
        // with status 2.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "zentor-hostsim: %s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        // Reads the option's value as an int, or exits with status 2; negative numbers pass and
        // are not range-checked here.
        const auto number = [&]() {
            bool ok = false;
            const int n = ParseInt(value(), &ok);
            if (!ok) {
                std::fprintf(stderr, "zentor-hostsim: %s needs a number\n", qPrintable(a));
                std::exit(2);
            }
            return n;
        };
        // --help exits at once with status 0, even when options came before it.
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QStringLiteral("--listen")) {
            o.ListenAddress = value();
        } else if (a == QStringLiteral("--text-port")) {
            o.TextPort = number();
        } else if (a == QStringLiteral("--xfr-port")) {
            o.XfrPort = number();
        } else if (a == QStringLiteral("--files")) {
            o.FilesDir = value();
        } else if (a == QStringLiteral("--chat-bot")) {
            o.ChatBot = value();
        } else if (a == QStringLiteral("--empty-transfers")) {
            o.EmptyTransfers = true;
        } else if (a == QStringLiteral("--close-at-once")) {
            o.CloseAtOnce = true;
        } else if (a == QStringLiteral("--serial")) {
            o.SerialDevice = value();
        } else if (a == QStringLiteral("--script")) {
            o.ScriptFile = value();
        } else if (a == QStringLiteral("--delay")) {
            o.DelayMs = number();
        } else if (a == QStringLiteral("--carts")) {
            // Empty items are dropped: "A,,B," gives the two carts A and B.
            o.Carts = value().split(u',', Qt::SkipEmptyParts);
        } else if (a == QStringLiteral("--interval")) {
            o.IntervalMs = number();
        } else if (a == QStringLiteral("--channel")) {
            o.Channel = number();
        } else if (a == QStringLiteral("--extended")) {
            o.Extended = true;
        } else if (a == QStringLiteral("--stdin")) {
            o.Stdin = true;
        } else if (a == QStringLiteral("--node")) {
            o.Node = number();
        } else if (a == QStringLiteral("--stations")) {
            o.Stations = value();
        } else if (a == QStringLiteral("--workdir")) {
            o.WorkDir = value();
        } else if (a == QStringLiteral("--audit")) {
            o.AuditStation = number();
        } else {
            std::fprintf(stderr, "zentor-hostsim: unknown argument %s\nTry 'zentor-hostsim --help'.\n", qPrintable(a));
            return 2;
        }
    }

    THostSim sim(o);
    // Start has already printed why it failed, so only the exit status is set here.
    if (!sim.Start())
        return 1;
    QSocketNotifier* input = nullptr;
    if (o.Stdin) {
        // Stdin is watched through the event loop, so console lines interleave with network and
        // timer work without a thread.
        input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // Shared so the lambda's copy keeps one buffer across calls; it holds the tail of a line
        // that has not yet reached its newline.
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(input, &QSocketNotifier::activated, &app, [&sim, input, pending] {
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            // Zero is end of input and a negative value an error; turning the notifier off stops
            // it firing again and again on a closed stdin, while the simulator keeps serving.
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            pending->append(chunk, n);
            qsizetype end;
            // Each complete line is handled and removed; "1PM001\n!dr" handles "1PM001" and keeps
            // "!dr" for the next read, and trimmed also drops the CR of a CRLF line.
            while ((end = pending->indexOf('\n')) >= 0) {
                const QByteArray line = pending->left(end);
                pending->remove(0, end + 1);
                sim.HandleConsoleLine(QString::fromLocal8Bit(line).trimmed());
            }
        });
    }
    // Runs until the application is quit; sim and the stdin lambda, which refers to sim, stay
    // valid for as long as this runs.
    return QCoreApplication::exec();
}
