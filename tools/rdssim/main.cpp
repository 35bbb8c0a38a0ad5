// zentor-rdssim: a simulator of an RDS encoder for tests, demonstrations and trying Zentor's
// RDS output without hardware. Prints every command it receives and answers like the chosen
// encoder model.

#include "nvTextCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// Help text; the model list here matches the cases in TLine::Reply.
const char* const kUsage =
    "Usage: zentor-rdssim [options]\n"
    "\n"
    "Plays an RDS encoder: every command line (ended by CR) is printed with a time stamp and\n"
    "answered the way the chosen model answers.\n"
    "\n"
    "  --listen ADDR     address to listen on (default 127.0.0.1)\n"
    "  --port N          TCP port (default 10001; 0 picks a free port)\n"
    "  --serial DEVICE   use this serial device or pseudo-terminal instead of TCP\n"
    "  --model N         encoder model 0 to 8 (default 2):\n"
    "                      1, 2, 6, 7 answer OK or NO; 0 and 5 answer + or !;\n"
    "                      3, 4 and 8 answer nothing\n"
    "  --password PWD    ask for this password (\"PASSWORD:\") when a TCP client connects and\n"
    "                    refuse every command until it has been given\n"
    "  --reject TEXT     refuse every command that contains TEXT\n"
    "  --stdin           read console commands from standard input:\n"
    "                      !drop       close every TCP connection\n"
    "                      !say TEXT   send TEXT and CR to every client\n"
    "  --help            print this help\n";

// Defaults match the values given in the help text.
struct TOptions
{
    QString Listen = QStringLiteral("127.0.0.1");
    int Port = 10001;
    QString Serial;
    int Model = 2;
    QString Password;
    QString Reject;
    bool Stdin = false;
};

// Each line gets a local time stamp with milliseconds, and stdout is flushed so a piped or logged
// run shows it at once.
void Print(const QString& text)
{
    std::fputs((QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text + u'\n').toLocal8Bit().constData(),
                stdout);
    std::fflush(stdout);
}

// One line of the encoder: a TCP connection or the serial device.
class TLine
{
public:
    // A line with no password configured is authorised from the start, so Prompt then sends
    // nothing.
    explicit TLine(QIODevice* device, const TOptions& o)
        : m_device(device)
        , m_options(o)
        , m_authorised(o.Password.isEmpty())
    {
    }

    // Called only for new TCP connections in main; the serial line is never prompted.
    void Prompt()
    {
        if (!m_authorised)
            Write(QStringLiteral("PASSWORD:"));
    }

    // Encodes the text as Windows-1252 and ends it with a single CR, the same ending OnData
    // expects.
    void Write(const QString& text)
    {
        m_device->write(nv::ToWin1252(text) + '\r');
    }

    // Bytes gather in m_buffer and each CR ends one command; "AB\r\nCD" handles AB and keeps
    // "\nCD", and at the next CR the stray LF is removed, giving CD.
    void OnData()
    {
        m_buffer += m_device->readAll();
        qsizetype end;
        while ((end = m_buffer.indexOf('\r')) >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            line.replace('\n', "");
            OnCommand(nv::FromWin1252(line));
        }
    }

private:
    // Until the password is given, every line is compared whole and case-sensitively with it; only
    // an exact match authorises the line, and a refused line is printed but never checked against
    // Reject.
    void OnCommand(const QString& command)
    {
        if (!m_authorised) {
            if (command == m_options.Password) {
                m_authorised = true;
                Print(QStringLiteral("password accepted"));
                Reply(true);
            } else {
                Print(QStringLiteral("recv ") + command + QStringLiteral(" (refused: no password yet)"));
                Reply(false);
            }
            return;
        }
        Print(QStringLiteral("recv ") + command);
        // An empty Reject accepts everything; otherwise any command containing the text, matched
        // case-sensitively, gets the negative answer.
        Reply(m_options.Reject.isEmpty() || !command.contains(m_options.Reject));
    }

    // Models 3, 4 and 8, and any number outside 0 to 8, stay silent, so such a line never answers.
    void Reply(bool ok)
    {
        switch (m_options.Model) {
        case 1:
        case 2:
        case 6:
        case 7:
            Write(ok ? QStringLiteral("OK") : QStringLiteral("NO"));
            break;
        case 0:
        case 5:
            Write(ok ? QStringLiteral("+") : QStringLiteral("!"));
            break;
        default:
            break;
        }
    }

