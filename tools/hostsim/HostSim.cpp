/*
 * Simulates the host end that Zentor connects to, over either one serial line or a pair of TCP
 * servers, one for text and one for file transfers. Start opens whichever one the options choose.
 * It then drives PlayReport from one timer, which steps through a script file or cycles through a
 * cart list. Text clients share m_users, a map from each socket to the name it logged in with;
 * broadcasts, the user list and private messages all go through that map. Information requests are
 * answered on either kind of line. A transfer connection gets one requested file from the served
 * folder, or a generated listing, and is then closed.
 */
#include "HostSim.h"

#include "HostFileName.h"
#include "nvTextCodec.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

namespace {

// Writes one line to stdout in the local 8-bit encoding and flushes it at once, so the output
// shows up immediately even when stdout is a pipe.
void Print(const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Pads with spaces or cuts to exactly width characters, because truncation is on: width 4 turns
// "M1" into "M1  " and "M0012" into "M001".
QString Field(QString s, int width)
{
    return s.leftJustified(width, u' ', true);
}

} // namespace

THostSim::THostSim(const THostSimOptions& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
}

// Every log line starts with the wall-clock time, to the millisecond.
void THostSim::Log(const QString& text)
{
    Print(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + text);
}

// Opens the serial line if a device is named, otherwise both TCP servers, and then arms the play
// timer. On the first failure it prints the error and returns false. A script file wins over the
// cart list. With neither, or with an interval of zero or less, no timer runs.
bool THostSim::Start()
{
    if (!m_options.SerialDevice.isEmpty()) {
        m_serial = new QSerialPort(m_options.SerialDevice, this);
        if (!m_serial->open(QIODevice::ReadWrite)) {
            Print(QStringLiteral("error: cannot open %1: %2").arg(m_options.SerialDevice, m_serial->errorString()));
            return false;
        }
        m_serial->setFlowControl(QSerialPort::NoFlowControl);
        connect(m_serial, &QSerialPort::readyRead, this, &THostSim::OnSerialData);
        Print(QStringLiteral("serial line on %1").arg(m_options.SerialDevice));
    } else {
        const QHostAddress address(m_options.ListenAddress);
        m_text = new QTcpServer(this);
        if (!m_text->listen(address, static_cast<quint16>(m_options.TextPort))) {
            Print(QStringLiteral("error: text server: %1").arg(m_text->errorString()));
            return false;
        }
        connect(m_text, &QTcpServer::newConnection, this, &THostSim::OnTextConnection);
        m_xfr = new QTcpServer(this);
        if (!m_xfr->listen(address, static_cast<quint16>(m_options.XfrPort))) {
            Print(QStringLiteral("error: transfer server: %1").arg(m_xfr->errorString()));
            return false;
        }
        connect(m_xfr, &QTcpServer::newConnection, this, &THostSim::OnXfrConnection);
        Print(QStringLiteral("text server listening on %1:%2").arg(m_options.ListenAddress).arg(m_text->serverPort()));
        Print(QStringLiteral("transfer server listening on %1:%2").arg(m_options.ListenAddress).arg(m_xfr->serverPort()));
    }
    if (!m_options.ScriptFile.isEmpty()) {
        QFile f(m_options.ScriptFile);
        if (!f.open(QIODevice::ReadOnly)) {
            Print(QStringLiteral("error: cannot read %1").arg(m_options.ScriptFile));
            return false;
        }
        // Script lines are decoded from Windows-1252 and trimmed, and kept unless they are empty
        // or start with "#". Each tick of DelayMs plays one of them.
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QString s = nv::FromWin1252(line).trimmed();
            if (!s.isEmpty() && !s.startsWith(u'#'))
                m_script.append(s);
        }
        connect(&m_playTimer, &QTimer::timeout, this, &THostSim::PlayNextScriptLine);
        m_playTimer.start(m_options.DelayMs);
    } else if (!m_options.Carts.isEmpty() && m_options.IntervalMs > 0) {
        connect(&m_playTimer, &QTimer::timeout, this, &THostSim::PlayNextCart);
        m_playTimer.start(m_options.IntervalMs);
    }
    return true;
}

