/*
 * Reads, writes and checks output targets kept in an INI file, one section per target numbered 1
 * to kMaxOutputs. Load walks every number and skips absent sections. It fills each target with
 * clamped numbers, trimmed strings and defaults, and records a bad kind or charset in problems.
 * Store erases the section and writes back the shared keys plus those of the target's kind.
 * Problem returns the first reason a target cannot be used, or an empty string, and Wants decides
 * per item whether a target publishes it.
 */
#include "OutputSettings.h"

#include "PostingText.h"
#include "nvIniFiles.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

QString Joined(const QStringList& list)
{
    return list.join(u',');
}

// Splits on commas, trims each part and drops empty ones: "a, ,b" gives "a" and "b".
QStringList CategoryList(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString c = part.trimmed();
        if (!c.isEmpty())
            out << c;
    }
    return out;
}

// The template with a plain value in every token, those of songs and of alternate messages.
QString WithSampleValues(const QString& text, TTokenEscape escape)
{
    TNowPlayingItem item;
    const QString v = QStringLiteral("x");
    item.Cart = item.Category = item.Title = item.Artist = item.Length = item.Source = v;
    item.Line1 = item.Line2 = item.Line3 = v;
    item.Time = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    const QString song = PostingText::ComposeOutput(text, item, escape);
    item.Alternate = true;
    return PostingText::ComposeOutput(song, item, escape);
}

// The host goes into the request's address as it is: anything else there (a "?", "#" or ":")
// would send the request, with a Shoutcast password in its query, elsewhere.
bool IsHostNameOrAddress(const QString& host)
{
    // An IPv4 or IPv6 literal passes as it is.
    if (QHostAddress().setAddress(host))
        return true;
    // Dot-separated labels of 1 to 63 letters, digits, "_" or "-", not starting with "-", with an
    // optional final dot. International names are checked in their ACE form, and one toAce cannot
    // convert fails.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,62})(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,62}))*\\.?$"));
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    return !ace.isEmpty() && name.match(ace).hasMatch();
}

} // namespace

