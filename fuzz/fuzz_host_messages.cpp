// The host link as the controller hears it: bytes on the serial port cut into packets, and
// lines from the host's message server (play-start reports standard and extended,
// information answers, chat, user lists, announcements, status lines), handed to the
// controller the way the link posts them. The first byte picks the path; on the text path
// the rest is cut into lines at LF.

#include "FuzzSupport.h"
#include "HostText.h"
#include "LogFacade.h"
#include "Main.h"
#include "dmClient.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvTicks.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <memory>

namespace {

// Room for the note of a capped line's full length.
constexpr int kCapNote = 40;

THeadlessOperator* g_operator = nullptr;
TMainController* g_controller = nullptr;

void Ini(const char* section, const char* key, const QString& value)
{
    TIniEditor(fuzz::PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
        .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    nv::SetTickLengthMs(1);
    // Every channel watched, so play starts on any of them reach the posting code.
    for (const char* key : {"MonCh0", "MonCh1", "MonCh2", "MonCh3", "MonCh4"})
        Ini("Serial", key, QStringLiteral("1"));
    g_operator = new THeadlessOperator;
    g_controller = new TMainController(*g_operator, {QStringLiteral("/debug")});
    g_controller->SetLogSink([](const QString&, const QString&) {});
    g_controller->SetClock([] { return QDateTime(QDate(2014, 3, 5), QTime(13, 5, 9)); });
    g_controller->FormCreate();
    if (!g_controller->CreateHostLink())
        fuzz::Fail("host link", QString());
    // The entries are counted but not written, so a long run does not fill the disk.
    StopAsRunLog();
    StopAppLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    const bool serial = (in.Byte() & 1) == 0;
    const QByteArray rest = in.Rest();
    TdmIp& link = *g_controller->HostLink();
    if (serial) {
        emit link.ApdComPortClient().DataReceived(rest);
    } else {
        for (const QByteArray& line : rest.split('\n'))
            emit link.IpClientDCS().ReadLine(nv::FromWin1252(line));
    }
    // The link posts to the controller; its handlers run here.
    QCoreApplication::sendPostedEvents();
    link.ApdDataPacketClient().Reset();

    // What the controller keeps of the host's words stays bounded, whatever the host sends.
    const auto capped = [](const QStringList& lines, qsizetype most) {
        return lines.size() <= most && std::all_of(lines.begin(), lines.end(), [](const QString& l) {
                   return l.size() <= kHostLineMaxLength + kCapNote;
               });
    };
    FUZZ_CHECK(capped(g_controller->TerminalLines(), 1000),
               QString::number(g_controller->TerminalLines().size()));
    FUZZ_CHECK(capped(g_controller->ChatLines(), TChatModel::kMaxLines), QString());
    FUZZ_CHECK(capped(g_controller->ChatUsers(), kHostLineMaxLength), QString());
    FUZZ_CHECK(g_controller->HostInfo().StationName.size() <= 8, g_controller->HostInfo().StationName);
    return 0;
}
