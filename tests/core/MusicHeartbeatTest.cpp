/*
 * Tests of the periodic music heartbeat. When auto-update is enabled in the MusicData section of
 * Zentor.ini, each tick compares the export file's modification time with the stored date and
 * imports only a newer file. A negative import type only logs the change. A failed import stores
 * no date, so the next tick retries. A table check or an operator import running at the same time
 * makes the other side wait or skip. The fixture collects log lines as "[tag] message" and sets
 * the heartbeat period to an hour, so ticks come only from the test's own MusicHeartBeat calls.
 */
#include "LogFacade.h"
#include "Main.h"
#include "MusicMaint.h"
#include "TestHome.h"
#include "dmDB.h"
#include "ffMusicUtil.h"
#include "ffTable.h"
#include "nvIniFiles.h"
#include "nvUtils.h"

#include <QFile>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

class MusicHeartbeatTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        // The controller is built in SetUp, after the temporary home exists, rather than as a
        // member initializer, which would run before SetUp. It is reset first in TearDown, before
        // the logs stop.
        controller = std::make_unique<TMainController>(op, QStringList());
        controller->SetLogSink([this](const QString& tag, const QString& msg) { log.append(u'[' + tag + QStringLiteral("] ") + msg); });
        controller->Timings().MusicHeartbeatMs = 3600000; // ticks are driven by the test
        controller->FormCreate();
        Ini("AutoUpdateEnabled", QStringLiteral("True"));
        Ini("AutoUpdateFileName", PathOf(QStringLiteral("export.dat")));
        Ini("AutoUpdateImportType", QStringLiteral("0"));
    }
    void TearDown() override
    {
        controller.reset();
        StopAsRunLog();
        StopAppLog();
        TffAliases::DeleteAlias(QStringLiteral("Zentor"));
        TTempHomeTest::TearDown();
    }
    void Ini(const char* key, const QString& value)
    {
        TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
            .WriteStr(QStringLiteral("MusicData"), QString::fromLatin1(key), value);
    }
    // The export with one song, written at the given time (seconds since 1970, UTC).
    void Export(const char* title, time_t when)
    {
        // Each record is "xx@C001  ", then "Artist" padded to 37 columns, then the title, ending
        // with CRLF.
        const QByteArray line = "xx@C001  " + QByteArray("Artist").leftJustified(37, ' ') + title + "\r\n";
        WriteFile(QStringLiteral("export.dat"), line);
        // Access and modification times are both set to when, so the heartbeat sees exactly the
        // date the test chose.
        const utimbuf t{when, when};
        ASSERT_EQ(::utime(QFile::encodeName(PathOf(QStringLiteral("export.dat"))).constData(), &t), 0);
    }
    QString Title()
    {
        TffTable& music = *controller->DataModule()->ffMusic;
        // Returns an empty string when cart C001 is absent.
        return music.FindKey({QStringLiteral("C001")}) ? music.FieldByName(QStringLiteral("Title")).AsString() : QString();
    }
    // Counts the import start lines logged so far, one for each import actually begun.
    int Imports() const { return log.filter(QStringLiteral("Starting music data import")).size(); }

    THeadlessOperator op;
    std::unique_ptr<TMainController> controller;
    QStringList log;
};

