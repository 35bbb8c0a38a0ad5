#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

// A manual-reset event: once set it stays set until reset; waiters wake when it is set.
class TManualResetEvent
{
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is set within timeoutMs.
    bool Wait(int timeoutMs) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_set = false;
};

// The event of that name in this process, created not set on first use. Everyone who opens
// the same name shares one event.
std::shared_ptr<TManualResetEvent> OpenNamedEvent(const QString& name);
