/*
 * Exercises TOutputsWorker against local HTTP test servers: each test builds targets, posts
 * now-playing items, and checks both the requests the servers saw and the events the worker
 * reported through its sink. SetUp shrinks the timings so one configured second lasts 100 ms,
 * which keeps delays, retries and timeouts short. TEvents gathers those reports under a mutex and
 * lets the test thread poll for an entry with a deadline. Requests carry AtMs stamps that the
 * tests compare with SteadyMs and with each other to check order and spacing.
 */
#include "OutputsWorker.h"

#include "HttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The steady clock is used so that a change of wall-clock time cannot stretch or cut short a
// wait's deadline.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every report of the worker, in the order they came.
class TEvents
{
public:
    // The sink captures this, so a TEvents must outlive every worker given its sink; in the retry
    // test, seen is declared before the worker and is therefore destroyed after it.
    TOutputsWorker::TReport Sink()
    {
        return [this](const TOutputEvent& e) {
            std::lock_guard guard(m_lock);
            m_events.push_back(e);
        };
    }
    // Returns a copy made under the lock, so callers can iterate while the worker keeps appending.
    std::vector<TOutputEvent> All() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    // "Name:Type" for each report, the order of the outputs' results.
    QStringList Trace() const
    {
        // e.Type indexes this array, so its four entries must follow the order of the event types'
        // values.
        static const char* types[] = {"Posted", "Retrying", "Failed", "Superseded"};
        QStringList out;
        for (const TOutputEvent& e : All())
            out << e.Name + u':' + QString::fromLatin1(types[e.Type]);
        return out;
    }
    // Rebuilds the trace every 2 ms until it holds entry, and returns false once timeoutMs has
    // passed, so a missing event fails the assertion instead of hanging the test.
    bool WaitFor(const QString& entry, int timeoutMs = 10000) const
    {
        const qint64 end = SteadyMs() + timeoutMs;
        while (!Trace().contains(entry)) {
            if (SteadyMs() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    mutable std::mutex m_lock;
    std::vector<TOutputEvent> m_events;
};

// Kind is left at its default, and the name gives trace entries such as "Hook1:Posted".
TOutputTarget Webhook(int number, const QString& url)
{
    TOutputTarget t;
    t.Number = number;
    t.Name = QStringLiteral("Hook%1").arg(number);
    t.Enabled = true;
    t.Url = url;
    return t;
}

// Length defaults to 03:25, which at 100 ms per configured second is 20.5 s of item.
TNowPlayingItem Song(const QString& cart, const QString& title,
                     const QString& length = QStringLiteral("03:25"))
{
    TNowPlayingItem item;
    item.Cart = cart;
    item.Category = QStringLiteral("MUSIC");
    item.Title = title;
    item.Artist = QStringLiteral("The Who");
    item.Length = length;
    item.Source = QStringLiteral("MusicDB");
    item.Music = true;
    item.Time = QDateTime::currentDateTime();
    return item;
}

// A port on which nothing listens.
int ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

class OutputsWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        // With MsPerSecond at 100, a TimeoutSecs of 20 waits 2 s; retries start 60 ms apart, and
        // RetryMaxMs caps any wait at 1000 ms.
        timings.MsPerSecond = 100;
        timings.RetryFirstMs = 60;
        timings.RetryMaxMs = 1000;
    }

    THttpTestServer server;
    TOutputTimings timings;
    TEvents events;
};

TEST_F(OutputsWorkerTest, WebhookSendsTheItemAsJsonWithItsHeaders)
{
    // Tokens in the URL are filled with URL escaping: the cart "M 01" arrives as "M%2001" in the
    // request target.
    TOutputTarget hook = Webhook(1, server.BaseUrl() + QStringLiteral("/np?cart=<%CartNo%>"));
    hook.Headers = {QStringLiteral("Authorization: Bearer t0k"), QStringLiteral("X-Title: <%SongTitle%>")};
    TOutputsWorker worker({hook}, timings, events.Sink());
    // Quotes and a CR LF pair in the title test JSON escaping in the body and header safety at
    // once.
    TNowPlayingItem item = Song(QStringLiteral("M 01"), QStringLiteral("Won't \"Get\"\r\nFooled"));
    worker.Post(item);
    ASSERT_TRUE(server.WaitForRequests(1));
    const THttpRequest r = server.Requests()[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/np?cart=M%2001");
    EXPECT_EQ(r.Headers.value("authorization"), "Bearer t0k");
    EXPECT_EQ(r.Headers.value("content-type"), "application/json");
    // A line end in a value cannot start a header of its own.
    EXPECT_EQ(r.Headers.value("x-title"), "Won't \"Get\"  Fooled");
    const QJsonObject body = QJsonDocument::fromJson(r.Body).object();
    EXPECT_EQ(body.value(QStringLiteral("cart")).toString(), QStringLiteral("M 01"));
    EXPECT_EQ(body.value(QStringLiteral("title")).toString(), item.Title);
    EXPECT_EQ(body.value(QStringLiteral("artist")).toString(), QStringLiteral("The Who"));
    EXPECT_EQ(body.value(QStringLiteral("category")).toString(), QStringLiteral("MUSIC"));
    EXPECT_EQ(body.value(QStringLiteral("length")).toString(), QStringLiteral("03:25"));
    EXPECT_EQ(body.value(QStringLiteral("source")).toString(), QStringLiteral("MusicDB"));
    EXPECT_FALSE(body.value(QStringLiteral("time")).toString().isEmpty());
    // The event list is read only after Posted arrives, so All()[0] is the post's own report.
    ASSERT_TRUE(events.WaitFor(QStringLiteral("Hook1:Posted")));
    // What the log gets is one line, though the title has a line break.
    EXPECT_EQ(events.All()[0].Text, QStringLiteral("The Who - Won't \"Get\" Fooled"));
    EXPECT_TRUE(worker.Stop());
}

// Each version gets a fresh server. Version 1 omits sid, while version 2 adds sid=2 from StreamId.
// The password "pa&ss" is sent as pa%26ss, spaces as %20 and the apostrophe as %27.
TEST_F(OutputsWorkerTest, ShoutcastUpdatesReachTheServerAsItExpectsThem)
{
    struct TCase
    {
        int version;
        const char* target;
    };
    const TCase cases[] = {
        {1, "/admin.cgi?mode=updinfo&pass=pa%26ss&song=The%20Who%20-%20Won%27t%20Get%20Fooled%20Again"},
        {2, "/admin.cgi?sid=2&mode=updinfo&pass=pa%26ss&song=The%20Who%20-%20Won%27t%20Get%20Fooled%20Again"},
    };
    for (const TCase& c : cases) {
        THttpTestServer peer;
        ASSERT_TRUE(peer.Start());
        TOutputTarget shout;
        shout.Number = 1;
        shout.Name = QStringLiteral("Shout");
        shout.Enabled = true;
        shout.Kind = TOutputKind::Shoutcast;
        shout.Host = QStringLiteral("127.0.0.1");
        shout.Port = peer.Port();
        shout.Password = QStringLiteral("pa&ss");
        shout.ShoutcastVersion = c.version;
        shout.StreamId = 2;
        TOutputsWorker worker({shout}, timings, events.Sink());
        worker.Post(Song(QStringLiteral("M001"), QStringLiteral("Won't Get Fooled Again")));
        ASSERT_TRUE(peer.WaitForRequests(1));
        const THttpRequest r = peer.Requests()[0];
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Target, c.target);
        // Shoutcast 1 answers only clients that call themselves a browser.
        EXPECT_TRUE(r.Headers.value("user-agent").startsWith("Mozilla/"));
    }
}

// In case 1, two scripted errors then success give 3 requests and 2 Retrying reports before
// Posted. In case 2, Retries 2 allows 1 + 2 = 3 attempts, all answered 500, then Failed. That
// gives 2 Retrying reports and a FailedCount of 1.
TEST_F(OutputsWorkerTest, FailuresAreRetriedWithGrowingWaitsAndGivenUpAtTheBound)
{
    struct TCase
    {
        QList<int> script;
        int retries;
        int requests;
        const char* last;
    };
    const TCase cases[] = {
        {{500, 503}, 3, 3, "Posted"}, // recovers on the third attempt
        {{500, 500, 500, 500, 500}, 2, 3, "Failed"},
    };
    for (const TCase& c : cases) {
        THttpTestServer peer;
        ASSERT_TRUE(peer.Start());
        peer.Script(c.script);
        TOutputTarget hook = Webhook(1, peer.BaseUrl());
        hook.Retries = c.retries;
        TEvents seen;
        TOutputsWorker worker({hook}, timings, seen.Sink());
        worker.Post(Song(QStringLiteral("M001"), QStringLiteral("Tommy")));
        ASSERT_TRUE(seen.WaitFor(QStringLiteral("Hook1:") + QString::fromLatin1(c.last)));
        // Nothing more comes once the output is done with the post.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QList<THttpRequest> requests = peer.Requests();
        ASSERT_EQ(requests.size(), c.requests) << c.last;
        // The gaps must grow: at least 60 ms before the second attempt and at least 120 ms before
        // the third.
        EXPECT_GE(requests[1].AtMs - requests[0].AtMs, timings.RetryFirstMs);
        EXPECT_GE(requests[2].AtMs - requests[1].AtMs, 2 * timings.RetryFirstMs);
        EXPECT_EQ(seen.Trace().count(QStringLiteral("Hook1:Retrying")), c.requests - 1);
        EXPECT_EQ(worker.States()[0].FailedCount,
                  QString::fromLatin1(c.last) == QStringLiteral("Failed") ? 1 : 0);
    }
}

// The undelayed hook posts at once. The delayed one posts after 3 configured seconds (300 ms),
// then sends its expiry text when the 4-second item ends, 3 + 4 = 7 configured seconds, which is
// 700 ms after the post.
TEST_F(OutputsWorkerTest, DelayedOutputPostsAfterItsDelayAndExpiresAtTheItemsEnd)
{
    THttpTestServer delayedPeer;
    ASSERT_TRUE(delayedPeer.Start());
    TOutputTarget now = Webhook(1, server.BaseUrl());
    TOutputTarget delayed = Webhook(2, delayedPeer.BaseUrl());
    delayed.DelaySecs = 3;
    delayed.ExpiryText = QStringLiteral("KZEN 101.5");
    TOutputsWorker worker({now, delayed}, timings, events.Sink());
    const qint64 start = SteadyMs();
    worker.Post(Song(QStringLiteral("M001"), QStringLiteral("Tommy"), QStringLiteral("00:04")));
    ASSERT_TRUE(delayedPeer.WaitForRequests(2));
    const QList<THttpRequest> delayedRequests = delayedPeer.Requests();
    ASSERT_TRUE(server.WaitForRequests(1));
    // 3 s of delay and 4 s of item, at 100 ms a second.
    EXPECT_GE(delayedRequests[0].AtMs - start, 300);
    EXPECT_LT(server.Requests()[0].AtMs, delayedRequests[0].AtMs);
    EXPECT_GE(delayedRequests[1].AtMs - start, 700);
    EXPECT_EQ(
        QJsonDocument::fromJson(delayedRequests[0].Body).object().value(QStringLiteral("title")).toString(),
        QStringLiteral("Tommy"));
    const QJsonObject expiry = QJsonDocument::fromJson(delayedRequests[1].Body).object();
    EXPECT_EQ(expiry.value(QStringLiteral("title")).toString(), QStringLiteral("KZEN 101.5"));
    // The expiry body keeps the item's fields except that title holds ExpiryText and source is
    // "Expiry".
    EXPECT_EQ(expiry.value(QStringLiteral("source")).toString(), QStringLiteral("Expiry"));
    // The server has the expiry a moment before the worker reports it sent.
    const qint64 end = SteadyMs() + 10000;
    auto expiryReported = [&] {
        const std::vector<TOutputEvent> all = events.All();
        return std::any_of(all.begin(), all.end(),
                           [](const TOutputEvent& e) { return e.Expiry && e.Number == 2; });
    };
    // Polls for up to 10 s for an event from output 2 marked Expiry, because the report may trail
    // the server's receipt.
    while (!expiryReported() && SteadyMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(expiryReported());
}

// First waits out the 2-second delay and is replaced by Second, which has no length. The jingle's
// category is not in Categories, so it neither posts nor disturbs Second.
TEST_F(OutputsWorkerTest, NewerPostReplacesAWaitingOneAndItsExpiry)
{
    TOutputTarget delayed = Webhook(1, server.BaseUrl());
    delayed.DelaySecs = 2;
    delayed.ExpiryText = QStringLiteral("KZEN 101.5");
    delayed.Categories = {QStringLiteral("MUSIC")};
    TOutputsWorker worker({delayed}, timings, events.Sink());
    worker.Post(Song(QStringLiteral("M001"), QStringLiteral("First"), QStringLiteral("00:01")));
    worker.Post(Song(QStringLiteral("M002"), QStringLiteral("Second"), QString()));
    // A category the output does not take leaves what waits alone.
    TNowPlayingItem jingle = Song(QStringLiteral("J001"), QStringLiteral("Jingle"));
    jingle.Category = QStringLiteral("JINGLE");
    worker.Post(jingle);
    ASSERT_TRUE(server.WaitForRequests(1));
    // 500 ms is five configured seconds. Within that time, the only request that may arrive is
    // M002: no First, no jingle and no expiry for either song.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QList<THttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].Body).object().value(QStringLiteral("cart")).toString(),
              QStringLiteral("M002"));
}

// The hung server, scripted with zeros, leaves slow's request unanswered until its 2 s timeout.
// closed is refused and retries three times, while healthy must finish both posts before slow
// reports Failed.
TEST_F(OutputsWorkerTest, HungOrClosedTargetsDoNotHoldUpTheOthers)
{
    THttpTestServer hung;
    ASSERT_TRUE(hung.Start());
    hung.Script({0, 0, 0, 0});
    TOutputTarget slow = Webhook(1, hung.BaseUrl());
    slow.TimeoutSecs = 20; // 2 s here
    slow.Retries = 0;
    TOutputTarget closed = Webhook(2, QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()));
    closed.Retries = 3;
    const TOutputTarget healthy = Webhook(3, server.BaseUrl());
    TOutputsWorker worker({slow, closed, healthy}, timings, events.Sink());
    worker.Post(Song(QStringLiteral("M001"), QStringLiteral("One")));
    ASSERT_TRUE(server.WaitForRequests(1));
    worker.Post(Song(QStringLiteral("M002"), QStringLiteral("Two")));
    ASSERT_TRUE(server.WaitForRequests(2));
    ASSERT_TRUE(events.WaitFor(QStringLiteral("Hook1:Failed")));
    const QStringList trace = events.Trace();
    // The healthy output had both posts out before the hung one timed out on its first.
    EXPECT_EQ(trace.count(QStringLiteral("Hook3:Posted")), 2) << trace.join(u' ').toStdString();
    EXPECT_LT(trace.lastIndexOf(QStringLiteral("Hook3:Posted")),
              trace.indexOf(QStringLiteral("Hook1:Failed")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Hook2:Retrying")));
    const std::vector<TOutputEvent> all = events.All();
    const auto failed = std::find_if(all.begin(), all.end(), [](const TOutputEvent& e) {
        return e.Number == 1 && e.Type == TOutputEvent::Failed;
    });
    ASSERT_NE(failed, all.end());
    // Either spelling is accepted, and "imeout" matches both "Timeout" and "timeout".
    EXPECT_TRUE(failed->Error.contains(QStringLiteral("imeout")) ||
                failed->Error.contains(QStringLiteral("timed out")))
        << failed->Error.toStdString();
}

// slow would wait 30 s and waiting would hold its post for 10 s, both past Stop's 5000 ms. Stop
// must still return true, with no event reported and nothing sent to waiting. A post after the
// stop also sends nothing.
TEST_F(OutputsWorkerTest, StopCancelsARequestInProgressAndReportsNothingAfter)
{
    THttpTestServer hung;
    ASSERT_TRUE(hung.Start());
    hung.Script({0});
    TOutputTarget slow = Webhook(1, hung.BaseUrl());
    slow.TimeoutSecs = 300; // far beyond the stop's deadline
    TOutputTarget waiting = Webhook(2, server.BaseUrl());
    waiting.DelaySecs = 100;
    TOutputsWorker worker({slow, waiting}, timings, events.Sink());
    worker.Post(Song(QStringLiteral("M001"), QStringLiteral("One")));
    ASSERT_TRUE(hung.WaitForRequests(1));
    EXPECT_TRUE(worker.Stop(5000));
    EXPECT_TRUE(events.All().empty());
    EXPECT_TRUE(server.Requests().isEmpty());
    // A post after the stop goes nowhere.
    worker.Post(Song(QStringLiteral("M002"), QStringLiteral("Two")));
    EXPECT_TRUE(server.Requests().isEmpty());
}

} // namespace
