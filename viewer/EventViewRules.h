#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

class TGeneralDataSet;

// The rules of an event view that do not depend on its widgets.

// The "Hour" column's display text: a whole number 0 to 23 as a word ("Midnight", "7 am",
// "12 Noon", "11 pm"), anything else as it is.
QString HourInWords(const QString& stored);

// The search state of one event view and the find-next step over its records, which are
// visited in the order they were loaded whatever the grid shows.
struct TEventSearch
{
    int SearchColumn = -1;
    int LastHit = -1;
    QString SearchText;
    bool SearchAnywhere = false;
    bool SearchBackward = false;

    // From position (the focused record, or 0 without one): forward from position + 1, backward
    // from position - 1 or from the last record when position is 0. A hit becomes LastHit; a
    // miss leaves it. A position past the end (a shorter log was loaded since) starts from the
    // last record.
    std::optional<int> FindNext(const TGeneralDataSet& set, int position);
    // "Find again": from LastHit, when there is one, a text and a column.
    bool CanFindAgain() const { return LastHit >= 0 && !SearchText.isEmpty() && SearchColumn >= 0; }
};

// "Text \"" + text + "\" not found."
QString NotFoundMessage(const QString& text);

enum class TExportFormat
{
    Html,
    Xml,
    Excel,
    Text,
    Csv,
    Xlsx
};
// "htm", "xml", "xls", "txt", "csv", "xlsx".
QString ExportExtension(TExportFormat format);
// The name with its extension replaced by the format's.
QString ExportFileName(const QString& chosen, TExportFormat format);

// A filter value test: letter case ignored, "*" any run of characters, "?" any one character.
bool WildcardMatch(const QString& pattern, const QString& value);
// The expression WildcardMatch builds for a pattern, to be matched against many values.
QRegularExpression WildcardExpression(const QString& pattern);
