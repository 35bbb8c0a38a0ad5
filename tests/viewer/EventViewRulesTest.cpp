/*
 * Checks the window-free rules behind the event view: the spoken form of a stored hour, the find
 * and find-again walk over a data set, forced export extensions, wildcard matching, and row
 * filters that combine conditions and are saved to and loaded from files. The data sets are built
 * in memory with ten columns per row. The title sits at index 8 and the cart number at index 4, so
 * the column numbers used by searches and filters line up with the records. RowFilterTest uses the
 * temporary home fixture so that filter files go to a scratch folder.
 */
#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"

#include <gtest/gtest.h>

namespace {

TEST(EventViewRulesTest, HoursInWords)
{
    // Each pair is a stored hour and its displayed text. 0 and 12 get names, and 13 to 23 drop by
    // twelve into pm. A value outside 0 to 23, one that is not a number, and the empty text all
    // come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "Midnight"}, {"00", "Midnight"}, {"7", "7 am"}, {"07", "7 am"}, {"11", "11 am"}, {"12", "12 Noon"},
        {"13", "1 pm"},    {"23", "11 pm"},    {"24", "24"},  {"", ""},        {"x1", "x1"}, {"-1", "-1"},
    };
    // Streaming the stored text names the failing case in the test output.
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(HourInWords(QString::fromLatin1(stored)), QString::fromLatin1(shown)) << stored;
}

TEST(EventViewRulesTest, FindAndFindAgainVisitRecordsInLoadOrder)
{
    TGeneralDataSet set;
    // Four titles in load order: 0 Crazy, 1 Scream, 2 cry, 3 Cream; only the title column, 8, is
    // filled.
    for (const char* title : {"Crazy", "Scream", "cry", "Cream"}) {
        std::vector<QVariant> row(10);
        row[8] = QString::fromLatin1(title);
        set.AddRecord(row);
    }
    TEventSearch search;
    search.SearchColumn = 8;
    search.SearchText = QStringLiteral("cr");
    // With search text set but no search run yet, find-again is not offered; it becomes possible
    // once FindNext has recorded a hit.
    EXPECT_FALSE(search.CanFindAgain());
    EXPECT_EQ(search.FindNext(set, 0), 2); // the focused Crazy itself is not looked at
    ASSERT_TRUE(search.CanFindAgain());
    // The forward search matches at the start of the title, ignoring case. Scream holds cr but not
    // at its start, so after cry (2) comes Cream (3), and then nothing.
    EXPECT_EQ(search.FindNext(set, search.LastHit), 3);
    // Running off the end gives no result and leaves LastHit on the previous hit, 3.
    EXPECT_EQ(search.FindNext(set, search.LastHit), std::nullopt);
    EXPECT_EQ(search.LastHit, 3);
    EXPECT_EQ(NotFoundMessage(search.SearchText), QStringLiteral("Text \"cr\" not found."));

    // Backward without a focused row starts at the last record.
    search.SearchBackward = true;
    EXPECT_EQ(search.FindNext(set, 0), 3);
    // Backward from 3, record 2 is checked first and cry matches.
    EXPECT_EQ(search.FindNext(set, 3), 2);
    // A stale hit beyond a shorter log starts at the last record.
    EXPECT_EQ(search.FindNext(set, 40), 3);
    search.SearchAnywhere = true;
    search.SearchText = QStringLiteral("REAM");
    // With SearchAnywhere the text may sit anywhere in the title, still ignoring case. Going back
    // from 3, cry fails and Scream at 1 holds ream.
    EXPECT_EQ(search.FindNext(set, 3), 1);
}

TEST(EventViewRulesTest, ExportExtensionIsForcedAndFiltersUseWildcards)
{
    // The extension after the last dot of the file name is replaced by the chosen format's, and a
    // name without one gets it added. Dots in folder names such as v1.2 are not taken as
    // extensions, and the case of the old extension does not matter.
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report.txt"), TExportFormat::Html), QStringLiteral("/tmp/report.htm"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report"), TExportFormat::Excel), QStringLiteral("/tmp/report.xls"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/v1.2/report.final.XML"), TExportFormat::Xml), QStringLiteral("/tmp/v1.2/report.final.xml"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/v1.2/report"), TExportFormat::Text), QStringLiteral("/tmp/v1.2/report.txt"));
    // .xls to Xlsx and .xlsx to Csv show that the whole old extension is swapped, not extended or
    // trimmed.
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report.xls"), TExportFormat::Xlsx), QStringLiteral("/tmp/report.xlsx"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/report.xlsx"), TExportFormat::Csv), QStringLiteral("/tmp/report.csv"));

    // Matching ignores case and covers the whole text: ? stands for one character and * for any
    // run, so a bare word does not match inside a longer title.
    EXPECT_TRUE(WildcardMatch(QStringLiteral("m0?1"), QStringLiteral("M001")));
    EXPECT_TRUE(WildcardMatch(QStringLiteral("*who*"), QStringLiteral("The Who")));
    EXPECT_FALSE(WildcardMatch(QStringLiteral("who"), QStringLiteral("The Who")));
    // Dots and brackets in the pattern are plain characters, which is why a.b fails on axb.
    EXPECT_TRUE(WildcardMatch(QStringLiteral("a.b(c)*"), QStringLiteral("A.B(C) and more")));
    EXPECT_FALSE(WildcardMatch(QStringLiteral("a.b"), QStringLiteral("axb")));
}

} // namespace

