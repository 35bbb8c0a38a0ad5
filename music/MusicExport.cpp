/*
 * Turns the rows of a music grid model into export text in one of four formats: HTML, SYLK,
 * comma-separated or tab-separated, chosen by the settings' LastType. The result is written to a
 * file in Windows-1252. TExportSettings is loaded from and saved to the ExportSettings section of
 * an ini file. The namespace functions validate those settings, ask before large exports and pick
 * the default extension. Text hands off to one formatter per format, and each formatter reads
 * cells through Cell, so the model's column order decides the field order.
 */
#include "MusicExport.h"

#include "MusicGridModel.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"
#include "nvTextCodec.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace {

const QString kSection = QStringLiteral("ExportSettings");

// Maps the column index to its field name and reads the value by that name. An index outside
// Columns() yields a default column whose FieldName is empty.
QString Cell(const TMusicGridModel& model, int row, int column)
{
    return model.Value(row, model.Columns().value(column).FieldName).toString();
}

QString HtmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Separated text: every field quoted (quotes doubled) for comma-separated, as is for tabs.
QString SeparatedText(const TMusicGridModel& model, const TExportSettings& s, bool comma)
{
    // Tab-separated fields are not quoted, so tabs and line breaks become spaces. Comma-separated
    // fields are always quoted, so commas and line breaks stay inside them: He said "hi" becomes
    // "He said ""hi""".
    const auto field = [comma](const QString& v) {
        if (!comma)
            return QString(v).replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        return u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    const QString sep = comma ? QStringLiteral(",") : QStringLiteral("\t");
    const QString eol = QStringLiteral("\r\n");
    QString out;
    // The output is an optional title line, then an optional header row, then one line per model
    // row. RecNo counts from 1 and heads its own column.
    if (s.ExportTitle)
        out += field(s.LastTitle) + eol;
    const int columns = model.columnCount();
    if (s.ExportColumns) {
        QStringList heads;
        if (s.ShowRecNo)
            heads.append(field(QStringLiteral("RecNo")));
        for (int c = 0; c < columns; ++c)
            heads.append(field(model.headerData(c, Qt::Horizontal).toString()));
        out += heads.join(sep) + eol;
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        if (s.ShowRecNo)
            cells.append(field(QString::number(r + 1)));
        for (int c = 0; c < columns; ++c)
            cells.append(field(Cell(model, r, c)));
        out += cells.join(sep) + eol;
    }
    return out;
}

// The meta charset matches the encoding FileBytes uses, and every text is HTML-escaped.
QString HtmlText(const TMusicGridModel& model, const TExportSettings& s)
{
    const QString eol = QStringLiteral("\r\n");
    QString out =
        QStringLiteral("<html>") + eol + QStringLiteral("<head>") + eol +
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">") +
        eol;
    if (s.ExportTitle)
        out += QStringLiteral("<title>") + HtmlEscaped(s.LastTitle) + QStringLiteral("</title>") + eol;
    out += QStringLiteral("</head>") + eol + QStringLiteral("<body>") + eol;
    if (s.ExportTitle)
        out += QStringLiteral("<h2>") + HtmlEscaped(s.LastTitle) + QStringLiteral("</h2>") + eol;
    // NoGridLines sets the border to 0, and a transparent grid leaves out the white background.
    out += QStringLiteral("<table border=\"%1\" cellspacing=\"0\" cellpadding=\"2\"%2>")
               .arg(s.NoGridLines ? 0 : 1)
               .arg(s.TransparentGrid ? QString() : QStringLiteral(" bgcolor=\"#FFFFFF\"")) +
           eol;
    const int columns = model.columnCount();
    if (s.ExportColumns) {
        out += QStringLiteral("<tr>");
        if (s.ShowRecNo)
            out += QStringLiteral("<th>RecNo</th>");
        for (int c = 0; c < columns; ++c)
            out += QStringLiteral("<th>") + HtmlEscaped(model.headerData(c, Qt::Horizontal).toString()) +
                   QStringLiteral("</th>");
        out += QStringLiteral("</tr>") + eol;
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        // With AltRowColor, rows at odd indices (the second, fourth and so on) are shaded.
        out +=
            s.AltRowColor && r % 2 == 1 ? QStringLiteral("<tr bgcolor=\"#E8E8E8\">") : QStringLiteral("<tr>");
        if (s.ShowRecNo)
            out += QStringLiteral("<td>%1</td>").arg(r + 1);
        for (int c = 0; c < columns; ++c) {
            const QString v = HtmlEscaped(Cell(model, r, c));
            // An empty cell keeps its borders in every browser.
            out += QStringLiteral("<td>") + (v.isEmpty() ? QStringLiteral("&nbsp;") : v) +
                   QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>") + eol;
    }
    out +=
        QStringLiteral("</table>") + eol + QStringLiteral("</body>") + eol + QStringLiteral("</html>") + eol;
    return out;
}

// The symbolic link format: one record per line, cells addressed by row (Y) and column (X),
// texts in double quotes with a semicolon doubled. A line break inside a text would end its
// record, so it becomes a space.
QString SylkText(const TMusicGridModel& model, const TExportSettings& s)
{
    const QString eol = QStringLiteral("\r\n");
    // When shown, the record number takes column 1, so model columns start at column 2 (first).
    const int columns = model.columnCount() + (s.ShowRecNo ? 1 : 0);
    int row = 1;
    const auto text = [](const QString& v) {
        return u'"' +
               QString(v).replace(u';', QStringLiteral(";;")).replace(u'\r', u' ').replace(u'\n', u' ') +
               u'"';
    };
    QString cells;
    // Cells are collected first because the B record that comes before them needs the final row
    // count.
    const auto put = [&](int y, int x, const QString& k) {
        cells += QStringLiteral("C;Y%1;X%2;K").arg(y).arg(x) + k + eol;
    };
    // row++ moves past the title, so the header and then the data follow on the next rows.
    if (s.ExportTitle)
        put(row++, 1, text(s.LastTitle));
    const int first = s.ShowRecNo ? 2 : 1;
    if (s.ExportColumns) {
        if (s.ShowRecNo)
            put(row, 1, text(QStringLiteral("RecNo")));
        for (int c = 0; c < model.columnCount(); ++c)
            put(row, first + c, text(model.headerData(c, Qt::Horizontal).toString()));
        ++row;
    }
    for (int r = 0; r < model.rowCount(); ++r, ++row) {
        if (s.ShowRecNo)
            put(row, 1, QString::number(r + 1));
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString v = Cell(model, r, c);
            // An empty cell gets no record at all.
            if (!v.isEmpty())
                put(row, first + c, text(v));
        }
    }
    // row ends one past the last row used. Title, header and three data rows fill rows 1 to 5, so
    // B gives Y5.
    return QStringLiteral("ID;PZentor") + eol + QStringLiteral("B;Y%1;X%2").arg(row - 1).arg(columns) + eol +
           cells + QStringLiteral("E") + eol;
}

} // namespace

