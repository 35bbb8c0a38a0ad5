/*
 * Wraps child processes that tests talk to: a socat pair of pseudo-terminals, and simulator
 * programs started with --stdin so that Send can type console lines into them. Each Start launches
 * the program and then polls its output for up to 10 s for the line that names its port, device or
 * serial line. It fails early if the process ends. Output and the Start loops both append to
 * m_output, so patterns are matched against everything printed so far, and Commands parses that
 * same text.
 */
#include "PeerProcesses.h"

#include "ChildProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

TSocatPair::TSocatPair()
{
    EndsWithTest(m_process);
}

TSocatPair::~TSocatPair()
{
    StopProcess(m_process, 3000);
}

bool TSocatPair::Start()
{
    // With two -d flags socat logs the terminals it opens on stderr, which the loop below reads.
    m_process.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                                              QStringLiteral("pty,raw,echo=0")});
    if (!m_process.waitForStarted(5000))
        return false;
    static const QRegularExpression pty(QStringLiteral("PTY is (/dev/pts/\\d+)"));
    QString err;
    QElapsedTimer t;
    t.start();
    // Gathers stderr until socat reports its data transfer loop or 10 s pass; an incomplete read
    // shows up below as fewer than two names.
    while (!err.contains(QStringLiteral("starting data transfer loop")) && t.elapsed() < 10000) {
        m_process.waitForReadyRead(100);
        err += QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    QStringList found;
    for (auto it = pty.globalMatch(err); it.hasNext();)
        found.append(it.next().captured(1));
    if (found.size() < 2)
        return false;
    // The two terminals are taken in the order socat named them.
    m_first = found[0];
    m_second = found[1];
    return true;
}

QStringList TSocatPair::TerminalSettings(const QString& device)
{
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-a"), QStringLiteral("-F"), device});
    // A timeout, a crash or a nonzero exit gives an empty list.
    if (!stty.waitForFinished(5000) || stty.exitStatus() != QProcess::NormalExit || stty.exitCode() != 0)
        return {};
    // Splitting on whitespace and semicolons turns "speed 9600 baud; rows 0;" into "speed",
    // "9600", "baud", "rows", "0".
    static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
    return QString::fromLocal8Bit(stty.readAllStandardOutput()).split(separators, Qt::SkipEmptyParts);
}

TSimulatorProcess::TSimulatorProcess()
{
    EndsWithTest(m_process);
}

TSimulatorProcess::~TSimulatorProcess()
{
    Stop();
}

void TSimulatorProcess::Stop()
{
    StopProcess(m_process, 3000);
}

void TSimulatorProcess::Send(const QString& line)
{
    m_process.write((line + u'\n').toLocal8Bit());
    // Waits up to 1 s so the line has been handed to the program before the test goes on.
    m_process.waitForBytesWritten(1000);
}

QString TSimulatorProcess::Output()
{
    // Drains what is new and keeps earlier text, so each call returns at least what the last one
    // did.
    m_output += QString::fromLocal8Bit(m_process.readAll());
    return m_output;
}

bool THostSimProcess::Start(const QStringList& extra, int textPort)
{
    // Ends any earlier run and clears its output, so that old listening lines cannot match.
    Stop();
    m_output.clear();
    QStringList args = {QStringLiteral("--text-port"), QString::number(textPort), QStringLiteral("--xfr-port"),
                        QStringLiteral("0"), QStringLiteral("--stdin")};
    args += extra;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(ZENTOR_HOSTSIM), args);
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression text(QStringLiteral("text server listening on [\\d.]+:(\\d+)"));
    static const QRegularExpression xfr(QStringLiteral("transfer server listening on [\\d.]+:(\\d+)"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        m_process.waitForReadyRead(100);
        m_output += QString::fromLocal8Bit(m_process.readAll());
        const auto a = text.match(m_output);
        const auto b = xfr.match(m_output);
        if (a.hasMatch() && b.hasMatch()) {
            m_textPort = a.captured(1).toInt();
            m_xfrPort = b.captured(1).toInt();
            return true;
        }
        // Checked after matching, so a program that printed both ports before exiting still counts
        // as started.
        if (m_process.state() != QProcess::Running)
            return false;
    }
    return false;
}

bool THostSimProcess::StartSerial(const QString& device, const QStringList& extra)
{
    Stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(ZENTOR_HOSTSIM), QStringList{QStringLiteral("--serial"), device, QStringLiteral("--stdin")} + extra);
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    // Serial mode prints no port; the "serial line on" text is the only sign of success.
    while (t.elapsed() < 10000 && !m_output.contains(QStringLiteral("serial line on"))) {
        m_process.waitForReadyRead(100);
        m_output += QString::fromLocal8Bit(m_process.readAll());
        if (m_process.state() != QProcess::Running)
            return false;
    }
    // Checked again because the loop also ends on the timeout.
    return m_output.contains(QStringLiteral("serial line on"));
}


bool TRdsSimProcess::Start(const QStringList& args)
{
    Stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(ZENTOR_RDSSIM), args + QStringList{QStringLiteral("--stdin")});
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on [\\d.]+:(\\d+)"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        m_process.waitForReadyRead(100);
        m_output += QString::fromLocal8Bit(m_process.readAll());
        // In TCP mode the port comes from the listening line; in serial mode the "serial line on"
        // text is success without a port.
        if (const auto m = listening.match(m_output); m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
        if (m_output.contains(QStringLiteral("serial line on")))
            return true;
        if (m_process.state() != QProcess::Running)
            return false;
    }
    return false;
}


QStringList TRdsSimProcess::Commands()
{
    QStringList out;
    // Reads through Output, so it also drains new output. A line such as "t recv PS=A" yields
    // "PS=A", the text after " recv ".
    for (const QString& line : Output().split(u'\n')) {
        const qsizetype at = line.indexOf(QStringLiteral(" recv "));
        if (at >= 0)
            out.append(line.mid(at + 6));
    }
    return out;
}
