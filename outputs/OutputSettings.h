#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TIniEditor;

enum class TOutputKind
{
    Webhook,
    Icecast,
    Shoutcast
};

// One extra output, section "[OutputN]" of "Zentor.ini". The keys, their defaults and what
// they mean are listed in docs/configuration.md.
struct TOutputTarget
{
    int Number = 0; // N of the section
    QString Name;   // for the logs; "OutputN" when the section names none
    TOutputKind Kind = TOutputKind::Webhook;
    bool Enabled = false;
    bool MusicOnly = false;
    QStringList Categories; // empty: every category
    int DelaySecs = 0;
    QString Template;    // empty: the kind's default
    QString AltTemplate; // for alternate messages; empty: the kind's default
    QString ExpiryText;  // empty: nothing is posted at the item's end
    int TimeoutSecs = 10;
    int Retries = 3;
    bool VerifyTls = true;

    // Webhook.
    QString Method = QStringLiteral("POST");
    QString Url;
    QStringList Headers; // "Name: value"
    QString ContentType = QStringLiteral("application/json");

    // Icecast and Shoutcast.
    QString Host;
    int Port = 8000;
    bool Secure = false; // https
    QString Mount;       // Icecast
    QString User = QStringLiteral("admin");
    QString Password; // plain; the file keeps it scrambled like the FTP passwords
    int ShoutcastVersion = 1;
    int StreamId = 1; // Shoutcast 2 "sid"
    QString Charset = QStringLiteral("UTF-8");

    bool operator==(const TOutputTarget&) const = default;

    QString Section() const { return QStringLiteral("Output%1").arg(Number); }
    // True when a post of this category goes to this output.
    bool Wants(const QString& category, bool music) const;
};

namespace OutputSettings {

// The highest N looked at; sections need not be numbered without gaps.
inline constexpr int kMaxOutputs = 32;

// Turns a stored password into the plain one and back (the FTP password form).
using TPasswordCodec = std::function<QString(const QString&)>;

QString KindName(TOutputKind kind);
// False when the text names no kind.
bool KindFromName(const QString& name, TOutputKind* kind);

// Every [OutputN] section of the file, in N order; a section whose kind is unknown is read as
// disabled and named in problems.
std::vector<TOutputTarget> Load(const TIniEditor& ini, const TPasswordCodec& unstore,
                                QStringList* problems = nullptr);
// Writes the section of the target whole (its old keys are erased first).
bool Store(const TIniEditor& ini, const TOutputTarget& target, const TPasswordCodec& store);
bool Remove(const TIniEditor& ini, int number);

// What is wrong with a target that is enabled; empty when it can be used.
QString Problem(const TOutputTarget& target);

} // namespace OutputSettings
