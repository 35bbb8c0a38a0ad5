/*
 * Drives the real Zentor binary, run headless, through faults for tests. SetUp seeds a fresh
 * database in the temporary home. StartPeers starts the host, FTP and encoder simulators and
 * writes Zentor.ini with the ports they report, so it must run before StartZentor. Play sends play
 * starts through the host and records each cart in sent. ExpectEveryPlayLoggedOnce matches the
 * fixed-column as-run files against sent, then runs SQLite's integrity check. THoldingProcess runs
 * a Python helper that keeps a lock until its standard input closes.
 */
#include "FaultRun.h"

#include "ChildProcess.h"
#include "TestWait.h"
#include "dbSchema.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvScramble.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <sqlite3.h>

THoldingProcess::THoldingProcess()
{
    EndsWithTest(m_process);
}

THoldingProcess::~THoldingProcess()
{
    Release();
}

bool THoldingProcess::Start(const QString& script, const QStringList& args)
{
    // Debian's interpreter: another python3 on the PATH may lack the modules.
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!m_process.waitForStarted(5000))
        return false;
    QByteArray said;
    QElapsedTimer t;
    t.start();
    // Output is gathered across reads because "holding" may arrive in pieces. The loop stops after
    // 10 s or as soon as the helper exits, so a script that dies before taking its lock makes
    // Start return false instead of hanging.
    while (!said.contains("holding") && t.elapsed() < 10000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        said += m_process.readAllStandardOutput();
    }
    return said.contains("holding");
}

void THoldingProcess::Release()
{
    // Does nothing when the helper never started or was already released, so the destructor may
    // follow an explicit Release.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing stdin ends the script's sys.stdin.read(), and it lets go; the database script
    // commits first. The helper is killed only if it has not ended within 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

QString TFaultRunTest::CartName(int n)
{
    // Zero-padded to three digits: 7 gives "M007" and 42 gives "M042".
    return QStringLiteral("M%1").arg(n, 3, 10, QLatin1Char('0'));
}

void TFaultRunTest::SetUp()
{
    TTempHomeTest::SetUp();
    EndsWithTest(zentor);
    // Data is where DatabaseFile expects Zentor.db.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Data"))));
    SeedDatabase();
}

void TFaultRunTest::TearDown()
{
    // A Zentor left running, for instance after a failed assertion, is killed before the alias and
    // the home folder go.
    if (zentor.state() != QProcess::NotRunning) {
        zentor.kill();
        zentor.waitForFinished(5000);
    }
    TffAliases::DeleteAlias(QStringLiteral("Zentor"));
    TTempHomeTest::TearDown();
}

// The database as Zentor's first start makes it, with the music category and a song for
// every cart the tests play, so each play start reaches the billboard, the upload and the
// encoder.
void TFaultRunTest::SeedDatabase()
{
    {
        // Scoped, so the activation objects are gone before TffDatabase opens the alias on the
        // same database. On failure, the reported location goes into the assertion message.
        THeadlessOperator op;
        TdmData data(op, {});
        QString location;
        ASSERT_TRUE(data.fActivateDb(false, QString(), &location)) << location.toStdString();
    }
    TffDatabase db;
    db.AliasName = QStringLiteral("Zentor");
    db.Open();
    {
        TffTable cats(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
        TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
        cats.Open();
        music.Open();
        // MUSIC may already exist after activation, so it is edited rather than inserted twice;
        // its mask is set either way. JINGLE is always inserted.
        if (cats.FindKey({QStringLiteral("MUSIC")})) {
            cats.Edit();
        } else {
            cats.Insert();
            cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("MUSIC"));
        }
        cats.FieldByName(QStringLiteral("Masks")).SetAsString(QStringLiteral("M###"));
        cats.Post();
        // Jingles post the alternate message of their category, which notes in the database
        // when it was posted: the one write a play start makes there.
        cats.Insert();
        cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("JINGLE"));
        cats.FieldByName(QStringLiteral("Masks")).SetAsString(QStringLiteral("J###"));
        cats.Post();
        TffTable msgs(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
        // The hook is set before the insert so that posting the message goes through it.
        msgs.BeforePost = ZentorSchema::MessageBeforePost;
        msgs.Open();
        msgs.Insert();
        msgs.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("JINGLE"));
        msgs.FieldByName(QStringLiteral("Desc")).SetAsString(QStringLiteral("Station promo"));
        msgs.FieldByName(QStringLiteral("Line1")).SetAsString(QStringLiteral("KZEN 101.5"));
        msgs.FieldByName(QStringLiteral("Line2")).SetAsString(QStringLiteral("The sound of the valley"));
        msgs.FieldByName(QStringLiteral("Line3")).SetAsString(QString());
        // A range from 2000 to 2999 keeps the message current on whatever day the test runs.
        msgs.FieldByName(QStringLiteral("BegDate")).SetAsDate(QDate(2000, 1, 1));
        msgs.FieldByName(QStringLiteral("EndDate")).SetAsDate(QDate(2999, 12, 31));
        msgs.Post();
        // Songs exist for M001 to M040; carts played past kSongs have no row.
        for (int n = 1; n <= kSongs; ++n) {
            music.Insert();
            music.FieldByName(QStringLiteral("CartNo")).SetAsString(CartName(n));
            music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Song ") + CartName(n));
            music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral("Artist %1").arg(n));
            music.Post();
        }
    }
    // Closed so this process holds nothing open on the database when Zentor starts.
    db.Close();
}

