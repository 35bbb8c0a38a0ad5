/*
 * Matches cart numbers against masks, one at a time or from a comma-separated list; Split and
 * MatchesAny apply the same rules for quotes and empty items.
 */
#include "CartMask.h"

namespace CartMask {

bool Matches(QStringView cart, QStringView mask)
{
    // Lengths must be equal, so "AB12" matches "ab#?" but not "AB1".
    if (cart.size() != mask.size())
        return false;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask[i];
        const QChar c = cart[i];
        if (m == u'?' || m == u'*')
            continue;
        if (m == u'#') {
            if (c < u'0' || c > u'9')
                return false;
            continue;
        }
        if (m.toUpper() != c.toUpper())
            return false;
    }
    return true;
}

QStringList Split(const QString& masks)
{
    QStringList out;
    for (QString item : masks.split(u',')) {
        if (item.size() >= 2 && item.front() == u'"' && item.back() == u'"')
            item = item.mid(1, item.size() - 2);
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

bool MatchesAny(const QString& cart, const QString& masks)
{
    // Walked without building the list: this runs for every category of every play start.
    qsizetype start = 0;
    // "<=" visits the empty item after a final comma too: "A?," gives "A?" and "", the empty one
    // skipped; start then passes the end and the walk stops.
    while (start <= masks.size()) {
        qsizetype end = masks.indexOf(u',', start);
        if (end < 0)
            end = masks.size();
        QStringView item = QStringView(masks).mid(start, end - start);
        if (item.size() >= 2 && item.front() == u'"' && item.back() == u'"')
            item = item.mid(1, item.size() - 2);
        if (!item.isEmpty() && Matches(cart, item))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace CartMask
