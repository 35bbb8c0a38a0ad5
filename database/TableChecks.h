#pragma once

#include "AsgFFCG1.h"
#include "dbSchema.h"

// The check of one table of Zentor's table set: a table structure manager set up as the
// schema says, supplying the table's wanted dictionary.
class TffTableCheck final : public TAsgFFTableManager
{
public:
    explicit TffTableCheck(const ZentorSchema::TTableCheck& check);

protected:
    TffDataDictionary GetWantedDictionary() override { return m_wanted; }

private:
    TffDataDictionary m_wanted;
};
