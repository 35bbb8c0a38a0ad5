#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TMainController;

// The machine-readable health of a running Zentor: "status.json" in the home folder, for
// monitoring that cannot read the logs. Rewritten whole through a temporary file and a rename,
// so a reader sees the old or the new state and never half of one; at most once per interval,
// however busy the station, and not at all while nothing changed.
class TStatusFile final : public QObject
{
    Q_OBJECT

public:
    TStatusFile(TMainController& controller, const QString& fileName, QObject* parent = nullptr);

    // "starting", "running", "reloading", "stopping" or "stopped"; "stopped" is written at once.
    void SetState(const QString& state);
    QString State() const { return m_state; }
    // Tests shorten the interval and set the clock.
    void SetInterval(int ms);
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QString FileName() const { return m_fileName; }
    // The document as it would be written now.
    QJsonObject Document() const;
    // Writes the current state when it differs from the last one written; false when the
    // write failed.
    bool WriteNow();

private:
    void Changed();
    QString Stamp(const QDateTime& at) const;

    TMainController& m_controller;
    QString m_fileName;
    std::function<QDateTime()> m_clock;
    QDateTime m_started;
    QString m_state = QStringLiteral("starting");
    bool m_hostConnected = false;
    QString m_hostAddress;
    QJsonObject m_lastPost;
    QString m_lastError;
    QDateTime m_lastErrorAt;
    QByteArray m_written;
    QTimer m_poll;     // states without a signal of their own (workers, queue length)
    QTimer m_deferred; // a change within the interval after the last write
    qint64 m_lastWriteMs = -1;
    int m_intervalMs = 1000;
    bool m_writeFailed = false;
};
