// Imports a generated CCC export of 100,000 songs, replacing and then appending over the
// existing table, and reports the times beside a plain SQLite import of the same rows from
// CSV into a table with the same indexes.
//
//   build-tests/bench/music_import_bench

#include "dbSchema.h"
#include "ffEngine.h"
#include "ffMusicUtil.h"
#include "ffTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sqlite3.h>

namespace {

// Gives four zero-padded base-36 digits, so the 100,000 songs get distinct carts.
QByteArray Cart(int i)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(4, '0');
    for (int k = 3; k >= 0; --k) {
        s[k] = digits[i % 36];
        i /= 36;
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    constexpr int kSongs = 100000;
    const QString ccc = temp.filePath(QStringLiteral("export.dat"));
    const QString csv = temp.filePath(QStringLiteral("export.csv"));
    {
        QFile f(ccc);
        QFile c(csv);
        if (!f.open(QIODevice::WriteOnly) || !c.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < kSongs; ++i) {
            const QByteArray artist = "Artist " + QByteArray::number(i % 3000);
            const QByteArray title = "Title of song number " + QByteArray::number(i);
            f.write("H" + QByteArray::number(i) + "\r\n");
            // Each song takes six lines in the export: an "H" line with its number, then this
            // line, then four detail lines. This line holds four spaces, "@", the cart, "01", the
            // artist padded to 37 characters, and the title.
            f.write("    @" + Cart(i) + "01" + artist.leftJustified(37, ' ') + title + "\r\n");
            for (int k = 0; k < 4; ++k)
                f.write("detail line\r\n");
            // The CSV is written without quoting, which works because no generated title or artist
            // contains a comma.
            c.write(Cart(i) + "," + title + "," + artist + "\n");
        }
    }

    TffDatabase db;
    db.OpenFile(temp.filePath(QStringLiteral("Zentor.db")));
    // The table is created from the schema before it is opened through its CartIdx index.
    db.CreateTable(ZentorSchema::MusicTable(), ZentorSchema::MusicDictionary());
    TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
    music.Open();

    QElapsedTimer t;
    t.start();
    TffMusicImportClass replace;
    // The two imports differ only in the fourth argument: false for the replace run and true for
    // the append run, which goes over the rows that replace left.
    replace.fImportMusicFile(ccc, 0, false, false, &music);
    const qint64 replaceMs = t.elapsed();
    t.restart();
    TffMusicImportClass append;
    append.fImportMusicFile(ccc, 0, false, true, &music);
    const qint64 appendMs = t.elapsed();
    // The row count is taken after both imports.
    const int rows = music.RecordCount();

    // The reference: CSV parsed and inserted with one prepared statement, in one transaction
    // (as the sqlite3 shell imports) and committing every 100 rows (as the import must).
    const auto plain = [&](const char* name, int commitEvery) {
    // The timer also covers opening the file and creating the table and indexes, so each plain run
    // is timed from an empty database.
    QElapsedTimer timer;
    timer.start();
    {
        sqlite3* raw = nullptr;
        // Each run writes its own file, so the batched run starts without the first run's rows.
        sqlite3_open(temp.filePath(QString::fromLatin1(name)).toUtf8().constData(), &raw);
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE MUSIC (CartNo TEXT, Title TEXT, Artist TEXT, Misc TEXT);"
                          "CREATE UNIQUE INDEX M1 ON MUSIC (CartNo COLLATE NOCASE);"
                          "CREATE INDEX M2 ON MUSIC (Title COLLATE NOCASE, Artist COLLATE NOCASE);"
                          "CREATE INDEX M3 ON MUSIC (Artist COLLATE NOCASE, Title COLLATE NOCASE);",
                     nullptr, nullptr, nullptr);
        QFile c(csv);
        c.open(QIODevice::ReadOnly);
        // The whole load runs inside one transaction, opened before the first row.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO MUSIC (CartNo, Title, Artist, Misc) VALUES (?1, ?2, ?3, 'Added')", -1, &st, nullptr);
        int n = 0;
        while (!c.atEnd()) {
            // trimmed drops the line end, and lines with fewer than three fields are skipped.
            const QList<QByteArray> parts = c.readLine().trimmed().split(',');
            if (parts.size() < 3)
                continue;
            // With commitEvery set to 0 the test stops early and n never counts. With 100, the
            // commit comes before the row is bound: the first transaction holds rows 1 to 99, and
            // each after that holds 100.
            if (commitEvery > 0 && ++n % commitEvery == 0)
                sqlite3_exec(raw, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
            for (int k = 0; k < 3; ++k)
                sqlite3_bind_text(st, k + 1, parts[k].constData(), static_cast<int>(parts[k].size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // Resetting lets the same statement be stepped again, and the next row's bindings
            // replace these.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The final COMMIT closes whichever transaction is still open.
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    return timer.elapsed();
    };
    // Both plain runs serve as the reference for the ratios below, and std::max(..., 1) keeps a 0
    // ms run from dividing by zero.
    const qint64 plainMs = plain("Plain.db", 0);
    const qint64 plainBatchedMs = plain("Batched.db", 100);

    std::printf("songs:                  %d (table now %d rows)\n", kSongs, rows);
    std::printf("import, replace mode:   %lld ms (errors %d)\n", static_cast<long long>(replaceMs), replace.ErrorCount);
    std::printf("import, append mode:    %lld ms (errors %d)\n", static_cast<long long>(appendMs), append.ErrorCount);
    std::printf("plain SQLite CSV load:  %lld ms (one transaction), %lld ms (commit every 100 rows)\n",
                static_cast<long long>(plainMs), static_cast<long long>(plainBatchedMs));
    std::printf("ratio replace / plain:  %.2f\n", static_cast<double>(replaceMs) / std::max<qint64>(plainMs, 1));
    std::printf("ratio append / plain:   %.2f\n", static_cast<double>(appendMs) / std::max<qint64>(plainMs, 1));
    std::printf("ratio replace / plain committing every 100: %.2f\n",
                static_cast<double>(replaceMs) / std::max<qint64>(plainBatchedMs, 1));
    return 0;
}
