/*
 * Turns a now-playing item into the text an output sends: token substitution for billboard and
 * output templates, JSON escaping and a default webhook body, percent-encoding in a server's
 * character set, and parsing of a length into seconds. ComposeOutput escapes each substituted
 * value through Escaped, which uses JsonEscaped or Qt's percent-encoding. The functions keep no
 * state.
 */
#include "PostingText.h"

#include "nvTextCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace PostingText {
namespace {

// Url leaves unreserved ASCII as is: "AC/DC & Co" becomes "AC%2FDC%20%26%20Co".
QString Escaped(const QString& value, TTokenEscape escape)
{
    switch (escape) {
    case TTokenEscape::Json:
        return JsonEscaped(value);
    case TTokenEscape::Url:
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    case TTokenEscape::None:
        break;
    }
    return value;
}

} // namespace

// Sequential replaces, so a value holding a later token's text is itself replaced, for instance an
// artist containing "<%SongLength%>". A regular post puts line2 into the artist and line3 into the
// title and ignores line1; nothing is escaped.
QString ComposeBillboard(const QString& text, bool alternate, const QString& line1, const QString& line2,
                         const QString& line3, const QString& length)
{
    QString out = text;
    if (alternate) {
        out.replace(QStringLiteral("<%Line1%>"), line1);
        out.replace(QStringLiteral("<%Line2%>"), line2);
        out.replace(QStringLiteral("<%Line3%>"), line3);
    } else {
        out.replace(QStringLiteral("<%SongArtist%>"), line2);
        out.replace(QStringLiteral("<%SongTitle%>"), line3);
    }
    out.replace(QStringLiteral("<%SongLength%>"), length);
    out.replace(QStringLiteral("<%CR%>"), QStringLiteral("\r"));
    out.replace(QStringLiteral("<%LF%>"), QStringLiteral("\n"));
    return out;
}

// A token that does not apply to the item's kind maps to itself and so stays in the text. Example:
// "<%SongArtist%> - <%SongTitle%>" with artist A"B and Json escape gives A\"B - the title.
QString ComposeOutput(const QString& text, const TNowPlayingItem& item, TTokenEscape escape)
{
    // One pass over the template, so a value that holds a token's text is never read as one.
    const std::pair<QString, QString> tokens[] = {
        {QStringLiteral("<%SongArtist%>"), item.Alternate ? QStringLiteral("<%SongArtist%>") : item.Artist},
        {QStringLiteral("<%SongTitle%>"), item.Alternate ? QStringLiteral("<%SongTitle%>") : item.Title},
        {QStringLiteral("<%Line1%>"), item.Alternate ? item.Line1 : QStringLiteral("<%Line1%>")},
        {QStringLiteral("<%Line2%>"), item.Alternate ? item.Line2 : QStringLiteral("<%Line2%>")},
        {QStringLiteral("<%Line3%>"), item.Alternate ? item.Line3 : QStringLiteral("<%Line3%>")},
        {QStringLiteral("<%SongLength%>"), item.Length},
        {QStringLiteral("<%CartNo%>"), item.Cart},
        {QStringLiteral("<%Category%>"), item.Category},
        {QStringLiteral("<%Source%>"), item.Source},
        {QStringLiteral("<%Time%>"), item.Time.toString(Qt::ISODate)},
        {QStringLiteral("<%CR%>"), QStringLiteral("\r")},
        {QStringLiteral("<%LF%>"), QStringLiteral("\n")},
    };
    QString out;
    qsizetype at = 0;
    while (at < text.size()) {
        bool matched = false;
        if (text[at] == u'<') {
            for (const auto& [token, value] : tokens) {
                if (QStringView(text).mid(at).startsWith(token)) {
                    // A token left unfilled is template text, not a value.
                    out += value == token ? token : Escaped(value, escape);
                    at += token.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out += text[at++];
    }
    return out;
}

// For a"b the document is ["a\"b"]; dropping the two leading and two trailing characters leaves
// a\"b.
QString JsonEscaped(const QString& value)
{
    // QJsonDocument writes a string with its quotes; what lies between them is the escape.
    const QByteArray doc = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(2, doc.size() - 4));
}

// An alternate item puts Line1 and Line2 into title and artist and adds all three lines;
// lengthSeconds is 0 for an unreadable length.
QByteArray DefaultWebhookBody(const TNowPlayingItem& item)
{
    QJsonObject o;
    o.insert(QStringLiteral("cart"), item.Cart);
    o.insert(QStringLiteral("category"), item.Category);
    o.insert(QStringLiteral("title"), item.Alternate ? item.Line1 : item.Title);
    o.insert(QStringLiteral("artist"), item.Alternate ? item.Line2 : item.Artist);
    o.insert(QStringLiteral("length"), item.Length);
    o.insert(QStringLiteral("lengthSeconds"), LengthSeconds(item.Length));
    o.insert(QStringLiteral("source"), item.Source);
    o.insert(QStringLiteral("alternate"), item.Alternate);
    // Converting to a fixed offset makes the ISO text end in an offset such as +01:00.
    o.insert(QStringLiteral("time"),
             item.Time.toOffsetFromUtc(item.Time.offsetFromUtc()).toString(Qt::ISODate));
    if (item.Alternate)
        o.insert(QStringLiteral("lines"), QJsonArray{item.Line1, item.Line2, item.Line3});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Case, outer spaces, dashes and underscores are ignored: "Windows_1252" becomes "windows-1252",
// "" and "utf8" become "UTF-8", anything else empty.
QString NormalizedCharset(const QString& name)
{
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (n.isEmpty() || n == QStringLiteral("utf8"))
        return QStringLiteral("UTF-8");
    if (n == QStringLiteral("windows1252") || n == QStringLiteral("cp1252"))
        return QStringLiteral("windows-1252");
    if (n == QStringLiteral("iso88591") || n == QStringLiteral("latin1"))
        return QStringLiteral("ISO-8859-1");
    return QString();
}

// An unknown set falls back to UTF-8. Example: "é" gives %E9 in ISO-8859-1 and %C3%A9 in UTF-8.
QByteArray UrlEncoded(const QString& text, const QString& charset)
{
    const QString set = NormalizedCharset(charset);
    QByteArray bytes;
    if (set == QStringLiteral("windows-1252")) {
        bytes = nv::ToWin1252(text);
    } else if (set == QStringLiteral("ISO-8859-1")) {
        bytes.reserve(text.size());
        for (const QChar c : text)
            bytes.append(c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?');
    } else {
        bytes = text.toUtf8();
    }
    return bytes.toPercentEncoding();
}

// Each colon-separated part is base 60: "3:25" gives 205, "1:02:03" gives 3723, "90" gives 90. An
// empty or negative part, as in "3:" or "", gives 0.
int LengthSeconds(const QString& length)
{
    const QStringList parts = length.trimmed().split(u':');
    int total = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < 0)
            return 0;
        total = total * 60 + v;
    }
    return total;
}

} // namespace PostingText
