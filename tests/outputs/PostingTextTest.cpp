/*
 * Checks the value-level code behind the outputs, with no worker or network involved. That covers
 * PostingText's token filling with escaping suited to JSON or URLs, the default webhook body and
 * length parsing. It also covers OutputRequests' metadata URLs for Icecast and Shoutcast, and
 * OutputSettings' ini round trip, category matching and Problem checks. Song builds an item with a
 * fixed time and UTC offset, so the time field has one exact expected value. Only
 * OutputSettingsTest needs a temp home, for the Zentor.ini it writes and reads back.
 */
#include "PostingText.h"

#include "OutputRequest.h"
#include "OutputSettings.h"
#include "TestHome.h"
#include "nvIniFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

TNowPlayingItem Song(const QString& title, const QString& artist)
{
    TNowPlayingItem item;
    item.Cart = QStringLiteral("M001");
    item.Category = QStringLiteral("MUSIC");
    item.Title = title;
    item.Artist = artist;
    item.Length = QStringLiteral("03:25");
    item.Source = QStringLiteral("MusicDB");
    item.Line1 = QStringLiteral("Now playing");
    item.Line2 = artist;
    item.Line3 = title;
    item.Music = true;
    // The 3600-second offset appears as "+01:00" in the expected time string.
    item.Time = QDateTime(QDate(2026, 12, 13), QTime(5, 31, 2), Qt::OffsetFromUTC, 3600);
    return item;
}

TEST(PostingTextTest, TemplateValuesAreEscapedForWhereTheyLand)
{
    // Quotes, backslashes, line ends and a value that spells a token: each stays one value.
    const TNowPlayingItem item =
        Song(QStringLiteral("Say \"Hi\"\\<%CR%>\nNow"), QStringLiteral("AC/DC & Co"));
    const QString tmpl =
        QStringLiteral("{\"t\":\"<%SongTitle%>\",\"a\":\"<%SongArtist%>\",\"c\":\"<%CartNo%>\","
                       "\"l\":\"<%Line1%>\"}");
    // Json escaping must leave a parsable document whose values equal the raw item fields, quotes,
    // backslash and newline included.
    const QString json = PostingText::ComposeOutput(tmpl, item, TTokenEscape::Json);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("t")).toString(), item.Title);
    EXPECT_EQ(o.value(QStringLiteral("a")).toString(), item.Artist);
    EXPECT_EQ(o.value(QStringLiteral("c")).toString(), QStringLiteral("M001"));
    // A token of the alternate kind stays in a regular post, as on Billboard 2.
    EXPECT_EQ(o.value(QStringLiteral("l")).toString(), QStringLiteral("<%Line1%>"));

    // Url escaping keeps the "&" and "/" of the artist inside one query value, so decoding the "a"
    // item returns the artist exactly.
    const QString url = PostingText::ComposeOutput(
        QStringLiteral("https://x/np?a=<%SongArtist%>&len=<%SongLength%>"), item, TTokenEscape::Url);
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded), item.Artist);
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("len"), QUrl::FullyDecoded),
              QStringLiteral("03:25"));

    // The billboard composition keeps its own rules: CR and LF tokens become line ends.
    EXPECT_EQ(PostingText::ComposeBillboard(QStringLiteral("<%SongTitle%> by <%SongArtist%><%CR%><%LF%>"),
                                            false, QStringLiteral("l1"), QStringLiteral("Who"),
                                            QStringLiteral("Tommy"), QStringLiteral("1:00")),
              QStringLiteral("Tommy by Who\r\n"));
}

TEST(PostingTextTest, DefaultWebhookBodyCarriesTheItem)
{
    const QJsonObject o =
        QJsonDocument::fromJson(
            PostingText::DefaultWebhookBody(Song(QStringLiteral("Tommy"), QStringLiteral("The Who"))))
            .object();
    EXPECT_EQ(o.value(QStringLiteral("cart")).toString(), QStringLiteral("M001"));
    EXPECT_EQ(o.value(QStringLiteral("category")).toString(), QStringLiteral("MUSIC"));
    EXPECT_EQ(o.value(QStringLiteral("title")).toString(), QStringLiteral("Tommy"));
    EXPECT_EQ(o.value(QStringLiteral("artist")).toString(), QStringLiteral("The Who"));
    EXPECT_EQ(o.value(QStringLiteral("length")).toString(), QStringLiteral("03:25"));
    // "03:25" is 3 × 60 + 25 = 205 seconds.
    EXPECT_EQ(o.value(QStringLiteral("lengthSeconds")).toInt(), 205);
    EXPECT_EQ(o.value(QStringLiteral("source")).toString(), QStringLiteral("MusicDB"));
    EXPECT_EQ(o.value(QStringLiteral("time")).toString(), QStringLiteral("2026-12-13T05:31:02+01:00"));
}

