#pragma once

#include "OutputSettings.h"
#include "PostingText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One HTTP request of an output, composed on the main thread and sent from the output's own
// thread. Url may hold a password (Shoutcast puts it in the query): log Text, never Url.
struct TOutputRequest
{
    TOutputKind Kind = TOutputKind::Webhook;
    QByteArray Method = "GET";
    QByteArray Url;
    QList<QByteArray> Headers;
    QByteArray Body;
    QString User; // basic authentication when not empty
    QString Password;
    bool VerifyTls = true;
    int TimeoutMs = 10000;
    QString Text; // what is published, for the logs
};

struct TRequestResult
{
    bool Ok = false;
    long HttpCode = 0;
    QString Error; // empty when Ok
};

namespace OutputRequests {

// The default templates: "Artist - Title" for a song, the first two lines of an alternate
// message.
QString DefaultTemplate(bool alternate);

// The request that publishes the item on the target.
TOutputRequest ForItem(const TOutputTarget& target, const TNowPlayingItem& item);
// The request that publishes the target's expiry text once the item has ended.
TOutputRequest ForExpiry(const TOutputTarget& target, const TNowPlayingItem& ended);

// Sends the request; cancelled is asked now and then and ends it early when true. Thread-safe.
TRequestResult Perform(const TOutputRequest& request, const std::function<bool()>& cancelled);

} // namespace OutputRequests
