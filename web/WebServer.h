#pragma once

#include "WebSessions.h"
#include "WebSettings.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <vector>

class QTcpSocket;
class TWebListener;
class TdmData;

// What the server shows and changes, given by its owner. Every member is called on the main
// thread, during a request.
struct TWebBackend
{
    std::function<QJsonObject()> Status;     // the dashboard's fields
    std::function<QJsonObject()> NowPlaying; // what /api/nowplaying tells a station's website
    std::function<TdmData*()> Data;          // the database service; null when there is none
    // A change made in the browser, for the application log.
    std::function<void(const QString& user, const QString& text)> Log;
    // The file of a log: "asrun" (today's), "app", "ftp" or "rds"; empty when there is none.
    std::function<QString(const QString& log)> LogFile;
    TWebSessions::TClock Clock; // for sessions and lock-outs; the system clock when empty
};

// The remote maintenance server: a few server-rendered pages, a read-only JSON API and a
// stream of server-sent events, behind a login. It runs on the main thread, so its database
// work takes turns with play starts instead of racing them. Only the login page, the
// compiled-in assets and (when allowed) /api/nowplaying answer without a session.
class TWebServer final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    TWebServer(const TWebSettings& settings, TWebBackend backend, QObject* parent = nullptr);
    ~TWebServer() override;

    // Listens on the settings' address and port (HTTPS when a certificate and key are set);
    // false with the reason when it cannot.
    bool Start(QString* error);
    quint16 Port();
    // The accounts changed (SIGHUP): sessions of removed or changed accounts end.
    void SetUsers(const QMap<QString, QString>& users);
    // Sends the current status to every open dashboard.
    void PublishStatus();
    TWebSessions& Sessions() { return m_sessions; }
    // Closes connections that brought no whole request for a while (a timer does it too).
    void CloseIdleConnections();

    struct TRequest
    {
        QHttpServerRequest::Method Method = QHttpServerRequest::Method::Unknown;
        QString Path;
        QUrlQuery Query;
        QUrlQuery Form;
        QString Address;
        QString Host; // the name the browser used, lower case, without the port
        QByteArray Token;
        TWebSession* Session = nullptr;
        QString Field(const QString& name) const;      // a form field, fully decoded
        QString QueryValue(const QString& name) const; // a query item, fully decoded
    };
    struct TReply
    {
        int Status = 200;
        QByteArray Type = "text/html; charset=utf-8";
        QByteArray Body;
        QList<QPair<QByteArray, QByteArray>> Headers;
    };

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    // The browser reached the server by one of its own names.
    bool KnownHost(const QString& host) const;
    TReply Dispatch(TRequest& r, QTcpSocket* socket, bool* streaming);
    TReply Asset(const QString& path) const;
    TReply LoginPage(const TRequest& r, const QString& notice, int status = 200) const;
    TReply DoLogin(TRequest& r);
    TReply DoLogout(TRequest& r);
    TReply Redirect(const QString& to) const;
    TReply Json(const QJsonObject& object) const;
    TReply Page(const TRequest& r, const QString& title, const QString& active, const QString& body,
                int status = 200) const;
    // The outcome of a change, shown on the next page, and the way there.
    TReply After(TRequest& r, const QString& to, const QString& error, const QString& done);
    TReply Refused(int status, const QString& text) const;

    // Pages (WebPages.cpp).
    TReply Dashboard(const TRequest& r) const;
    TReply CataloguePage(const TRequest& r) const;
    TReply MusicPage(const TRequest& r) const;
    TReply LogsPage(const TRequest& r) const;
    TReply Confirm(const TRequest& r, const QString& question, const QString& action,
                   const QList<QPair<QString, QString>>& fields, const QString& back) const;
    // Changes (WebActions.cpp).
    TReply Change(TRequest& r);

    void OpenEvents(const TRequest& r, QTcpSocket* socket);
    QByteArray StatusEvent() const;
    // headOnly: the answer to HEAD, its length told but no body sent.
    void Send(QTcpSocket* socket, const TReply& reply, bool headOnly = false) const;
    void LogChange(const TRequest& r, const QString& text) const;

    TWebSettings m_settings;
    TWebBackend m_backend;
    TWebSessions m_sessions;
    struct TListener
    {
        QPointer<QTcpSocket> Socket;
        QByteArray Token;
    };
    std::vector<TListener> m_listeners;
    TWebListener* m_listener = nullptr; // a child, once listening
    QTimer m_heartbeat;                 // keeps event streams alive through proxies and finds dead ones
};
