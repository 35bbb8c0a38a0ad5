#pragma once

#include <QDateTime>
#include <QString>

// What the controller shows in the main window. Headless runs have no view; every call site
// checks for one.
class IMainView
{
public:
    virtual ~IMainView() = default;

    // The last-error field; the text starts with its "mm/dd/yyyy hh:mm:ss" line.
    virtual void ShowLastError(const QString& text) = 0;
    // Hides and frees the splash window when there is one.
    virtual void FreeSplash() = 0;
    // The now-playing fields of the status panel.
    virtual void ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                                const QString& artist) = 0;
    // The last RDS text sent, with its "Send Time: " line.
    virtual void ShowLastRds(const QString& text) = 0;
    // The status bar's text; empty gives it back to the hints.
    virtual void ShowStatusText(const QString& text) = 0;
    // Serial mode shows the COM port's controls, TCP/IP mode the connection's.
    virtual void ShowHostMode(bool tcp) = 0;
    virtual void SetRdsLogVisible(bool visible) = 0;
    // The window's placement in the settings file (section MainUI).
    virtual void RestoreMainPlacement(const QString& iniFile) = 0;
    virtual void SaveMainPlacement(const QString& iniFile) = 0;
    // The time of the last confirmed post and its text.
    virtual void ShowLastPost(const QDateTime& when, const QString& text) = 0;
};
