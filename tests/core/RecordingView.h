/*
 * Implements IMainView by recording what the controller shows into public fields that a test reads
 * afterwards. Errors and status texts pile up in order, now-playing and RDS text keep only the
 * latest call, and posts keep both the latest text and the whole list. The placement calls do
 * nothing.
 */
#pragma once

#include "MainView.h"

#include <QStringList>

// A main window that only remembers what the controller showed it.
class TRecordingView final : public IMainView
{
public:
    void ShowLastError(const QString& text) override { errors.append(text); }
    // Counts calls, so a test can check that the splash was freed exactly once.
    void FreeSplash() override { ++splashFreed; }
    void ShowNowPlaying(const QString& cart, const QString& category, const QString& title, const QString& artist) override
    {
        // Replaced on every call, in the order cart, category, title, artist.
        nowPlaying = {cart, category, title, artist};
    }
    void ShowLastRds(const QString& text) override { lastRds = text; }
    void ShowStatusText(const QString& text) override { statusTexts.append(text); }
    void ShowHostMode(bool tcp) override { hostModeTcp = tcp; }
    void SetRdsLogVisible(bool visible) override { rdsLogVisible = visible; }
    void RestoreMainPlacement(const QString&) override {}
    void SaveMainPlacement(const QString&) override {}
    // The time is ignored, so tests compare only the text.
    void ShowLastPost(const QDateTime&, const QString& text) override
    {
        lastPost = text;
        lastPosts.append(text);
    }

    // Every error text, oldest first.
    QStringList errors;
    int splashFreed = 0;
    QStringList nowPlaying;
    QString lastRds;
    QStringList statusTexts;
    bool hostModeTcp = false;
    bool rdsLogVisible = false;
    // lastPost holds the latest text, while lastPosts keeps every one in order.
    QString lastPost;
    QStringList lastPosts;
};
