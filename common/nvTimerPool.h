#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

// All timers of a controller, on its thread. A timer is one-shot or repeating and is removed
// by the handle Add returned; an interval below 55 ms is raised to 55 ms. Main thread only.
class TTimerPool : public QObject
{
    Q_OBJECT

public:
    using THandle = int;
    static constexpr THandle kNoTimer = 0;
    static constexpr int kMinimumIntervalMs = 55;

    explicit TTimerPool(QObject* parent = nullptr);
    ~TTimerPool() override;

    THandle Add(int intervalMs, bool repeating, std::function<void()> action);
    // Removing an unknown handle or kNoTimer does nothing.
    void Remove(THandle handle);
    void RemoveAll();
    bool Exists(THandle handle) const;
    int Count() const { return static_cast<int>(m_timers.size()); }

private:
    void Fire(THandle handle);

    struct TEntry
    {
        std::unique_ptr<QTimer> timer;
        std::function<void()> action;
        bool repeating = false;
    };
    std::map<THandle, TEntry> m_timers;
    THandle m_next = 1;
};
