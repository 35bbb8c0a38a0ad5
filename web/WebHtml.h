#pragma once

#include <QByteArray>
#include <QString>

// Building blocks of the server-rendered pages. Every text that comes from the station (titles,
// messages, log lines, names) goes through Escape before it reaches a page.
namespace WebHtml {

QString Escape(const QString& text);

// A whole page: the head with the compiled-in style sheet and script, the station's name, the
// menu (when signed in, with the log-out form carrying csrf) and the body.
struct TPage
{
    QString Title;
    QString RemoteName;
    QString User; // empty on the login page
    QString Csrf;
    QString Active; // the menu entry of this page
    QString Notice;
    bool NoticeIsError = false;
    QString Body; // already escaped
};
QByteArray Render(const TPage& page);

// A hidden field carrying the session's CSRF token, for every form that changes something.
QString CsrfField(const QString& csrf);
// <input> of a form, value escaped.
QString Input(const QString& name, const QString& value, const QString& attributes = {});

} // namespace WebHtml
