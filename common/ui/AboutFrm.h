#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>

class IOperatorUI;
class QLabel;
class QPrinter;
class QTreeWidget;
class QWidget;

// The About box of both programs: product, version and notice, and a tree of information
// about the computer that support staff can expand, save to a text file or print.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(IOperatorUI& operatorUI, QWidget* parent = nullptr);

    void SetAboutTexts(const QString& product, const QString& version, const QString& notice);
    void AddInfoNode(const QString& caption, const QStringList& lines);
    // Zentor's logo panel; hiding it shrinks the box by the panel's height.
    void SetLogoVisible(bool visible);

    // The text "Save Info to File" writes, stamped with the given time.
    QStringList InfoFileLines(const QDateTime& stamp) const;
    // False after the warning was shown.
    bool SaveInfoToFile(const QString& fileName);
    // Pages printed (0 when nothing was), after "n pages printed" was shown.
    int PrintInfo(QPrinter& printer);

    QTreeWidget* InfoTree() const { return m_tree; }
    QString Product() const { return m_product; }

private:
    void FillSystemGroups();
    QStringList TreeLines() const;
    void ShowTreeMenu(const QPoint& at);

    IOperatorUI& m_operator;
    QTreeWidget* m_tree;
    QLabel* m_signature;
    QLabel* m_version;
    QLabel* m_notice;
    QWidget* m_logo;
    QString m_product;
    QString m_versionText;
};

// Ranvue's About box is the same box.
using TfrmAboutDX = TfrmAbout;
