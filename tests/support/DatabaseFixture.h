#pragma once

#include "TestHome.h"
#include "dbSchema.h"
#include "ffEngine.h"

#include <QDir>

// A home folder with a Data folder, the alias "Zentor" on it and an open database, with the
// four tables of the schema created.
class TDatabaseTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
        TffAliases::AddAlias(QStringLiteral("Zentor"), PathOf(QStringLiteral("Data")));
        db.AliasName = QStringLiteral("Zentor");
        db.Open();
        for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks())
            db.CreateTable(check.Table, check.Wanted);
    }

    void TearDown() override
    {
        db.Close();
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }

    QString DbFile() const { return PathOf(QStringLiteral("Data/Zentor.db")); }

    TffDatabase db;
};
