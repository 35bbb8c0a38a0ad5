/*
 * Converts between UTF-16 text and Windows-1252 bytes, one character per byte. A 32-entry table
 * covers the bytes 0x80 to 0x9F, and every other byte stands for its own code point. Characters
 * the code page lacks are written as '?'.
 */
#include "nvTextCodec.h"

#include <array>

namespace nv {
namespace {

// Code points of the bytes 0x80 to 0x9F; the undefined bytes keep their own number.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ASCII and U+00A0 to U+00FF map to the same byte. Anything else is searched for in the table: a
// hit gives 0x80 plus its index, a miss gives -1.
int EncodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighTable.size(); ++i) {
        if (kHighTable[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

QByteArray ToWin1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is one character that the code page cannot hold: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int b = EncodeChar(c);
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

QString FromWin1252(const char* data, qsizetype size)
{
    // Each byte yields exactly one UTF-16 unit, so the string is sized up front and filled in
    // place.
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighTable[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QString FromWin1252(const QByteArray& bytes)
{
    return FromWin1252(bytes.constData(), bytes.size());
}

bool IsWin1252(QStringView text)
{
    // The check runs over UTF-16 units, so any surrogate makes the text fail.
    for (const QChar c : text) {
        if (EncodeChar(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace nv
