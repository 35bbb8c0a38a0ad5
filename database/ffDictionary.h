#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The data dictionary of a table: its fields, files and indexes. Tables are created from a
// dictionary and compared against one when the table set is upgraded. The serialization is
// canonical: equal dictionaries give equal bytes.

enum class TffFieldType
{
    fftBoolean,
    fftInt32,
    fftStDate,
    fftDateTime,
    fftShortString
};

QString FieldTypeName(TffFieldType type);

struct TffFieldDescriptor
{
    QString Name;
    QString Description;
    TffFieldType Type = TffFieldType::fftShortString;
    int Units = 0;    // characters of a short string
    int Decimals = 0;
    bool Required = false;
    QString ValidityCheck;

    bool operator==(const TffFieldDescriptor&) const = default;
};

enum class TffFileType
{
    ftBaseFile,
    ftIndexFile,
    ftBlobFile
};

struct TffFileDescriptor
{
    QString Description;
    QString Extension;
    int BlockSize = 4096;
    TffFileType Type = TffFileType::ftBaseFile;

    bool operator==(const TffFileDescriptor&) const = default;
};

struct TffIndexDescriptor
{
    QString Name;
    QString Description;
    int FileNumber = 0;
    QStringList KeyFields;
    QStringList KeyHelpers; // one index-helper name per key field, empty for none
    bool AllowDuplicates = true;
    bool Ascending = true;
    bool CaseInsensitive = true;
    bool UserDefinedKey = false;

    bool operator==(const TffIndexDescriptor&) const = default;
};

class TffDataDictionary
{
public:
    // Index number 0 is the sequential-access index every table has; named indexes are
    // numbered from 1 in the order they were added.
    static constexpr const char* kSequentialIndexName = "Sequential Access Index";

    std::vector<TffFieldDescriptor> Fields;
    std::vector<TffFileDescriptor> Files{TffFileDescriptor{}};
    std::vector<TffIndexDescriptor> Indexes;
    int BLOBFileNumber = -1; // -1: no file holds large objects
    bool IsEncrypted = false;

    void AddField(const QString& name, const QString& description, TffFieldType type, int units, int decimals = 0,
                  bool required = false, const QString& validityCheck = {});
    void AddIndex(const QString& name, const QString& description, const QStringList& keyFields, bool allowDuplicates,
                  bool ascending = true, bool caseInsensitive = true, int fileNumber = 0);

    int FieldCount() const { return static_cast<int>(Fields.size()); }
    // -1 when absent; names match without regard to case.
    int FieldIndex(const QString& name) const;
    const TffFieldDescriptor* FieldByName(const QString& name) const;
    // The index number (0 for the sequential index and an empty name), -1 when absent.
    int IndexNumber(const QString& name) const;
    const TffIndexDescriptor* IndexByName(const QString& name) const;

    // Empty when the dictionary can make a table; else what is wrong with it.
    QString Validate() const;

    QByteArray Serialize() const;
    // False (and the dictionary untouched) when the bytes are not a dictionary.
    bool Deserialize(const QByteArray& bytes, QString* error = nullptr);

    bool operator==(const TffDataDictionary&) const = default;
};