// Port is never set, yet each URL has 8000. In UTF-8, é becomes %C3%A9 and € becomes %E2%82%AC. In
// windows-1252 they are %E9 and %80. ISO-8859-1 has no €, so it becomes "?" (%3F). Only the
// Icecast mount's space is escaped; its slash stays.
TEST(PostingTextTest, MetadataUrlsEncodeTheSongInTheServersCharacterSet)
{
    struct TCase
    {
        TOutputKind kind;
        int version;
        const char* charset;
        const char* expected;
    };
    const TCase cases[] = {
        {TOutputKind::Icecast, 1, "UTF-8",
         "http://127.0.0.1:8000/admin/metadata?mode=updinfo&mount=/"
         "live%20one.mp3&charset=UTF-8&song=Beyonc%C3%A9%20%26%20"
         "Jay%20-%20D%C3%A9j%C3%A0%20Vu%20%E2%82%AC"},
        {TOutputKind::Shoutcast, 1, "windows-1252",
         "http://127.0.0.1:8000/"
         "admin.cgi?mode=updinfo&pass=p%26w%3Dx&song=Beyonc%E9%20%26%20Jay%20-%20D%E9j%E0%20Vu%20%80"},
        {TOutputKind::Shoutcast, 2, "ISO-8859-1",
         "http://127.0.0.1:8000/"
         "admin.cgi?sid=3&mode=updinfo&pass=p%26w%3Dx&song=Beyonc%E9%20%26%20Jay%20-%20D%E9j%E0%20Vu%20%3F"},
    };
    for (const TCase& c : cases) {
        TOutputTarget t;
        t.Kind = c.kind;
        t.Host = QStringLiteral("127.0.0.1");
        t.Mount = QStringLiteral("/live one.mp3");
        t.Password = QStringLiteral("p&w=x");
        t.ShoutcastVersion = c.version;
        t.StreamId = 3;
        t.Charset = QString::fromLatin1(c.charset);
        const TOutputRequest r =
            OutputRequests::ForItem(t, Song(QStringLiteral("Déjà Vu €"), QStringLiteral("Beyoncé & Jay")));
        EXPECT_EQ(r.Url, QByteArray(c.expected)) << c.charset;
        // Text is the readable form, the same whatever charset the address is encoded in.
        EXPECT_EQ(r.Text, QStringLiteral("Beyoncé & Jay - Déjà Vu €"));
        // Icecast takes the password by basic authentication, never in the address.
        EXPECT_EQ(r.User.isEmpty(), c.kind != TOutputKind::Icecast);
    }
}

TEST(PostingTextTest, LengthsInSeconds)
{
    // "1:02:03" is 3600 + 120 + 3 = 3723 seconds. A bare "45" is seconds, while empty, non-numeric
    // and negative text all give 0.
    const std::pair<const char*, int> cases[] = {{"03:25", 205}, {"1:02:03", 3723}, {"45", 45},
                                                 {"", 0},        {"xx:yy", 0},      {"-1:00", 0}};
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(PostingText::LengthSeconds(QString::fromLatin1(text)), seconds) << text;
}

class OutputSettingsTest : public TTempHomeTest
{};

// Outputs 2 and 5 must read back equal field by field, and come back in number order. Output7 has
// an unknown kind "telnet": it still loads, as a disabled third target, and produces exactly one
// problem line.
TEST_F(OutputSettingsTest, SectionsRoundTripWithTheirPasswordScrambled)
{
    const TIniEditor ini(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    const auto scramble = [](const QString& s) {
        return QStringLiteral("x") + s;
    };
    const auto unscramble = [](const QString& s) {
        return s.mid(1);
    };
    TOutputTarget ice;
    ice.Number = 2;
    ice.Name = QStringLiteral("Stream");
    ice.Kind = TOutputKind::Icecast;
    ice.Enabled = true;
    ice.Categories = {QStringLiteral("MUSIC"), QStringLiteral("PROMO")};
    ice.DelaySecs = 8;
    ice.ExpiryText = QStringLiteral("KZEN 101.5");
    ice.Host = QStringLiteral("stream.example.org");
    ice.Mount = QStringLiteral("/live.mp3");
    ice.Password = QStringLiteral("s3cret");
    ice.Charset = QStringLiteral("windows-1252");
    TOutputTarget hook;
    hook.Number = 5;
    hook.Name = QStringLiteral("Web");
    hook.Url = QStringLiteral("https://example.org/np");
    hook.Headers = {QStringLiteral("Authorization: Bearer abc")};
    ASSERT_TRUE(OutputSettings::Store(ini, ice, scramble));
    ASSERT_TRUE(OutputSettings::Store(ini, hook, scramble));
    // The stored password is the scrambled form, the plain text with "x" in front.
    EXPECT_EQ(ini.ReadStr(QStringLiteral("Output2"), QStringLiteral("Pwd"), QString()),
              QStringLiteral("xs3cret"));
    ini.WriteStr(QStringLiteral("Output7"), QStringLiteral("Kind"), QStringLiteral("telnet"));
    ini.WriteStr(QStringLiteral("Output7"), QStringLiteral("Enabled"), QStringLiteral("True"));

    QStringList problems;
    const std::vector<TOutputTarget> read = OutputSettings::Load(ini, unscramble, &problems);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], ice);
    EXPECT_EQ(read[1], hook);
    EXPECT_FALSE(read[2].Enabled);
    EXPECT_EQ(problems.size(), 1);

    // Category matching ignores case: "promo" matches the stored "PROMO", while "JINGLE" is not
    // listed.
    EXPECT_TRUE(read[0].Wants(QStringLiteral("promo"), false));
    EXPECT_FALSE(read[0].Wants(QStringLiteral("JINGLE"), false));
}

