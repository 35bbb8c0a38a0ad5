/*
 * Builds report tables from the as-run rows of a data set. Each report walks the records in load
 * order through an optional filter, turns each into a TEntry of column strings and groups them:
 * PlayCounts tallies plays per title, artist, cart or category; ProofOfPlay lists the airings of
 * requested carts; Failures groups entries that are not "OK" by status and source. RunReport picks
 * one by kind, and ReportLines lays any table out as aligned plain-text lines.
 */
#include "AsRunReports.h"

#include "AsRunFile.h"
#include "DevEx_GeneralDataSrc.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

struct TEntry
{
    int Record;
    QString EventTime, Cart, Category, Source, Status, Title, Artist, Date;
};

// Copies the string values of one record by TAsRunColumn index; the file name column is not taken.
TEntry EntryOf(const TGeneralDataSet& set, int record)
{
    const TGeneralDataRecord& r = set.GetRecord(record);
    const auto v = [&r](TAsRunColumn c) {
        return r.Value(static_cast<int>(c)).toString();
    };
    return {record,
            v(TAsRunColumn::EventTime),
            v(TAsRunColumn::CartNo),
            v(TAsRunColumn::Category),
            v(TAsRunColumn::Source),
            v(TAsRunColumn::Status),
            v(TAsRunColumn::Title),
            v(TAsRunColumn::Artist),
            v(TAsRunColumn::Date)};
}

// The records the report looks at, in load order.
template <typename Each>
void ForEachEntry(const TGeneralDataSet& set, const TRecordFilter& filter, Each each)
{
    for (int i = 0; i < set.RecordCount(); ++i) {
        // An empty filter lets every record through.
        if (!filter || filter(set, i))
            each(EntryOf(set, i));
    }
}

bool IsPlay(const TEntry& e)
{
    // A play needs a cart number and must not be a host play start failure; other failed statuses
    // still count as plays.
    return !e.Cart.isEmpty() && !IsHostPlayStartError(e.Status, e.Title);
}

bool IsAlternateMessage(const TEntry& e)
{
    return e.Source.compare(QStringLiteral("AltMsg"), Qt::CaseInsensitive) == 0;
}

QString Count(qsizetype n)
{
    // The C locale gives the same digits on every machine, whatever the user's locale.
    return QLocale::c().toString(static_cast<qlonglong>(n));
}

