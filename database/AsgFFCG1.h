#pragma once

#include "ffDictionary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TffDatabase;

// Keeps one table of a database in the structure the program wants: compares the dictionary
// on disk with the wanted one, classifies the difference and leaves the table alone, packs it,
// creates it or rebuilds it without losing rows, writing what it does into its documentation.

enum class TAsgFFItemMapping
{
    optMapByName,
    optMapByPosition
};

enum class TAsgFFBackupMode
{
    optNoBackup,
    optCopyWithIndexes,
    optCopyWithoutIndex
};

enum TAsgFFDictComparisonResult
{
    cmpUnknown,
    cmpDifferent,
    cmpFirstItemMissing,
    cmpSecondItemMissing,
    cmpCompatible,
    cmpCompatibleDataLoss,
    cmpCompatibleSubSet,
    cmpCompatibleSuperSet,
    cmpEqual,
    cmpSubSet,
    cmpSuperSet,
    cmpIdentical
};

QString ComparisonName(TAsgFFDictComparisonResult r);
// The running result r combined with the result a of one more aspect.
TAsgFFDictComparisonResult CombineComparison(TAsgFFDictComparisonResult r, TAsgFFDictComparisonResult a);
bool IsTextFieldType(TffFieldType type);
// A field of type from may become a field of type to.
bool ConversionAllowed(TffFieldType from, TffFieldType to);

class TAsgFFTableManager
{
public:
    // UpdateTable results.
    enum TResult
    {
        resDone = 0,
        resInvalidParameters = 1,
        resTableMissing = 2,
        resNeedsUpdate = 3,
        resCannotUpdate = 4,
        resError = 5
    };

    virtual ~TAsgFFTableManager() = default;

    TAsgFFItemMapping ItemMapping = TAsgFFItemMapping::optMapByName;
    bool BeAggressive = false;
    bool DoRestructureTable = false;
    bool DoCreateTable = false;
    bool DoPackTable = false;
    TAsgFFBackupMode BackupMode = TAsgFFBackupMode::optCopyWithIndexes;
    QString BackupTableName;
    QString WantedTableName;
    std::function<TffDataDictionary()> OnWantedDictionary;
    std::function<void()> OnPause;
    std::function<void(const QString& caption, const QString& header, const QString& unit)> OnInitProgressDisplay;
    std::function<void(qint64 used, qint64 max)> OnUpdateProgressDisplay;
    std::function<void()> OnStartProgressDisplay;
    std::function<void()> OnStopProgressDisplay;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    int TaskPollMs = 20;

    TAsgFFDictComparisonResult LastComparisonResult() const { return m_lastResult; }
    const QStringList& UpdateDocumentation() const { return m_doc; }

    int UpdateTable(TffDatabase* database, const QString& tableName = {});

    // Exposed for the checks and the tests: the comparison of a dictionary on disk (d1) with
    // the wanted one (d2).
    TAsgFFDictComparisonResult CompareDictionaries(const TffDataDictionary& d1, const TffDataDictionary& d2);
    bool Acceptable(TAsgFFDictComparisonResult r) const;
    QStringList FieldMap(const TffDataDictionary& onDisk, const TffDataDictionary& wanted) const;

protected:
    virtual TffDataDictionary GetWantedDictionary();
    virtual void UpdateTableStructure();
    virtual void PackWantedTable();
    virtual void RestoreAutoIncSeed();
    virtual void CopyTableRows(const QString& source, const QStringList& fieldMap, const QString& destination);

    void Doc(const QString& text);

private:
    TAsgFFDictComparisonResult CompareFields(const TffDataDictionary& d1, int i, const TffDataDictionary& d2, int j);
    TAsgFFDictComparisonResult CompareIndexes(const TffDataDictionary& d1, int i, const TffDataDictionary& d2, int j);
    int Partner(const TffDataDictionary& d2, const QString& name, int number, bool index) const;
    void RunTask(const QString& header, const std::function<std::shared_ptr<class TffTask>()>& start);
    qint64 LogSeed(const QString& after);
    QString Caption(const QString& table) const;
    void Pause();

    TffDatabase* m_db = nullptr;
    TffDataDictionary m_onDisk;
    TffDataDictionary m_wanted;
    qint64 m_startSeed = 0;
    TAsgFFDictComparisonResult m_lastResult = cmpUnknown;
    QStringList m_doc;
};
