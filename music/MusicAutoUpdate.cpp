/*
 * Runs one music import for the database service. It refuses when the file is missing or the
 * database is busy, marks the data as running a music job while the import runs, and logs the
 * start, the outcome and the elapsed time. The import engine writes into the music edit handle and
 * collects messages, which are saved to a file afterwards.
 */
#include "MusicAutoUpdate.h"

#include "dmDB.h"
#include "ffMusicUtil.h"
#include "nvHome.h"
#include "nvTextCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTime>

bool fImportMusicData(TdmData& data, const QString& fileName, int importType, bool silent, bool properCase, bool append,
                      const std::function<void(const QString&, const QString&)>& log, IMusicProgress* progress)
{
    const QString source = QStringLiteral("dmData");
    if (!QFileInfo::exists(fileName)) {
        log(source, QStringLiteral("fImportMusicData: Source music data file ") + fileName
                        + QStringLiteral(" does not exist. Data import aborted."));
        return false;
    }
    if (data.Busy()) {
        log(source, QStringLiteral("fImportMusicData: The database is busy, music data import from ") +
                        fileName + QStringLiteral(" not started."));
        return false;
    }
    data.MusicJobRunning = true;
    // The guard clears the flag on every exit after this point, including an exception thrown by
    // the engine.
    const auto done = qScopeGuard([&data] { data.MusicJobRunning = false; });
    QElapsedTimer elapsed;
    elapsed.start();
    log(source, QStringLiteral("fImportMusicData: Starting music data import from ") + fileName);
    // A silent import gets no progress object.
    TffMusicImportClass engine(nullptr, silent ? nullptr : progress);
    const bool ok = engine.fImportMusicFile(fileName, importType, !silent, append, data.ffEditMusic.get());
    if (ok) {
        if (properCase) {
            log(source, QStringLiteral("Proper-casing music table."));
            engine.pCapitalizeMusic(0, data.ffEditMusic.get(), !silent);
        }
        log(source, QStringLiteral("fImportMusicData: Music data import complete. ET: ")
                        + QTime(0, 0).addMSecs(static_cast<int>(elapsed.elapsed() % 86400000)).toString(QStringLiteral("HH:mm:ss.zzz")));
    } else {
        log(source, QStringLiteral("fImportMusicData: Music data import failed."));
    }
    // The message file is overwritten only when there are messages, in Windows-1252 with CR LF. A
    // failed open is ignored, and a run without messages leaves any earlier file in place.
    if (!engine.Messages.isEmpty()) {
        QFile f(nv::JoinPath(nv::ProgramFolder(), QStringLiteral("MusicImport_EventLog.Txt")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const QString& line : engine.Messages)
                f.write(nv::ToWin1252(line + QStringLiteral("\r\n")));
        }
    }
    return ok;
}
