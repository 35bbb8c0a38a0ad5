/*
 * Drives modal message boxes from inside their own event loops. ClickWhenShown schedules a 50 ms
 * single shot that finds the active modal QMessageBox and clicks the button whose text matches
 * once ampersands are stripped. Because it is scheduled before the blocking call, it runs while
 * the box is up. The tests cover the timed default result, the pressed-button result, a Help
 * button that keeps the box open, default and escape buttons, centring over the owner, the
 * fallback for a stored monitor number, and TWidgetOperator routing.
 */
#include "TestHome.h"
#include "nvIniFiles.h"
#include "nvUtils.h"
#include "nvUtilsUi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Clicks the button with the given text in the next modal box, once it is up.
void ClickWhenShown(const QString& text, int* helpCalls = nullptr)
{
    // Everything is captured by value because the lambda runs after this function has returned.
    QTimer::singleShot(50, [text, helpCalls] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An ASSERT inside a void lambda ends only the lambda, not the test.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) {
            // Mnemonic ampersands are stripped before comparing, so "&No" compares equal to "No".
            if (b->text().remove(u'&') == text) {
                b->click();
                return;
            }
        }
        // This is reached only when no button text matched.
        ADD_FAILURE() << "no button " << text.toStdString();
        (void)helpCalls;
    });
}

TEST(UtilsUiTest, TimedMessageClosesItselfWithTheDefaultResult)
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    QElapsedTimer t;
    t.start();
    // No click is scheduled, so the box closes after its 200 ms timeout and returns the default
    // result given as the last argument.
    const TModalResult r = nv::ShowTimedMessage(QStringLiteral("Close Zentor ?"), TMsgDlgType::mtConfirmation,
                                                TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, 200, &owner,
                                                TModalResult::mrYes);
    EXPECT_EQ(r, TModalResult::mrYes);
    // The lower bound of 190 leaves 10 ms of timer slack; the upper bound catches a box that never
    // closes on its own.
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(UtilsUiTest, AnsweredMessageReturnsThePressedButton)
{
    // The 10000 ms timeout is long enough that only the scheduled click ends the box.
    ClickWhenShown(QStringLiteral("No"));
    EXPECT_EQ(nv::ShowTimedMessage(QStringLiteral("Close Zentor ?"), TMsgDlgType::mtConfirmation,
                                   TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, 10000, nullptr, TModalResult::mrYes),
              TModalResult::mrNo);

    // Help opens the help context and keeps the box up.
    int helpContext = -1;
    // The help handler receives the context number passed as the last argument, 42 here.
    nv::SetHelpHandler([&](int ctx) { helpContext = ctx; });
    ClickWhenShown(QStringLiteral("Help"));
    // The Help click at 50 ms leaves the box up. At 300 ms this nested call schedules the Retry
    // click for about 350 ms, and that click ends the dialog.
    QTimer::singleShot(300, [] { ClickWhenShown(QStringLiteral("Retry")); });
    EXPECT_EQ(nv::OwnerMessageDlg(QStringLiteral("Try again?"), TMsgDlgType::mtWarning,
                                  TMsgDlgBtn::mbRetry | TMsgDlgBtn::mbCancel | TMsgDlgBtn::mbHelp, nullptr, 42),
              TModalResult::mrRetry);
    EXPECT_EQ(helpContext, 42);
    // An empty handler is set so that later tests do not call into this test's captured local.
    nv::SetHelpHandler({});
}

TEST(UtilsUiTest, DefaultAndEscapeButtons)
{
    // Checks the box before closing it with its escape button, so a result of mrNo shows that
    // escape maps to No.
    QTimer::singleShot(50, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text().remove(u'&'), QStringLiteral("Yes"));
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text().remove(u'&'), QStringLiteral("No"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
        box->escapeButton()->click();
    });
    EXPECT_EQ(nv::OwnerMessageDlg(QStringLiteral("Proceed?"), TMsgDlgType::mtConfirmation,
                                  TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, nullptr),
              TModalResult::mrNo);
}

TEST(UtilsUiTest, BoxIsPlacedOverItsOwner)
{
    QWidget owner;
    owner.setGeometry(200, 150, 700, 500);
    owner.show();
    QPoint centreSeen;
    QPoint ownerCentre;
    // Waiting 150 ms gives the box time to be shown and placed before its geometry is read.
    QTimer::singleShot(150, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        centreSeen = box->frameGeometry().center();
        ownerCentre = owner.frameGeometry().center();
        // done(0) ends the box without pressing a button, and the test ignores the result.
        box->done(0);
    });
    nv::ShowTimedMessage(QStringLiteral("Placed"), TMsgDlgType::mtInformation, TMsgDlgBtn::mbOK, 5000, &owner,
                         TModalResult::mrOk);
    // A difference of up to 2 pixels is allowed for rounding when odd sizes are halved.
    EXPECT_LE((centreSeen - ownerCentre).manhattanLength(), 2);
}

class MonitorTest : public TTempHomeTest
{
};

TEST_F(MonitorTest, StoredMonitorBeyondTheCountGivesThePrimary)
{
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    // With no stored value the result is 0. A stored 3 beyond the monitor count falls back to the
    // primary monitor, and MonitorRect falls back in the same way.
    EXPECT_EQ(nv::MonitorFromIni(ini, QStringLiteral("MainUI"), QStringLiteral("MonitorNum")), 0);
    TIniEditor(ini, TFileLocation::PathInFileName).WriteInt(QStringLiteral("MainUI"), QStringLiteral("MonitorNum"), 3);
    EXPECT_EQ(nv::MonitorFromIni(ini, QStringLiteral("MainUI"), QStringLiteral("MonitorNum")), nv::PrimaryMonitorIndex());
    EXPECT_EQ(nv::MonitorRect(3), nv::MonitorRect(nv::PrimaryMonitorIndex()));
}

TEST(WidgetOperatorTest, RoutesTimedAndPlainDialogs)
{
    TWidgetOperator op;
    // The 100 ms timed message closes on its own with mrOk, while Warning blocks until the
    // scheduled OK click closes it.
    EXPECT_EQ(op.ShowTimedMessage(QStringLiteral("Gone soon"), TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK, 100,
                                  TModalResult::mrOk),
              TModalResult::mrOk);
    ClickWhenShown(QStringLiteral("OK"));
    op.Warning(QStringLiteral("Unable to open RDS COM Port"));
}

} // namespace