#include "RowFilter.h"
#include "TestHome.h"

#include <QFileInfo>

namespace {

// The temporary home fixture supplies PathOf and WriteFile for the filter files below.
class RowFilterTest : public TTempHomeTest
{
};

TEST_F(RowFilterTest, ConditionsAllMustHoldAndSurviveAFile)
{
    TGeneralDataSet set;
    // Per record: 0 is M001 with Love in the title, 1 is M002 Dreams, 2 is J001 Lovely Day.
    for (const auto& [cart, title] : {std::pair{"M001", "Love Will Tear Us Apart"}, std::pair{"M002", "Dreams"},
                                      std::pair{"J001", "Lovely Day"}}) {
        std::vector<QVariant> row(10);
        row[4] = QString::fromLatin1(cart);
        row[8] = QString::fromLatin1(title);
        set.AddRecord(row);
    }
    TRowFilter filter;
    // A filter with no conditions accepts any record.
    EXPECT_TRUE(filter.Accepts(set, 1));
    // *LOVE* keeps records 0 and 2, whose titles contain love in some case.
    filter.Conditions = {{8, QStringLiteral("*LOVE*")}};
    EXPECT_TRUE(filter.Accepts(set, 0));
    EXPECT_FALSE(filter.Accepts(set, 1));
    EXPECT_TRUE(filter.Accepts(set, 2));
    // With the cart pattern added both conditions must hold, so record 2, J001, now fails.
    filter.Conditions.push_back({4, QStringLiteral("m00?")});
    EXPECT_TRUE(filter.Accepts(set, 0));
    EXPECT_FALSE(filter.Accepts(set, 2));
    // The description names columns by their titles, 8 as Title and 4 as Cart No, and joins
    // conditions with and.
    EXPECT_EQ(filter.Description(), QStringLiteral("Title like *LOVE* and Cart No like m00?"));
    // A pattern changed in place after rows were tested is the one that counts.
    filter.Conditions[0].Pattern = QStringLiteral("dream?");
    EXPECT_FALSE(filter.Accepts(set, 0));
    EXPECT_TRUE(filter.Accepts(set, 1));
    filter.Conditions[0].Pattern = QStringLiteral("*LOVE*");

    // A save and load round trip gives back equal conditions in the same order.
    ASSERT_TRUE(filter.SaveToFile(PathOf(QStringLiteral("love.flt"))));
    TRowFilter loaded;
    ASSERT_TRUE(loaded.LoadFromFile(PathOf(QStringLiteral("love.flt"))));
    EXPECT_EQ(loaded.Conditions, filter.Conditions);

    // Count claims five entries but three exist. Column 42 is out of range and the second pattern
    // is empty, so only column 5 with MUSIC survives, and the load still succeeds.
    WriteFile(QStringLiteral("bad.flt"), "[Filter]\r\nCount=5\r\nColumn1=42\r\nPattern1=x\r\nColumn2=4\r\nPattern2=\r\nColumn3=5\r\nPattern3=MUSIC\r\n");
    ASSERT_TRUE(loaded.LoadFromFile(PathOf(QStringLiteral("bad.flt"))));
    EXPECT_EQ(loaded.Conditions, (std::vector<TFilterCondition>{{5, QStringLiteral("MUSIC")}}));
    // A missing file makes LoadFromFile return false.
    EXPECT_FALSE(loaded.LoadFromFile(PathOf(QStringLiteral("none.flt"))));

    // A name without any dot ("--filter /etc/ranvue/who") is the file itself, not "who.ini".
    WriteFile(QStringLiteral("who"), "[Filter]\r\nCount=1\r\nColumn1=9\r\nPattern1=the w*\r\n");
    ASSERT_TRUE(loaded.LoadFromFile(PathOf(QStringLiteral("who"))));
    EXPECT_EQ(loaded.Conditions, (std::vector<TFilterCondition>{{9, QStringLiteral("the w*")}}));
    ASSERT_TRUE(filter.SaveToFile(PathOf(QStringLiteral("love"))));
    // Saving under a dotless name writes exactly that file and no .ini beside it.
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("love.ini"))));
    ASSERT_TRUE(loaded.LoadFromFile(PathOf(QStringLiteral("love"))));
    EXPECT_EQ(loaded.Conditions, filter.Conditions);
}

} // namespace
