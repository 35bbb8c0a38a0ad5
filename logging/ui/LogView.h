#pragma once

#include <QDialog>

class IOperatorUI;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Shows a text file read-only in a fixed-pitch font: jump to the end, search, reload from disk
// and save a copy. Holds nothing but the name of the file it shows.
class TfrmLogView final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogView(IOperatorUI& operatorUI, QWidget* parent = nullptr);

    bool LoadLogFile(const QString& fileName, bool atEnd);
    // False (with the status shown) when the text is not found.
    bool FindInLog();
    void RefreshFromDisk();
    // Copies the file shown to destination; false after the warning was shown.
    bool SaveCopy(const QString& destination);
    // "Save Log File As": asks for the destination, starting in the home folder.
    void SaveAs();

    QPlainTextEdit* TextView() const { return m_text; }
    QLineEdit* SearchText() const { return m_search; }
    QCheckBox* GlobalSearch() const { return m_global; }
    QCheckBox* BackwordSearch() const { return m_backward; }
    QCheckBox* CaseSensitive() const { return m_case; }
    QLabel* SearchStatus() const { return m_status; }
    QString FileName() const { return m_fileName; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowContextMenu(const QPoint& at);

    IOperatorUI& m_operator;
    QPlainTextEdit* m_text;
    QWidget* m_searchBar;
    QLineEdit* m_search;
    QCheckBox* m_global;
    QCheckBox* m_backward;
    QCheckBox* m_case;
    QLabel* m_status;
    QString m_fileName;
};

// The main window's entry point: the file in the viewer, modally, or a message saying why not.
void ShowLogFile(IOperatorUI& operatorUI, const QString& fileName, QWidget* parent);
