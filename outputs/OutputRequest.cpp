/*
 * Turns an output target and a now-playing item into a finished HTTP request, then sends it with
 * libcurl. ForItem and ForExpiry pick one of two paths. The webhook path fills the target's URL,
 * headers and body template with the item's tokens. The metadata path builds an Icecast or
 * Shoutcast admin URL that carries the song text in its query. Perform takes the request on any
 * thread, uses one curl handle per call, and folds curl's outcome, the HTTP status and, for
 * Icecast, the reply body into one ok-or-error result.
 */
#include "OutputRequest.h"

#include <QUrl>

#include <curl/curl.h>
#include <mutex>

namespace OutputRequests {
namespace {

QByteArray BaseUrl(const TOutputTarget& t)
{
    QByteArray host = QUrl::toAce(t.Host);
    if (host.isEmpty())
        host = t.Host.toLatin1();
    // A URL needs an IPv6 literal in brackets, and a host name never holds a colon.
    if (t.Host.contains(u':')) // an IPv6 address
        host = '[' + host + ']';
    return (t.Secure ? QByteArray("https://") : QByteArray("http://")) + host + ':' +
           QByteArray::number(t.Port);
}

// Chooses token escaping for the body from the content type, ignoring case: a type naming json
// gets JSON escaping, a form-encoded one URL escaping, and anything else takes tokens raw.
TTokenEscape BodyEscape(const QString& contentType)
{
    const QString type = contentType.toLower();
    if (type.contains(QStringLiteral("json")))
        return TTokenEscape::Json;
    if (type.contains(QStringLiteral("x-www-form-urlencoded")))
        return TTokenEscape::Url;
    return TTokenEscape::None;
}

// A header value holds no line end, whatever a token put in it.
QByteArray OneLine(const QString& text)
{
    QString s = text;
    s.replace(u'\r', u' ').replace(u'\n', u' ');
    return s.toUtf8();
}

// Fields shared by every kind; the timeout turns from seconds to milliseconds, so 10 gives 10000.
TOutputRequest Base(const TOutputTarget& t)
{
    TOutputRequest r;
    r.Kind = t.Kind;
    r.VerifyTls = t.VerifyTls;
    r.TimeoutMs = t.TimeoutSecs * 1000;
    return r;
}

// URL tokens are percent-encoded, while header tokens go in raw but flattened to one line. A GET
// stops after the headers, with no Content-Type and no body. Other methods get the target's
// content type and a body: the item's default body when no template is set, or else the template
// filled with the escaping BodyEscape picks.
TOutputRequest Webhook(const TOutputTarget& t, const TNowPlayingItem& item, const QString& bodyTemplate,
                       const QString& text)
{
    TOutputRequest r = Base(t);
    r.Method = t.Method.toLatin1();
    r.Url = PostingText::ComposeOutput(t.Url, item, TTokenEscape::Url).toUtf8();
    for (const QString& h : t.Headers)
        r.Headers << OneLine(PostingText::ComposeOutput(h, item, TTokenEscape::None));
    r.Text = text;
    if (r.Method == "GET")
        return r;
    r.Headers << "Content-Type: " + OneLine(t.ContentType);
    r.Body = bodyTemplate.isEmpty()
                 ? PostingText::DefaultWebhookBody(item)
                 : PostingText::ComposeOutput(bodyTemplate, item, BodyEscape(t.ContentType)).toUtf8();
    return r;
}

// The song is encoded in the target's charset. Icecast names the mount (keeping its slashes) and
// the charset, and uses basic authentication. Shoutcast puts the percent-encoded password in the
// query itself, and version 2 puts the stream id first.
TOutputRequest Metadata(const TOutputTarget& t, const QString& song)
{
    TOutputRequest r = Base(t);
    r.Text = song;
    const QByteArray encodedSong = PostingText::UrlEncoded(song, t.Charset);
    if (t.Kind == TOutputKind::Icecast) {
        r.Url = BaseUrl(t) + "/admin/metadata?mode=updinfo&mount=" + QUrl::toPercentEncoding(t.Mount, "/") +
                "&charset=" + t.Charset.toLatin1() + "&song=" + encodedSong;
        r.User = t.User;
        r.Password = t.Password;
    } else {
        const QByteArray pass = QUrl::toPercentEncoding(t.Password);
        r.Url = BaseUrl(t) + "/admin.cgi?";
        if (t.ShoutcastVersion == 2)
            r.Url += "sid=" + QByteArray::number(t.StreamId) + '&';
        r.Url += "mode=updinfo&pass=" + pass + "&song=" + encodedSong;
        // Shoutcast 1 answers only what calls itself a browser.
        r.Headers << "User-Agent: Mozilla/5.0 (compatible; Zentor)";
    }
    return r;
}

// State shared by the two curl callbacks of one Perform call; Cancelled points at Perform's
// argument, so it is valid only during that transfer.
struct TTransfer
{
    const std::function<bool()>* Cancelled = nullptr;
    QByteArray Reply;
};

// Returning the full size tells curl every byte was taken, even after the cap stops storing, since
// a shorter return would abort the transfer. The cap is checked before appending, so one chunk can
// push Reply past 65536 bytes.
size_t KeepReply(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    // Only the start of an answer is judged; the rest is read and dropped.
    if (t->Reply.size() < 65536)
        t->Reply.append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
// "cancelled".
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<TTransfer*>(user);
    return (*t->Cancelled)() ? 1 : 0;
}

} // namespace

QString DefaultTemplate(bool alternate)
{
    return alternate ? QStringLiteral("<%Line1%> - <%Line2%>")
                     : QStringLiteral("<%SongArtist%> - <%SongTitle%>");
}

// A webhook gets its template as it is, empty included, because Webhook then falls back to the
// default body. Its logged Text always comes from the default template. Other kinds use the
// default template when theirs is empty, and simplified() folds line ends and runs of spaces into
// single spaces.
TOutputRequest ForItem(const TOutputTarget& t, const TNowPlayingItem& item)
{
    QString tmpl = item.Alternate ? t.AltTemplate : t.Template;
    if (t.Kind == TOutputKind::Webhook) {
        // Only logged and shown: one line, whatever line ends the title holds.
        const QString text =
            PostingText::ComposeOutput(DefaultTemplate(item.Alternate), item, TTokenEscape::None)
                .simplified();
        return Webhook(t, item, tmpl, text);
    }
    if (tmpl.isEmpty())
        tmpl = DefaultTemplate(item.Alternate);
    return Metadata(t, PostingText::ComposeOutput(tmpl, item, TTokenEscape::None).simplified());
}

// Metadata targets publish only the expiry text. The webhook item keeps the ended item's time and
// is filled through the song template.
TOutputRequest ForExpiry(const TOutputTarget& t, const TNowPlayingItem& ended)
{
    if (t.Kind != TOutputKind::Webhook)
        return Metadata(t, t.ExpiryText);
    // The webhook hears of the end as an item of its own: its title is the expiry text.
    TNowPlayingItem expiry;
    expiry.Title = t.ExpiryText;
    expiry.Source = QStringLiteral("Expiry");
    expiry.Time = ended.Time;
    return Webhook(t, expiry, t.Template, t.ExpiryText);
}

TRequestResult Perform(const TOutputRequest& request, const std::function<bool()>& cancelled)
{
    // curl_global_init runs once per process, on the first send from any thread, before any handle
    // is made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    TRequestResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.Error = QStringLiteral("unable to start a request");
        return result;
    }
    TTransfer transfer;
    transfer.Cancelled = &cancelled;
    char errorText[CURL_ERROR_SIZE] = {};
    // The header list must outlive curl_easy_perform, so it is freed only after the transfer.
    curl_slist* headers = nullptr;
    for (const QByteArray& h : request.Headers)
        headers = curl_slist_append(headers, h.constData());
    // "Expect: 100-continue" would cost a round trip on every post.
    headers = curl_slist_append(headers, "Expect:");
    const QByteArray user = request.User.toUtf8();
    const QByteArray password = request.Password.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, request.Url.constData());
    // Timeouts must not rely on signals when curl runs on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed and redirects are not followed, so the request, with any
    // password in its URL, reaches only the composed address.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.VerifyTls ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.VerifyTls ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The transfer-info callback runs only while progress is on, and cancellation depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!request.User.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    if (request.Method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // The explicit size sends exactly Body's bytes, an empty body included. PUT and PATCH keep
        // this body and only rename the method.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.Body.size()));
        if (request.Method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.Method.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    // The code stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.HttpCode);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Checks run in order: cancellation, transport error, HTTP status outside 200 to 299, then an
    // Icecast reply with "<return>0</return>", which a 2xx answer can still carry.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.Error = QStringLiteral("cancelled");
    } else if (code != CURLE_OK) {
        result.Error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    } else if (result.HttpCode < 200 || result.HttpCode > 299) {
        result.Error = QStringLiteral("the server answered HTTP %1").arg(result.HttpCode);
    } else if (request.Kind == TOutputKind::Icecast && transfer.Reply.contains("<return>0</return>")) {
        result.Error = QStringLiteral("Icecast refused the update: ") +
                       QString::fromUtf8(transfer.Reply).simplified().left(200);
    } else {
        result.Ok = true;
    }
    return result;
}

} // namespace OutputRequests
