#pragma once

#include "WebSettings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <memory>

class TMainController;
class TStatusFile;
class TWebServer;

// Runs the remote maintenance server for a running Zentor: made and started from the
// settings once the start-up sequence has run, made again when applied settings change it
// (SIGHUP, the preferences), stopped when General.AllowRemote is off or Zentor closes. Keeps
// what the dashboard shows and pushes it to open dashboards on every post.
class TWebService final : public QObject
{
    Q_OBJECT

public:
    TWebService(TMainController& controller, TStatusFile& status, QObject* parent = nullptr);
    ~TWebService() override;

    // Reads the settings and starts, restarts or stops the server to match them.
    void Apply();
    void Stop();
    // The port listened on; 0 when not listening.
    quint16 Port() const;

    QJsonObject Status() const;
    QJsonObject NowPlaying() const;

private:
    void Publish();
    QString LogFile(const QString& log) const;

    TMainController& m_controller;
    TStatusFile& m_status;
    TWebSettings m_settings;
    std::unique_ptr<TWebServer> m_server;
    bool m_started = false; // the start-up sequence has run
    QString m_cart, m_category, m_title, m_artist;
    QDateTime m_postTime;
    QString m_lastPostText;
    QString m_lastRds;
};
