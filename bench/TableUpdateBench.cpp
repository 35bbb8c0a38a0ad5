// Restructures and packs a MUSIC table of 200,000 rows with the engine's tasks and reports
// the times beside what a plain SQLite copy of the same rows into a new table takes.
//
//   build-tests/bench/table_update_bench

#include "dbSchema.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "ffTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include <sqlite3.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Zentor.db"));
    TffDatabase db;
    db.OpenFile(path);
    db.CreateTable(ZentorSchema::MusicTable(), ZentorSchema::MusicDictionary());

    constexpr int kRows = 200000;
    QElapsedTimer t;
    t.start();
    {
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO MUSIC (CartNo, Title, Artist, Misc) VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray cart = QByteArray::number(i, 36).rightJustified(4, '0').right(4);
            const QByteArray title = "Title of song " + QByteArray::number(i);
            const QByteArray artist = "Artist " + QByteArray::number(i % 5000);
            sqlite3_bind_text(st, 1, cart.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, artist.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "Added: 2014-03-05 13:05:09", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    const qint64 fillMs = t.elapsed();

    // The reference: a plain copy into a new table with the same indexes.
    t.restart();
    {
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw,
                     "BEGIN; CREATE TABLE Copy (CartNo TEXT, Title TEXT, Artist TEXT, Misc TEXT);"
                     "INSERT INTO Copy SELECT CartNo, Title, Artist, Misc FROM MUSIC;"
                     "CREATE UNIQUE INDEX CopyCart ON Copy (CartNo COLLATE NOCASE);"
                     "CREATE INDEX CopyTitle ON Copy (Title COLLATE NOCASE, Artist COLLATE NOCASE);"
                     "CREATE INDEX CopyArtist ON Copy (Artist COLLATE NOCASE, Title COLLATE NOCASE);"
                     "DROP TABLE Copy; COMMIT;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    const qint64 copyMs = t.elapsed();

    TffDataDictionary wanted = ZentorSchema::MusicDictionary();
    wanted.AddField(QStringLiteral("Year"), QStringLiteral("Release year"), TffFieldType::fftInt32, 0);
    t.restart();
    TffTaskStatus status = db.RestructureTable(ZentorSchema::MusicTable(), wanted,
                                               {QStringLiteral("CartNo=CartNo"), QStringLiteral("Title=Title"),
                                                QStringLiteral("Artist=Artist"), QStringLiteral("Misc=Misc")})
                               ->Wait();
    const qint64 restructureMs = t.elapsed();
    t.restart();
    TffTaskStatus packed = db.PackTable(ZentorSchema::MusicTable())->Wait();
    const qint64 packMs = t.elapsed();

    std::printf("rows:                       %d (filled in %lld ms)\n", kRows, static_cast<long long>(fillMs));
    std::printf("plain SQLite copy + indexes: %lld ms\n", static_cast<long long>(copyMs));
    std::printf("restructure (+1 field):      %lld ms %s\n", static_cast<long long>(restructureMs),
                status.Error.isEmpty() ? "" : qPrintable(status.Error));
    std::printf("pack:                        %lld ms %s\n", static_cast<long long>(packMs),
                packed.Error.isEmpty() ? "" : qPrintable(packed.Error));
    return 0;
}
