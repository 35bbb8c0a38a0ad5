/*
 * Carries out the web pages' reads and changes of categories, masks and messages through two
 * catalogue models built fresh for each call on the database service's shared table handles. Music
 * rows use direct SQL and a table handle of their own. Every category and message change first
 * asks Unavailable, then builds TModels and finds the category by case-insensitive name; for
 * messages it also selects the category so the message model shows that category's rows. Failures
 * come back as text, wrapping the model's LastError where there is one. Message edits and deletes
 * first compare the shown description at the given row.
 */
#include "WebCatalogue.h"

#include "CartMask.h"
#include "CatalogueModel.h"
#include "PrefsRules.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"

#include <exception>
#include <sqlite3.h>

namespace {

const QString kCategory = QStringLiteral("Category");
const QString kMasks = QStringLiteral("Masks");
// The message columns in TMessage order; Categories and EditMessage index this list by position,
// so its order must match the struct.
const QStringList kMessageFields = {QStringLiteral("Desc"),    QStringLiteral("Line1"),
                                    QStringLiteral("Line2"),   QStringLiteral("Line3"),
                                    QStringLiteral("BegDate"), QStringLiteral("EndDate")};

// The field lengths of the tables.
constexpr int kCategoryLength = 25;
// Description and line limits, in characters; kLineLength also caps song titles and artists in
// EditSong.
constexpr int kDescLength = 50;
constexpr int kLineLength = 70;

// Binds the two models to the table handles through lambdas, so each model reads whatever handle
// the service holds when the lambda is called.
struct TModels
{
    explicit TModels(TdmData& data)
        : Categories([&data]() -> TffTable* { return data.ffCartCat.get(); }, {kCategory, kMasks},
                     {kCategory, kMasks})
        , Messages([&data]() -> TffTable* { return data.ffMsg.get(); }, kMessageFields, kMessageFields)
    {
        Categories.RenameField = kCategory;
        // A rename of the Category field also runs RenameMessagesOfCategory on ffDb1 with the old
        // and new names.
        Categories.FollowRename = [&data](const QVariant& oldName, const QVariant& newName) {
            RenameMessagesOfCategory(data.ffDb1, oldName.toString(), newName.toString());
        };
    }
    int FindCategory(const QString& name) const
    {
        // Linear, case-insensitive scan that returns the first matching row or -1; "news" finds a
        // row named "News".
        for (int r = 0; r < Categories.rowCount(); ++r) {
            if (Categories.Value(r, kCategory).toString().compare(name, Qt::CaseInsensitive) == 0)
                return r;
        }
        return -1;
    }
    // The message model shows the messages of the category's row.
    bool SelectCategory(int row)
    {
        // Fails when the row cannot be reached; the message model is reloaded only after a
        // successful move.
        if (!Categories.MoveTo(row))
            return false;
        Messages.Reload();
        return true;
    }
    TCatalogueModel Categories;
    TCatalogueModel Messages;
};

QString NoCategory(const QString& name)
{
    return QStringLiteral("There is no category \"%1\".").arg(name);
}

QString Why(const QString& what, const QString& error)
{
    // Adds the model's error when there is one: ("Unable to delete the message", "locked") gives
    // "Unable to delete the message: locked".
    return error.isEmpty() ? what : what + QStringLiteral(": ") + error;
}

} // namespace

TWebCatalogue::TWebCatalogue(TdmData* data)
    : m_data(data)
{}

QString TWebCatalogue::Unavailable() const
{
    // Checked in order: no database, busy service, the station dialog open, then closed tables;
    // the first that holds is the reason.
    if (!m_data)
        return QStringLiteral("The database is not available.");
    if (m_data->Busy())
        return TdmData::BusyText();
    // The dialog's grids point at rows by position on the same handles: a change or even a
    // walk from here would leave them pointing at other rows.
    if (m_data->CatalogueEditors > 0)
        return QStringLiteral("The categories are open in the preferences dialog at the station; "
                              "try again when it is closed.");
    if (!m_data->ffCartCat || !m_data->ffCartCat->Active() || !m_data->ffMsg || !m_data->ffMsg->Active())
        return QStringLiteral("The category tables are not open.");
    return {};
}

