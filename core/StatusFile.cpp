/*
 * Keeps a JSON health document on disk in step with the controller. The constructor subscribes to
 * controller signals, and each handler stores its piece of state and calls Changed; a poll timer
 * also calls Changed each interval for state that has no signal. Changed throttles the writes: it
 * writes at once when a full interval has passed since the last write, and otherwise arms a
 * single-shot timer for the rest of the interval. WriteNow builds the whole document, skips it
 * when the bytes match the last successful write, and replaces the file through QSaveFile.
 * SetState("stopped") stops both timers and writes immediately.
 */
#include "StatusFile.h"

#include "JournalLog.h"
#include "Main.h"
#include "OutputsWiring.h"
#include "dmFTP_Thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

// m_clock stamps the event times (last post, last error) and can be swapped through SetClock,
// while m_started reads the real clock directly.
TStatusFile::TStatusFile(TMainController& controller, const QString& fileName, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_fileName(fileName)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_started(QDateTime::currentDateTime())
{
    // The deferred timer calls WriteNow, which does not check the interval itself, so the throttle
    // lives entirely in Changed and in when this timer fires.
    m_deferred.setSingleShot(true);
    connect(&m_deferred, &QTimer::timeout, this, [this] { WriteNow(); });
    // Polling goes through Changed, so it obeys the throttle, and WriteNow's byte comparison turns
    // an unchanged poll into no disk write.
    connect(&m_poll, &QTimer::timeout, this, &TStatusFile::Changed);
    m_poll.start(m_intervalMs);

    connect(&controller, &TMainController::HostConnectionChanged, this,
            [this](bool connected, const QString& address) {
                m_hostConnected = connected;
                m_hostAddress = address;
                Changed();
            });
    connect(
        &controller, &TMainController::NowPlayingShown, this,
        [this](const QString& cart, const QString& category, const QString& title, const QString& artist) {
            // The post time comes from m_clock when the signal arrives, not when the file is
            // written.
            m_lastPost = QJsonObject{{QStringLiteral("cart"), cart},
                                     {QStringLiteral("category"), category},
                                     {QStringLiteral("title"), title},
                                     {QStringLiteral("artist"), artist},
                                     {QStringLiteral("time"), Stamp(m_clock())}};
            Changed();
        });
    connect(&controller, &TMainController::LastErrorChanged, this, [this](const QString& text) {
        m_lastError = text;
        m_lastErrorAt = m_clock();
        Changed();
    });
    connect(&controller, &TMainController::StartupSequenceFinished, this,
            [this] { SetState(QStringLiteral("running")); });
    // A monitor looking during the start-up finds "starting", not the file of the last run.
    WriteNow();
}

void TStatusFile::SetInterval(int ms)
{
    // The new interval is used by the next due-time calculation; a deferred write that is already
    // armed keeps the delay it was given.
    m_intervalMs = ms;
    m_poll.start(ms);
}

void TStatusFile::SetState(const QString& state)
{
    m_state = state;
    // The last word of a stopping program cannot wait for the next turn.
    if (state == QStringLiteral("stopped")) {
        // Both timers are stopped before the final write, so neither can fire a later poll or
        // deferred write.
        m_poll.stop();
        m_deferred.stop();
        WriteNow();
        return;
    }
    Changed();
}

QString TStatusFile::Stamp(const QDateTime& at) const
{
    // An invalid time yields an empty string. Converting to a fixed offset makes the ISO text
    // carry its numeric UTC offset explicitly.
    return at.isValid() ? at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs) : QString();
}

