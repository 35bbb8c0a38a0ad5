/*
 * Scrambles and unscrambles stored passwords by XOR over their Windows-1252 bytes. It also creates
 * and checks salted PBKDF2-SHA256 hashes, stored as text with Base64 fields.
 */
#include "nvScramble.h"

#include "nvTextCodec.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace nv {
namespace {

const QString kHashTag = QStringLiteral("pbkdf2-sha256");

// Gives 32 bytes of PBKDF2 over the UTF-8 password; VerifyPasswordHash relies on that length.
QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

} // namespace

QString ScrambleWithKey(const QString& text, const QString& key)
{
    if (text.isEmpty() || key.isEmpty())
        return text;
    QByteArray bytes = ToWin1252(text);
    const QByteArray k = ToWin1252(key);
    // pos walks the key down from its last byte and wraps: with a two-byte key, the text bytes
    // take key[1], key[0], key[1] and so on.
    qsizetype pos = k.size() - 1;
    for (char& c : bytes) {
        if (pos < 0)
            pos = k.size() - 1;
        // A byte equal to its key byte would turn into zero, so it is left unchanged.
        if (c != k[pos])
            c = static_cast<char>(c ^ k[pos]);
        --pos;
    }
    return FromWin1252(bytes);
}

QString ScrambleByPosition(const QString& text, int offset)
{
    QByteArray bytes = ToWin1252(text);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // With offset 9, byte 0 is XORed with 9 and byte 1 with 10. Byte 247 gets mask 0 and stays
        // as it is.
        const auto mask = static_cast<unsigned char>((i + offset) % 256);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c ^ mask) != 0)
            bytes[i] = static_cast<char>(c ^ mask);
    }
    return FromWin1252(bytes);
}

QString HashPassword(const QString& password, int iterations)
{
    // A fresh 16-byte salt is taken on every call, so the same password hashes differently each
    // time.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return kHashTag + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
           + QString::fromLatin1(DeriveKey(password, salt, iterations).toBase64());
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(kHashTag + u'$');
}

bool VerifyPasswordHash(const QString& stored, const QString& password)
{
    // Base64 contains no '$', so a well-formed value splits into exactly four fields.
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kHashTag)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Only a 32-byte hash can equal DeriveKey's output; this also keeps the fixed 32-byte loop
    // within both arrays.
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    const QByteArray actual = DeriveKey(password, salt, iterations);
    // Compare every byte so the time taken does not tell how much matched.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < 32; ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace nv
