#pragma once

#include "MainView.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QSplashScreen;
class TMainController;

// The main window of Zentor. It shows what the controller reports and hands the window's
// events to it; the controller decides.
class TfrmMain final : public QMainWindow, public IMainView
{
    Q_OBJECT

public:
    explicit TfrmMain(TMainController& controller, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The splash window stays up until the start-up sequence frees it.
    void SetSplash(std::unique_ptr<QSplashScreen> splash);
    bool HasSplash() const { return m_splash != nullptr; }

    void ShowLastError(const QString& text) override;
    void FreeSplash() override;
    void ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                        const QString& artist) override;
    void ShowLastPost(const QDateTime& when, const QString& text) override;
    void ShowLastRds(const QString& text) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TMainController& m_controller;
    QPlainTextEdit* m_lastError = nullptr;
    QLabel* m_cart = nullptr;
    QLabel* m_category = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_artist = nullptr;
    QLabel* m_lastPostTime = nullptr;
    QPlainTextEdit* m_lastPost = nullptr;
    QPlainTextEdit* m_lastRds = nullptr;
    std::unique_ptr<QSplashScreen> m_splash;
};
