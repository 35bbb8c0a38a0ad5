// Web account passwords: the hash format shared with the configuration password, and the
// limits on how often a password is checked.
#include "WebPassword.h"

#include "WebSessions.h"
#include "nvScramble.h"

#include <gtest/gtest.h>

namespace {

// Each password goes through both hashers and both verifiers, so each side must read what the
// other writes. The set covers non-ASCII text, the '$' field separator inside a password and a
// lone space. Appending one character must fail.
TEST(WebPasswordTest, HashesReadBothWaysWithTheConfigurationPasswordsFormat)
{
    for (const QString& password : {QStringLiteral("secret"), QStringLiteral("p\u00e4ssw\u00f6rd \u20ac"),
                                    QStringLiteral("a$b$c"), QStringLiteral(" ")}) {
        EXPECT_TRUE(WebPassword::Verify(nv::HashPassword(password, 1000), password))
            << password.toStdString();
        EXPECT_TRUE(nv::VerifyPasswordHash(WebPassword::Hash(password, 1000), password))
            << password.toStdString();
        EXPECT_FALSE(WebPassword::Verify(WebPassword::Hash(password, 1000), password + u'x'));
    }
    // Two hashes of one password differ by their salt.
    EXPECT_NE(WebPassword::Hash(QStringLiteral("x"), 1000), WebPassword::Hash(QStringLiteral("x"), 1000));
}

// Each stored value must refuse the right password. The cases are empty, a value with no fields,
// non-numeric fields, an iteration count of zero, a very large count, another algorithm name, an
// empty third field and a short fourth field. The last five reuse the good value's third and
// fourth fields, so only one field is wrong in each.
TEST(WebPasswordTest, MalformedStoredHashesLogNobodyIn)
{
    const QString good = WebPassword::Hash(QStringLiteral("secret"), 1000);
    const QStringList parts = good.split(u'$');
    const QString cases[] = {
        QString(),
        QStringLiteral("secret"),
        QStringLiteral("pbkdf2-sha256$x$y$z"),
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$999999999$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha1$1000$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QStringLiteral("$AAAA"),
    };
    for (const QString& stored : cases)
        EXPECT_FALSE(WebPassword::Verify(stored, QStringLiteral("secret"))) << stored.toStdString();
}

TEST(WebPasswordTest, PasswordChecksAreLimitedPerSecondOverAllAddresses)
{
    // The clock is a captured local, so the test moves time by hand.
    QDateTime now(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    TWebSessions sessions([&] { return now; });
    sessions.Configure(100, 60, 60);
    const QMap<QString, QString> users{
        {QStringLiteral("alice"), WebPassword::Hash(QStringLiteral("secret"), 1000)}};
    // Ten wrong passwords from ten different addresses, one each. This uses up the budget of
    // checks for the second, so the eleventh, from a new address and with the right password, is
    // LockedOut.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sessions.Login(users, QStringLiteral("alice"), QStringLiteral("x"),
                                 QStringLiteral("10.0.0.%1").arg(i), nullptr),
                  TWebSessions::TLogin::Wrong);
    EXPECT_EQ(sessions.Login(users, QStringLiteral("alice"), QStringLiteral("secret"),
                             QStringLiteral("10.0.1.1"), nullptr),
              TWebSessions::TLogin::LockedOut);
    // One second later the budget is fresh, and the same login succeeds and yields a token that
    // Find accepts.
    now = now.addSecs(1);
    QByteArray token;
    EXPECT_EQ(sessions.Login(users, QStringLiteral("alice"), QStringLiteral("secret"),
                             QStringLiteral("10.0.1.1"), &token),
              TWebSessions::TLogin::Ok);
    EXPECT_NE(sessions.Find(token), nullptr);
}

} // namespace
