/*
 * Builds a table manager from one schema check entry. The wanted dictionary is kept for
 * GetWantedDictionary, and the backup mode, item mapping, table names and flags are copied across.
 */
#include "TableChecks.h"

TffTableCheck::TffTableCheck(const ZentorSchema::TTableCheck& check)
    : m_wanted(check.Wanted)
{
    switch (check.BackupMode) {
    case ZentorSchema::TBackupMode::NoBackup:
        BackupMode = TAsgFFBackupMode::optNoBackup;
        break;
    // The schema's plain table copy becomes a copy without indexes.
    case ZentorSchema::TBackupMode::CopyTable:
        BackupMode = TAsgFFBackupMode::optCopyWithoutIndex;
        break;
    case ZentorSchema::TBackupMode::CopyWithIndexes:
        BackupMode = TAsgFFBackupMode::optCopyWithIndexes;
        break;
    }
    // Any mapping other than ByName maps items by position.
    ItemMapping = check.ItemMapping == ZentorSchema::TItemMapping::ByName ? TAsgFFItemMapping::optMapByName
                                                                          : TAsgFFItemMapping::optMapByPosition;
    BackupTableName = check.BackupTable;
    WantedTableName = check.Table;
    BeAggressive = check.BeAggressive;
    DoRestructureTable = check.Restructure;
    DoCreateTable = check.Create;
    DoPackTable = check.Pack;
}