void TFaultRunTest::Ini(const char* section, const char* key, const QString& value) const
{
    TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName)
        .WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

void TFaultRunTest::StartPeers()
{
    // An ASSERT in a void method only returns from it; callers check HasFatalFailure before going
    // on.
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(ftp.Start());
    ASSERT_TRUE(encoder.Start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"), QStringLiteral("2")}));
    out = PathOf(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    Ini("General", "ConnectType", QStringLiteral("1"));
    Ini("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    Ini("TCPIP", "ListenPort", QString::number(host.TextPort()));
    Ini("TCPIP", "XfrPort", QString::number(host.XfrPort()));
    Ini("Music", "UseMusic", QStringLiteral("True"));
    Ini("General", "AltMessages", QStringLiteral("True"));
    Ini("Posting", "TextDir", out);
    Ini("Posting", "TxtBB", QStringLiteral("Now playing on KZEN..."));
    Ini("Posting", "PostTxtFTP", QStringLiteral("True"));
    Ini("FTP", "ServerURL", QStringLiteral("127.0.0.1"));
    Ini("FTP", "Port", QString::number(ftp.Port()));
    Ini("FTP", "PassiveMode", QStringLiteral("True"));
    Ini("FTP", "UserName", ftp.User());
    // The password is written through nv::ScrambleByPosition rather than in plain text.
    Ini("FTP", "Pwd", nv::ScrambleByPosition(ftp.Password()));
    Ini("RDS", "Enabled", QStringLiteral("True"));
    Ini("RDS", "Encoder", QStringLiteral("2"));
    Ini("RDS", "CommMode", QStringLiteral("1"));
    Ini("RDS", "RDS_IP_Addr", QStringLiteral("127.0.0.1"));
    Ini("RDS", "RDS_IP_Port", QString::number(encoder.Port()));
}

void TFaultRunTest::StartZentor()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables no display server is reachable. Merged channels let readAll collect
    // stdout and stderr together for Diagnostics.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    zentor.setProcessEnvironment(env);
    zentor.setProcessChannelMode(QProcess::MergedChannels);
    zentor.start(QStringLiteral(ZENTOR_BINARY),
                 {QStringLiteral("--headless"), QStringLiteral("--home"), Home()});
    ASSERT_TRUE(zentor.waitForStarted(10000));
}

bool TFaultRunTest::StopZentor()
{
    if (zentor.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(zentor.processId()), SIGTERM);
    const bool ended = zentor.waitForFinished(15000);
    zentorOutput += QString::fromLocal8Bit(zentor.readAll());
    if (!ended) {
        zentor.kill();
        zentor.waitForFinished(5000);
    }
    return ended && zentor.exitStatus() == QProcess::NormalExit && zentor.exitCode() == 0;
}

void TFaultRunTest::KillZentor()
{
    // No shutdown runs. Its output is still collected afterwards for Diagnostics.
    zentor.kill(); // SIGKILL
    zentor.waitForFinished(5000);
    zentorOutput += QString::fromLocal8Bit(zentor.readAll());
}

bool TFaultRunTest::WaitForLogin(int logins, int timeoutMs)
{
    // Counts "recv 1Zentor" over the host's whole output, so logins is a running total: after two
    // reconnects, wait for 3.
    return WaitUntil([&] { return host.Output().count(QStringLiteral("recv 1Zentor")) >= logins; },
                     timeoutMs);
}

QString TFaultRunTest::Play()
{
    // Each call takes the next number, so Play() never repeats a cart; Play(cart) leaves the
    // counter alone.
    return Play(CartName(m_nextCart++));
}

QString TFaultRunTest::Play(const QString& cart)
{
    // For example, cart M001 sends "1PM001  0 03:25 0".
    host.Send(QStringLiteral("1P") + cart + QStringLiteral("  0 03:25 0"));
    sent.append(cart);
    return cart;
}

QList<TAsRunLine> TFaultRunTest::AsRunLines() const
{
    QList<TAsRunLine> lines;
    // Sorting by name puts the yyyyMMdd-prefixed files in date order.
    const QStringList files =
        QDir(Home()).entryList({QStringLiteral("*_Zentor_Log.Txt")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(PathOf(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (QByteArray raw : bytes.split('\n')) {
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (raw.isEmpty())
                continue;
            TAsRunLine line;
            line.Raw = raw;
            // Fixed columns: the cart is at 24–27, the status at 66–75 and the message at 77–146.
            // A line too short for an offset yields an empty field.
            line.Cart = QString::fromLatin1(raw.mid(24, 4)).trimmed();
            line.Status = QString::fromLatin1(raw.mid(66, 10)).trimmed();
            line.Message = QString::fromLatin1(raw.mid(77, 70)).trimmed();
            lines.append(line);
        }
    }
    return lines;
}

void TFaultRunTest::ExpectEveryPlayLoggedOnce(int timeoutMs)
{
    // Counts every cart in the files, including entries for carts that were never sent, such as
    // the start entry.
    const auto logged = [&] {
        QMap<QString, int> count;
        for (const TAsRunLine& l : AsRunLines())
            ++count[l.Cart];
        return count;
    };
    // The wait's result is not checked. On timeout, the per-cart counts below report what is
    // missing.
    WaitUntil(
        [&] {
            const QMap<QString, int> count = logged();
            return std::all_of(sent.begin(), sent.end(),
                               [&](const QString& c) { return count.value(c) > 0; });
        },
        timeoutMs);
    const QList<TAsRunLine> lines = AsRunLines();
    const QMap<QString, int> count = logged();
    int ok = 0;
    int failed = 0;
    int entries = 0;
    for (const TAsRunLine& l : lines) {
        // The width check covers every line, not only lines for sent carts.
        EXPECT_EQ(l.Raw.size(), 219) << l.Raw.toStdString();
        if (!sent.contains(l.Cart))
            continue;
        ++entries;
        (l.Status == QStringLiteral("OK") ? ok : failed)++;
        EXPECT_TRUE(l.Status == QStringLiteral("OK") ||
                    (l.Status == QStringLiteral("Failed") && !l.Message.isEmpty()))
            << l.Raw.toStdString();
    }
    // A cart with no entry and a cart with two entries both fail here.
    for (const QString& cart : sent)
        EXPECT_EQ(count.value(cart), 1)
            << cart.toStdString() << " has " << count.value(cart) << " as-run entries";
    // qsizetype is cast so that it matches %lld on every platform.
    std::printf("[ counts ] %s: sent %lld, logged %d (OK %d, Failed %d)\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                static_cast<long long>(sent.size()), entries, ok, failed);
    std::fflush(stdout);
    ExpectDatabaseSound();
}

QString TFaultRunTest::DatabaseFile() const
{
    return PathOf(QStringLiteral("Data/Zentor.db"));
}

void TFaultRunTest::ExpectDatabaseSound() const
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DatabaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    // The 10 s busy timeout lets the check wait while Zentor or a locking helper holds the
    // database.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    QString result;
    // The result equals "ok" only when the check returns that single row. If the prepare fails,
    // the error text becomes the result and the expectation fails.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    } else {
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    // sqlite3_finalize accepts the null statement left by a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(result, QStringLiteral("ok"));
}

QString TFaultRunTest::Diagnostics()
{
    // Pending output is added to zentorOutput so later calls keep it. Only the last 6000 bytes of
    // the application log are appended.
    zentorOutput += QString::fromLocal8Bit(zentor.readAll());
    return QStringLiteral("--- zentor output:\n") + zentorOutput +
           QStringLiteral("\n--- application log:\n") +
           QString::fromLocal8Bit(ReadFile(QStringLiteral("ZentorAppInfo.txt")).right(6000));
}
