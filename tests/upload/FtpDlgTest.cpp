/*
 * Drives the FTP settings dialog against a loopback FTP server that is started for each test. A
 * headless operator stands in for the user, and its Asked() list supplies the texts of the
 * dialog's requests in order. The fixture builds entries that point at the running server and
 * finds buttons by object name, so each test can check both widget state and the exact sequence of
 * warnings. Cases cover login, status, folder change and log-out, a refused password, a non-ASCII
 * password, entry validation, and the status window's line cap and saved file.
 */
#include "FtpServer.h"
#include "TestHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nv_icsFTP_Dlg.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FtpDlgTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        ASSERT_TRUE(server.Start());
        // The existing folder 'billboard' gives the folder test a target that works, next to the
        // missing one used later.
        ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("billboard")));
    }

    // Both password fields get the same value so that the dialog's match check passes. The port is
    // read from the running server, not fixed.
    FtpDlg::TEntries Entries(const QString& password) const
    {
        FtpDlg::TEntries e;
        e.ServerURL = QStringLiteral("127.0.0.1");
        e.Port = QString::number(server.Port());
        e.UserName = server.User();
        e.PassiveMode = true;
        e.Pwd1 = password;
        e.Pwd2 = password;
        return e;
    }

    QStringList Asked() const
    {
        QStringList texts;
        for (const TDialogRequest& r : op.Asked())
            texts.append(r.Text);
        return texts;
    }

    QPushButton* Button(TfrmFtpDlg_ics& dlg, const char* name)
    {
        return dlg.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    TFtpServer server;
    THeadlessOperator op;
};

TEST_F(FtpDlgTest, TestLoginStatusAndFolderAgainstARealServer)
{
    TfrmFtpDlg_ics dlg(true, op);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configure FTP Client"));
    dlg.SetEntries(Entries(server.Password()));
    dlg.show();
    EXPECT_FALSE(Button(dlg, "btnStatus")->isEnabled());

    // The click lands on a disabled button and does nothing, so only the direct TestFolder call
    // raises the single pre-login warning.
    QTest::mouseClick(Button(dlg, "btnTestFolder"), Qt::LeftButton); // disabled: nothing happens
    dlg.TestFolder();
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("Login before changing folders.")});

    QTest::mouseClick(Button(dlg, "btnTestLogin"), Qt::LeftButton);
    // If this fails, the message shows every warning asked so far, joined by '|'.
    ASSERT_TRUE(dlg.TestClient().Connected()) << Asked().join(u'|').toStdString();
    EXPECT_TRUE(Button(dlg, "btnStatus")->isEnabled());
    EXPECT_TRUE(Button(dlg, "btnLogOut")->isEnabled());

    QTest::mouseClick(Button(dlg, "btnStatus"), Qt::LeftButton);
    const QString memo = dlg.findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"))->toPlainText();
    // The memo marks commands sent with '>' and replies with '<'. 211 is the FTP system-status
    // reply to STAT.
    EXPECT_TRUE(memo.contains(QStringLiteral("> STAT"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("< 211"))) << memo.toStdString();
    EXPECT_FALSE(memo.contains(server.Password()));

    dlg.findChild<QLineEdit*>(QStringLiteral("EditServerFolder"))->setText(QStringLiteral("billboard"));
    QTest::mouseClick(Button(dlg, "btnTestFolder"), Qt::LeftButton);
    // An existing folder adds no warning, so the count stays at the one raised before login.
    EXPECT_EQ(Asked().size(), 1);
    dlg.findChild<QLineEdit*>(QStringLiteral("EditServerFolder"))->setText(QStringLiteral("no-such-folder"));
    QTest::mouseClick(Button(dlg, "btnTestFolder"), Qt::LeftButton);
    ASSERT_EQ(Asked().size(), 2);
    // The second warning comes from the missing folder and carries the server's 550 reply after a
    // CRLF.
    EXPECT_TRUE(Asked()[1].startsWith(QStringLiteral("Unable to change folders.\r\nResponse: 550")))
        << Asked()[1].toStdString();

    QTest::mouseClick(Button(dlg, "btnLogOut"), Qt::LeftButton);
    EXPECT_FALSE(dlg.TestClient().Connected());
    EXPECT_FALSE(Button(dlg, "btnStatus")->isEnabled());
}

TEST_F(FtpDlgTest, WrongPasswordIsReportedWithTheServersReply)
{
    TfrmFtpDlg_ics dlg(true, op);
    dlg.SetEntries(Entries(QStringLiteral("not-the-password")));
    dlg.show();
    // The server takes seconds to refuse: the program's timers keep running meanwhile, and the
    // dialog cannot be closed under the test.
    int ticks = 0;
    // The timer ticks every 50 ms while TestLogin blocks. More than 5 ticks means at least 300 ms
    // passed with events still being handled.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    // The reject fires at 200 ms, during the login attempt. isVisible afterwards shows that it did
    // not close the dialog.
    QTimer::singleShot(200, &dlg, [&] { dlg.reject(); });
    dlg.TestLogin();
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.TestClient().Connected());
    ASSERT_EQ(Asked().size(), 1);
    EXPECT_TRUE(Asked()[0].startsWith(
        QStringLiteral("Host connection failed. Check your settings.\r\nResponse: 530")))
        << Asked()[0].toStdString();
    // "Status" without a session tries to log in and stops without a word when it cannot.
    dlg.Status();
    EXPECT_EQ(Asked().size(), 1);
}

