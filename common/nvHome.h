#pragma once

#include <QString>

// The home folder is the program's own folder: "Zentor.ini", the logs, the as-run files, the
// Data folder and received host files all live there unless a setting names another folder.
namespace nv {

// The home folder without a trailing separator. Before SetProgramFolder it is the folder of the
// executable. Safe to call from any thread.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// The home folder of a program: the explicit folder when given (--home), else the folder named
// by the environment variable envVar, else exeDir when it is writable and not an installed
// program folder, else $XDG_DATA_HOME/<appName>. The folder is created when missing. An empty
// result means it could not be created; error then says why.
QString ResolveHomeFolder(const QString& explicitHome, const char* envVar, const QString& exeDir,
                          const QString& appName, QString* error);
// A system program folder (/usr/bin and the like) or the bin folder of an installed copy: root
// can write there, but settings, logs and databases must not land beside the system's programs.
bool IsInstalledProgramFolder(const QString& exeDir);

// The text with one native separator at its end unless it already ends in one.
QString IncludeTrailingSeparator(const QString& folder);
QString ExcludeTrailingSeparator(const QString& folder);

// folder + separator + name; just name when folder is empty.
QString JoinPath(const QString& folder, const QString& name);

} // namespace nv
