/*
 * Exercises a timer pool, the tick-wait helpers and cross-thread message posting by pumping the Qt
 * event loop from the test thread. RunUntil processes events in 10 ms slices until a condition
 * holds or the deadline passes, so each test can wait for callbacks without running a loop of its
 * own. The timer tests check that a one-shot timer leaves the pool after firing, that removal
 * stops a repeating timer, that short intervals are raised, and that an action may remove timers
 * while it is being dispatched. The message test posts records from a worker thread, then checks
 * delivery order, payloads and that every record was freed.
 */
#include "nvTicks.h"
#include "nvTimerPool.h"
#include "nvWinMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so a condition that already holds returns without
    // processing any events.
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is checked again rather than trusting the loop exit, so a condition that
    // became true during the last slice still counts as success.
    return done();
}

TEST(TimerPoolTest, OneShotAndRepeatingTimers)
{
    TTimerPool pool;
    int once = 0;
    int repeated = 0;
    // The first argument is the interval in milliseconds and the second says whether the timer
    // repeats.
    const auto oneShot = pool.Add(1, false, [&] { ++once; });
    const auto repeating = pool.Add(1, true, [&] { ++repeated; });
    EXPECT_TRUE(pool.Exists(oneShot));
    // Waiting for three repeats also gives the one-shot timer, which was added with the same
    // interval, time to fire.
    ASSERT_TRUE(RunUntil([&] { return repeated >= 3; }));
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(pool.Exists(oneShot)); // a one-shot timer is gone once it fired
    EXPECT_TRUE(pool.Exists(repeating));
    pool.Remove(repeating);
    const int seen = repeated;
    // Waiting a few ticks after Remove would let a removed timer fire if it were still scheduled,
    // so the count must stay the same.
    nv::WaitTicks(3);
    EXPECT_EQ(repeated, seen);
    // The count is zero because the one-shot timer removed itself and the repeating timer was
    // removed explicitly.
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TimerPoolTest, IntervalBelow55msIsRaised)
{
    TTimerPool pool;
    QElapsedTimer t;
    t.start();
    qint64 firedAfter = -1;
    pool.Add(1, false, [&] { firedAfter = t.elapsed(); });
    ASSERT_TRUE(RunUntil([&] { return firedAfter >= 0; }));
    // A 1 ms request firing no earlier than 50 ms after Add shows that the interval was raised; 50
    // rather than 55 leaves room for timer slack.
    EXPECT_GE(firedAfter, 50);
}

TEST(TimerPoolTest, ActionMayRemoveItsOwnOrEveryTimer)
{
    TTimerPool pool;
    int fired = 0;
    TTimerPool::THandle self = TTimerPool::kNoTimer;
    // The lambda captures self by reference and self is assigned when Add returns, so the first
    // firing already sees the real handle.
    self = pool.Add(1, true, [&] {
        ++fired;
        pool.Remove(self);
    });
    // This long-interval timer never fires during the test, so only RemoveAll can bring the count
    // to zero.
    pool.Add(60000, true, [] {});
    pool.Add(1, false, [&] { pool.RemoveAll(); });
    ASSERT_TRUE(RunUntil([&] { return pool.Count() == 0; }));
    nv::WaitTicks(2);
    // At most one firing is allowed: either the self-removing timer ran once before RemoveAll, or
    // RemoveAll ran first.
    EXPECT_LE(fired, 1);
    pool.Remove(12345); // unknown handles are ignored
    pool.Remove(TTimerPool::kNoTimer);
}

TEST(TickWaitTest, ProcessingWaitHandlesEventsSleepingWaitDoesNot)
{
    // Ticks are shortened to 10 ms to keep the test fast, and the length is set back to 55 at the
    // end so later tests see that length.
    nv::SetTickLengthMs(10);
    bool ran = false;
    // A zero-delay single shot is only queued, and it runs only when events are processed.
    QTimer::singleShot(0, [&] { ran = true; });
    nv::WaitTicks(2, nv::TTickWait::Sleep);
    // Sleep mode blocks without dispatching events, so the queued callback is still pending here.
    EXPECT_FALSE(ran);
    QElapsedTimer t;
    t.start();
    nv::WaitTicks(3, nv::TTickWait::ProcessMessages);
    EXPECT_TRUE(ran);
    // Three ticks of 10 ms take 30 ms; the bound of 25 leaves room for timer granularity.
    EXPECT_GE(t.elapsed(), 25);
    nv::SetTickLengthMs(55);
}

// Records posted from another thread arrive on the receiver's thread and are freed by it.
class TReceiver : public QObject
{
public:
    // Each entry pairs the message number with the record's Msg text, or with an empty string when
    // the record is not an FTP message.
    std::vector<std::pair<int, QString>> got;

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != TWinMessageEvent::EventType())
            return;
        auto* m = static_cast<TWinMessageEvent*>(e);
        // TakeRecord moves the record out of the event. The test expects an empty text for the RDS
        // record, so RecordAs yields nothing for a record of another type.
        auto rec = RecordAs<TWM_FTP_MESSAGE>(m->TakeRecord());
        got.emplace_back(m->Message(), rec ? rec->Msg : QString());
    }
};

TEST(WinMessagesTest, PostedRecordsReachTheReceiverAndAreFreed)
{
    const int before = TWinMessageRecord::LiveCount();
    TReceiver receiver;
    // Posting from a separate thread checks that records reach the receiver through its event
    // queue and are handled on its thread.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            auto rec = std::make_unique<TWM_FTP_MESSAGE>();
            rec->Msg = QString::number(i);
            PostWinMessage(&receiver, std::move(rec));
        }
        auto other = std::make_unique<TWM_RDS_MESSAGE>();
        PostWinMessage(&receiver, std::move(other));
        PostWinMessage(nullptr, std::make_unique<TWM_FTP_MESSAGE>()); // no target: freed at once
    });
    worker.join();
    // The receiver gets four events, not five, because the post without a target is never
    // delivered.
    ASSERT_TRUE(RunUntil([&] { return receiver.got.size() == 4; }));
    EXPECT_EQ(receiver.got[0], std::make_pair(WM_FTP_MESSAGE, QStringLiteral("0")));
    EXPECT_EQ(receiver.got[2].second, QStringLiteral("2"));
    EXPECT_EQ(receiver.got[3], std::make_pair(WM_RDS_MESSAGE, QString()));
    // LiveCount returning to its starting value shows that every record was destroyed, whether it
    // was delivered or dropped.
    EXPECT_EQ(TWinMessageRecord::LiveCount(), before);
    // The message numbers are pinned to exact values.
    EXPECT_EQ(WM_SERIALDATAPKT, 34118);
    EXPECT_EQ(WM_SERIALDATAERR, 34119);
    EXPECT_EQ(WM_IPSENDMSG, 34128);
    EXPECT_EQ(WM_FTP_MESSAGE, 2484);
    EXPECT_EQ(WM_NVMWINMSG, 2514);
    EXPECT_EQ(WM_RDS_MESSAGE, 2624);
}

} // namespace
