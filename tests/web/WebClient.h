/*
 * Gives tests a blocking HTTP/1.1 client that opens a new loopback socket for each request, plain
 * or TLS, and returns the parsed reply. Send builds the request by hand from the method, target,
 * Host, Cookie and form headers, writes it, then runs WaitUntil until the body named by
 * Content-Length is complete or the server closes. It then splits the data into status, headers
 * and body. Get and Post are thin wrappers over Send. Cookie is the only state carried between
 * calls: it is taken from a session Set-Cookie and sent on every later request.
 */
#pragma once

#include "TestWait.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslSocket>
#include <QUrlQuery>

// A plain HTTP/1.1 client on loopback that sends the request line exactly as given (so "../"
// reaches the server unchanged) and runs the event loop while it waits, since the server under
// test lives on the same thread.
struct TWebReply
{
    // Stays 0 when the connection, the TLS handshake or a complete header block never arrives,
    // which tests read as "no answer".
    int Status = 0;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // Scans in order and compares case-insensitively, so the first header of that name wins; an
    // absent header gives an empty array.
    QByteArray Header(const QByteArray& name) const
    {
        for (const auto& [key, value] : Headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

class TWebClient
{
public:
    explicit TWebClient(quint16 port)
        : m_port(port)
    {}

    QByteArray Cookie;             // "zentor_session=..." once logged in
    bool Tls = false;              // HTTPS, taking the server's own test certificate
    QByteArray Host = "127.0.0.1"; // the Host line; none when empty

    TWebReply Get(const QByteArray& target) { return Send("GET", target, {}); }
    // The encoded form becomes the raw body; Send adds the form content type and the body length
    // because the method is POST.
    TWebReply Post(const QByteArray& target, const QUrlQuery& form)
    {
        QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();
        return Send("POST", target, body);
    }

    TWebReply Send(const QByteArray& method, const QByteArray& target, const QByteArray& body)
    {
        QSslSocket socket;
        TWebReply reply;
        // Peer verification is off so the server's self-signed certificate passes; each connect
        // waits at most 5000 ms and returns the empty reply on timeout.
        if (Tls) {
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
            if (!WaitUntil([&] { return socket.isEncrypted(); }, 5000))
                return reply;
        } else {
            socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
                return reply;
        }
        // The target is pasted in unchanged, so percent escapes and "../" segments reach the
        // server exactly as the test wrote them.
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
        if (!Host.isEmpty())
            request += "Host: " + Host + "\r\n";
        if (!Cookie.isEmpty())
            request += "Cookie: " + Cookie + "\r\n";
        if (method == "POST")
            request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n";
        request += "\r\n" + body;
        socket.write(request);
        QByteArray data;
        qsizetype headerEnd = -1;
        qsizetype length = -1;
        // Polls for up to 10000 ms. Content-Length is parsed once the blank line is found;
        // "content-length:" is 15 characters, so mid(15) is the number. With no Content-Length,
        // only a close ends the wait before the timeout.
        WaitUntil(
            [&] {
                data += socket.readAll();
                if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
                    for (const QByteArray& line : data.left(headerEnd).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                }
                // A server that closes the connection has said all it will.
                return (headerEnd >= 0 && length >= 0 && data.size() >= headerEnd + 4 + length) ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        // With no blank line seen, the reply stays empty with Status 0.
        if (headerEnd < 0)
            return reply;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        // The second space-separated word of the first line: "HTTP/1.1 303 See Other" gives 303,
        // and a garbled line gives 0.
        reply.Status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Lines split on '\n' still end in '\r', which trimmed() removes; lines with no colon
            // after the first character are dropped.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                reply.Headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // Adding 4 skips the "\r\n\r\n" that ends the headers.
        reply.Body = data.mid(headerEnd + 4);
        // Only a session cookie is kept, cut at its first ';' so that attributes such as HttpOnly
        // are not sent back.
        const QByteArray setCookie = reply.Header("Set-Cookie");
        if (setCookie.startsWith("zentor_session="))
            Cookie = setCookie.left(setCookie.indexOf(';'));
        return reply;
    }

private:
    quint16 m_port;
};
