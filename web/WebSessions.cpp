#include "WebSessions.h"

#include "WebPassword.h"
#include "WebSettings.h"

#include <QRandomGenerator>

namespace {

// More live sessions or remembered failures than any station has; beyond them the oldest go,
// so a flood of logins cannot grow the tables without end.
constexpr std::size_t kMaxSessions = 200;
constexpr std::size_t kMaxFailureEntries = 5000;
// Password checks in one second, over all users and addresses: each check holds the main
// thread for a few milliseconds, and guesses spread over many addresses must not add up.
constexpr int kMaxChecksPerSecond = 10;

QByteArray RandomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Checked when the user is unknown, so an unknown name takes as long as a wrong password.
// It costs what the accounts' own hashes cost.
QString DecoyHash(const QMap<QString, QString>& users)
{
    bool ok = false;
    int iterations = users.isEmpty() ? 0 : users.first().section(u'$', 1, 1).toInt(&ok);
    if (!ok || iterations < 1 || iterations > 5000000)
        iterations = WebSettings::kHashIterations;
    static QMap<int, QString> made;
    if (!made.contains(iterations))
        made.insert(iterations, WebPassword::Hash(QStringLiteral("decoy"), iterations));
    return made.value(iterations);
}

} // namespace

TWebSessions::TWebSessions(TClock clock)
    : m_clock(clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTimeUtc(); }))
{}

void TWebSessions::Configure(int maxFailures, int lockoutSeconds, int sessionMinutes)
{
    m_maxFailures = maxFailures;
    m_lockoutSeconds = lockoutSeconds;
    m_sessionMinutes = sessionMinutes;
}

bool TWebSessions::Locked(const std::map<QString, TFailures>& table, const QString& key,
                          const QDateTime& now) const
{
    const auto it = table.find(key);
    return it != table.end() && it->second.LockedUntil.isValid() && now < it->second.LockedUntil;
}

void TWebSessions::Fail(std::map<QString, TFailures>& table, const QString& key, const QDateTime& now)
{
    TFailures& f = table[key];
    if (f.LockedUntil.isValid() && now >= f.LockedUntil)
        f = {}; // a lock-out served starts the count again
    if (++f.Count >= m_maxFailures)
        f.LockedUntil = now.addSecs(m_lockoutSeconds);
}

void TWebSessions::Prune(const QDateTime& now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second.LastUse.addSecs(qint64(m_sessionMinutes) * 60) <= now) {
            m_sessionHash.erase(it->first);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    while (m_sessions.size() >= kMaxSessions) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->second.LastUse < oldest->second.LastUse)
                oldest = it;
        }
        m_sessionHash.erase(oldest->first);
        m_sessions.erase(oldest);
    }
    for (auto* table : {&m_userFailures, &m_addressFailures}) {
        if (table->size() < kMaxFailureEntries)
            continue;
        // Entries not locked are only counts on the way to a lock-out; they go first.
        for (auto it = table->begin(); it != table->end();)
            it = Locked(*table, it->first, now) ? std::next(it) : table->erase(it);
    }
}

TWebSessions::TLogin TWebSessions::Login(const QMap<QString, QString>& users, const QString& user,
                                         const QString& password, const QString& address, QByteArray* token)
{
    const QDateTime now = m_clock();
    Prune(now);
    const QString userKey = user.toLower();
    // A locked account answers the same to the right password, so guessing goes on blind.
    if (Locked(m_userFailures, userKey, now) || Locked(m_addressFailures, address, now))
        return TLogin::LockedOut;
    if (!m_checkSecond.isValid() || m_checkSecond.secsTo(now) >= 1) {
        m_checkSecond = now;
        m_checksThisSecond = 0;
    }
    if (++m_checksThisSecond > kMaxChecksPerSecond)
        return TLogin::LockedOut;
    const auto known = users.constFind(user);
    bool ok = false;
    if (known != users.constEnd())
        ok = WebPassword::Verify(*known, password);
    else
        WebPassword::Verify(DecoyHash(users), password);
    if (!ok) {
        Fail(m_userFailures, userKey, now);
        Fail(m_addressFailures, address, now);
        return Locked(m_userFailures, userKey, now) || Locked(m_addressFailures, address, now)
                   ? TLogin::LockedOut
                   : TLogin::Wrong;
    }
    m_userFailures.erase(userKey);
    m_addressFailures.erase(address);
    const QByteArray id = RandomToken();
    m_sessions[id] = TWebSession{user, RandomToken(), now, {}, false};
    m_sessionHash[id] = *known;
    if (token)
        *token = id;
    return TLogin::Ok;
}

TWebSession* TWebSessions::Find(const QByteArray& token)
{
    if (token.isEmpty())
        return nullptr;
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return nullptr;
    const QDateTime now = m_clock();
    if (it->second.LastUse.addSecs(qint64(m_sessionMinutes) * 60) <= now) {
        m_sessionHash.erase(it->first);
        m_sessions.erase(it);
        return nullptr;
    }
    it->second.LastUse = now;
    return &it->second;
}

bool TWebSessions::Alive(const QByteArray& token) const
{
    const auto it = m_sessions.find(token);
    return it != m_sessions.end() && it->second.LastUse.addSecs(qint64(m_sessionMinutes) * 60) > m_clock();
}

void TWebSessions::End(const QByteArray& token)
{
    m_sessions.erase(token);
    m_sessionHash.erase(token);
}

void TWebSessions::KeepOnly(const QMap<QString, QString>& users)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const auto hash = m_sessionHash.find(it->first);
        const bool keep = users.contains(it->second.User) && hash != m_sessionHash.end() &&
                          users.value(it->second.User) == hash->second;
        if (keep) {
            ++it;
        } else {
            m_sessionHash.erase(it->first);
            it = m_sessions.erase(it);
        }
    }
}

bool TWebSessions::CsrfMatches(const TWebSession& session, const QByteArray& sent)
{
    if (sent.size() != session.Csrf.size() || sent.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < sent.size(); ++i)
        diff |= static_cast<unsigned char>(sent[i] ^ session.Csrf[i]);
    return diff == 0;
}
