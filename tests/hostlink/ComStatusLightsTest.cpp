/*
 * Checks the status lights two ways: with a replaceable line source and no port, and on a
 * pseudo-terminal pair driven by socat. The first case shows that each modem line lights only its
 * own light, that Changed fires only when the lit set changes, and that Stop puts every light out.
 * The second case shows that the data lights reflect only the traffic since the previous Poll, and
 * that closing the port clears all of them.
 */
#include "ComStatusLights.h"

#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"
#include "nvIniFiles.h"

#include <QSerialPort>

#include <gtest/gtest.h>

namespace {

// Walks every light index from 0 upward, so the result is in ascending index order and each
// expected list must be written in that order.
std::vector<int> LitLights(const TComStatusLights& lights)
{
    std::vector<int> lit;
    for (int i = 0; i < TComStatusLights::kCount; ++i) {
        if (lights.Lit(i))
            lit.push_back(i);
    }
    return lit;
}

TEST(ComStatusLightsTest, EachModemLineDrivesItsOwnLightWithItsHint)
{
    using L = TComStatusLights;
    EXPECT_EQ(L::Hint(L::Break), QStringLiteral("Break"));
    EXPECT_EQ(L::Hint(L::ReceiveData), QStringLiteral("Receive Data"));
    EXPECT_EQ(L::Hint(L::SendData), QStringLiteral("Send Data"));
    // The lines are initialised by position. The rows with a single true value show the field
    // order: CTS, DCD, DSR, Ring, Break, Error. The row with every line on lists its lights in
    // index order, as LitLights returns them.
    struct TCase
    {
        TModemLines lines;
        std::vector<int> lit;
    } cases[] = {
        {{}, {}},
        {{true, false, false, false, false, false}, {L::CTS}},
        {{false, true, false, false, false, false}, {L::DCD}},
        {{false, false, true, false, false, false}, {L::DSR}},
        {{false, false, false, true, false, false}, {L::Ring}},
        {{false, false, false, false, true, false}, {L::Break}},
        {{false, false, false, false, false, true}, {L::Error}},
        {{true, true, true, true, true, true}, {L::Break, L::CTS, L::DCD, L::DSR, L::Error, L::Ring}},
    };
    TComStatusLights lights;
    // The first case matches the initial all-off state. Each of the seven later cases differs from
    // the case before it, so one emission is expected per later case.
    int changes = 0;
    QObject::connect(&lights, &TComStatusLights::Changed, [&] { ++changes; });
    for (const TCase& c : cases) {
        // Poll reads the lines through whichever source was installed just before it, so each case
        // is seen by exactly one Poll.
        lights.SetLineSource([&] { return c.lines; });
        lights.Poll();
        EXPECT_EQ(LitLights(lights), c.lit);
    }
    EXPECT_EQ(changes, 7); // all out at first is no change
    lights.Stop();
    EXPECT_TRUE(LitLights(lights).empty());
}

class ComStatusLightsPortTest : public TTempHomeTest
{};

// On a pseudo-terminal: the data lights follow the traffic of one poll interval, and every
// light goes out when the port closes. Modem lines are read where the device reports them.
TEST_F(ComStatusLightsPortTest, FollowsThePortWhileItIsOpen)
{
    TSocatPair pty;
    ASSERT_TRUE(pty.Start());
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    TIniEditor(ini, TFileLocation::PathInFileName)
        .WriteStr(QStringLiteral("ComPorts"), QStringLiteral("COM3"), pty.First());
    TnvSerialPort port;
    port.IniFileName = ini;
    port.ComNumber = 3;
    TComStatusLights lights;
    // The port is attached while still closed, and a Poll then lights nothing.
    lights.Attach(&port);
    lights.Poll();
    EXPECT_TRUE(LitLights(lights).empty());
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    lights.Poll();
    // A pseudo-terminal has no modem lines; asking for them is no line error.
    EXPECT_FALSE(lights.Lit(TComStatusLights::Error));

    QSerialPort host(pty.Second());
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    host.write("\x1b"
               "1PM001  0 03:25 0\r");
    host.waitForBytesWritten(1000);
    // The pseudo-terminal delivers the host's bytes asynchronously, so Poll is repeated until a
    // poll interval catches them.
    ASSERT_TRUE(WaitUntil([&] {
        lights.Poll();
        return lights.Lit(TComStatusLights::ReceiveData);
    }));
    EXPECT_FALSE(lights.Lit(TComStatusLights::SendData));
    lights.Poll();
    EXPECT_FALSE(lights.Lit(TComStatusLights::ReceiveData)); // nothing came since

    ASSERT_TRUE(port.PutString("\x1bI01\r"));
    // The outgoing packet from our own port is what lights SendData.
    ASSERT_TRUE(WaitUntil([&] {
        lights.Poll();
        return lights.Lit(TComStatusLights::SendData);
    }));

    port.Close();
    lights.Poll();
    EXPECT_TRUE(LitLights(lights).empty());
}

} // namespace
