// The serial packet framer, in the two shapes Zentor uses: the host's ESC ... CR packets and
// the encoder's replies cut at CR alone. The first byte picks the shape, the second how the
// stream is cut into reads; the rest is the line.

#include "FuzzSupport.h"
#include "nvSerialPort.h"
#include "nvTextCodec.h"

#include <QStringList>

namespace {

struct TFramed
{
    QStringList Packets;
    QStringList Dropped;
};

TFramed Frame(bool hostShape, const QByteArray& stream, int chunk, int maxSize)
{
    TnvDataPacket framer;
    if (!hostShape)
        framer.StartString.clear();
    framer.MaxSize = maxSize;
    TFramed out;
    QObject::connect(&framer, &TnvDataPacket::StringPacket, [&](const QString& p) { out.Packets.append(p); });
    QObject::connect(&framer, &TnvDataPacket::PacketDropped,
                     [&](const QString& p) { out.Dropped.append(p); });
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        framer.Feed(stream.mid(at, chunk));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    const bool hostShape = (in.Byte() & 1) == 0;
    const int chunk = 1 + in.Byte() % 64;
    const QByteArray stream = in.Rest();

    // A packet never holds its end byte, nor (host shape) a start byte; every byte of a packet
    // came from the line in that order.
    const TFramed whole = Frame(hostShape, stream, static_cast<int>(stream.size()) + 1, 65536);
    for (const QString& p : whole.Packets) {
        FUZZ_CHECK(!p.contains(u'\r'), p);
        FUZZ_CHECK(!hostShape || !p.contains(QChar(0x1b)), p);
        FUZZ_CHECK(stream.contains(nv::ToWin1252(p)), p);
    }
    // The reads the line happens to come in do not change the packets, while no packet
    // grows past the limit.
    const TFramed pieces = Frame(hostShape, stream, chunk, 65536);
    FUZZ_CHECK(pieces.Packets == whole.Packets, QStringLiteral("chunk %1").arg(chunk));
    FUZZ_CHECK(pieces.Dropped == whole.Dropped, QStringLiteral("chunk %1").arg(chunk));

    // With a small limit nothing longer than the limit plus one read is ever handed on.
    const int limit = 8;
    const TFramed small = Frame(hostShape, stream, chunk, limit);
    for (const QString& p : small.Packets)
        FUZZ_CHECK(p.size() <= limit + chunk, QStringLiteral("chunk %1 packet %2").arg(chunk).arg(p.size()));
    return 0;
}
