/*
 * Holds the rules of the event view that need no widgets: hour captions, the find-next step,
 * export file names and the wildcard test for filter values. FindNext picks the start row and
 * records the hit, and TGeneralDataSet::FindText does the scan itself.
 */
#include "EventViewRules.h"

#include "DevEx_GeneralDataSrc.h"

#include <QFileInfo>
#include <QRegularExpression>

QString HourInWords(const QString& stored)
{
    bool ok = false;
    // Blanks around the number are trimmed first, so " 7 " reads as 7, while "24" or "7a" fail the
    // test below and come back unchanged.
    const int hour = stored.trimmed().toInt(&ok);
    if (!ok || hour < 0 || hour > 23)
        return stored;
    if (hour == 0)
        return QStringLiteral("Midnight");
    if (hour == 12)
        return QStringLiteral("12 Noon");
    return hour < 12 ? QStringLiteral("%1 am").arg(hour) : QStringLiteral("%1 pm").arg(hour - 12);
}

std::optional<int> TEventSearch::FindNext(const TGeneralDataSet& set, int position)
{
    const int count = set.RecordCount();
    if (count == 0)
        return std::nullopt;
    int found = -1;
    if (SearchBackward) {
        // With 10 records, position 0 starts at record 9 and position 4 at record 3; position 15
        // gives 14, which is clamped to 9 below.
        int from = position == 0 ? count - 1 : position - 1;
        if (from >= count)
            from = count - 1;
        if (from >= 0)
            found = set.FindText(SearchText, SearchAnywhere, true, from, SearchColumn);
    } else {
        found = set.FindText(SearchText, SearchAnywhere, false, position + 1, SearchColumn);
    }
    if (found < 0)
        return std::nullopt;
    LastHit = found;
    return found;
}

QString NotFoundMessage(const QString& text)
{
    return QStringLiteral("Text \"") + text + QStringLiteral("\" not found.");
}

QString ExportExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html: return QStringLiteral("htm");
    case TExportFormat::Xml: return QStringLiteral("xml");
    case TExportFormat::Excel: return QStringLiteral("xls");
    case TExportFormat::Text: return QStringLiteral("txt");
    case TExportFormat::Csv: return QStringLiteral("csv");
    case TExportFormat::Xlsx: return QStringLiteral("xlsx");
    }
    return QString();
}

QString ExportFileName(const QString& chosen, TExportFormat format)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    // The dot before the suffix goes too: "log.csv" with Xlsx becomes "log.xlsx", and a name with
    // no suffix just gains one.
    const QString base = suffix.isEmpty() ? chosen : chosen.left(chosen.size() - suffix.size() - 1);
    return base + u'.' + ExportExtension(format);
}

bool WildcardMatch(const QString& pattern, const QString& value)
{
    return WildcardExpression(pattern).match(value).hasMatch();
}

QRegularExpression WildcardExpression(const QString& pattern)
{
    QString rx;
    rx.reserve(pattern.size() * 2 + 4);
    for (const QChar c : pattern) {
        if (c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'?')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // The anchored pattern makes the whole value match, so "ad*" takes "Advert 30" but not "Bad
    // ad". Dots also match line breaks, so "*" spans a multi-line value.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}
