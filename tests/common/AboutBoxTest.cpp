/*
 * Checks the about box built on a headless operator. The info tree lists the machine's groups
 * before any node the caller adds. InfoFileLines lays the tree out between star banners for
 * saving. SaveInfoToFile and PrintInfo report their outcome through the operator's recorded
 * messages, and since each test runs in the fixture's temporary home, saved and printed files land
 * there.
 */
#include "AboutFrm.h"
#include "TestHome.h"
#include "nvOperator.h"

#include <QPrinter>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class AboutBoxTest : public TTempHomeTest
{
protected:
    // Records each message the box would show, so tests read them back through Asked().
    THeadlessOperator op;
};

TEST_F(AboutBoxTest, TreeHoldsTheMachineGroupsThenTheCallersNodes)
{
    TfrmAbout box(op);
    box.SetAboutTexts(QStringLiteral("Zentor"), QStringLiteral("1.0.0 [Build: 1.0.0.1]"), QStringLiteral("Station KZEN"));
    box.AddInfoNode(QStringLiteral("Zentor Application Info"), {QStringLiteral("Up time: 00:00:05.")});
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Zentor"));
    QStringList captions;
    for (int i = 0; i < box.InfoTree()->topLevelItemCount(); ++i)
        captions.append(box.InfoTree()->topLevelItem(i)->text(0));
    EXPECT_EQ(captions.front(), QStringLiteral("Operating System"));
    EXPECT_TRUE(captions.contains(QStringLiteral("Memory Information")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Display Information"))); // the offscreen screen
    EXPECT_EQ(captions.back(), QStringLiteral("Zentor Application Info"));
    // The first group is the operating system: its first line names the system and its second line
    // is the computer name.
    EXPECT_TRUE(box.InfoTree()->topLevelItem(0)->child(1)->text(0).startsWith(QStringLiteral("Computer Name: ")));
}

TEST_F(AboutBoxTest, SavedFileLayoutAndAFailedSave)
{
    TfrmAbout box(op);
    box.SetAboutTexts(QStringLiteral("Ranvue"), QStringLiteral("1.0.0"), QString());
    // Clearing drops the machine groups, so the saved layout holds only the one group added next
    // and its line indices stay fixed.
    box.InfoTree()->clear();
    box.AddInfoNode(QStringLiteral("Group"), {QStringLiteral("a"), QStringLiteral("b")});
    const QDateTime stamp(QDate(2014, 3, 5), QTime(13, 5, 9));
    const QString stars(70, u'*');
    const QStringList lines = box.InfoFileLines(stamp);
    // Sixteen lines in all: a banner block with product and version, a block per group with each
    // child indented by five spaces, and a closing block with the time stamp. The empty third text
    // adds no line.
    EXPECT_EQ(lines.mid(0, 12), (QStringList{stars, QString(), QStringLiteral("Product: Ranvue"), QStringLiteral("Version: 1.0.0"),
                                             QString(), stars, QString(), QStringLiteral("Group"), QStringLiteral("     a"),
                                             QStringLiteral("     b"), QString(), stars}));
    EXPECT_EQ(lines[12], QString());
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("Time Stamp: ")));
    EXPECT_EQ(lines.mid(14), (QStringList{QString(), stars}));

    ASSERT_TRUE(box.SaveInfoToFile(PathOf(QStringLiteral("Ranvue_Info.txt"))));
    EXPECT_TRUE(ReadFile(QStringLiteral("Ranvue_Info.txt")).startsWith(stars.toLatin1() + "\n\nProduct: Ranvue\n"));
    EXPECT_FALSE(box.SaveInfoToFile(PathOf(QStringLiteral("no/such/dir/info.txt"))));
    ASSERT_EQ(op.Asked().size(), 1u);
    // A failed save returns false and tells the operator once, with the path in upper case.
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Unable to save the file.\n\rFilename: ") + PathOf(QStringLiteral("no/such/dir/info.txt")).toUpper());
}

TEST_F(AboutBoxTest, PrintsToPdfAndSaysHowManyPages)
{
    TfrmAbout box(op);
    box.SetAboutTexts(QStringLiteral("Zentor"), QStringLiteral("1.0.0"), QString());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PathOf(QStringLiteral("about.pdf")));
    // PrintInfo returns the page count and also reports it to the operator.
    EXPECT_EQ(box.PrintInfo(printer), 1);
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("1 pages printed"));
    EXPECT_TRUE(ReadFile(QStringLiteral("about.pdf")).startsWith("%PDF"));
}

} // namespace
