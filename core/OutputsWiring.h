#pragma once

#include "OutputsWorker.h"
#include "nvTimerPool.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TMainController;
class TZentorIni;

// The controller's side of the extra outputs and of the billboards' song-end expiry: it reads
// the [OutputN] sections, keeps an outputs worker that matches them, hands it each play start,
// and turns the worker's reports into application-log lines and last errors the way the upload
// worker's are. Main thread only.
class TOutputsWiring
{
public:
    explicit TOutputsWiring(TMainController& controller);
    ~TOutputsWiring();
    TOutputsWiring(const TOutputsWiring&) = delete;
    TOutputsWiring& operator=(const TOutputsWiring&) = delete;

    // Tests shorten the seconds and the retry waits; applied to the next worker made.
    TOutputTimings& Timings() { return m_timings; }
    // Reads the sections; only the outputs whose sections changed are started anew.
    void Load(const TZentorIni& ini);
    // Stops the worker within its deadline; nothing is posted afterwards.
    void Stop();
    void Post(const TNowPlayingItem& item);
    std::vector<TOutputState> States() const;
    const std::vector<TOutputTarget>& Targets() const { return m_targets; }

    // A billboard (1 or 2) was posted for an item of this length after delaySecs: once the item
    // has ended, expire is called, unless the billboard is posted again first. An empty expire
    // or a length of 0 only drops the expiry still waiting.
    void BillboardPosted(int billboard, int delaySecs, const QString& length, std::function<void()> expire);

    // The billboards' expiry posts handed to the upload worker: they carry no as-run entry, so
    // their confirmations are not looked for among the play starts' posts.
    void NoteExpiryItem(const QString& itemId) { m_expiryItems.insert(itemId); }
    bool TakeExpiryItem(const QString& itemId) { return m_expiryItems.erase(itemId) > 0; }

private:
    void Report(const TOutputEvent& event);
    void LogLeftRunning();

    TMainController& m_controller;
    TOutputTimings m_timings;
    std::vector<TOutputTarget> m_targets;
    std::unique_ptr<TOutputsWorker> m_worker;
    // Reports cross to the main thread through this; gone with the wiring, so late ones drop.
    std::unique_ptr<QObject> m_context;
    std::set<QString> m_expiryItems;
    std::array<TTimerPool::THandle, 2> m_expiry{TTimerPool::kNoTimer, TTimerPool::kNoTimer};
};
