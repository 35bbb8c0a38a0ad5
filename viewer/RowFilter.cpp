#include "RowFilter.h"

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"
#include "nvIniFiles.h"

#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("Filter");

} // namespace

bool TRowFilter::Accepts(const TGeneralDataSet& set, int record) const
{
    const TGeneralDataRecord& r = set.GetRecord(record);
    for (const TFilterCondition& c : Conditions) {
        if (!WildcardMatch(c.Pattern, r.Value(c.Column).toString()))
            return false;
    }
    return true;
}

QString TRowFilter::Description() const
{
    const QStringList captions = AsRunColumnCaptions();
    QStringList parts;
    for (const TFilterCondition& c : Conditions)
        parts.append(captions.value(c.Column) + QStringLiteral(" like ") + c.Pattern);
    return parts.join(QStringLiteral(" and "));
}

bool TRowFilter::SaveToFile(const QString& fileName) const
{
    const TIniEditor ini(fileName, TFileLocation::PathInFileName);
    ini.EraseSection(kSection);
    bool ok = ini.WriteInt(kSection, QStringLiteral("Count"), static_cast<int>(Conditions.size()));
    for (size_t i = 0; i < Conditions.size(); ++i) {
        ok = ini.WriteInt(kSection, QStringLiteral("Column%1").arg(i + 1), Conditions[i].Column) && ok;
        ok = ini.WriteStr(kSection, QStringLiteral("Pattern%1").arg(i + 1), Conditions[i].Pattern) && ok;
    }
    return ok;
}

bool TRowFilter::LoadFromFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isReadable())
        return false;
    const TIniEditor ini(fileName, TFileLocation::PathInFileName);
    Conditions.clear();
    const int count = std::clamp(ini.ReadInt(kSection, QStringLiteral("Count"), 0), 0, 100);
    for (int i = 1; i <= count; ++i) {
        const int column = ini.ReadInt(kSection, QStringLiteral("Column%1").arg(i), -1);
        const QString pattern = ini.ReadStr(kSection, QStringLiteral("Pattern%1").arg(i), QString());
        if (column >= 0 && column < kAsRunColumnCount && !pattern.isEmpty())
            Conditions.push_back({column, pattern});
    }
    return true;
}
