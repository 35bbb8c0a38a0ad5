#pragma once

#include "ffDictionary.h"

#include <QDateTime>
#include <QString>

#include <vector>

class TffTable;

// Zentor's table set: the four tables, their wanted dictionaries, the version record, the
// seed categories and the rules the database service attaches to its handles.
namespace ZentorSchema {

inline constexpr int kTablesVersion = 2;
QString TableSetText(); // "Zentor Tables Version 2"

QString CartCatTable();  // "CARTCAT"
QString MessagesTable(); // "MESSAGES"
QString MusicTable();    // "MUSIC"
QString SysDataTable();  // "SysData"

TffDataDictionary CartCatDictionary();
TffDataDictionary MessagesDictionary();
TffDataDictionary MusicDictionary();
TffDataDictionary SysDataDictionary();

enum class TBackupMode
{
    NoBackup,
    CopyTable,
    CopyWithIndexes
};

enum class TItemMapping
{
    ByName,
    ByPosition
};

// How one table is checked and upgraded.
struct TTableCheck
{
    QString Table;
    QString BackupTable;
    TffDataDictionary Wanted;
    TBackupMode BackupMode = TBackupMode::CopyWithIndexes;
    TItemMapping ItemMapping = TItemMapping::ByName;
    bool BeAggressive = true;
    bool Restructure = true;
    bool Create = true;
    bool Pack = true;
};

// In the order they run: CARTCAT, MESSAGES, MUSIC, SysData.
std::vector<TTableCheck> TableChecks();

// The SysData row that holds the version of the table set on disk.
QString VersionItem(); // "dbVersion"
QString VersionNote(); // "Database version number field. Used in checking for table updates."

QString UnknownCategory(); // "* Unknown *"
QString MusicCategory();   // "Music"
// True for the category whose carts are looked up in MUSIC ("Music" without regard to case
// and surrounding blanks).
bool IsMusicCategory(const QString& category);

// 1 January 1900, 00:00: the LastDate of a message that was never posted.
QDateTime NeverPosted();
// 31 December 2999: the EndDate of a new message.
QDate NoEndDate();

// Before a MESSAGES row is posted: an empty LastDate becomes NeverPosted().
void MessageBeforePost(TffTable& messages);
// A new MESSAGES row in the category editor runs from today to NoEndDate().
void MessageNewRecord(TffTable& messages, const QDate& today);
// Before a CARTCAT row is deleted in the category editor: its messages go first, from the
// last in CatIdx order to the first. messages is the detail handle of the category handle.
void DeleteMessagesOfCategory(TffTable& messages);
// The stamps of a SysData row posted by the version operations.
void StampSysData(TffTable& sysData, bool inserting, const QDateTime& now, const QString& userName);

} // namespace ZentorSchema
