/*
 * Feeds fixed inputs to the system info group builders (display, memory, processor and operating
 * system) and compares the lines they produce; two calls also run against this machine. The
 * fixture pins the default locale to US English, so numbers carry comma grouping, and restores the
 * previous default after each test.
 */
#include "nvSystemInfo.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class SystemInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = QLocale();
        // Numbers such as 3,072,000 are grouped by the default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(previous); }
    QLocale previous;
};

TEST_F(SystemInfoTest, DisplayGroupListsEveryMonitorAndTheColourDepth)
{
    // The screen width and height lines come from the first monitor, and the count from the list
    // size.
    const TInfoGroup g = DisplayGroup({{QRect(0, 0, 1920, 1080)}, {QRect(1920, -120, 1280, 1024)}}, 32);
    EXPECT_EQ(g.Caption, QStringLiteral("Display Information"));
    // Monitor numbers count from 1 while IDs count from 0. The depth line shows 2^32 colours for
    // 32 bits.
    EXPECT_EQ(g.Lines, (QStringList{
                           QStringLiteral("Monitor Count: 2"),
                           QStringLiteral("Screen Width: 1920"),
                           QStringLiteral("Screen Height: 1080"),
                           QStringLiteral("--- Monitor Number 1 ( ID: 0 ) ---"),
                           QStringLiteral("Monitor[1] Left: 0"),
                           QStringLiteral("Monitor[1] Top: 0"),
                           QStringLiteral("Monitor[1] Width: 1920"),
                           QStringLiteral("Monitor[1] Height: 1080"),
                           QStringLiteral("--- Monitor Number 2 ( ID: 1 ) ---"),
                           QStringLiteral("Monitor[2] Left: 1920"),
                           QStringLiteral("Monitor[2] Top: -120"),
                           QStringLiteral("Monitor[2] Width: 1280"),
                           QStringLiteral("Monitor[2] Height: 1024"),
                           QStringLiteral("--- Color Information ---"),
                           QStringLiteral("Depth: 4,294,967,296 Colors - TrueColor (32 Bit)"),
                       }));
    // 2^64 is one past the largest unsigned 64-bit value, so this line checks that the count is
    // not formatted from a wrapped integer.
    EXPECT_EQ(DisplayGroup({}, 64).Lines.back(), QStringLiteral("Depth: 18,446,744,073,709,551,616 Colors - UltraColor (64 Bit)"));
    // A 30-bit depth has no name, so the text after the dash is empty.
    EXPECT_EQ(DisplayGroup({}, 30).Lines.back(), QStringLiteral("Depth: 1,073,741,824 Colors - "));
}

TEST_F(SystemInfoTest, MemoryFromMeminfoWithUsedSharesCutTowardZero)
{
    // Sizes are given in kB and come out in bytes: 3000 kB times 1024 is 3,072,000.
    const auto g = MemoryGroup(QStringLiteral("MemTotal:        3000 kB\nMemFree:  10 kB\nMemAvailable:    1001 kB\n"
                                              "SwapTotal:       0 kB\nSwapFree:        0 kB\n"
                                              "CommitLimit:     4000 kB\nCommitted_AS:    5000 kB\n"));
    ASSERT_TRUE(g.has_value());
    // Available memory is MemAvailable, 1001 kB, or 1,025,024 bytes. With SwapTotal 0, page use
    // shows 0%. Committed_AS above CommitLimit leaves available virtual memory at 0 rather than
    // negative.
    EXPECT_EQ(g->Lines, (QStringList{
                            QStringLiteral("--- Physical Memory ---"),
                            QStringLiteral("Total Memory: 3,072,000"),
                            QStringLiteral("Available Memory: 1,025,024"),
                            QStringLiteral("Memory Used: 67%"), // 100 - 33.36 cut to 33
                            QStringLiteral("--- Page Memory ---"),
                            QStringLiteral("Total Page File Size: 0"),
                            QStringLiteral("Available Page Size: 0"),
                            QStringLiteral("Page File Used: 0%"),
                            QStringLiteral("--- Virtual Memory ---"),
                            QStringLiteral("Total Virtual Memory: 4,096,000"),
                            QStringLiteral("Available Virtual Memory: 0"),
                        }));
    // Text without the expected fields yields no group.
    EXPECT_FALSE(MemoryGroup(QStringLiteral("garbage")).has_value()); // the group is left out
    EXPECT_TRUE(MemoryGroup().has_value());                            // this machine
}

TEST_F(SystemInfoTest, ProcessorAndOperatingSystem)
{
    // Processor count and speed are passed in. Family 6 on x86_64 is expected as Pentium, and
    // model and stepping form "85.7".
    const auto p = ProcessorGroup(QStringLiteral("processor\t: 0\ncpu family\t: 6\nmodel\t\t: 85\nstepping\t: 7\n"),
                                  QStringLiteral("x86_64"), 2, 2900);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Lines, (QStringList{QStringLiteral("Processor ID: 9"), QStringLiteral("Numbers of Processors: 2"),
                                     QStringLiteral("Processor Type:  Pentium"), QStringLiteral("Level 6  Rev. 85.7"),
                                     QStringLiteral("Processor Speed: 2900 mHz")}));
    // An architecture with no mapped type reads Unknown, even with no cpuinfo text.
    EXPECT_EQ(ProcessorGroup(QString(), QStringLiteral("riscv64"), 4, 1)->Lines[2], QStringLiteral("Processor Type: Unknown"));
    // Measures this machine, so only a lower bound can be checked.
    EXPECT_GE(MeasureProcessorMHz(), 1);

    const TInfoGroup os = OperatingSystemGroup(QStringLiteral("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
                                               QStringLiteral("Linux 6.1.0"), QStringLiteral("studio-a"), QStringLiteral("dana"));
    // PRETTY_NAME is preferred to NAME, and the kernel string follows in parentheses; then come
    // the computer and user names.
    EXPECT_EQ(os.Lines, (QStringList{QStringLiteral("Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)"),
                                     QStringLiteral("Computer Name: studio-a"), QStringLiteral("User Name: dana")}));
    // With no inputs, the system line reads Unknown.
    EXPECT_EQ(OperatingSystemGroup(QString(), QString(), QString(), QString()).Lines[0], QStringLiteral("Unknown"));
}

} // namespace
