#pragma once

#include "GridExport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TGeneralDataSet;

// The reports a station runs over the as-run entries of a period.
//
// A play (an airing) is an entry with a cart number that is not the host's own play-start
// error: the host reported the cart as started, so it went to air even when Zentor failed to
// publish its text afterwards ("Failed" with a reason of Zentor's own). Program start and stop
// entries carry no cart and are no plays. Title and artist counts leave out alternate-message
// entries, whose title is Zentor's own text ("Posted alternate message"), not a song.
enum class TReportKind
{
    PlaysByTitle,
    PlaysByArtist,
    PlaysByCart,
    PlaysByCategory,
    ProofOfPlay,
    Failures
};

// The name on the command line ("plays-by-title", ..., "proof-of-play", "failures").
QString ReportName(TReportKind kind);
std::optional<TReportKind> ReportKindFromName(const QString& name);
// The title on screen and on paper ("Plays by Title", ..., "Proof of Play", "Failures").
QString ReportTitle(TReportKind kind);

// Which records a report looks at (the view's filters); none: every record.
using TRecordFilter = std::function<bool(const TGeneralDataSet&, int record)>;

// The status of a host-reported play-start error and its message.
bool IsHostPlayStartError(const QString& status, const QString& message);

// Counts of plays, the most played first (ties by name), closed by a "Total" row.
TExportTable PlayCounts(const TGeneralDataSet& set, TReportKind kind, const TRecordFilter& filter = {});

// Every airing of the carts, grouped by cart in the order given (a cart that did not air shows
// with 0 airings), each in time order, closed by the total. Cart numbers match without regard
// to letter case; repeated carts count once.
TExportTable ProofOfPlay(const TGeneralDataSet& set, const QStringList& carts,
                         const TRecordFilter& filter = {});

// Every entry whose status is not "OK", grouped by status and then source, in time order
// within a group, closed by the total.
TExportTable Failures(const TGeneralDataSet& set, const TRecordFilter& filter = {});

// Any report but proof of play (which needs its carts).
TExportTable RunReport(const TGeneralDataSet& set, TReportKind kind, const QStringList& carts,
                       const TRecordFilter& filter = {});

// Cart numbers from the text a user types or passes: separated by commas, semicolons or
// blanks.
QStringList CartList(const QString& text);

// The table as lines of fixed-width columns for printing in a fixed-pitch font: a header line
// and a rule, a group caption with a blank line before it, data rows indented under their
// group. Cells longer than maxCell characters are cut.
QStringList ReportLines(const TExportTable& table, int maxCell = 40);
