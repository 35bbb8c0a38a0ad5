#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What one play start publishes: the fields every output composes its text from.
struct TNowPlayingItem
{
    QString Cart;
    QString Category;
    QString Title;  // line 3 of a regular post
    QString Artist; // line 2 of a regular post
    QString Length; // as the host sent it, "mm:ss"
    QString Source; // "MusicDB", "Inventory", "AltMsg"
    QString Line1;
    QString Line2;
    QString Line3;
    bool Alternate = false;
    bool Music = false;
    QDateTime Time;
};

// How the value of a token is written into the text around it: as is (a local file), inside a
// JSON string, or as a percent-encoded URL or form component.
enum class TTokenEscape
{
    None,
    Json,
    Url
};

namespace PostingText {

// The billboard tokens a template of Billboard 2 knows, the same for every output: a regular
// post fills "<%SongArtist%>", "<%SongTitle%>", an alternate one "<%Line1%>".."<%Line3%>";
// both fill "<%SongLength%>", "<%CR%>" and "<%LF%>". A token of the other kind stays as it is.
QString ComposeBillboard(const QString& text, bool alternate, const QString& line1, const QString& line2,
                         const QString& line3, const QString& length);

// An output's template: the billboard tokens, and besides them "<%CartNo%>", "<%Category%>",
// "<%Source%>" and "<%Time%>" (ISO local time). Each value is escaped for the place it lands
// in; the template's own characters are kept as written.
QString ComposeOutput(const QString& text, const TNowPlayingItem& item, TTokenEscape escape);

// The characters of a JSON string between its quotes.
QString JsonEscaped(const QString& value);

// The JSON body a webhook sends without a template of its own.
QByteArray DefaultWebhookBody(const TNowPlayingItem& item);

// Percent-encoding of the text in a server's character set: "UTF-8" (the default),
// "windows-1252" or "ISO-8859-1"; a character the set cannot hold becomes "?".
QByteArray UrlEncoded(const QString& text, const QString& charset);
// The known character set a name stands for, in the spelling above; empty when unknown.
QString NormalizedCharset(const QString& name);

// "mm:ss", "hh:mm:ss" or plain seconds; 0 when the text holds no length.
int LengthSeconds(const QString& length);

} // namespace PostingText
