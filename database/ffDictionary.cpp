/*
 * Implements the data dictionary: building fields and indexes, finding them by name without regard
 * to case, checking that a dictionary can make a table, and turning it into compact JSON and back.
 * Field types travel as the names in kTypeNames, and FieldTypeName and TypeFromName read that one
 * table in opposite directions. Deserialize builds a fresh dictionary and runs Validate on it. It
 * copies the result into the object only when both parsing and validation pass, so a failed load
 * leaves the old contents in place.
 */
#include "ffDictionary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// The only mapping between field types and their serialized names. A type that is in TffFieldType
// but not here serializes as an empty name and then fails to load.
const std::pair<TffFieldType, const char*> kTypeNames[] = {
    {TffFieldType::fftBoolean, "fftBoolean"},     {TffFieldType::fftInt32, "fftInt32"},
    {TffFieldType::fftStDate, "fftStDate"},       {TffFieldType::fftDateTime, "fftDateTime"},
    {TffFieldType::fftShortString, "fftShortString"},
};

// The match on the stored name is exact and case-sensitive. *type is written only on a match, so
// on false it keeps the caller's value.
bool TypeFromName(const QString& name, TffFieldType* type)
{
    for (const auto& [t, n] : kTypeNames) {
        if (name == QLatin1String(n)) {
            *type = t;
            return true;
        }
    }
    return false;
}