TEST_F(MusicHeartbeatTest, NewerFilesAreImportedOnce)
{
    const time_t t0 = 1394024709; // 2014-03-05 13:05:09 UTC
    Export("First", t0);
    controller->StartMusicHeartbeat();
    ASSERT_TRUE(controller->MusicAutoUpdateEnabled());
    controller->MusicHeartBeat();
    EXPECT_EQ(Title(), QStringLiteral("First"));
    // No date is stored yet, so the old value prints as 1899-12-30.
    EXPECT_TRUE(log.contains(QStringLiteral("[Zentor] HeartBeatEvent: Source music file change. Old: 1899-12-30 00:00:00.000 "
                                            "New: 2014-03-05 13:05:09.000 (UTC)")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Zentor] HeartBeatEvent: Music import properties validated.")));
    const double stored = TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
                              .ReadFloat(QStringLiteral("MusicData"), QStringLiteral("LastMusicSourceFileDate"), 0);
    // The stored date is the file time as fractional days, compared to within 1e-9 day.
    EXPECT_NEAR(stored, nv::DateTimeToDays(QDateTime::fromSecsSinceEpoch(t0, Qt::UTC)), 1e-9);
    EXPECT_TRUE(ReadFile(QStringLiteral("MusicImport_EventLog.Txt")).contains("[pImportGenericCCC]"));

    controller->MusicHeartBeat(); // unchanged: nothing
    Export("Barely", t0); // rewritten but within the same 0.00001 day
    controller->MusicHeartBeat();
    // An older file is not imported either; only a newer one counts.
    Export("Older", t0 - 3600);
    controller->MusicHeartBeat();
    EXPECT_EQ(Imports(), 1);
    EXPECT_EQ(Title(), QStringLiteral("First"));

    // Sixty seconds is 60/86400 ≈ 0.000694 day, well past the threshold, so this one imports.
    Export("Second", t0 + 60);
    controller->MusicHeartBeat();
    EXPECT_EQ(Imports(), 2);
    EXPECT_EQ(Title(), QStringLiteral("Second"));
}

TEST_F(MusicHeartbeatTest, NegativeTypeIsOnlyLoggedAndFailuresAreRetried)
{
    Export("Song", 1394024709);
    Ini("AutoUpdateImportType", QStringLiteral("-1"));
    controller->StartMusicHeartbeat();
    controller->MusicHeartBeat();
    controller->MusicHeartBeat();
    // With a negative type no date is stored, so both ticks see the same change and log it again.
    EXPECT_EQ(log.filter(QStringLiteral("Source music file change")).size(), 2);
    EXPECT_EQ(Imports(), 0);

    Ini("AutoUpdateImportType", QStringLiteral("3")); // not a music data file: the import fails
    controller->MusicHeartBeat();
    controller->MusicHeartBeat();
    EXPECT_EQ(log.filter(QStringLiteral("fImportMusicData: Music data import failed.")).size(), 2);
    // Each failure leaves the stored date at zero, so every tick retries and logs the failure.
    EXPECT_EQ(controller->LastMusicSourceDate(), 0.0);

    Ini("AutoUpdateEnabled", QStringLiteral("False")); // read once after start-up only
    Ini("AutoUpdateImportType", QStringLiteral("0"));
    controller->MusicHeartBeat();
    // The tick still imports although the file now says False, because the enabled flag was read
    // only at StartMusicHeartbeat.
    EXPECT_EQ(Title(), QStringLiteral("Song"));
}

// The import lets messages run between songs; a table check asked for meanwhile (the menu
// command) must not close the handle the import writes to.
TEST_F(MusicHeartbeatTest, TableCheckWaitsWhileAnImportRuns)
{
    QByteArray lines;
    // Thirty records make the import long enough to let messages run between songs.
    for (int i = 0; i < 30; ++i)
        lines += "xx@C" + QByteArray::number(i).rightJustified(3, '0') + "  " +
                 QByteArray("Artist").leftJustified(37, ' ') + "Title\r\n";
    WriteFile(QStringLiteral("export.dat"), lines);
    controller->StartMusicHeartbeat();
    TdmData& data = *controller->DataModule();
    ASSERT_TRUE(data.fUpdateDbVersionNumber(QStringLiteral("1")));
    // The check is queued so that it runs from the message loop while the import below is in
    // progress.
    QMetaObject::invokeMethod(
        controller.get(), [this] { controller->CheckDatabaseTables(false); }, Qt::QueuedConnection);
    controller->MusicHeartBeat();
    ASSERT_FALSE(op.Asked().empty());
    // The queued check is refused with this notice instead of running, and the import finishes all
    // 30 records.
    EXPECT_EQ(op.Asked().back().Text,
              QStringLiteral("The database is busy with a table check or a music import. "
                             "Please try again when it is done."));
    EXPECT_EQ(data.ffMusic->RecordCount(), 30);
    EXPECT_EQ(log.filter(QStringLiteral("fImportMusicData: Music data import complete.")).size(), 1);

    // Once the import is done the check runs.
    op.QueueAnswer(TModalResult::mrYes);
    op.QueueAnswer(TModalResult::mrNo);
    controller->CheckDatabaseTables(false);
    EXPECT_EQ(log.back(), QStringLiteral("[ChkTblUpdt] Database table updates succeeded!"));
    EXPECT_EQ(data.ffMusic->RecordCount(), 30);
}

} // namespace