QString Plural(qsizetype n, const char* one, const char* many)
{
    return Count(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// Date and time of day of an event time, to the second; a time that is not of the usual form
// is shown as it is.
QString TimeOfDay(const TEntry& e)
{
    // Takes the 8 characters from index 11 of an event time of 19 or more characters; a shorter
    // one gives everything from index 11, which is empty at 11 characters or fewer.
    return e.EventTime.size() >= 19 ? e.EventTime.mid(11, 8) : e.EventTime.mid(11);
}

struct TTally
{
    // Also the report's leading cells for the row.
    QStringList Names; // first spelling seen, one per key part
    qsizetype Plays = 0;
    QSet<QString> Distinct;
    QString First, Last;

    // Distinct values are lowercased, so "Song" and "song" count as one title or cart.
    void Add(const TEntry& e, const QString& distinct)
    {
        ++Plays;
        if (!distinct.isEmpty())
            Distinct.insert(distinct.toLower());
        // First and Last are the smallest and largest event times by plain string order, which is
        // time order only when all times share one sortable form.
        if (First.isEmpty() || e.EventTime < First)
            First = e.EventTime;
        if (Last.isEmpty() || e.EventTime > Last)
            Last = e.EventTime;
    }
};

} // namespace

QString ReportName(TReportKind kind)
{
    switch (kind) {
    case TReportKind::PlaysByTitle:
        return QStringLiteral("plays-by-title");
    case TReportKind::PlaysByArtist:
        return QStringLiteral("plays-by-artist");
    case TReportKind::PlaysByCart:
        return QStringLiteral("plays-by-cart");
    case TReportKind::PlaysByCategory:
        return QStringLiteral("plays-by-category");
    case TReportKind::ProofOfPlay:
        return QStringLiteral("proof-of-play");
    case TReportKind::Failures:
        return QStringLiteral("failures");
    }
    return QString();
}

std::optional<TReportKind> ReportKindFromName(const QString& name)
{
    // Matching ignores case, so "Proof-Of-Play" also gives ProofOfPlay; any other text gives no
    // kind.
    for (const TReportKind k :
         {TReportKind::PlaysByTitle, TReportKind::PlaysByArtist, TReportKind::PlaysByCart,
          TReportKind::PlaysByCategory, TReportKind::ProofOfPlay, TReportKind::Failures}) {
        if (name.compare(ReportName(k), Qt::CaseInsensitive) == 0)
            return k;
    }
    return std::nullopt;
}

QString ReportTitle(TReportKind kind)
{
    switch (kind) {
    case TReportKind::PlaysByTitle:
        return QStringLiteral("Plays by Title");
    case TReportKind::PlaysByArtist:
        return QStringLiteral("Plays by Artist");
    case TReportKind::PlaysByCart:
        return QStringLiteral("Plays by Cart");
    case TReportKind::PlaysByCategory:
        return QStringLiteral("Plays by Category");
    case TReportKind::ProofOfPlay:
        return QStringLiteral("Proof of Play");
    case TReportKind::Failures:
        return QStringLiteral("Failures");
    }
    return QString();
}

bool IsHostPlayStartError(const QString& status, const QString& message)
{
    // Both texts must match in full, ignoring case; a different status with the same message is
    // not this error.
    return status.compare(QStringLiteral("Failed"), Qt::CaseInsensitive) == 0 &&
           message.compare(QStringLiteral("Host system play start error"), Qt::CaseInsensitive) == 0;
}

TExportTable PlayCounts(const TGeneralDataSet& set, TReportKind kind, const TRecordFilter& filter)
{
    // Title and artist reports drop alternate messages and entries whose title or artist is empty.
    const bool songs = kind == TReportKind::PlaysByTitle || kind == TReportKind::PlaysByArtist;
    QHash<QString, int> index;
    std::vector<TTally> tallies;
    qsizetype total = 0;
    ForEachEntry(set, filter, [&](const TEntry& e) {
        if (!IsPlay(e) || (songs && IsAlternateMessage(e)))
            return;
        QStringList names;
        QString distinct;
        switch (kind) {
        case TReportKind::PlaysByTitle:
            names = {e.Title, e.Artist};
            break;
        case TReportKind::PlaysByArtist:
            names = {e.Artist};
            distinct = e.Title;
            break;
        case TReportKind::PlaysByCart:
            names = {e.Cart, e.Category};
            break;
        // Any kind not named above is tallied as PlaysByCategory.
        default:
            names = {e.Category};
            distinct = e.Cart;
            break;
        }
        if (songs && names.front().isEmpty())
            return;
        // A cart keeps the category it was first seen in; other keys take every part.
        const QString key = (kind == TReportKind::PlaysByCart ? e.Cart : names.join(u'\n')).toLower();
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, static_cast<int>(tallies.size()));
            tallies.push_back({names, 0, {}, {}, {}});
        }
        tallies[static_cast<size_t>(*it)].Add(e, distinct);
        ++total;
    });
    // Most plays first, then names ignoring case; the stable sort keeps first-seen order for rows
    // equal on both.
    std::stable_sort(tallies.begin(), tallies.end(), [](const TTally& a, const TTally& b) {
        if (a.Plays != b.Plays)
            return a.Plays > b.Plays;
        return a.Names.join(u'\n').compare(b.Names.join(u'\n'), Qt::CaseInsensitive) < 0;
    });
    TExportTable t;
    const QString first = QStringLiteral("First Aired"), last = QStringLiteral("Last Aired");
    switch (kind) {
    case TReportKind::PlaysByTitle:
        t.Headers = {QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Plays"), first, last};
        break;
    case TReportKind::PlaysByArtist:
        t.Headers = {QStringLiteral("Artist"), QStringLiteral("Plays"), QStringLiteral("Titles"), first,
                     last};
        break;
    case TReportKind::PlaysByCart:
        t.Headers = {QStringLiteral("Cart No"), QStringLiteral("Category"), QStringLiteral("Plays"), first,
                     last};
        break;
    default:
        t.Headers = {QStringLiteral("Category"), QStringLiteral("Plays"), QStringLiteral("Carts"), first,
                     last};
        break;
    }
    for (const TTally& a : tallies) {
        QStringList cells = a.Names;
        // An empty cart category is not replaced, only the key cell of the category report.
        if (kind == TReportKind::PlaysByCategory && cells.front().isEmpty())
            cells.front() = QStringLiteral("(no category)");
        cells.append(Count(a.Plays));
        if (kind == TReportKind::PlaysByArtist || kind == TReportKind::PlaysByCategory)
            cells.append(Count(a.Distinct.size()));
        cells << a.First << a.Last;
        t.Rows.push_back({false, 0, cells});
    }
    // The totals row is blank except "Total" in the first cell and the summed plays under "Plays",
    // so the number of counted entries always matches the sum of the rows.
    QStringList totals(t.Headers.size());
    totals[0] = QStringLiteral("Total");
    totals[t.Headers.indexOf(QStringLiteral("Plays"))] = Count(total);
    t.Rows.push_back({false, 0, totals});
    return t;
}