TEST(OutputProblemTest, TargetsThatCannotBeUsedAreNamed)
{
    // Builds a target that is usable as a webhook or a stream, applies one change, and returns
    // Problem's text, which is empty when the target is usable.
    const auto with = [](TOutputKind kind, const std::function<void(TOutputTarget&)>& change) {
        TOutputTarget t;
        t.Kind = kind;
        t.Url = QStringLiteral("https://example.org/np");
        t.Host = QStringLiteral("example.org");
        t.Mount = QStringLiteral("/live");
        t.Password = QStringLiteral("pw");
        change(t);
        return OutputSettings::Problem(t);
    };
    const auto keep = [](TOutputTarget&) {
    };
    EXPECT_TRUE(with(TOutputKind::Webhook, keep).isEmpty());
    EXPECT_TRUE(with(TOutputKind::Icecast, keep).isEmpty());
    // Tokens are filled when a post is sent, so an address with them is a usable one.
    for (const char* url : {"https://example.org/np?cart=<%CartNo%>&song=<%SongArtist%>-<%SongTitle%>",
                            "http://127.0.0.1:8080/<%Category%>/<%Line1%>?at=<%Time%>&len=<%SongLength%>"}) {
        EXPECT_EQ(with(TOutputKind::Webhook, [url](TOutputTarget& t) { t.Url = QString::fromLatin1(url); }),
                  QString())
            << url;
    }
    // Only http and https addresses are accepted, so the ftp and file schemes are both named as
    // problems.
    EXPECT_FALSE(with(TOutputKind::Webhook, [](TOutputTarget& t) {
                     t.Url = QStringLiteral("ftp://example.org/<%CartNo%>");
                 }).isEmpty());
    // A header that is not "Name: value" is named without the secret it may carry.
    const QString badHeader = with(TOutputKind::Webhook, [](TOutputTarget& t) {
        t.Headers = {QStringLiteral("Authorization Bearer s3cr3t-t0k")};
    });
    EXPECT_TRUE(badHeader.contains(QStringLiteral("Authorization"))) << badHeader.toStdString();
    EXPECT_FALSE(badHeader.contains(QStringLiteral("s3cr3t"))) << badHeader.toStdString();
    EXPECT_FALSE(with(TOutputKind::Webhook, [](TOutputTarget& t) {
                     t.Url = QStringLiteral("file:///etc/passwd");
                 }).isEmpty());
    // The method DELETE, a header with an embedded CR LF, a mount without its leading slash and a
    // Shoutcast target with no password are each reported.
    EXPECT_FALSE(
        with(TOutputKind::Webhook, [](TOutputTarget& t) { t.Method = QStringLiteral("DELETE"); }).isEmpty());
    EXPECT_FALSE(with(TOutputKind::Webhook, [](TOutputTarget& t) {
                     t.Headers = {QStringLiteral("X: a\r\nEvil: b")};
                 }).isEmpty());
    EXPECT_FALSE(
        with(TOutputKind::Icecast, [](TOutputTarget& t) { t.Mount = QStringLiteral("live"); }).isEmpty());
    EXPECT_FALSE(with(TOutputKind::Shoutcast, [](TOutputTarget& t) { t.Password.clear(); }).isEmpty());
    // The host is a name or an address, nothing that would move the request elsewhere.
    const std::pair<const char*, bool> hosts[] = {{"a/b", false},
                                                  {"127.0.0.1?q", false},
                                                  {"stream.example.org#x", false},
                                                  {"stream:8000", false},
                                                  {"x%41y", false},
                                                  {"bad\"host", false},
                                                  {"admin@stream", false},
                                                  {"stream.example.org", true},
                                                  {"127.0.0.1", true},
                                                  {"::1", true},
                                                  {"r\xc3\xa4"
                                                   "dio.example",
                                                   true}};
    // Hosts holding "/", "?", "#", ":" with a port, "%", a quote or "@" are refused. "::1" is
    // still accepted, as is a UTF-8 name with a non-ASCII letter.
    for (const auto& [host, usable] : hosts) {
        EXPECT_EQ(with(TOutputKind::Shoutcast, [host](TOutputTarget& t) { t.Host = QString::fromUtf8(host); })
                      .isEmpty(),
                  usable)
            << host;
    }
}

} // namespace