namespace {

// The progress window of an operator job; a heartbeat comes due while it moves.
class THeartbeatDuringJob final : public IMusicProgress
{
public:
    explicit THeartbeatDuringJob(TMainController& controller)
        : m_controller(controller)
    {
    }
    // Every progress update fires a heartbeat, so a tick falls due while the operator's job is
    // still running.
    void Show(const QString&, int) override { m_controller.MusicHeartBeat(); }
    void SetPosition(int) override { m_controller.MusicHeartBeat(); }
    void Close() override {}

private:
    TMainController& m_controller;
};

// A view that needs no dialogs: it picks import type 0 and returns File as the chosen file.
class TNoWindow final : public IMusicMaintView
{
public:
    bool ChooseMusicSystem(int, int* type) override
    {
        *type = 0;
        return true;
    }
    bool ChooseImportFile(const QString&, const QString&, QString* fileName) override
    {
        *fileName = File;
        return true;
    }
    void ShowTextFile(const QString&) override {}
    void DetachGrid() override {}
    void AttachGrid() override {}
    QString File;
};

TEST_F(MusicHeartbeatTest, AHeartbeatDueDuringAnOperatorImportIsSkippedAndLogged)
{
    Export("Watched", 1394024709);
    controller->StartMusicHeartbeat();
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += "xx@D" + QByteArray::number(i).rightJustified(3, '0') + "  " + QByteArray("Artist").leftJustified(37, ' ')
                 + "Title\r\n";
    WriteFile(QStringLiteral("operator.dat"), lines);
    TNoWindow view;
    view.File = PathOf(QStringLiteral("operator.dat"));
    THeartbeatDuringJob progress(*controller);
    TMusicMaint maint(*controller->DataModule(), op, view, PathOf(QStringLiteral("Zentor.ini")), {}, &progress);
    op.QueueAnswer(TModalResult::mrNo); // declines the auto-update
    ASSERT_TRUE(maint.ImportData());
    // The heartbeat tick during the operator's import is skipped and logged as busy, and the
    // operator's 30 records land in ffEditMusic.
    EXPECT_EQ(Imports(), 0) << log.join(u'\n').toStdString();
    EXPECT_GE(log.filter(QStringLiteral("The database is busy, music data import from")).size(), 1);
    EXPECT_EQ(controller->DataModule()->ffEditMusic->RecordCount(), 30);

    // Once the operator's import is done the next heartbeat imports the watched file.
    controller->MusicHeartBeat();
    EXPECT_EQ(Imports(), 1);
    EXPECT_EQ(Title(), QStringLiteral("Watched"));
}

TEST_F(MusicHeartbeatTest, AcceptingTheAutoUpdateAfterAnImportStartsItAtOnce)
{
    Ini("AutoUpdateEnabled", QStringLiteral("False"));
    controller->StartMusicHeartbeat();
    ASSERT_FALSE(controller->MusicAutoUpdateEnabled());
    Export("Imported", 1394024709);
    TNoWindow view;
    view.File = PathOf(QStringLiteral("export.dat"));
    // The first callback stores the imported file's date in the controller, and the second enables
    // auto-update. Answering Yes therefore turns the heartbeat on at once, with the date already
    // recorded.
    TMusicMaint maint(*controller->DataModule(), op, view, PathOf(QStringLiteral("Zentor.ini")),
                      {[this](double days) { controller->SetLastMusicSourceDate(days); },
                       [this] { controller->EnableMusicAutoUpdate(); }});
    op.QueueAnswer(TModalResult::mrYes);
    ASSERT_TRUE(maint.ImportData());
    EXPECT_TRUE(controller->MusicAutoUpdateEnabled());
    controller->MusicHeartBeat(); // the file is the one just imported: nothing to do
    EXPECT_EQ(log.filter(QStringLiteral("Source music file change")).size(), 0);
    // A file sixty seconds newer than the recorded date is imported on the next tick.
    Export("Changed", 1394024709 + 60);
    controller->MusicHeartBeat();
    EXPECT_EQ(Imports(), 1);
    EXPECT_EQ(Title(), QStringLiteral("Changed"));
}

} // namespace
