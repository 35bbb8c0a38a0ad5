#include "IPWind.h"
#include "TestHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvUtilsUi.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

class PlacedWindowTest : public TTempHomeTest
{
protected:
    void Ini(const QString& key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QStringLiteral("IpMsgDlg"), key, value);
    }
    THeadlessOperator op;
};

// A place saved on a monitor that is gone is taken on the primary one; the place and the beep
// box come back after a restart, and the window returns to its place whenever it is shown.
TEST_F(PlacedWindowTest, PlaceAndBeepSurviveARestart)
{
    const QString ini = PathOf(QStringLiteral("Zentor.ini"));
    Ini(QStringLiteral("FMonitorNum"), QStringLiteral("5"));
    Ini(QStringLiteral("FLeft"), QStringLiteral("10"));
    Ini(QStringLiteral("FTop"), QStringLiteral("20"));
    Ini(QStringLiteral("FWidth"), QStringLiteral("500"));
    Ini(QStringLiteral("FHeight"), QStringLiteral("300"));
    Ini(QStringLiteral("Beep"), QStringLiteral("True"));
    const QRect primary = nv::MonitorRect(nv::PrimaryMonitorIndex());
    {
        TfrmIPInfo chat(nullptr, op);
        chat.RestoreWindowPos(ini, QStringLiteral("IpMsgDlg"));
        EXPECT_EQ(chat.pos(), primary.topLeft() + QPoint(10, 20));
        EXPECT_EQ(chat.size(), QSize(500, 300));
        EXPECT_TRUE(chat.BeepBox()->isChecked());
        chat.show();
        chat.move(primary.topLeft() + QPoint(30, 40));
        chat.hide();
        chat.move(primary.topLeft() + QPoint(300, 300)); // while hidden: not a place of its own
        chat.show();
        EXPECT_EQ(chat.pos(), primary.topLeft() + QPoint(30, 40));
        chat.BeepBox()->setChecked(false);
        chat.SaveWindowPos(ini, QStringLiteral("IpMsgDlg"));
    }
    const TnvIniFile file(ini);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("IpMsgDlg"), QStringLiteral("FLeft"), -1), 30);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("IpMsgDlg"), QStringLiteral("FTop"), -1), 40);
    EXPECT_FALSE(file.ReadBool(QStringLiteral("IpMsgDlg"), QStringLiteral("Beep"), true));
    TfrmIPInfo again(nullptr, op);
    again.RestoreWindowPos(ini, QStringLiteral("IpMsgDlg"));
    EXPECT_EQ(again.pos(), primary.topLeft() + QPoint(30, 40));
    EXPECT_FALSE(again.BeepBox()->isChecked());
}

} // namespace
