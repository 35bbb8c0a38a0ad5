// The host message protocol: what the records of the host link mean to the controller, the
// requests it sends back, and the connection commands of the main window.

#include "Main.h"

#include "HostFileName.h"
#include "LogFacade.h"
#include "dmClient.h"
#include "nvHome.h"
#include "nvTicks.h"
#include "nvUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

QString Size(qint64 bytes)
{
    // The English locale groups thousands, so 1234567 bytes shows as "1,234,567".
    return QLocale(QLocale::English).toString(bytes);
}

QString Now(const QDateTime& t)
{
    // Month/day/year with a twelve-hour clock and an AM/PM marker.
    return t.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss AP"));
}

// The text with every control character (line ends, tabs) as a blank.
QString ControlsAsBlanks(QString s)
{
    for (QChar& c : s) {
        // Only code units below 32 are replaced; DEL and all other characters stay.
        if (c.unicode() < 32)
            c = u' ';
    }
    return s;
}

} // namespace

QString TMainController::HostTextAddressNow() const
{
    return HostTextAddress(TZentorIni(m_iniFileName));
}

bool TMainController::CreateHostLink()
{
    try {
        // If construction or configuration throws, m_ip is reset, and every method below that
        // checks m_ip then does nothing.
        m_ip = std::make_unique<TdmIp>(this);
        connect(m_ip.get(), &TdmIp::SerialData, this, [this](const QByteArray& bytes) {
            // The terminal shows the serial line's raw data, each CR a line break.
            QString text = QString::fromLatin1(bytes);
            // ESC bytes are dropped, and splitting at CR with empty parts skipped turns "A\r\rB"
            // into two lines, "A" and "B".
            text.remove(u'\x1b');
            for (const QString& part : text.split(u'\r', Qt::SkipEmptyParts))
                AddTerminalLine(part);
        });
        ConfigureHostLink();
        return true;
    } catch (const std::exception&) {
        m_ip.reset();
        return false;
    }
}

void TMainController::ConfigureHostLink()
{
    if (!m_ip)
        return;
    // Settings are read afresh from the ini file on each call, so calling this again applies
    // changed settings to the existing link.
    const TZentorIni ini(m_iniFileName);
    TdmIp& ip = *m_ip;
    ip.HostUserName = HostUserName(ini);
    ip.XfrServerAddr = HostXfrAddress(ini);
    ip.XfrTempFile = m_posting.ReceiveFileName();
    // A setting of zero or below gives 1 MB; a setting of 5 gives 5 * 1024 * 1024 = 5242880 bytes.
    ip.XfrMaxBytes = qint64(std::max(1, ini.Int("TCPIP", "XfrMaxSizeMB"))) * 1024 * 1024;
    // Received files land there: a missing folder is made rather than failing every transfer.
    if (!QDir().mkpath(m_posting.XfrDir))
        WriteAppLog(QStringLiteral("CommsSetup"), QStringLiteral("Unable to create the folder ") + m_posting.XfrDir);
    ip.SetTargetServer(HostTextAddress(ini));
    const bool logging = ini.Bool("TCPIP", "EventLogging");
    ip.IpClientDCS().EventLogFile = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("ZentorTxtEvt.Log"));
    ip.IpClientXfr().EventLogFile = nv::JoinPath(nv::ProgramFolder(), QStringLiteral("ZentorXfrEvt.Log"));
    // The start line is written only when logging goes from off to on, not on every
    // reconfiguration while it stays on.
    if (logging && !ip.IpClientDCS().EventLogEnabled) {
        ip.IpClientDCS().EventLogEnabled = true;
        ip.IpClientDCS().WriteEventLog(QStringLiteral("START:").leftJustified(9, u' ') + QStringLiteral("Zentor")
                                       + QStringLiteral(" event logging started. [") + nv::UserName()
                                       + QStringLiteral("] Build: ") + m_buildText);
    }
    ip.IpClientDCS().EventLogEnabled = logging;
    ip.IpClientXfr().EventLogEnabled = logging;
    TnvSerialPort& port = ip.ApdComPortClient();
    port.IniFileName = m_iniFileName;
    const int portNo = ini.Int("Serial", "PortNo");
    // The port is touched only when its number changes. An open port is closed and given 18 ticks
    // before the new number is set; it is not reopened here.
    if (portNo != port.ComNumber) {
        if (port.IsOpen()) {
            port.Close();
            nv::WaitTicks(18);
        }
        port.ComNumber = portNo;
    }
}

