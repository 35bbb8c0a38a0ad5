#pragma once

#include "nvPlacedWindow.h"

class IOperatorUI;
class QListWidget;

// The host link's status lines. With its notify flag set it tells the main window each time it
// is shown or closed (TWMNVMWINMSG), so the menu item's check mark follows it.
class TfrmIPStatusMsg final : public TnvPlacedWindow
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 300;

    TfrmIPStatusMsg(QObject* mainWnd, IOperatorUI& operatorUI, QWidget* parent = nullptr);

    bool Notify = false;
    void AddStatusLine(const QString& line);
    void SetLines(const QStringList& lines);
    QStringList Lines() const;
    // Writes the lines, CR LF ended; false after the warning was shown.
    bool SaveToFile(const QString& fileName);
    QListWidget* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PostState(quint8 state);
    void ShowListMenu(const QPoint& at);
    void SaveWithDialog();

    QObject* m_mainWnd;
    IOperatorUI& m_operator;
    QListWidget* m_list;
};
