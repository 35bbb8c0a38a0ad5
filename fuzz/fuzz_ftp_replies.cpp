// The FTP client's reading of the conversation libcurl reports: replies from the server in
// pieces of any size, the commands sent, connection notes. The password never shows in a
// line handed on, a reply line handed on for the logs stays bounded, and every reply code
// reported is three digits.

#include "FuzzSupport.h"
#include "LogFacade.h"
#include "nvFtpClient.h"

#include <QStringList>

namespace {

// libcurl's curl_infotype number of a command sent; 0 is a connection note, 1 a reply.
constexpr int kHeaderOut = 2;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    // Capital letters only, which none of the client's own words ("(password obscured)",
    // "... (n bytes)") hold, so any line that holds the password leaked it.
    QString password;
    for (char c : in.Field().left(12))
        password += QChar(u'A' + static_cast<unsigned char>(c) % 26);
    if (password.isEmpty())
        password = QStringLiteral("SECRET");

    TnvFtpClient client;
    client.UserName = QStringLiteral("zentor");
    client.PassWord = password;
    QStringList shown;
    QList<int> codes;
    client.Events.OnCommand = [&](const QString& c) {
        shown.append(c);
    };
    client.Events.OnDisplay = [&](const QString& l) {
        shown.append(l);
    };
    client.Events.OnResponse = [&](int code) {
        codes.append(code);
    };

    while (!in.Empty()) {
        const int type = in.Byte() % 3;
        QByteArray piece = in.Take(in.Byte());
        // libcurl hands each command over whole, with its line end.
        if (type == kHeaderOut)
            piece += "\r\n";
        client.OnDebug(type, piece.constData(), static_cast<std::size_t>(piece.size()));
        FUZZ_CHECK(!client.LastResponse().contains(password), client.LastResponse());
    }

    for (const QString& line : shown) {
        FUZZ_CHECK(!line.contains(password), line);
        FUZZ_CHECK(!line.startsWith(QStringLiteral("< ")) || line.size() <= 2 + kMaxLoggedPeerText + 32,
                   QString::number(line.size()));
    }
    for (int code : codes)
        FUZZ_CHECK(code >= 0 && code <= 999, QString::number(code));
    return 0;
}
