#pragma once

#include <QDateTime>

#include <memory>
#include <mutex>

// The local date and time as a component sees it. Components take a clock so that tests can
// move time across midnight or past an interval without waiting.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

class TSystemClock final : public IClock
{
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

std::shared_ptr<IClock> SystemClock();

// A clock that stands still until it is set or advanced; safe to read from any thread.
class TManualClock final : public IClock
{
public:
    explicit TManualClock(const QDateTime& start)
        : m_now(start)
    {
    }
    QDateTime Now() const override
    {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    void Set(const QDateTime& now)
    {
        std::lock_guard lock(m_lock);
        m_now = now;
    }
    void AdvanceMs(qint64 ms)
    {
        std::lock_guard lock(m_lock);
        m_now = m_now.addMSecs(ms);
    }

private:
    mutable std::mutex m_lock;
    QDateTime m_now;
};
