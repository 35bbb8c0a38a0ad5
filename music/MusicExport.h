#pragma once

#include <QByteArray>
#include <QString>

class IOperatorUI;
class TMusicGridModel;

// The export choices of the music grid, kept in section ExportSettings of the settings file.
struct TExportSettings
{
    enum TType
    {
        etHtml = 0,
        etSylk = 1,
        etCsv = 2,
        etTab = 3
    };

    int LastType = etHtml; // -1: none chosen
    QString InitialDir;
    QString DefExt = QStringLiteral("HTML");
    QString LastFile;
    QString LastTitle;
    bool ExportTitle = false;
    bool ExportColumns = false;
    bool ShowRecNo = false;
    bool AltRowColor = false;
    bool TransparentGrid = false;
    bool NoGridLines = false;
    bool ClipBrd = false;

    // InitialDir defaults to the program folder.
    void Load(const QString& iniFile);
    void Save(const QString& iniFile) const;
};

namespace MusicExport {
// Above this many rows the operator is asked before an export.
inline constexpr int kQuietRows = 5000;
bool NeedsQuestion(int rows);
QString QuestionText(int rows);
// Asks before a large export; true when the export may go on.
bool ConfirmSize(IOperatorUI& operatorUI, int rows);
// The save dialog's default extension by type ("HTML", "SLK", "CSV", "TXT").
QString DefaultExtension(int type);
QString FileFilter();
// Empty when the settings can be used; else the reason to show.
QString CheckSettings(const TExportSettings& settings);

// The grid's shown columns and all its rows, in the grid's order, as the chosen type's text.
QString Text(const TMusicGridModel& model, const TExportSettings& settings);
// The same as the bytes of a file (Windows-1252).
QByteArray FileBytes(const TMusicGridModel& model, const TExportSettings& settings);
// Writes the file; false with the reason when it cannot be written.
bool WriteFile(const TMusicGridModel& model, const TExportSettings& settings, QString* error);
} // namespace MusicExport
