/*
 * Gives a manual-reset event built on a mutex-guarded flag and a condition variable. A
 * process-wide registry hands out one shared event per name.
 */
#include "nvNamedEvents.h"

#include <QHash>

#include <chrono>

void TManualResetEvent::Set()
{
    {
        std::lock_guard lock(m_lock);
        m_set = true;
    }
    m_changed.notify_all();
}

void TManualResetEvent::Reset()
{
    std::lock_guard lock(m_lock);
    m_set = false;
}

bool TManualResetEvent::IsSet() const
{
    std::lock_guard lock(m_lock);
    return m_set;
}

bool TManualResetEvent::Wait(int timeoutMs) const
{
    std::unique_lock lock(m_lock);
    // The predicate is checked before any waiting, so an event that is already set returns true at
    // once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

std::shared_ptr<TManualResetEvent> OpenNamedEvent(const QString& name)
{
    static std::mutex registryLock;
    static QHash<QString, std::shared_ptr<TManualResetEvent>> registry;
    std::lock_guard lock(registryLock);
    auto& event = registry[name];
    if (!event)
        event = std::make_shared<TManualResetEvent>();
    return event;
}
