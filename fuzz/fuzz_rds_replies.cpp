// The RDS encoder's replies: bytes on the serial line cut at CR by the worker's own framer
// and read by the model's rules, and the same bytes as a TCP reply. The first byte picks the
// encoder model. Every log line stays bounded however long the reply, and only the
// password-asking models over TCP are ever answered with the password.

#include "FuzzSupport.h"
#include "LogFacade.h"
#include "RdsEncoders.h"
#include "dmRDS.h"
#include "nvSerialPort.h"
#include "nvTextCodec.h"
#include "nvTicks.h"

#include <QStringList>

namespace {

TdmRBDS* g_rds = nullptr;
QStringList g_log;

// The longest line the worker writes: its own words and a reply cut for the log.
constexpr int kMaxLogLine = kMaxLoggedPeerText + 100;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    nv::SetTickLengthMs(1);
    g_rds = new TdmRBDS;
    g_rds->Password = QStringLiteral("SECRET");
    g_rds->OnLog = [](const QString& line) {
        g_log.append(line);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    const int model = in.Byte() % 10; // the nine models and one the program does not know
    const QByteArray bytes = in.Rest();
    g_log.clear();
    g_rds->EncoderType = model;
    emit g_rds->ComPort().DataReceived(bytes);
    emit g_rds->ComPort().DataReceived(QByteArray(1, '\r'));
    for (const QString& line : g_log)
        FUZZ_CHECK(line.size() <= kMaxLogLine && !line.contains(g_rds->Password), line.left(200));

    // Over TCP a reply arrives in reads of up to 1023 bytes without its line ends.
    for (qsizetype at = 0; at < bytes.size(); at += 1023) {
        QString text = nv::FromWin1252(bytes.mid(at, 1023));
        text.remove(u'\r');
        text.remove(u'\n');
        const RdsEncoders::TReply r = RdsEncoders::CheckReply(model, text, true);
        FUZZ_CHECK(r.Log.size() <= kMaxLogLine, QString::number(r.Log.size()));
        FUZZ_CHECK(!r.Password || model == 2 || model == 7, QString::number(model));
        FUZZ_CHECK(!RdsEncoders::CheckReply(model, text, false).Password, QString::number(model));
    }
    return 0;
}