// MusicOnly is checked first; an empty category list accepts every category, and otherwise the
// category must match one entry, ignoring case.
bool TOutputTarget::Wants(const QString& category, bool music) const
{
    if (MusicOnly && !music)
        return false;
    if (Categories.isEmpty())
        return true;
    for (const QString& c : Categories) {
        if (c.compare(category, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace OutputSettings {

// The webhook name is also returned for any value outside the listed kinds.
QString KindName(TOutputKind kind)
{
    switch (kind) {
    case TOutputKind::Icecast:
        return QStringLiteral("icecast");
    case TOutputKind::Shoutcast:
        return QStringLiteral("shoutcast");
    case TOutputKind::Webhook:
        break;
    }
    return QStringLiteral("webhook");
}

// Ignores case and surrounding spaces, so " Icecast " matches; on failure *kind is left untouched.
bool KindFromName(const QString& name, TOutputKind* kind)
{
    for (const TOutputKind k : {TOutputKind::Webhook, TOutputKind::Icecast, TOutputKind::Shoutcast}) {
        if (name.trimmed().compare(KindName(k), Qt::CaseInsensitive) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Absent numbers leave gaps, and each target keeps its section number. A target of unknown kind is
// still loaded but disabled. Numbers are clamped, so DelaySecs=5000 gives 3600. Blank headers
// among Header1 to Header20 are skipped, so later ones move up. The password is decoded only when
// unstore is set and is empty otherwise.
std::vector<TOutputTarget> Load(const TIniEditor& ini, const TPasswordCodec& unstore, QStringList* problems)
{
    std::vector<TOutputTarget> out;
    for (int n = 1; n <= kMaxOutputs; ++n) {
        TOutputTarget t;
        t.Number = n;
        const QString s = t.Section();
        if (!ini.SectionExists(s))
            continue;
        const auto str = [&](const char* key, const QString& def) {
            return ini.ReadStr(s, QString::fromLatin1(key), def);
        };
        const auto num = [&](const char* key, int def, int low, int high) {
            return std::clamp(ini.ReadInt(s, QString::fromLatin1(key), def), low, high);
        };
        t.Name = str("Name", s).trimmed();
        if (t.Name.isEmpty())
            t.Name = s;
        const QString kind = str("Kind", QStringLiteral("webhook"));
        t.Enabled = ini.ReadBool(s, QStringLiteral("Enabled"), false);
        if (!KindFromName(kind, &t.Kind)) {
            t.Enabled = false;
            if (problems)
                *problems << QStringLiteral("[%1] has the unknown kind \"%2\" and is not used").arg(s, kind);
        }
        t.MusicOnly = ini.ReadBool(s, QStringLiteral("MusicOnly"), false);
        t.Categories = CategoryList(str("Categories", QString()));
        t.DelaySecs = num("DelaySecs", 0, 0, 3600);
        t.Template = str("Template", QString());
        t.AltTemplate = str("AltTemplate", QString());
        t.ExpiryText = str("ExpiryText", QString());
        t.TimeoutSecs = num("TimeoutSecs", 10, 1, 300);
        t.Retries = num("Retries", 3, 0, 20);
        t.VerifyTls = ini.ReadBool(s, QStringLiteral("VerifyTls"), true);
        t.Method = str("Method", QStringLiteral("POST")).trimmed().toUpper();
        t.Url = str("URL", QString()).trimmed();
        for (int h = 1; h <= 20; ++h) {
            const QString header =
                str(QStringLiteral("Header%1").arg(h).toLatin1().constData(), QString()).trimmed();
            if (!header.isEmpty())
                t.Headers << header;
        }
        t.ContentType = str("ContentType", QStringLiteral("application/json")).trimmed();
        t.Host = str("Host", QString()).trimmed();
        t.Port = num("Port", 8000, 1, 65535);
        t.Secure = ini.ReadBool(s, QStringLiteral("Secure"), false);
        t.Mount = str("Mount", QString()).trimmed();
        t.User = str("User", QStringLiteral("admin"));
        t.Password = unstore ? unstore(str("Pwd", QString())) : QString();
        t.ShoutcastVersion = num("Version", 1, 1, 2);
        t.StreamId = num("SID", 1, 1, 999);
        t.Charset = PostingText::NormalizedCharset(str("Charset", QStringLiteral("UTF-8")));
        if (t.Charset.isEmpty()) {
            if (problems)
                *problems << QStringLiteral("[%1] has an unknown Charset; UTF-8 is used").arg(s);
            t.Charset = QStringLiteral("UTF-8");
        }
        out.push_back(std::move(t));
    }
    return out;
}

// The section is erased first so keys of another kind do not linger. put runs the write before "&&
// ok", so every key is attempted even after a failure, and the result is false if any write
// failed. Headers are renumbered from 1, and Pwd is written only for a non-empty password with a
// codec.
bool Store(const TIniEditor& ini, const TOutputTarget& t, const TPasswordCodec& store)
{
    const QString s = t.Section();
    ini.EraseSection(s);
    bool ok = true;
    const auto put = [&](const char* key, const QString& value) {
        ok = ini.WriteStr(s, QString::fromLatin1(key), value) && ok;
    };
    const auto flag = [](bool b) {
        return b ? QStringLiteral("True") : QStringLiteral("False");
    };
    put("Name", t.Name);
    put("Kind", KindName(t.Kind));
    put("Enabled", flag(t.Enabled));
    put("MusicOnly", flag(t.MusicOnly));
    put("Categories", Joined(t.Categories));
    put("DelaySecs", QString::number(t.DelaySecs));
    put("Template", t.Template);
    put("AltTemplate", t.AltTemplate);
    put("ExpiryText", t.ExpiryText);
    put("TimeoutSecs", QString::number(t.TimeoutSecs));
    put("Retries", QString::number(t.Retries));
    put("VerifyTls", flag(t.VerifyTls));
    if (t.Kind == TOutputKind::Webhook) {
        put("Method", t.Method);
        put("URL", t.Url);
        put("ContentType", t.ContentType);
        for (int h = 0; h < t.Headers.size(); ++h)
            put(QStringLiteral("Header%1").arg(h + 1).toLatin1().constData(), t.Headers[h]);
    } else {
        put("Host", t.Host);
        put("Port", QString::number(t.Port));
        put("Secure", flag(t.Secure));
        put("Charset", t.Charset);
        if (!t.Password.isEmpty() && store)
            put("Pwd", store(t.Password));
        if (t.Kind == TOutputKind::Icecast) {
            put("Mount", t.Mount);
            put("User", t.User);
        } else {
            put("Version", QString::number(t.ShoutcastVersion));
            put("SID", QString::number(t.StreamId));
        }
    }
    return ok;
}

bool Remove(const TIniEditor& ini, int number)
{
    return ini.EraseSection(QStringLiteral("Output%1").arg(number));
}

// Checks stop at the first failure. The method is compared exactly against upper-case names, and
// Load upper-cases it. A header is named in the message only by its text before the first space or
// colon. Both Icecast and Shoutcast need a valid host and a password, and Icecast also needs a
// mount that starts with "/".
QString Problem(const TOutputTarget& t)
{
    if (t.Kind == TOutputKind::Webhook) {
        // Tokens are filled (percent-encoded) only when a post is sent; their place holders
        // are no URL characters, so the address is judged with a plain value in each.
        const QUrl url(WithSampleValues(t.Url, TTokenEscape::Url), QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
            return QStringLiteral("the URL is not an http or https address");
        static const QStringList methods = {QStringLiteral("POST"), QStringLiteral("PUT"),
                                            QStringLiteral("PATCH"), QStringLiteral("GET")};
        if (!methods.contains(t.Method))
            return QStringLiteral("the method is not one of POST, PUT, PATCH or GET");
        for (const QString& h : t.Headers) {
            // A header is one line: a CR or LF inside it would start another header.
            // Named by its first word only: the rest may be a token for the service.
            if (!h.contains(u':') || h.contains(u'\r') || h.contains(u'\n'))
                return QStringLiteral("the header \"%1 ...\" is not \"Name: value\"")
                    .arg(h.section(QRegularExpression(QStringLiteral("[\\s:]")), 0, 0));
        }
        return QString();
    }
    if (!IsHostNameOrAddress(t.Host))
        return QStringLiteral("the host is not a host name or address");
    if (t.Kind == TOutputKind::Icecast && !t.Mount.startsWith(u'/'))
        return QStringLiteral("the mount point does not start with \"/\"");
    if (t.Password.isEmpty())
        return QStringLiteral("there is no password");
    return QString();
}

} // namespace OutputSettings
