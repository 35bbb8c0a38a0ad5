#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"

#include <gtest/gtest.h>

namespace {

TEST(EventViewRulesTest, HoursInWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "Midnight"}, {"00", "Midnight"}, {"7", "7 am"}, {"07", "7 am"}, {"11", "11 am"}, {"12", "12 Noon"},
        {"13", "1 pm"},    {"23", "11 pm"},    {"24", "24"},  {"", ""},        {"x1", "x1"}, {"-1", "-1"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(HourInWords(QString::fromLatin1(stored)), QString::fromLatin1(shown)) << stored;
}

TEST(EventViewRulesTest, FindAndFindAgainVisitRecordsInLoadOrder)
{
    TGeneralDataSet set;
    for (const char* title : {"Crazy", "Scream", "cry", "Cream"}) {
        std::vector<QVariant> row(10);
        row[8] = QString::fromLatin1(title);
        set.AddRecord(row);
    }
    TEventSearch search;
    search.SearchColumn = 8;
    search.SearchText = QStringLiteral("cr");
    EXPECT_FALSE(search.CanFindAgain());
    EXPECT_EQ(search.FindNext(set, 0), 2); // the focused Crazy itself is not looked at
    ASSERT_TRUE(search.CanFindAgain());
    EXPECT_EQ(search.FindNext(set, search.LastHit), 3);
    EXPECT_EQ(search.FindNext(set, search.LastHit), std::nullopt);
    EXPECT_EQ(search.LastHit, 3);
    EXPECT_EQ(NotFoundMessage(search.SearchText), QStringLiteral("Text \"cr\" not found."));

    // Backward without a focused row starts at the last record.
    search.SearchBackward = true;
    EXPECT_EQ(search.FindNext(set, 0), 3);
    EXPECT_EQ(search.FindNext(set, 3), 2);
    // A stale hit beyond a shorter log starts at the last record.
    EXPECT_EQ(search.FindNext(set, 40), 3);
    search.SearchAnywhere = true;
    search.SearchText = QStringLiteral("REAM");
    EXPECT_EQ(search.FindNext(set, 3), 1);
}

TEST(EventViewRulesTest, ExportExtensionIsForcedAndFiltersUseWildcards)
{
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report.txt"), TExportFormat::Html), QStringLiteral("/tmp/report.htm"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report"), TExportFormat::Excel), QStringLiteral("/tmp/report.xls"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/v1.2/report.final.XML"), TExportFormat::Xml), QStringLiteral("/tmp/v1.2/report.final.xml"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/v1.2/report"), TExportFormat::Text), QStringLiteral("/tmp/v1.2/report.txt"));

    EXPECT_TRUE(WildcardMatch(QStringLiteral("m0?1"), QStringLiteral("M001")));
    EXPECT_TRUE(WildcardMatch(QStringLiteral("*who*"), QStringLiteral("The Who")));
    EXPECT_FALSE(WildcardMatch(QStringLiteral("who"), QStringLiteral("The Who")));
    EXPECT_TRUE(WildcardMatch(QStringLiteral("a.b(c)*"), QStringLiteral("A.B(C) and more")));
    EXPECT_FALSE(WildcardMatch(QStringLiteral("a.b"), QStringLiteral("axb")));
}

} // namespace