// Missing keys fall back to HTML, the program folder and an HTML extension, with every option off.
// The key names must match those in Save.
void TExportSettings::Load(const QString& iniFile)
{
    const TnvIniFile ini(iniFile);
    LastType = ini.ReadInteger(kSection, QStringLiteral("LastType"), etHtml);
    InitialDir = ini.ReadString(kSection, QStringLiteral("InitialDir"), nv::ProgramFolder());
    DefExt = ini.ReadString(kSection, QStringLiteral("DefExt"), QStringLiteral("HTML"));
    LastFile = ini.ReadString(kSection, QStringLiteral("LastFile"), {});
    LastTitle = ini.ReadString(kSection, QStringLiteral("LastTitle"), {});
    ExportTitle = ini.ReadBool(kSection, QStringLiteral("ExportTitle"), false);
    ExportColumns = ini.ReadBool(kSection, QStringLiteral("ExportColumns"), false);
    ShowRecNo = ini.ReadBool(kSection, QStringLiteral("ShowRecNo"), false);
    AltRowColor = ini.ReadBool(kSection, QStringLiteral("AltRowColor"), false);
    TransparentGrid = ini.ReadBool(kSection, QStringLiteral("TransparentGrid"), false);
    NoGridLines = ini.ReadBool(kSection, QStringLiteral("NoGridLines"), false);
    ClipBrd = ini.ReadBool(kSection, QStringLiteral("ClipBrd"), false);
}

