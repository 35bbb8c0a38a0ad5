/*
 * Caps host lines at kHostLineMaxLength with a note of the full length, and keeps the newest
 * kMaxLines capped lines for the chat window.
 */
#include "HostText.h"

QString CappedHostLine(const QString& line)
{
    if (line.size() <= kHostLineMaxLength)
        return line;
    return line.left(kHostLineMaxLength) + QStringLiteral("... [%1 characters]").arg(line.size());
}

QString TChatModel::Add(const QString& line)
{
    while (m_lines.size() >= kMaxLines)
        m_lines.removeFirst();
    m_lines.append(CappedHostLine(line));
    return m_lines.back();
}
