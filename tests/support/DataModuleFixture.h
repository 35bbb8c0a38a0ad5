#pragma once

#include "TestHome.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "nvOperator.h"

#include <QDir>

#include <memory>

// A home folder with a Data folder and a data module whose database and tables are open,
// answering through a headless operator.
class TDataModuleTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
        data = std::make_unique<TdmData>(op, [](const QString&, const QString&) {});
        QString location;
        ASSERT_TRUE(data->fActivateDb(false, QString(), &location)) << location.toStdString();
        ASSERT_TRUE(data->fActivateTables(&location)) << location.toStdString();
    }

    void TearDown() override
    {
        data.reset();
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }

    THeadlessOperator op;
    std::unique_ptr<TdmData> data;
};