void TExportSettings::Save(const QString& iniFile) const
{
    const TnvIniFile ini(iniFile);
    ini.WriteInteger(kSection, QStringLiteral("LastType"), LastType);
    ini.WriteString(kSection, QStringLiteral("InitialDir"), InitialDir);
    ini.WriteString(kSection, QStringLiteral("DefExt"), DefExt);
    ini.WriteString(kSection, QStringLiteral("LastFile"), LastFile);
    ini.WriteString(kSection, QStringLiteral("LastTitle"), LastTitle);
    ini.WriteBool(kSection, QStringLiteral("ExportTitle"), ExportTitle);
    ini.WriteBool(kSection, QStringLiteral("ExportColumns"), ExportColumns);
    ini.WriteBool(kSection, QStringLiteral("ShowRecNo"), ShowRecNo);
    ini.WriteBool(kSection, QStringLiteral("AltRowColor"), AltRowColor);
    ini.WriteBool(kSection, QStringLiteral("TransparentGrid"), TransparentGrid);
    ini.WriteBool(kSection, QStringLiteral("NoGridLines"), NoGridLines);
    ini.WriteBool(kSection, QStringLiteral("ClipBrd"), ClipBrd);
}

namespace MusicExport {

// Only strictly more than kQuietRows asks; exactly kQuietRows exports quietly.
bool NeedsQuestion(int rows)
{
    return rows > kQuietRows;
}

QString QuestionText(int rows)
{
    // Thousands separators even where the locale leaves them out by default.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("Warning: Exporting this number of records [ ") +
           locale.toString(static_cast<qlonglong>(rows)) +
           QStringLiteral(
               " ] can result in a large file or consume large amounts of memory.\r\n\r\nAre you sure you "
               "want to export?\r\n");
}

// No dialog is shown for small exports. Otherwise only a Yes answer lets the export go on.
bool ConfirmSize(IOperatorUI& operatorUI, int rows)
{
    return !NeedsQuestion(rows) ||
           operatorUI.MessageDlg(QuestionText(rows), TMsgDlgType::mtConfirmation,
                                 TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo) == TModalResult::mrYes;
}

// Unknown types fall back to HTML, as in Text, so the extension and the content agree.
QString DefaultExtension(int type)
{
    switch (type) {
    case TExportSettings::etSylk:
        return QStringLiteral("SLK");
    case TExportSettings::etCsv:
        return QStringLiteral("CSV");
    case TExportSettings::etTab:
        return QStringLiteral("TXT");
    default:
        return QStringLiteral("HTML");
    }
}

QString FileFilter()
{
    // Pairs of description and pattern separated by |: one pair per format, plus all files.
    return QStringLiteral("HTML (*.HTML)|*.HTML|Excel (*.SLK)|*.SLK|Text CSV (*.CSV)|*.CSV|Text Tab "
                          "(*.TXT)|*.TXT|All Files (*.*)|*.*");
}

// An empty result means the settings are usable. A file name is needed only when the export does
// not go to the clipboard, and a name of spaces alone counts as missing.
QString CheckSettings(const TExportSettings& settings)
{
    if (settings.LastType < TExportSettings::etHtml || settings.LastType > TExportSettings::etTab)
        return QStringLiteral("You must select an export file type");
    if (!settings.ClipBrd && settings.LastFile.trimmed().isEmpty())
        return QStringLiteral("You must enter a valid file name");
    return {};
}

QString Text(const TMusicGridModel& model, const TExportSettings& settings)
{
    switch (settings.LastType) {
    case TExportSettings::etSylk:
        return SylkText(model, settings);
    case TExportSettings::etCsv:
        return SeparatedText(model, settings, true);
    case TExportSettings::etTab:
        return SeparatedText(model, settings, false);
    default:
        return HtmlText(model, settings);
    }
}

QByteArray FileBytes(const TMusicGridModel& model, const TExportSettings& settings)
{
    return nv::ToWin1252(Text(model, settings));
}

bool WriteFile(const TMusicGridModel& model, const TExportSettings& settings, QString* error)
{
    // A relative name belongs in the home folder, never the working directory.
    QSaveFile file(QDir(nv::ProgramFolder()).absoluteFilePath(settings.LastFile));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file intact. An absolute LastFile is kept as it is, and error may
    // be null.
    if (!file.open(QIODevice::WriteOnly) || file.write(FileBytes(model, settings)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Unable to write the export file ") + settings.LastFile +
                     QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace MusicExport
