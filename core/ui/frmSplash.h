#pragma once

#include <QString>

#include <memory>

class QSplashScreen;

// The splash window "Program Starting": borderless, on top, sized to its artwork, hidden by a
// click. Null when the artwork is missing. monitorIndex above 0 centres it on that monitor;
// otherwise it centres itself on the primary screen.
std::unique_ptr<QSplashScreen> CreateSplash(const QString& artwork, int monitorIndex);

// The artwork built into Zentor.
QString SplashArtwork();