void TMainController::ShowIpStatus(const QString& text)
{
    const QString line =
        m_clock().toString(QStringLiteral("MM/dd/yy hh:mm:ss ap")) + QStringLiteral(" - ") + CappedHostLine(text);
    m_ipStatus.append(line);
    // Only the newest 300 status lines are kept; the signal still carries every new line.
    while (m_ipStatus.size() > 300)
        m_ipStatus.removeFirst();
    emit IpStatusAdded(line);
}

void TMainController::AddTerminalLine(const QString& text)
{
    const QString line = CappedHostLine(text);
    m_terminal.append(line);
    // The terminal keeps only the newest 1000 lines.
    while (m_terminal.size() > 1000)
        m_terminal.removeFirst();
    emit TerminalLineAdded(line);
}

void TMainController::WMSerialDataPkt(std::unique_ptr<TWinMessageRecord> record)
{
    // When RecordAs yields nothing, the record is dropped. Otherwise the fields are copied and the
    // record is released before the handling starts.
    auto pkt = RecordAs<TWM_SERIALDATAPKT>(std::move(record));
    if (!pkt)
        return;
    const QChar type = pkt->PktType;
    const int code = pkt->Code;
    const QString data = pkt->Data;
    const int bytes = pkt->ByteCount;
    pkt.reset();
    HandleHostData(type, code, data, bytes);
}

void TMainController::WMIpSendMsg(std::unique_ptr<TWinMessageRecord> record)
{
    // The same pattern: a record of the wrong kind is dropped, and the fields are copied before
    // the record is released.
    auto msg = RecordAs<TWM_IPSENDMSG>(std::move(record));
    if (!msg)
        return;
    const QString text = msg->Text;
    const bool isPrivate = msg->Private;
    const QString user = msg->UserName;
    msg.reset();
    SendChat(text, isPrivate, user);
}

void TMainController::HandleHostData(QChar pktType, int code, const QString& data, int byteCount)
{
    // Packet type letters are matched without regard to case.
    switch (pktType.toUpper().unicode()) {
    case u'F':
        // 'F' packets are file requests. Code 20 fetches the inventory and 24 the directory
        // listing, both under fixed names; 21 to 23 fetch the file named in data; other codes do
        // nothing.
        if (code == 20) {
            ShowIpStatus(QStringLiteral("REQUEST:\tInventory file requested from host."));
            StartFileTransfer(20, QStringLiteral("CMINVZZ.DAT"));
        } else if (code >= 21 && code <= 23) {
            ShowIpStatus(QStringLiteral("REQUEST:\tRequested file ") + data + QStringLiteral(" from host."));
            StartFileTransfer(code, data);
        } else if (code == 24) {
            ShowIpStatus(QStringLiteral("REQUEST:\tRequested updated directory listing from host."));
            StartFileTransfer(24, QStringLiteral("nvDirInfo.Dat"));
        }
        break;
    // Both letters pass the data to HandleHostReport, which looks at its second character.
    case u'I':
    case u'P':
        HandleHostReport(data);
        break;
    case u'Y':
        // 'Y' ends a transfer. Busy is cleared for any code, but FileReceived goes out only for
        // codes 20 to 24, so code 99 (a zero-length file) is only reported.
        SetXfrBusy(false);
        if (code >= 20 && code <= 24)
            emit FileReceived(data);
        if (code == 20) {
            // The inventory is reloaded only when the received file is the configured inventory
            // path, compared without regard to case.
            if (data.toLower() == m_posting.InventoryPath.toLower()) {
                ReloadInventory();
                ShowIpStatus(QStringLiteral("STATUS:\tReceived inventory file. Size: ") + Size(byteCount)
                             + QStringLiteral(" bytes."));
            }
        } else if (code == 23) {
            ShowIpStatus(QStringLiteral("STATUS:\tReceived ") + data + QStringLiteral(" Size: ") + Size(byteCount)
                         + QStringLiteral(" bytes."));
        } else if (code == 24) {
            ShowIpStatus(QStringLiteral("STATUS:\tReceived directory contents file. Size: ") + Size(byteCount)
                         + QStringLiteral(" bytes."));
            LoadDirListing();
        } else if (code == 99) {
            ShowIpStatus(QStringLiteral("ERROR:\tReceived zero-length file. Receive unsuccessful. [") + data + u']');
        }
        break;
    case u'Z':
        // The first character of data selects the line: "2hello" goes to HandleServerLine with
        // line code 2 and the same data, digit included.
        if (!data.isEmpty() && data[0] >= u'0' && data[0] <= u'9')
            HandleServerLine(data[0].unicode() - u'0', data, code);
        break;
    default:
        break;
    }
}

