/*
 * Compares the dictionary of a table on disk with the dictionary the program wants and, on
 * request, creates, packs or rebuilds the table to match. UpdateTable drives each run: it checks
 * names and backup settings, CompareDictionaries folds header, field, index and file aspects into
 * one result through CombineComparison, and Acceptable decides whether a rebuild may go ahead. A
 * rebuild either restructures in place or renames the table to a backup, creates the new one and
 * copies rows by a field map, with long engine tasks polled by RunTask. Steps are logged in m_doc,
 * and caller hooks see progress and pauses.
 */
#include "AsgFFCG1.h"

#include "ffEngine.h"
#include "ffTable.h"
#include "ffTask.h"

#include <array>
#include <thread>

namespace {

using R = TAsgFFDictComparisonResult;

// Rows: the running result, columns: the result of one more aspect, both in enum order.
constexpr std::array<std::array<int, 12>, 12> kCombine = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {4, 1, 2, 3, 4, 5, 6, 7, 4, 6, 7, 4},
    {5, 1, 2, 3, 5, 5, 1, 1, 5, 1, 1, 5},
    {6, 1, 2, 3, 6, 1, 6, 1, 6, 6, 1, 6},
    {7, 1, 2, 3, 7, 1, 1, 7, 7, 1, 7, 7},
    {8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8},
    {9, 1, 2, 3, 6, 1, 6, 1, 9, 9, 1, 9},
    {10, 1, 2, 3, 7, 1, 1, 7, 10, 1, 10, 10},
    {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
}};

// Case-insensitive equality used for most name and text comparisons below; index descriptions are
// the exception and compare exactly.
bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Indexes the names by enum value, so this list must stay in the same order as
// TAsgFFDictComparisonResult and as the rows and columns of kCombine.
QString ComparisonName(TAsgFFDictComparisonResult r)
{
    static const char* const names[] = {"cmpUnknown",          "cmpDifferent",         "cmpFirstItemMissing",
                                        "cmpSecondItemMissing", "cmpCompatible",        "cmpCompatibleDataLoss",
                                        "cmpCompatibleSubSet", "cmpCompatibleSuperSet", "cmpEqual",
                                        "cmpSubSet",           "cmpSuperSet",          "cmpIdentical"};
    return QString::fromLatin1(names[static_cast<int>(r)]);
}

// Looks the pair up in kCombine: cmpUnknown passes the new aspect through, the two missing-item
// results absorb everything, and cmpDifferent stays put except against those two. Example:
// cmpCompatible (row 4) with cmpSubSet (column 9) gives 6, cmpCompatibleSubSet; cmpSubSet with
// cmpSuperSet (row 9, column 10) gives 1, cmpDifferent.
TAsgFFDictComparisonResult CombineComparison(TAsgFFDictComparisonResult r, TAsgFFDictComparisonResult a)
{
    return static_cast<R>(kCombine[static_cast<std::size_t>(r)][static_cast<std::size_t>(a)]);
}

// Only fftShortString counts as text; this decides which types may turn into text and when
// shrinking Units is treated as data loss.
bool IsTextFieldType(TffFieldType type)
{
    return type == TffFieldType::fftShortString;
}

// Lists for each stored type the wanted types it may be converted to; a pair not listed, or a type
// outside the switch, is refused. Example: fftInt32 may only stay fftInt32, while fftBoolean may
// become fftInt32 or text.
bool ConversionAllowed(TffFieldType from, TffFieldType to)
{
    using T = TffFieldType;
    switch (from) {
    case T::fftBoolean:
        return to == T::fftBoolean || to == T::fftInt32 || IsTextFieldType(to);
    case T::fftShortString:
        return IsTextFieldType(to);
    case T::fftInt32:
        return to == T::fftInt32;
    case T::fftStDate:
        return to == T::fftStDate || to == T::fftDateTime;
    case T::fftDateTime:
        return to == T::fftStDate || to == T::fftDateTime;
    }
    return false;
}

void TAsgFFTableManager::Doc(const QString& text)
{
    // UpdateTable clears the log at the start of every run, so it holds the timestamped lines of
    // one run only.
    m_doc.append(Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + text);
}