std::vector<TWebCatalogue::TCategory> TWebCatalogue::Categories()
{
    std::vector<TCategory> out;
    // An unavailable catalogue gives an empty list with no reason; callers that need the reason
    // ask Unavailable.
    if (!Unavailable().isEmpty())
        return out;
    TModels m(*m_data);
    for (int r = 0; r < m.Categories.rowCount(); ++r) {
        TCategory c;
        c.Name = m.Categories.Value(r, kCategory).toString();
        c.Masks = PrefsRules::SortedMasks(CartMask::Split(m.Categories.Value(r, kMasks).toString()));
        // Each row is selected in turn so the message model reloads that category's messages; a
        // row that cannot be selected keeps no messages.
        if (m.SelectCategory(r)) {
            for (int i = 0; i < m.Messages.rowCount(); ++i) {
                c.Messages.push_back({m.Messages.Value(i, kMessageFields[0]).toString(),
                                      m.Messages.Value(i, kMessageFields[1]).toString(),
                                      m.Messages.Value(i, kMessageFields[2]).toString(),
                                      m.Messages.Value(i, kMessageFields[3]).toString(),
                                      m.Messages.Value(i, kMessageFields[4]).toDate(),
                                      m.Messages.Value(i, kMessageFields[5]).toDate()});
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

QString TWebCatalogue::AddCategory(const QString& name, QString* chosen)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    TModels m(*m_data);
    QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        QStringList existing;
        for (int r = 0; r < m.Categories.rowCount(); ++r)
            existing.append(m.Categories.Value(r, kCategory).toString());
        // A blank name takes a generated name chosen against the existing ones, and that name
        // still passes the length and duplicate checks.
        wanted = PrefsRules::NewCategoryName(existing);
    }
    if (wanted.size() > kCategoryLength)
        return QStringLiteral("A category name has at most %1 characters.").arg(kCategoryLength);
    // Duplicates are found case-insensitively, so "news" is refused when "News" exists.
    if (m.FindCategory(wanted) >= 0)
        return QStringLiteral("The category \"%1\" exists already.").arg(wanted);
    if (m.Categories.InsertRow({{kCategory, wanted}}) < 0)
        return Why(QStringLiteral("Unable to add the category ") + wanted, m.Categories.LastError());
    if (chosen)
        *chosen = wanted;
    return {};
}

QString TWebCatalogue::RenameCategory(const QString& name, const QString& newName)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    const QString wanted = newName.trimmed();
    if (wanted.isEmpty() || wanted.size() > kCategoryLength)
        return QStringLiteral("A category name has 1 to %1 characters.").arg(kCategoryLength);
    TModels m(*m_data);
    const int row = m.FindCategory(name);
    if (row < 0)
        return NoCategory(name);
    // Finding the same row is allowed, so changing only letter case, such as "news" to "News",
    // goes through.
    const int other = m.FindCategory(wanted);
    if (other >= 0 && other != row)
        return QStringLiteral("The category \"%1\" exists already.").arg(wanted);
    // Setting the Category field triggers the message rename set up in TModels.
    if (!m.Categories.SetValue(row, kCategory, wanted))
        return Why(QStringLiteral("Unable to rename the category ") + name, m.Categories.LastError());
    return {};
}

QString TWebCatalogue::DeleteCategory(const QString& name, int* messages)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    TModels m(*m_data);
    const int row = m.FindCategory(name);
    // The category is selected before deleting so the message count reflects its rows just before
    // they go.
    if (row < 0 || !m.SelectCategory(row))
        return NoCategory(name);
    if (messages)
        *messages = m.Messages.rowCount();
    if (!m.Categories.DeleteRow(row))
        return Why(QStringLiteral("Unable to delete the category ") + name, m.Categories.LastError());
    return {};
}

QString TWebCatalogue::StoreMasks(const QString& category, const QStringList& masks)
{
    // Does not call Unavailable itself; it builds its own models and finds the row again.
    TModels m(*m_data);
    const int row = m.FindCategory(category);
    if (row < 0)
        return NoCategory(category);
    QString problem;
    // Joins the list into the field text; a non-empty problem refuses the store and leaves the
    // stored masks unchanged.
    const QString joined = PrefsRules::MasksFieldText(masks, &problem);
    if (!problem.isEmpty())
        return problem;
    if (!m.Categories.SetValue(row, kMasks, joined))
        return Why(QStringLiteral("Unable to store the masks of ") + category, m.Categories.LastError());
    return {};
}

// Adding is replacing with an empty old mask, so both share the checks and the store.
QString TWebCatalogue::AddMask(const QString& category, const QString& mask)
{
    return ReplaceMask(category, QString(), mask);
}

