/*
 * Makes station texts safe for HTML and assembles the server's pages. Escape replaces the five
 * characters that carry meaning in markup. CsrfField and Input wrap escaped values in form fields.
 * Render fills one fixed page template with the escaped title and station name, the menu and
 * notice it builds, and the caller's body, and returns UTF-8 bytes.
 */
#include "WebHtml.h"

#include <QStringList>

namespace WebHtml {

QString Escape(const QString& text)
{
    QString out;
    // Reserves an eighth more than the input to leave room for the longer entities; the string
    // still grows past that when needed, so the figure only saves reallocations.
    out.reserve(text.size() + text.size() / 8);
    // Each character is handled on its own, so "a<b" becomes "a&lt;b" and an existing "&amp;"
    // becomes "&amp;amp;"; a text must be escaped exactly once.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString CsrfField(const QString& csrf)
{
    return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">").arg(Escape(csrf));
}

QString Input(const QString& name, const QString& value, const QString& attributes)
{
    return QStringLiteral("<input name=\"%1\" id=\"%1\" value=\"%2\"%3>")
        .arg(Escape(name), Escape(value), attributes.isEmpty() ? QString() : u' ' + attributes);
}

QByteArray Render(const TPage& page)
{
    const QString station = page.RemoteName.isEmpty() ? QStringLiteral("Zentor") : page.RemoteName;
    QString menu;
    // The menu and the log-out form appear only for a signed-in user; the entry whose caption
    // equals Active gets the active class.
    if (!page.User.isEmpty()) {
        static const std::pair<const char*, const char*> entries[] = {
            {"/", "Dashboard"}, {"/catalogue", "Categories"}, {"/music", "Music"}, {"/logs", "Logs"}};
        menu += QStringLiteral("<nav>");
        for (const auto& [href, caption] : entries) {
            const QString c = QString::fromLatin1(caption);
            menu += QStringLiteral("<a href=\"%1\"%2>%3</a>")
                        .arg(QString::fromLatin1(href),
                             c == page.Active ? QStringLiteral(" class=\"active\"") : QString(), c);
        }
        menu += QStringLiteral(
                    "<form method=\"post\" action=\"/logout\" class=\"logout\">%1"
                    "<span class=\"user\">%2</span><button type=\"submit\" id=\"logout\">Log out</button>"
                    "</form></nav>")
                    .arg(CsrfField(page.Csrf), Escape(page.User));
    }
    QString notice;
    if (!page.Notice.isEmpty())
        notice = QStringLiteral("<p class=\"notice%1\" id=\"notice\">%2</p>")
                     .arg(page.NoticeIsError ? QStringLiteral(" error") : QString(),
                          Escape(page.Notice).replace(QStringLiteral("\r\n"), QStringLiteral("<br>")));
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>%1 - %2</title><link rel=\"stylesheet\" href=\"/assets/style.css\">"
            "<script src=\"/assets/app.js\" defer></script></head><body>"
            "<header><span class=\"station\" id=\"station\">%2</span> <span class=\"product\">Zentor remote "
            "maintenance</span>%3</header><main><h1>%1</h1>%4%5</main></body></html>\n")
            .arg(Escape(page.Title), Escape(station), menu, notice, page.Body);
    return html.toUtf8();
}

} // namespace WebHtml