void TAsgFFTableManager::Pause()
{
    // Called on every progress poll in RunTask and after every copied row, giving the caller a
    // chance to keep its UI alive.
    if (OnPause)
        OnPause();
}

QString TAsgFFTableManager::Caption(const QString& table) const
{
    // Progress captions read alias\table; without a database only the backslash and table name
    // remain.
    return (m_db ? m_db->AliasName : QString()) + u'\\' + table;
}

TffDataDictionary TAsgFFTableManager::GetWantedDictionary()
{
    // An unset hook yields an empty dictionary, which is then compared or created like any other.
    return OnWantedDictionary ? OnWantedDictionary() : TffDataDictionary();
}

bool TAsgFFTableManager::Acceptable(TAsgFFDictComparisonResult r) const
{
    // Accepts the results under which a rebuild may run; cmpCompatibleDataLoss, from shrinking
    // text fields, passes only with BeAggressive, while cmpSuperSet, cmpCompatibleSuperSet,
    // cmpDifferent, cmpUnknown and the missing-item results are refused.
    return r == cmpIdentical || r == cmpEqual || r == cmpCompatible || r == cmpSubSet || r == cmpCompatibleSubSet
           || (r == cmpCompatibleDataLoss && BeAggressive);
}

int TAsgFFTableManager::UpdateTable(TffDatabase* database, const QString& tableName)
{
    m_doc.clear();
    Doc(QStringLiteral("INFO: Start of table update."));
    m_db = database;
    if (!tableName.isEmpty())
        WantedTableName = tableName;
    // Names are cut to 31 characters before any use, so the backup checks, the existence test and
    // a generated backup name all see the shortened form.
    WantedTableName.truncate(31);
    BackupTableName.truncate(31);
    int result = resInvalidParameters;
    try {
        if (!database) {
            Doc(QStringLiteral("ERROR: No database given."));
            return resInvalidParameters;
        }
        if (!database->Connected())
            database->Open();
        // Backup settings are checked before the table itself: with BeAggressive a missing backup
        // name is generated and a backup table left over from earlier is deleted; without it
        // either problem ends the run with resInvalidParameters. Example: table Orders gets the
        // backup name OldOrders.
        if (BackupMode != TAsgFFBackupMode::optNoBackup) {
            if (BackupTableName.isEmpty()) {
                Doc(QStringLiteral("ERROR: No value for <BackupTableName>."));
                if (!BeAggressive)
                    return resInvalidParameters;
                BackupTableName = (QStringLiteral("Old") + WantedTableName).left(31);
                Doc(QStringLiteral("INFO: BackupTableName \"%1\" generated.").arg(BackupTableName));
            }
            if (database->TableExists(BackupTableName)) {
                Doc(QStringLiteral("ERROR: TableName \"%1\" is in use.").arg(BackupTableName));
                if (!BeAggressive)
                    return resInvalidParameters;
                Doc(QStringLiteral("INFO: Attempt to delete a table."));
                database->DeleteTable(BackupTableName);
            }
        }
        Doc(QStringLiteral("INFO: Check wether table exists."));
        if (database->TableExists(WantedTableName)) {
            Doc(QStringLiteral("INFO: Comparing dictionaries."));
            m_onDisk = database->GetDictionary(WantedTableName);
            // The seed is read before any change so RestoreAutoIncSeed can keep it from falling
            // below this value after a pack or rebuild.
            m_startSeed = database->AutoIncSeed(WantedTableName);
            Doc(QStringLiteral("INFO: Value of autoinc seed on start: %1").arg(m_startSeed));
            m_wanted = GetWantedDictionary();
            // Identical serialized dictionaries skip the comparison entirely, and only in that
            // case is the table packed when DoPackTable asks.
            if (m_onDisk.Serialize() == m_wanted.Serialize()) {
                Doc(QStringLiteral("INFO: Table has the wanted structure."));
                if (DoPackTable) {
                    PackWantedTable();
                    RestoreAutoIncSeed();
                }
                result = resDone;
            } else {
                // A refused result gives resCannotUpdate; an accepted one is rebuilt only when
                // DoRestructureTable is set, otherwise resNeedsUpdate reports the pending change.
                const R r = CompareDictionaries(m_onDisk, m_wanted);
                if (!Acceptable(r)) {
                    Doc(QStringLiteral("ERROR: Table can't be updated."));
                    result = resCannotUpdate;
                } else if (DoRestructureTable) {
                    UpdateTableStructure();
                    RestoreAutoIncSeed();
                    result = resDone;
                } else {
                    Doc(QStringLiteral("WARNING: Table must be updated."));
                    result = resNeedsUpdate;
                }
            }
        } else if (DoCreateTable) {
            Doc(QStringLiteral("INFO: Attempt to create a table."));
            // A missing table is created from a fresh call to the wanted-dictionary hook, since
            // m_wanted is only filled when the table exists.
            database->CreateTable(WantedTableName, GetWantedDictionary());
            result = resDone;
        } else {
            Doc(QStringLiteral("ERROR: Table does not exist."));
            result = resTableMissing;
        }
    } catch (const TffError& e) {
        Doc(QStringLiteral("EXCEPTION: ") + e.Text());
        result = resError;
    } catch (const std::exception& e) {
        Doc(QStringLiteral("EXCEPTION: ") + QString::fromLocal8Bit(e.what()));
        result = resError;
    }
    // The dictionaries are dropped at the end of the run so a later call never compares against
    // stale data.
    m_onDisk = TffDataDictionary();
    m_wanted = TffDataDictionary();
    return result;
}

