/*
 * Checks how cart numbers are matched against fixed-width masks and how comma-separated mask lists
 * are split before matching.
 */
#include "CartMask.h"

#include <gtest/gtest.h>

namespace {

TEST(CartMaskTest, MatchingRules)
{
    // From the table: '?' matches any character and '#' matches a digit, while letters match
    // regardless of case. A '#' in the cart is not a digit, and cart and mask must have the same
    // length.
    const struct
    {
        const char* cart;
        const char* mask;
        bool match;
    } cases[] = {
        {"Z1Z9", "Z?Z?", true},  {"z9zA", "Z?Z?", true},  {"Z1Y9", "Z?Z?", false}, {"1200", "##00", true},
        {"A200", "##00", false}, {"1201", "##00", false}, {"ABCD", "****", true},  {"ab#d", "AB#D", false},
        {"ABC", "ABC?", false},  {"ABC", "ABC", true},    {"ABCD", "ABC", false},  {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CartMask::Matches(QString::fromLatin1(c.cart), QString::fromLatin1(c.mask)), c.match)
            << c.cart << " " << c.mask;
    }
}

TEST(CartMaskTest, ListsSplitAtCommasWithQuotesRemovedAndEmptiesSkipped)
{
    EXPECT_EQ(CartMask::Split(QStringLiteral("\"A###\",,B???, C???,")),
              (QStringList{QStringLiteral("A###"), QStringLiteral("B???"), QStringLiteral(" C???")}));
    EXPECT_TRUE(CartMask::MatchesAny(QStringLiteral("A123"), QStringLiteral("\"A###\",B???")));
    EXPECT_TRUE(CartMask::MatchesAny(QStringLiteral("b000"), QStringLiteral("\"A###\",B???")));
    EXPECT_FALSE(CartMask::MatchesAny(QStringLiteral("C000"), QStringLiteral("A###, C???"))); // " C???" is 5 wide
    // An empty list, or one made only of commas, matches nothing.
    EXPECT_FALSE(CartMask::MatchesAny(QStringLiteral("C000"), QString()));
    EXPECT_FALSE(CartMask::MatchesAny(QStringLiteral("C000"), QStringLiteral(",,")));
}

} // namespace
