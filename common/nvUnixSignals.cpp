#include "nvUnixSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1};

void OnSignal(int number)
{
    const unsigned char b = static_cast<unsigned char>(number);
    const auto written = ::write(g_fds[0], &b, 1);
    (void)written; // nothing can be done about a full pipe inside a handler
}

} // namespace

TUnixSignalWatcher::TUnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TUnixSignalWatcher::ReadSignal);
    for (const int number : signalNumbers) {
        struct sigaction sa = {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(number, &sa, nullptr);
    }
}

TUnixSignalWatcher::~TUnixSignalWatcher() = default;

void TUnixSignalWatcher::ReadSignal()
{
    unsigned char b = 0;
    if (::read(g_fds[1], &b, 1) == 1)
        emit SignalReceived(b);
}
