#pragma once

#include <QString>

#include <functional>

class TffTable;

// The three questions every play start asks the database, on the lookup handles of the
// database service: the category of a cart (CARTCAT in CatIdx order), the messages of a
// category (the MESSAGES detail handle follows the category handle), and the title and artist
// of a music cart (MUSIC by CartIdx). Main thread only.
namespace CatalogueLookups {

// True when the cart matches a comma-separated mask list.
using TMaskMatcher = std::function<bool(const QString& cart, const QString& masks)>;

// Walks the categories from the first; the first whose masks match gives the category and
// the handle stays on it.
bool FindCategoryOfCart(TffTable& categories, const QString& cart, const TMaskMatcher& matches, QString* category);
// Positions the handle on the category of that name (blanks trimmed, case ignored).
bool LocateCategory(TffTable& categories, const QString& name);
// Title and artist of the cart, only when the music handle is open and holds rows.
bool FindMusicCart(TffTable& music, const QString& cart, QString* title, QString* artist);
// Rows of the music table; 0 when the handle is closed.
int MusicCount(TffTable& music);

} // namespace CatalogueLookups