QJsonObject TStatusFile::Document() const
{
    // With no upload worker, the ftp state reads "stopped" with queue 0. The encoder reads
    // "running" whenever an RDS worker exists.
    const TnvFTPThread* ftp = m_controller.FtpWorker();
    const bool rds = m_controller.RdsWorker() != nullptr;
    QJsonObject error;
    // With no error text, the object stays empty and the document holds null for lastError.
    if (!m_lastError.isEmpty())
        error = QJsonObject{{QStringLiteral("text"), m_lastError},
                            {QStringLiteral("time"), Stamp(m_lastErrorAt)}};
    QJsonArray outputs;
    // One entry per output. Number 2, for example, gives the section "Output2".
    for (const TOutputState& o : m_controller.Outputs().States()) {
        outputs.append(QJsonObject{
            {QStringLiteral("name"), o.Name},
            {QStringLiteral("section"), QStringLiteral("Output%1").arg(o.Number)},
            {QStringLiteral("kind"), o.Kind},
            {QStringLiteral("state"), o.Busy ? QStringLiteral("sending") : QStringLiteral("idle")},
            {QStringLiteral("waiting"), o.Waiting},
            {QStringLiteral("posted"), o.PostedCount},
            {QStringLiteral("failed"), o.FailedCount},
            {QStringLiteral("lastText"), o.LastText},
            {QStringLiteral("lastPosted"), Stamp(o.LastPostedAt)},
            {QStringLiteral("lastError"), o.LastError},
            {QStringLiteral("lastErrorTime"), Stamp(o.LastErrorAt)},
        });
    }
    return QJsonObject{
        {QStringLiteral("version"), m_controller.BuildText()},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        {QStringLiteral("started"), Stamp(m_started)},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("host"),
         QJsonObject{{QStringLiteral("state"),
                      m_hostConnected ? QStringLiteral("connected") : QStringLiteral("disconnected")},
                     {QStringLiteral("address"), m_hostAddress}}},
        {QStringLiteral("encoder"),
         QJsonObject{{QStringLiteral("state"), rds ? QStringLiteral("running") : QStringLiteral("off")}}},
        {QStringLiteral("ftp"),
         QJsonObject{{QStringLiteral("state"),
                      ftp && ftp->Running() ? QStringLiteral("running") : QStringLiteral("stopped")},
                     {QStringLiteral("queue"), ftp ? ftp->QueueCount() : 0}}},
        {QStringLiteral("outputs"), outputs},
        {QStringLiteral("lastPost"), m_lastPost.isEmpty() ? QJsonValue() : QJsonValue(m_lastPost)},
        {QStringLiteral("lastError"), error.isEmpty() ? QJsonValue() : QJsonValue(error)},
    };
}

void TStatusFile::Changed()
{
    // A write is already pending, and it builds the document when it fires, so it will include
    // this change.
    if (m_deferred.isActive())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the interval at 1000 ms and the last write at T, a change at T+300 gives due T+1000, so
    // the write is deferred 700 ms; a change at T+1500 writes now. Before the first write (-1),
    // every call writes at once.
    const qint64 due = m_lastWriteMs < 0 ? now : m_lastWriteMs + m_intervalMs;
    if (due <= now)
        WriteNow();
    else
        m_deferred.start(static_cast<int>(due - now));
}

bool TStatusFile::WriteNow()
{
    const QByteArray bytes = QJsonDocument(Document()).toJson(QJsonDocument::Indented);
    // A skipped write leaves m_lastWriteMs alone, so the next real change is not held back by it.
    if (bytes == m_written)
        return true;
    // The time is taken before the attempt, so failed writes are throttled like successful ones.
    m_lastWriteMs = QDateTime::currentMSecsSinceEpoch();
    QSaveFile file(m_fileName);
    // A short write counts as failure. The file is replaced only when commit succeeds.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        // Said once, not every second for as long as the folder stays unwritable.
        if (!m_writeFailed) {
            const QString text =
                QStringLiteral("Cannot write ") + m_fileName + QStringLiteral(": ") + file.errorString();
            m_controller.WriteAppLog(QStringLiteral("Status"), text);
            // Monitoring that reads the file would see a stale state; the journal says why.
            nv::JournalLine(nv::TJournalPriority::Warning, text);
        }
        m_writeFailed = true;
        return false;
    }
    m_writeFailed = false;
    // m_written changes only on success, so after a failure the next poll sees different bytes and
    // tries again.
    m_written = bytes;
    return true;
}