TExportTable ProofOfPlay(const TGeneralDataSet& set, const QStringList& carts, const TRecordFilter& filter)
{
    QStringList wanted;
    QHash<QString, int> index;
    // Carts are trimmed and made unique ignoring case, keeping the first spelling and order.
    // Example: " a1", "A1 ", "b2" give wanted a1, b2.
    for (const QString& c : carts) {
        const QString cart = c.trimmed();
        if (!cart.isEmpty() && !index.contains(cart.toUpper())) {
            index.insert(cart.toUpper(), static_cast<int>(wanted.size()));
            wanted.append(cart);
        }
    }
    std::vector<std::vector<TEntry>> airings(static_cast<size_t>(wanted.size()));
    ForEachEntry(set, filter, [&](const TEntry& e) {
        const auto it = index.constFind(e.Cart.toUpper());
        // Only plays are listed; a cart that never aired still gets its header with 0 airings.
        if (it != index.constEnd() && IsPlay(e))
            airings[static_cast<size_t>(*it)].push_back(e);
    });
    TExportTable t;
    t.Headers = {QStringLiteral("Cart No"), QStringLiteral("Date"),   QStringLiteral("Time"),
                 QStringLiteral("Title"),   QStringLiteral("Artist"), QStringLiteral("Status")};
    qsizetype total = 0;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        std::vector<TEntry>& list = airings[static_cast<size_t>(i)];
        // Airings are ordered by event time string; the stable sort keeps load order for equal
        // times.
        std::stable_sort(list.begin(), list.end(),
                         [](const TEntry& a, const TEntry& b) { return a.EventTime < b.EventTime; });
        // The cart as the log spells it, when it aired.
        const QString cart = list.empty() ? wanted[i] : list.front().Cart;
        t.Rows.push_back(
            {true,
             0,
             {QStringLiteral("Cart %1: %2")
                  .arg(cart, Plural(static_cast<qsizetype>(list.size()), "airing", "airings"))}});
        for (const TEntry& e : list)
            t.Rows.push_back({false, 1, {e.Cart, e.Date, TimeOfDay(e), e.Title, e.Artist, e.Status}});
        total += static_cast<qsizetype>(list.size());
    }
    t.Rows.push_back(
        {true,
         0,
         {QStringLiteral("Total: %1 of %2")
              .arg(Plural(total, "airing", "airings"), Plural(wanted.size(), "cart", "carts"))}});
    return t;
}

