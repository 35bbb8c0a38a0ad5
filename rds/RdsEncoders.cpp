/*
 * Turns a model number from 0 to 8 and a text into the bytes that one encoder model expects, or
 * into only a log line when nothing is to be sent. Each builder switches on the model, cuts the
 * text to that model's limit, ends each line with CR and passes the result through Bytes. Bytes
 * upper-cases a to z and converts the text with nv::ToWin1252. pCreateBlocks and CenterBlock cut a
 * message into the 8-character PS blocks that the worker rotates in block mode. CheckReply reads a
 * reply as error, password request and log line.
 */
#include "RdsEncoders.h"

#include "LogFacade.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <cmath>

namespace RdsEncoders {
namespace {

QStringList L(std::initializer_list<const char*> texts)
{
    return nv::StringList(texts);
}

QByteArray Bytes(const QString& command)
{
    // Upper-casing runs before the code page conversion, so only the ASCII letters change and
    // accented letters pass through as they are.
    return nv::ToWin1252(UpperAscii(command));
}

bool In(int model, std::initializer_list<int> set)
{
    for (const int m : set) {
        if (m == model)
            return true;
    }
    return false;
}

} // namespace

QString UpperAscii(QString text)
{
    // Example: 'q' (0x71) minus the 0x20 distance gives 'Q'; characters outside a to z are never
    // touched.
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

QString ModelName(int model)
{
    static const char* const names[] = {"Inovonics 711", "Inovonics 712", "Inovonics 713",
                                        "FMB80 Audemat / Burk", "FMB80 Audemat (Old FW)", "PIRA32",
                                        "Inovonics 720", "Inovonics 730", "Audemat Silver"};
    // A negative number or one of 9 and above gets a name with the number in it instead of
    // indexing past the nine-entry table.
    if (model < 0 || model >= kModelCount)
        return QStringLiteral("Unknown encoder (%1)").arg(model);
    return QString::fromLatin1(names[model]);
}

QStringList BaudRates(int model)
{
    // Models 0 and 5 share one list, model 1 has its own and model 8 offers only 9600; every other
    // number, out-of-range ones included, gets the full seven-rate list.
    switch (model) {
    case 0:
    case 5:
        return L({"9600", "4800", "2400", "1200"});
    case 1:
        return L({"115200", "9600", "4800", "2400"});
    case 8:
        return L({"9600"});
    default:
        return L({"115200", "57600", "38400", "19200", "9600", "4800", "2400"});
    }
}

QString DefaultBaudRate(int model)
{
    // Only model 5 defaults to 2400; every other number, unknown ones included, defaults to 9600.
    return model == 5 ? QStringLiteral("2400") : QStringLiteral("9600");
}

bool TcpPossible(int model)
{
    return In(model, {2, 7});
}

bool DynamicPs(int model)
{
    return In(model, {1, 2, 5, 6, 7, 8});
}

bool BlockModeAllowed(int model)
{
    return In(model, {0, 1, 2, 5, 6, 7, 8});
}

TCommand RDSInit(int model, int scrollRate)
{
    switch (model) {
    case 0:
        // A scroll rate of zero or less falls back to this model's default: 9 here, and 3 for
        // models 1, 2, 6 and 7. Model 5 ignores the rate.
        return {Bytes(QStringLiteral("RT=1\rRT_RATE=%1\r").arg(scrollRate <= 0 ? 9 : scrollRate)), {}};
    case 1:
    case 2:
    case 6:
    case 7:
        return {Bytes(QStringLiteral("DRTS=%1\r").arg(scrollRate <= 0 ? 3 : scrollRate)), {}};
    case 5:
        return {Bytes(QStringLiteral("RT1EN=1\r")), {}};
    case 3:
    case 4:
        // Models 3, 4 and 8 need no init, so only a log line comes back and the caller sends
        // nothing because Bytes is empty.
        return {{}, QStringLiteral("RDSInit: FMB80 does not require text speed initialization.")};
    case 8:
        return {{}, QStringLiteral("RDSInit: Audemat Silver does not require text speed initialization.")};
    default:
        return {{}, QStringLiteral("RDSInit: Initialization not sent, unknown encoder type")};
    }
}

TCommand RDSText(int model, const QString& text, double length)
{
    // RadioText is cut to 64 characters for every model.
    const QString t = text.left(64);
    // The length, a fraction of a day, becomes whole seconds, with negatives clamped to 0 and a
    // day or more wrapped. Example: 0.0025 × 86400 = 216 s, and 1.25 days gives 108000 % 86400 =
    // 21600.
    const qint64 d = std::llround(std::max(0.0, length) * 86400.0) % 86400;
    switch (model) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
        return {Bytes(QStringLiteral("TEXT=") + t + u'\r'), {}};
    case 3:
        // Models 3 and 4 also send an empty ARTIST line and the duration in seconds; they differ
        // only in the title command.
        return {Bytes(QStringLiteral("SONGTITLE=") + t + QStringLiteral("\rARTIST=\rDURATION=") + QString::number(d) + u'\r'), {}};
    case 4:
        return {Bytes(QStringLiteral("RT=8,0,") + t + QStringLiteral("\rARTIST=\rDURATION=") + QString::number(d) + u'\r'), {}};
    case 5:
        return {Bytes(QStringLiteral("RT1=") + t + u'\r'), {}};
    default:
        return {{}, QStringLiteral("RDSText: Text not sent, unknown encoder type")};
    }
}

TCommand RDSPSText(int model, const QString& text, bool blockMode)
{
    switch (model) {
    case 0:
        // Model 0 takes only a static 8-character PS, so it is sent only from block mode.
        if (!blockMode)
            return {{}, QStringLiteral("RDSPSText: Dynamic PS text not supported by encoder.")};
        return {Bytes(QStringLiteral("PS=") + text.left(8) + u'\r'), {}};
    case 1:
    case 2:
        // The PS limit is 64 characters for models 1, 2 and 8 and 128 for models 5, 6 and 7.
        return {Bytes(QStringLiteral("DPS=") + text.left(64) + u'\r'), {}};
    case 5:
        return {Bytes(QStringLiteral("DPS1=") + text.left(128) + u'\r'), {}};
    case 6:
    case 7:
        return {Bytes(QStringLiteral("DPS=") + text.left(128) + u'\r'), {}};
    case 8:
        return {Bytes(QStringLiteral("PS_TEXT=") + text.left(64) + u'\r'), {}};
    case 3:
    case 4:
        return {{}, QStringLiteral("RDSPSText: Dynamic PS text is handled directly by the FMB80 encoder.")};
    default:
        return {{}, QStringLiteral("RDSPSText: Dynamic text not sent, unsupported or unknown encoder type")};
    }
}

QStringList pCreateBlocks(const QString& message, QString* log)
{
    QStringList blocks;
    // Runs of spaces yield no empty words, so a message of only spaces counts as having none.
    const QStringList words = message.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        if (log)
            *log = QStringLiteral("pCreateBlocks: Message word count = 0, aborted. (\"") + message + QStringLiteral("\")");
        return blocks;
    }
    qsizetype i = 0;
    while (i < words.size()) {
        const QString word = words[i++];
        QString block;
        // A word of up to 8 characters is one block. A longer word is cut into 7-character pieces
        // marked with hyphens. Example: "ABCDEFGHIJKLMNOP" gives "ABCDEFG-". The 9-character rest
        // then gives "-HIJKLMN", and the tail "OP" becomes the block "-OP".
        if (word.size() <= 8) {
            block = word;
        } else {
            blocks.append(word.left(7) + u'-');
            QString rest = word.mid(7);
            while (rest.size() > 8) {
                blocks.append(u'-' + rest.left(7));
                rest = rest.mid(7);
            }
            block = u'-' + rest;
        }
        // One following word joins the block when it fits; after the last word the empty
        // word joins, leaving a blank that trimming removes.
        const QString next = i < words.size() ? words[i] : QString();
        // Example: "AB" followed by "CD" gives "AB CD" (2 + 1 + 2 = 5) and CD is skipped. At most
        // one following word joins a block.
        if (block.size() + 1 + next.size() <= 8) {
            block += u' ' + next;
            ++i;
        }
        blocks.append(block);
    }
    return blocks;
}