int TAsgFFTableManager::Partner(const TffDataDictionary& d2, const QString& name, int number, bool index) const
{
    // By name, fields come from d2's lookup and indexes must have number 1 or more; by position
    // the same number is returned if d2 has that many items. Fields count from 0, indexes from 1,
    // and -1 means no partner. Example by position: index 3 pairs only if d2 has at least 3
    // indexes.
    if (ItemMapping == TAsgFFItemMapping::optMapByName) {
        if (index) {
            const int n = d2.IndexNumber(name);
            return n >= 1 ? n : -1;
        }
        return d2.FieldIndex(name);
    }
    const int count = index ? static_cast<int>(d2.Indexes.size()) : d2.FieldCount();
    const int first = index ? 1 : 0;
    return number >= first && number < first + count ? number : -1;
}

TAsgFFDictComparisonResult TAsgFFTableManager::CompareFields(const TffDataDictionary& d1, int i,
                                                             const TffDataDictionary& d2, int j)
{
    // Folds aspects in order, position, name, type, decimals, description, required flag, units
    // and validity check, and step stops at the first cmpDifferent. Example by position, same
    // slot, new name, same type: cmpIdentical, then cmpEqual, then cmpEqual.
    const TffFieldDescriptor& a = d1.Fields[static_cast<std::size_t>(i)];
    const TffFieldDescriptor& b = d2.Fields[static_cast<std::size_t>(j)];
    const bool byName = ItemMapping == TAsgFFItemMapping::optMapByName;
    R r = cmpUnknown;
    const auto step = [&](R x) {
        r = CombineComparison(r, x);
        return r == cmpDifferent;
    };
    // By name, a moved field is only cmpEqual and a renamed one is cmpDifferent; by position it is
    // the other way round.
    if (step(i == j ? cmpIdentical : (byName ? cmpEqual : cmpDifferent)))
        return r;
    if (step(SameText(a.Name, b.Name) ? cmpIdentical : (byName ? cmpDifferent : cmpEqual)))
        return r;
    if (step(a.Type == b.Type ? cmpIdentical : (ConversionAllowed(a.Type, b.Type) ? cmpCompatible : cmpDifferent)))
        return r;
    if (step(a.Decimals == b.Decimals ? cmpIdentical : cmpEqual))
        return r;
    if (step(SameText(a.Description, b.Description) ? cmpIdentical : cmpEqual))
        return r;
    if (step(a.Required == b.Required ? cmpIdentical : cmpCompatible))
        return r;
    // Growing a field is compatible, and so is shrinking, except for text, where stored values may
    // be cut. Example: a ShortString going from 30 to 20 units turns an otherwise identical field
    // into cmpCompatibleDataLoss.
    R units = cmpIdentical;
    if (b.Units > a.Units)
        units = cmpCompatible;
    else if (b.Units < a.Units)
        units = IsTextFieldType(a.Type) ? cmpCompatibleDataLoss : cmpCompatible;
    if (step(units))
        return r;
    // Any validity check on either side lowers the result to at most compatible, even when both
    // checks are the same.
    if (!a.ValidityCheck.isEmpty() || !b.ValidityCheck.isEmpty())
        step(cmpCompatible);
    return r;
}

