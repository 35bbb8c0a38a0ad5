#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <map>

// One signed-in browser.
struct TWebSession
{
    QString User;
    QByteArray Csrf; // sent back with every change
    QDateTime LastUse;
    QString Notice; // shown once on the next page (the outcome of the last change)
    bool NoticeIsError = false;
};

// Logins, sessions and lock-outs of the remote maintenance server. Runs on the main thread.
// A lock-out counts wrong passwords per user name and per client address apart, so guessing
// one account from many addresses and many accounts from one address are both stopped.
class TWebSessions
{
public:
    using TClock = std::function<QDateTime()>;

    enum class TLogin
    {
        Ok,
        Wrong,
        LockedOut
    };

    explicit TWebSessions(TClock clock = {});

    void Configure(int maxFailures, int lockoutSeconds, int sessionMinutes);

    // users: name -> stored hash. On Ok *token names the new session.
    TLogin Login(const QMap<QString, QString>& users, const QString& user, const QString& password,
                 const QString& address, QByteArray* token);
    // The live session of the token, its use time renewed; null when unknown or expired.
    TWebSession* Find(const QByteArray& token);
    void End(const QByteArray& token);
    // The session lives, without counting this as a use (an open event stream is not one).
    bool Alive(const QByteArray& token) const;
    // Ends every session of users no longer in the list (a password removed or changed).
    void KeepOnly(const QMap<QString, QString>& users);
    // True when the sent token is the session's, compared in constant time.
    static bool CsrfMatches(const TWebSession& session, const QByteArray& sent);
    int Count() const { return static_cast<int>(m_sessions.size()); }

private:
    struct TFailures
    {
        int Count = 0;
        QDateTime LockedUntil;
    };
    bool Locked(const std::map<QString, TFailures>& table, const QString& key, const QDateTime& now) const;
    void Fail(std::map<QString, TFailures>& table, const QString& key, const QDateTime& now);
    void Prune(const QDateTime& now);

    TClock m_clock;
    int m_maxFailures = 5;
    int m_lockoutSeconds = 300;
    int m_sessionMinutes = 60;
    QDateTime m_checkSecond;
    int m_checksThisSecond = 0;
    std::map<QByteArray, TWebSession> m_sessions;
    std::map<QString, TFailures> m_userFailures; // keys folded to lower case
    std::map<QString, TFailures> m_addressFailures;
    std::map<QByteArray, QString> m_sessionHash; // the hash each session's user logged in with
};
