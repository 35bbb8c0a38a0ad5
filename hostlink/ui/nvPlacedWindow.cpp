/*
 * Keeps a dialog's size, and its place relative to one monitor, in a section of a settings file.
 * RestoreWindowPos reads the keys, places the window and lets a subclass read its own keys through
 * RestoreExtra. It then records the place and sets m_placed. From then on, moveEvent and hideEvent
 * refresh the record and showEvent reapplies it. SaveWindowPos writes the recorded place, or the
 * current one before any restore.
 */
#include "nvPlacedWindow.h"

#include "nvIniFiles.h"
#include "nvUtilsUi.h"

#include <QGuiApplication>
#include <QScreen>

TnvPlacedWindow::TnvPlacedWindow(QWidget* parent)
    : QDialog(parent)
{}

void TnvPlacedWindow::RestoreWindowPos(const QString& iniFile, const QString& section)
{
    const TnvIniFile ini(iniFile);
    const bool hasLeft = ini.ValueExists(section, QStringLiteral("FLeft"));
    const int height = ini.ReadInteger(section, QStringLiteral("FHeight"), this->height());
    const int width = ini.ReadInteger(section, QStringLiteral("FWidth"), this->width());
    // A saved size smaller than the minimum size is raised to it.
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    if (hasLeft) {
        const QRect screen =
            nv::MonitorRect(nv::MonitorFromIni(iniFile, section, QStringLiteral("FMonitorNum")));
        // Example: a monitor at left 1920 and 1920 wide, with FLeft 1800 and a 400-wide window,
        // gives 3720. Its right edge at 4120 passes 3840, so the window moves to 3440.
        int left = screen.left() + ini.ReadInteger(section, QStringLiteral("FLeft"), 0);
        // A place past the monitor's right edge (another monitor, another resolution) brings
        // the window back to that edge.
        if (left + this->width() > screen.left() + screen.width())
            left = screen.left() + screen.width() - this->width();
        move(left, screen.top() + ini.ReadInteger(section, QStringLiteral("FTop"), 0));
    } else {
        // With no saved place, the window is centred on the primary monitor.
        const QRect screen = nv::MonitorRect(nv::PrimaryMonitorIndex());
        move(screen.center() - QPoint(this->width() / 2, this->height() / 2));
    }
    RestoreExtra(iniFile, section);
    m_place = QRect(pos(), size());
    m_placed = true;
}

void TnvPlacedWindow::SaveWindowPos(const QString& iniFile, const QString& section)
{
    const TnvIniFile ini(iniFile);
    const QRect place = m_placed ? m_place : QRect(pos(), size());
    QScreen* on = QGuiApplication::screenAt(place.center());
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The monitor is the one holding the centre of the place; a centre on no screen falls back to
    // the primary monitor.
    const int monitor = on ? static_cast<int>(screens.indexOf(on)) : nv::PrimaryMonitorIndex();
    const QRect screen = nv::MonitorRect(monitor);
    ini.WriteInteger(section, QStringLiteral("FMonitorNum"), std::max(0, monitor));
    ini.WriteInteger(section, QStringLiteral("FLeft"), place.left() - screen.left());
    ini.WriteInteger(section, QStringLiteral("FTop"), place.top() - screen.top());
    ini.WriteInteger(section, QStringLiteral("FHeight"), place.height());
    ini.WriteInteger(section, QStringLiteral("FWidth"), place.width());
    SaveExtra(iniFile, section);
}

void TnvPlacedWindow::RestoreExtra(const QString&, const QString&) {}

void TnvPlacedWindow::SaveExtra(const QString&, const QString&) {}

void TnvPlacedWindow::showEvent(QShowEvent* event)
{
    if (m_placed) {
        resize(m_place.size());
        move(m_place.topLeft());
    }
    QDialog::showEvent(event);
}

void TnvPlacedWindow::hideEvent(QHideEvent* event)
{
    if (m_placed)
        m_place = QRect(pos(), size());
    QDialog::hideEvent(event);
}

void TnvPlacedWindow::moveEvent(QMoveEvent* event)
{
    // Moves while hidden leave the record alone, so only moves made while the window is shown are
    // kept.
    if (m_placed && isVisible())
        m_place = QRect(pos(), size());
    QDialog::moveEvent(event);
}
