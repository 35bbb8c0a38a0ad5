#pragma once

#include <QString>
#include <QStringList>

// What the host sends is kept for the operator and written to the logs only in bounded
// amounts: the host relays whatever its users type, and a faulty host can send anything.

// The longest host line kept in a window or written to a log. The longest line the protocol
// knows, an information report over TCP with a value of 999 characters, has 1,007.
inline constexpr int kHostLineMaxLength = 1024;
// The line cut to kHostLineMaxLength with a note of its full length.
QString CappedHostLine(const QString& line);

// The chat lines as the chat window shows them: the newest kMaxLines, each capped, held
// whether the window is open or not.
class TChatModel
{
public:
    static constexpr int kMaxLines = 300;

    // Keeps the line and returns it as kept (a copy: a later Add may move the stored ones).
    QString Add(const QString& line);
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
};