TAsgFFDictComparisonResult TAsgFFTableManager::CompareIndexes(const TffDataDictionary& d1, int i,
                                                              const TffDataDictionary& d2, int j)
{
    // Index numbers count from 1, hence the offsets.
    const TffIndexDescriptor& a = d1.Indexes[static_cast<std::size_t>(i - 1)];
    const TffIndexDescriptor& b = d2.Indexes[static_cast<std::size_t>(j - 1)];
    const bool byName = ItemMapping == TAsgFFItemMapping::optMapByName;
    R r = cmpUnknown;
    const auto step = [&](R x) {
        r = CombineComparison(r, x);
        return r == cmpDifferent;
    };
    const auto same = [](bool x, bool y) { return x == y ? cmpIdentical : cmpDifferent; };
    if (step(i == j ? cmpIdentical : (byName ? cmpEqual : cmpDifferent)))
        return r;
    if (step(SameText(a.Name, b.Name) ? cmpIdentical : (byName ? cmpDifferent : cmpEqual)))
        return r;
    // Key properties must match exactly; the chain stops at the first cmpDifferent, and equal key
    // counts are known before the loops below index both key lists by k.
    if (step(same(a.UserDefinedKey, b.UserDefinedKey)) || step(same(a.Ascending, b.Ascending))
        || step(same(a.AllowDuplicates, b.AllowDuplicates)) || step(same(a.CaseInsensitive, b.CaseInsensitive))
        || step(a.KeyFields.size() == b.KeyFields.size() ? cmpIdentical : cmpDifferent))
        return r;
    // A new description only lowers the result to cmpEqual, and a different file number to
    // cmpCompatible.
    if (step(a.Description == b.Description ? cmpIdentical : cmpEqual))
        return r;
    if (step(a.FileNumber == b.FileNumber ? cmpIdentical : cmpCompatible))
        return r;
    // Key fields are compared in order with the full field comparison; a key naming a field
    // missing on either side is cmpDifferent.
    for (qsizetype k = 0; k < a.KeyFields.size(); ++k) {
        const int fa = d1.FieldIndex(a.KeyFields[k]);
        const int fb = d2.FieldIndex(b.KeyFields[k]);
        if (fa < 0 || fb < 0) {
            if (step(cmpDifferent))
                return r;
            continue;
        }
        if (step(CompareFields(d1, fa, d2, fb)))
            return r;
    }
    for (qsizetype k = 0; k < a.KeyFields.size(); ++k) {
        // QList::value gives an empty string past the end, so a missing helper matches only an
        // empty one.
        if (step(SameText(a.KeyHelpers.value(k), b.KeyHelpers.value(k)) ? cmpIdentical : cmpDifferent))
            return r;
    }
    return r;
}

