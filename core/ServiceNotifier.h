#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

// Tells systemd how Zentor is doing when it runs as a notify service: ready once started,
// reloading around a settings reload, stopping when it closes, and alive through watchdog pings
// sent from the main loop, so a main thread that hangs stops the pings and gets restarted.
// Without NOTIFY_SOCKET (started by hand, in tests) it does nothing.
class TServiceNotifier final : public QObject
{
    Q_OBJECT

public:
    explicit TServiceNotifier(QObject* parent = nullptr);

    bool Active() const { return m_active; }
    // The interval of the watchdog pings; 0 when systemd asked for none.
    int WatchdogPingMs() const { return m_watchdog.isActive() ? m_watchdog.interval() : 0; }

    void Ready();
    void Reloading();
    // Said once, however many close paths reach it.
    void Stopping();

private:
    void Notify(const QByteArray& state);

    bool m_active = false;
    bool m_stopping = false;
    QTimer m_watchdog;
};
