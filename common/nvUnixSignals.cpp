#include "nvUnixSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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
    // Signals that arrived meanwhile are handled once each, in the order they first came, as the
    // kernel merges a signal still pending: a burst of SIGHUP applies the settings once, not
    // once per signal, each pass holding the play starts up.
    std::vector<int> numbers;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::recv(g_fds[1], bytes, sizeof bytes, MSG_DONTWAIT);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (std::find(numbers.begin(), numbers.end(), int(bytes[i])) == numbers.end())
                numbers.push_back(bytes[i]);
        }
    }
    for (const int number : numbers)
        emit SignalReceived(number);
}