// Builds a fixed-width play report: cart "M001" on channel 1 with length "3:45" gives "1PM001  0
// 3:45  1".
QString THostSim::StandardReport(const QString& cart, int channel, const QString& length)
{
    return QStringLiteral("1P") + Field(cart, 4) + QStringLiteral("  0 ") + Field(length, 5) + u' ' + QString::number(channel);
}

// Appends bracketed fields to the standard report; in cart mode this gives, for example,
// "...[1][MUSIC][Title M001][Artist M001]".
QString THostSim::ExtendedReport(const QString& cart, int channel, const QString& category, const QString& title,
                                 const QString& artist, const QString& length)
{
    return StandardReport(cart, channel, length) + QStringLiteral("[1][") + category + QStringLiteral("][") + title
           + QStringLiteral("][") + artist + u']';
}

// Answers items 1 to 4 from the options as "1I", then the item in two digits, the value's length
// in three digits and the value itself: item 3 with Stations "ABC" gives "1I03003ABC". Any other
// item gives an empty string, and callers send nothing for it.
QString THostSim::InformationReport(int item) const
{
    QString value;
    switch (item) {
    case 1:
        value = QString::number(m_options.Node);
        break;
    case 2:
        value = m_options.WorkDir;
        break;
    case 3:
        value = m_options.Stations;
        break;
    case 4:
        value = QString::number(m_options.AuditStation);
        break;
    default:
        return {};
    }
    return QStringLiteral("1I%1%2").arg(item, 2, 10, QLatin1Char('0')).arg(value.size(), 3, 10, QLatin1Char('0')) + value;
}

// On the serial line a report is framed by ESC and CR; over TCP it goes to every text client with
// a "6" in front.
void THostSim::PlayReport(const QString& report)
{
    Log(QStringLiteral("play ") + report);
    if (m_serial) {
        m_serial->write('\x1b' + nv::ToWin1252(report) + '\r');
        return;
    }
    SendToAll(QStringLiteral("6") + report);
}

// Goes to each connected text socket, including sockets that have not sent a name yet.
void THostSim::SendToAll(const QString& line)
{
    const QByteArray bytes = nv::ToWin1252(line + QStringLiteral("\r\n"));
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
        it.key()->write(bytes);
}

// Each name is followed by a tab, with the chat bot last: users alice and bob with bot "Bot" give
// "3alice\tbob\tBot\t". A client without a name still adds an empty entry.
void THostSim::SendUserList()
{
    QString list = QStringLiteral("3");
    for (const QString& name : m_users)
        list += name + u'\t';
    if (!m_options.ChatBot.isEmpty())
        list += m_options.ChatBot + u'\t';
    SendToAll(list);
}

// "!status " is followed by one character and a text: "!status A on air" sends "5Aon air". "!raw "
// sends the rest unchanged, "!drop" closes every text connection, and any other non-blank line is
// played as a report.
void THostSim::HandleConsoleLine(const QString& line)
{
    if (line.startsWith(QStringLiteral("!status "))) {
        SendToAll(QStringLiteral("5") + line.mid(8, 1) + line.mid(9).trimmed());
    } else if (line.startsWith(QStringLiteral("!raw "))) {
        SendToAll(line.mid(5));
    } else if (line == QStringLiteral("!drop")) {
        // keys() returns a copy, so a disconnected handler that removes a socket from m_users does
        // not disturb this loop.
        for (QTcpSocket* s : m_users.keys())
            s->disconnectFromHost();
    } else if (!line.trimmed().isEmpty()) {
        PlayReport(line);
    }
}

void THostSim::PlayNextScriptLine()
{
    // Plays one line per tick and stops the timer after the last line.
    if (m_scriptAt >= m_script.size()) {
        m_playTimer.stop();
        return;
    }
    HandleConsoleLine(m_script[m_scriptAt++]);
}

void THostSim::PlayNextCart()
{
    // The counter only grows and the modulo cycles through the list, so the list starts again
    // after its last cart. Start connects this slot only when Carts is non-empty.
    const QString cart = m_options.Carts[m_cartAt++ % m_options.Carts.size()];
    PlayReport(m_options.Extended ? ExtendedReport(cart, m_options.Channel, QStringLiteral("MUSIC"),
                                                   QStringLiteral("Title ") + cart, QStringLiteral("Artist ") + cart)
                                  : StandardReport(cart, m_options.Channel));
}