QString TWebCatalogue::ReplaceMask(const QString& category, const QString& oldMask, const QString& typed)
{
    // As the mask editor does, every letter is stored in upper case.
    const QString mask = typed.toUpper();
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    QChar invalid;
    // Only wrong length and invalid characters are refused here; an all-wildcard mask passes, and
    // its confirmation is left to the caller.
    const PrefsRules::TMaskCheck check = PrefsRules::CheckMask(mask, &invalid);
    if (check == PrefsRules::TMaskCheck::WrongLength || check == PrefsRules::TMaskCheck::InvalidCharacter)
        return PrefsRules::MaskMessage(check, invalid);
    TModels m(*m_data);
    const int row = m.FindCategory(category);
    if (row < 0)
        return NoCategory(category);
    QStringList masks = CartMask::Split(m.Categories.Value(row, kMasks).toString());
    if (!oldMask.isEmpty()) {
        // The old mask is matched exactly and case-sensitively against the masks split from the
        // field.
        const qsizetype at = masks.indexOf(oldMask);
        if (at < 0)
            return QStringLiteral("The category \"%1\" has no mask %2.").arg(category, oldMask);
        masks[at] = mask;
    } else {
        masks.append(mask);
    }
    return StoreMasks(category, masks);
}

QString TWebCatalogue::RemoveMask(const QString& category, const QString& mask)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    TModels m(*m_data);
    const int row = m.FindCategory(category);
    if (row < 0)
        return NoCategory(category);
    QStringList masks = CartMask::Split(m.Categories.Value(row, kMasks).toString());
    // Removes the first exact, case-sensitive match; no match refuses the change.
    if (!masks.removeOne(mask))
        return QStringLiteral("You must select a mask before attempting to delete!");
    return StoreMasks(category, masks);
}

QString TWebCatalogue::CheckMessage(const TMessage& message) const
{
    // Lengths count QString units; dates and empty fields are not checked here.
    if (message.Desc.size() > kDescLength)
        return QStringLiteral("A description has at most %1 characters.").arg(kDescLength);
    for (const QString* line : {&message.Line1, &message.Line2, &message.Line3}) {
        if (line->size() > kLineLength)
            return QStringLiteral("A message line has at most %1 characters.").arg(kLineLength);
    }
    return {};
}

QString TWebCatalogue::AddMessage(const QString& category, const TMessage& message)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    if (QString why = CheckMessage(message); !why.isEmpty())
        return why;
    TModels m(*m_data);
    const int row = m.FindCategory(category);
    if (row < 0 || !m.SelectCategory(row))
        return NoCategory(category);
    // Dates left out take the new-row rule: from today, no end.
    QVariantMap values{{kMessageFields[0], message.Desc},
                       {kMessageFields[1], message.Line1},
                       {kMessageFields[2], message.Line2},
                       {kMessageFields[3], message.Line3}};
    if (message.BegDate.isValid())
        values.insert(kMessageFields[4], message.BegDate);
    if (message.EndDate.isValid())
        values.insert(kMessageFields[5], message.EndDate);
    if (m.Messages.InsertRow(values) < 0)
        return Why(QStringLiteral("Unable to add the message"), m.Messages.LastError());
    return {};
}

QString TWebCatalogue::EditMessage(const QString& category, int row, const QString& shownDesc,
                                   const TMessage& message)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    if (QString why = CheckMessage(message); !why.isEmpty())
        return why;
    TModels m(*m_data);
    const int cat = m.FindCategory(category);
    if (cat < 0 || !m.SelectCategory(cat))
        return NoCategory(category);
    // Row and description must both match what the page showed: if row 2 was shown as "Sale" but a
    // deletion has since moved "Promo" to row 2, the request is refused.
    if (row < 0 || row >= m.Messages.rowCount() ||
        m.Messages.Value(row, kMessageFields[0]).toString() != shownDesc)
        return QStringLiteral("The messages of \"%1\" changed meanwhile; nothing was stored.").arg(category);
    const QVariantList values{message.Desc,  message.Line1,   message.Line2,
                              message.Line3, message.BegDate, message.EndDate};
    // Writes only the fields whose value differs, one SetValue per field; a failure part way
    // leaves the earlier fields stored.
    for (int i = 0; i < kMessageFields.size(); ++i) {
        if (m.Messages.Value(row, kMessageFields[i]) == values[i])
            continue;
        m.Categories.MoveTo(cat); // the message handle follows the category handle's row
        if (!m.Messages.SetValue(row, kMessageFields[i], values[i]))
            return Why(QStringLiteral("Unable to store the message"), m.Messages.LastError());
    }
    return {};
}

