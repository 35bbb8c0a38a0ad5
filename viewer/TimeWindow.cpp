/*
 * Parses the from, to and hours texts of a time window into event-time bounds and an hour bitmask,
 * then tests as-run records against them. Set parses everything into locals and assigns members
 * only at the end, so a refused text leaves the window unchanged. The three single setters call
 * Set with the two stored texts. Acceptance compares fixed-width event-time strings directly,
 * which orders them in time.
 */
#include "TimeWindow.h"

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

// "yyyy-mm-dd hh:mm:ss.zzz": the form both bounds and event times take, so that comparing
// texts compares times. Checked by hand: it runs for every row of a month.
bool IsEventTime(const QString& t)
{
    // Each 'd' stands for one digit and every other character must match exactly, as in
    // "2014-03-05 06:00:00.000".
    static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (t.size() != 23)
        return false;
    for (qsizetype i = 0; i < 23; ++i) {
        const char16_t c = t[i].unicode();
        if (kForm[i] == 'd' ? (c < u'0' || c > u'9') : c != static_cast<char16_t>(kForm[i]))
            return false;
    }
    return true;
}

} // namespace

// Missing time parts take the earliest or latest value. As an upper bound "2014-03-05" becomes
// "2014-03-05 23:59:59.999"; as a lower bound "2014-03-05 10:00" becomes "2014-03-05
// 10:00:00.000".
bool TTimeWindow::Bound(const QString& text, bool upper, QString* bound, QString* error)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)(?:[ T](\\d\\d):(\\d\\d)(?::(\\d\\d))?)?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = form.match(t);
    const QString wanted =
        QStringLiteral(" \"%1\": a date and time is written yyyy-mm-dd, yyyy-mm-dd hh:mm or "
                       "yyyy-mm-dd hh:mm:ss")
            .arg(text);
    if (!m.hasMatch()) {
        *error = QStringLiteral("Unreadable") + wanted;
        return false;
    }
    // The pattern checks only the shape, so "2014-02-30" passes it and is refused here.
    const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        *error = QStringLiteral("No such date") + wanted;
        return false;
    }
    const bool hasTime = m.capturedLength(2) > 0;
    const bool hasSeconds = m.capturedLength(4) > 0;
    // Two-digit groups let 24 to 99 through; QTime::isValid below turns them away, for example
    // "25:00".
    const int h = hasTime ? m.captured(2).toInt() : (upper ? 23 : 0);
    const int mi = hasTime ? m.captured(3).toInt() : (upper ? 59 : 0);
    const int s = hasSeconds ? m.captured(4).toInt() : (upper ? 59 : 0);
    if (!QTime::isValid(h, mi, s, 0)) {
        *error = QStringLiteral("No such time") + wanted;
        return false;
    }
    *bound = QStringLiteral("%1 %2:%3:%4.%5")
                 .arg(m.captured(1))
                 .arg(h, 2, 10, QLatin1Char('0'))
                 .arg(mi, 2, 10, QLatin1Char('0'))
                 .arg(s, 2, 10, QLatin1Char('0'))
                 .arg(upper ? QStringLiteral("999") : QStringLiteral("000"));
    return true;
}

bool TTimeWindow::SetFrom(const QString& text, QString* error)
{
    // The stored texts are parsed again together with the new one, so the from-after-to check also
    // applies when only one part changes.
    return Set(text, m_toText, m_hoursText, error);
}

bool TTimeWindow::SetTo(const QString& text, QString* error)
{
    return Set(m_fromText, text, m_hoursText, error);
}

bool TTimeWindow::SetHours(const QString& text, QString* error)
{
    return Set(m_fromText, m_toText, text, error);
}

bool TTimeWindow::Set(const QString& from, const QString& to, const QString& hours, QString* error)
{
    QString lower, upper, why;
    if (!from.trimmed().isEmpty() && !Bound(from, false, &lower, &why)) {
        *error = why;
        return false;
    }
    if (!to.trimmed().isEmpty() && !Bound(to, true, &upper, &why)) {
        *error = why;
        return false;
    }
    // The to is inclusive to its precision: from 10:00:30 to 10:00 is the rest of that minute.
    if (!lower.isEmpty() && !upper.isEmpty()) {
        // Both bounds have the same fixed form, so text order is time order.
        if (lower > upper) {
            *error = QStringLiteral("The window starts (%1) after it ends (%2).")
                         .arg(from.trimmed(), to.trimmed());
            return false;
        }
    }
    std::uint32_t mask = kAllHours;
    if (!hours.trimmed().isEmpty()) {
        // Each comma-separated part is a single hour or a first-last pair; spaces around the
        // numbers are allowed.
        static const QRegularExpression range(QStringLiteral("^\\s*(\\d{1,2})\\s*(?:-\\s*(\\d{1,2})\\s*)?$"));
        mask = 0;
        for (const QString& part : hours.split(u',')) {
            const QRegularExpressionMatch m = range.match(part);
            const int first = m.hasMatch() ? m.captured(1).toInt() : -1;
            const int last = m.hasMatch() && m.capturedLength(2) > 0 ? m.captured(2).toInt() : first;
            if (!m.hasMatch() || first > 23 || last > 23) {
                *error = QStringLiteral(
                             "Unreadable hours \"%1\": hours of the day are 0 to 23, written as a range "
                             "such as 6-9 or 22-2, single hours, or several of both separated by commas")
                             .arg(hours);
                return false;
            }
            // The walk steps forward modulo 24 until it reaches the last hour: "22-2" sets bits
            // 22, 23, 0, 1 and 2, and "5-5" sets only bit 5.
            for (int h = first;; h = (h + 1) % 24) {
                mask |= 1u << h;
                if (h == last)
                    break;
            }
        }
    }
    m_fromText = from.trimmed();
    m_toText = to.trimmed();
    // A mask covering all 24 hours, such as from "0-23", keeps no hours text, so Empty and
    // Description treat it as no hour limit.
    m_hoursText = mask == kAllHours ? QString() : hours.trimmed();
    m_from = lower;
    m_to = upper;
    m_hours = mask;
    return true;
}

bool TTimeWindow::AcceptsEventTime(const QString& eventTime) const
{
    if (Empty())
        return true;
    // Once any part of the window is set, a text not in the exact form is refused.
    if (!IsEventTime(eventTime))
        return false;
    if (!m_from.isEmpty() && eventTime < m_from)
        return false;
    if (!m_to.isEmpty() && eventTime > m_to)
        return false;
    // Characters 11 and 12 are the hour. IsEventTime lets hours up to 99 through, and the hour <
    // 24 test keeps the shift in range.
    const int hour = QStringView(eventTime).mid(11, 2).toInt();
    return hour < 24 && (m_hours & (1u << hour)) != 0;
}

bool TTimeWindow::Accepts(const TGeneralDataSet& set, int record) const
{
    return AcceptsEventTime(
        set.GetRecord(record).Value(static_cast<int>(TAsRunColumn::EventTime)).toString());
}

QString TTimeWindow::Description() const
{
    QStringList parts;
    if (!m_fromText.isEmpty())
        parts.append(QStringLiteral("from ") + m_fromText);
    if (!m_toText.isEmpty())
        parts.append(QStringLiteral("to ") + m_toText);
    QString out = parts.join(u' ');
    // Gives, for example, "from 2014-03-05 06:00, hours 22-2"; hours alone give "hours 22-2".
    if (m_hours != kAllHours)
        out += (out.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("hours ") + m_hoursText;
    return out;
}
