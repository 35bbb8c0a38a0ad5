/*
 * Tests data-set records against the filter's column patterns, builds a readable description from
 * the as-run column captions, and saves or loads the conditions as numbered Column and Pattern
 * keys in the INI section [Filter].
 */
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
    // The cache follows Conditions by position: a change in size resizes it and a changed pattern
    // at a position is compiled again, so Conditions can be edited directly between calls.
    if (m_compiled.size() != Conditions.size())
        m_compiled.resize(Conditions.size());
    for (size_t i = 0; i < Conditions.size(); ++i) {
        const TFilterCondition& c = Conditions[i];
        TCompiled& k = m_compiled[i];
        if (!k.Made || k.Pattern != c.Pattern) {
            k.Pattern = c.Pattern;
            k.Expression = WildcardExpression(c.Pattern);
            k.Made = true;
        }
        // The first failing condition ends the test; with no conditions every record is accepted.
        if (!k.Expression.match(r.Value(c.Column).toString()).hasMatch())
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
    // The file under the very name given: TIniEditor would add ".ini" to a path without a dot.
    const TnvIniFile ini(fileName);
    ini.EraseSection(kSection);
    bool ok = ini.WriteInteger(kSection, QStringLiteral("Count"), static_cast<int>(Conditions.size()));
    for (size_t i = 0; i < Conditions.size(); ++i) {
        // The write comes before "&& ok", so every key is still written after an earlier failure;
        // ok ends false if any write failed.
        ok = ini.WriteInteger(kSection, QStringLiteral("Column%1").arg(i + 1), Conditions[i].Column) && ok;
        ok = ini.WriteString(kSection, QStringLiteral("Pattern%1").arg(i + 1), Conditions[i].Pattern) && ok;
    }
    return ok;
}

bool TRowFilter::LoadFromFile(const QString& fileName)
{
    // Checked before clearing, so an unreadable file leaves the current conditions as they were.
    if (!QFileInfo(fileName).isReadable())
        return false;
    const TnvIniFile ini(fileName);
    Conditions.clear();
    // A Count outside 0 to 100 is clamped, so 500 reads 100 pairs. Skipped pairs are not replaced,
    // so three pairs with Pattern2 empty give two conditions.
    const int count = std::clamp(ini.ReadInteger(kSection, QStringLiteral("Count"), 0), 0, 100);
    for (int i = 1; i <= count; ++i) {
        const int column = ini.ReadInteger(kSection, QStringLiteral("Column%1").arg(i), -1);
        const QString pattern = ini.ReadString(kSection, QStringLiteral("Pattern%1").arg(i), QString());
        if (column >= 0 && column < kAsRunColumnCount && !pattern.isEmpty())
            Conditions.push_back({column, pattern});
    }
    return true;
}
