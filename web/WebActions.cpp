// The changes the pages send: each checked with the preferences dialog's rules, logged with
// the user's name, and answered with the page to go back to.
#include "PrefsRules.h"
#include "WebCatalogue.h"
#include "WebServer.h"

#include <QUrl>

namespace {

// Builds the link back to one category's page; the name is percent-encoded, so "A&B" gives
// /catalogue?cat=A%26B and cannot break the query.
QString CategoryPage(const QString& name)
{
    return QStringLiteral("/catalogue?cat=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A date field: empty is "not given"; anything else must be yyyy-mm-dd.
bool ReadDate(const QString& text, QDate* date)
{
    // Whitespace alone counts as empty, leaving an invalid QDate that callers read as no date
    // given.
    if (text.trimmed().isEmpty()) {
        *date = {};
        return true;
    }
    *date = QDate::fromString(text.trimmed(), Qt::ISODate);
    // False for text that is not an ISO yyyy-mm-dd date, with *date left invalid.
    return date->isValid();
}

} // namespace

// Dispatches one change request by exact path. Each branch validates its fields, calls one
// TWebCatalogue method and passes After the page to return to, the error (empty on success) and
// the success text. Paths that match nothing, including a message path with an unknown last part,
// end in a 404.
TWebServer::TReply TWebServer::Change(TRequest& r)
{
    const QString path = r.Path;
    const QString category = r.Field(QStringLiteral("category"));
    // Only the literal "yes" counts as the user's confirmation.
    const bool confirmed = r.Field(QStringLiteral("confirm")) == QStringLiteral("yes");
    // A backend without a Data function gives a null database, which TWebCatalogue reports as
    // unavailable.
    TWebCatalogue catalogue(m_backend.Data ? m_backend.Data() : nullptr);

    if (path == QStringLiteral("/catalogue/category/add")) {
        QString chosen;
        const QString error = catalogue.AddCategory(r.Field(QStringLiteral("name")), &chosen);
        // On success the page goes to the category actually added, which is a generated name when
        // the field was blank; on failure it goes to the list.
        return After(r, error.isEmpty() ? CategoryPage(chosen) : QStringLiteral("/catalogue"), error,
                     QStringLiteral("Added the category \"%1\".").arg(chosen));
    }
    if (path == QStringLiteral("/catalogue/category/rename")) {
        const QString newName = r.Field(QStringLiteral("newname")).trimmed();
        const QString error = catalogue.RenameCategory(category, newName);
        // After a failed rename the old name still exists, so the page goes back to it.
        return After(r, CategoryPage(error.isEmpty() ? newName : category), error,
                     QStringLiteral("Renamed the category \"%1\" to \"%2\".").arg(category, newName));
    }
    if (path == QStringLiteral("/catalogue/category/delete")) {
        if (!confirmed) {
            // The count for the question is looked up case-insensitively, as the catalogue finds
            // categories; an unknown name shows 0 messages.
            int messages = 0;
            for (const auto& c : catalogue.Categories()) {
                if (c.Name.compare(category, Qt::CaseInsensitive) == 0)
                    messages = static_cast<int>(c.Messages.size());
            }
            return Confirm(r,
                           QStringLiteral("Delete the category \"%1\" and its %2 message(s)?")
                               .arg(category)
                               .arg(messages),
                           path, {{QStringLiteral("category"), category}}, CategoryPage(category));
        }
        // The confirmed delete reports the count DeleteCategory found, which may differ from the
        // one asked about if messages changed in between.
        int messages = 0;
        const QString error = catalogue.DeleteCategory(category, &messages);
        return After(r, QStringLiteral("/catalogue"), error,
                     QStringLiteral("Deleted the category \"%1\" and its %2 message(s).")
                         .arg(category, QString::number(messages)));
    }
    if (path == QStringLiteral("/catalogue/mask/add") || path == QStringLiteral("/catalogue/mask/edit")) {
        // Upper-cased here as well, so the confirmation form and the success text carry the stored
        // form.
        const QString mask = r.Field(QStringLiteral("mask")).toUpper();
        const QString old =
            path.endsWith(QStringLiteral("edit")) ? r.Field(QStringLiteral("old")) : QString();
        // An edit without the old mask is refused before any check, so it cannot turn into an add.
        if (path.endsWith(QStringLiteral("edit")) && old.isEmpty())
            return After(r, CategoryPage(category), QStringLiteral("You must select a mask before editing."),
                         {});
        // A mask that matches every cart is taken only when the user says so.
        if (PrefsRules::CheckMask(mask) == PrefsRules::TMaskCheck::AllWildCards && !confirmed)
            return Confirm(r, PrefsRules::MaskMessage(PrefsRules::TMaskCheck::AllWildCards, {}), path,
                           {{QStringLiteral("category"), category},
                            {QStringLiteral("mask"), mask},
                            {QStringLiteral("old"), old}},
                           CategoryPage(category));
        // An empty old means add; otherwise the old mask is replaced where it stands.
        const QString error =
            old.isEmpty() ? catalogue.AddMask(category, mask) : catalogue.ReplaceMask(category, old, mask);
        return After(r, CategoryPage(category), error,
                     old.isEmpty()
                         ? QStringLiteral("Added the mask %1 to \"%2\".").arg(mask, category)
                         : QStringLiteral("Changed the mask %1 of \"%2\" to %3.").arg(old, category, mask));
    }
    if (path == QStringLiteral("/catalogue/mask/delete")) {
        const QString mask = r.Field(QStringLiteral("mask"));
        const QString error = catalogue.RemoveMask(category, mask);
        return After(r, CategoryPage(category), error,
                     QStringLiteral("Deleted the mask %1 of \"%2\".").arg(mask, category));
    }
    if (path.startsWith(QStringLiteral("/catalogue/message/"))) {
        // Dates start invalid and are filled from the form further down, after the delete branch,
        // which needs none.
        TWebCatalogue::TMessage m{r.Field(QStringLiteral("desc")),
                                  r.Field(QStringLiteral("line1")),
                                  r.Field(QStringLiteral("line2")),
                                  r.Field(QStringLiteral("line3")),
                                  {},
                                  {}};
        bool rowOk = false;
        // A missing or non-numeric row leaves rowOk false, and the delete and edit branches then
        // refuse rather than use row 0.
        const int row = r.Field(QStringLiteral("row")).toInt(&rowOk);
        const QString shown = r.Field(QStringLiteral("shown"));
        // Handled before the dates are read, so a delete never fails on malformed date fields.
        if (path.endsWith(QStringLiteral("/delete"))) {
            if (!confirmed)
                return Confirm(r, QStringLiteral("Delete this message?"), path,
                               {{QStringLiteral("category"), category},
                                {QStringLiteral("row"), QString::number(row)},
                                {QStringLiteral("shown"), shown}},
                               CategoryPage(category));
            const QString error = rowOk ? catalogue.DeleteMessage(category, row, shown)
                                        : QStringLiteral("No message was chosen.");
            return After(r, CategoryPage(category), error,
                         QStringLiteral("Deleted the message \"%1\" of \"%2\".").arg(shown, category));
        }
        // Both dates may be blank for an add, where the new-row rule fills them in, but an edit
        // further down needs both.
        if (!ReadDate(r.Field(QStringLiteral("beg")), &m.BegDate) ||
            !ReadDate(r.Field(QStringLiteral("end")), &m.EndDate))
            return After(r, CategoryPage(category), QStringLiteral("Dates are written yyyy-mm-dd."), {});
        if (path.endsWith(QStringLiteral("/add"))) {
            const QString error = catalogue.AddMessage(category, m);
            return After(r, CategoryPage(category), error,
                         QStringLiteral("Added the message \"%1\" to \"%2\".").arg(m.Desc, category));
        }
        if (path.endsWith(QStringLiteral("/edit"))) {
            if (!m.BegDate.isValid() || !m.EndDate.isValid())
                return After(r, CategoryPage(category),
                             QStringLiteral("A message needs its Beg Date and End Date."), {});
            const QString error = rowOk ? catalogue.EditMessage(category, row, shown, m)
                                        : QStringLiteral("No message was chosen.");
            return After(r, CategoryPage(category), error,
                         QStringLiteral("Changed the message \"%1\" of \"%2\".").arg(m.Desc, category));
        }
    }
    // Returns to the music search the user came from by carrying its q text, percent-encoded, back
    // into the link.
    if (path == QStringLiteral("/music/edit")) {
        const QString cart = r.Field(QStringLiteral("cart"));
        const QString title = r.Field(QStringLiteral("title"));
        const QString artist = r.Field(QStringLiteral("artist"));
        const QString error = catalogue.EditSong(cart, title, artist);
        return After(r,
                     QStringLiteral("/music?q=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(r.Field(QStringLiteral("q")))),
                     error,
                     QStringLiteral("Changed the song %1 to \"%2\" by \"%3\".").arg(cart, title, artist));
    }
    return Refused(404, QStringLiteral("Not found."));
}
