/*
 * Tests command-line parsing of switches and options, then checks that a password prompt
 * interrupted by SIGINT in a child process leaves echo switched back on for a pseudo-terminal.
 */
#include "CommandLine.h"

#include "PasswordEntry.h"
#include "nvUtils.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

QStringList Args(std::initializer_list<const char*> texts)
{
    return nv::StringList(texts);
}

TEST(CommandLineTest, Switches)
{
    // The debug switch is case-insensitive and is accepted in both the slash form and the
    // double-dash form.
    EXPECT_TRUE(ParseZentorArgs(Args({"/debug"})).Debug);
    EXPECT_TRUE(ParseZentorArgs(Args({"/DeBuG"})).Debug);
    EXPECT_TRUE(ParseZentorArgs(Args({"--debug"})).Debug);
    EXPECT_TRUE(HasDebugSwitch(Args({"--headless", "/Debug"})));
    // HasDebugSwitch recognises only the slash form, unlike the full parser.
    EXPECT_FALSE(HasDebugSwitch(Args({"--debug"})));

    const TZentorArgs a = ParseZentorArgs(Args({"--headless", "--home", "/srv/zentor", "/DEBUG"}));
    EXPECT_TRUE(a.Error.isEmpty());
    EXPECT_TRUE(a.Headless);
    EXPECT_TRUE(a.Debug);
    EXPECT_EQ(a.Home, QStringLiteral("/srv/zentor"));
    // --home takes its value either from the next argument or after an '='.
    EXPECT_EQ(ParseZentorArgs(Args({"--home=/x"})).Home, QStringLiteral("/x"));
    EXPECT_TRUE(ParseZentorArgs(Args({"--version"})).ShowVersion);
    EXPECT_TRUE(ParseZentorArgs(Args({"--help"})).ShowHelp);
    EXPECT_EQ(ParseZentorArgs(Args({"--set-web-password", "engineer"})).SetWebPasswordUser,
              QStringLiteral("engineer"));
}

TEST(CommandLineTest, BadArgumentsAreReported)
{
    // The cases cover a missing or empty value, an unknown option, a slash switch with extra
    // letters, a stray positional argument, and an option given where a user name is expected.
    for (const auto& args : {Args({"--home"}), Args({"--home="}), Args({"--bogus"}), Args({"/DEBUGX"}),
                             Args({"--headless", "extra"}), Args({"--set-web-password"}),
                             Args({"--set-web-password", "--headless"})}) {
        EXPECT_FALSE(ParseZentorArgs(args).Error.isEmpty()) << args.join(u' ').toStdString();
    }
}

} // namespace

namespace {

// A password prompt broken off with Ctrl+C must not leave the operator's terminal without echo.
TEST(PasswordEntryTest, AnInterruptedPromptGivesTheTerminalItsEchoBack)
{
    // A pseudo-terminal pair gives the child a real terminal, so the prompt can actually turn echo
    // off on the slave end.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    ASSERT_TRUE(t.c_lflag & ECHO);

    // The child reads the secret from the slave end, and the parent polls up to 1000 times at 10
    // ms, about 10 s in all, until echo is off.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* in = ::fdopen(slave, "r");
        QString line;
        PasswordEntry::ReadSecret(in, true, &line);
        ::_exit(0);
    }
    bool echoOff = false;
    for (int i = 0; i < 1000 && !echoOff; ++i) {
        ::tcgetattr(slave, &t);
        echoOff = !(t.c_lflag & ECHO);
        if (!echoOff)
            ::usleep(10000);
    }
    EXPECT_TRUE(echoOff);
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die from SIGINT rather than exit normally, and the later check shows that
    // echo was turned back on before it died.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO);
    ::close(slave);
    ::close(master);
}

} // namespace
