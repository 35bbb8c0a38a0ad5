// The pages of the remote maintenance server: what they show, every station text escaped.
#include "WebCatalogue.h"
#include "WebHtml.h"
#include "WebServer.h"
#include "nvTextCodec.h"

#include <QFile>
#include <QJsonObject>
#include <QStringList>

using WebHtml::Escape;

namespace {

// The dashboard's fields: JSON name and caption. The page script fills them from each event.
const std::pair<const char*, const char*> kPostFields[] = {
    {"cart", "Cart"},     {"category", "Category"},  {"title", "Title"},
    {"artist", "Artist"}, {"postTime", "Post Time"},
};
// JSON names and captions of the Components table, in the same layout as kPostFields.
const std::pair<const char*, const char*> kStateFields[] = {
    {"host", "Host link"},     {"encoder", "RDS encoder"}, {"ftp", "FTP worker"},
    {"queue", "Queue length"}, {"upTime", "Up-time"},      {"state", "State"},
};

// Builds one table row per pair from begin up to end, in array order.
QString FieldRows(const QJsonObject& status, const std::pair<const char*, const char*>* begin,
                  const std::pair<const char*, const char*>* end)
{
    QString rows;
    for (auto it = begin; it != end; ++it) {
        const QString name = QString::fromLatin1(it->first);
        rows += QStringLiteral("<tr><th>%1</th><td data-field=\"%2\" id=\"f-%2\">%3</td></tr>")
                    .arg(QString::fromLatin1(it->second), name,
                         Escape(status.value(name).toVariant().toString()));
    }
    return rows;
}

// Builds a heading and a pre block for one status field; caption and field go in unescaped, so
// callers pass fixed text.
QString Block(const QString& caption, const QString& field, const QJsonObject& status)
{
    return QStringLiteral("<h2>%1</h2><pre class=\"block\" data-field=\"%2\" id=\"f-%2\">%3</pre>")
        .arg(caption, field, Escape(status.value(field).toString()));
}

// Unlike CsrfField, this escapes the name as well as the value, because callers pass station texts
// such as a mask or a description as values.
QString Hidden(const QString& name, const QString& value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
        .arg(Escape(name), Escape(value));
}

QString DateText(const QDate& date)
{
    // A null or invalid date gives "", which leaves a date input empty; a valid one gives
    // yyyy-MM-dd, the form a date input takes.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The last lines of a log file, newest last; a log that grew past what a page can show is read
// from its end only.
QStringList TailLines(const QString& fileName, const QString& filter, int maxLines, QString* problem)
{
    // At most the last 2 MiB of the file are read.
    constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    QFile file(fileName);
    // problem must point to a string; it is set on both failure paths, and an empty file name
    // reports the same as a missing file.
    if (fileName.isEmpty() || !file.exists()) {
        *problem = QStringLiteral("The log file does not exist yet.");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("The log file cannot be read: ") + file.errorString();
        return {};
    }
    const qint64 size = file.size();
    if (size > kMaxBytes)
        file.seek(size - kMaxBytes);
    QStringList lines = nv::FromWin1252(file.readAll()).split(u'\n');
    if (size > kMaxBytes && !lines.isEmpty())
        lines.removeFirst(); // cut through
    QStringList out;
    for (QString& line : lines) {
        // Lines ending in CRLF keep their CR after the split on LF, so it is removed here.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Empty lines are skipped, including the piece after a final LF. The filter is a
        // case-insensitive substring; an empty filter keeps every line.
        if (line.isEmpty() || (!filter.isEmpty() && !line.contains(filter, Qt::CaseInsensitive)))
            continue;
        out.append(line);
    }
    if (out.size() > maxLines)
        out = out.mid(out.size() - maxLines);
    return out;
}

} // namespace

TWebServer::TReply TWebServer::Dashboard(const TRequest& r) const
{
    // Without a Status callback every field and block is rendered empty.
    const QJsonObject status = m_backend.Status ? m_backend.Status() : QJsonObject();
    QString body =
        QStringLiteral("<section id=\"dashboard\" class=\"columns\"><div><h2>Billboard Post Status</h2>"
                       "<table class=\"fields\">%1</table></div><div><h2>Components</h2>"
                       "<table class=\"fields\">%2</table></div></section>")
            .arg(FieldRows(status, std::begin(kPostFields), std::end(kPostFields)),
                 FieldRows(status, std::begin(kStateFields), std::end(kStateFields)));
    body += Block(QStringLiteral("Last Posted Text"), QStringLiteral("lastPostText"), status);
    body += Block(QStringLiteral("Last RDS Message"), QStringLiteral("lastRds"), status);
    body += Block(QStringLiteral("Last Error"), QStringLiteral("lastError"), status);
    body += QStringLiteral("<p class=\"live\" id=\"live\">Not connected</p>");
    // The title and the active menu entry are both "Dashboard", so that menu entry is highlighted.
    return Page(r, QStringLiteral("Dashboard"), QStringLiteral("Dashboard"), body);
}

// Builds a yes/no page. Yes re-posts to action with the CSRF token, confirm=yes and each given
// field as hidden inputs; No is a link to back. It dereferences r.Session, so it needs a signed-in
// request.
TWebServer::TReply TWebServer::Confirm(const TRequest& r, const QString& question, const QString& action,
                                       const QList<QPair<QString, QString>>& fields,
                                       const QString& back) const
{
    QString hidden = WebHtml::CsrfField(QString::fromLatin1(r.Session->Csrf)) +
                     Hidden(QStringLiteral("confirm"), QStringLiteral("yes"));
    for (const auto& [name, value] : fields)
        hidden += Hidden(name, value);
    const QString body =
        QStringLiteral("<p class=\"question\" id=\"question\">%1</p><form method=\"post\" action=\"%2\">%3"
                       "<button type=\"submit\" id=\"yes\">Yes</button> <a class=\"button\" id=\"no\" "
                       "href=\"%4\">No</a></form>")
            .arg(Escape(question).replace(QStringLiteral("\r\n"), QStringLiteral("<br>")), Escape(action),
                 hidden, Escape(back));
    // The page counts as part of Categories, so that menu entry stays highlighted.
    return Page(r, QStringLiteral("Please confirm"), QStringLiteral("Categories"), body);
}

TWebServer::TReply TWebServer::CataloguePage(const TRequest& r) const
{
    TWebCatalogue catalogue(m_backend.Data ? m_backend.Data() : nullptr);
    // A non-empty reason from Unavailable gives a 503 page that shows only that reason.
    if (const QString why = catalogue.Unavailable(); !why.isEmpty())
        return Page(r, QStringLiteral("Categories"), QStringLiteral("Categories"),
                    QStringLiteral("<p class=\"notice error\">%1</p>").arg(Escape(why)), 503);
    const std::vector<TWebCatalogue::TCategory> categories = catalogue.Categories();
    const QString csrf = WebHtml::CsrfField(QString::fromLatin1(r.Session->Csrf));
    // The ?cat= value; when it is empty the first category is shown.
    QString chosen = r.QueryValue(QStringLiteral("cat"));
    const TWebCatalogue::TCategory* current = nullptr;
    QString list = QStringLiteral("<ul class=\"categories\" id=\"categories\">");
    for (const auto& c : categories) {
        // current is set only once: to the first category matching case-insensitively, or to the
        // very first when nothing was chosen. So cat=news selects "News".
        if (!current && (chosen.isEmpty() || c.Name.compare(chosen, Qt::CaseInsensitive) == 0))
            current = &c;
        list +=
            QStringLiteral("<li%1><a href=\"/catalogue?cat=%2\">%3</a> <span class=\"masks\">%4</span></li>")
                .arg(current == &c ? QStringLiteral(" class=\"active\"") : QString(),
                     Escape(QString::fromLatin1(QUrl::toPercentEncoding(c.Name))), Escape(c.Name),
                     Escape(c.Masks.join(QStringLiteral(", "))));
    }
    list +=
        QStringLiteral("</ul><form method=\"post\" action=\"/catalogue/category/add\" class=\"inline\">%1%2"
                       "<button type=\"submit\" id=\"add-category\">Add category</button></form>")
            .arg(csrf, WebHtml::Input(QStringLiteral("name"), QString(),
                                      QStringLiteral("maxlength=\"25\" placeholder=\"New Category\"")));
    QString detail;
    if (current) {
        // This hidden category field goes into every form below, so each post names the category
        // it changes.
        const QString cat = Hidden(QStringLiteral("category"), current->Name);
        detail += QStringLiteral("<h2 id=\"category-name\">%1</h2>").arg(Escape(current->Name));
        // %1 and %2 each appear twice; the one arg call fills every occurrence.
        detail += QStringLiteral(
                      "<form method=\"post\" action=\"/catalogue/category/rename\" class=\"inline\">%1%2%3"
                      "<button type=\"submit\">Rename</button></form>"
                      "<form method=\"post\" action=\"/catalogue/category/delete\" class=\"inline\">%1%2"
                      "<button type=\"submit\" class=\"danger\" id=\"delete-category\">Delete "
                      "category</button></form>")
                      .arg(csrf, cat,
                           WebHtml::Input(QStringLiteral("newname"), current->Name,
                                          QStringLiteral("maxlength=\"25\"")));
        detail += QStringLiteral("<h3>Category Masks</h3><ul class=\"masks\" id=\"masks\">");
        // Each mask gets an edit form, which carries the old mask hidden plus a field for the new
        // one prefilled with the escaped mask, and a delete form carrying the mask.
        for (const QString& mask : current->Masks)
            detail += QStringLiteral(
                          "<li><code>%1</code> <form method=\"post\" action=\"/catalogue/mask/edit\" "
                          "class=\"inline\">"
                          "%2%3%4<input name=\"mask\" value=\"%1\" maxlength=\"4\" size=\"4\" class=\"mask\">"
                          "<button type=\"submit\">Edit</button></form> <form method=\"post\" "
                          "action=\"/catalogue/mask/delete\" class=\"inline\">%2%3%5"
                          "<button type=\"submit\">Delete</button></form></li>")
                          .arg(Escape(mask), csrf, cat, Hidden(QStringLiteral("old"), mask),
                               Hidden(QStringLiteral("mask"), mask));
        detail +=
            QStringLiteral(
                "</ul><form method=\"post\" action=\"/catalogue/mask/add\" class=\"inline\">%1%2"
                "<label>Cart Mask [exactly 4 characters] <input name=\"mask\" id=\"new-mask\" value=\"????\" "
                "maxlength=\"4\" size=\"4\" class=\"mask\" title=\"Cart Mask - ex. Z?Z?\"></label>"
                "<button type=\"submit\" id=\"add-mask\">Add mask</button></form>")
                .arg(csrf, cat);
        detail += QStringLiteral(
            "<h3>Category Messages</h3><div class=\"messages\" id=\"messages\"><div class=\"grid head\">"
            "<span>Description</span><span>Message Lines 1, 2, 3</span><span>Beg Date</span>"
            "<span>End Date</span><span></span></div>");
        // Messages are numbered in list order. Each form sends the row and the description it
        // showed, so both identify the message; the form ids are msg-0, msg-1 and so on.
        int row = 0;
        for (const auto& m : current->Messages) {
            const QString id = QStringLiteral("msg-%1").arg(row);
            const QString which =
                Hidden(QStringLiteral("row"), QString::number(row)) + Hidden(QStringLiteral("shown"), m.Desc);
            // The dates go in first: they hold no "%", so the station's texts, put in by one
            // call after them, are never read as placeholders.
            detail += QStringLiteral(
                          "<div class=\"msgrow\"><form method=\"post\" action=\"/catalogue/message/edit\" "
                          "class=\"grid\" id=\"%3\">%4%5%6"
                          "<input name=\"desc\" value=\"%7\" maxlength=\"50\">"
                          "<span class=\"lines\"><input name=\"line1\" value=\"%8\" maxlength=\"70\">"
                          "<input name=\"line2\" value=\"%9\" maxlength=\"70\">"
                          "<input name=\"line3\" value=\"%10\" maxlength=\"70\"></span>"
                          "<input type=\"date\" name=\"beg\" value=\"%1\" required>"
                          "<input type=\"date\" name=\"end\" value=\"%2\" required>"
                          "<button type=\"submit\">Save</button></form>"
                          "<form method=\"post\" action=\"/catalogue/message/delete\" class=\"inline\">%4%5%6"
                          "<button type=\"submit\">Delete</button></form></div>")
                          .arg(DateText(m.BegDate), DateText(m.EndDate))
                          .arg(id, csrf, cat, which, Escape(m.Desc), Escape(m.Line1), Escape(m.Line2),
                               Escape(m.Line3));
            ++row;
        }
        // The new-message form carries only the token and the category; its dates are not
        // required.
        detail += QStringLiteral(
                      "</div><h3>New message</h3><form method=\"post\" action=\"/catalogue/message/add\" "
                      "class=\"grid\" id=\"new-message\">%1%2"
                      "<input name=\"desc\" placeholder=\"Description\" maxlength=\"50\">"
                      "<span class=\"lines\"><input name=\"line1\" placeholder=\"Line 1\" maxlength=\"70\">"
                      "<input name=\"line2\" placeholder=\"Line 2\" maxlength=\"70\">"
                      "<input name=\"line3\" placeholder=\"Line 3\" maxlength=\"70\"></span>"
                      "<input type=\"date\" name=\"beg\" title=\"Beg Date (empty: today)\">"
                      "<input type=\"date\" name=\"end\" title=\"End Date (empty: no end)\">"
                      "<button type=\"submit\" id=\"add-message\">Add message</button></form>")
                      .arg(csrf, cat);
    } else if (!chosen.isEmpty()) {
        // A chosen name that matches nothing gives an error notice with the escaped name, and no
        // list entry is highlighted; the status stays 200.
        detail =
            QStringLiteral("<p class=\"notice error\">There is no category \"%1\".</p>").arg(Escape(chosen));
    }
    // The category list forms the left column and the chosen category's detail the right.
    return Page(r, QStringLiteral("Categories"), QStringLiteral("Categories"),
                QStringLiteral("<div class=\"columns catalogue\"><div>%1</div><div>%2</div></div>")
                    .arg(list, detail));
}

TWebServer::TReply TWebServer::MusicPage(const TRequest& r) const
{
    const QString q = r.QueryValue(QStringLiteral("q"));
    // The search text goes back into the search field escaped, so the field shows what was
    // searched.
    QString body = QStringLiteral("<form method=\"get\" action=\"/music\" class=\"inline\">%1"
                                  "<button type=\"submit\" id=\"search\">Search</button></form>")
                       .arg(WebHtml::Input(QStringLiteral("q"), q,
                                           QStringLiteral("placeholder=\"Cart, title or artist\"")));
    TWebCatalogue catalogue(m_backend.Data ? m_backend.Data() : nullptr);
    QString error;
    constexpr int kLimit = 200;
    // At most kLimit (200) songs are asked for; a non-empty error gives a 503 page that keeps the
    // search form.
    const std::vector<TWebCatalogue::TSong> songs = catalogue.SearchMusic(q, kLimit, &error);
    if (!error.isEmpty())
        return Page(r, QStringLiteral("Music"), QStringLiteral("Music"),
                    body + QStringLiteral("<p class=\"notice error\">%1</p>").arg(Escape(error)), 503);
    const QString csrf = WebHtml::CsrfField(QString::fromLatin1(r.Session->Csrf));
    body += QStringLiteral(
        "<table class=\"music\" id=\"music\"><tr><th>Cart</th><th>Title</th><th>Artist</th><th></th></tr>");
    for (const auto& s : songs) {
        // Each row's form holds only hidden fields; the title, artist and Save controls in other
        // cells join it through form="song-<cart>". The search text travels with the form as q.
        body += QStringLiteral(
                    "<tr><td><form method=\"post\" action=\"/music/edit\" id=\"song-%1\">%2%3%4</form>%1</td>"
                    "<td><input form=\"song-%1\" name=\"title\" value=\"%5\" maxlength=\"70\"></td>"
                    "<td><input form=\"song-%1\" name=\"artist\" value=\"%6\" maxlength=\"70\"></td>"
                    "<td><button form=\"song-%1\" type=\"submit\">Save</button></td></tr>")
                    .arg(Escape(s.CartNo), csrf, Hidden(QStringLiteral("cart"), s.CartNo),
                         Hidden(QStringLiteral("q"), q), Escape(s.Title), Escape(s.Artist));
    }
    // 37 songs give "37 song(s)"; 200 give "200 song(s), the first 200 shown".
    body +=
        QStringLiteral("</table><p class=\"count\">%1 song(s)%2</p>")
            .arg(songs.size())
            .arg(static_cast<int>(songs.size()) >= kLimit ? QStringLiteral(", the first %1 shown").arg(kLimit)
                                                          : QString());
    return Page(r, QStringLiteral("Music"), QStringLiteral("Music"), body);
}

TWebServer::TReply TWebServer::LogsPage(const TRequest& r) const
{
    // The log names accepted in ?log= and their captions; the first one is the default.
    static const std::pair<const char*, const char*> logs[] = {{"asrun", "Today's as-run entries"},
                                                               {"app", "Application log"},
                                                               {"ftp", "FTP log"},
                                                               {"rds", "RDS log"}};
    QString which = r.QueryValue(QStringLiteral("log"));
    QString caption;
    QString options;
    for (const auto& [name, text] : logs) {
        const QString n = QString::fromLatin1(name);
        // An empty choice becomes the first name on the first pass, so that entry is selected and
        // captioned.
        if (which.isEmpty())
            which = n;
        if (n == which)
            caption = QString::fromLatin1(text);
        options +=
            QStringLiteral("<option value=\"%1\"%2>%3</option>")
                .arg(n, n == which ? QStringLiteral(" selected") : QString(), QString::fromLatin1(text));
    }
    // An unknown log name leaves caption empty and gets a plain 404.
    if (caption.isEmpty())
        return Refused(404, QStringLiteral("There is no such log."));
    const QString q = r.QueryValue(QStringLiteral("q"));
    QString body =
        QStringLiteral(
            "<form method=\"get\" action=\"/logs\" class=\"inline\"><select name=\"log\" id=\"log\">%1"
            "</select>%2<button type=\"submit\" id=\"search\">Show</button></form>")
            .arg(options, WebHtml::Input(QStringLiteral("q"), q, QStringLiteral("placeholder=\"Search\"")));
    QString problem;
    const QStringList lines =
        TailLines(m_backend.LogFile ? m_backend.LogFile(which) : QString(), q, 1000, &problem);
    body += QStringLiteral("<h2>%1</h2>").arg(Escape(caption));
    if (!problem.isEmpty())
        body += QStringLiteral("<p class=\"notice\">%1</p>").arg(Escape(problem));
    body += QStringLiteral("<pre class=\"log\" id=\"log-lines\">");
    for (const QString& line : lines)
        body += Escape(line) + u'\n';
    body += QStringLiteral("</pre><p class=\"count\">%1 line(s)</p>").arg(lines.size());
    return Page(r, QStringLiteral("Logs"), QStringLiteral("Logs"), body);
}
