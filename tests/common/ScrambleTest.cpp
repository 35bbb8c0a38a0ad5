/*
 * Checks the two reversible scrambles in nv, one against a key and one against a position offset,
 * and the salted password hash with its verifier.
 */
#include "nvScramble.h"

#include <gtest/gtest.h>

namespace {

// The library's default key, used where a test needs no key of its own.
const QString kKey = QString::fromLatin1(nv::kDefaultPasswordKey);

TEST(ScrambleTest, ScrambleWithKeyIsItsOwnInverse)
{
    const QString samples[] = {QStringLiteral("secret"), QStringLiteral("a much longer password than the key has letters"),
                               QStringLiteral("Caf\u00e9!"), QStringLiteral("x")};
    for (const QString& s : samples) {
        const QString scrambled = nv::ScrambleWithKey(s, kKey);
        // Output has the same length as the input, and a second pass restores it, here with texts
        // longer than the key and with non-ASCII text.
        EXPECT_EQ(scrambled.size(), s.size());
        EXPECT_NE(scrambled, s);
        EXPECT_EQ(nv::ScrambleWithKey(scrambled, kKey), s) << s.toStdString();
    }
    EXPECT_EQ(nv::ScrambleWithKey(QString(), kKey), QString());
    // An empty key leaves the text unchanged.
    EXPECT_EQ(nv::ScrambleWithKey(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
}

TEST(ScrambleTest, ScrambleWithKeyWalksTheKeyBackwardsAndKeepsEqualCharacters)
{
    // The first text character meets the key's last one.
    const QString key = QStringLiteral("ABC");
    const QString out = nv::ScrambleWithKey(QStringLiteral("CxAC"), key);
    // A character equal to its key character would XOR to zero, so such characters pass through
    // unchanged instead.
    EXPECT_EQ(out[0], QChar(u'C'));                           // equal to key 'C': kept
    EXPECT_EQ(out[1].unicode(), u'x' ^ u'B');                 // against 'B'
    EXPECT_EQ(out[2], QChar(u'A'));                           // equal to 'A': kept
    EXPECT_EQ(out[3], QChar(u'C'));                           // key starts over at 'C': kept
}

TEST(ScrambleTest, ScrambleByPositionIsItsOwnInverse)
{
    for (const int offset : {0, 9, 200}) {
        const QString s = QStringLiteral("ftp-Password_123");
        const QString scrambled = nv::ScrambleByPosition(s, offset);
        EXPECT_EQ(scrambled.size(), s.size());
        EXPECT_EQ(nv::ScrambleByPosition(scrambled, offset), s);
    }
    // A character equal to its mask is left as it is: position 0, offset 65 is 'A'.
    EXPECT_EQ(nv::ScrambleByPosition(QStringLiteral("A"), 65), QStringLiteral("A"));
    // 'B' is 66, and 66 XOR 65 gives the character with code 3.
    EXPECT_EQ(nv::ScrambleByPosition(QStringLiteral("B"), 65), QString(QChar(u'B' ^ 65)));
    EXPECT_EQ(nv::ScrambleByPosition(QString()), QString());
}

TEST(ScrambleTest, PasswordHashVerifiesOnlyTheSamePassword)
{
    // The second argument, 1000, is the iteration count passed to the hash.
    const QString stored = nv::HashPassword(QStringLiteral("letmein"), 1000);
    EXPECT_TRUE(nv::IsPasswordHash(stored));
    EXPECT_TRUE(nv::VerifyPasswordHash(stored, QStringLiteral("letmein")));
    EXPECT_FALSE(nv::VerifyPasswordHash(stored, QStringLiteral("LetMeIn")));
    EXPECT_FALSE(nv::VerifyPasswordHash(stored, QString()));
    EXPECT_NE(nv::HashPassword(QStringLiteral("letmein"), 1000), stored); // salted
    // A malformed stored value verifies as false.
    EXPECT_FALSE(nv::VerifyPasswordHash(QStringLiteral("pbkdf2-sha256$x$y$z"), QStringLiteral("letmein")));
}

} // namespace
