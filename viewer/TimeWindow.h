#pragma once

#include <QString>

#include <cstdint>

class TGeneralDataSet;

// A date and time window over as-run entries: from, to and the hours of the day. Each part is
// optional; an entry shows when it meets every part that is set.
//
// From and to are "yyyy-mm-dd", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss" (a "T" may stand for
// the blank). Both are inclusive to the precision they are given in, so "--to 2014-03-05" takes
// the whole of that day up to 23:59:59.999. Hours are whole hours of the day, "6-9" for 06:00
// to 09:59:59.999; a range whose first hour is later than its last wraps over midnight ("22-2"),
// and several ranges or single hours are separated by commas ("6-9,16-19,23").
class TTimeWindow
{
public:
    bool Empty() const { return m_from.isEmpty() && m_to.isEmpty() && m_hours == kAllHours; }

    // Each setter refuses a text it cannot read (false, error set) and leaves the window as it
    // was. An empty text clears that part.
    bool SetFrom(const QString& text, QString* error);
    bool SetTo(const QString& text, QString* error);
    bool SetHours(const QString& text, QString* error);
    // All three at once; refuses a from later than the to, leaving the window as it was.
    bool Set(const QString& from, const QString& to, const QString& hours, QString* error);

    QString FromText() const { return m_fromText; }
    QString ToText() const { return m_toText; }
    QString HoursText() const { return m_hoursText; }
    // Bit n set: hour n of the day is in the window.
    std::uint32_t HourMask() const { return m_hours; }

    // An entry is placed in time by its event time ("yyyy-mm-dd hh:mm:ss.zzz"); an entry
    // whose event time cannot be read lies outside any window that is not empty.
    bool AcceptsEventTime(const QString& eventTime) const;
    bool Accepts(const TGeneralDataSet& set, int record) const;
    // "from 2014-03-05 06:00 to 2014-03-05, hours 22-2", for the filter bar.
    QString Description() const;

    static constexpr std::uint32_t kAllHours = (1u << 24) - 1;

private:
    // The event-time text of the first or last millisecond that a from or to text covers.
    static bool Bound(const QString& text, bool upper, QString* bound, QString* error);

    QString m_fromText, m_toText, m_hoursText;
    QString m_from, m_to; // bounds as event-time texts; empty: open
    std::uint32_t m_hours = kAllHours;
};
