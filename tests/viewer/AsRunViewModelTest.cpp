/*
 * Checks TAsRunViewModel over five hand-made records: flat sorting, the hour column shown in
 * words, row and record mapping both ways, grouping by hour with counted captions, and filters
 * that update those counts. SetUp fills the hour, cart and title columns and calls Refresh before
 * any test reads the model.
 */
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "EventViewRules.h"

#include <QLocale>

#include "nvUtils.h"

#include <gtest/gtest.h>

namespace {

QStringList L(std::initializer_list<const char*> texts)
{
    return nv::StringList(texts);
}

class AsRunViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // hour, cart, title
        const char* rows[][3] = {{"13", "M002", "Scream"}, {"07", "M001", "Crazy"}, {"13", "J001", "Station ID"},
                                 {"07", "M003", "cry"},    {"13", "M004", "Cream"}};
        for (const auto& r : rows) {
            // Ten cells per record; only columns 2, 4 and 8 are set, and the rest stay null.
            std::vector<QVariant> v(10);
            v[2] = QString::fromLatin1(r[0]);
            v[4] = QString::fromLatin1(r[1]);
            v[8] = QString::fromLatin1(r[2]);
            set.AddRecord(v);
        }
        // The model is built before the records are added, so it must be refreshed to see them.
        model.Refresh();
    }

    QStringList Column(const QModelIndex& parent, int column) const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out.append(model.data(model.index(r, column, parent)).toString());
        return out;
    }

    TGeneralDataSet set;
    TAsRunViewModel model{set};
};

TEST_F(AsRunViewModelTest, FlatRowsSortAndShowHoursInWords)
{
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.ShownRecordCount(), 5);
    // Stored hours "13" and "07" display as "1 pm" and "7 am".
    EXPECT_EQ(Column({}, 2), (L({"1 pm", "7 am", "1 pm", "7 am", "1 pm"})));
    model.sort(8, Qt::AscendingOrder);
    // The title sort ignores case: "cry" falls between Cream and Scream.
    EXPECT_EQ(Column({}, 8), (L({"Crazy", "Cream", "cry", "Scream", "Station ID"})));
    model.sort(4, Qt::DescendingOrder);
    EXPECT_EQ(Column({}, 4), (L({"M004", "M003", "M002", "M001", "J001"})));
    // Rows and records map both ways.
    for (int r = 0; r < set.RecordCount(); ++r)
        EXPECT_EQ(model.RecordOf(model.IndexOfRecord(r)), r);
    // A sort column of -1 clears sorting and goes back to load order, which starts with Scream.
    model.SetSortColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(Column({}, 8).front(), QStringLiteral("Scream")); // load order again
}

TEST_F(AsRunViewModelTest, GroupsByHourWithCountsAndFilters)
{
    EXPECT_FALSE(model.SetGroupColumn(3)); // event time: not groupable
    ASSERT_TRUE(model.SetGroupColumn(2));
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex morning = model.index(0, 0);
    const QModelIndex afternoon = model.index(1, 0);
    EXPECT_TRUE(model.IsGroupRow(morning));
    EXPECT_EQ(model.data(morning).toString(), QStringLiteral("Hour : 07  Count: 2 ")); // group rows keep the stored hour
    EXPECT_EQ(model.data(afternoon).toString(), QStringLiteral("Hour : 13  Count: 3 "));
    // With no sort set, rows in a group keep load order: records 0, 2 and 4.
    EXPECT_EQ(Column(afternoon, 8), (L({"Scream", "Station ID", "Cream"})));
    EXPECT_EQ(model.parent(model.index(1, 8, afternoon)), afternoon);
    EXPECT_EQ(model.RecordOf(model.index(2, 0, afternoon)), 4);
    EXPECT_EQ(model.IndexOfRecord(3).parent(), morning);

    // "m*" matches every M cart and drops only J001, so the 13 group shrinks from 3 to 2.
    model.SetFilter([](const TGeneralDataSet& s, int r) { return WildcardMatch(QStringLiteral("m*"), s.GetRecord(r).Value(4).toString()); });
    EXPECT_EQ(model.ShownRecordCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Hour : 13  Count: 2 "));
    EXPECT_FALSE(model.IndexOfRecord(2).isValid()); // the jingle is filtered out

    // -1 clears grouping, and the four filtered records show flat.
    model.SetGroupColumn(-1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_FALSE(model.IsGroupRow(model.index(0, 0)));
}

} // namespace