QString CenterBlock(const QString& block)
{
    qsizetype b = 0;
    qsizetype e = block.size();
    // Any code of 32 or below, spaces and control characters alike, counts as blank and is trimmed
    // from both ends.
    while (b < e && block[b].unicode() <= 32)
        ++b;
    while (e > b && block[e - 1].unicode() <= 32)
        --e;
    const QString t = block.mid(b, e - b);
    if (t.size() >= 8)
        return t;
    // Example: "AB CD" has 5 characters, which leaves 3 spaces: 1 goes on the left and 2 on the
    // right, giving " AB CD  ".
    const qsizetype spaces = 8 - t.size();
    const qsizetype left = spaces / 2;
    return QString(left, u' ') + t + QString(spaces - left, u' ');
}

TReply CheckReply(int model, const QString& reply, bool tcp)
{
    TReply r;
    // Only the PeerTextForLog form goes into log lines; the raw reply is what gets searched.
    const QString shown = PeerTextForLog(reply);
    const QString errorLine = QStringLiteral("dmRBDS ERROR:  response from encoder: ") + shown;
    switch (model) {
    case 0:
        r.Error = reply.contains(u'!');
        break;
    case 1:
    case 2:
    case 6:
    case 7:
        // "NO" is matched case-insensitively anywhere in the reply, so any reply that holds those
        // two letters counts as an error.
        r.Error = reply.contains(QStringLiteral("NO"), Qt::CaseInsensitive);
        // A password request counts only over TCP and only for models 2 and 7, the same models
        // that TcpPossible allows.
        r.Password = tcp && (model == 2 || model == 7) && reply.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive);
        break;
    case 5:
        r.Error = reply.contains(u'!') || reply.contains(u'-') || reply.contains(u'/');
        break;
    // Models 3, 4 and 8 and unknown numbers never report errors; their replies are only logged.
    case 3:
    case 4:
        r.Log = QStringLiteral("Data received from FMB80. Data: ") + shown;
        return r;
    case 8:
        r.Log = QStringLiteral("Data received from Audemat-Aztec Silver. Data: ") + shown;
        return r;
    default:
        r.Log = QStringLiteral("Data received from unknown RDS encoder type. Data: ") + shown;
        return r;
    }
    // For models 0, 1, 2, 5, 6 and 7 a log line is set only on error.
    if (r.Error)
        r.Log = errorLine;
    return r;
}

} // namespace RdsEncoders