void TMainController::HandleServerLine(int lineCode, const QString& data, int recordCode)
{
    switch (lineCode) {
    case 2:
        // mid(1) drops the line-code digit.
        emit ChatLineAdded(m_chat.Add(data.mid(1)));
        break;
    case 3: {
        // Each name ends at a TAB; the first keeps its TAB (shown as a blank); what follows the
        // last TAB is not a name.
        m_users.clear();
        // Example: "3Ann\tBob\tx" gives rest "Ann\tBob\tx" and the list "Ann " (its kept TAB shown
        // as a blank) and "Bob". The "x" is dropped, and an empty entry between two TABs is
        // skipped without becoming the first.
        const QString rest = data.mid(1);
        qsizetype from = 0;
        for (qsizetype tab = rest.indexOf(u'\t'); tab >= 0; tab = rest.indexOf(u'\t', from)) {
            QString entry = rest.mid(from, tab - from);
            from = tab + 1;
            if (entry.isEmpty())
                continue;
            if (m_users.isEmpty())
                entry += u'\t';
            m_users.append(CappedHostLine(ControlsAsBlanks(entry)));
        }
        emit ChatUsersChanged(m_users);
        break;
    }
    case 4:
        emit ChatLineAdded(m_chat.Add(QStringLiteral("Private message from ") + data.mid(1)));
        break;
    case 5:
        HandleServerStatus(data);
        break;
    case 6:
        AddTerminalLine(m_clock().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" Recv: ") + data.mid(1));
        HandleHostReport(data.mid(1));
        break;
    case 9: {
        // The address shown is the link's target, or the ini setting when there is no link.
        const QString address = m_ip ? m_ip->TargetServer() : HostTextAddressNow();
        if (recordCode == 100) {
            emit HostConnectionChanged(true, address);
            WriteAppLog(QStringLiteral("WMSerialDataPkt"), QStringLiteral("Connected to Audio Host: ") + address);
        } else if (recordCode == 101) {
            emit HostConnectionChanged(false, address);
            WriteAppLog(QStringLiteral("WMSerialDataPkt"), QStringLiteral("Disconnected from Audio Host: ") + address);
            // No disconnect message is shown while closing. The message closes itself with OK
            // after 10000 ms and says whether auto-reconnect is on.
            if (!m_closing) {
                const bool again = m_ip && m_ip->AutoReconnect();
                m_operator.ShowTimedMessage(QStringLiteral("Disconnected from audio server at ") + address + u'.'
                                                + (again ? QStringLiteral("\r\nZentor will attempt to re-connect.")
                                                         : QStringLiteral("\r\nZentor WILL NOT attempt to re-connect.")),
                                            TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK, 10000, TModalResult::mrOk);
            }
        }
        break;
    }
    default:
        // Line codes 0, 1, 7 and 8 land here as well.
        WriteAppLog(QStringLiteral("WMSerialDataPkt"), QStringLiteral("Received unknown IP message Code: \"%1\" Data: %2")
                                                           .arg(lineCode)
                                                           .arg(PeerTextForLog(data)));
        break;
    }
}

void TMainController::HandleServerStatus(const QString& data)
{
    // Data is a digit, a letter, then text: "5Sdisk full" gives the letter 'S' and the text "disk
    // full". Data shorter than two characters gives a null letter, which falls to default.
    const QChar letter = data.size() > 1 ? data[1].toUpper() : QChar();
    const QString text = data.mid(2);
    switch (letter.unicode()) {
    case u'D':
        ShowIpStatus(QStringLiteral("STATUS:\tUpdated directory listing available from server."));
        // Announced files are fetched only with auto-refresh on; otherwise the status line is all
        // that happens.
        if (InventoryAutoRefresh())
            FetchAnnounced(24, QStringLiteral("nvDirInfo.Dat"));
        break;
    case u'I':
        ShowIpStatus(QStringLiteral("STATUS:\tUpdated inventory file available from server."));
        if (InventoryAutoRefresh())
            FetchAnnounced(20, QStringLiteral("CMINVZZ.DAT"));
        break;
    case u'L':
    case u'U':
        ShowIpStatus(QStringLiteral("RECCTRL:\t") + text);
        break;
    case u'S':
        ShowIpStatus(QStringLiteral("ERROR:\t") + text);
        // The error is also shown to the operator as a warning.
        m_operator.Warning(QStringLiteral("Host server reports error:\r\n") + CappedHostLine(text));
        break;
    case u'Z':
        ShowIpStatus(QStringLiteral("REJECTED:\t") + text);
        break;
    default:
        ShowIpStatus(QStringLiteral("STATUS:\tUNRECOGNIZED COMMAND: ") + text);
        break;
    }
}