// Takes every pending connection. With CloseAtOnce the socket is closed and deleted on disconnect
// without joining m_users. Otherwise it joins with an empty name and gets its own line buffer.
void THostSim::OnTextConnection()
{
    while (QTcpSocket* socket = m_text->nextPendingConnection()) {
        Log(QStringLiteral("text connection from %1").arg(socket->peerAddress().toString()));
        if (m_options.CloseAtOnce) {
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        m_users.insert(socket, QString());
        auto buffer = std::make_shared<QByteArray>();
        // The lambda holds the buffer through a shared_ptr, so the buffer lasts as long as the
        // connection. Input is split on LF and a trailing CR is removed; a partial line waits for
        // the next read.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            qsizetype end;
            while ((end = buffer->indexOf('\n')) >= 0) {
                QByteArray line = buffer->left(end);
                buffer->remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                OnTextLine(socket, nv::FromWin1252(line));
            }
        });
        // The socket is removed before SendUserList runs, so the closed client is left out of the
        // list the others receive.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Log(QStringLiteral("text connection closed"));
            m_users.remove(socket);
            socket->deleteLater();
            SendUserList();
        });
    }
}

// Dispatches on the first character: "1" sets the sender's name and resends the user list, "5"
// carries an information request, "2" is a chat line for everyone and "4" is a private message.
// Empty and other lines are only logged.
void THostSim::OnTextLine(QTcpSocket* socket, const QString& line)
{
    Log(QStringLiteral("recv ") + line);
    if (line.isEmpty())
        return;
    switch (line[0].unicode()) {
    case u'1':
        m_users[socket] = line.mid(1);
        SendUserList();
        break;
    case u'5': {
        const QString command = line.mid(1);
        // Only "I" followed by exactly two characters is answered, and only to the socket that
        // asked.
        if (command.size() == 3 && command.startsWith(u'I')) {
            const QString report = InformationReport(command.mid(1).toInt());
            if (!report.isEmpty())
                socket->write(nv::ToWin1252(QStringLiteral("6") + report + QStringLiteral("\r\n")));
        }
        break;
    }
    case u'2':
        SendToAll(QStringLiteral("2") + m_users.value(socket) + QStringLiteral(": ") + line.mid(1));
        if (!m_options.ChatBot.isEmpty())
            SendToAll(QStringLiteral("2") + m_options.ChatBot + QStringLiteral(": heard you, ") + m_users.value(socket) + u'.');
        break;
    case u'4': {
        // The name runs from after the "4" to the tab: "4bob\thi" gives "bob" and "hi". Without a
        // tab the whole rest is the name and the text is empty. Every user with that name gets the
        // message.
        const qsizetype tab = line.indexOf(u'\t');
        const QString to = line.mid(1, tab < 0 ? -1 : tab - 1);
        // A message addressed to the chat bot gets an automatic reply to the sender only, and
        // nobody else receives it.
        if (!m_options.ChatBot.isEmpty() && to == m_options.ChatBot) {
            socket->write(nv::ToWin1252(QStringLiteral("4") + m_options.ChatBot + QStringLiteral(": got your private message.\r\n")));
            break;
        }
        for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
            if (it.value() == to)
                it.key()->write(nv::ToWin1252(QStringLiteral("4") + m_users.value(socket) + QStringLiteral(": ")
                                              + (tab < 0 ? QString() : line.mid(tab + 1)) + QStringLiteral("\r\n")));
        }
        break;
    }
    default:
        break;
    }
}

// Returns the requested file's bytes, or an empty array when HostFileLocalName rejects the name or
// nothing is found.
QByteArray THostSim::ServedFile(const QString& hostName) const
{
    QString local;
    if (!HostFileLocalName(hostName, &local, nullptr))
        return {};
    // Both slash kinds separate folders and empty parts are dropped, so "LOGS\\0305.LOG" reads
    // FilesDir/LOGS/0305.LOG.
    const QStringList parts = hostName.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    // Joined as text: QDir would take a name that begins with ":" for a resource path.
    QFile f(m_options.FilesDir + u'/' + parts.join(u'/'));
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    // Without a listing of its own the served folder describes itself.
    if (parts.size() == 1 && local.compare(QStringLiteral("nvDirInfo.Dat"), Qt::CaseInsensitive) == 0)
        return DirInfoBytes(ServedListing());
    return {};
}

