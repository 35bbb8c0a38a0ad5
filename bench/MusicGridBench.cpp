// Opens the music maintenance window on a table of 200,000 songs and reports how long it takes
// to show its first rows, to scroll to the last song and to locate a song by part of its title.
// Goals: open under 0.5 s, scroll and locate under 0.2 s each.
//
//   QT_QPA_PLATFORM=offscreen build-rel/bench/music_grid_bench

#include "MusicGridModel.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "frmMusicDb.h"
#include "nvHome.h"
#include "nvOperator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Gives four zero-padded base-36 digits, so the 200,000 songs get distinct carts from "0000" up.
QString Cart(int i)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s(4, u'0');
    for (int k = 3; k >= 0; --k) {
        s[k] = QLatin1Char(digits[i % 36]);
        i /= 36;
    }
    return s;
}

// Nanoseconds are turned into fractional milliseconds, which are finer than
// QElapsedTimer::elapsed.
double Ms(QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary folder becomes the program folder, and its Data subfolder is created before
    // the database is activated there.
    nv::SetProgramFolder(temp.path());
    QDir().mkpath(temp.filePath(QStringLiteral("Data")));
    THeadlessOperator op;
    TdmData data(op, {});
    QString location;
    // If either activation step fails, location holds the text that is printed.
    if (!data.fActivateDb(false, QString(), &location) || !data.fActivateTables(&location)) {
        std::printf("database: %s\n", qPrintable(location));
        return 1;
    }
    constexpr int kSongs = 200000;
    {
        // One prepared statement is reused for every song: it is reset and rebound each time,
        // inside a single transaction.
        TffStatement st(
            data.ffDb1.Handle(),
            QStringLiteral("INSERT INTO MUSIC (CartNo, Title, Artist, Misc) VALUES (?1, ?2, ?3, ?4)"),
            QStringLiteral("seed"));
        data.ffDb1.StartTransaction();
        for (int i = 0; i < kSongs; ++i) {
            st.Reset();
            st.Bind(1, Cart(i));
            // 7919 shares no factor with 200,000 = 2^6 * 5^5, so (i * 7919) % kSongs uses each
            // number from 0 to 199,999 exactly once, in scattered order.
            st.Bind(2, QStringLiteral("Title of song number %1").arg((i * 7919) % kSongs));
            st.Bind(3, QStringLiteral("Artist %1").arg(i % 3000));
            st.Bind(4, QStringLiteral("Added: 2026-01-01"));
            st.Step();
        }
        data.ffDb1.Commit();
        data.ffDb1.NoteChange(QStringLiteral("MUSIC"));
    }

    QElapsedTimer t;
    t.start();
    TMusicDbContext context;
    context.Data = &data;
    context.Operator = &op;
    context.IniFile = temp.filePath(QStringLiteral("Zentor.ini"));
    auto* window = new TfrmMusicDb(std::move(context));
    window->show();
    // Grabbing the viewport makes it paint now, so the time includes drawing the first rows.
    window->Grid()->viewport()->grab(); // paints the first rows
    const double open = Ms(t);

    t.restart();
    window->GoToRow(window->Model().rowCount() - 1);
    window->Grid()->viewport()->grab();
    const double scroll = Ms(t);

    t.restart();
    // Titles run to at most six digits, and each is used once, so exactly one title contains
    // "number 123457". The search starts from row 0.
    const int row = window->Model().Locate(QStringLiteral("Title"), QStringLiteral("number 123457"), 0);
    window->GoToRow(row);
    window->Grid()->viewport()->grab();
    const double locate = Ms(t);

    std::printf("songs: %d\n", window->Model().rowCount());
    std::printf("open and show first rows: %.1f ms (goal < 500)\n", open);
    std::printf("scroll to the last song:  %.1f ms (goal < 200)\n", scroll);
    std::printf("locate by title part:     %.1f ms (goal < 200), row %d, cart %s\n", locate, row,
                qPrintable(window->Model().CartAt(row)));
    std::printf("row pages read: %d\n", window->Model().PagesRead());
    // A missed goal exits with 2, kept apart from the 1 returned when the database fails to open.
    const bool ok = open < 500 && scroll < 200 && locate < 200 && row >= 0;
    // The window is deleted while data and op, which its context points to, still exist.
    delete window;
    return ok ? 0 : 2;
}
