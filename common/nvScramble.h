#pragma once

#include <QString>

// The two reversible scrambles stored passwords have been kept in, and the salted hash the
// configuration password is kept in now. The scrambles work on the Windows-1252 bytes of the
// text, so what they produce can always be written back to a settings file.
namespace nv {

// The key and offset used when the settings name none.
inline constexpr char kDefaultPasswordKey[] = "QWZENTORBLKMVAXUPHY"; // 19 upper-case letters
inline constexpr int kDefaultScrambleOffset = 9;

// XOR with the key read backwards from its last character, starting over when it runs out;
// a character equal to its key character is kept. Its own inverse.
QString ScrambleWithKey(const QString& text, const QString& key);

// XOR of the character at position i with (i + offset) mod 256, unless that gives zero.
// Its own inverse.
QString ScrambleByPosition(const QString& text, int offset = kDefaultScrambleOffset);

// A salted PBKDF2-SHA256 hash of the password: "pbkdf2-sha256$iterations$salt$hash".
QString HashPassword(const QString& password, int iterations = 100000);
bool IsPasswordHash(const QString& stored);
// True when the password gives the stored hash.
bool VerifyPasswordHash(const QString& stored, const QString& password);

} // namespace nv
