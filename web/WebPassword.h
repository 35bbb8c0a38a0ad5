#pragma once

#include <QString>

// The web accounts' passwords: salted PBKDF2-HMAC-SHA256 in the settings' hash format
// ("pbkdf2-sha256$iterations$salt$hash", base64), computed by OpenSSL. A login is checked on
// the main thread between play starts, so the check must be quick: OpenSSL's PBKDF2 does in
// milliseconds what a loop of Qt message codes does in about a second.
namespace WebPassword {

QString Hash(const QString& password, int iterations);
// True when the password gives the stored hash; compared in constant time.
bool Verify(const QString& stored, const QString& password);

} // namespace WebPassword
