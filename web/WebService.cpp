/*
 * TWebService creates, replaces and stops the web server from the ini settings, and feeds it data
 * through a backend of lambdas. It keeps the last now-playing details the controller reports and
 * combines them with the status file's document. Apply first runs when the startup sequence
 * finishes, then after each settings change unless the controller is closing. It keeps a running
 * server when only the accounts differ; otherwise it stops the server and starts a new one.
 * Controller signals about play, posts, RDS, errors and the host connection push the status to
 * open dashboards through Publish, which does nothing while no server runs.
 */
#include "WebService.h"

#include "LogFacade.h"
#include "Main.h"
#include "Settings.h"
#include "StatusFile.h"
#include "WebServer.h"
#include "nvHome.h"
#include "nvUtils.h"

#include <QJsonDocument>

namespace {

// Formats elapsed seconds as hh:mm:ss, with a day count in front once a whole day has passed. For
// example, 93784 seconds gives 1 day, (93784/3600)%24 = 2 hours, (93784/60)%60 = 3 minutes and 4
// seconds, so "1 d 02:03:04".
QString UpTime(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                              .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

} // namespace

TWebService::TWebService(TMainController& controller, TStatusFile& status, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_status(status)
{
    // m_started keeps SettingsApplied from starting the server before startup is done; the first
    // Apply happens here.
    connect(&controller, &TMainController::StartupSequenceFinished, this, [this] {
        m_started = true;
        Apply();
    });
    connect(&controller, &TMainController::SettingsApplied, this, [this] {
        // Skipped while the controller closes, so the server is not built again during shutdown.
        if (m_started && !m_controller.Closing())
            Apply();
    });
    connect(
        &controller, &TMainController::NowPlayingShown, this,
        [this](const QString& cart, const QString& category, const QString& title, const QString& artist) {
            // The time is when this signal arrives, not when the cart began. Status and NowPlaying
            // read these fields on each request.
            m_cart = cart;
            m_category = category;
            m_title = title;
            m_artist = artist;
            m_postTime = QDateTime::currentDateTime();
            Publish();
        });
    connect(&controller, &TMainController::LastPostShown, this,
            [this](const QDateTime&, const QString& text) {
                m_lastPostText = text;
                Publish();
            });
    connect(&controller, &TMainController::LastRdsShown, this, [this](const QString& text) {
        m_lastRds = text;
        Publish();
    });
    // These signals carry no data; Status reads the current error and host state itself.
    connect(&controller, &TMainController::LastErrorChanged, this, &TWebService::Publish);
    connect(&controller, &TMainController::HostConnectionChanged, this, &TWebService::Publish);
}

TWebService::~TWebService() = default;

quint16 TWebService::Port() const
{
    // 0 while no server runs, including after a failed start.
    return m_server ? m_server->Port() : 0;
}

void TWebService::Stop()
{
    if (!m_server)
        return;
    // Only logs when a server was actually running, so disabled or failed setups log nothing here.
    m_server.reset();
    m_controller.WriteAppLog(QStringLiteral("Web"), QStringLiteral("Remote maintenance server stopped."));
}

void TWebService::Apply()
{
    // Before the controller's start it knows no file name yet; the file is the home folder's.
    const QString ini = m_controller.IniFileName().isEmpty()
                            ? nv::JoinPath(nv::ProgramFolder(), QStringLiteral("Zentor.ini"))
                            : m_controller.IniFileName();
    // The settings are read from the file again on every Apply, not taken from the controller's
    // memory.
    const TWebSettings wanted = WebSettings::Load(TZentorIni(ini));
    if (m_server && wanted.Enabled) {
        // Copying the current users into the wanted settings compares everything except the
        // accounts; equality means that at most the accounts changed.
        TWebSettings sameUsers = wanted;
        sameUsers.Users = m_settings.Users;
        if (sameUsers == m_settings) {
            // Only the accounts changed: the server and the other sessions stay.
            if (wanted.Users != m_settings.Users)
                m_server->SetUsers(wanted.Users);
            // Stored even when nothing differs, so m_settings always matches the file.
            m_settings = wanted;
            return;
        }
    }
    // Any other change rebuilds the server. The old one is stopped before the new one listens, so
    // the same address and port are free again.
    Stop();
    m_settings = wanted;
    if (!wanted.Enabled)
        return; // no listening socket while remote maintenance is not allowed
    TWebBackend backend;
    // The lambdas capture this. The server lives in m_server and is destroyed with the service, so
    // they never outlive it. Clock stays empty, so sessions use the system clock.
    backend.Status = [this] {
        return Status();
    };
    backend.NowPlaying = [this] {
        return NowPlaying();
    };
    backend.Data = [this] {
        return m_controller.DataModule();
    };
    backend.Log = [this](const QString& user, const QString& text) {
        m_controller.WriteAppLog(QStringLiteral("Web"), QStringLiteral("[%1] %2").arg(user, text));
    };
    backend.LogFile = [this](const QString& log) {
        return LogFile(log);
    };
    auto server = std::make_unique<TWebServer>(wanted, std::move(backend));
    QString error;
    // On failure m_server stays empty, so Port returns 0 and Publish does nothing until the next
    // Apply. The reason goes both to the app log and to the last error shown to the operator.
    if (!server->Start(&error)) {
        m_controller.WriteAppLog(QStringLiteral("Web"),
                                 QStringLiteral("Remote maintenance server not started: ") + error);
        m_controller.SetLastError(QStringLiteral("Remote maintenance server not started: ") + error);
        return;
    }
    m_server = std::move(server);
    m_controller.WriteAppLog(QStringLiteral("Web"),
                             QStringLiteral("Remote maintenance server \"%1\" listening on %2://%3:%4")
                                 .arg(wanted.RemoteName,
                                      wanted.Tls() ? QStringLiteral("https") : QStringLiteral("http"),
                                      wanted.Address, QString::number(m_server->Port())));
    // The server still runs with no accounts, but no one can log in until one is set.
    if (wanted.Users.isEmpty())
        m_controller.WriteAppLog(
            QStringLiteral("Web"),
            QStringLiteral("No web user yet: set one with zentor --set-web-password USER"));
}

// Any other name gives an empty string, which the backend treats as "no such log".
QString TWebService::LogFile(const QString& log) const
{
    if (log == QStringLiteral("asrun"))
        return CurrentAsRunFileName();
    if (log == QStringLiteral("app"))
        return CurrentAppLogFileName();
    if (log == QStringLiteral("ftp"))
        return nv::JoinPath(nv::ProgramFolder(), QStringLiteral("FTP_Log.txt"));
    if (log == QStringLiteral("rds"))
        return nv::JoinPath(nv::ProgramFolder(), QStringLiteral("RDS_Log.txt"));
    return {};
}

QJsonObject TWebService::NowPlaying() const
{
    return QJsonObject{
        {QStringLiteral("cart"), m_cart},
        {QStringLiteral("category"), m_category},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("artist"), m_artist},
        {QStringLiteral("time"), m_postTime.isValid() ? m_postTime.toString(Qt::ISODate) : QString()}};
}

QJsonObject TWebService::Status() const
{
    // Missing keys in the status document give empty objects and values, so every field below may
    // be empty.
    const QJsonObject health = m_status.Document();
    const QJsonObject host = health.value(QStringLiteral("host")).toObject();
    const QJsonObject ftp = health.value(QStringLiteral("ftp")).toObject();
    const QDateTime started =
        QDateTime::fromString(health.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    QString hostText = host.value(QStringLiteral("state")).toString();
    // The address is added in parentheses only when present; for example, state "up" with address
    // "host1" gives "up (host1)".
    if (!host.value(QStringLiteral("address")).toString().isEmpty())
        hostText += QStringLiteral(" (") + host.value(QStringLiteral("address")).toString() + u')';
    return QJsonObject{
        {QStringLiteral("cart"), m_cart},
        {QStringLiteral("category"), m_category},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("artist"), m_artist},
        {QStringLiteral("postTime"),
         m_postTime.isValid() ? m_postTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString()},
        {QStringLiteral("lastPostText"), m_lastPostText},
        {QStringLiteral("lastRds"), m_lastRds},
        {QStringLiteral("lastError"), m_controller.LastError()},
        {QStringLiteral("host"), hostText},
        {QStringLiteral("encoder"),
         health.value(QStringLiteral("encoder")).toObject().value(QStringLiteral("state"))},
        {QStringLiteral("ftp"), ftp.value(QStringLiteral("state"))},
        {QStringLiteral("queue"), ftp.value(QStringLiteral("queue")).toInt()},
        {QStringLiteral("state"), health.value(QStringLiteral("state"))},
        {QStringLiteral("started"), health.value(QStringLiteral("started"))},
        {QStringLiteral("upTime"),
         started.isValid() ? UpTime(started.secsTo(QDateTime::currentDateTime())) : QString()},
        {QStringLiteral("version"), health.value(QStringLiteral("version"))},
        {QStringLiteral("remoteName"), m_settings.RemoteName},
    };
}

void TWebService::Publish()
{
    if (m_server)
        m_server->PublishStatus();
}
