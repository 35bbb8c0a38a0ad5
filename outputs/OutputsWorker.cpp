/*
 * Runs each enabled output target on a thread of its own, called a lane, which holds at most one
 * waiting post and one waiting expiry. Post builds both jobs on the owner's thread, swaps them
 * into every lane that wants the item, bumps the lane's generation and wakes its thread. RunLane
 * takes whichever job is due first, sleeps until then and runs it through RunJob with the lane's
 * lock released. Lanes and the report sink are shared pointers held by the worker and by each
 * thread, so a thread detached after a missed Stop deadline keeps them alive, while Stop clears
 * the sink's callback.
 */
#include "OutputsWorker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using TSteady = std::chrono::steady_clock;

namespace {

// One request waiting in a lane's Next or Expiry slot; a post and its expiry share PostedAt, so an
// expiry's latency also counts from the play start.
struct TJob
{
    TOutputRequest Request;
    TSteady::time_point PostedAt; // the play start
    TSteady::time_point DueAt;
    quint64 Generation = 0; // the post it belongs to
    bool Expiry = false;
};

// Signed milliseconds from 'from' to 'to', truncated; negative when 'to' is earlier.
qint64 MsBetween(TSteady::time_point from, TSteady::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

// Reports go through this, so a thread left running after Stop has no one to report to.
struct TOutputsWorker::TSink
{
    // Guards Report, so Stop's clearing of it waits for a Tell in progress, and no Tell after that
    // calls the old callback.
    std::mutex Lock;
    TReport Report;

    // The callback runs on the calling lane's thread under this lock, so reports from different
    // lanes never overlap.
    void Tell(const TOutputEvent& e)
    {
        std::lock_guard guard(Lock);
        if (Report)
            Report(e);
    }
};

// Shared by the owner's thread (Post, States, StopLanes) and the lane's thread. Lock guards the
// members except Abort, which is atomic so the request callback reads it without the lock, and
// Thread, which is used by StartLane and StopLanes only.
struct TOutputsWorker::TLane
{
    TOutputTarget Target;
    std::mutex Lock;
    std::condition_variable Changed;
    std::optional<TJob> Next;   // the post waiting for its delay
    std::optional<TJob> Expiry; // the expiry waiting for the item's end
    // Raised by each Post that reaches the lane; a job whose generation differs is no longer
    // retried.
    quint64 Generation = 0;
    bool Stop = false;
    // Set by RunLane as its last step, under the lock; StopLanes waits for it before joining.
    bool Finished = false;
    std::atomic<bool> Abort{false};
    TOutputState State;
    std::thread Thread;
};

namespace {

using TLane = TOutputsWorker::TLane;
using TSink = TOutputsWorker::TSink;

// Fills the fields every report shares; callers add LatencyMs and Error and change Type.
TOutputEvent EventOf(const TLane& lane, const TJob& job, TOutputEvent::TType type)
{
    TOutputEvent e;
    e.Number = lane.Target.Number;
    e.Name = lane.Target.Name;
    e.Type = type;
    e.Expiry = job.Expiry;
    e.Text = job.Request.Text;
    return e;
}

// All attempts of one job; called without the lane's lock.
void RunJob(TLane& lane, TSink& sink, const TOutputTimings& timings, const TJob& job)
{
    // Retries counts extra attempts: Retries 3 gives 4 attempts, Retries 0 gives one.
    const int attempts = 1 + lane.Target.Retries;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // The callback hands the request the Abort flag that StopLanes sets; the lane's lock is
        // not held, so Post and States are not blocked by a slow server.
        const TRequestResult result = OutputRequests::Perform(
            job.Request, [&lane] { return lane.Abort.load(std::memory_order_acquire); });
        const auto done = TSteady::now();
        // After an abort the outcome is dropped with no report and no state change, even when the
        // request finished.
        if (lane.Abort.load(std::memory_order_acquire))
            return;
        TOutputEvent e = EventOf(lane, job, TOutputEvent::Posted);
        // Counted from the play start, so it includes the output's delay, earlier attempts and
        // retry waits.
        e.LatencyMs = MsBetween(job.PostedAt, done);
        if (result.Ok) {
            {
                std::lock_guard guard(lane.Lock);
                lane.State.LastText = job.Request.Text;
                lane.State.LastPostedAt = QDateTime::currentDateTime();
                ++lane.State.PostedCount;
            }
            sink.Tell(e);
            return;
        }
        e.Error = result.Error;
        {
            // The last error is recorded on every failed attempt, not only the final one.
            std::lock_guard guard(lane.Lock);
            lane.State.LastError = result.Error;
            lane.State.LastErrorAt = QDateTime::currentDateTime();
        }
        if (attempt == attempts) {
            {
                // FailedCount counts jobs given up, not failed attempts.
                std::lock_guard guard(lane.Lock);
                ++lane.State.FailedCount;
            }
            e.Type = TOutputEvent::Failed;
            sink.Tell(e);
            return;
        }
        e.Type = TOutputEvent::Retrying;
        sink.Tell(e);
        // The wait is RetryFirstMs shifted left by attempt-1, capped at the larger of the two
        // settings: with the defaults 2000, 4000, 8000, 16000, 32000, then 60000 after the sixth
        // failure. The max keeps a RetryMaxMs below RetryFirstMs from shortening the first wait.
        const int shift = std::min(attempt - 1, 16);
        const auto wait =
            std::chrono::milliseconds(std::min<qint64>(static_cast<qint64>(timings.RetryFirstMs) << shift,
                                                       std::max(timings.RetryFirstMs, timings.RetryMaxMs)));
        // Waiting on Changed under the lane's lock lets Post or Stop end the wait early; a timeout
        // returns false and the next attempt follows.
        std::unique_lock lock(lane.Lock);
        // A newer post makes this one pointless: it is not retried.
        if (lane.Changed.wait_for(lock, wait,
                                  [&] { return lane.Stop || lane.Generation != job.Generation; })) {
            // A stop ends silently; the lock is released before Tell so the report callback never
            // runs holding the lane's lock.
            if (!lane.Stop) {
                lock.unlock();
                e.Type = TOutputEvent::Superseded;
                sink.Tell(e);
            }
            return;
        }
    }
}

// Thread body; it holds its own copies of the shared pointers and timings, so it can outlive the
// worker once detached.
void RunLane(std::shared_ptr<TLane> lanePtr, std::shared_ptr<TSink> sinkPtr, TOutputTimings timings)
{
    TLane& lane = *lanePtr;
    try {
        std::unique_lock lock(lane.Lock);
        while (!lane.Stop) {
            std::optional<TJob>* due = nullptr;
            // Picks the pending job due first, the post on a tie. Example: delay 5 s, length 180 s
            // gives Next at now+5 s and Expiry at now+185 s, so the post runs first.
            if (lane.Next && (!lane.Expiry || lane.Next->DueAt <= lane.Expiry->DueAt))
                due = &lane.Next;
            else if (lane.Expiry)
                due = &lane.Expiry;
            if (!due) {
                // Nothing pending; the loop re-checks Stop and both slots after any wakeup,
                // spurious ones included.
                lane.Changed.wait(lock);
                continue;
            }
            if ((*due)->DueAt > TSteady::now()) {
                // Post or Stop wakes this early; the loop then chooses again from the replaced
                // slots.
                lane.Changed.wait_until(lock, (*due)->DueAt);
                continue;
            }
            // The slot is emptied before unlocking, so a Post during the run fills it with a new
            // job instead of losing it; the running job only sees the new generation at its retry
            // wait.
            const TJob job = std::move(**due);
            due->reset();
            lane.State.Busy = true;
            lock.unlock();
            RunJob(lane, *sinkPtr, timings, job);
            lock.lock();
            lane.State.Busy = false;
        }
    } catch (...) {
        // Nothing leaves the thread; the lane ends as if stopped.
    }
    // Reached after a stop and after an exception alike; the notify wakes StopLanes' wait on
    // Finished.
    std::lock_guard guard(lane.Lock);
    lane.Finished = true;
    lane.Changed.notify_all();
}

} // namespace

// The sink and its Report are set before any thread starts; only enabled targets get a lane.
TOutputsWorker::TOutputsWorker(const std::vector<TOutputTarget>& targets, const TOutputTimings& timings,
                               TReport report)
    : m_sink(std::make_shared<TSink>())
    , m_timings(timings)
{
    m_sink->Report = std::move(report);
    for (const TOutputTarget& t : targets) {
        if (t.Enabled)
            m_lanes.push_back(StartLane(t));
    }
}

// The lane is filled before its thread is created, so the thread never sees a partial target.
std::shared_ptr<TLane> TOutputsWorker::StartLane(const TOutputTarget& t)
{
    auto lane = std::make_shared<TLane>();
    lane->Target = t;
    lane->State.Number = t.Number;
    lane->State.Name = t.Name;
    lane->State.Kind = OutputSettings::KindName(t.Kind);
    lane->Thread = std::thread(RunLane, lane, m_sink, m_timings);
    return lane;
}

// Uses the default 3000 ms deadline; a thread still running then is detached.
TOutputsWorker::~TOutputsWorker()
{
    Stop();
}

void TOutputsWorker::Post(const TNowPlayingItem& item)
{
    // After Stop nothing is queued.
    if (m_stopped)
        return;
    const auto now = TSteady::now();
    // One output second is MsPerSecond milliseconds, so tests can shorten delays and lengths.
    const auto seconds = [this](qint64 s) {
        return std::chrono::milliseconds(s * m_timings.MsPerSecond);
    };
    // An unreadable length gives 0, which means no expiry is scheduled.
    const int length = PostingText::LengthSeconds(item.Length);
    for (const auto& lanePtr : m_lanes) {
        TLane& lane = *lanePtr;
        const TOutputTarget& t = lane.Target;
        if (!t.Wants(item.Category, item.Music))
            continue;
        TJob job;
        job.Request = OutputRequests::ForItem(t, item);
        // At least one second: TimeoutSecs 0 still gives 1000 ms with default timings.
        job.Request.TimeoutMs = std::max(1, t.TimeoutSecs) * m_timings.MsPerSecond;
        job.PostedAt = now;
        job.DueAt = now + seconds(t.DelaySecs);
        std::optional<TJob> expiry;
        if (!t.ExpiryText.isEmpty() && length > 0) {
            expiry.emplace();
            expiry->Request = OutputRequests::ForExpiry(t, item);
            expiry->Request.TimeoutMs = job.Request.TimeoutMs;
            expiry->PostedAt = now;
            // The item ends on the output's own time line, which runs its delay behind the air.
            expiry->DueAt = now + seconds(t.DelaySecs + length);
            expiry->Expiry = true;
        }
        // Jobs are built before taking the lock. Assigning an empty expiry also drops the previous
        // item's waiting expiry, so its end text is not posted after the new item starts.
        std::lock_guard guard(lane.Lock);
        ++lane.Generation;
        job.Generation = lane.Generation;
        if (expiry)
            expiry->Generation = lane.Generation;
        lane.Next = std::move(job);
        lane.Expiry = std::move(expiry);
        lane.Changed.notify_all();
    }
}

// Flags every lane first so all wind down together, then waits for each against one shared
// deadline, so the whole call takes at most about deadlineMs; a negative deadline counts as 0.
bool TOutputsWorker::StopLanes(const std::vector<std::shared_ptr<TLane>>& lanes, int deadlineMs)
{
    for (const auto& lane : lanes) {
        std::lock_guard guard(lane->Lock);
        lane->Stop = true;
        lane->Abort.store(true, std::memory_order_release);
        lane->Next.reset();
        lane->Expiry.reset();
        lane->Changed.notify_all();
    }
    const auto deadline = TSteady::now() + std::chrono::milliseconds(std::max(0, deadlineMs));
    bool allEnded = true;
    for (const auto& lane : lanes) {
        std::unique_lock lock(lane->Lock);
        const bool ended = lane->Changed.wait_until(lock, deadline, [&] { return lane->Finished; });
        lock.unlock();
        if (ended) {
            // Finished is set as the thread's last step, so the join returns promptly.
            lane->Thread.join();
        } else {
            // It holds its own share of everything it uses, and a stopped lane reports nothing.
            lane->Thread.detach();
            allEnded = false;
        }
    }
    return allEnded;
}

bool TOutputsWorker::Stop(int deadlineMs)
{
    // A second Stop returns true without waiting; m_lanes is kept, so States still lists the
    // stopped lanes.
    if (m_stopped)
        return true;
    m_stopped = true;
    const bool allEnded = StopLanes(m_lanes, deadlineMs);
    // Cleared only after the lanes were stopped, so a detached thread then finds no callback.
    std::lock_guard guard(m_sink->Lock);
    m_sink->Report = nullptr;
    return allEnded;
}

// A lane is kept only when an enabled target equals its own in every field, so any edit, even of
// the name, restarts it and drops what it had waiting. Example: DelaySecs changed from 0 to 5
// stops the old lane and starts a new one.
std::vector<int> TOutputsWorker::Apply(const std::vector<TOutputTarget>& targets, bool* stoppedInTime,
                                       int deadlineMs)
{
    std::vector<int> started;
    if (m_stopped)
        return started;
    std::vector<std::shared_ptr<TLane>> kept;
    std::vector<std::shared_ptr<TLane>> gone;
    for (const auto& lane : m_lanes) {
        const bool unchanged = std::any_of(targets.begin(), targets.end(), [&](const TOutputTarget& t) {
            return t.Enabled && t == lane->Target;
        });
        (unchanged ? kept : gone).push_back(lane);
    }
    const bool ended = StopLanes(gone, deadlineMs);
    if (stoppedInTime)
        *stoppedInTime = ended;
    std::vector<std::shared_ptr<TLane>> lanes;
    for (const TOutputTarget& t : targets) {
        if (!t.Enabled)
            continue;
        // Erasing the match means two equal targets cannot share one kept lane; the second gets a
        // new one.
        const auto same = std::find_if(kept.begin(), kept.end(),
                                       [&](const std::shared_ptr<TLane>& lane) { return lane->Target == t; });
        if (same != kept.end()) {
            lanes.push_back(*same);
            kept.erase(same);
        } else {
            lanes.push_back(StartLane(t));
            started.push_back(t.Number);
        }
    }
    // Lane order follows the order of the targets given.
    m_lanes = std::move(lanes);
    return started;
}

// Copies each state under its lane's lock; Waiting is 0, 1 or 2, one per filled slot.
std::vector<TOutputState> TOutputsWorker::States() const
{
    std::vector<TOutputState> out;
    for (const auto& lane : m_lanes) {
        std::lock_guard guard(lane->Lock);
        TOutputState s = lane->State;
        s.Waiting = (lane->Next ? 1 : 0) + (lane->Expiry ? 1 : 0);
        out.push_back(std::move(s));
    }
    return out;
}
