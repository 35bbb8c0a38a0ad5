/*
 * Builds the on-top splash window from an image resource, or returns null when the image fails to
 * load, so callers must check before showing it.
 */
#include "frmSplash.h"

#include "nvUtilsUi.h"

#include <QPixmap>
#include <QSplashScreen>

QString SplashArtwork()
{
    return QStringLiteral(":/zentor/SPLASH01.png");
}

std::unique_ptr<QSplashScreen> CreateSplash(const QString& artwork, int monitorIndex)
{
    const QPixmap pixmap(artwork);
    if (pixmap.isNull())
        return nullptr;
    auto splash = std::make_unique<QSplashScreen>(pixmap, Qt::WindowStaysOnTopHint);
    splash->setObjectName(QStringLiteral("frmSplash"));
    splash->setWindowTitle(QStringLiteral("Program Starting"));
    if (monitorIndex > 0) {
        const QRect monitor = nv::MonitorRect(monitorIndex);
        // The rectangle uses the device-independent size, the unit window positions are given in,
        // so centring stays right on scaled displays.
        QRect r(QPoint(), pixmap.deviceIndependentSize().toSize());
        r.moveCenter(monitor.center());
        splash->move(r.topLeft());
    }
    return splash;
}
