#pragma once

#include "EventViewRules.h"

#include <QDialog>

class IOperatorUI;
class QCheckBox;
class QLineEdit;

// "Data Export Properties": target file, all displayed records or only the selected ones,
// groups expanded; remembered per format in [GridExport] of the settings file.
class TfrmQGridExportProperties final : public QDialog
{
    Q_OBJECT

public:
    TfrmQGridExportProperties(IOperatorUI& operatorUI, const QString& settingsFile, TExportFormat format, QWidget* parent = nullptr);

    QString FileName() const;
    bool SaveAll() const;
    bool ExpandGroups() const;
    QLineEdit* FileNameEdit() const { return m_file; }
    QCheckBox* SaveAllBox() const { return m_all; }
    QCheckBox* ExpandBox() const { return m_expand; }

    // OK: refuses an empty file name; otherwise writes the three keys and closes.
    void accept() override;

private:
    void ChooseFile();

    IOperatorUI& m_operator;
    QString m_settingsFile;
    TExportFormat m_format;
    QLineEdit* m_file;
    QCheckBox* m_all;
    QCheckBox* m_expand;
};
