#pragma once

#include "MusicExport.h"
#include "MusicMaint.h"
#include "ffMusicUtil.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class IOperatorUI;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class TMusicGridModel;

// The progress window of a music job: borderless, a navy label over a bar, on top.
class TMusicProgressWindow final : public QWidget, public IMusicProgress
{
public:
    explicit TMusicProgressWindow(QWidget* owner);
    void Show(const QString& text, int maximum) override;
    void SetPosition(int position) override;
    void Close() override;

private:
    QWidget* m_owner;
    QLabel* m_label;
    QProgressBar* m_bar;
};

// "Music System Selection" and the system part of the auto-update set-up: the four systems by
// name, each item carrying its type, and the chosen one's description.
class TMusicSystemBox final : public QWidget
{
public:
    TMusicSystemBox(const QString& descriptionTitle, QWidget* parent);
    int Type() const;
    void SetType(int type);
    QComboBox* Combo() const { return m_combo; }
    std::function<void()> Changed;

private:
    QComboBox* m_combo;
    QLabel* m_description;
};

class TfrmMusicSystem final : public QDialog
{
public:
    TfrmMusicSystem(IOperatorUI& operatorUI, int preselected, QWidget* parent);
    int Type() const { return m_box->Type(); }
    QPushButton* OkButton() const { return m_ok; }
    void accept() override;

private:
    IOperatorUI& m_operator;
    TMusicSystemBox* m_box;
    QPushButton* m_ok;
};

// "Configure Music Data Auto-Update".
class TfrmAutoUpdateSetup final : public QDialog
{
public:
    TfrmAutoUpdateSetup(IOperatorUI& operatorUI, QString iniFile, QWidget* parent);
    TAutoUpdateSetup Setup() const;
    void accept() override;
    void BrowseFile();
    QCheckBox* EnabledBox() const { return m_enabled; }
    TMusicSystemBox* SystemBox() const { return m_system; }
    QLineEdit* FileEdit() const { return m_file; }

private:
    IOperatorUI& m_operator;
    QString m_iniFile;
    QCheckBox* m_enabled;
    TMusicSystemBox* m_system;
    QLineEdit* m_file;
    QCheckBox* m_append;
    QCheckBox* m_proper;
};

// "Data Export Settings".
class TfrmExportSettings final : public QDialog
{
public:
    TfrmExportSettings(IOperatorUI& operatorUI, const TExportSettings& settings, QWidget* parent);
    TExportSettings Settings() const;
    void accept() override;
    void UpdateEnabled();
    QRadioButton* TypeButton(int type) const;
    QLineEdit* FileEdit() const { return m_file; }
    QCheckBox* ClipboardBox() const { return m_clip; }
    QCheckBox* AltRowsBox() const { return m_alt; }

private:
    void Browse();

    IOperatorUI& m_operator;
    TExportSettings m_settings;
    QList<QRadioButton*> m_types;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QLineEdit* m_title;
    QCheckBox* m_exportTitle;
    QCheckBox* m_columns;
    QCheckBox* m_recNo;
    QCheckBox* m_alt;
    QCheckBox* m_transparent;
    QCheckBox* m_noLines;
    QCheckBox* m_clip;
};

// "Fields to Display": every field of the table with a check box.
class TfrmFieldChooser final : public QDialog
{
public:
    TfrmFieldChooser(const QStringList& fields, const QStringList& shown, QWidget* parent);
    QStringList Checked() const;
    QListWidget* List() const { return m_list; }
    void SetAll(bool checked);

private:
    QListWidget* m_list;
};

// "Locate Field Value": any field, matching anywhere in it without regard to case. Find Next
// moves the grid through find; the dialog keeps the row last found.
class TfrmLocate final : public QDialog
{
public:
    using TFind = std::function<bool(const QString& field, const QString& text, bool next)>;
    TfrmLocate(const QStringList& fields, TFind find, QWidget* parent);
    QComboBox* FieldCombo() const { return m_field; }
    QLineEdit* ValueEdit() const { return m_value; }
    bool Found() const { return m_found; }
    void FindNext();

private:
    TFind m_find;
    QComboBox* m_field;
    QLineEdit* m_value;
    QLabel* m_status;
    bool m_found = false;
    bool m_searched = false;
};

// "Search by Index": a choice of index and a result grid of its own on the table, positioned
// on the first song at or after the typed text.
class TfrmIndexSearch final : public QDialog
{
public:
    TfrmIndexSearch(TMusicGridModel& model, QWidget* parent);
    QString FoundCart() const;
    QComboBox* IndexCombo() const { return m_index; }
    QLineEdit* ValueEdit() const { return m_value; }
    QTableView* Grid() const { return m_grid; }

private:
    void Search();

    TMusicGridModel& m_model;
    QComboBox* m_index;
    QLineEdit* m_value;
    QTableView* m_grid;
};

// A filter of description and pattern pairs separated by vertical bars as a file dialog's
// filter list; patterns match in either case, as they did on the station's old file system.
QString FileDialogFilter(const QString& pairs);