    QIODevice* m_device;
    // Refers to the options in main, which outlive every line because main only returns after the
    // event loop ends.
    const TOptions& m_options;
    bool m_authorised;
    // Holds bytes received after the last CR until the rest of the command arrives.
    QByteArray m_buffer;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions o;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "zentor-rdssim: %s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        const auto number = [&]() {
            bool ok = false;
            const int n = value().toInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "zentor-rdssim: %s needs a number\n", qPrintable(a));
                std::exit(2);
            }
            return n;
        };
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QStringLiteral("--listen")) {
            o.Listen = value();
        } else if (a == QStringLiteral("--port")) {
            o.Port = number();
        } else if (a == QStringLiteral("--serial")) {
            o.Serial = value();
        } else if (a == QStringLiteral("--model")) {
            o.Model = number();
        } else if (a == QStringLiteral("--password")) {
            o.Password = value();
        } else if (a == QStringLiteral("--reject")) {
            o.Reject = value();
        } else if (a == QStringLiteral("--stdin")) {
            o.Stdin = true;
        } else {
            std::fprintf(stderr, "zentor-rdssim: unknown argument %s\nTry 'zentor-rdssim --help'.\n", qPrintable(a));
            return 2;
        }
    }

    // Pairs each device with its line, so the stdin commands can reach every client; the readyRead
    // lambdas keep their own shared pointers to the lines.
    std::vector<std::pair<QIODevice*, std::shared_ptr<TLine>>> lines;
    std::unique_ptr<QSerialPort> serial;
    std::unique_ptr<QTcpServer> server;
    if (!o.Serial.isEmpty()) {
        serial = std::make_unique<QSerialPort>(o.Serial);
        if (!serial->open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "zentor-rdssim: cannot open %s: %s\n", qPrintable(o.Serial), qPrintable(serial->errorString()));
            return 1;
        }
        serial->setFlowControl(QSerialPort::NoFlowControl);
        auto line = std::make_shared<TLine>(serial.get(), o);
        lines.emplace_back(serial.get(), line);
        QObject::connect(serial.get(), &QSerialPort::readyRead, [line] { line->OnData(); });
        Print(QStringLiteral("serial line on ") + o.Serial);
    } else {
        server = std::make_unique<QTcpServer>();
        // The port is cast to 16 bits; 0 lets the system choose, and the real port is printed
        // below from serverPort.
        if (!server->listen(QHostAddress(o.Listen), static_cast<quint16>(o.Port))) {
            std::fprintf(stderr, "zentor-rdssim: cannot listen: %s\n", qPrintable(server->errorString()));
            return 1;
        }
        QObject::connect(server.get(), &QTcpServer::newConnection, [&] {
            // Drains every pending connection, since one signal can stand for several.
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                Print(QStringLiteral("connection from ") + socket->peerAddress().toString());
                auto line = std::make_shared<TLine>(socket, o);
                lines.emplace_back(socket, line);
                QObject::connect(socket, &QTcpSocket::readyRead, [line] { line->OnData(); });
                // Removes the line from the list and deletes the socket later, outside the signal
                // that is still running.
                QObject::connect(socket, &QTcpSocket::disconnected, [&lines, socket] {
                    Print(QStringLiteral("connection closed"));
                    std::erase_if(lines, [socket](const auto& l) { return l.first == socket; });
                    socket->deleteLater();
                });
                // Prompted only after the signals are connected, so an immediate reply is not
                // missed.
                line->Prompt();
            }
        });
        Print(QStringLiteral("listening on %1:%2").arg(o.Listen).arg(server->serverPort()));
    }

    if (o.Stdin) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        auto pending = std::make_shared<QByteArray>();
        // Same line splitting as the hostsim console: partial input waits in pending, and a zero
        // or failed read turns the notifier off.
        QObject::connect(input, &QSocketNotifier::activated, &app, [&lines, input, pending] {
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            pending->append(chunk, n);
            qsizetype end;
            while ((end = pending->indexOf('\n')) >= 0) {
                const QString command = QString::fromLocal8Bit(pending->left(end)).trimmed();
                pending->remove(0, end + 1);
                if (command == QStringLiteral("!drop")) {
                    Print(QStringLiteral("dropping every connection"));
                    // Walks a copy because aborting a socket can run its disconnected handler,
                    // which erases from lines; qobject_cast skips the serial device, so !drop
                    // leaves the serial line open.
                    for (const auto& l : std::vector(lines)) {
                        if (auto* s = qobject_cast<QTcpSocket*>(l.first))
                            s->abort();
                    }
                } else if (command.startsWith(QStringLiteral("!say "))) {
                    for (const auto& l : lines)
                        l.second->Write(command.mid(5));
                }
            }
        });
    }
    // Runs until the application is quit; the lambdas that refer to main's locals depend on them
    // staying alive until this returns.
    return QCoreApplication::exec();
}