QJsonArray ToArray(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty string, since toArray and toString fall back to empty values.
QStringList FromArray(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out.append(e.toString());
    return out;
}

// A name the engine accepts: not empty, at most 31 characters, no control characters and no
// double quote, so that it can stand quoted in SQL text.
bool ValidName(const QString& name)
{
    // The trimmed() test also rejects a name with leading or trailing spaces, such as " Title".
    // size() counts UTF-16 units, so 31 limits those units, not visible characters.
    if (name.isEmpty() || name.size() > 31 || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        // Code units below 0x20 are caught directly. The category test also catches other control
        // characters, such as DEL (0x7F).
        if (c.unicode() < 0x20 || c == u'"' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

// Returns an empty string for a type that is not in kTypeNames.
QString FieldTypeName(TffFieldType type)
{
    for (const auto& [t, n] : kTypeNames) {
        if (t == type)
            return QLatin1String(n);
    }
    return {};
}

void TffDataDictionary::AddField(const QString& name, const QString& description, TffFieldType type, int units,
                                 int decimals, bool required, const QString& validityCheck)
{
    // Nothing is checked here. A bad name, a duplicate or a wrong unit count shows only when
    // Validate runs.
    Fields.push_back({name, description, type, units, decimals, required, validityCheck});
}

void TffDataDictionary::AddIndex(const QString& name, const QString& description, const QStringList& keyFields,
                                 bool allowDuplicates, bool ascending, bool caseInsensitive, int fileNumber)
{
    TffIndexDescriptor index;
    index.Name = name;
    index.Description = description;
    index.FileNumber = fileNumber;
    index.KeyFields = keyFields;
    // KeyHelpers gets one empty entry per key field, so the two lists stay the same length.
    for (qsizetype i = 0; i < keyFields.size(); ++i)
        index.KeyHelpers.append(QString());
    index.AllowDuplicates = allowDuplicates;
    index.Ascending = ascending;
    index.CaseInsensitive = caseInsensitive;
    Indexes.push_back(index);
}

int TffDataDictionary::FieldIndex(const QString& name) const
{
    // A linear search where the first match wins. Duplicate names can only exist in a dictionary
    // that Validate would refuse.
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const TffFieldDescriptor* TffDataDictionary::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &Fields[static_cast<std::size_t>(i)];
}

int TffDataDictionary::IndexNumber(const QString& name) const
{
    // An empty name and the sequential index's name both give 0. Named indexes count from 1, so
    // with Indexes holding A and B, IndexNumber("b") is 2 and IndexByName maps it back to
    // Indexes[1].
    if (name.isEmpty() || name.compare(QLatin1String(kSequentialIndexName), Qt::CaseInsensitive) == 0)
        return 0;
    for (std::size_t i = 0; i < Indexes.size(); ++i) {
        if (Indexes[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

const TffIndexDescriptor* TffDataDictionary::IndexByName(const QString& name) const
{
    const int n = IndexNumber(name);
    // Both 0 and -1 give nullptr: 0 is the sequential index, which has no descriptor, and -1 means
    // absent.
    return n <= 0 ? nullptr : &Indexes[static_cast<std::size_t>(n - 1)];
}

QString TffDataDictionary::Validate() const
{
    // Checks run in a fixed order and the first problem found is returned, so a dictionary with
    // several problems reports only one.
    if (Fields.empty())
        return QStringLiteral("The dictionary has no fields.");
    QSet<QString> names;
    for (const TffFieldDescriptor& f : Fields) {
        if (!ValidName(f.Name))
            return QStringLiteral("Invalid field name \"%1\".").arg(f.Name);
        // Duplicates are found by lower-cased name, matching the case-insensitive lookups in
        // FieldIndex, so "Title" and "TITLE" collide.
        if (names.contains(f.Name.toLower()))
            return QStringLiteral("Duplicate field name \"%1\".").arg(f.Name);
        names.insert(f.Name.toLower());
        // Only short strings need a unit count; for the other types Units is not checked.
        if (f.Type == TffFieldType::fftShortString && (f.Units < 1 || f.Units > 255))
            return QStringLiteral("Field \"%1\" needs 1 to 255 units.").arg(f.Name);
    }
    QSet<QString> indexNames;
    for (const TffIndexDescriptor& i : Indexes) {
        if (!ValidName(i.Name))
            return QStringLiteral("Invalid index name \"%1\".").arg(i.Name);
        if (indexNames.contains(i.Name.toLower()))
            return QStringLiteral("Duplicate index name \"%1\".").arg(i.Name);
        indexNames.insert(i.Name.toLower());
        if (i.KeyFields.isEmpty())
            return QStringLiteral("Index \"%1\" has no key fields.").arg(i.Name);
        // Key fields may be written in any case, since FieldIndex ignores it. Files,
        // BLOBFileNumber and KeyHelpers are not checked at all.
        for (const QString& k : i.KeyFields) {
            if (FieldIndex(k) < 0)
                return QStringLiteral("Index \"%1\" names the unknown field \"%2\".").arg(i.Name, k);
        }
    }
    return {};
}

QByteArray TffDataDictionary::Serialize() const
{
    // Fields and indexes keep their vector order inside the arrays. Column order and index numbers
    // both come from that order.
    QJsonArray fields;
    for (const TffFieldDescriptor& f : Fields) {
        fields.append(QJsonObject{{QStringLiteral("name"), f.Name},
                                  {QStringLiteral("description"), f.Description},
                                  {QStringLiteral("type"), FieldTypeName(f.Type)},
                                  {QStringLiteral("units"), f.Units},
                                  {QStringLiteral("decimals"), f.Decimals},
                                  {QStringLiteral("required"), f.Required},
                                  {QStringLiteral("validity"), f.ValidityCheck}});
    }
    QJsonArray files;
    for (const TffFileDescriptor& f : Files) {
        files.append(QJsonObject{{QStringLiteral("description"), f.Description},
                                 {QStringLiteral("extension"), f.Extension},
                                 {QStringLiteral("blockSize"), f.BlockSize},
                                 {QStringLiteral("type"), static_cast<int>(f.Type)}});
    }
    QJsonArray indexes;
    for (const TffIndexDescriptor& i : Indexes) {
        indexes.append(QJsonObject{{QStringLiteral("name"), i.Name},
                                   {QStringLiteral("description"), i.Description},
                                   {QStringLiteral("file"), i.FileNumber},
                                   {QStringLiteral("keys"), ToArray(i.KeyFields)},
                                   {QStringLiteral("helpers"), ToArray(i.KeyHelpers)},
                                   {QStringLiteral("duplicates"), i.AllowDuplicates},
                                   {QStringLiteral("ascending"), i.Ascending},
                                   {QStringLiteral("caseInsensitive"), i.CaseInsensitive},
                                   {QStringLiteral("userDefinedKey"), i.UserDefinedKey}});
    }
    // QJsonObject keeps its keys sorted, so the text is the same for equal dictionaries.
    const QJsonObject root{{QStringLiteral("fields"), fields},
                           {QStringLiteral("files"), files},
                           {QStringLiteral("indexes"), indexes},
                           {QStringLiteral("blobFile"), BLOBFileNumber},
                           {QStringLiteral("encrypted"), IsEncrypted}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool TffDataDictionary::Deserialize(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    // A parse error leaves doc empty, so the isObject test covers both bad JSON and JSON whose top
    // level is an array or a scalar.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("Not a data dictionary: ") + parseError.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    TffDataDictionary d;
    // A default dictionary starts with one base file. Clearing it makes Files hold exactly what
    // the bytes list, which may be nothing.
    d.Files.clear();
    for (const QJsonValue& v : root.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject o = v.toObject();
        TffFieldDescriptor f;
        f.Name = o.value(QStringLiteral("name")).toString();
        f.Description = o.value(QStringLiteral("description")).toString();
        // An unknown or missing type name stops the load at once, before validation.
        if (!TypeFromName(o.value(QStringLiteral("type")).toString(), &f.Type)) {
            if (error)
                *error = QStringLiteral("Unknown field type in data dictionary.");
            return false;
        }
        f.Units = o.value(QStringLiteral("units")).toInt();
        f.Decimals = o.value(QStringLiteral("decimals")).toInt();
        f.Required = o.value(QStringLiteral("required")).toBool();
        f.ValidityCheck = o.value(QStringLiteral("validity")).toString();
        d.Fields.push_back(f);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        TffFileDescriptor f;
        f.Description = o.value(QStringLiteral("description")).toString();
        f.Extension = o.value(QStringLiteral("extension")).toString();
        f.BlockSize = o.value(QStringLiteral("blockSize")).toInt();
        // File type numbers out of range are clamped to the three known kinds instead of failing,
        // so 7 loads as ftBlobFile and -1 as ftBaseFile.
        f.Type = static_cast<TffFileType>(std::clamp(o.value(QStringLiteral("type")).toInt(), 0, 2));
        d.Files.push_back(f);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("indexes")).toArray()) {
        const QJsonObject o = v.toObject();
        TffIndexDescriptor i;
        i.Name = o.value(QStringLiteral("name")).toString();
        i.Description = o.value(QStringLiteral("description")).toString();
        i.FileNumber = o.value(QStringLiteral("file")).toInt();
        i.KeyFields = FromArray(o.value(QStringLiteral("keys")));
        i.KeyHelpers = FromArray(o.value(QStringLiteral("helpers")));
        i.AllowDuplicates = o.value(QStringLiteral("duplicates")).toBool();
        i.Ascending = o.value(QStringLiteral("ascending")).toBool();
        i.CaseInsensitive = o.value(QStringLiteral("caseInsensitive")).toBool();
        i.UserDefinedKey = o.value(QStringLiteral("userDefinedKey")).toBool();
        d.Indexes.push_back(i);
    }
    // A missing blobFile key gives -1, the value for no large-object file, not 0.
    d.BLOBFileNumber = root.value(QStringLiteral("blobFile")).toInt(-1);
    d.IsEncrypted = root.value(QStringLiteral("encrypted")).toBool();
    // Validation runs on the parsed copy, so a dictionary with a bad structure is refused in the
    // same way as unreadable bytes.
    if (const QString problem = d.Validate(); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    *this = std::move(d);
    return true;
}
