#include "ServiceNotifier.h"

#include <ctime>
#include <systemd/sd-daemon.h>

TServiceNotifier::TServiceNotifier(QObject* parent)
    : QObject(parent)
    , m_active(!qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
{
    if (!m_active)
        return;
    uint64_t usec = 0;
    // Checks WATCHDOG_PID too, so a child started with the same environment sends no pings.
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    // Half the limit, as systemd advises, so one late turn of the loop is not yet a hang.
    const uint64_t halfMs = usec / 2000;
    m_watchdog.setInterval(static_cast<int>(qBound<uint64_t>(1, halfMs, 3600 * 1000)));
    connect(&m_watchdog, &QTimer::timeout, this, [this] { Notify(QByteArrayLiteral("WATCHDOG=1")); });
    m_watchdog.start();
}

void TServiceNotifier::Ready()
{
    Notify(QByteArrayLiteral("READY=1"));
}

void TServiceNotifier::Reloading()
{
    // Newer systemd matches the reload by this time stamp; older ones ignore it.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 usec = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    Notify(QByteArrayLiteral("RELOADING=1\nMONOTONIC_USEC=") + QByteArray::number(usec));
}

void TServiceNotifier::Stopping()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_watchdog.stop();
    Notify(QByteArrayLiteral("STOPPING=1"));
}

void TServiceNotifier::Notify(const QByteArray& state)
{
    if (m_active)
        sd_notify(0, state.constData());
}