TAsgFFDictComparisonResult TAsgFFTableManager::CompareDictionaries(const TffDataDictionary& d1,
                                                                   const TffDataDictionary& d2)
{
    R r = cmpUnknown;
    // More items in d2 than in d1 gives cmpSubSet, fewer gives cmpSuperSet. Example: 5 fields on
    // disk, 6 wanted: cmpSubSet.
    const auto count = [](std::size_t first, std::size_t second) {
        return second > first ? cmpSubSet : second < first ? cmpSuperSet : cmpIdentical;
    };
    // Only file 0's block size is compared here; the other files are compared at the end, and only
    // when everything else is identical.
    r = CombineComparison(r, d1.BLOBFileNumber == d2.BLOBFileNumber ? cmpIdentical : cmpCompatible);
    const int block1 = d1.Files.empty() ? 0 : d1.Files[0].BlockSize;
    const int block2 = d2.Files.empty() ? 0 : d2.Files[0].BlockSize;
    r = CombineComparison(r, block1 == block2 ? cmpIdentical : cmpCompatible);
    r = CombineComparison(r, count(d1.Fields.size(), d2.Fields.size()));
    r = CombineComparison(r, count(d1.Indexes.size(), d2.Indexes.size()));
    r = CombineComparison(r, d1.IsEncrypted == d2.IsEncrypted ? cmpIdentical : cmpCompatible);
    Doc(QStringLiteral("INFO: Header comparison returns \"%1\"").arg(ComparisonName(r)));
    const auto finish = [&](R result) {
        m_lastResult = result;
        Doc(QStringLiteral("INFO: Dictionary comparison returns \"%1\"").arg(ComparisonName(result)));
        return result;
    };
    if (r == cmpDifferent) {
        Doc(QStringLiteral("ERROR: Global dictionary information does not match."));
        return finish(r);
    }
    // Each field of d1 needs a partner in d2; an unpaired field counts as cmpSuperSet, and the
    // loop stops at the first cmpDifferent. Fields only in d2 show up just through the field count
    // above.
    for (int i = 0; i < d1.FieldCount(); ++i) {
        const QString& name = d1.Fields[static_cast<std::size_t>(i)].Name;
        const int j = Partner(d2, name, i, false);
        R a = cmpSuperSet;
        if (j >= 0) {
            a = CompareFields(d1, i, d2, j);
            Doc(QStringLiteral("INFO: \"%1\" * Fields %2(%3) and %4(%5)")
                    .arg(ComparisonName(a), name)
                    .arg(i)
                    .arg(d2.Fields[static_cast<std::size_t>(j)].Name)
                    .arg(j));
        } else {
            Doc(QStringLiteral("INFO: Field %1(%2) removed").arg(name).arg(i));
        }
        r = CombineComparison(r, a);
        Doc(QStringLiteral("INFO: \"%1\" * Combined comparison").arg(ComparisonName(r)));
        if (r == cmpDifferent) {
            Doc(QStringLiteral("ERROR: Field information does not match."));
            return finish(r);
        }
    }
    for (int i = 1; i <= static_cast<int>(d1.Indexes.size()); ++i) {
        const QString& name = d1.Indexes[static_cast<std::size_t>(i - 1)].Name;
        const int j = Partner(d2, name, i, true);
        R a = cmpSuperSet;
        if (j >= 1) {
            a = CompareIndexes(d1, i, d2, j);
            Doc(QStringLiteral("INFO: \"%1\" * Indexes %2(%3) and %4(%5)")
                    .arg(ComparisonName(a), name)
                    .arg(i)
                    .arg(d2.Indexes[static_cast<std::size_t>(j - 1)].Name)
                    .arg(j));
        } else {
            Doc(QStringLiteral("INFO: Index %1(%2) removed").arg(name).arg(i));
        }
        // Index mismatches are softened to cmpCompatible, so an index that differs lowers the
        // result instead of making it cmpDifferent on its own.
        if (a != cmpIdentical && a != cmpEqual && a != cmpSuperSet)
            a = cmpCompatible;
        r = CombineComparison(r, a);
        Doc(QStringLiteral("INFO: \"%1\" * Combined comparison").arg(ComparisonName(r)));
    }
    // A differing file count, or any differing file after the first, lowers an identical result to
    // cmpCompatible; m_lastResult keeps the final value.
    if (r != cmpIdentical)
        return finish(r);
    if (d1.Files.size() != d2.Files.size())
        return finish(CombineComparison(r, cmpCompatible));
    for (std::size_t f = 1; f < d1.Files.size(); ++f) {
        const TffFileDescriptor& a = d1.Files[f];
        const TffFileDescriptor& b = d2.Files[f];
        if (a.BlockSize != b.BlockSize || !SameText(a.Description, b.Description) || !SameText(a.Extension, b.Extension)
            || a.Type != b.Type)
            return finish(CombineComparison(r, cmpCompatible));
    }
    return finish(r);
}

QStringList TAsgFFTableManager::FieldMap(const TffDataDictionary& onDisk, const TffDataDictionary& wanted) const
{
    // Each entry reads wanted=onDisk. By name only wanted fields also on disk are listed; by
    // position the leading fields pair up. Example: 5 on disk, 7 wanted, by position: 5 entries,
    // the two new fields get no source.
    QStringList map;
    if (ItemMapping == TAsgFFItemMapping::optMapByName) {
        for (const TffFieldDescriptor& f : wanted.Fields) {
            if (const TffFieldDescriptor* old = onDisk.FieldByName(f.Name))
                map.append(f.Name + u'=' + old->Name);
        }
    } else {
        const int n = std::min(onDisk.FieldCount(), wanted.FieldCount());
        for (int i = 0; i < n; ++i)
            map.append(wanted.Fields[static_cast<std::size_t>(i)].Name + u'=' + onDisk.Fields[static_cast<std::size_t>(i)].Name);
    }
    return map;
}

