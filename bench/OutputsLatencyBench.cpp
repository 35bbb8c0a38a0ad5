// Measures how long a webhook output takes from the play start to the server's answer, alone
// and beside a target on a closed port and a target that never answers. The outputs run on
// threads of their own, so the three figures should match.
//
//   build/bench/outputs_latency_bench [posts]

#include "OutputsWorker.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A loopback HTTP server on a thread: answers 200 at once, or never when silent.
class TPlainServer
{
public:
    // Binding with port 0 lets the system pick a free loopback port, which getsockname reads back
    // into m_port. The accept thread starts only after m_port is set.
    explicit TPlainServer(bool silent)
        : m_silent(silent)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), size);
        ::listen(m_fd, 64);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // shutdown makes the blocked accept fail, so Run returns and the join finishes. The held
    // sockets are closed only after the join, once the thread can no longer add to m_held.
    ~TPlainServer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        for (int fd : m_held)
            ::close(fd);
    }
    int Port() const { return m_port; }

private:
    // Serves one connection at a time, in the order they are accepted.
    void Run()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            // A silent server keeps the connection open without reading or answering, so the
            // client waits on it until it gives up.
            if (m_silent) {
                m_held.push_back(c);
                continue;
            }
            std::string request;
            char buffer[4096];
            // Headers, then the body its length names.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // The search leaves off the first letter, so it matches "Content-Length: " with either
            // case of "C". The 15 skips exactly the searched text, and stoul stops at the "\r"
            // after the digits.
            const size_t at = request.find("ontent-Length: ");
            const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 15));
            const size_t headerEnd = request.find("\r\n\r\n") + 4;
            // The body ends at headerEnd + length; for example, 120 bytes of headers with
            // Content-Length 40 are read up to 160 bytes.
            while (request.size() < headerEnd + length) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // The reply says "Connection: close", and the socket is closed right after writing.
            // sizeof - 1 leaves out the string's terminating NUL.
            static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            [[maybe_unused]] const ssize_t w = ::write(c, reply, sizeof reply - 1);
            ::close(c);
        }
    }

    bool m_silent;
    int m_fd = -1;
    int m_port = 0;
    // This flag is atomic because the destructor sets it while Run reads it on the server thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<int> m_held;
};

// Targets are numbered so their events can be told apart. The 30 s timeout and 20 retries keep a
// failing target busy for a long time.
TOutputTarget Hook(int number, int port)
{
    TOutputTarget t;
    t.Number = number;
    t.Name = QStringLiteral("Hook%1").arg(number);
    t.Enabled = true;
    t.Url = QStringLiteral("http://127.0.0.1:%1/np").arg(port);
    t.TimeoutSecs = 30;
    t.Retries = 20;
    return t;
}

// Borrows a free port and releases it when probe is destroyed on return, so nothing listens on the
// port afterwards.
int ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Median and 95th percentile of the healthy output's latency over the posts, in ms.
std::pair<double, double> Measure(const std::vector<TOutputTarget>& targets, int posts)
{
    std::mutex lock;
    std::vector<double> latencies;
    std::chrono::steady_clock::time_point postedAt;
    TOutputTimings timings;
    timings.RetryFirstMs = 50;
    // Only Posted events from target 1, the healthy server, give a sample. The lock guards
    // latencies and postedAt, because the main loop reads and sets them while posts are running.
    TOutputsWorker worker(targets, timings, [&](const TOutputEvent& e) {
        if (e.Number == 1 && e.Type == TOutputEvent::Posted) {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard guard(lock);
            latencies.push_back(std::chrono::duration<double, std::milli>(now - postedAt).count());
        }
    });
    for (int i = 0; i < posts; ++i) {
        TNowPlayingItem item;
        item.Cart = QStringLiteral("M%1").arg(i, 3, 10, QChar(u'0'));
        item.Title = QStringLiteral("Title %1").arg(i);
        item.Artist = QStringLiteral("Artist");
        item.Length = QStringLiteral("03:00");
        item.Time = QDateTime::currentDateTime();
        // The start time is stamped and the sample count read under one lock, so a late answer
        // from the previous post is not taken for this one.
        const size_t before = [&] {
            std::lock_guard guard(lock);
            postedAt = std::chrono::steady_clock::now();
            return latencies.size();
        }();
        worker.Post(item);
        // One play start at a time, as on the air.
        for (int wait = 0; wait < 5000; ++wait) {
            {
                std::lock_guard guard(lock);
                if (latencies.size() > before)
                    break;
            }
            // The wait is at most 5000 * 200 us = 1 s per post; a post that gets no answer in that
            // time adds no sample.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    worker.Stop(1000);
    std::sort(latencies.begin(), latencies.end());
    // A run where no answer came back reports -1 for both figures.
    if (latencies.empty())
        return {-1, -1};
    // For 200 samples, the median is index 100 and the 95th percentile index 190; capping at size
    // - 1 keeps small counts in range.
    return {latencies[latencies.size() / 2],
            latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)]};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // At least one post is made; the default is 200.
    const int posts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TPlainServer healthy(false);
    TPlainServer hung(true);
    const TOutputTarget good = Hook(1, healthy.Port());
    // Each run gets its own worker from Measure, and every ClosedPort call borrows a fresh port.
    // The two servers stay up for all four runs.
    const std::pair<const char*, std::vector<TOutputTarget>> runs[] = {
        {"webhook alone", {good}},
        {"beside a closed port", {good, Hook(2, ClosedPort())}},
        {"beside a silent server", {good, Hook(3, hung.Port())}},
        {"beside both", {good, Hook(2, ClosedPort()), Hook(3, hung.Port())}},
    };
    std::printf("%d posts, latency from play start to answer (ms)\n", posts);
    for (const auto& [name, targets] : runs) {
        const auto [median, p95] = Measure(targets, posts);
        std::printf("%-24s median %7.3f  p95 %7.3f\n", name, median, p95);
    }
    return 0;
}
