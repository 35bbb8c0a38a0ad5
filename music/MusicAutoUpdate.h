#pragma once

#include <QString>

#include <functional>

class TdmData;
class IMusicProgress;

// The unattended import of the database service: imports the file into the music edit handle,
// proper-cases it when asked, and keeps the job's messages in "MusicImport_EventLog.Txt" in
// the program folder. Log lines go to log with the source "dmData".
bool fImportMusicData(TdmData& data, const QString& fileName, int importType, bool silent, bool properCase, bool append,
                      const std::function<void(const QString& source, const QString& message)>& log,
                      IMusicProgress* progress = nullptr);
