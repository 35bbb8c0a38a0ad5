/*
 * Checks the as-run reports (play counts, proof of play, failures) over a fixed two-day fixture
 * read in SetUp, comparing each TExportTable with expected text built by Lines. Lines flattens a
 * table into its headers joined by '|', then one line per row: group rows prefixed "# " and detail
 * rows indented by two spaces per level. Filters are predicates over (set, record) that narrow the
 * period, as TTimeWindow does for night hours. The last tests cover report names reading back
 * through ReportKindFromName and the fixed-width layout of ReportLines.
 */
#include "AsRunReports.h"

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"
#include "TimeWindow.h"

#include <gtest/gtest.h>

namespace {

// Two days of a small station, written as Zentor writes them: songs, spots with and without
// alternate messages, a song post that failed, a host play-start error, program start and stop.
class AsRunReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both day files are appended into one set in order; a failed read streams ErrorText into
        // the assertion message.
        TAsRunFileReader reader;
        for (const char* day : {"20140305_Zentor_Log.Txt", "20140306_Zentor_Log.Txt"})
            ASSERT_TRUE(reader.AppendRows(set, QStringLiteral(ZENTOR_FIXTURES_DIR "/asrun/") +
                                                   QString::fromLatin1(day)))
                << reader.ErrorText().toStdString();
        // Every expected table below depends on these 15 records, which include the program start
        // and stop entries and the host error.
        ASSERT_EQ(set.RecordCount(), 15);
    }

    static QStringList Lines(const TExportTable& t)
    {
        QStringList out{t.Headers.join(u'|')};
        for (const TExportRow& r : t.Rows)
            out.append((r.Group ? QStringLiteral("# ") : QString(r.Level * 2, u' ')) + r.Cells.join(u'|'));
        return out;
    }

    TGeneralDataSet set;
};

// The title and artist cells joined by '|'; the comma, quotes and non-ASCII letters show that
// cells are passed through as they are, with no quoting.
const QString kCafe = QStringLiteral("Caf\u00e9, \"Live\"|An\u00e9 Band");

TEST_F(AsRunReportsTest, PlayCountsByTitleArtistCartAndCategory)
{
    struct TCase
    {
        TReportKind Kind;
        QStringList Expected;
    };
    // Rows go by plays descending, with ties by the first column ascending: Crazy before Teenage
    // Wasteland, and M003, M004, S200 at one play each. Totals are sums, for example 4+3+2+1+1+1 =
    // 12 by cart and 3+2+1 = 6 for MUSIC.
    const TCase cases[] = {
        {TReportKind::PlaysByTitle,
         {QStringLiteral("Title|Artist|Plays|First Aired|Last Aired"),
          // The song whose post failed still went to air.
          QStringLiteral("Baba O'Riley|The Who|3|2014-03-05 00:00:05.120|2014-03-06 01:30:00.000"),
          kCafe + QStringLiteral("|2|2014-03-05 06:30:10.500|2014-03-06 00:00:00.000"),
          QStringLiteral("Crazy|Patsy Cline|1|2014-03-06 09:00:00.000|2014-03-06 09:00:00.000"),
          QStringLiteral("Teenage Wasteland|The Who|1|2014-03-05 22:30:00.000|2014-03-05 22:30:00.000"),
          QStringLiteral("Total||7||")}},
        {TReportKind::PlaysByArtist,
         {QStringLiteral("Artist|Plays|Titles|First Aired|Last Aired"),
          QStringLiteral("The Who|4|2|2014-03-05 00:00:05.120|2014-03-06 01:30:00.000"),
          QStringLiteral("An\u00e9 Band|2|1|2014-03-05 06:30:10.500|2014-03-06 00:00:00.000"),
          QStringLiteral("Patsy Cline|1|1|2014-03-06 09:00:00.000|2014-03-06 09:00:00.000"),
          QStringLiteral("Total|7|||")}},
        // Spots count here; the host's play-start error (X999) does not; "m001" is M001.
        {TReportKind::PlaysByCart,
         {QStringLiteral("Cart No|Category|Plays|First Aired|Last Aired"),
          QStringLiteral("S100|Spots|4|2014-03-05 06:15:00.000|2014-03-06 02:00:00.000"),
          QStringLiteral("M001|MUSIC|3|2014-03-05 00:00:05.120|2014-03-06 01:30:00.000"),
          QStringLiteral("M002|MUSIC|2|2014-03-05 06:30:10.500|2014-03-06 00:00:00.000"),
          QStringLiteral("M003|MUSIC|1|2014-03-05 22:30:00.000|2014-03-05 22:30:00.000"),
          QStringLiteral("M004|Oldies|1|2014-03-06 09:00:00.000|2014-03-06 09:00:00.000"),
          QStringLiteral("S200|Spots|1|2014-03-05 12:00:00.000|2014-03-05 12:00:00.000"),
          QStringLiteral("Total||12||")}},
        {TReportKind::PlaysByCategory,
         {QStringLiteral("Category|Plays|Carts|First Aired|Last Aired"),
          QStringLiteral("MUSIC|6|3|2014-03-05 00:00:05.120|2014-03-06 01:30:00.000"),
          QStringLiteral("Spots|5|2|2014-03-05 06:15:00.000|2014-03-06 02:00:00.000"),
          QStringLiteral("Oldies|1|1|2014-03-06 09:00:00.000|2014-03-06 09:00:00.000"),
          QStringLiteral("Total|12|||")}},
    };
    // ReportName labels a failing case in the output.
    for (const TCase& c : cases)
        EXPECT_EQ(Lines(PlayCounts(set, c.Kind)), c.Expected) << ReportName(c.Kind).toStdString();
}