void TMainController::FetchAnnounced(int type, const QString& name)
{
    if (!m_ip)
        return;
    // While the transfer client is connected or connecting, the file is queued instead of fetched
    // now.
    if (m_ip->IpClientXfr().Connected() || m_ip->IpClientXfr().Connecting()) {
        m_ip->AddToXfrQueue(type, name);
        return;
    }
    m_ip->XfrRequestType = type;
    m_ip->XfrRequestName = name;
    // Unlike StartFileTransfer, the announced name is used as the local file name without
    // HostFileLocalName, and the busy state is not set.
    m_ip->XfrLocalFile = nv::JoinPath(m_posting.XfrDir, name);
    try {
        m_ip->IpClientXfr().Connect(m_ip->XfrServerAddr);
    } catch (const std::exception& e) {
        // A failed connect is reported through PostSerialError with code 2 rather than thrown on.
        m_ip->PostSerialError(2, QStringLiteral("File Xfr Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TMainController::StartFileTransfer(int type, const QString& name)
{
    if (!m_ip)
        return;
    // A request made while a transfer is under way is refused with a message, not queued.
    if (m_ip->IpClientXfr().Connected() || m_ip->IpClientXfr().Connecting()) {
        m_operator.Information(QStringLiteral("Transfer server is active. Try later."));
        return;
    }
    QString localName;
    QString why;
    // HostFileLocalName gives the local name, or the reason the host's name cannot be used; that
    // reason is logged and shown in the status list.
    if (!HostFileLocalName(name, &localName, &why)) {
        WriteAppLog(QStringLiteral("FileXfr"), why);
        ShowIpStatus(QStringLiteral("ERROR:\t") + why);
        return;
    }
    m_ip->XfrRequestType = type;
    m_ip->XfrRequestName = name;
    m_ip->XfrLocalFile = nv::JoinPath(m_posting.XfrDir, localName);
    try {
        // Busy is set before connecting; the 'Y' packet that ends the transfer clears it.
        SetXfrBusy(true);
        m_ip->ConnectXfr();
    } catch (const std::exception& e) {
        m_ip->PostSerialError(2, QStringLiteral("File Xfr Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TMainController::SetXfrBusy(bool busy)
{
    // XfrBusyChanged is emitted only on an actual change.
    if (busy == m_xfrBusy)
        return;
    m_xfrBusy = busy;
    emit XfrBusyChanged(busy);
}

bool TMainController::LoadDirListing()
{
    const QString path = nv::JoinPath(m_posting.XfrDir, QStringLiteral("nvDirInfo.Dat"));
    // A missing listing file fails silently; only a file that exists but does not load gives a
    // warning.
    if (!QFileInfo::exists(path))
        return false;
    QString warning;
    const TDirInfoLoad result = LoadDirInfoFile(path, m_dirListing, &warning);
    if (result != TDirInfoLoad::Loaded) {
        WriteAppLog(QStringLiteral("LoadDirInfo"), warning);
        // The listing also arrives unasked (start-up, the host's announcements): the warning
        // must not hold an unattended station.
        m_operator.ShowTimedMessage(warning, TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK, 10000, TModalResult::mrOk);
        return false;
    }
    // The file's write time becomes the listing date only after a successful load.
    nv::FileWriteTime(path, &m_dirListingDate);
    emit DirListingLoaded();
    return true;
}

void TMainController::HandleHostReport(const QString& report)
{
    if (report.size() < 2)
        return;
    // The first character is not looked at. The second, in any case, selects play start ('P') or
    // host info ('I'); anything else is ignored.
    const QChar kind = report[1].toUpper();
    if (kind == u'P')
        HandlePlayStart(report);
    else if (kind == u'I')
        HandleHostInfo(report);
}

void TMainController::HandleHostInfo(const QString& report)
{
    bool ok = false;
    // After the first two characters come two digits of item number, three digits of length, then
    // the value. Example: "xI02005C:\DC" gives item 2, length 5 and value "C:\DC"; a short report
    // gives a shorter value.
    const int item = report.mid(2, 2).toInt(&ok);
    if (!ok)
        return;
    const int length = report.mid(4, 3).toInt(&ok);
    if (!ok || length < 0)
        return;
    const QString value = report.mid(7, length);
    switch (item) {
    case 1:
        // Items 1 and 4 change their field only when the value is a number.
        if (const int node = value.trimmed().toInt(&ok); ok)
            m_hostInfo.NodeNumber = node;
        break;
    case 2:
        m_hostInfo.WorkDirectory = value;
        break;
    case 3: {
        const int node = m_hostInfo.NodeNumber;
        // The value holds one 8-character slot per node: node 3 takes characters 24 to 31, and
        // node 0, 99 or below zero takes the first slot.
        const qsizetype from = (node == 0 || node == 99 || node < 0) ? 0 : qsizetype(node) * 8;
        QString name = value.mid(from, 8);
        qsizetype b = 0;
        qsizetype e = name.size();
        // Blanks and control characters are trimmed from both ends of the slot.
        while (b < e && name[b].unicode() < 33)
            ++b;
        while (e > b && name[e - 1].unicode() < 33)
            --e;
        m_hostInfo.StationName = name.mid(b, e - b);
        break;
    }
    case 4:
        if (const int station = value.trimmed().toInt(&ok); ok)
            m_hostInfo.AuditStation = station;
        break;
    default:
        break;
    }
    // The label is sent after every report that has a readable item number and length, unknown
    // items included. "%2.2d" gives at least two digits, so node 5 shows as "05" and -1 as "-01".
    emit HostLabelChanged(QStringLiteral("WorkStation: ") + m_hostInfo.StationName + QStringLiteral("     Node: ")
                          + QString::asprintf("%2.2d", m_hostInfo.NodeNumber));
}

bool TMainController::RequestHostInfo()
{
    // I03 is sent last: the station-name reply picks its slot from NodeNumber, which the I01 reply
    // sets.
    for (const QString& command :
         {QStringLiteral("I01"), QStringLiteral("I02"), QStringLiteral("I04"), QStringLiteral("I03")}) {
        QString result;
        // The first command that cannot be sent ends the request with a warning; without a link, a
        // fixed reason is shown instead.
        const bool sent = m_ip && m_ip->SendCommand(m_posting.ConnectType, command, &result);
        if (!m_ip)
            result = QStringLiteral("Failed with error: the host link does not exist.");
        if (!sent) {
            m_operator.Warning(QStringLiteral("Unable to get host DCS/Maestro info.\r\n") + result);
            return false;
        }
        // Each sent command is echoed on the terminal.
        AddTerminalLine(Now(m_clock()) + QStringLiteral(" Sent: ") + command);
    }
    return true;
}

void TMainController::SendChat(const QString& text, bool isPrivate, const QString& user)
{
    // The server reads one command per line: a line end pasted into the message (or any other
    // control character) goes as a blank, so it cannot start a command of its own.
    const QString line = (isPrivate ? QStringLiteral("4") + ControlsAsBlanks(user) + u'\t' + ControlsAsBlanks(text)
                                    : QStringLiteral("2") + ControlsAsBlanks(text)) +
                         QStringLiteral("\r\n");
    // Example: private "hi" to "Ann" goes as "4Ann\thi\r\n", and public "hi" as "2hi\r\n". Without
    // a connected message link the text is not kept for later.
    if (m_ip && m_ip->IpClientDCS().Connected())
        m_ip->IpClientDCS().Send(line);
    else
        m_operator.Information(QStringLiteral("Send failed - the IP connection is closed."));
}

void TMainController::RefreshInventoryIfChanged()
{
    const QString path = m_posting.InventoryPath;
    QDateTime date;
    // An empty path, or a file whose write time cannot be read, leaves everything as it is.
    if (path.isEmpty() || !nv::FileWriteTime(path, &date))
        return;
    // The date is taken whether or not the reload succeeded, so the same file is not tried again
    // until its write time changes.
    if (date != m_lastInventoryDate) {
        ReloadInventory();
        m_lastInventoryDate = date;
    }
}

void TMainController::ReloadInventory()
{
    const QString path = m_posting.InventoryPath;
    if (!QFileInfo::exists(path)) {
        WriteAppLog(QStringLiteral("RefreshInv"), QStringLiteral("Unable to refresh inventory: ") + path
                                                      + QStringLiteral(" does not exist!"));
        return;
    }
    // A reload asked for during a load only sets m_inventoryReloadPending and returns.
    if (m_inventoryLoading) {
        m_inventoryReloadPending = true;
        WriteAppLog(QStringLiteral("RefreshInv"),
                    QStringLiteral("Inventory load in progress, reload queued: ") + path);
        return;
    }
    if (LoadInventoryArray(path)) {
        m_inventoryLoaded = true;
        WriteAppLog(QStringLiteral("RefreshInv"), QStringLiteral("Inventory updated: ") + path);
        // A first start without the file gets its refresh (and the host's announcements) from
        // the first inventory that arrives.
        StartInventoryRefresh(QStringLiteral("RefreshInv"));
    } else if (!m_closing) {
        // A failure during shutdown goes unlogged.
        WriteAppLog(QStringLiteral("RefreshInv"), QStringLiteral("Unable to refresh inventory file ") + path);
    }
}

void TMainController::OpenComPort()
{
    if (!m_ip)
        return;
    try {
        m_ip->ApdComPortClient().Open();
        // 18 ticks pass after opening before the caller continues.
        nv::WaitTicks(18);
    } catch (const std::exception&) {
        m_operator.Warning(QStringLiteral("Unable to open COM port %1").arg(m_ip->ApdComPortClient().ComNumber));
    }
}

void TMainController::CloseComPort()
{
    if (!m_ip)
        return;
    m_ip->ApdComPortClient().Close();
    // The close is checked after 9 ticks, and a port still open gives a warning.
    nv::WaitTicks(9);
    if (m_ip->ApdComPortClient().IsOpen())
        m_operator.Warning(QStringLiteral("Unable to close COM port %1").arg(m_ip->ApdComPortClient().ComNumber));
}

void TMainController::ConnectToTcpServer()
{
    if (!m_ip)
        return;
    // The address is read from the ini file on each connect.
    const QString address = HostTextAddressNow();
    try {
        m_ip->IpClientDCS().Connect(address);
        // After the connect comes a 36-tick wait, then auto-reconnect is turned on, host info is
        // requested, 18 more ticks pass, and command "8" is sent if the link is still connected. A
        // throw from any step gives the connect warning.
        nv::WaitTicks(36);
        m_ip->SetAutoReconnect(true);
        RequestHostInfo();
        nv::WaitTicks(18);
        if (m_ip->IpClientDCS().Connected())
            m_ip->IpClientDCS().Send(QStringLiteral("8\r\n"));
    } catch (const std::exception&) {
        m_operator.Warning(QStringLiteral("Unable to connect to message server ") + address);
    }
}

void TMainController::DisconnectFromTcpServer()
{
    if (!m_ip)
        return;
    // Confirmation is asked for only while a file transfer is connected; answering No leaves both
    // links up.
    if (m_ip->IpClientXfr().Connected()
        && m_operator.MessageDlg(QStringLiteral("A file transfer is active.  Are you sure you want to disconnect?"),
                                 TMsgDlgType::mtWarning, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo)
               == TModalResult::mrNo)
        return;
    // Auto-reconnect is turned off first, so the disconnect notice that follows says Zentor will
    // not re-connect.
    m_ip->SetAutoReconnect(false);
    m_ip->IpClientXfr().Disconnect();
    m_ip->IpClientDCS().Disconnect();
    // With node -1, a later item-3 report takes the first station-name slot until I01 is answered
    // again.
    m_hostInfo.NodeNumber = -1;
}

void TMainController::DisplayHostInfo()
{
    // Any failure to send is shown as the COM port not being open, after RequestHostInfo's own
    // warning.
    if (!RequestHostInfo()) {
        m_operator.Information(QStringLiteral("COM port is not open."));
        return;
    }
    // The 18-tick wait gives the replies time to arrive; items not yet answered show their earlier
    // values.
    nv::WaitTicks(18);
    m_operator.Information(QStringLiteral("Node Number: ") + QString::asprintf("%2.2d", m_hostInfo.NodeNumber)
                           + QStringLiteral("\r\nName: ") + m_hostInfo.StationName + QStringLiteral("\r\nWork Directory: ")
                           + m_hostInfo.WorkDirectory + QStringLiteral("\r\nTraffic/Audit Station Number: ")
                           + QString::number(m_hostInfo.AuditStation) + QStringLiteral("\r\n"));
}
