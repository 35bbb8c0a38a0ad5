/*
 * Builds and runs the export properties dialog. The constructor reads the format's last file name
 * and the two check box states from the [GridExport] section, the browse button fills the file
 * field through a save dialog, and accept() writes the same three keys back before closing. KeysOf
 * gives each export format its own three key names and file-dialog filter, so each format
 * remembers its own choices. Callers read FileName, SaveAll and ExpandGroups after exec() returns
 * Accepted.
 */
#include "QGridExportDlg.h"

#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the constructor and accept(), so a value read on opening is the one that OK writes
// back.
const QString kSection = QStringLiteral("GridExport");

// Plain Latin-1 literals: Key() turns the first three into setting names, and Filter is split on
// ";;" into separate name filters.
struct TKeys
{
    const char* File;
    const char* All;
    const char* Expand;
    const char* Filter;
};

// Each of the six formats gets its own keys. A value outside these cases falls through to the Text
// keys with only a catch-all filter, so it shares the Text format's remembered settings.
TKeys KeysOf(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html: return {"LastHTMLFile", "HTMLSaveAll", "HTMLExpandGroups", "HTML File (*.htm *.HTM);;All Files (*)"};
    case TExportFormat::Xml: return {"LastXMLFile", "XMLSaveAll", "XMLExpandGroups", "XML File (*.xml *.XML);;All files (*)"};
    case TExportFormat::Excel: return {"LastExcelFile", "ExcelSaveAll", "ExcelExpandGroups", "Excel File (*.xls *.XLS);;All Files (*)"};
    case TExportFormat::Text: return {"LastTextFile", "TextSaveAll", "TextExpandGroups", "Text File (*.txt *.TXT);;All Files (*)"};
    case TExportFormat::Csv: return {"LastCSVFile", "CSVSaveAll", "CSVExpandGroups", "CSV File (*.csv *.CSV);;All Files (*)"};
    case TExportFormat::Xlsx:
        return {"LastXLSXFile", "XLSXSaveAll", "XLSXExpandGroups", "Excel Workbook (*.xlsx *.XLSX);;All Files (*)"};
    }
    return {"LastTextFile", "TextSaveAll", "TextExpandGroups", "All Files (*)"};
}

QString Key(const char* k)
{
    return QString::fromLatin1(k);
}

} // namespace

TfrmQGridExportProperties::TfrmQGridExportProperties(IOperatorUI& operatorUI, const QString& settingsFile, TExportFormat format,
                                                     QWidget* parent)
    : QDialog(parent)
    , m_operator(operatorUI)
    , m_settingsFile(settingsFile)
    , m_format(format)
{
    setWindowTitle(QStringLiteral("Data Export Properties"));
    const TKeys keys = KeysOf(format);
    const TIniEditor ini(settingsFile, TFileLocation::PathInFileName);
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("File Name"), this));
    // A missing key gives an empty field, which accept() refuses until a name is chosen or typed.
    m_file = new QLineEdit(ini.ReadStr(kSection, Key(keys.File), QString()), this);
    fileRow->addWidget(m_file, 1);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &TfrmQGridExportProperties::ChooseFile);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    m_all = new QCheckBox(tr("Export All Displayed Records "), this);
    m_all->setToolTip(tr("If checked, all records are exported, if not checked, only SELECTED records are exported."));
    // Both boxes start unchecked when the settings file holds no value for this format.
    m_all->setChecked(ini.ReadBool(kSection, Key(keys.All), false));
    m_expand = new QCheckBox(tr("Expand All Grouped Data"), this);
    m_expand->setChecked(ini.ReadBool(kSection, Key(keys.Expand), false));
    layout->addWidget(m_all);
    layout->addWidget(m_expand);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("&Cancel"), this);
    // Connected to the override, so an empty name keeps the dialog open instead of closing it.
    connect(ok, &QPushButton::clicked, this, &TfrmQGridExportProperties::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QString TfrmQGridExportProperties::FileName() const
{
    return m_file->text().trimmed();
}

bool TfrmQGridExportProperties::SaveAll() const
{
    return m_all->isChecked();
}

bool TfrmQGridExportProperties::ExpandGroups() const
{
    return m_expand->isChecked();
}

void TfrmQGridExportProperties::ChooseFile()
{
    // Opens in the folder of the name already in the field. With an empty field the start folder
    // is empty and QFileDialog picks one.
    const QString start = FileName().isEmpty() ? QString() : QFileInfo(FileName()).absolutePath();
    QFileDialog dialog(this, QStringLiteral("Save Current Extended Inventory"), start);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // For example, Xml gives two filters: "XML File (*.xml *.XML)" and "All files (*)".
    dialog.setNameFilters(QString::fromLatin1(KeysOf(m_format).Filter).split(QStringLiteral(";;")));
    // Adds the format's extension when a name is typed without one.
    dialog.setDefaultSuffix(ExportExtension(m_format));
    // A cancelled dialog leaves the field as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_file->setText(dialog.selectedFiles().front());
}

void TfrmQGridExportProperties::accept()
{
    // FileName() is trimmed, so a name made only of spaces also counts as empty.
    if (FileName().isEmpty()) {
        m_operator.Information(QStringLiteral("You must select a target file name for exported data."));
        m_file->setFocus();
        return;
    }
    // Settings are written only on a valid OK, so Cancel leaves the file as it was. The settings
    // file is opened again here rather than kept from the constructor.
    const TKeys keys = KeysOf(m_format);
    const TIniEditor ini(m_settingsFile, TFileLocation::PathInFileName);
    ini.WriteStr(kSection, Key(keys.File), FileName());
    ini.WriteBool(kSection, Key(keys.All), SaveAll());
    ini.WriteBool(kSection, Key(keys.Expand), ExpandGroups());
    QDialog::accept();
}
