#pragma once

#include <QDialog>
#include <QRect>

// A tool window whose place is kept in a section of the settings file (keys FMonitorNum, FLeft,
// FTop relative to that monitor, FHeight, FWidth of the client area). It goes back to its
// place whenever it is shown, and moving or hiding it updates the place.
class TnvPlacedWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TnvPlacedWindow(QWidget* parent = nullptr);

    void RestoreWindowPos(const QString& iniFile, const QString& section);
    void SaveWindowPos(const QString& iniFile, const QString& section);

protected:
    // Extra keys of the window's own in the same section.
    virtual void RestoreExtra(const QString& iniFile, const QString& section);
    virtual void SaveExtra(const QString& iniFile, const QString& section);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QRect m_place; // frame position and client size
    bool m_placed = false;
};
