// Ranvue's live day against the real writer: Zentor, headless, logs the play starts the host
// simulator reports, and the followed as-run file brings them into the view's rows.

#include "AsRunFile.h"
#include "AsRunFollower.h"
#include "AsRunViewModel.h"
#include "DevEx_GeneralDataSrc.h"
#include "PeerProcesses.h"
#include "TestHome.h"
#include "TestWait.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>

namespace {

class LiveDayTest : public TTempHomeTest
{
protected:
    // Kills Zentor only if a test left it running, and waits up to five seconds for it to end, so
    // the base class's tear-down always runs after the child is gone, even when an assertion
    // returned early.
    void TearDown() override
    {
        if (zentor.state() != QProcess::NotRunning) {
            zentor.kill();
            zentor.waitForFinished(5000);
        }
        TTempHomeTest::TearDown();
    }

    // Reads one column of every record in the shared set, in record order, as text; the WaitUntil
    // conditions below call it on each poll to see what the follower has loaded so far.
    QStringList Column(TAsRunColumn column) const
    {
        QStringList out;
        for (int r = 0; r < set.RecordCount(); ++r)
            out.append(set.GetRecord(r).Value(static_cast<int>(column)).toString());
        return out;
    }

    QProcess zentor;
    THostSimProcess host;
    // Filled by the follower and read by the view model and by Column.
    TGeneralDataSet set;
};

TEST_F(LiveDayTest, LinesZentorWritesReachTheFollowedDay)
{
    // The simulator is started first because the settings file written next needs its text and
    // transfer ports.
    ASSERT_TRUE(host.Start());
    {
        QFile ini(PathOf(QStringLiteral("Zentor.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Settings Zentor reads from the home: a TCP connection to this machine on the simulator's
        // two ports, with CRLF line ends.
        ini.write(QStringLiteral("[General]\r\nConnectType=1\r\n[TCPIP]\r\nIPAddress=127.0.0.1\r\nListenPort="
                                 "%1\r\nXfrPort=%2\r\n")
                      .arg(host.TextPort())
                      .arg(host.XfrPort())
                      .toLatin1());
    }
    // Followed before Zentor has made today's file.
    TAsRunFollower follower(set, Home(), SystemClock());
    // Checks the as-run file every 200 ms, so the 10 to 30 second waits below allow many polls.
    follower.PollIntervalMs = 200;
    TAsRunViewModel model(set);
    model.SetGroupColumn(static_cast<int>(TAsRunColumn::Hour));
    // Both signals are connected before Start, so the model hears about every load and append the
    // follower makes, including the first.
    QObject::connect(&follower, &TAsRunFollower::Reloaded, &model, &TAsRunViewModel::Refresh);
    QObject::connect(&follower, &TAsRunFollower::RowsAppended, &model, &TAsRunViewModel::RecordsAppended);
    follower.Start();
    // Zentor has not run yet, so today's file does not exist and the set stays empty.
    EXPECT_EQ(set.RecordCount(), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    zentor.setProcessEnvironment(env);
    zentor.start(QStringLiteral(ZENTOR_BINARY),
                 {QStringLiteral("--headless"), QStringLiteral("--home"), Home()});
    ASSERT_TRUE(zentor.waitForStarted(10000));
    // The Start Pgrm row arrives through the followed file; if it never does, the message prints
    // Zentor's application log.
    ASSERT_TRUE(
        WaitUntil([&] { return Column(TAsRunColumn::Status).contains(QStringLiteral("Start Pgrm")); }, 30000))
        << ReadFile(QStringLiteral("ZentorAppInfo.txt")).toStdString();
    // Waits until the simulator reports receiving text starting with "1Zentor", so the two lines
    // sent next reach a connected Zentor.
    ASSERT_TRUE(WaitUntil([&] { return host.Output().contains(QStringLiteral("recv 1Zentor")); }, 20000))
        << host.Output().toStdString();

    host.Send(QStringLiteral("1PM001  0 03:25 0"));
    host.Send(QStringLiteral("1PJ001  0 00:10 0"));
    ASSERT_TRUE(
        WaitUntil([&] { return Column(TAsRunColumn::CartNo).contains(QStringLiteral("J001")); }, 20000))
        << ReadFile(QStringLiteral("ZentorAppInfo.txt")).toStdString();
    // The cart filter is a substring match; exactly one hit means the M001 row, sent before J001,
    // was appended once and not repeated.
    EXPECT_EQ(Column(TAsRunColumn::CartNo).filter(QStringLiteral("M001")).size(), 1);

    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    ASSERT_TRUE(zentor.waitForFinished(20000));
    ASSERT_TRUE(
        WaitUntil([&] { return Column(TAsRunColumn::Status).contains(QStringLiteral("Stop Pgrm")); }, 10000));

    // The rows followed are the rows of the whole file, each once, in order.
    TGeneralDataSet whole;
    TAsRunFileReader reader;
    // Reads the finished file from scratch with the file reader, to compare with what the follower
    // built piece by piece.
    ASSERT_TRUE(reader.AppendRows(whole, follower.FileName())) << reader.ErrorText().toStdString();
    ASSERT_EQ(set.RecordCount(), whole.RecordCount());
    for (int r = 0; r < whole.RecordCount(); ++r) {
        for (int c = 0; c < kAsRunColumnCount; ++c)
            EXPECT_EQ(set.GetRecord(r).Value(c), whole.GetRecord(r).Value(c))
                << "row " << r << " column " << c;
    }
    // The grouped model followed along.
    int grouped = 0;
    // Adds up the child rows under each hour group; the total equals the record count only if the
    // model's groups cover every record the follower appended.
    for (int g = 0; g < model.rowCount(); ++g)
        grouped += model.rowCount(model.index(g, 0));
    EXPECT_EQ(grouped, set.RecordCount());
}

} // namespace
