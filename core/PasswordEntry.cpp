/*
 * Reads an FTP password from a terminal, with echo turned off, or from piped standard input, and
 * writes it in scrambled form to a section of the settings file. SetFtpPassword calls
 * ReadPasswordTwice, which calls ReadSecret once or twice. ReadSecret saves the terminal state in
 * globals so that the signal handler can give the echo back if the program is ended during the
 * prompt. Every message goes to standard error through Say.
 */
#include "PasswordEntry.h"

#include "Settings.h"
#include "nvIniFiles.h"

#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace PasswordEntry {
namespace {

// Converts to the local 8-bit encoding and flushes at once, so a prompt shows before reading
// begins.
void Say(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The terminal as it was before echo went off, for a signal that ends the program mid-prompt.
int g_quietFd = -1;
termios g_saved{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts back the saved terminal state, then resets the signal to its default action and raises it
// again, so the program ends as it would have without the handler.
void RestoreEchoAndEnd(int number)
{
    ::tcsetattr(g_quietFd, TCSANOW, &g_saved);
    ::signal(number, SIG_DFL);
    ::raise(number);
}

} // namespace

bool ReadSecret(std::FILE* in, bool echoOff, QString* line)
{
    const int fd = ::fileno(in);
    termios saved{};
    // Echo is changed only when asked for, when the stream is a terminal and when its current
    // settings could be read; restore guards both the change and the putting back.
    const bool restore = echoOff && ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
    // The previous handler of each ending signal, put back once the line is read.
    struct sigaction before[std::size(kEndingSignals)] = {};
    if (restore) {
        // Ctrl+C at the prompt ends the program as usual, with the echo given back first.
        g_quietFd = fd;
        g_saved = saved;
        struct sigaction restoring = {};
        restoring.sa_handler = RestoreEchoAndEnd;
        sigemptyset(&restoring.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &restoring, &before[i]);
        termios quiet = saved;
        // Only ECHO is cleared; line input stays on, so reading still stops at Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSANOW, &quiet);
    }
    QByteArray bytes;
    int c = 0;
    // any tells an empty line from the end of input: a lone newline returns true with an empty
    // line, while an immediate EOF returns false.
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        bytes.append(static_cast<char>(c));
    }
    if (restore) {
        ::tcsetattr(fd, TCSANOW, &saved);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &before[i], nullptr);
        // The typed newline was not echoed, so one is written to keep the next output on a new
        // line.
        Say(QStringLiteral("\n"));
    }
    // A carriage return left by a CRLF line end is dropped.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    *line = QString::fromLocal8Bit(bytes);
    return any;
}

bool ReadPasswordTwice(std::FILE* in, const QString& prompt, QString* password)
{
    // Piped input is read once, with no prompt and no change to echo.
    const bool terminal = ::isatty(::fileno(in));
    if (terminal) {
        QString again;
        Say(prompt);
        if (!ReadSecret(in, true, password))
            return false;
        Say(QStringLiteral("Enter it again: "));
        if (!ReadSecret(in, true, &again))
            return false;
        if (*password != again) {
            Say(QStringLiteral("zentor: the two passwords differ; nothing was stored\n"));
            return false;
        }
    } else if (!ReadSecret(in, false, password)) {
        Say(QStringLiteral("zentor: no password on standard input; nothing was stored\n"));
        return false;
    }
    // An empty password is refused on both paths, including two matching empty lines.
    if (password->isEmpty()) {
        Say(QStringLiteral("zentor: an empty password is not stored\n"));
        return false;
    }
    return true;
}

int SetFtpPassword(const QString& iniFile, const QString& section, std::FILE* in)
{
    QString password;
    if (!ReadPasswordTwice(in, QStringLiteral("Password for [%1]: ").arg(section), &password))
        return 1;
    const TZentorIni ini(iniFile);
    // The password is scrambled with the file's own offset before being written to key Pwd; a
    // failed write gives exit status 1.
    if (!ini.Editor().WriteStr(section, QStringLiteral("Pwd"),
                               StoredFtpPassword(password, ini.ScrambleOffset()))) {
        Say(QStringLiteral("zentor: unable to write %1\n").arg(iniFile));
        return 1;
    }
    Say(QStringLiteral("zentor: the password of [%1] is stored in %2; a running Zentor takes it on SIGHUP\n")
            .arg(section, iniFile));
    return 0;
}

} // namespace PasswordEntry
