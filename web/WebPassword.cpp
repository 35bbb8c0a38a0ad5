/*
 * Stores and checks passwords as four '$'-separated fields: a tag, the iteration count, a base64
 * salt and the base64 32-byte PBKDF2-HMAC-SHA256 key. Hash draws a 16-byte salt from the system
 * generator and derives the key. Verify parses the four fields, bounds the count, derives again
 * with the stored salt and count, and compares the two keys.
 */
#include "WebPassword.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace WebPassword {
namespace {

const QString kTag = QStringLiteral("pbkdf2-sha256");
constexpr int kKeyLength = 32;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(kKeyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kKeyLength,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

} // namespace

QString Hash(const QString& password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return kTag + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(Derive(password, salt, iterations).toBase64());
}

bool Verify(const QString& stored, const QString& password)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kTag)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // A hand-edited count far beyond any default would stall the main thread on each login.
    if (!ok || iterations < 1 || iterations > 5000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A hash that does not decode to exactly 32 bytes, or an empty salt, fails before any work is
    // done.
    if (salt.isEmpty() || expected.size() != kKeyLength)
        return false;
    const QByteArray actual = Derive(password, salt, iterations);
    return actual.size() == kKeyLength &&
           CRYPTO_memcmp(actual.constData(), expected.constData(), kKeyLength) == 0;
}

} // namespace WebPassword
