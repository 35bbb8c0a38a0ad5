/*
 * Defines the wanted dictionaries of the four tables, the list of table checks built from them,
 * fixed names and dates, and the field rules the database service hooks onto its handles. Each
 * dictionary function builds a new dictionary on every call. TableChecks pairs each table with its
 * dictionary and a backup name, and leaves every other setting at the TTableCheck defaults.
 */
#include "dbSchema.h"

#include "ffTable.h"

namespace ZentorSchema {
namespace {

using T = TffFieldType;

// Converts a Latin-1 literal; every name and description passed here is plain ASCII.
QString S(const char* s)
{
    return QString::fromLatin1(s);
}

// The names keep the order given, which is the order AddIndex receives its key fields in.
QStringList L(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out.append(S(n));
    return out;
}

} // namespace

QString TableSetText()
{
    return QStringLiteral("Zentor Tables Version %1").arg(kTablesVersion);
}

QString CartCatTable()
{
    return QStringLiteral("CARTCAT");
}

QString MessagesTable()
{
    return QStringLiteral("MESSAGES");
}

QString MusicTable()
{
    return QStringLiteral("MUSIC");
}

QString SysDataTable()
{
    return QStringLiteral("SysData");
}

TffDataDictionary CartCatDictionary()
{
    TffDataDictionary d;
    // The database service compares the serialized form of these dictionaries with the ones on
    // disk, so any change here that alters that form makes existing tables count as differing and
    // be updated.
    d.AddField(S("Category"), S("Category Name for carts"), T::fftShortString, 25);
    d.AddField(S("Masks"), S("Comma delimited list of masks for a cart"), T::fftShortString, 255);
    d.AddIndex(S("CatIdx"), QString(), L({"Category"}), false);
    return d;
}

TffDataDictionary MessagesDictionary()
{
    TffDataDictionary d;
    d.AddField(S("Category"), QString(), T::fftShortString, 30);
    d.AddField(S("Desc"), QString(), T::fftShortString, 50);
    d.AddField(S("Line1"), QString(), T::fftShortString, 70);
    d.AddField(S("Line2"), QString(), T::fftShortString, 70);
    d.AddField(S("Line3"), QString(), T::fftShortString, 70);
    d.AddField(S("LastDate"), QString(), T::fftDateTime, 0);
    d.AddField(S("BegDate"), QString(), T::fftStDate, 0);
    d.AddField(S("EndDate"), QString(), T::fftStDate, 0);
    // CatIdx keys messages by Category, then LastDate, so the rows of one category come in
    // LastDate order.
    d.AddIndex(S("CatIdx"), QString(), L({"Category", "LastDate"}), true);
    d.AddIndex(S("LDateIdx"), QString(), L({"LastDate"}), true);
    d.AddIndex(S("DescIdx"), QString(), L({"Desc"}), true);
    return d;
}

TffDataDictionary MusicDictionary()
{
    TffDataDictionary d;
    d.AddField(S("CartNo"), S("Cart Number field"), T::fftShortString, 4);
    d.AddField(S("Title"), S("Song Title"), T::fftShortString, 70);
    d.AddField(S("Artist"), S("Artist"), T::fftShortString, 70);
    d.AddField(S("Misc"), S("Miscellaneous field for future use"), T::fftShortString, 70);
    d.AddIndex(S("CartIdx"), S("Cart number index (must be unique)"), L({"CartNo"}), false);
    d.AddIndex(S("TitleIdx"), QString(), L({"Title", "Artist"}), true);
    d.AddIndex(S("ArtistIdx"), QString(), L({"Artist", "Title"}), true);
    return d;
}

TffDataDictionary SysDataDictionary()
{
    TffDataDictionary d;
    d.AddField(S("Item"), S("Item name for system table record-keeping"), T::fftShortString, 20);
    d.AddField(S("ItemNum"), S("Number field for last id, etc"), T::fftInt32, 5);
    d.AddField(S("ItemTxt"), S("Text field (future use)"), T::fftShortString, 64);
    d.AddField(S("ItemTimeStamp"), S("DateTime stamp"), T::fftDateTime, 0);
    d.AddField(S("Item Note"), S("Note about item meaning"), T::fftShortString, 100);
    d.AddField(S("RecCreateDate"), S("Record create date"), T::fftDateTime, 0);
    d.AddField(S("RecEditDate"), S("Date record last edited"), T::fftDateTime, 0);
    d.AddField(S("RecEditBy"), S("Record Last Edited Username"), T::fftShortString, 30);
    d.AddField(S("DeleteFlag"), S("Deleted record flag"), T::fftBoolean, 0);
    d.AddIndex(S("ItemIdx"), S("Index for item names"), L({"Item"}), false);
    d.AddIndex(S("EditDateIdx"), S("Edit date index"), L({"RecEditDate"}), true);
    return d;
}

std::vector<TTableCheck> TableChecks()
{
    std::vector<TTableCheck> checks;
    // Every check gets the backup table "Old" plus its table name, e.g. "OldMUSIC". The other
    // settings keep the TTableCheck defaults: copy with indexes, map by name, every flag true.
    const auto add = [&](const QString& table, TffDataDictionary wanted) {
        TTableCheck c;
        c.Table = table;
        c.BackupTable = QStringLiteral("Old") + table;
        c.Wanted = std::move(wanted);
        checks.push_back(std::move(c));
    };
    // The order of these calls is the order in which the checks run and in which the report lists
    // them.
    add(CartCatTable(), CartCatDictionary());
    add(MessagesTable(), MessagesDictionary());
    add(MusicTable(), MusicDictionary());
    add(SysDataTable(), SysDataDictionary());
    return checks;
}

QString VersionItem()
{
    return QStringLiteral("dbVersion");
}

QString VersionNote()
{
    return QStringLiteral("Database version number field. Used in checking for table updates.");
}

QString UnknownCategory()
{
    return QStringLiteral("* Unknown *");
}

QString MusicCategory()
{
    return QStringLiteral("Music");
}

bool IsMusicCategory(const QString& category)
{
    // For example, " music " and "MUSIC" both count as the music category.
    return category.trimmed().compare(QStringLiteral("MUSIC"), Qt::CaseInsensitive) == 0;
}

QDateTime NeverPosted()
{
    // A valid fixed date rather than a null, so LastDate always holds a value that
    // MessageBeforePost accepts.
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

QDate NoEndDate()
{
    return QDate(2999, 12, 31);
}

void MessageBeforePost(TffTable& messages)
{
    TffField last = messages.FieldByName(QStringLiteral("LastDate"));
    // A null field and an invalid stored date are both replaced; a valid date, however old, is
    // kept.
    if (last.IsNull() || !last.AsDateTime().isValid())
        last.SetAsDateTime(NeverPosted());
}

void MessageNewRecord(TffTable& messages, const QDate& today)
{
    // Both dates are written unconditionally, overwriting whatever the new row held.
    messages.FieldByName(QStringLiteral("BegDate")).SetAsDate(today);
    messages.FieldByName(QStringLiteral("EndDate")).SetAsDate(NoEndDate());
}

void DeleteMessagesOfCategory(TffTable& messages)
{
    // The last row is removed each time until the handle reports none.
    while (messages.RecordCount() > 0) {
        messages.Last();
        messages.Delete();
    }
}

void StampSysData(TffTable& sysData, bool inserting, const QDateTime& now, const QString& userName)
{
    // The create date is written only on insert; the edit date and the user are renewed on every
    // post.
    if (inserting)
        sysData.FieldByName(QStringLiteral("RecCreateDate")).SetAsDateTime(now);
    sysData.FieldByName(QStringLiteral("RecEditDate")).SetAsDateTime(now);
    sysData.FieldByName(QStringLiteral("RecEditBy")).SetAsString(userName);
}

} // namespace ZentorSchema