qint64 TAsgFFTableManager::LogSeed(const QString& after)
{
    // After the rename the seed is read from the backup name, where the old rows now are.
    const QString table = after == QStringLiteral("RenameATable") ? BackupTableName : WantedTableName;
    const qint64 seed = m_db->AutoIncSeed(table);
    Doc(QStringLiteral("INFO: Value of autoinc seed after %1: %2").arg(after).arg(seed));
    return seed;
}

void TAsgFFTableManager::RunTask(const QString& header, const std::function<std::shared_ptr<TffTask>()>& start)
{
    // Polls the task every TaskPollMs milliseconds until it reports finished, logging each new
    // percentage. An engine error is thrown only after the progress display is stopped, and
    // NoteChange runs only when the task ended without error.
    const std::shared_ptr<TffTask> task = start();
    if (OnInitProgressDisplay)
        OnInitProgressDisplay(Caption(WantedTableName), header, QStringLiteral("Record"));
    if (OnStartProgressDisplay)
        OnStartProgressDisplay();
    int lastPercent = -1;
    TffTaskStatus status;
    for (;;) {
        status = task->Status();
        if (OnUpdateProgressDisplay)
            OnUpdateProgressDisplay(status.RecsRead, status.RecsTotal);
        if (status.PercentDone != lastPercent && !status.Finished) {
            lastPercent = status.PercentDone;
            Doc(QStringLiteral("INFO: %1% done.").arg(status.PercentDone));
        }
        Pause();
        if (status.Finished)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(TaskPollMs));
    }
    Doc(QStringLiteral("INFO: 100% done."));
    if (OnUpdateProgressDisplay)
        OnUpdateProgressDisplay(status.RecsTotal, status.RecsTotal);
    if (OnStopProgressDisplay)
        OnStopProgressDisplay();
    if (!status.Error.isEmpty())
        throw TffError(header, status.Error);
    m_db->NoteChange();
}

void TAsgFFTableManager::UpdateTableStructure()
{
    // Without a backup the engine restructures in place, converting rows through the field map
    // built from the compared dictionaries.
    if (BackupMode == TAsgFFBackupMode::optNoBackup) {
        const QStringList map = FieldMap(m_onDisk, m_wanted);
        Doc(QStringLiteral("INFO: Attempt to restructure a table."));
        RunTask(QStringLiteral("TableRestructure"), [&] { return m_db->RestructureTable(WantedTableName, m_wanted, map); });
        LogSeed(QStringLiteral("RestructureATable"));
        return;
    }
    // Rename, create and copy are one transaction: an update that fails or is cut off half way
    // leaves the table whole under its own name, and no backup that a later run would delete
    // as a leftover while the table holds only part of the rows.
    m_db->StartTransaction();
    try {
        Doc(QStringLiteral("INFO: Attempt to rename a table."));
        m_db->RenameTable(WantedTableName, BackupTableName);
        LogSeed(QStringLiteral("RenameATable"));
        TffDataDictionary created = m_wanted;
        // With optCopyWithoutIndex the new table is created without indexes, and these are added
        // after commit by the restructure below.
        if (BackupMode == TAsgFFBackupMode::optCopyWithoutIndex)
            created.Indexes.clear();
        Doc(QStringLiteral("INFO: Attempt to create a table."));
        m_db->CreateTable(WantedTableName, created);
        LogSeed(QStringLiteral("CreateATable"));
        const QStringList map = FieldMap(m_onDisk, m_wanted);
        Doc(QStringLiteral("INFO: Attempt to copy a table."));
        CopyTableRows(BackupTableName, map, WantedTableName);
        LogSeed(QStringLiteral("CopyATable"));
        m_db->Commit();
    } catch (...) {
        // The rollback has its own try so a failing rollback is only logged and the original
        // exception is the one rethrown.
        try {
            m_db->Rollback();
            Doc(QStringLiteral("INFO: Table update rolled back, the table is unchanged."));
        } catch (const std::exception& e) {
            Doc(QStringLiteral("EXCEPTION: ") + QString::fromLocal8Bit(e.what()));
        }
        throw;
    }
    if (BackupMode == TAsgFFBackupMode::optCopyWithoutIndex) {
        const TffDataDictionary fresh = GetWantedDictionary();
        // Mapping the fresh dictionary onto itself pairs every field with itself, so rows keep
        // their values while the table takes the full wanted structure, indexes included.
        const QStringList identity = FieldMap(fresh, fresh);
        Doc(QStringLiteral("INFO: Attempt to restructure a table."));
        RunTask(QStringLiteral("TableRestructure"), [&] { return m_db->RestructureTable(WantedTableName, fresh, identity); });
        LogSeed(QStringLiteral("RestructureATable"));
    }
}