QString TWebCatalogue::DeleteMessage(const QString& category, int row, const QString& shownDesc)
{
    if (QString why = Unavailable(); !why.isEmpty())
        return why;
    TModels m(*m_data);
    const int cat = m.FindCategory(category);
    if (cat < 0 || !m.SelectCategory(cat))
        return NoCategory(category);
    // The same row-and-description guard as EditMessage, so a stale page deletes nothing.
    if (row < 0 || row >= m.Messages.rowCount() ||
        m.Messages.Value(row, kMessageFields[0]).toString() != shownDesc)
        return QStringLiteral("The messages of \"%1\" changed meanwhile; nothing was deleted.").arg(category);
    if (!m.Messages.DeleteRow(row))
        return Why(QStringLiteral("Unable to delete the message"), m.Messages.LastError());
    return {};
}

std::vector<TWebCatalogue::TSong> TWebCatalogue::SearchMusic(const QString& text, int limit, QString* error)
{
    std::vector<TSong> out;
    // Checks only the connection and the busy state, not the category tables, since only MUSIC is
    // read.
    if (!m_data || !m_data->ffDb1.Connected()) {
        *error = QStringLiteral("The database is not available.");
        return out;
    }
    if (m_data->Busy()) {
        *error = TdmData::BusyText();
        return out;
    }
    // The search text is a bound value, never part of the statement; its own % and _ are
    // escaped so they match themselves.
    QString pattern = text;
    // Backslash is escaped first so the escapes added for % and _ are not doubled: "50%_a\b"
    // becomes "%50\%\_a\\b%".
    pattern.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    // Empty text gives "%%", which matches any non-null value, so all songs come back up to the
    // limit.
    pattern = u'%' + pattern + u'%';
    const QByteArray sql = "SELECT CartNo, Title, Artist FROM MUSIC WHERE CartNo LIKE ?1 ESCAPE '\\' OR "
                           "Title LIKE ?1 ESCAPE '\\' "
                           "OR Artist LIKE ?1 ESCAPE '\\' ORDER BY CartNo COLLATE NOCASE LIMIT ?2";
    sqlite3_stmt* stmt = nullptr;
    // On a prepare failure the error text is read before finalize; finalizing a null statement
    // does nothing.
    if (sqlite3_prepare_v2(m_data->ffDb1.Handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("The music table cannot be read: ") +
                 QString::fromUtf8(sqlite3_errmsg(m_data->ffDb1.Handle()));
        sqlite3_finalize(stmt);
        return out;
    }
    const QByteArray bound = pattern.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so bound need not outlive the step loop.
    sqlite3_bind_text(stmt, 1, bound.constData(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    // The limit is bound as ?2; in SQLite a negative LIMIT means no limit.
    sqlite3_bind_int(stmt, 2, limit);
    int rc = SQLITE_OK;
    const auto column = [stmt](int i) {
        // A NULL column comes back as a null pointer, which becomes an empty QString.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
    };
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out.push_back({column(0), column(1), column(2)});
    // Rows already read are kept and returned alongside the error text when the loop ends on
    // anything but DONE.
    if (rc != SQLITE_DONE)
        *error = QStringLiteral("The music table cannot be read: ") +
                 QString::fromUtf8(sqlite3_errmsg(m_data->ffDb1.Handle()));
    sqlite3_finalize(stmt);
    return out;
}

QString TWebCatalogue::EditSong(const QString& cart, const QString& title, const QString& artist)
{
    if (!m_data || !m_data->ffDb1.Connected())
        return QStringLiteral("The database is not available.");
    if (m_data->Busy())
        return TdmData::BusyText();
    if (title.size() > kLineLength || artist.size() > kLineLength)
        return QStringLiteral("A title or artist has at most %1 characters.").arg(kLineLength);
    try {
        // A handle of its own, so the cart lookups' handle never moves.
        TffTable music(m_data->ffDb1, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
        music.Open();
        // Looks the cart up through the CartIdx index; an unknown cart returns before any edit.
        if (!music.FindKey({cart}))
            return QStringLiteral("There is no song with the cart %1.").arg(cart);
        music.Edit();
        music.FieldByName(QStringLiteral("Title")).SetAsString(title);
        music.FieldByName(QStringLiteral("Artist")).SetAsString(artist);
        // Exceptions from opening, finding, editing or posting all become one refusal text naming
        // the cart.
        music.Post();
    } catch (const std::exception& e) {
        return QStringLiteral("Unable to store the song %1: %2").arg(cart, QString::fromLocal8Bit(e.what()));
    }
    return {};
}
