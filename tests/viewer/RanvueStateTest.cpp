/*
 * Tests the viewer's saved-state helpers: the recent-item list, its sections in the INI file,
 * event-window numbering, and the choice of monitor and position for a window. Each test calls the
 * functions directly with small inputs, and only the INI test needs a temporary home folder for
 * its file.
 */
#include "RanvueState.h"
#include "TestHome.h"
#include "nvIniFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(RanvueStateTest, RecentListMovesKnownEntriesUpAndDropsTheOldest)
{
    QStringList list;
    // Fifteen adds fill the list to kRecentLogsMax, as the size check shows, and the newest entry
    // goes to the front.
    for (int i = 1; i <= 15; ++i)
        AddToRecentList(list, QStringLiteral("/logs/%1_Zentor_Log.Txt").arg(i), kRecentLogsMax);
    EXPECT_EQ(list.size(), 15);
    EXPECT_EQ(list.front(), QStringLiteral("/logs/15_Zentor_Log.Txt"));

    // The same log again (other letter case): moved up, not doubled, its case kept.
    AddToRecentList(list, QStringLiteral("/LOGS/3_ZENTOR_LOG.TXT"), kRecentLogsMax);
    EXPECT_EQ(list.size(), 15);
    EXPECT_EQ(list.front(), QStringLiteral("/logs/3_Zentor_Log.Txt"));
    EXPECT_EQ(list.count(QStringLiteral("/logs/3_Zentor_Log.Txt")), 1);

    // A 16th distinct log pushes the oldest out.
    AddToRecentList(list, QStringLiteral("/logs/16_Zentor_Log.Txt"), kRecentLogsMax);
    EXPECT_EQ(list.size(), 15);
    EXPECT_EQ(list.front(), QStringLiteral("/logs/16_Zentor_Log.Txt"));
    EXPECT_FALSE(list.contains(QStringLiteral("/logs/1_Zentor_Log.Txt")));

    QStringList texts{QStringLiteral("M001")};
    // An empty text leaves the list unchanged.
    AddToRecentList(texts, QString(), kSearchTextsMax, true);
    EXPECT_EQ(texts, QStringList{QStringLiteral("M001")});
}

class RanvueIniTest : public TTempHomeTest
{
};

TEST_F(RanvueIniTest, RecentSectionsAreRewrittenAndLeftOutWhenEmpty)
{
    const TIniEditor ini(PathOf(QStringLiteral("Ranvue.ini")), TFileLocation::PathInFileName);
    WriteRecentSection(ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Writing two entries over three leaves no EL3, so stale keys are cleared. An empty list then
    // removes the whole section.
    WriteRecentSection(ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL"), {QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(ReadRecentSection(ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("AsRunLogMRU"), QStringLiteral("EL3")));
    WriteRecentSection(ini, QStringLiteral("AsRunLogMRU"), QStringLiteral("EL"), {});
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("AsRunLogMRU")));

    // Garbage counts read as what is there.
    ini.WriteStr(QStringLiteral("SearchMRU"), QStringLiteral("Count"), QStringLiteral("lots"));
    // A count that is not a number reads as an empty list. A count of 3 with only ST1 present
    // reads as that one entry.
    EXPECT_TRUE(ReadRecentSection(ini, QStringLiteral("SearchMRU"), QStringLiteral("ST")).isEmpty());
    ini.WriteStr(QStringLiteral("SearchMRU"), QStringLiteral("Count"), QStringLiteral("3"));
    ini.WriteStr(QStringLiteral("SearchMRU"), QStringLiteral("ST1"), QStringLiteral("M001"));
    EXPECT_EQ(ReadRecentSection(ini, QStringLiteral("SearchMRU"), QStringLiteral("ST")), QStringList{QStringLiteral("M001")});
}

TEST(RanvueStateTest, WindowNumbersRestartAndPlacementRules)
{
    TWindowCounter counter;
    // Next takes how many windows are still open and restarts at 1 when none are.
    EXPECT_EQ(counter.Next(0), 1);
    EXPECT_EQ(counter.Next(1), 2);
    EXPECT_EQ(counter.Next(2), 3);
    EXPECT_EQ(counter.Next(0), 1); // all three were closed
    EXPECT_EQ(EventViewCaptionPrefix(1), QStringLiteral("As-Run Log 1 : "));

    // An index at or beyond the monitor count, or -1, falls back to the third argument; (1, 2, 0)
    // is in range and is kept.
    EXPECT_EQ(ChooseMonitor(2, 2, 0), 0); // the third monitor is gone
    EXPECT_EQ(ChooseMonitor(1, 2, 0), 1);
    EXPECT_EQ(ChooseMonitor(-1, 3, 2), 2);
    EXPECT_EQ(ChooseMonitor(5, 1, 0), 0);

    const QRect second(1920, 0, 1280, 1024);
    // Offsets are relative to the monitor, so x = 100 becomes 1920 + 100 = 2020. At x = 600 an
    // 800-wide window would end at 1400, past the 1280 width, so it is pulled left to 2400, flush
    // with the right edge.
    EXPECT_EQ(PlaceOnMonitor(second, 100, 50, 800, 600), QRect(2020, 50, 800, 600));
    EXPECT_EQ(PlaceOnMonitor(second, 600, 50, 800, 600), QRect(1920 + 1280 - 800, 50, 800, 600));
}

} // namespace
