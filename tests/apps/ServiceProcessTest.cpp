// Zentor under a supervisor that plays systemd: the notification socket is a datagram socket
// the test owns, as systemd's is.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// One datagram from Zentor, with the time it was received, in milliseconds since the socket was
// bound.
struct TNotice
{
    qint64 atMs;
    QByteArray text;
};

// The receiving end of NOTIFY_SOCKET.
class TNotifySocket
{
public:
    explicit TNotifySocket(const QString& path)
        : m_path(path)
    {
        // SOCK_CLOEXEC keeps this descriptor out of the Zentor child the test starts later.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The path must be shorter than sun_path, so at least one byte of the zeroed address stays
        // as its terminating NUL.
        if (m_fd < 0 || name.size() >= static_cast<qsizetype>(sizeof(addr.sun_path)))
            return;
        std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
        // If bind fails, the descriptor is closed and m_fd becomes -1, so Valid reports false.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // The clock starts after binding, so every notice time and Now are measured from the
        // socket's creation.
        m_clock.start();
    }
    ~TNotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Valid() const { return m_fd >= 0; }

    // Receives until the condition holds on what came so far; false after timeoutMs.
    bool WaitFor(const std::function<bool(const std::vector<TNotice>&)>& done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before each receive, so a condition that already holds returns
        // true without waiting; the 50 ms poll keeps the timeout checked about that often.
        while (!done(m_notices)) {
            if (t.elapsed() > timeoutMs)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[4096];
                // At most one datagram is taken per loop; a datagram longer than 4096 bytes would
                // be cut at the buffer size.
                const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
                // Errors and empty datagrams are dropped, and each notice gets its receive time
                // rather than its send time.
                if (n > 0)
                    m_notices.push_back({m_clock.elapsed(), QByteArray(buffer, static_cast<qsizetype>(n))});
            }
        }
        return true;
    }

    const std::vector<TNotice>& Notices() const { return m_notices; }
    // The notices other than watchdog pings, in order, with their first line only.
    QList<QByteArray> States() const
    {
        QList<QByteArray> states;
        for (const TNotice& n : m_notices)
            if (n.text != "WATCHDOG=1")
                states.append(n.text.split('\n').first());
        return states;
    }
    int Pings(qint64 fromMs, qint64 toMs) const
    {
        int count = 0;
        for (const TNotice& n : m_notices)
            count += n.text == "WATCHDOG=1" && n.atMs >= fromMs && n.atMs <= toMs ? 1 : 0;
        return count;
    }
    qint64 Now() const { return m_clock.elapsed(); }

private:
    QString m_path;
    int m_fd = -1;
    QElapsedTimer m_clock;
    std::vector<TNotice> m_notices;
};

// Counts notices whose first line equals the text and holds once there are at least the given
// number, so Has(n, "READY=1", 2) waits for the second READY.
bool Has(const std::vector<TNotice>& notices, const QByteArray& text, int times = 1)
{
    int seen = 0;
    for (const TNotice& n : notices)
        seen += n.text.split('\n').first() == text ? 1 : 0;
    return seen >= times;
}

