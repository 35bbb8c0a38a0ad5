#pragma once

#include "OutputRequest.h"
#include "OutputSettings.h"
#include "PostingText.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Intervals of the outputs; tests shorten them.
struct TOutputTimings
{
    // The length of one second of an output's delay, of an item's length and of a time-out.
    int MsPerSecond = 1000;
    // The wait before the first retry; it doubles with each failure up to RetryMaxMs.
    int RetryFirstMs = 2000;
    int RetryMaxMs = 60000;
};

// What an output did, told from its own thread.
struct TOutputEvent
{
    enum TType
    {
        Posted,
        Retrying,   // an attempt failed; another follows
        Failed,     // given up after the last attempt
        Superseded, // dropped for a newer post before it succeeded
    };
    int Number = 0;
    QString Name;
    TType Type = Posted;
    bool Expiry = false;
    QString Text;         // what was published
    QString Error;        // why an attempt failed
    qint64 LatencyMs = 0; // from the play start to the end of the request
};

// The state of one output for the health file.
struct TOutputState
{
    int Number = 0;
    QString Name;
    QString Kind;
    QString LastText;
    QDateTime LastPostedAt;
    QString LastError;
    QDateTime LastErrorAt;
    int Waiting = 0; // posts and expiries due later
    bool Busy = false;
    qint64 PostedCount = 0;
    qint64 FailedCount = 0;
};

// The extra outputs: every enabled target runs on a thread of its own, so a slow or failing
// target never delays another one, the billboards, RDS or the as-run log. A post waits for its
// target's delay; a newer post for the same target replaces one still waiting, and also its
// song-end expiry. Failed requests are retried with a doubling wait, at most Retries times.
// Post, States and Stop are called from the owner's thread; reports come from the output
// threads and stop coming once Stop has returned.
class TOutputsWorker
{
public:
    using TReport = std::function<void(const TOutputEvent&)>;

    TOutputsWorker(const std::vector<TOutputTarget>& targets, const TOutputTimings& timings, TReport report);
    ~TOutputsWorker();
    TOutputsWorker(const TOutputsWorker&) = delete;
    TOutputsWorker& operator=(const TOutputsWorker&) = delete;

    // Hands the item to every enabled target that wants its category.
    void Post(const TNowPlayingItem& item);
    // Drops what waits, cancels requests in progress and waits for the threads until the
    // deadline; a thread still busy then is left to end by itself (it no longer reports).
    // False when one was left.
    bool Stop(int deadlineMs = 3000);
    // Takes the targets of a settings change: an output whose target is unchanged keeps
    // running with what it has waiting; the others are stopped as Stop does and the new ones
    // started. Returns the numbers of the outputs that were started; stoppedInTime is false
    // when a stopped one was left to end by itself.
    std::vector<int> Apply(const std::vector<TOutputTarget>& targets, bool* stoppedInTime = nullptr,
                           int deadlineMs = 3000);
    std::vector<TOutputState> States() const;
    int Count() const { return static_cast<int>(m_lanes.size()); }

    struct TLane;
    struct TSink;

private:
    std::shared_ptr<TLane> StartLane(const TOutputTarget& target);
    static bool StopLanes(const std::vector<std::shared_ptr<TLane>>& lanes, int deadlineMs);

    std::vector<std::shared_ptr<TLane>> m_lanes;
    std::shared_ptr<TSink> m_sink;
    TOutputTimings m_timings;
    bool m_stopped = false;
};
