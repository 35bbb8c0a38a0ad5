#pragma once

#include "FtpServer.h"
#include "PeerProcesses.h"
#include "TestHome.h"

#include <QByteArrayList>
#include <QMap>
#include <QProcess>
#include <QStringList>

// A helper process that takes hold of something (a file lock, a database write lock) and
// keeps it until its standard input closes. Let go when it goes, also when a test fails.
class THoldingProcess
{
public:
    THoldingProcess();
    ~THoldingProcess();
    // Runs the Python script with the arguments and waits for it to print "holding".
    bool Start(const QString& script, const QStringList& args);
    void Release();

private:
    QProcess m_process;
};

// One as-run line as the fault tests read it.
struct TAsRunLine
{
    QByteArray Raw; // without its CR LF
    QString Cart;
    QString Status;
    QString Message;
};

// Zentor as a station runs it (the real binary, headless, with the host simulator over TCP, a
// real FTP server and the encoder simulator), and what every fault must leave behind: each
// play start the host sent has exactly one as-run entry saying what happened, every as-run
// line is 219 columns wide, and the database passes its integrity check.
class TFaultRunTest : public TTempHomeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The peers and the settings that point Zentor at them; then Zentor itself.
    void StartPeers();
    void StartZentor();
    // SIGTERM and a wait; false (and a kill) when it does not end in time.
    bool StopZentor();
    void KillZentor();
    bool ZentorRunning() const { return zentor.state() == QProcess::Running; }
    // Waits until the host has seen Zentor log in `logins` times in all.
    bool WaitForLogin(int logins, int timeoutMs = 20000);

    // The host plays a new music cart, or the cart given; it counts as sent.
    QString Play();
    QString Play(const QString& cart);
    // Every as-run line of the home folder's as-run files, in file order.
    QList<TAsRunLine> AsRunLines() const;
    // Waits until every cart sent has an entry, then checks the run; prints sent and logged.
    void ExpectEveryPlayLoggedOnce(int timeoutMs = 30000);
    void ExpectDatabaseSound() const;
    QString DatabaseFile() const;

    void Ini(const char* section, const char* key, const QString& value) const;
    QString Diagnostics();
    void SeedDatabase();
    // The n-th cart the tests play, "M001" on; the database has a song for each of the first
    // kSongs.
    static QString CartName(int n);
    static constexpr int kSongs = 40;

    QProcess zentor;
    THostSimProcess host;
    TFtpServer ftp;
    TRdsSimProcess encoder;
    QStringList sent;
    QString out;
    QString zentorOutput;

private:
    int m_nextCart = 1;
};
