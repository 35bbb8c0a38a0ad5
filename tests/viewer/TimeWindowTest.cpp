#include "TimeWindow.h"

#include <gtest/gtest.h>

namespace {

struct TWindowCase
{
    const char* From;
    const char* To;
    const char* Hours;
    const char* EventTime;
    bool Shown;
};

// Each edge on both of its sides.
const TWindowCase kCases[] = {
    // A from date starts at midnight; a to date takes its whole day.
    {"2014-03-05", "", "", "2014-03-05 00:00:00.000", true},
    {"2014-03-05", "", "", "2014-03-04 23:59:59.999", false},
    {"", "2014-03-05", "", "2014-03-05 23:59:59.999", true},
    {"", "2014-03-05", "", "2014-03-06 00:00:00.000", false},
    // Minutes and seconds are inclusive to their precision.
    {"", "2014-03-05 10:00", "", "2014-03-05 10:00:59.999", true},
    {"", "2014-03-05 10:00", "", "2014-03-05 10:01:00.000", false},
    {"2014-03-05T10:00:30", "", "", "2014-03-05 10:00:29.999", false},
    {"2014-03-05T10:00:30", "", "", "2014-03-05 10:00:30.000", true},
    {"", "2014-03-05 10:00:30", "", "2014-03-05 10:00:30.999", true},
    {"", "2014-03-05 10:00:30", "", "2014-03-05 10:00:31.000", false},
    // One day from midnight to midnight.
    {"2014-03-05", "2014-03-05", "", "2014-03-05 12:00:00.000", true},
    {"2014-03-05", "2014-03-05", "", "2014-03-06 00:00:00.000", false},
    // Hours that wrap over midnight.
    {"", "", "22-2", "2014-03-05 21:59:59.999", false},
    {"", "", "22-2", "2014-03-05 22:00:00.000", true},
    {"", "", "22-2", "2014-03-05 23:59:59.999", true},
    {"", "", "22-2", "2014-03-06 00:00:00.000", true},
    {"", "", "22-2", "2014-03-06 02:59:59.999", true},
    {"", "", "22-2", "2014-03-06 03:00:00.000", false},
    // The midnight hour alone, a single hour, several ranges.
    {"", "", "0", "2014-03-05 00:59:59.999", true},
    {"", "", "0", "2014-03-05 23:59:59.999", false},
    {"", "", "7-7", "2014-03-05 07:59:59.999", true},
    {"", "", "7-7", "2014-03-05 08:00:00.000", false},
    {"", "", "6-9, 16-19", "2014-03-05 12:00:00.000", false},
    {"", "", "6-9, 16-19", "2014-03-05 19:30:00.000", true},
    // Dates and hours together.
    {"2014-03-05 22:00", "2014-03-06 02:00", "23-1", "2014-03-05 22:30:00.000", false},
    {"2014-03-05 22:00", "2014-03-06 02:00", "23-1", "2014-03-06 01:15:00.000", true},
    {"2014-03-05 22:00", "2014-03-06 02:00", "23-1", "2014-03-06 02:00:00.000", false},
    // A row whose time cannot be read is outside any window, and inside none at all.
    {"2014-03-05", "", "", "garbage line", false},
    {"", "", "", "garbage line", true},
};

TEST(TimeWindowTest, EdgesOfDatesAndHours)
{
    for (const TWindowCase& c : kCases) {
        TTimeWindow w;
        QString error;
        ASSERT_TRUE(w.Set(QString::fromLatin1(c.From), QString::fromLatin1(c.To),
                          QString::fromLatin1(c.Hours), &error))
            << c.From << " / " << c.To << " / " << c.Hours << ": " << error.toStdString();
        EXPECT_EQ(w.AcceptsEventTime(QString::fromLatin1(c.EventTime)), c.Shown)
            << c.From << " / " << c.To << " / " << c.Hours << " at " << c.EventTime;
    }
}

struct TRefusedCase
{
    const char* From;
    const char* To;
    const char* Hours;
    const char* Says;
};

TEST(TimeWindowTest, RefusesWhatItCannotReadAndKeepsTheWindowItHad)
{
    const TRefusedCase refused[] = {
        {"2014-03-06", "2014-03-05", "", "starts (2014-03-06) after it ends (2014-03-05)"},
        {"2014-03-05 10:01", "2014-03-05 10:00", "", "after it ends"},
        {"2014-02-30", "", "", "No such date"},
        {"", "2014-03-05 24:00", "", "No such time"},
        {"05/03/2014", "", "", "Unreadable \"05/03/2014\""},
        {"", "", "25", "Unreadable hours"},
        {"", "", "6-", "Unreadable hours"},
        {"", "", "morning", "Unreadable hours"},
    };
    for (const TRefusedCase& c : refused) {
        TTimeWindow w;
        QString error;
        ASSERT_TRUE(w.Set(QStringLiteral("2014-03-01"), QString(), QStringLiteral("6-9"), &error));
        EXPECT_FALSE(w.Set(QString::fromLatin1(c.From), QString::fromLatin1(c.To),
                           QString::fromLatin1(c.Hours), &error))
            << c.From << " / " << c.To << " / " << c.Hours;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Says))) << error.toStdString();
        EXPECT_EQ(w.FromText(), QStringLiteral("2014-03-01"));
        EXPECT_EQ(w.HoursText(), QStringLiteral("6-9"));
        EXPECT_TRUE(w.AcceptsEventTime(QStringLiteral("2014-03-05 07:00:00.000")));
        EXPECT_FALSE(w.AcceptsEventTime(QStringLiteral("2014-03-05 10:00:00.000")));
    }

    // The rest of one minute is a window, not a reversed one.
    TTimeWindow w;
    QString error;
    EXPECT_TRUE(
        w.Set(QStringLiteral("2014-03-05 10:00:30"), QStringLiteral("2014-03-05 10:00"), QString(), &error))
        << error.toStdString();
    // Hours naming all 24 are no window at all.
    EXPECT_TRUE(w.Set(QString(), QString(), QStringLiteral("5-4"), &error));
    EXPECT_TRUE(w.Empty());
}

} // namespace