TEST_F(AsRunReportsTest, ProofOfPlayListsEveryAiringOfTheCartsInTheOrderAsked)
{
    // Separators may be commas, semicolons or spaces; case and repeats are kept as written.
    const QStringList carts = CartList(QStringLiteral("s100, S200;Z000 S100"));
    EXPECT_EQ(carts, (QStringList{QStringLiteral("s100"), QStringLiteral("S200"), QStringLiteral("Z000"),
                                  QStringLiteral("S100")}));
    // "s100" and the repeated S100 become one group, so carts are matched without case and merged,
    // in the order first asked. Z000 gets an empty group, and the total counts the 3 distinct
    // carts.
    const QStringList expected{
        QStringLiteral("Cart No|Date|Time|Title|Artist|Status"),
        QStringLiteral("# Cart S100: 4 airings"),
        // The spot aired although its category had no message to publish.
        QStringLiteral("  S100|2014-03-05|06:15:00|There are no messages in the category.||Failed"),
        QStringLiteral("  S100|2014-03-05|07:45:00|Posted alternate message|Joe's Garage spring sale|OK"),
        QStringLiteral("  S100|2014-03-05|23:59:59|Posted alternate message|Joe's Garage spring sale|OK"),
        QStringLiteral("  S100|2014-03-06|02:00:00|Posted alternate message|Joe's Garage spring sale|OK"),
        QStringLiteral("# Cart S200: 1 airing"),
        QStringLiteral("  S200|2014-03-05|12:00:00|Posted alternate message|Bakery|OK"),
        QStringLiteral("# Cart Z000: 0 airings"),
        QStringLiteral("# Total: 5 airings of 3 carts"),
    };
    EXPECT_EQ(Lines(ProofOfPlay(set, carts)), expected);

    // The view's filters decide the period: the overnight hours of the two days.
    TTimeWindow night;
    QString error;
    // The hour range 22-2 wraps past midnight: 23:59:59 and 02:00:00 are accepted, while 06:15 and
    // 07:45 fall outside.
    ASSERT_TRUE(night.Set(QString(), QString(), QStringLiteral("22-2"), &error));
    const QStringList overnight{
        QStringLiteral("Cart No|Date|Time|Title|Artist|Status"),
        QStringLiteral("# Cart S100: 2 airings"),
        QStringLiteral("  S100|2014-03-05|23:59:59|Posted alternate message|Joe's Garage spring sale|OK"),
        QStringLiteral("  S100|2014-03-06|02:00:00|Posted alternate message|Joe's Garage spring sale|OK"),
        QStringLiteral("# Total: 2 airings of 1 cart"),
    };
    // The window is captured by reference and checked for each record.
    EXPECT_EQ(Lines(ProofOfPlay(set, {QStringLiteral("S100")},
                                [&night](const TGeneralDataSet& s, int r) { return night.Accepts(s, r); })),
              overnight);
}

