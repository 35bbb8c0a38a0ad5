/*
 * Reads the output targets from the settings, turns off those with a problem, and creates or
 * updates one outputs worker to match them. Play starts are forwarded to that worker. The worker's
 * events come in on its callback and are queued to m_context, so Report runs later on that
 * object's thread and turns them into log lines and last errors. Billboard expiry runs separately
 * on the controller's timer pool, with one pending timer handle per billboard. Stop, also run by
 * the destructor, ends the worker; while there is no worker, Post does nothing and States returns
 * an empty list.
 */
#include "OutputsWiring.h"

#include "Main.h"
#include "Settings.h"

#include <QMetaObject>

#include <algorithm>

TOutputsWiring::TOutputsWiring(TMainController& controller)
    : m_controller(controller)
    , m_context(std::make_unique<QObject>())
{}

TOutputsWiring::~TOutputsWiring()
{
    // Resetting the worker here, in the body, ends it before any member is destroyed, including
    // m_context, which its callback targets.
    Stop();
}

void TOutputsWiring::Load(const TZentorIni& ini)
{
    // The offset is captured by value so the lambda unscrambles each stored FTP password as
    // OutputSettings::Load reads it; problems met while loading are appended to problems.
    const int offset = ini.ScrambleOffset();
    QStringList problems;
    std::vector<TOutputTarget> targets = OutputSettings::Load(
        ini.Editor(), [offset](const QString& stored) { return UnstoreFtpPassword(stored, offset); },
        &problems);
    for (TOutputTarget& t : targets) {
        // Only enabled targets are checked. A target with a problem stays in the list but is
        // turned off, so it still shows in Targets() and counts in the comparison below.
        const QString problem = t.Enabled ? OutputSettings::Problem(t) : QString();
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1 [%2] is not used: %3").arg(t.Name, t.Section(), problem);
            t.Enabled = false;
        }
    }
    // Each problem is both logged and made the last error, so with several problems the last one
    // listed remains the last error.
    for (const QString& p : problems) {
        m_controller.WriteAppLog(QStringLiteral("Outputs"), p);
        m_controller.SetLastError(p);
    }
    // A reload with identical targets and a running worker restarts nothing and logs nothing as
    // started; the problems above are still logged.
    if (m_worker && targets == m_targets)
        return;
    std::vector<int> started;
    if (m_worker) {
        // Outputs whose sections did not change keep what they have waiting: a post due after
        // its delay, the expiry at the end of the item on the air.
        bool stoppedInTime = true;
        // Apply returns the numbers of the outputs it started anew; stoppedInTime goes false when
        // a replaced output did not end within its deadline.
        started = m_worker->Apply(targets, &stoppedInTime);
        if (!stoppedInTime)
            LogLeftRunning();
    } else {
        m_worker = std::make_unique<TOutputsWorker>(
            targets, m_timings, [context = m_context.get(), this](const TOutputEvent& e) {
                QMetaObject::invokeMethod(
                    context, [this, e] { Report(e); }, Qt::QueuedConnection);
            });
        // A fresh worker starts every enabled target, so all of them are reported as started.
        for (const TOutputTarget& t : targets) {
            if (t.Enabled)
                started.push_back(t.Number);
        }
    }
    m_targets = std::move(targets);
    for (const TOutputTarget& t : m_targets) {
        // Example: with targets 1 and 3 and Apply returning {3}, only output 3 is logged as
        // started.
        if (std::find(started.begin(), started.end(), t.Number) != started.end())
            m_controller.WriteAppLog(t.Name, QStringLiteral("Output started: %1, delay %2 s")
                                                 .arg(OutputSettings::KindName(t.Kind))
                                                 .arg(t.DelaySecs));
    }
}

void TOutputsWiring::Stop()
{
    if (!m_worker)
        return;
    // Stop returns false when an output did not end within the deadline; the worker is destroyed
    // either way.
    if (!m_worker->Stop())
        LogLeftRunning();
    m_worker.reset();
}

void TOutputsWiring::LogLeftRunning()
{
    m_controller.WriteAppLog(QStringLiteral("Outputs"),
                             QStringLiteral("An output did not stop in time and was left to end by itself."));
}

void TOutputsWiring::Post(const TNowPlayingItem& item)
{
    if (m_worker)
        m_worker->Post(item);
}

std::vector<TOutputState> TOutputsWiring::States() const
{
    // Before the first Load or after Stop there is no worker and so no states.
    return m_worker ? m_worker->States() : std::vector<TOutputState>();
}

void TOutputsWiring::Report(const TOutputEvent& e)
{
    // Expiry events are named "Expiry" and all others "Post" in every line below.
    const QString what = e.Expiry ? QStringLiteral("Expiry") : QStringLiteral("Post");
    switch (e.Type) {
    case TOutputEvent::Posted:
        m_controller.WriteAppLog(e.Name, QStringLiteral("%1 sent: %2").arg(what, e.Text));
        break;
    case TOutputEvent::Retrying:
        m_controller.WriteAppLog(e.Name, QStringLiteral("%1 failed, retrying: %2").arg(what, e.Error));
        break;
    // Only a final failure sets the last error; retries and superseded posts are only logged.
    case TOutputEvent::Failed: {
        const QString text = QStringLiteral("%1 %2 not sent: %3").arg(e.Name, what.toLower(), e.Error);
        m_controller.SetLastError(text);
        m_controller.WriteAppLog(e.Name, QStringLiteral("ERROR: ") + text);
        break;
    }
    case TOutputEvent::Superseded:
        m_controller.WriteAppLog(e.Name, QStringLiteral("%1 dropped for a newer one: %2").arg(what, e.Text));
        break;
    }
}

void TOutputsWiring::BillboardPosted(int billboard, int delaySecs, const QString& length,
                                     std::function<void()> expire)
{
    // Only billboards 1 and 2 have an expiry slot; any other number is ignored.
    if (billboard < 1 || billboard > 2)
        return;
    TTimerPool::THandle& handle = m_expiry[static_cast<std::size_t>(billboard - 1)];
    // Any expiry still waiting for this billboard is removed first, so a new post cancels the
    // previous one even when no new expiry is set.
    m_controller.Timers().Remove(handle);
    handle = TTimerPool::kNoTimer;
    const int seconds = PostingText::LengthSeconds(length);
    if (!expire || seconds <= 0)
        return;
    // Example: delaySecs 5, a length of 180 seconds and MsPerSecond 1000 give 185000 ms. A
    // negative delay counts as 0, and the product is computed in 64 bits and capped at INT_MAX
    // before Add.
    const qint64 ms = static_cast<qint64>(std::max(0, delaySecs) + seconds) * m_timings.MsPerSecond;
    handle = m_controller.Timers().Add(static_cast<int>(std::min<qint64>(ms, INT_MAX)), false,
                                       [this, &handle, expire = std::move(expire)] {
                                           handle = TTimerPool::kNoTimer;
                                           expire();
                                       });
}
