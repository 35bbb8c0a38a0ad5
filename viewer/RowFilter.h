#pragma once

#include <QRegularExpression>
#include <QString>

#include <vector>

class TGeneralDataSet;

// The custom filter of an event view: conditions on columns, all of which a record must meet.
// A condition's pattern takes "*" for any run of characters and "?" for any one character;
// letter case is ignored. Stored as an INI-style file, section [Filter].
struct TFilterCondition
{
    int Column = 0;
    QString Pattern;
    bool operator==(const TFilterCondition&) const = default;
};

class TRowFilter
{
public:
    std::vector<TFilterCondition> Conditions;

    bool Empty() const { return Conditions.empty(); }
    bool Accepts(const TGeneralDataSet& set, int record) const;
    // "Title like *love*" lines, for the filter bar.
    QString Description() const;

    bool SaveToFile(const QString& fileName) const;
    // Conditions that name no column or no pattern are left out; false when the file cannot
    // be read.
    bool LoadFromFile(const QString& fileName);

private:
    // Each condition's pattern as an expression, made when Accepts first meets it and again when
    // the pattern changed: made for every row, a month's filter took seconds at each sort. Used
    // on the thread that owns the filter only.
    struct TCompiled
    {
        QString Pattern;
        QRegularExpression Expression;
        bool Made = false;
    };
    mutable std::vector<TCompiled> m_compiled;
};