TExportTable Failures(const TGeneralDataSet& set, const TRecordFilter& filter)
{
    struct TGroup
    {
        QString Status, Source;
        std::vector<TEntry> Entries;
    };
    QHash<QString, int> index;
    std::vector<TGroup> groups;
    qsizetype total = 0;
    ForEachEntry(set, filter, [&](const TEntry& e) {
        // Only the exact, case-sensitive status "OK" is left out, so an empty status is listed as
        // a failure.
        if (e.Status == QStringLiteral("OK"))
            return;
        // The newline keeps status and source apart in the key, so different pairs cannot join
        // into the same text.
        const QString key = e.Status + u'\n' + e.Source;
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, static_cast<int>(groups.size()));
            groups.push_back({e.Status, e.Source, {}});
        }
        groups[static_cast<size_t>(*it)].Entries.push_back(e);
        ++total;
    });
    // Keys are unique per status and source, so the unstable sort gives one fixed order: plain
    // string order of status, then source.
    std::sort(groups.begin(), groups.end(), [](const TGroup& a, const TGroup& b) {
        if (a.Status != b.Status)
            return a.Status < b.Status;
        return a.Source < b.Source;
    });
    TExportTable t;
    t.Headers = {QStringLiteral("Event Time"), QStringLiteral("Cart No"), QStringLiteral("Category"),
                 QStringLiteral("Status"),     QStringLiteral("Source"),  QStringLiteral("Title"),
                 QStringLiteral("Artist")};
    for (TGroup& g : groups) {
        std::stable_sort(g.Entries.begin(), g.Entries.end(),
                         [](const TEntry& a, const TEntry& b) { return a.EventTime < b.EventTime; });
        const QString status = g.Status.isEmpty() ? QStringLiteral("(no status)") : g.Status;
        const QString source = g.Source.isEmpty() ? QStringLiteral("(no source)") : g.Source;
        t.Rows.push_back({true,
                          0,
                          {QStringLiteral("%1 / %2: %3")
                               .arg(status, source,
                                    Plural(static_cast<qsizetype>(g.Entries.size()), "entry", "entries"))}});
        for (const TEntry& e : g.Entries)
            t.Rows.push_back(
                {false, 1, {e.EventTime, e.Cart, e.Category, e.Status, e.Source, e.Title, e.Artist}});
    }
    t.Rows.push_back({true, 0, {QStringLiteral("Total: %1").arg(Plural(total, "entry", "entries"))}});
    return t;
}

TExportTable RunReport(const TGeneralDataSet& set, TReportKind kind, const QStringList& carts,
                       const TRecordFilter& filter)
{
    // Only ProofOfPlay uses the cart list; every kind other than the two named goes to PlayCounts.
    switch (kind) {
    case TReportKind::ProofOfPlay:
        return ProofOfPlay(set, carts, filter);
    case TReportKind::Failures:
        return Failures(set, filter);
    default:
        return PlayCounts(set, kind, filter);
    }
}

QStringList CartList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // Runs of commas, semicolons and white space separate carts, and empty parts are dropped.
    // Example: "A1, B2;;C3" gives A1, B2, C3.
    return text.split(separators, Qt::SkipEmptyParts);
}

QStringList ReportLines(const TExportTable& table, int maxCell)
{
    const qsizetype columns = table.Headers.size();
    std::vector<qsizetype> widths(static_cast<size_t>(columns));
    // Cells longer than maxCell are cut to maxCell characters, both for widths and for output.
    const auto fit = [maxCell](const QString& s) {
        return s.size() > maxCell ? s.left(maxCell) : s;
    };
    for (qsizetype c = 0; c < columns; ++c)
        widths[static_cast<size_t>(c)] = fit(table.Headers[c]).size();
    for (const TExportRow& r : table.Rows) {
        // Group rows are left out of the widths because they are printed whole on their own line.
        if (r.Group)
            continue;
        for (qsizetype c = 0; c < columns && c < r.Cells.size(); ++c)
            widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], fit(r.Cells[c]).size());
    }
    const auto line = [&](const QStringList& cells) {
        QString out;
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0)
                out += QStringLiteral("  ");
            // Missing cells print as empty; every cell is padded to its column's width.
            out += fit(cells.value(c)).leftJustified(widths[static_cast<size_t>(c)]);
        }
        // Trailing padding is removed so short last columns leave no blanks at the line end.
        while (out.endsWith(u' '))
            out.chop(1);
        return QStringLiteral("  ") + out;
    };
    QStringList lines{line(table.Headers)};
    // The rule spans all columns plus two spaces per gap. Example: widths 5 and 3 give a rule of
    // 10 dashes.
    qsizetype ruleWidth = 2 * (columns - 1);
    for (const qsizetype w : widths)
        ruleWidth += w;
    lines.append(QStringLiteral("  ") + QString(ruleWidth, u'-'));
    for (const TExportRow& r : table.Rows) {
        if (r.Group) {
            // A group row is printed as a blank line and its first cell only, unpadded.
            lines << QString() << r.Cells.value(0);
            continue;
        }
        lines.append(line(r.Cells));
    }
    return lines;
}