void TAsgFFTableManager::PackWantedTable()
{
    Doc(QStringLiteral("INFO: Attempt to pack a table."));
    // UpdateTable calls RestoreAutoIncSeed right after this pack.
    RunTask(QStringLiteral("TablePack"), [&] { return m_db->PackTable(WantedTableName); });
}

void TAsgFFTableManager::RestoreAutoIncSeed()
{
    const qint64 seed = m_db->AutoIncSeed(WantedTableName);
    Doc(QStringLiteral("INFO: Value of autoinc seed on stop: %1").arg(seed));
    // The seed is only raised back, never lowered. Example: 500 at start and 1 after a pack sets
    // it to 500; 520 is left alone.
    if (seed < m_startSeed) {
        m_db->SetAutoIncSeed(WantedTableName, m_startSeed);
        Doc(QStringLiteral("INFO: Value of autoinc seed after change: %1").arg(m_startSeed));
    }
}

void TAsgFFTableManager::CopyTableRows(const QString& source, const QStringList& fieldMap, const QString& destination)
{
    TffTable from(*m_db, source);
    TffTable to(*m_db, destination);
    from.Open();
    to.Open();
    std::vector<std::pair<int, int>> pairs; // destination field, source field
    for (const QString& entry : fieldMap) {
        // Entries are split at the first '='; one whose name is unknown on either side is dropped,
        // so only fields found in both tables are copied.
        const qsizetype eq = entry.indexOf(u'=');
        const int d = to.Dictionary().FieldIndex(entry.left(eq));
        const int s = from.Dictionary().FieldIndex(entry.mid(eq + 1));
        if (d >= 0 && s >= 0)
            pairs.emplace_back(d, s);
    }
    if (OnInitProgressDisplay)
        OnInitProgressDisplay(Caption(destination), QStringLiteral("TableCopy"), QStringLiteral("Record"));
    if (OnStartProgressDisplay)
        OnStartProgressDisplay();
    const int count = from.RecordCount();
    int lastPercent = -1;
    int i = 0;
    // All rows or none: a copy that stops half way must not pass for a finished table.
    m_db->RunInTransaction(QStringLiteral("Copy table %1").arg(source), [&] {
        for (from.First(); !from.Eof(); from.Next()) {
            ++i;
            // Progress is reported only when the whole percentage changes. Example: 200 rows, row
            // 2 gives 1%, row 3 still 1%, so no update; an empty source reports 100.
            const int percent = count > 0 ? i * 100 / count : 100;
            if (percent != lastPercent) {
                lastPercent = percent;
                Doc(QStringLiteral("INFO: %1% done.").arg(percent));
                if (OnUpdateProgressDisplay)
                    OnUpdateProgressDisplay(i, count);
            }
            try {
                to.Append();
                for (const auto& [d, s] : pairs)
                    to.Fields(d).SetValue(from.Fields(s).Value());
                to.Post();
            } catch (...) {
                // The pending append is cancelled before the exception leaves, so the transaction
                // around the loop sees the error with no half-built row left open.
                to.Cancel();
                throw;
            }
            Pause();
        }
    });
    Doc(QStringLiteral("INFO: 100% done."));
    if (OnUpdateProgressDisplay)
        OnUpdateProgressDisplay(count, count);
    if (OnStopProgressDisplay)
        OnStopProgressDisplay();
}