// Lists every file under FilesDir with host-style paths: WorkDir without its trailing backslashes,
// then the subfolder with backslashes and a trailing one. With WorkDir "C:\\HOST\\",
// FilesDir/LOGS/0305.LOG becomes path "C:\\HOST\\LOGS\\" and name "0305.LOG". Files at the top get
// the path "C:\\HOST\\".
TDirListing THostSim::ServedListing() const
{
    TDirListing listing;
    QString base = m_options.WorkDir;
    while (base.endsWith(u'\\'))
        base.chop(1);
    listing.BaseDir = base;
    const QDir root(m_options.FilesDir);
    QDirIterator it(m_options.FilesDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.nextFileInfo());
        QString folder = root.relativeFilePath(info.absolutePath());
        folder = folder == QStringLiteral(".") ? QString() : folder.replace(u'/', u'\\') + u'\\';
        listing.Records.append({base + u'\\' + folder, info.fileName(), info.lastModified(), info.size()});
    }
    // Sorting by path plus name makes the listing independent of the order in which the directory
    // is iterated.
    std::sort(listing.Records.begin(), listing.Records.end(),
              [](const TDirInfoRecord& a, const TDirInfoRecord& b) { return a.Path + a.Name < b.Path + b.Name; });
    return listing;
}

// Each transfer connection gets its own buffer and line count, shared by its handler across reads.
// The first line is counted and skipped, and the second is handled as the request.
void THostSim::OnXfrConnection()
{
    while (QTcpSocket* socket = m_xfr->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto lines = std::make_shared<int>(0);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, lines] {
            *buffer += socket->readAll();
            qsizetype end;
            while ((end = buffer->indexOf('\n')) >= 0) {
                QString line = nv::FromWin1252(buffer->left(end)).trimmed();
                buffer->remove(0, end + 1);
                Log(QStringLiteral("xfr recv ") + line);
                if (++*lines < 2)
                    continue; // the log-in line "25" + name
                // The request: type digits, then the name, a host path below the served
                // folder ("LOGS\\0305.LOG"). Nothing outside the served folder is sent.
                qsizetype digits = 0;
                while (digits < line.size() && line[digits].isDigit())
                    ++digits;
                const QString name = line.mid(digits);
                QByteArray content;
                // With EmptyTransfers set or no FilesDir given, the reply is empty.
                if (!m_options.EmptyTransfers && !m_options.FilesDir.isEmpty())
                    content = ServedFile(name);
                Log(QStringLiteral("xfr send %1 (%2 bytes)").arg(name).arg(content.size()));
                // Each connection gets a single reply: the content, possibly empty, is written and
                // the socket is closed. Any data after the request line is ignored.
                socket->write(content);
                socket->disconnectFromHost();
                return;
            }
        });
    }
}

// Frames run from ESC to CR. Bytes before an ESC are dropped, and an unfinished frame is kept from
// its ESC for the next read. Only information requests get an answer.
void THostSim::OnSerialData()
{
    m_serialBuffer += m_serial->readAll();
    for (;;) {
        const qsizetype start = m_serialBuffer.indexOf('\x1b');
        if (start < 0) {
            m_serialBuffer.clear();
            return;
        }
        const qsizetype end = m_serialBuffer.indexOf('\r', start);
        if (end < 0) {
            m_serialBuffer.remove(0, start);
            return;
        }
        const QString command = nv::FromWin1252(m_serialBuffer.mid(start + 1, end - start - 1));
        m_serialBuffer.remove(0, end + 1);
        Log(QStringLiteral("serial recv ") + command);
        if (command.size() == 3 && command.startsWith(u'I')) {
            const QString report = InformationReport(command.mid(1).toInt());
            if (!report.isEmpty())
                m_serial->write('\x1b' + nv::ToWin1252(report) + '\r');
        }
    }
}
