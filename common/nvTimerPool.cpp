#include "nvTimerPool.h"

#include <QTimer>

#include <algorithm>

TTimerPool::TTimerPool(QObject* parent)
    : QObject(parent)
{
}

TTimerPool::~TTimerPool() = default;

TTimerPool::THandle TTimerPool::Add(int intervalMs, bool repeating, std::function<void()> action)
{
    const THandle handle = m_next++;
    TEntry entry;
    entry.timer = std::make_unique<QTimer>();
    entry.timer->setInterval(std::max(intervalMs, kMinimumIntervalMs));
    entry.timer->setSingleShot(!repeating);
    entry.action = std::move(action);
    entry.repeating = repeating;
    connect(entry.timer.get(), &QTimer::timeout, this, [this, handle] { Fire(handle); });
    entry.timer->start();
    m_timers.emplace(handle, std::move(entry));
    return handle;
}

void TTimerPool::Fire(THandle handle)
{
    const auto it = m_timers.find(handle);
    if (it == m_timers.end())
        return;
    // The action may remove this very timer (or all of them), so it runs from a copy and a
    // one-shot timer is gone before it runs.
    std::function<void()> action = it->second.action;
    if (!it->second.repeating)
        Remove(handle);
    if (action)
        action();
}

void TTimerPool::Remove(THandle handle)
{
    const auto it = m_timers.find(handle);
    if (it == m_timers.end())
        return;
    it->second.timer->stop();
    // The timer may be the one whose timeout is being delivered: free it later.
    it->second.timer.release()->deleteLater();
    m_timers.erase(it);
}

void TTimerPool::RemoveAll()
{
    while (!m_timers.empty())
        Remove(m_timers.begin()->first);
}

bool TTimerPool::Exists(THandle handle) const
{
    return m_timers.count(handle) != 0;
}
