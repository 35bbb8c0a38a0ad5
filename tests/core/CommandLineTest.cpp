#include "CommandLine.h"

#include "nvUtils.h"

#include <gtest/gtest.h>

namespace {

QStringList Args(std::initializer_list<const char*> texts)
{
    return nv::StringList(texts);
}

TEST(CommandLineTest, Switches)
{
    EXPECT_TRUE(ParseZentorArgs(Args({"/debug"})).Debug);
    EXPECT_TRUE(ParseZentorArgs(Args({"/DeBuG"})).Debug);
    EXPECT_TRUE(ParseZentorArgs(Args({"--debug"})).Debug);
    EXPECT_TRUE(HasDebugSwitch(Args({"--headless", "/Debug"})));
    EXPECT_FALSE(HasDebugSwitch(Args({"--debug"})));

    const TZentorArgs a = ParseZentorArgs(Args({"--headless", "--home", "/srv/zentor", "/DEBUG"}));
    EXPECT_TRUE(a.Error.isEmpty());
    EXPECT_TRUE(a.Headless);
    EXPECT_TRUE(a.Debug);
    EXPECT_EQ(a.Home, QStringLiteral("/srv/zentor"));
    EXPECT_EQ(ParseZentorArgs(Args({"--home=/x"})).Home, QStringLiteral("/x"));
    EXPECT_TRUE(ParseZentorArgs(Args({"--version"})).ShowVersion);
    EXPECT_TRUE(ParseZentorArgs(Args({"--help"})).ShowHelp);
}

TEST(CommandLineTest, BadArgumentsAreReported)
{
    for (const auto& args : {Args({"--home"}), Args({"--home="}), Args({"--bogus"}), Args({"/DEBUGX"}),
                             Args({"--headless", "extra"})}) {
        EXPECT_FALSE(ParseZentorArgs(args).Error.isEmpty()) << args.join(u' ').toStdString();
    }
}

} // namespace