TEST(ServiceProcessTest, TellsTheSupervisorReadyReloadingStoppingAndPingsTheWatchdog)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TNotifySocket notify(home.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(notify.Valid());

    QProcess zentor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WATCHDOG_PID is removed because, by the systemd convention, a value naming another process
    // would tell Zentor the watchdog is not its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZENTOR_HOME", "WATCHDOG_PID"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), home.filePath(QStringLiteral("notify")));
    const int watchdogMs = 400; // pinged every 200 ms
    // WATCHDOG_USEC is in microseconds: 400 ms becomes 400000.
    env.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdogMs * 1000));
    zentor.setProcessEnvironment(env);
    zentor.start(QStringLiteral(ZENTOR_BINARY),
                 {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(zentor.waitForStarted(10000));
    // A guard declared after the start, so every exit from the test, including a failed ASSERT,
    // kills a Zentor that is still running.
    struct TKill
    {
        QProcess& p;
        ~TKill()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } kill{zentor};

    // Ready once the start-up sequence has run, which is after the first pings.
    ASSERT_TRUE(notify.WaitFor([](const auto& n) { return Has(n, "READY=1"); }, 30000))
        << zentor.readAllStandardError().toStdString();
    // Watchdog pings are left out of States, so READY=1 must be the only other notice so far.
    EXPECT_EQ(notify.States(), QList<QByteArray>{"READY=1"});
    EXPECT_GT(notify.Pings(0, notify.Now()), 0);

    // Pings at half the limit: over two seconds about ten, with room for a busy machine.
    const qint64 from = notify.Now();
    // The condition ignores the notices and only ends the wait once two seconds have passed, while
    // pings keep being collected.
    notify.WaitFor([&](const auto&) { return notify.Now() - from >= 2000; }, 5000);
    const int pings = notify.Pings(from, notify.Now());
    EXPECT_GE(pings, 4);
    // At one ping per 200 ms, 2000 ms gives about 10; the range 4 to 16 allows for scheduling
    // delays in either direction.
    EXPECT_LE(pings, 16);

    ::kill(static_cast<pid_t>(zentor.processId()), SIGHUP);
    // SIGHUP asks for a reload; its end is seen as a second READY=1.
    ASSERT_TRUE(notify.WaitFor([](const auto& n) { return Has(n, "READY=1", 2); }, 20000));
    EXPECT_EQ(notify.States(), (QList<QByteArray>{"READY=1", "RELOADING=1", "READY=1"}));
    bool stamped = false;
    for (const TNotice& n : notify.Notices())
        stamped |= n.text.startsWith("RELOADING=1\nMONOTONIC_USEC=");
    EXPECT_TRUE(stamped); // newer systemd matches the reload by it

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    ASSERT_TRUE(notify.WaitFor([](const auto& n) { return Has(n, "STOPPING=1"); }, 20000));
    ASSERT_TRUE(zentor.waitForFinished(20000));
    EXPECT_EQ(zentor.exitCode(), 0);
    // A condition that never holds turns WaitFor into a 300 ms collection of any late datagrams;
    // its false result is ignored.
    notify.WaitFor([](const auto&) { return false; }, 300);
    EXPECT_EQ(notify.States(), (QList<QByteArray>{"READY=1", "RELOADING=1", "READY=1", "STOPPING=1"}));
    // No pings after the stop was announced.
    qint64 stoppedAt = 0;
    for (const TNotice& n : notify.Notices())
        if (n.text == "STOPPING=1")
            stoppedAt = n.atMs;
    // Measured from the last STOPPING=1; the window includes that moment, so a ping received in
    // the same millisecond would also fail the check.
    EXPECT_EQ(notify.Pings(stoppedAt, notify.Now()), 0);
}

// Under the journal (standard error is the stream JOURNAL_STREAM names) errors carry their syslog
// priority; standard error of a terminal or a file keeps plain lines.
TEST(ServiceProcessTest, ErrorsCarryTheirPriorityOnlyWhenStandardErrorIsTheJournal)
{
    struct TCase
    {
        const char* name;
        const char* journalStream; // a shell word
        bool prefixed;
    };
    // In the first case the shell sets JOURNAL_STREAM to the device and inode of its own standard
    // error, the pipe QProcess reads, so it names the real stream; "1:2" names no stream this
    // process has.
    const TCase cases[] = {
        {"standard error is the journal", "$(stat -L -c %d:%i /proc/self/fd/2)", true},
        {"an inherited variable naming another stream", "1:2", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        {
            // A host that refuses the connection gives an error soon after start-up.
            QFile ini(home.filePath(QStringLiteral("Zentor.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[General]\r\nConnectType=1\r\n[TCPIP]\r\nIPAddress=127.0.0.1\r\nListenPort=1\r\n");
        }
        QProcess zentor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZENTOR_HOME", "NOTIFY_SOCKET"})
            env.remove(QString::fromLatin1(name));
        // The binary and home go in as variables and are quoted in the command, so only the
        // journal-stream word is spliced into the shell text.
        env.insert(QStringLiteral("ZENTOR"), QStringLiteral(ZENTOR_BINARY));
        env.insert(QStringLiteral("ZENTOR_TEST_HOME"), home.path());
        zentor.setProcessEnvironment(env);
        // exec replaces the shell with Zentor, so processId and the SIGTERM below reach Zentor
        // itself.
        zentor.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("JOURNAL_STREAM=%1 exec \"$ZENTOR\" --headless --home \"$ZENTOR_TEST_HOME\"")
                 .arg(QString::fromLatin1(c.journalStream))});
        ASSERT_TRUE(zentor.waitForStarted(10000));
        QByteArray err;
        QElapsedTimer t;
        t.start();
        // The application log has every error, whatever standard error is.
        const auto logged = [&] {
            QFile log(home.filePath(QStringLiteral("ZentorAppInfo.txt")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Connection refused");
        };
        // Standard error is drained every 100 ms while waiting for the log line, so output written
        // before the stop is also kept in err.
        while (!logged() && t.elapsed() < 30000) {
            zentor.waitForReadyRead(100);
            err += zentor.readAllStandardError();
        }
        EXPECT_TRUE(logged());
        ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
        // A hung Zentor is killed, so the loop's next case starts with no child left behind.
        const bool finished = zentor.waitForFinished(20000);
        if (!finished) {
            zentor.kill();
            zentor.waitForFinished(5000);
        }
        // Picks up whatever Zentor wrote to standard error while shutting down.
        err += zentor.readAllStandardError();
        EXPECT_TRUE(finished);
        if (c.prefixed) {
            // "<3>" is the syslog error priority; the check needs the full line with its newline.
            EXPECT_TRUE(err.contains("<3>Text IP Socket Error: Connection refused\n")) << err.toStdString();
        } else {
            EXPECT_FALSE(err.contains("<3>")) << err.toStdString();
            // Neither the error nor the warning prefix may appear when JOURNAL_STREAM does not
            // name the actual standard error.
            EXPECT_FALSE(err.contains("<4>")) << err.toStdString();
        }
    }
}

} // namespace
