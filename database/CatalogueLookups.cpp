/*
 * Answers lookups on table handles the caller passes in: a scan of categories testing each row's
 * mask list with the caller's matcher, a keyed search for a category name, and a keyed cart search
 * in the music table. A successful search leaves the handle on the found row.
 */
#include "CatalogueLookups.h"

#include "ffTable.h"

namespace CatalogueLookups {

bool FindCategoryOfCart(TffTable& categories, const QString& cart, const TMaskMatcher& matches, QString* category)
{
    // The Masks field is fetched once and read again on each row as the handle moves.
    TffField masks = categories.FieldByName(QStringLiteral("Masks"));
    categories.First();
    while (!categories.Eof()) {
        if (matches(cart, masks.AsString())) {
            *category = categories.FieldByName(QStringLiteral("Category")).AsString();
            return true;
        }
        categories.Next();
    }
    return false;
}

bool LocateCategory(TffTable& categories, const QString& name)
{
    const QString key = name.trimmed();
    return !key.isEmpty() && categories.FindKey({key});
}

bool FindMusicCart(TffTable& music, const QString& cart, QString* title, QString* artist)
{
    // A closed or empty music handle answers false before any search is tried.
    if (!music.Active() || music.RecordCount() == 0)
        return false;
    if (!music.FindKey({cart}))
        return false;
    *title = music.FieldByName(QStringLiteral("Title")).AsString().trimmed();
    *artist = music.FieldByName(QStringLiteral("Artist")).AsString().trimmed();
    return true;
}

int MusicCount(TffTable& music)
{
    return music.Active() ? music.RecordCount() : 0;
}

} // namespace CatalogueLookups