TEST_F(AsRunReportsTest, FailuresAreEveryEntryNotOkByStatusAndSource)
{
    // Groups are status then source, each in ascending order; an empty source reads "(no source)"
    // and sorts first, before AltMsg and Maestro. Program start and stop count as entries that are
    // not OK, giving 5 in all.
    const QStringList expected{
        QStringLiteral("Event Time|Cart No|Category|Status|Source|Title|Artist"),
        QStringLiteral("# Failed / (no source): 1 entry"),
        QStringLiteral("  2014-03-05 13:10:00.000|X999||Failed||Host system play start error|"),
        QStringLiteral("# Failed / AltMsg: 1 entry"),
        QStringLiteral(
            "  2014-03-05 06:15:00.000|S100|Spots|Failed|AltMsg|There are no messages in the category.|"),
        QStringLiteral("# Failed / Maestro: 1 entry"),
        QStringLiteral("  2014-03-06 01:30:00.000|M001|MUSIC|Failed|Maestro|Baba O'Riley|The Who"),
        QStringLiteral("# Start Pgrm / None: 1 entry"),
        QStringLiteral("  2014-03-05 00:00:00.000|||Start Pgrm|None|---- Program Started ----|"),
        QStringLiteral("# Stop Pgrm / None: 1 entry"),
        QStringLiteral("  2014-03-06 23:00:00.000|||Stop Pgrm|None|---- Program Stopped ----|"),
        QStringLiteral("# Total: 5 entries"),
    };
    EXPECT_EQ(Lines(Failures(set)), expected);
}

TEST_F(AsRunReportsTest, AnEmptyPeriodGivesTotalsOfNothing)
{
    // Rejects every record, so the reports are built from an empty period.
    const auto none = [](const TGeneralDataSet&, int) {
        return false;
    };
    // The header and a zero total are still produced when no rows pass.
    EXPECT_EQ(Lines(PlayCounts(set, TReportKind::PlaysByCart, none)),
              (QStringList{QStringLiteral("Cart No|Category|Plays|First Aired|Last Aired"),
                           QStringLiteral("Total||0||")}));
    EXPECT_EQ(Lines(Failures(set, none)).last(), QStringLiteral("# Total: 0 entries"));
}

TEST(AsRunReportNames, EveryReportHasANameThatReadsBack)
{
    for (const TReportKind k :
         {TReportKind::PlaysByTitle, TReportKind::PlaysByArtist, TReportKind::PlaysByCart,
          TReportKind::PlaysByCategory, TReportKind::ProofOfPlay, TReportKind::Failures})
        EXPECT_EQ(ReportKindFromName(ReportName(k)), k);
    // A name that matches no report gives an empty optional rather than a partial match.
    EXPECT_FALSE(ReportKindFromName(QStringLiteral("plays")).has_value());
}

// Printed in a fixed-pitch font, the columns must line up whatever the cells hold.
TEST(AsRunReportLines, ColumnsLineUpAndLongCellsAreCut)
{
    TExportTable t;
    t.Headers = {QStringLiteral("Cart No"), QStringLiteral("Title"), QStringLiteral("Status")};
    t.Rows.push_back({true, 0, {QStringLiteral("Cart S100: 2 airings")}});
    t.Rows.push_back({false, 1, {QStringLiteral("S100"), QString(50, u'x'), QStringLiteral("OK")}});
    t.Rows.push_back({false, 1, {QStringLiteral("S100"), QStringLiteral("Short"), QStringLiteral("Failed")}});
    // 20 is the widest a cell may print.
    const QStringList lines = ReportLines(t, 20);
    ASSERT_EQ(lines.size(), 6);
    // Two-space margin, each column padded to its widest cell capped at 20, two spaces between
    // columns: Cart No gives 7, Title 20 (50 is cut), Status 6 ("Failed").
    EXPECT_EQ(lines[0], QStringLiteral("  Cart No  Title                 Status"));
    // The rule spans the columns and their gaps: 7 + 2 + 20 + 2 + 6 = 37 dashes.
    EXPECT_EQ(lines[1], QStringLiteral("  ") + QString(7 + 2 + 20 + 2 + 6, u'-'));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("Cart S100: 2 airings"));
    // The 50-character title is cut to 20; the last column is not padded, so "OK" ends the line.
    EXPECT_EQ(lines[4], QStringLiteral("  S100     ") + QString(20, u'x') + QStringLiteral("  OK"));
    EXPECT_EQ(lines[5], QStringLiteral("  S100     Short                 Failed"));
}

} // namespace