TEST_F(FtpDlgTest, APasswordBeyondAsciiIsObscuredInTheStatusLines)
{
    // The client sends the password as UTF-8 and shows what goes out byte for byte, so the
    // password turns up in the commands in that form and not as typed.
    const QString password = QStringLiteral("P\u00e4ss-\u20ac-w\u00f6rd");
    // The server is stopped and started again after SetPassword, before the dialog logs in with
    // the same non-ASCII password.
    server.SetPassword(password);
    server.Stop();
    ASSERT_TRUE(server.Start());
    TfrmFtpDlg_ics dlg(true, op);
    dlg.SetEntries(Entries(password));
    dlg.show();
    QTest::mouseClick(Button(dlg, "btnTestLogin"), Qt::LeftButton);
    const QString memo = dlg.findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"))->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("> PASS (password obscured)"))) << memo.toStdString();
    // 'ss-' is a plain ASCII run inside the password, so it would still show in the UTF-8 form if
    // the password leaked into the memo.
    EXPECT_FALSE(memo.contains(QStringLiteral("ss-"))) << memo.toStdString();
    EXPECT_TRUE(dlg.TestClient().Connected()) << Asked().join(u'|').toStdString();
}

TEST_F(FtpDlgTest, EntriesAreCheckedBeforeTestsAndBeforeOk)
{
    struct TCase
    {
        const char* Server;
        const char* User;
        const char* Pwd1;
        const char* Pwd2;
        const char* Warning;
        const char* Focus;
    };
    // Each row breaks exactly one entry: the server, the user, both passwords empty, or two
    // passwords that differ. Empty and mismatched passwords give the same warning.
    const TCase cases[] = {
        {"", "u", "p", "p", "You must enter a Server URL", "EditServerURL"},
        {"s", "", "p", "p", "You must enter a User Name", "EditUserName"},
        {"s", "u", "", "", "You must enter a password and both password fields must match.", "EditPwd1"},
        {"s", "u", "p", "q", "You must enter a password and both password fields must match.", "EditPwd1"},
    };
    for (const TCase& c : cases) {
        FtpDlg::TField focus = FtpDlg::TField::None;
        FtpDlg::TEntries e;
        e.ServerURL = QString::fromLatin1(c.Server);
        e.UserName = QString::fromLatin1(c.User);
        e.Pwd1 = QString::fromLatin1(c.Pwd1);
        e.Pwd2 = QString::fromLatin1(c.Pwd2);
        // ValidateSettings is called on bare entries with no dialog. It returns the warning text,
        // and an empty string means the entries pass.
        EXPECT_EQ(FtpDlg::ValidateSettings(e, &focus), QString::fromLatin1(c.Warning));
    }
    TfrmFtpDlg_ics dlg(true, op);
    dlg.show();
    dlg.findChild<QLineEdit*>(QStringLiteral("EditServerURL"))->setText(QStringLiteral("ftp.example.org"));
    // Only the server URL has been typed. accept is refused with the password warning and the
    // dialog stays open.
    dlg.accept(); // no password yet
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Asked(),
              QStringList{QStringLiteral("You must enter a password and both password fields must match.")});
}

TEST_F(FtpDlgTest, StatusWindowKeepsThreeHundredLinesAndTheFileNeverHoldsThePassword)
{
    // false selects the information variant, which has its own title and a fixed height of 270.
    TfrmFtpDlg_ics dlg(false, op);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("FTP Information"));
    EXPECT_EQ(dlg.height(), 270);
    dlg.SetEntries(Entries(QStringLiteral("Top-Secret")));
    // The fixed clock stamps every line with the same time, so the expected first line can be
    // written out in full.
    dlg.SetClock([] { return QDateTime(QDate(2026, 3, 5), QTime(13, 5, 9)); });
    for (int i = 1; i <= 305; ++i)
        dlg.AddStatusLine(QStringLiteral("line %1").arg(i));
    dlg.AddStatusLine(QStringLiteral("PASS Top-Secret"));
    ASSERT_EQ(dlg.StatusLines().size(), 300);
    EXPECT_EQ(dlg.StatusLines().first(), QStringLiteral("03/05/2026 13:05:09 line 7"));
    // The memo widget holds the same 300 lines as StatusLines, one block per line.
    EXPECT_EQ(dlg.findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"))->document()->blockCount(), 300);

    ASSERT_TRUE(dlg.SaveContentsToFile(PathOf(QStringLiteral("status.txt"))));
    const QByteArray text = ReadFile(QStringLiteral("status.txt"));
    // The saved file has a configuration block, then the data lines, all with CRLF line ends.
    // 'Top-Secret' appears in neither part.
    EXPECT_TRUE(text.startsWith("***** FTP Configuration *****\r\nServer URL : 127.0.0.1\r\n"));
    EXPECT_TRUE(text.contains("User Name : zentor\r\n***** Data *****\r\n03/05/2026 13:05:09 line 7\r\n"));
    EXPECT_FALSE(text.contains("Top-Secret"));

    // The window placement is written under the FTP_Dialog section of the given ini file.
    dlg.SavePlacement(PathOf(QStringLiteral("Zentor.ini")));
    EXPECT_TRUE(TnvIniFile(PathOf(QStringLiteral("Zentor.ini")))
                    .ValueExists(QStringLiteral("FTP_Dialog"), QStringLiteral("Left")));
}

} // namespace
