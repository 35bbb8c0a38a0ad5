#pragma once

#include "AsRunReports.h"

#include <QDialog>

#include <functional>

class IOperatorUI;
class QMenuBar;
class QPrinter;
class QTreeWidget;
class TfrmRanvue;

// Prints a report with the standard header (its title) and footer (date, time and page), in a
// fixed-pitch font on landscape pages so its columns stay aligned; the font is made smaller (to
// no less than 5 points) when the widest line would not fit across the page. heading: lines printed
// above the table (the period it covers). Returns the pages printed; 0 with error set when
// the printer refused.
int PrintReport(QPrinter& printer, const QString& title, const QStringList& heading,
                const TExportTable& table, QString* error);

// The report printed to a PDF file; written beside it and renamed over it once complete, so a
// failure leaves an earlier file as it was. False with error set.
bool WriteReportPdf(const QString& title, const QStringList& heading, const TExportTable& table,
                    const QString& fileName, QString* error);

// A report on screen: the table (groups open), and buttons to export it, print it or save it
// as PDF. It holds its own copy of the rows, so it stays valid when its view closes.
class TfrmReport final : public QDialog
{
    Q_OBJECT

public:
    TfrmReport(IOperatorUI& operatorUI, const QString& title, const QStringList& heading, TExportTable table,
               QWidget* parent = nullptr);

    const TExportTable& Table() const { return m_table; }
    QTreeWidget* Tree() const { return m_tree; }
    // Writes the report as PDF; false after the error was shown.
    bool SaveAsPdf(const QString& fileName);
    // Writes it in the format its extension names; false after the error was shown.
    bool ExportTo(const QString& fileName);

private:
    void Export();
    void Print();

    IOperatorUI& m_operator;
    QString m_title;
    QStringList m_heading;
    TExportTable m_table;
    QTreeWidget* m_tree;
};

// The "&Reports" menu: each report over the rows the active event view shows (its time window
// and custom filter applied). Proof of play asks for its carts, remembered in the settings file
// as [Reports] ProofCarts.
QMenu* AddReportsMenu(QMenuBar* bar, QWidget* parent, IOperatorUI& operatorUI, const QString& settingsFile,
                      std::function<TfrmRanvue*()> activeView);

// Runs one report on a view and shows it; carts only for proof of play. The window is returned
// (it deletes itself when closed), or null when the view holds no rows.
TfrmReport* ShowReport(TfrmRanvue& view, IOperatorUI& operatorUI, TReportKind kind, const QStringList& carts,
                       QWidget* parent);
